/*
 * Checks the constant aircraft tables against expected counts, names and structure. get_ac_info
 * leads from a type to its level lists and colour patterns, while separate calls give weapon
 * positions and effects. The walks rely on end marks: a null name closes a part list, and a flag
 * of -1 closes a weapon or effect list. Part lists are flat trees whose pop counts must balance,
 * which is tested both by arithmetic and by drawing them.
 */
#include <cstring>
#include <set>
#include <string>

#include "aircraft_env.h"

using namespace actest;

namespace {

class AircraftTables : public AircraftEnv {};

// A null list counts as 0, so levels without models need no special case.
int count(const AcParts* p) {
  int n = 0;
  for (; p && p->name; ++p) ++n;
  return n;
}
// The same walk for weapon and effect lists, which end on a flag of -1 and may also be null.
template <typename T>
int count_flag(const T* p) {
  int n = 0;
  for (; p && p->flag != -1; ++p) ++n;
  return n;
}

// Every list closes what it opens and never closes more than is open.
void expect_balanced(const AcParts* p, const std::string& what) {
  // Each entry opens one matrix level and closes pop_rounds of them. A wing with four surfaces has
  // pops 0, 1, 1, 1, 2: the depth stays 1 through the fourth entry and the last closes both itself
  // and the wing.
  int depth = 0;
  for (; p && p->name; ++p) {
    depth += 1 - p->pop_rounds;
    EXPECT_GE(depth, 0) << what << " at " << p->name;
  }
  EXPECT_EQ(depth, 0) << what;
}

TEST_F(AircraftTables, TheKindTableCountsHold) {
  // Zero counts stand for an empty list as well as for a missing table, because the checks below
  // treat both alike.
  struct Row {
    ACID acid;
    int l, m, s, z;  // m 0: one list
    float ms, lm;
    int gun, msl, bomb;
    int wp, vapor, boost, light, dmg;
    int coli;
  } rows[] = {
      {ACID_F14D, 18, 1, 1, 0, 15, 30, 1, 4, 0, 2, 2, 2, 10, 8, 0},
      {ACID_F15E, 13, 1, 1, 0, 15, 30, 1, 4, 0, 0, 2, 2, 6, 8, 0},
      {ACID_FA18E, 18, 1, 1, 0, 15, 30, 1, 2, 0, 0, 2, 2, 7, 8, 0},
      {ACID_A10A, 1, 1, 1, 1, 15, 30, 1, 2, 1, 0, 2, 2, 6, 0, 0},
      {ACID_B2A, 1, 1, 1, 0, 15, 30, 0, 0, 1, 0, 2, 0, 5, 9, 448},
      {ACID_B52G, 3, 3, 1, 0, 31.55f, 60, 4, 0, 1, 0, 2, 4, 8, 0, 450},
      {ACID_KC10A, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 6, 0, 0},
      {ACID_AH64D, 3, 3, 3, 0, 15, 30, 1, 4, 0, 0, 0, 0, 0, 0, 0},
      {ACID_XB70, 3, 3, 1, 0, 15, 30, 0, 0, 1, 2, 2, 6, 5, 0, 451},
      {ACID_B2A_AU, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 5, 9, 448},
      {ACID_ASAM, 2, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0},
      {ACID_CM, 2, 2, 2, 0, 15, 30, 0, 0, 0, 0, 0, 1, 0, 1, 449},
      {ACID_NUCLEAR, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {ACID_F14D_LV, 18, 1, 1, 0, 15, 30, 1, 4, 0, 2, 2, 2, 10, 8, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.acid);
    const AcInfo* info = get_ac_info(r.acid);
    ASSERT_TRUE(info && info->lod);
    const AcLod* lod = info->lod;
    EXPECT_EQ(lod->attr, r.m ? ACLOD_ATTR_LOD : ACLOD_ATTR_NON);
    EXPECT_EQ(count(lod->parts[ACLOD_L]), r.l);
    if (r.m) {
      EXPECT_EQ(count(lod->parts[ACLOD_M]), r.m);
      EXPECT_EQ(count(lod->parts[ACLOD_S]), r.s);
    } else {
      // A type with one list shares it by pointer at levels M and S, not as a copy of equal
      // length.
      EXPECT_EQ(lod->parts[ACLOD_M], lod->parts[ACLOD_L]);
      EXPECT_EQ(lod->parts[ACLOD_S], lod->parts[ACLOD_L]);
    }
    EXPECT_EQ(count(lod->parts[ACLOD_Z]), r.z);
    // The slot after the four levels must stay null.
    EXPECT_EQ(lod->parts[4], nullptr);
    EXPECT_EQ(lod->ms, r.ms);
    EXPECT_EQ(lod->lm, r.lm);
    const AcWpn* w = get_ac_wpn_pos(r.acid);
    EXPECT_EQ(w ? count_flag(w->gun) : 0, r.gun);
    EXPECT_EQ(w ? count_flag(w->msl) : 0, r.msl);
    EXPECT_EQ(w ? count_flag(w->bomb) : 0, r.bomb);
    const AcEfc* e = get_ac_efc(r.acid, ACPTN_FLIGHT);
    EXPECT_EQ(e ? count_flag(e->wp) : 0, r.wp);
    EXPECT_EQ(e ? count_flag(e->vapor) : 0, r.vapor);
    EXPECT_EQ(e ? count_flag(e->boost) : 0, r.boost);
    EXPECT_EQ(e ? count_flag(e->light) : 0, r.light);
    EXPECT_EQ(e ? count_flag(e->dmg) : 0, r.dmg);
    EXPECT_EQ(info->coli_id, r.coli);
  }
  EXPECT_NE(get_ac_efc(ACID_B2A, ACPTN_FLIGHT)->damefc, nullptr);
}

TEST_F(AircraftTables, EveryPartListOfEveryTypeAndLevelPopsWhatItPushes) {
  // Type numbers start at 1, as in the other loops over all types here.
  for (int acid = 1; acid < ACID_NUM; ++acid) {
    const AcInfo* info = get_ac_info(acid);
    ASSERT_TRUE(info && info->lod) << acid;
    // A type's default set comes first, then the set of each pose in each colour pattern, up to
    // the pattern whose flg is -1. Null levels count as balanced and must also be accepted by the
    // draw.
    std::vector<const AcLod*> sets{info->lod};
    for (const AcPtn* p = info->ptn; p && p->flg != -1; ++p)
      for (const AcLod* l : p->ptn) sets.push_back(l);
    for (const AcLod* l : sets)
      for (int lv = 0; lv < ACLOD_MAX; ++lv) {
        const std::string what = std::to_string(acid) + " level " + std::to_string(lv);
        expect_balanced(l->parts[lv], what);
        // Drawn, the list leaves the matrix stack as it found it.
        ac_disp_one(l->parts[lv], nullptr, 1);
        // Checked after each list, so an imbalance is reported for the list that caused it and not
        // hidden by a later one.
        EXPECT_EQ(prj_get_matrix_stack_count(), depth_) << what;
      }
  }
}

TEST_F(AircraftTables, PlayerTypesHaveFourColoursOfThreePoses) {
  for (ACID acid : {ACID_F14D, ACID_F15E, ACID_FA18E}) {
    SCOPED_TRACE(acid);
    const AcPtn* p = get_ac_info(acid)->ptn;
    ASSERT_TRUE(p);
    for (int c = 0; c < 4; ++c)
      for (int pose = 0; pose < ACPTN_NUM; ++pose) EXPECT_TRUE(p[c].ptn[pose]);
    // The entry after the four colours is the end mark that other walks stop on.
    EXPECT_EQ(p[4].flg, -1);
    // Different colours must not share one flight set.
    EXPECT_NE(p[0].ptn[ACPTN_FLIGHT], p[1].ptn[ACPTN_FLIGHT]);
    // The gear pose adds the undercarriage to the flight parts.
    EXPECT_GT(count(p[0].ptn[ACPTN_GEAR]->parts[ACLOD_L]), count(p[0].ptn[ACPTN_FLIGHT]->parts[ACLOD_L]));
    // The offset works only while the LV types keep the order of the three player types. All four
    // colours of an LV type point to the flight set of its base type's third colour.
    const AcPtn* lv = get_ac_info(acid + (ACID_F14D_LV - ACID_F14D))->ptn;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(lv[c].ptn[ACPTN_FLIGHT], p[2].ptn[ACPTN_FLIGHT]);
  }
  EXPECT_EQ(get_ac_info(ACID_F4E)->ptn, nullptr);
}

TEST_F(AircraftTables, TablesAndModelsAreNamedByTheScheme) {
  const AcParts* f14 = find_ac_parts("ac_parts_f14d_l");
  ASSERT_TRUE(f14);
  EXPECT_STREQ(f14[0].name, "O_AC_P_F14D_L_BODY");
  // An entry with mph has several models to choose from, and name[1] is the second of them.
  ASSERT_TRUE(f14[1].mph);
  EXPECT_STREQ(f14[1].mph->name[1], "O_AC_P_F14D_L_NOZZLE_1");
  EXPECT_STREQ(find_ac_parts("ac_parts_f14d_m")[0].name, "O_AC_P_F14D_M");
  EXPECT_STREQ(find_ac_parts("ac_parts_f14d_s")[0].name, "O_AC_P_F14D_S");
  EXPECT_STREQ(find_ac_parts("ac_parts_f14d_gr_cf_l")[0].name, "O_AC_P_F14D_CF_L_BODY");
  EXPECT_TRUE(find_ac_parts("ac_parts_f15e_rf_sp_l"));
  EXPECT_STREQ(find_ac_parts("ac_parts_a10a_z")[0].name, "O_AC_E_A10A_Z");
  EXPECT_STREQ(find_ac_parts("ac_parts_aaa")[2].name, "O_EN_AAA_BARREL");
  EXPECT_STREQ(find_ac_parts("ac_parts_aim9m")[0].name, "O_WP_AIM9M");
  // The lookup returns the very object the kind table uses, so a change through either is seen by
  // both.
  EXPECT_EQ(find_ac_lod("ac_lod_b52g"), get_ac_info(ACID_B52G)->lod);
  // Unknown and null names both give null; they are not errors.
  EXPECT_EQ(find_ac_parts("ac_parts_none"), nullptr);
  EXPECT_EQ(find_ac_lod(nullptr), nullptr);
}

TEST_F(AircraftTables, TheF14DListIsTheTranscribedOne) {
  const AcParts* p = find_ac_parts("ac_parts_f14d_l");
  const ACPRTS_ID order[] = {ACPRTS_BODY, ACPRTS_NOZZLE, ACPRTS_WL,  ACPRTS_SPL,  ACPRTS_FL1L, ACPRTS_FL2L,
                             ACPRTS_SLL,  ACPRTS_WR,     ACPRTS_SPR, ACPRTS_FL1R, ACPRTS_FL2R, ACPRTS_SLR,
                             ACPRTS_EL,   ACPRTS_ER,     ACPRTS_RL,  ACPRTS_RR,   ACPRTS_ABU,  ACPRTS_ABD};
  // The 18 entries push 18 levels and the pops add up to 18. The two entries of 0 are the wings,
  // and each is closed by the 2 on its slat.
  const int pops[] = {1, 1, 0, 1, 1, 1, 2, 0, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(p[i].pid, order[i]) << i;
    EXPECT_EQ(p[i].pop_rounds, pops[i]) << i;
  }
  // Indices follow the order above: 14 is ACPRTS_RL and 17 is ACPRTS_ABD.
  EXPECT_FLOAT_EQ(p[14].p[0], -1.478f);
  EXPECT_FLOAT_EQ(p[14].r[0], 29.5f);
  EXPECT_FLOAT_EQ(p[17].p[2], 6.624f);
  const AcEfc* e = get_ac_efc(ACID_F14D, ACPTN_FLIGHT);
  EXPECT_EQ(e->wp[0].flag, 4);
  EXPECT_FLOAT_EQ(e->light[6].z, -8.48f);
  EXPECT_FLOAT_EQ(e->boost[1].pos[2], 7.716f);
}

TEST_F(AircraftTables, EveryNameResolvesAndModelsAreListedOnce) {
  std::vector<AcModelName> names;
  get_ac_model_names(&names);
  std::set<std::string> seen;
  // insert reports false for a name already present, so a model listed twice fails here.
  for (const AcModelName& n : names) EXPECT_TRUE(seen.insert(n.name).second) << n.name;
  for (int acid = 1; acid < ACID_NUM; ++acid)
    for (const AcParts* p = get_ac_info(acid)->lod->parts[ACLOD_L]; p->name; ++p) {
      // The collected names must cover the level L parts of all types, and each of those parts
      // must have found its model.
      EXPECT_TRUE(seen.count(p->name)) << p->name;
      EXPECT_NE(p->id, OBJ_NULL) << p->name;
    }
  // Effect models stand in no part list, so they are looked up separately.
  for (const char* n : {"O_EF_SEARCHLIGHT_CONE", "O_EF_ALERT_FLARE"}) EXPECT_TRUE(seen.count(n)) << n;
}

// The override names one model for the environment to leave out, here the F14D's left wing, so
// that its id stays unresolved.
class AircraftMissingName : public AircraftEnv {
  std::string skip_name() const override { return "O_AC_P_F14D_L_WL"; }
};

TEST_F(AircraftMissingName, AMissingNameDrawsNothingButKeepsItsChildren) {
  const AcParts* p = find_ac_parts("ac_parts_f14d_l");
  EXPECT_EQ(p[2].id, OBJ_NULL);
  ac_disp_one(p, nullptr, 1);
  // Only the wing itself is lost from the 18 parts. Its surfaces still need its matrix, so the
  // entry must push and pop even with nothing to draw.
  EXPECT_EQ(puts().size(), 17u);
  EXPECT_EQ(prj_get_matrix_stack_count(), depth_);
}

}  // namespace
