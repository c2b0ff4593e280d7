// The enemy placement file and the kind table.
#include <cstdio>

#include "core/debug.h"
#include "enemy/enemy_data.h"
#include "enemy_env.h"
#include "mode/game.h"
#include "scene/event.h"
#include "stage/stgtbl.h"

namespace {

using fixtures::EneDamage;
using fixtures::EneFileDesc;

// Two scenes share cut array 0; its two cuts share record array 0, whose
// first two records share action array 0; the third record has act 0.
EneFileDesc shared_file() {
  // The numbers stored below are indices into these vectors, not file offsets: a.acts = 0 names
  // f.acts[0], a cut's third value names an entry of f.dats, and each entry of f.scenes names an
  // entry of f.cuts.
  EneFileDesc f;
  // Only two actions are given here, yet the walk reads a third with command -1, so the built
  // array carries an end mark that the description leaves out.
  f.acts = {{{0, 0, 7}, {4, 30, 6}}};
  fixtures::EneDatDesc a = rec(ENE_ID_F4E), b = rec(ENE_ID_AAA), c = rec(ENE_ID_SHIP_S);
  a.acts = b.acts = 0;
  a.x = 12.5f;
  b.pmd_id = 3;
  f.dats = {{a, b, c}};
  // The -1 in the second array names no record array; that cut still exists but holds no records.
  // Scene 2 is the one that uses it.
  f.cuts = {{{ENE_CUT_ABS, 100, 0}, {ENE_CUT_OFS, 50, 0}}, {{0, 5, -1}}};
  f.scenes = {0, 0, 1};
  return f;
}

class EneData : public EnemyEnv {};

TEST_F(EneData, TheBuiltFileWalksAsBuiltWithSharedArraysReadAsOftenAsNamed) {
  // The file has to be written before load_enedat, since the views taken afterwards read what that
  // call loaded.
  write(shared_file());
  load_enedat();
  const EneScnView s0 = get_ene_scn(0), s1 = get_ene_scn(1), s2 = get_ene_scn(2);
  ASSERT_TRUE(s0 && s1 && s2);
  ASSERT_EQ(s0.cut_count(), 2);
  // Comparing pointers rather than fields shows that the sharing survives loading: equal contents
  // in two separate arrays would fail here.
  EXPECT_EQ(s0.cut(0), s1.cut(0));  // one array for both scenes
  EXPECT_EQ(s0.cut(1)->flag, ENE_CUT_OFS);
  EXPECT_EQ(s0.cut(1)->count, 50);
  // cut_count leaves out the end mark, but cut() still hands it out: index 2 of a two-cut array is
  // the entry with flag -1, and only index 3 gives null.
  EXPECT_EQ(s0.cut(2)->flag, -1);
  EXPECT_EQ(s0.cut(3), nullptr);
  for (int k = 0; k < 2; ++k) {
    const EneCut* c = s0.cut(k);
    ASSERT_EQ(s0.dat_count(c), 3);
    EXPECT_EQ(s0.dat(c, 0), s0.dat(s0.cut(0), 0));  // both cuts name one record array
    EXPECT_EQ(s0.dat(c, 0)->ene_id, ENE_ID_F4E);
    EXPECT_EQ(s0.dat(c, 0)->x, 12.5f);
    EXPECT_EQ(s0.dat(c, 1)->pmd_id, 3);
    // Records differ from cuts here: with a count of 3, index 3 is already null, so no end mark
    // can be read through dat().
    EXPECT_EQ(s0.dat(c, 3), nullptr);
  }
  const EneCut* c = s0.cut(0);
  const EneAct* a0 = s0.act(s0.dat(c, 0));
  ASSERT_NE(a0, nullptr);
  EXPECT_EQ(a0, s0.act(s0.dat(c, 1)));
  EXPECT_EQ(a0[0].param, 7u);
  EXPECT_EQ(a0[1].command, 4);
  EXPECT_EQ(a0[2].command, -1);
  EXPECT_EQ(s0.act(s0.dat(c, 2)), nullptr);  // act 0: no actions
  // A cut whose record offset is 0 is an empty cut.
  EXPECT_EQ(s2.cut_count(), 1);
  EXPECT_EQ(s2.dat_count(s2.cut(0)), 0);
  // Three scenes: the others are absent, and stage ids clamp.
  EXPECT_FALSE(get_ene_scn(3));
  // A negative stage clamps to 0, while stage 3 is not pulled back to the last scene of this file
  // and stays absent.
  EXPECT_TRUE(get_ene_scn(-4) == s0);
}

TEST_F(EneData, AMissingFileOrNoSceneTableGivesNoCuts) {
  load_enedat();
  for (int s : {0, 17, 37}) {
    EXPECT_FALSE(get_ene_scn(s));
    // An absent view may still be asked for its cuts; it answers 0, so a caller's loop simply does
    // not run.
    EXPECT_EQ(get_ene_scn(s).cut_count(), 0);
  }
  EneFileDesc f = shared_file();
  f.has_table = false;
  write(f);
  load_enedat();
  EXPECT_FALSE(get_ene_scn(0));
}

// Each damaged image goes through two ways: check_enedat_image directly, which answers -1, and the
// loader, which must report the refusal and leave no scene behind.
TEST_F(EneData, ABadFileIsRefusedWholeAndCountsAsMissing) {
  const EneDamage cases[] = {EneDamage::kScnPastEnd, EneDamage::kMisaligned, EneDamage::kUnterminated,
                             EneDamage::kRecordOverrun, EneDamage::kTableOpen};
  for (EneDamage d : cases) {
    const std::vector<uint8_t> bytes = fixtures::build_enedat_damaged(shared_file(), d);
    EXPECT_EQ(check_enedat_image(prj::DataImage(bytes.data(), bytes.size())), -1) << int(d);
    write(bytes);
    testing::internal::CaptureStderr();
    load_enedat();
    const std::string err = testing::internal::GetCapturedStderr();
    // Equal first and last positions mean the message occurs at most once. Both searches would
    // also agree on npos if it were absent, so the next check is needed to make it exactly once.
    EXPECT_EQ(err.find("rom/enedat.bin refused"), err.rfind("rom/enedat.bin refused")) << err;
    EXPECT_NE(err.find("rom/enedat.bin refused"), std::string::npos) << err;
    EXPECT_FALSE(get_ene_scn(0)) << int(d);
    // Scene 2 has its own cut array, apart from scene 0, and must be gone too: a bad file does not
    // leave some of its scenes usable.
    EXPECT_FALSE(get_ene_scn(2)) << int(d);
  }
  // The same description without damage is accepted, which shows that the refusals above come from
  // the damage and not from the description.
  const std::vector<uint8_t> good = fixtures::build_enedat(shared_file());
  EXPECT_EQ(check_enedat_image(prj::DataImage(good.data(), good.size())), 3);
  EXPECT_EQ(check_enedat_image(prj::DataImage(good.data(), 8)), -1);  // no whole header
}

TEST(EneInfo, KindIdsClampToTheTable) {
  // Ids below the table land on the ENE_ID_EVENT row and ids above it on the ENE_ID_F4EY row. The
  // pointers are compared, so it must be the very same row, not one like it.
  EXPECT_EQ(get_ene_info(-5), get_ene_info(ENE_ID_EVENT));
  EXPECT_EQ(get_ene_info(-5)->plane_id, ACID_NON);
  EXPECT_EQ(get_ene_info(99), get_ene_info(ENE_ID_F4EY));
  EXPECT_EQ(get_ene_info(99)->plane_id, ACID_F4EY);
  EXPECT_EQ(get_ene_info(ENE_ID_B52G)->decoy->total, 36);
  EXPECT_EQ(get_ene_info(ENE_ID_F15E)->decoy->total, 3);
  EXPECT_EQ(get_ene_info(ENE_ID_SS)->cb[8].z, 180.0f);
  EXPECT_EQ(get_ene_info(ENE_ID_SS)->cb[9].flag, -1);
  EXPECT_TRUE(is_eneinfo_attr(ENE_ID_LASER_NC, ENE_INFO_PAIRED));
  EXPECT_FALSE(is_eneinfo_attr(ENE_ID_SAM, ENE_INFO_AIR | ENE_INFO_SURFACE));
  EXPECT_TRUE(is_eneinfo_attr(200, ENE_INFO_AIR));
}

TEST(EneInfo, VitalCopiesStayInsideTheTableAndTellTheDifference) {
  int buf[40];
  // The fill value marks the entries that the copy must not touch; buf[37] is checked for it
  // below.
  for (int& v : buf) v = -7;
  // The result is the requested count minus the 37 rows: 40 - 37 = 3 here, 50 - 37 = 13 and -3 -
  // 37 = -40 further down. It is signed, and 0 means an exact fit.
  EXPECT_EQ(get_ene_vital(buf, 40), 3);
  EXPECT_EQ(buf[ENE_ID_B2A], 60);
  EXPECT_EQ(buf[36], 10);
  EXPECT_EQ(buf[37], -7);  // nothing past the 37 rows
  // The setter changes the table that other tests read as well, so the real values are taken first
  // and put back at the end. The checks in between are EXPECT, which lets the restore run even if
  // one fails.
  int saved[37];
  get_ene_vital(saved, 37);
  int big[50];
  for (int& v : big) v = 99;
  EXPECT_EQ(set_ene_vital(big, 50), 13);
  EXPECT_EQ(get_ene_info(ENE_ID_F4EY)->vital, 99);
  EXPECT_EQ(set_ene_vital(big, -3), -40);
  EXPECT_EQ(set_ene_vital(saved, 37), 0);
  EXPECT_EQ(get_ene_info(ENE_ID_F4EY)->vital, 10);
}

TEST(EneInfo, SettersAndGettersOfTheTuningValues) {
  float a = 0, b = 0;
  get_ene_plyspd_rate(&a, &b);
  EXPECT_FLOAT_EQ(a, 0.4f);
  EXPECT_FLOAT_EQ(b, 0.2f);
  const float na = 0.5f;
  // A null pointer leaves its value alone: b still reads 0.2 afterwards. The same call with 0.4
  // then restores the first rate for later tests.
  set_ene_plyspd_rate(&na, nullptr);
  get_ene_plyspd_rate(&a, &b);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.2f);
  const float oa = 0.4f;
  set_ene_plyspd_rate(&oa, nullptr);
  get_relmov_adj_frame(&a, &b);
  EXPECT_EQ(a, 240.0f);
  EXPECT_EQ(b, 120.0f);
  EXPECT_EQ(get_strong_relmov_cf(), 0.0f);
  EXPECT_FALSE(get_use_billboard_enemy());
}

// Keeps a copy of the scale table that stage 2 selects and puts it back after each test, because
// the tests write straight into the live table through get_enescl_dat.
class EneParam : public EnemyEnv {
 protected:
  void SetUp() override {
    EnemyEnv::SetUp();
    get_game_mode_work()->stage_id = 2;
    get_enescl_tbl(saved_);
  }
  void TearDown() override {
    // A test may end on another stage, as the first one does on stage 0, which reads a different
    // table. Stage 2 is selected again so that the copy goes back where it came from.
    get_game_mode_work()->stage_id = 2;
    set_enescl_tbl(saved_);
    EnemyEnv::TearDown();
  }
  EneSclTbl saved_[ENE_SCL_POINTS];
};

TEST_F(EneParam, SavedAndLoadedOnAValleyStageItChangesEveryValleyStage) {
  get_enescl_dat(3)->scaling = 7.5f;
  ASSERT_TRUE(enemy_save_param());
  // Overwriting the saved value first proves that the 7.5 seen after loading came from the file
  // and was not just left in memory.
  get_enescl_dat(3)->scaling = 1.0f;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(enemy_load_param());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load enemy parameter.\n");
  EXPECT_FLOAT_EQ(get_enescl_dat(3)->scaling, 7.5f);
  EXPECT_FLOAT_EQ(get_enescl_dat(4)->scaling, saved_[4].scaling);
  for (int s : {6, 7, 9, 12, 16, 17}) {
    get_game_mode_work()->stage_id = s;
    EXPECT_FLOAT_EQ(get_enescl_dat(3)->scaling, 7.5f) << s;
  }
  get_game_mode_work()->stage_id = 0;
  // Stage 0 reads a table of its own, so the loaded 7.5 does not show there.
  EXPECT_FLOAT_EQ(get_enescl_dat(3)->scaling, 1.0f);
  // An index past the table clamps to its last point, 9.
  EXPECT_EQ(get_enescl_dat(99), get_enescl_dat(9));
}

TEST_F(EneParam, AnotherVersionChangesNothingAndSaysSo) {
  push_debug_dir();
  FILE* fp = open_debug_file("enemy_param.txt", "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("VER.2\n", fp);
  // The rows are complete and in the normal count, so the version line alone is what makes the
  // load fail. Their values, 1 and 9, would show in the table if any row were taken over.
  for (int i = 0; i < ENE_SCL_POINTS; ++i) std::fprintf(fp, "{\t%f,\t%f\t},\n", 1.0f, 9.0f);
  // Closing flushes the text to disk; the load that follows opens the file anew.
  std::fclose(fp);
  pop_debug_dir();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(enemy_load_param());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Enemy parameter version 2 is not supported.\n");
  EXPECT_FLOAT_EQ(get_enescl_dat(0)->scaling, saved_[0].scaling);
  EXPECT_FLOAT_EQ(get_enescl_dat(9)->distance, saved_[9].distance);
}

// The attribute a mission event kind's targets carry (none for the kinds
// that fly no target of their own).
constexpr u32 kEventAttrs = ENE_ATTR_PURSUIT_AND_KILL | ENE_ATTR_PURSUIT_EMY | ENE_ATTR_FLY_XB70_KILL |
                            ENE_ATTR_MISSILE_KILL | ENE_ATTR_LAND_XB70_KILL | ENE_ATTR_COVERING;
u32 event_attr(int kind) {
  switch (kind) {
    case EVT_TYPE_PURSUIT_AND_KILL:
      return ENE_ATTR_PURSUIT_AND_KILL;
    case EVT_TYPE_PURSUIT_EMY:
      return ENE_ATTR_PURSUIT_EMY;
    case EVT_TYPE_FLY_XB70_KILL:
      return ENE_ATTR_FLY_XB70_KILL;
    case EVT_TYPE_MISSILE_KILL:
      return ENE_ATTR_MISSILE_KILL;
    case EVT_TYPE_LAND_XB70_KILL:
      return ENE_ATTR_LAND_XB70_KILL;
    case EVT_TYPE_COVERING:
      return ENE_ATTR_COVERING;
    default:
      // Zero is a demand too: compared under the kEventAttrs mask, it means that a main target of
      // such a kind carries none of the six attributes.
      return 0;
  }
}

TEST_F(EneData, ThePlaceholderFileHoldsEveryStageWithModelsAndPaths) {
  write(fixtures::enedat_placeholder());
  load_enedat();
  // These gather over all stages, so each feature has to turn up at least once in the whole file,
  // not in every stage.
  bool flare = false, marker = false, paired = false, pursuit = false;
  for (int s = 0; s < ENE_STAGE_NUM; ++s) {
    const EneScnView scn = get_ene_scn(s);
    ASSERT_TRUE(scn) << s;
    const int nc = scn.cut_count();
    EXPECT_GE(nc, 4) << s;
    EXPECT_LE(nc, 8) << s;
    for (int k = 0; k < nc; ++k) {
      const EneCut* c = scn.cut(k);
      const int nd = scn.dat_count(c);
      EXPECT_GE(nd, 1) << s << "/" << k;  // a chaser has a cut of its own
      EXPECT_LE(nd, 8) << s << "/" << k;
      for (int j = 0; j < nd; ++j) {
        const EneDat* d = scn.dat(c, j);
        EXPECT_LT(d->ene_id, ENE_ID_NUM);
        // Event records are left out because their row of the kind table has ACID_NON as its
        // plane, so they have no model to check.
        if (d->ene_id != ENE_ID_EVENT) {
          EXPECT_NE(get_ene_info(d->ene_id)->plane_id, ACID_NON) << s << "/" << k << "/" << j;
          // Placed from the player (LOC), in the stage (GLO), or in the
          // moving frame running on a path of its own scale (ORIGINAL).
          const bool placed = (u32(d->flag) & (ENE_ATTR_LOC | ENE_ATTR_GLO)) != 0 ||
                              ((u32(d->flag) & ENE_ATTR_ORIGINAL) && d->pmd_id >= 0);
          EXPECT_TRUE(placed) << s << "/" << k << "/" << j;
          EXPECT_GT(d->intvl, 0 - 1);
        }
        // -1 stands for no path; other values must index one of the kEnemyPathNum paths.
        EXPECT_GE(d->pmd_id, -1);
        EXPECT_LT(d->pmd_id, fixtures::kEnemyPathNum);
        // Main targets stand only where a mission event reads them, with
        // the attribute that flies them for its kind.
        if (u32(d->flag) & ENE_ATTR_MAINTARGET) {
          // The kind sits above the low 16 bits: a value of 0x30005 would give kind 3. Zero means
          // the stage has no event, and then no main target may stand there.
          const int kind = fixtures::enedat_placeholder_event(s) >> 16;
          EXPECT_NE(kind, 0) << s;
          EXPECT_EQ(u32(d->flag) & kEventAttrs, event_attr(kind)) << s << "/" << k << "/" << j;
          // The land emy kill over the sea (its only relative stages) is fought on ships.
          const bool ship =
              d->ene_id == ENE_ID_SHIP_S || d->ene_id == ENE_ID_SHIP_L || d->ene_id == ENE_ID_DDG;
          if (kind == EVT_TYPE_LAND_EMY_KILL && !is_stage_absolute(s)) {
            EXPECT_TRUE(ship) << s << "/" << k << "/" << j << " kind " << int(d->ene_id);
          }
        }
        flare |= (u32(d->flag) & ENE_ATTR_FLARE) != 0;
        marker |= d->ene_id == ENE_ID_EVENT && scn.act(d);
        paired |= d->ene_id == ENE_ID_LASER && d->watch != 0;
        pursuit |= (u32(d->flag) & ENE_ATTR_PURSUIT) != 0;
      }
    }
  }
  EXPECT_TRUE(flare && marker && paired && pursuit);
}

// The placeholder's surface records stand on what their kind needs: ships
// only on the stages flown over the sea (whose unit tables lay the sea's
// tiles), guns, SAM, radar and searchlight sites and laser posts only on
// the others (valley, canyon and base troughs, cities, snow: land).
TEST(EnePlaceholder, ShipsStandOnTheSeaAndTheOtherSurfaceKindsOnLand) {
  const UnitTables& t = unit_tables();
  // This test reads the description itself, not a built and loaded file, so it needs no EnemyEnv.
  const fixtures::EneFileDesc f = fixtures::enedat_placeholder();
  int ships = 0, land = 0;
  for (int s = 0; s < ENE_STAGE_NUM; ++s) {
    const StageData* d = get_stage_data(s);
    // A stage counts as sea by which unit table it points to, not by the table's contents. A new
    // sea table must be added here, or its ships will be reported as standing on land.
    const bool sea = d && (d->unit_data == t.sea01 || d->unit_data == t.sea02 || d->unit_data == t.kub02 ||
                           d->unit_data == t.kub03);
    // The at() calls throw on a bad index, and a negative one becomes a huge size_t, so a wrong
    // reference fails the test instead of reading stray memory.
    for (const fixtures::EneCutDesc& c : f.cuts.at(size_t(f.scenes.at(size_t(s)))))
      for (const fixtures::EneDatDesc& r : f.dats.at(size_t(c.dats))) {
        if (!is_eneinfo_attr(r.ene_id, ENE_INFO_SURFACE)) continue;
        const bool ship = r.ene_id == ENE_ID_SHIP_L || r.ene_id == ENE_ID_SHIP_S || r.ene_id == ENE_ID_DDG ||
                          r.ene_id == ENE_ID_SS;
        // Equality checks both directions at once: a ship on a land stage fails, and so does a
        // land site on a sea stage.
        EXPECT_EQ(ship, sea) << "stage " << s << " kind " << int(r.ene_id);
        (ship ? ships : land) += 1;
      }
  }
  // Without these two counts the test would also pass if no surface record had been visited at
  // all.
  EXPECT_GT(ships, 0);
  EXPECT_GT(land, 0);
}

}  // namespace
