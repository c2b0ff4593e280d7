/*
 * Checks the stage data tables by value and by rule: the stage and field rows looked up by id, the
 * unit tables they use, the model catalogue, the unit effects, the base lines and the sky rows.
 * Object ids are mostly compared with what stage_objid gives for a set and a name, so a unit table
 * and the catalogue are checked against each other. The tests read the tables through their
 * lookups and need no window or loaded model.
 */
#include <gtest/gtest.h>

#include <set>

#include "render/objset.h"
#include "stage/sky.h"
#include "stage/stgtbl.h"

namespace {

TEST(StageTables, StageRowsCoverEveryIdAndRefuseOthers) {
  for (int id = 0; id < STAGE_ID_MAX; ++id) {
    const StageData* sd = get_stage_data(id);
    ASSERT_NE(sd, nullptr) << id;
    // The row repeats its own id, so a row added or dropped in the middle shows up as a mismatch.
    EXPECT_EQ(sd->stage, id);
    EXPECT_NE(sd->init_func, nullptr) << id;
    EXPECT_NE(sd->objset[0], OBJSET_NULL) << id;
    ASSERT_NE(get_field_data(id), nullptr) << id;
  }
  // Ids -1 and -2 have rows of their own, so -3 is the first one refused below; 37 is still a
  // valid row, so 38 is the first refused above.
  for (int id : {-3, 38, 100, -100}) {
    EXPECT_EQ(get_stage_data(id), nullptr) << id;
    EXPECT_EQ(get_field_data(id), nullptr) << id;
  }
  EXPECT_EQ(get_stage_data(-1)->stage, -1);
  EXPECT_EQ(get_stage_data(-2)->stage, -2);
  EXPECT_EQ(get_stage_data(-1)->init_func, init_field_cloud_conn);
  EXPECT_EQ(get_field_data(-1)->cld_hgt, 1200.0f);
  EXPECT_EQ(get_field_data(-2)->cld_randhgt, 20.0f);
}

// A few rows of the transcribed tables, by value.
TEST(StageTables, RowsAsTranscribed) {
  const UnitTables& t = unit_tables();
  struct Case {
    int id;
    // Untyped because the unit tables have different row types; the address alone proves that the
    // stage points at the right table.
    const void* ud;
    int num;
    OBJSET_INDEX s0, s1;
    FieldInitFunc init;
  } cases[] = {{0, t.sea01, 11, OBJSET_SEA01, OBJSET_NULL, init_field_sea01},
               {1, t.mountain, 68, OBJSET_MTS01, OBJSET_NULL, init_field_mountain},
               {7, t.vallay, 11, OBJSET_VLY01, OBJSET_NULL, init_field_vallay02},
               {11, t.cloud, 25, OBJSET_CLD01, OBJSET_UNKAI01, init_field_cloud},
               {27, t.bse01, 6, OBJSET_BSE01, OBJSET_NULL, init_field_bse03},
               {37, t.sea01, 11, OBJSET_SEA01, OBJSET_NULL, init_field_sea01}};
  for (const Case& c : cases) {
    const StageData* sd = get_stage_data(c.id);
    EXPECT_EQ(sd->unit_data, c.ud) << c.id;
    EXPECT_EQ(sd->num, c.num) << c.id;
    EXPECT_EQ(sd->objset[0], c.s0) << c.id;
    EXPECT_EQ(sd->objset[1], c.s1) << c.id;
    EXPECT_EQ(sd->init_func, c.init) << c.id;
  }
  const FieldDataTbl* f4 = get_field_data(4);
  EXPECT_EQ(f4->popup.back_grd_color, 0u);
  // Clip values are z distances, negative ahead of the view. With a fade from -2000 to -4000, a
  // row at -3000 gets alpha 0.5.
  EXPECT_EQ(f4->popup.far_alpha_clip, -72500.0f);
  EXPECT_EQ(f4->popup_disp_func.near_alpha_clip, -35000.0f);
  EXPECT_EQ(get_field_data(0)->popup.back_grd_color, 0x00FFFFFFu);
  const FieldDataTbl* f15 = get_field_data(15);
  EXPECT_EQ(f15->unit_num_z, 25);
  // Degrees here; init_field turns them into radians, about 0.785 for 45.
  EXPECT_EQ(f15->yrot, 45.0f);
  EXPECT_EQ(f15->spd_ratio, 2.5f);
  // A unit of size 0 never counts as crossed, so the ring of these stages does not move.
  for (int id = 30; id < STAGE_ID_MAX; ++id) EXPECT_EQ(get_field_data(id)->unit_size_x, 0.0f) << id;
}

// Every ring and window fits the 25 x 25 array and the windows lie inside the ring.
TEST(StageTables, FieldRowsAreConsistent) {
  for (int id = -2; id < STAGE_ID_MAX; ++id) {
    const FieldDataTbl* f = get_field_data(id);
    ASSERT_NE(f, nullptr);
    // A larger count would index past the unit array of the field.
    EXPECT_LE(f->unit_num_x, 25) << id;
    EXPECT_LE(f->unit_num_z, 25) << id;
    EXPECT_LE(f->unit_disp_x, f->unit_num_x) << id;
    EXPECT_LE(f->unit_disp_z, f->unit_num_z) << id;
    EXPECT_LE(f->unit_disp_func_z, f->unit_disp_z) << id;
    // Strictly less, since the base is an index: in a ring of 7 the last valid one is 6.
    EXPECT_LT(f->base_x, f->unit_num_x) << id;
    EXPECT_LT(f->base_z, f->unit_num_z) << id;
  }
}

TEST(StageTables, UnitTablesFollowTheirRules) {
  const UnitTables& t = unit_tables();
  int sum = 0;
  for (const UnitDataRand& r : t.sea01) sum += r.prob;
  // Short of 100, so a weighted draw over the whole table can return null.
  EXPECT_EQ(sum, 97);
  // Rows 9 and 10 are the large islands, of which the sea field holds at most one; it recognises
  // them by either objid.
  EXPECT_EQ(t.sea01[9].objid[0], stage_objid(OBJSET_SEA01, "sea01_island_h"));
  EXPECT_EQ(t.sea01[10].objid[1], stage_objid(OBJSET_SEA01, "sea01_l1_island_i"));
  EXPECT_EQ(t.sea01[0].objid_env, OBJ_NULL);
  EXPECT_EQ(t.sea02[9].objid[0], stage_objid(OBJSET_SEA02, "sea02_island_h"));
  EXPECT_EQ(t.vallay[0].colifld, 202);
  EXPECT_EQ(t.vallay[1].colifld, 192);
  EXPECT_EQ(t.vallay[6].objid_godray, OBJ_NULL);
  EXPECT_EQ(t.vallay[7].objid_godray, OBJ_NULL);
  EXPECT_NE(t.vallay[8].objid_godray, OBJ_NULL);
  EXPECT_EQ(t.vallay2[3].objid_env, stage_objid(OBJSET_VLY01, "vly01_hare_env_blk03"));
  EXPECT_EQ(t.cloud[0].objid, stage_objid(OBJSET_CLD01, "cld01_a020"));
  EXPECT_EQ(t.cloud[24].objid_unkai, stage_objid(OBJSET_UNKAI01, "unkai01_parts05"));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(t.mountain[c].objid, OBJ_NULL);
  EXPECT_EQ(t.mountain[4].objid, stage_objid(OBJSET_MTS01, "mts01_blk_0060"));
  EXPECT_EQ(t.mountain[4].objid_cloud, stage_objid(OBJSET_MTS01, "mts01_kumo_blk_0060"));
  EXPECT_EQ(t.mountain[5].objid_cloud, OBJ_NULL);
  EXPECT_EQ(t.ice01[0].colifld, 519);
  EXPECT_EQ(t.ice01[2].objid_inside, stage_objid(OBJSET_ICE01, "ice01_blk02_inside"));
  EXPECT_EQ(t.ice01[7].objid_inside, OBJ_NULL);
  EXPECT_EQ(t.mch01[9].objid_cloud, OBJ_NULL);
  EXPECT_EQ(t.mch01[9].colifld, 329);
  EXPECT_EQ(t.cyn01[8].colifld, 392);
  EXPECT_EQ(t.prl01[0].colifld, 267);
  EXPECT_EQ(t.bse02[0].colifld, 588);
  EXPECT_NE(t.bse02[3].objid_inside, OBJ_NULL);
  EXPECT_EQ(t.bse02[4].objid_inside, OBJ_NULL);
  EXPECT_EQ(t.vlc01[72].objid[0], OBJ_NULL);
  EXPECT_NE(t.cty01[7].objid_env, OBJ_NULL);
  EXPECT_EQ(t.cty01[6].objid_env, OBJ_NULL);
  EXPECT_EQ(t.connect[0].objid[0], OBJ_NULL);
  // Only the first four rows form this group; rows 6 to 8 are drawn separately. A sum of 100
  // leaves no gap for an empty draw.
  int dsum = 0;
  for (int i = 0; i < 4; ++i) dsum += t.desert[i].prob;
  EXPECT_EQ(dsum, 100);
}

// Every model of the tables is catalogued in its table's set, once.
TEST(StageTables, CatalogueIsConsistent) {
  // Shared by all sets, so an id repeated in another set is caught too.
  std::set<OBJID> seen;
  for (int s = 0; s < OBJSET_MAX; ++s) {
    const std::vector<std::string>& names = stage_model_names(OBJSET_INDEX(s));
    for (size_t i = 0; i < names.size(); ++i) {
      const OBJID id = stage_objid(OBJSET_INDEX(s), names[i].c_str());
      // The id comes from the set and the position in the list, so a name inserted in the middle
      // changes the id of each later one.
      EXPECT_EQ(id, make_objid(s, int(i))) << names[i];
      EXPECT_TRUE(seen.insert(id).second) << names[i];
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // name begins with the set's name.
      EXPECT_EQ(names[i].rfind(get_objset_name(OBJSET_INDEX(s)), 0), 0u) << names[i];
    }
  }
  // The lookup stays within the given set: a name with another set's prefix is not found.
  EXPECT_EQ(stage_objid(OBJSET_SEA02, "sea01_sea_a"), OBJ_NULL);
  EXPECT_EQ(stage_objid(OBJSET_SEA01, "no_such_model"), OBJ_NULL);
  EXPECT_EQ(stage_model_names(OBJSET_SKY01).size(), 22u);
}

TEST(StageTables, UnitEffectTables) {
  const UnitEffectTables& e = unit_effect_tables();
  const int cty_counts[] = {14, 49, 4, 10, 13, 18};
  for (int r = 1; r <= 6; ++r) {
    ASSERT_EQ(e.cty01[r].num, 1) << r;
    EXPECT_EQ(e.cty01[r].ueo[0].type, UNIT_EFFECT_TYPE_LIGHT);
    EXPECT_EQ(e.cty01[r].ueo[0].num, cty_counts[r - 1]) << r;
  }
  EXPECT_EQ(e.cty01[0].num, 0);
  EXPECT_EQ(e.cty01[12].ueo[0].num, 4);
  EXPECT_EQ(e.cty01[13].ueo[0].num, 2);
  // The items are untyped, and the group's type decides the cast, here the light type checked in
  // the loop above.
  const UnitEffectLight* blk01 = static_cast<const UnitEffectLight*>(e.cty01[1].ueo[0].param);
  // Delays count updates: two lights start at once and three groups of four follow, each five
  // updates after the last.
  const float delays[14] = {0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 15, 15, 15, 15};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(blk01[i].delay, delays[i]) << i;
    EXPECT_EQ(blk01[i].type, UNIT_EFFECT_LIGHT_TYPE_RED);
    EXPECT_EQ(blk01[i].scl.x, 200.0f);
  }
  for (int r : {39, 48, 55}) {
    ASSERT_EQ(e.vlc01[r].num, 2) << r;
    EXPECT_EQ(e.vlc01[r].ueo[0].type, UNIT_EFFECT_TYPE_ERUPT);
    EXPECT_EQ(e.vlc01[r].ueo[1].type, UNIT_EFFECT_TYPE_ERUPT_OSO);
    EXPECT_EQ(static_cast<const UnitEffectSmoke*>(e.vlc01[r].ueo[0].param)->vel.y, 100.0f);
  }
  EXPECT_EQ(e.dst01[7].ueo[0].type, UNIT_EFFECT_TYPE_FIRE);
  EXPECT_EQ(e.dst01[7].ueo[0].num, 12);
  // This num counts the effect groups of the unit; the num inside each group counts its items,
  // here 6 and 51.
  ASSERT_EQ(e.ind01[2].num, 2);
  EXPECT_EQ(e.ind01[2].ueo[0].num, 6);
  EXPECT_EQ(e.ind01[2].ueo[1].type, UNIT_EFFECT_TYPE_LIGHT);
  EXPECT_EQ(e.ind01[2].ueo[1].num, 51);
  // The first item's blink rules the whole light group, so item 0 is enough to check.
  EXPECT_EQ(static_cast<const UnitEffectLight*>(e.ind01[2].ueo[1].param)[0].blink, UNIT_EFFECT_BLINK_TYPE_FLASH);
  EXPECT_EQ(e.ice02[8].ueo[0].num, 18);
  EXPECT_EQ(e.connect[0].ueo[0].type, UNIT_EFFECT_TYPE_UNDERCLOUD);
}

TEST(StageTables, BaseLines) {
  struct Case {
    int stage, num, first;
  } cases[] = {{2, 5, 151}, {6, 2, 92}, {7, 2, 92}, {9, 2, 172}, {12, 4, 156},
               {16, 2, 160}, {17, 6, 162}, {19, 1, 168}, {0, 0, 0},  {18, 0, 0}};
  for (const Case& c : cases) {
    const StageBaseLine* b = get_stage_base_line(c.stage);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->num, c.num) << c.stage;
    // A stage without base lines still has a row, with num 0, and its list is not read.
    if (c.num) {
      EXPECT_EQ(b->list[0], c.first) << c.stage;
    }
  }
  EXPECT_EQ(get_stage_base_line(38), nullptr);
}

TEST(SkyTable, RowsAsTranscribed) {
  const SkyEntryTbl* r0 = get_sky_entry_tbl(0);
  EXPECT_EQ(r0->obj, sky_objid("sea01"));
  EXPECT_EQ(r0->speed_ratio, 3.0f);
  EXPECT_EQ(r0->layer[1].uv_vec[SKYV_TURN_RIGHT].y, -0.00200056f);
  EXPECT_FALSE(get_sky_entry_tbl(5)->layer[0].speed_ctrl);
  EXPECT_EQ(get_sky_entry_tbl(22)->obj, unit_tables().vallay[1].objid_godray);
  EXPECT_EQ(get_sky_entry_tbl(30)->obj, unit_tables().vallay[0].objid_godray);
  EXPECT_EQ(get_sky_entry_tbl(22)->flag, 0u);
  // Rows 31 to 34 are the free ones for objects outside the table, so 35 is the first index past
  // the end.
  EXPECT_EQ(get_sky_entry_tbl(35), nullptr);
}

}  // namespace
