// The editor's work into the pack and back, and the enemy task on the pack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/angle.h"
#include "debug/eneset.h"
#include "enemy/enemy.h"
#include "enemy/enemy_env.h"
#include "enemy/enemy_query.h"
#include "fixtures/eneset_builder.h"
#include "mode/game.h"

namespace {

using namespace fixtures;

// These tests fill an editor list by hand, let eneset_convert_eneset_to_enemy write it into the
// enemy pack, and read the result through an EneScnView. Some then start stage 12 and either load
// the running scene into a second list with eneset_CutSetUp or step the enemy task frame by frame.
// The pack is shared state that outlives the list, so the conversion must come before start, and
// TearDown resets the pack. Float values travel inside integer action parameters, and as_float
// copies their bits back out.
float as_float(u32 v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

class Eneset : public EnemyEnv {
 protected:
  void SetUp() override {
    EnemyEnv::SetUp();
    list.reset(new EnesetCutList{});
    // The conversion is given only the list, yet its scene is looked up under stage 12, so the id
    // must be set before a test converts.
    set_stage_id(12);
  }
  void TearDown() override {
    enepack_Init();  // no stage takes the pack after the test
    EnemyEnv::TearDown();
  }
  // Cut 0: a laser and a fighter with missiles; cut 1 empty; cut 2: an event.
  void build_work() {
    EnesetCutWk* c0 = eneset_add_cut(list.get(), 0, 120);
    EnesetWk laser = eneset_enemy(ENE_ID_LASER, 10, 20, -300);
    laser.attr_position = 3;
    laser.rx = 0.2f, laser.ry = -0.5f;
    laser.barrel_ang_x = 30, laser.laser_dist = 400;
    laser.idno = 77;  // overwritten by the conversion
    eneset_add_enemy(c0, laser);
    EnesetWk f14 = eneset_enemy(ENE_ID_F14D, -50, 0, -600);
    // The laser stands first in the cut, but its id is derived from the other enemies: 4 is the
    // largest here, so the emitter gets 5.
    f14.idno = 4;
    f14.attr_level[2] = 1;
    f14.attr_maintarget = 1;
    f14.int_frm = 30;
    // After the command come frame, number, missile kind, level bits, burst distance and burst
    // size. The level bits and the number share one word in the pack: 0x30000 and 5 become
    // 0x30005.
    eneset_add_act(&f14, eneset_act(ENESET_CMD_MISSILE, 60, 5, ENESET_MSL_BS, 0x30000, 250, 3));
    eneset_add_act(&f14, eneset_act(ENESET_CMD_MISSILE, 90, 1, ENESET_MSL_NML, 0x100000));
    eneset_add_act(&f14, eneset_act(12, 100, 0, 0, 0x40000));
    eneset_add_enemy(c0, f14);
    eneset_add_cut(list.get(), 1, 50);
    EnesetCutWk* c2 = eneset_add_cut(list.get(), 2, 3000);
    EnesetWk evt = eneset_enemy(ENE_ID_EVENT, 0, 0, 0);
    evt.event_id = 3, evt.event_cnt = 2;
    // The barrel angle, the distance and the action below are given to the event so that the test
    // can show none of them reaches the pack.
    evt.barrel_ang_y = 5, evt.pldist = 9;
    eneset_add_act(&evt, eneset_act(4, 10, 6));
    eneset_add_enemy(c2, evt);
  }
  std::unique_ptr<EnesetCutList> list;
};

TEST_F(Eneset, ConversionMakesTheLaserPairTheBurstActionsAndDropsAnEmptyCut) {
  build_work();
  eneset_convert_eneset_to_enemy(list.get());
  const EneScnView v = enepack_get_scn_with_stg(12);
  ASSERT_TRUE(v);
  ASSERT_EQ(v.cut_count(), 2) << "the empty cut is gone, the event cut moved up";
  const EneCut* c0 = v.cut(0);
  EXPECT_EQ(c0->flag, ENE_CUT_ABS);
  EXPECT_EQ(c0->count, 120);
  EXPECT_EQ(v.cut(1)->flag, ENE_CUT_DST);
  // Two enemies give three records, because the laser is written as an emitter directly followed
  // by its beam end.
  ASSERT_EQ(v.dat_count(c0), 3);
  const EneDat* emit = v.dat(c0, 0);
  const EneDat* end = v.dat(c0, 1);
  const EneDat* f14 = v.dat(c0, 2);
  EXPECT_EQ(emit->idno, 5) << "one above the largest non-laser id";
  // The new id is also written back into the editor's list, replacing the 77.
  EXPECT_EQ(list->cut[0].enemy[0].idno, 5);
  EXPECT_EQ(emit->flag, i32(ENE_ATTR_GLO));
  EXPECT_EQ(end->idno, 0);
  // The end finds its emitter through watch, which holds the emitter's idno.
  EXPECT_EQ(end->watch, 5);
  EXPECT_FLOAT_EQ(end->rx, -0.2f);
  // The end faces back along the beam: the pitch changes sign and the yaw turns by half a circle,
  // so -0.5 becomes about 2.64.
  EXPECT_FLOAT_EQ(end->ry, prj_normalize_radian(3.1415927f - 0.5f));
  const float dx = end->x - 10, dy = end->y - 20, dz = end->z + 300;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 400.0f, 0.01f);
  // The barrel and the path angles tilt the beam: not straight ahead.
  EXPECT_GT(std::fabs(dy), 10.0f);
  const EneAct* ea = v.act(end);
  ASSERT_NE(ea, nullptr);
  EXPECT_EQ(ea[0].command, 7);
  EXPECT_FLOAT_EQ(as_float(ea[0].param), -30.0f) << "the beam end's barrel turned back";
  EXPECT_EQ(ea[1].command, -1);
  EXPECT_EQ(list->cut[0].enemy[0].barrel_ang_x, 30.0f) << "restored";

  EXPECT_EQ(f14->flag, i32(ENE_ATTR_SCR | ENE_ATTR_MAINTARGET | ENE_ATTR_LEVEL2));
  EXPECT_EQ(f14->intvl, 30);
  const EneAct* a = v.act(f14);
  ASSERT_NE(a, nullptr);
  // One burst missile becomes three actions: 9 carries the distance, 10 the size, and 1 fires.
  // They come in that order and share frame 60. The plain missile is a single 0, and -1 ends the
  // list.
  const i32 want[] = {9, 10, 1, 0, 12, -1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k].command, want[k]) << k;
  EXPECT_FLOAT_EQ(as_float(a[0].param), 250.0f);
  EXPECT_FLOAT_EQ(as_float(a[1].param), 3.0f);
  EXPECT_EQ(a[2].param, 0x30005u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k].frame, 60.0f);
  EXPECT_EQ(a[3].param, 0x100001u);
  EXPECT_EQ(a[4].param, 0x40000u) << "kill watch: level bits only";

  const EneDat* evt = v.dat(v.cut(1), 0);
  const EneAct* e = v.act(evt);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[0].command, 14);
  // The event id sits in the upper half of the word: 3 shifted left by 16 is 0x30000. The count
  // follows in an action of its own.
  EXPECT_EQ(e[0].param, 0x30000u);
  EXPECT_EQ(e[1].command, 15);
  EXPECT_EQ(e[1].param, 2u);
  EXPECT_EQ(e[2].command, -1) << "exactly the two event actions";
}

TEST_F(Eneset, LoadingTheConvertedSceneBackReproducesTheWork) {
  // This F5E scene belongs to the stage itself, so the comparison after start can tell whether the
  // converted scene took its place.
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  build_work();
  eneset_convert_eneset_to_enemy(list.get());
  ASSERT_NE(start(12, 0, 0), nullptr);
  ASSERT_TRUE(get_enescene() == enepack_get_scn()) << "the pack replaces the stage's scene";
  std::unique_ptr<EnesetCutList> back(new EnesetCutList{});
  eneset_CutSetUp(back.get());
  ASSERT_EQ(back->num, 2);
  // Titles are numbered from the pack's cuts, so the editor's former cut 2 comes back as number 1.
  EXPECT_STREQ(back->title[1], "CUT #1 ");
  EXPECT_EQ(back->cut[1].attr_count, 2);
  ASSERT_EQ(back->cut[0].enemy_num, 2) << "the beam end is no enemy of its own";
  const EnesetWk& l = back->cut[0].enemy[0];
  EXPECT_EQ(l.ene_id, ENE_ID_LASER);
  EXPECT_NEAR(l.laser_dist, 400.0f, 0.01f);
  EXPECT_EQ(l.attr_position, 3);
  EXPECT_EQ(l.barrel_ang_x, 30.0f);
  const EnesetWk& f = back->cut[0].enemy[1];
  EXPECT_EQ(f.idno, 4);
  EXPECT_EQ(f.attr_level[2], 1);
  EXPECT_EQ(f.attr_maintarget, 1);
  EXPECT_EQ(f.int_frm, 30);
  ASSERT_EQ(f.use_act_num, 3);
  EXPECT_EQ(f.act[0].command, ENESET_CMD_MISSILE);
  EXPECT_EQ(f.act[0].isub[0], ENESET_MSL_BS);
  EXPECT_EQ(f.act[0].isub[1], 0x30000);
  EXPECT_EQ(f.act[0].param, 5);
  EXPECT_EQ(f.act[0].sub[0], 250.0f);
  EXPECT_EQ(f.act[0].sub[1], 3.0f);
  EXPECT_EQ(f.act[1].sub[0], 0.0f) << "the burst values went with the first shot";
  EXPECT_EQ(f.act[2].command, 12);
  // The action was built with 0, but the pack keeps only its level bits, so loading fills in 10
  // for command 12.
  EXPECT_EQ(f.act[2].param, 10);
  const EnesetWk& ev = back->cut[1].enemy[0];
  EXPECT_EQ(ev.event_id, 3);
  EXPECT_EQ(ev.event_cnt, 2);
}

// With no other enemy to take ids from, the first laser still gets id 1:
// an id of 0 would leave its beam end watching nothing.
TEST_F(Eneset, ALaserOnlyCutKeepsBothLasersThroughConversionAndLoading) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  EnesetCutWk* c0 = eneset_add_cut(list.get(), 0, 60);
  const float dists[2] = {300, 500};
  for (int i = 0; i < 2; ++i) {
    EnesetWk l = eneset_enemy(ENE_ID_LASER, -100.0f + 200.0f * float(i), 0, -400);
    l.attr_position = 3;
    l.laser_dist = dists[i];
    eneset_add_enemy(c0, l);
  }
  eneset_convert_eneset_to_enemy(list.get());
  const EneScnView v = enepack_get_scn_with_stg(12);
  ASSERT_TRUE(v);
  // Each laser takes two neighbouring records, so laser i has its emitter at 2 * i and its end at
  // 2 * i + 1.
  ASSERT_EQ(v.dat_count(v.cut(0)), 4);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v.dat(v.cut(0), 2 * i)->idno, i + 1);
    EXPECT_EQ(v.dat(v.cut(0), 2 * i + 1)->watch, i + 1);
  }
  ASSERT_NE(start(12, 0, 0), nullptr);
  std::unique_ptr<EnesetCutList> back(new EnesetCutList{});
  eneset_CutSetUp(back.get());
  ASSERT_EQ(back->num, 1);
  ASSERT_EQ(back->cut[0].enemy_num, 2) << "both lasers come back";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back->cut[0].enemy[i].ene_id, ENE_ID_LASER);
    EXPECT_NEAR(back->cut[0].enemy[i].laser_dist, dists[i], 0.01f);
  }
}

TEST_F(Eneset, ARecordWithMoreThanTwentyActionsKeepsTheFirstTwenty) {
  enepack_Init();
  // The pack is written by hand here, because an editor record holds at most twenty actions.
  // Scene, cut, record and action are opened in that order and closed in reverse; 26 covers the 25
  // loop actions and the late one.
  enepack_open_scn(12, 1);
  enepack_open_cut(1)->flag = ENE_CUT_ABS;
  EneDat* d = enepack_open_edat(1);
  *d = EneDat{};
  d->ene_id = ENE_ID_F4E;
  d->pmd_id = -1;
  for (int k = 0; k < 25; ++k) {
    EneAct* a = enepack_open_eact(26);
    *a = EneAct{4, float(k), 6};
    enepack_close_eact();
  }
  // The parameter holds the bits of 10.0f. If loading read past the twentieth action, barrel_ang_x
  // would be 10 instead of 0.
  EneAct* late = enepack_open_eact(26);
  *late = EneAct{7, 0, 0x41200000};  // a barrel angle after the twentieth
  enepack_close_eact();
  enepack_close_edat();
  enepack_close_cut();
  ASSERT_TRUE(enepack_close_scn());
  const EneScnView v = enepack_get_scn();
  EnesetWk w{};
  eneset_set_enedat_to_enesetwk(&w, v.dat(v.cut(0), 0), v);
  EXPECT_EQ(w.use_act_num, 20);
  EXPECT_EQ(w.act[19].frame, 19.0f);
  EXPECT_EQ(w.barrel_ang_x, 0.0f);
}

TEST_F(Eneset, LimitsCutACutAtFiftyRecordsAndLeaveOutAnEmitterPastId255) {
  EnesetCutWk* c = eneset_add_cut(list.get(), 0, 0);
  for (int i = 0; i < 49; ++i) eneset_add_enemy(c, eneset_enemy(ENE_ID_F5E, float(i), 0, -300));
  eneset_add_enemy(c, eneset_enemy(ENE_ID_LASER, 0, 0, -300));  // emitter 50, its end would be 51
  eneset_convert_eneset_to_enemy(list.get());
  EneScnView v = enepack_get_scn();
  ASSERT_EQ(v.cut_count(), 1);
  EXPECT_EQ(v.dat_count(v.cut(0)), 50);
  EXPECT_EQ(v.dat(v.cut(0), 49)->ene_id, ENE_ID_LASER);

  list.reset(new EnesetCutList{});
  // The reset above freed the old list, so c must be fetched again before it is used.
  c = eneset_add_cut(list.get(), 0, 0);
  EnesetWk big = eneset_enemy(ENE_ID_F5E, 0, 0, -300);
  big.idno = 255;
  eneset_add_enemy(c, big);
  eneset_add_enemy(c, eneset_enemy(ENE_ID_LASER, 0, 0, -300));
  eneset_convert_eneset_to_enemy(list.get());
  // The second conversion replaced the scene, so the view is taken anew.
  v = enepack_get_scn();
  EXPECT_EQ(v.dat_count(v.cut(0)), 1) << "the emitter would take id 256";
  EXPECT_NE(eneset_get_error() & ENESET_ERROR_LASER_ID_FLOW, 0u);
}

TEST_F(Eneset, EditorCutIndexMapsOntoThePacksCuts) {
  // Cuts 0 and 3 hold enemies; 1, 2 and 4 are dropped.
  for (int i = 0; i < 5; ++i) {
    EnesetCutWk* c = eneset_add_cut(list.get(), 0, i * 100);
    if (i == 0 || i == 3) eneset_add_enemy(c, eneset_enemy(ENE_ID_F5E, 0, 0, -300));
  }
  // An index maps to the pack position of the first kept cut at or after it, and stays on the last
  // kept cut beyond that. Editor cuts 1 to 3 all give 1, and so do 4 and the out-of-range 9.
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {9, 1}};
  for (auto k : cases) EXPECT_EQ(eneset_pack_cut_index(list.get(), k[0]), k[1]) << k[0];
  list.reset(new EnesetCutList{});
  eneset_add_cut(list.get(), 0, 0);
  // With no enemy in the list there is no pack cut to point at, hence -1.
  EXPECT_EQ(eneset_pack_cut_index(list.get(), 0), -1);
}

TEST_F(Eneset, TheEnemyTaskRunsTheConvertedSceneCutByCut) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  EnesetCutWk* c = eneset_add_cut(list.get(), 0, 0);
  EnesetWk first = eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  first.attr_independ = 1;  // does not hold the next cut back
  eneset_add_enemy(c, first);
  eneset_add_cut(list.get(), 0, 50);  // dropped
  c = eneset_add_cut(list.get(), 0, 100);
  eneset_add_enemy(c, eneset_enemy(ENE_ID_F15E, 0, 0, -300));
  eneset_add_enemy(c, eneset_enemy(ENE_ID_FA18E, 0, 0, -300));
  eneset_convert_eneset_to_enemy(list.get());
  ASSERT_NE(start(12, 0, 0), nullptr);
  // The cut part of an enemy id counts from 1 and the record part from 0, so this is the first
  // record of pack cut 0.
  EXPECT_EQ(get_enemy_ene_id(make_enemy_id(0, 12, 1, 0)), ENE_ID_F14D);
  // The second kept cut waits for 100, so the run goes one frame beyond that.
  for (int p = 1; p <= 101; ++p) frame(float(p));
  int no = 0;
  get_enecut(&no);
  EXPECT_EQ(no, 2);
  EXPECT_EQ(get_enemy_ene_id(make_enemy_id(0, 12, 2, 1)), ENE_ID_FA18E);
}

}  // namespace
