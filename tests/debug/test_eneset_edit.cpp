// The placement editor's operations on its records: the action type cycle,
// insertion and the digit keys on the action at the preview frame (through
// the keyboard path: in the running application the stand-in board takes
// "0" and "9" for its TEST and SERVICE switches), the play count's texts,
// copied cuts and the move and mirror of a whole cut.
#include <gtest/gtest.h>

#include <functional>

#include "core/system.h"
#include "debug/eneset_editor.h"
#include "fixtures/eneset_builder.h"
#include "io/io.h"
#include "io/switch.h"

namespace {

// The tests call the placement editor's operations directly on enemy and cut records, without a
// running stage. For the digit keys, press sends a key through the keyboard callback, ctrl_io and
// ctrl_switch, in that order, so that the operation sees it as newly pressed. SetUp reports no
// modifier key held, and TearDown removes that source again because it is global. The editor
// object is shared by the whole process, so tests set the fields they depend on first.
class EnesetEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    io_set_modifier_source([] { return 0; });
    init_io();
    init_switch();
  }
  void TearDown() override {
    dest_io();
    io_set_modifier_source(nullptr);
  }
  // One pass with the key down (the operation runs in it), then the key up.
  static void press(unsigned char k, const std::function<void()>& op) {
    glut_keyboard_callback(k, 0, 0);
    ctrl_io();
    ctrl_switch();
    op();
    // The release needs a full pass too; otherwise a second press of the same key, as in the
    // repeated "9" steps, would not count as new.
    glut_keyboard_up_callback(k, 0, 0);
    ctrl_io();
    ctrl_switch();
  }
};

TEST_F(EnesetEdit, DigitKeysEditTheMissileAtThePreviewFrame) {
  EnesetWk w = fixtures::eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  fixtures::eneset_add_act(&w, fixtures::eneset_act(ENESET_CMD_MISSILE, 20, 1));
  fixtures::eneset_add_act(&w, fixtures::eneset_act(4, 50, 6));
  // The returned lambda runs after this call has ended, so it copies f, while w is captured by
  // reference to let edits reach the record.
  const auto at = [&](float f) { return [&w, f] { eneset_chg_act_param_sub(&w, f); }; };
  EnesetActWk& m = w.act[0];
  struct Step {
    unsigned char key;
    int lv_cursor, levels, kind;
    float dist, size;
  };
  // "0" steps the level cursor (wrapping after 4), "-" toggles its bit, "9"
  // steps the missile kind (wrapping after 2), "5"/"6" the burst distance,
  // "7"/"8" its size, both kept at or above 0.
  const Step steps[] = {{'0', 1, 0, 0, 0, 0},        {'-', 1, 0x20000, 0, 0, 0}, {'9', 1, 0x20000, 1, 0, 0},
                        {'9', 1, 0x20000, 2, 0, 0},  {'9', 1, 0x20000, 0, 0, 0}, {'6', 1, 0x20000, 0, 1, 0},
                        {'5', 1, 0x20000, 0, 0, 0},  {'5', 1, 0x20000, 0, 0, 0}, {'8', 1, 0x20000, 0, 0, 0.1f},
                        {'7', 1, 0x20000, 0, 0, 0},  {'7', 1, 0x20000, 0, 0, 0}, {'0', 2, 0x20000, 0, 0, 0},
                        {'0', 3, 0x20000, 0, 0, 0},  {'0', 4, 0x20000, 0, 0, 0}, {'-', 4, 0x120000, 0, 0, 0},
                        {'0', 0, 0x120000, 0, 0, 0}, {'-', 0, 0x130000, 0, 0, 0}};
  for (const Step& s : steps) {
    press(s.key, at(20.00005f));
    EXPECT_EQ(m.lv_cursor, s.lv_cursor) << s.key;
    EXPECT_EQ(m.isub[1], s.levels) << s.key;
    EXPECT_EQ(m.isub[0], s.kind) << s.key;
    EXPECT_NEAR(m.sub[0], s.dist, 1e-5) << s.key;
    EXPECT_NEAR(m.sub[1], s.size, 1e-5) << s.key;
  }
  // A vulcan takes the level keys only; no action at the frame, nothing.
  EnesetActWk& g = w.act[1];
  press('9', at(50));
  press('6', at(50));
  press('-', at(50));
  EXPECT_EQ(g.isub[0], 0);
  EXPECT_EQ(g.sub[0], 0.0f);
  EXPECT_EQ(g.isub[1], 0x10000);
  const EnesetWk before = w;
  // Frame 35 lies between the actions at 20 and 50, so the key must leave both alone.
  press('-', at(35));
  EXPECT_EQ(w.act[0].isub[1], before.act[0].isub[1]);
  EXPECT_EQ(w.act[1].isub[1], before.act[1].isub[1]);
}

TEST_F(EnesetEdit, ActionsInsertInFrameOrderUpToTwenty) {
  EnesetWk w = fixtures::eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  const float frames[] = {40, 10, 25, 10.5f};
  for (float f : frames) eneset_insert_act_frame(&w, f, ENESET_CMD_MISSILE);
  ASSERT_EQ(w.use_act_num, 4);
  const float order[] = {10, 10.5f, 25, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(w.act[i].frame, order[i]);
    EXPECT_EQ(w.act[i].command, ENESET_CMD_MISSILE);
    EXPECT_EQ(w.act[i].param, 4) << "M_D";
  }
  // Together with the four above, this asks for three actions more than ENESET_ACT_MAX, and the
  // surplus is dropped.
  for (int i = 4; i < ENESET_ACT_MAX + 3; ++i) eneset_insert_act_frame(&w, float(100 + i), ENESET_CMD_MISSILE);
  EXPECT_EQ(w.use_act_num, ENESET_ACT_MAX);
}

TEST_F(EnesetEdit, PlayCountShowsTheActionAtItsFrameAndTheBurstLine) {
  // The menus must be built before eneset_prop_item is asked for an entry.
  eneset_build_menus();
  EnesetEditor& e = eneset_editor();
  e.wk = fixtures::eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  fixtures::eneset_add_act(&e.wk, fixtures::eneset_act(ENESET_CMD_MISSILE, 30, 1, ENESET_MSL_BS, 0x10000, 250, 3));
  fixtures::eneset_add_act(&e.wk, fixtures::eneset_act(4, 45, 6, 0, 0));
  SelectorWin* play = eneset_prop_item(10);
  SwData up{};
  up.now = up.trg = SW_UP;
  struct Case {
    i32 count;
    float speed;
    i32 path;
    const char* text;
    const char* sub;
    bool line;
  };
  // Without a path the frame is the count; on a path, the count times the speed.
  const Case cases[] = {{29, 1, -1, "30.000*M_A*", "[V-EASY:1] BS DIST:250.0 SZ:3.0", true},
                        {30, 1, -1, "31.000", "", false},
                        {44, 1, -1, "45.000*G_A*", "[V-EASY:0]", false},
                        {59, 0.5f, 0, "30.000*M_A*", "[V-EASY:1] BS DIST:250.0 SZ:3.0", true},
                        {60, 0.5f, 0, "30.500", "", false}};
  for (const Case& c : cases) {
    e.es.pmh_ply_cnt = c.count;
    e.wk.pmh_ply_spd = c.speed;
    e.wk.pmh_id = c.path;
    // The flag starts as the opposite of the expected value, so a call that left it untouched
    // would fail.
    e.es.wpn_line = !c.line;
    eneset_exec_intplyfrm(play, &up);
    EXPECT_EQ(e.es.pmh_ply_cnt, c.count + 1);
    EXPECT_STREQ(play->selector->val, c.text) << c.count;
    EXPECT_STREQ(e.act_sub, c.sub) << c.count;
    EXPECT_EQ(e.es.wpn_line, c.line) << c.count;
  }
  EXPECT_FLOAT_EQ(e.es.dist, 250.0f);
  EXPECT_FLOAT_EQ(e.es.sz, 3.0f);
}

TEST_F(EnesetEdit, TenStepsOfTheActionTypeReturnToTheFirstMissileKeepingKindAndLevels) {
  EnesetWk w = fixtures::eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  fixtures::eneset_add_act(&w, fixtures::eneset_act(ENESET_CMD_MISSILE, 30, 1, ENESET_MSL_BS, 0x50000, 120, 4));
  // Nine steps visit the other types and the tenth returns to M_A. Several types share a command,
  // so the name comes from param, which must change even where the command does not.
  const char* const want[10] = {"M_B", "M_C", "M_D", "M_S", "G_A", "G_B", "BMB", "TGT", "KILL", "M_A"};
  const i32 commands[10] = {16, 16, 16, 16, 4, 4, 5, 6, 12, 16};
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(eneset_inc_act(&w, 30.00005f)) << "within 0.0001 below the frame";
    EXPECT_STREQ(eneset_weapon_name(w.act[0].param), want[i]) << i;
    EXPECT_EQ(w.act[0].command, commands[i]) << i;
  }
  // The kind and levels survive the steps through guns, bomb and the rest, although only missiles
  // use the kind.
  EXPECT_EQ(w.act[0].isub[0], ENESET_MSL_BS);
  EXPECT_EQ(w.act[0].isub[1], 0x50000);
  // The distance of 0.001 is outside the tolerance that let 30.00005 match.
  EXPECT_FALSE(eneset_inc_act(&w, 30.001f)) << "no action at that frame";
  EXPECT_FALSE(eneset_inc_act(&w, 29.0f));
}

TEST_F(EnesetEdit, CopiedCutsDropSurplusLasersAndAWholeCutMovesAndMirrors) {
  EnesetCutWk src{};
  for (int i = 0; i < 6; ++i) {
    EnesetWk l = fixtures::eneset_enemy(ENE_ID_LASER, float(i), 0, -300);
    // The id and watch are set to nonzero values so that their clearing in the copy can be seen.
    l.idno = 7 + i;
    l.watch = 3;
    fixtures::eneset_add_enemy(&src, l);
  }
  fixtures::eneset_add_enemy(&src, fixtures::eneset_enemy(ENE_ID_F5E, 1, 2, -300));
  // From 252, three more lasers reach 255. The other three are left out, and with the F5E four
  // enemies remain.
  eneset_editor().es.nb_laser_id = 252;
  eneset_editor().blink_timer = 0;
  EnesetCutWk dst{};
  eneset_cpy_cutwk(&dst, &src, true);
  EXPECT_EQ(dst.enemy_num, 4) << "three lasers fit below 255, the F5 stays";
  EXPECT_EQ(dst.enemy[3].ene_id, ENE_ID_F5E);
  EXPECT_EQ(dst.enemy[0].idno, 0);
  EXPECT_EQ(dst.enemy[0].watch, 0);
  EXPECT_EQ(eneset_editor().blink_timer, sec2frm(2)) << "LASER ID FLOW blinks";
  EXPECT_NE(eneset_editor().blink_error & ENESET_ERROR_LASER_ID_FLOW, 0u);
  // With false the id limit is not applied, so all seven enemies are copied.
  eneset_cpy_cutwk(&dst, &src, false);
  EXPECT_EQ(dst.enemy_num, 7);
  // Move and mirror all.
  dst.enemy[6].ry = 0.5f;
  const Vector3f ofs(10, 0, -5);
  eneset_cut_adjust_all(&dst, &ofs, true);
  // The move comes before the mirror: 1 + 10 = 11 becomes -11, whereas mirroring first would give
  // 9.
  EXPECT_FLOAT_EQ(dst.enemy[6].cp_pos.x, -11.0f);
  EXPECT_FLOAT_EQ(dst.enemy[6].cp_pos.z, -305.0f);
  EXPECT_FLOAT_EQ(dst.enemy[6].ry, -0.5f);
  EXPECT_EQ(dst.enemy[6].attr_mirror, 1);
}

}  // namespace
