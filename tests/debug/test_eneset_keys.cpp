// The placement editor's digit keys on the action at the preview frame,
// through the keyboard path (in the running application the stand-in board
// takes "0" and "9" for its TEST and SERVICE switches).
#include <gtest/gtest.h>

#include <functional>

#include "debug/eneset_editor.h"
#include "fixtures/eneset_builder.h"
#include "io/io.h"
#include "io/switch.h"

namespace {

class EnesetKeys : public ::testing::Test {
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
    glut_keyboard_up_callback(k, 0, 0);
    ctrl_io();
    ctrl_switch();
  }
};

TEST_F(EnesetKeys, DigitKeysEditTheMissileAtThePreviewFrame) {
  EnesetWk w = fixtures::eneset_enemy(ENE_ID_F14D, 0, 0, -300);
  fixtures::eneset_add_act(&w, fixtures::eneset_act(ENESET_CMD_MISSILE, 20, 1));
  fixtures::eneset_add_act(&w, fixtures::eneset_act(4, 50, 6));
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
  press('-', at(35));
  EXPECT_EQ(w.act[0].isub[1], before.act[0].isub[1]);
  EXPECT_EQ(w.act[1].isub[1], before.act[1].isub[1]);
}

TEST_F(EnesetKeys, ActionsInsertInFrameOrderUpToTwenty) {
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
  for (int i = 4; i < ENESET_ACT_MAX + 3; ++i) eneset_insert_act_frame(&w, float(100 + i), ENESET_CMD_MISSILE);
  EXPECT_EQ(w.use_act_num, ENESET_ACT_MAX);
}

TEST_F(EnesetKeys, PlayCountShowsTheActionAtItsFrameAndTheBurstLine) {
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

}  // namespace
