// The selection rules of the test screens: their own tasks under the
// scheduler with port 0 written by the test where no data is needed, and
// the step rules as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/dbg_asvtest.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_captest.h"
#include "debug/dbg_movtest.h"
#include "debug/dbg_objtest.h"
#include "debug/dbg_osotest.h"
#include "debug/dbg_sndtest.h"
#include "debug/dbg_sprtest.h"
#include "debug/dbg_test.h"
#include "debug/dbg_texture_test.h"
#include "debug/debug_mode.h"
#include "debug/dw_sys_td.h"
#include "dbg_screen_fixture.h"
#include "io/switch.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace {

// Runs the debug test screens as real tasks and checks how their cursors and modes answer to
// input. A screen is started, given a pass or two to reach its first menu, then fed key presses
// through frame() while the test reads its work. Rules that are plain functions of their arguments
// are called directly with tables of values. The tests that leave a screen by key also run a
// further pass before they expect its task to be gone.
TEST_F(Screens, TheSetListCursorMovesOnlyWithinTheList) {
  start_objtest();
  frame();
  frame();  // state 0 goes to the set list
  ObjTest* w = work<ObjTest>(fourcc("OBJT"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->mode, OBJ_TEST_MODE_SEL_OBJSET);
  // Up and down are given as repeat bits, so they can run on while held; left and right are given
  // as new presses.
  struct Step {
    u32 trg, repeat;
    int want;
  } steps[] = {
      {0, SW_UP, 0},      // up at 0 stays
      {SW_RIGHT, 0, 25},  // right +25
      {0, SW_DOWN, 26},  {SW_LEFT, 0, 1}, {0, SW_DOWN, 2},
      {SW_RIGHT, 0, 27}, {0, SW_UP, 26},  {SW_RIGHT, 0, 26},  // 51 would leave the list
      {SW_LEFT, 0, 1},   {SW_LEFT, 0, 1},                     // -24 too
  };
  // The steps build on each other, so their order matters: 0, 25, 26, 1, 2, 27, 26, and then right
  // is refused because 26 + 25 = 51 lies past the last index, 48.
  for (const Step& s : steps) {
    frame(0, s.trg, s.repeat);
    EXPECT_EQ(w->objset_sel_index, s.want) << "trg " << s.trg << " repeat " << s.repeat;
  }
  // The cursor stands at 1 after the table, so 29 steps down bring it to 30. From there right
  // would give 55, and the move is refused instead of being cut to 48.
  for (int i = 0; i < 29; ++i) frame(0, 0, SW_DOWN);
  EXPECT_EQ(w->objset_sel_index, 30);
  frame(0, SW_RIGHT);
  EXPECT_EQ(w->objset_sel_index, 30) << "right at 30 stays";
  EXPECT_EQ(objtest_step_set_cursor(48, 1), 48);
  // A jump that lands exactly on the last index, 23 + 25 = 48, is still allowed.
  EXPECT_EQ(objtest_step_set_cursor(23, 25), 48);
  // The list is every set once, by name.
  std::vector<std::string> names;
  for (int i : w->objset_index_list) names.push_back(get_objset_name(OBJSET_INDEX(i)));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  frame(0, SW_MISSILE);
  frame();
  EXPECT_FALSE(is_task_active_uid(fourcc("OBJT"))) << "missile in the set list ends the test";
  EXPECT_FALSE(is_debug_camera_active());
}

TEST_F(Screens, TheObjectPageFollowsTheCursorWithTheMarkOnItsRow) {
  // A page holds 25 rows and starts at the cursor rounded down to a multiple of 25, so 49 is still
  // on the page of 25 and 50 opens the next.
  EXPECT_EQ(objtest_page_first(0), 0);
  EXPECT_EQ(objtest_page_first(24), 0);
  EXPECT_EQ(objtest_page_first(30), 25);
  EXPECT_EQ(objtest_page_first(49), 25);
  EXPECT_EQ(objtest_page_first(50), 50);
  // The object cursor is held within the list.
  EXPECT_EQ(objtest_step_obj_cursor(0, -5, 40), 0);
  // Unlike the set cursor, this one stops at the edge: 37 + 5 = 42 becomes 39 in a list of 40.
  EXPECT_EQ(objtest_step_obj_cursor(37, 5, 40), 39);
  // With an empty list the result is 0, not -1 from count - 1.
  EXPECT_EQ(objtest_step_obj_cursor(3, 1, 0), 0);
  // Stepping the shown object wraps within its set.
  const u32 first = make_objid(OBJSET_AC, 0), last = make_objid(OBJSET_AC, 2);
  EXPECT_EQ(objtest_step_object(last, 1, 3), first);
  EXPECT_EQ(objtest_step_object(first, -1, 3), last);
  EXPECT_EQ(objtest_step_object(first, 1, 3), make_objid(OBJSET_AC, 1));
}

// Set 0 stands for no set chosen, which is why it maps to OBJSET_MAX. Either direction leaves it
// for set 1, and from then on the steps stay between 1 and 2, so 1 with -1 gives 1 and not 0.
TEST(OsoTestSets, EitherKeyFromSetZeroGivesSetOne) {
  struct Case {
    int set, d, want;
  } cases[] = {{0, 1, 1}, {0, -1, 1}, {1, 1, 2}, {2, 1, 2}, {2, -1, 1}, {1, -1, 1}};
  for (const Case& c : cases) EXPECT_EQ(osotest_step_set(c.set, c.d), c.want) << c.set << " " << c.d;
  EXPECT_EQ(osotest_objset(0), OBJSET_MAX);
  EXPECT_EQ(osotest_objset(1), OBJSET_OSOVIEW);
  EXPECT_EQ(osotest_objset(2), OBJSET_OSO);
}

TEST_F(Screens, TheTextureViewerFitToggles) {
  init_texture_manager();
  TEXTURE* t = alloc_texture_handle(0x1234);
  ASSERT_NE(t, nullptr);
  // The sizes are written by hand because the fit scale is worked out from them; no image is
  // loaded.
  t->width = 256, t->height = 128;
  const THD v = entry_task_texture_test();
  ASSERT_TRUE(v);
  frame();
  TexTestWork* w = static_cast<TexTestWork*>(get_task_work(v));
  ASSERT_EQ(w->current, t);
  frame(0, DBGSW_THUMB_R);
  EXPECT_TRUE(w->fit);
  // Fit leaves 40 pixels free on each axis and takes the smaller ratio: 600 / 256 = 2.34 against
  // 440 / 128 = 3.44, so the width decides.
  EXPECT_FLOAT_EQ(w->scale.x, (640.0f - 40) / 256);
  frame(0, DBGSW_THUMB_R);
  EXPECT_FALSE(w->fit);
  EXPECT_FLOAT_EQ(w->scale.x, 1.0f) << "the second toggle returns to scale 1";
  // Here the height decides: 440 / 300 = 1.47 is less than 600 / 100 = 6.
  EXPECT_FLOAT_EQ(texture_test_fit_scale(100, 300, 640, 480), 440.0f / 300);
  // The same call closes an open viewer and opens one when there is none. The close needs a pass
  // before the next call, or the viewer would still be active.
  switch_task_texture_test(0);
  frame();
  EXPECT_FALSE(is_task_active(v));
  switch_task_texture_test(0);
  EXPECT_TRUE(is_task_active_uid(fourcc("DTXV")));
  dest_texture_manager();
}

TEST(SprTestRules, RotationWrapsFitAlternatesAttributesNamed) {
  const float deg = 0.0174533f, two_pi = 6.2831853f;
  // A step past either end lands exactly on the other end and does not carry the remainder over: 0
  // - deg gives 2 pi, not 2 pi - deg.
  EXPECT_FLOAT_EQ(sprtest_step_rot(0, -deg), two_pi) << "one step below 0 gives 2 pi";
  EXPECT_FLOAT_EQ(sprtest_step_rot(two_pi - deg / 2, deg), 0);
  EXPECT_FLOAT_EQ(sprtest_step_rot(1, deg), 1 + deg);
  // The fit brings the longer side to 400 pixels: 400 / 32 = 12.5, and 400 / 800 = 0.5 for the
  // tall one.
  EXPECT_FLOAT_EQ(sprtest_fit_scale(true, 32, 16), 12.5f);
  EXPECT_FLOAT_EQ(sprtest_fit_scale(true, 100, 800), 0.5f);
  EXPECT_FLOAT_EQ(sprtest_fit_scale(false, 32, 16), 1.0f);
  EXPECT_STREQ(sprtest_attr_name(0), "attr     : DEFAULT\n");
  EXPECT_STREQ(sprtest_attr_name(8), "attr     : SXGA\n");
  EXPECT_STREQ(sprtest_attr_name(32), "attr     : UXGA\n");
}

TEST_F(Screens, SpriteSetsStayWithinNineAndLayoutSetsWithinSeven) {
  start_sprtest();
  frame();
  frame();
  SprTest* w = work<SprTest>(fourcc("SPRT"));
  ASSERT_EQ(w->mode, SPRT_MODE_START);
  frame(0, SW_GUN);  // sprite mode, set 0
  ASSERT_EQ(w->mode, SPRT_MODE_SPR);
  // Twelve presses are more than the range holds, so the set must stop at 9 instead of wrapping.
  for (int i = 0; i < 12; ++i) frame(0, 0, SW_GUN);
  EXPECT_EQ(w->set, 9);
  EXPECT_EQ(w->id, 0) << "no sprites without the set's file: the id stays 0";
  for (int i = 0; i < 12; ++i) frame(0, 0, SW_PUSH4);
  EXPECT_EQ(w->set, 0);
  // Missile with SW_PUSH5 held goes back to the start screen, where the second mode can be chosen.
  frame(SW_PUSH5, SW_MISSILE);  // back to the start screen
  EXPECT_EQ(w->mode, SPRT_MODE_START);
  frame(0, SW_DOWN);
  frame(0, SW_DOWN);
  frame(0, SW_DOWN);
  EXPECT_EQ(w->select_mode, 2) << "the start screen's cursor stops on its last item";
  frame(0, SW_GUN);
  ASSERT_EQ(w->mode, SPRT_MODE_AET);
  for (int i = 0; i < 12; ++i) frame(0, 0, SW_GUN);
  EXPECT_EQ(w->set, 7);
  frame(0, SW_START);
  EXPECT_EQ(w->flag.disp_info, SPRT_INFO_HELP) << "start cycles the information";
  // Start alone only cycles the information; with SW_DEV_F2 held it ends the test.
  frame(SW_DEV_F2, SW_START);
  frame();
  EXPECT_FALSE(is_task_active_uid(fourcc("SPRT")));
  // Having walked through sets in both modes, the test must have released them: a count left above
  // 0 would mean a set is still held.
  for (int s = 0; s < SPRSET_MAX; ++s) EXPECT_EQ(get_sprset_reference(s), 0) << "set " << s;
}

// The step functions share one signature, so a single table of function pointers covers them. Each
// row gives a value, a step and the result held to the range, such as 940 + 10 = 950 cut to 942.
TEST(DbgScreenRanges, TheClampsOfTheViewerSoundMovieAndCaptionTests) {
  struct Case {
    int (*step)(int, int);
    int v, d, want;
  } cases[] = {
      {asvtest_step_asid, 0, -1, 0},       {asvtest_step_asid, 59, 1, 59},
      {asvtest_step_asid, 1, 1, 2},        {sndtest_step_adx, 0, -1, 0},
      {sndtest_step_adx, 23, 1, 23},       {sndtest_step_se, 229, 1, 229},
      {sndtest_step_se, 0, -1, 0},         {sndtest_step_ics, 255, 1, 255},
      {sndtest_step_ics, 0, -1, 0},        {movtest_step_index, 2, 1, 2},
      {movtest_step_index, 0, -1, 0},      {captest_step_index, 0, -1, 0},
      {captest_step_index, 940, 10, 942},  {captest_step_index, 5, -100, 0},
      {captest_step_index, 100, 100, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(c.step(c.v, c.d), c.want) << c.v << " " << c.d;
  // The sum passes the limit by half a step, 10.005, and has to end on the limit itself.
  EXPECT_FLOAT_EQ(asvtest_step_speed(9.995f, 0.01f), 10.0f);
  EXPECT_FLOAT_EQ(asvtest_step_speed(0.005f, -0.01f), 0.0f);
  EXPECT_FLOAT_EQ(sndtest_step_volume(1.0f, 0.01f), 1.0f);
  EXPECT_FLOAT_EQ(sndtest_step_volume(0.0f, -0.01f), 0.0f);
  EXPECT_FALSE(asvtest_playable(0, false)) << "NULL cannot be played";
  // The second argument blocks playing even for a valid index.
  EXPECT_FALSE(asvtest_playable(3, true));
  EXPECT_TRUE(asvtest_playable(3, false));
  // Each of the two modifiers multiplies the step by ten, so both together give 100.
  EXPECT_EQ(captest_step_size(false, false), 1);
  EXPECT_EQ(captest_step_size(true, false), 10);
  EXPECT_EQ(captest_step_size(false, true), 10);
  EXPECT_EQ(captest_step_size(true, true), 100);
  EXPECT_STREQ(asvtest_scene_name(0), "NULL");
  EXPECT_STREQ(asvtest_scene_name(59), "R020A010");
}

TEST(DbgScreenTables, SoundCodesCaptionCodesAndWindowStubs) {
  // The first three entries are 300 to 302. From index 3 on, the code is 0x10000 with the index
  // less 3, so entry 229 holds 229 - 3 = 226.
  EXPECT_EQ(se_code_list[0], 300);
  EXPECT_EQ(se_code_list[2], 302);
  EXPECT_EQ(se_code_list[3], 0x10000);
  EXPECT_EQ(se_code_list[229], 0x10000 | 226);
  EXPECT_EQ(caption_code_list[0], caption_code_table[0]);
  EXPECT_EQ(caption_code_list[CAPTION_ROWS - 1], caption_code_table[CAPTION_ROWS - 1]);
  EXPECT_FALSE(dw_is_wins_ctrl_ok());
  EXPECT_FALSE(dw_is_wins_disp_ok());
}

TEST_F(Screens, TheSoundMenuStaysOnItsThreeLinesAndExitLeaves) {
  start_sndtest();
  frame();  // asleep its first frame
  SoundTest* w = work<SoundTest>(fourcc("SNDT"));
  ASSERT_NE(w, nullptr);
  frame(0, 0, SW_UP);
  EXPECT_EQ(w->select, 0);
  // Five steps down over three lines show that the cursor stops at 2, which is also the line the
  // next press picks.
  for (int i = 0; i < 5; ++i) frame(0, 0, SW_DOWN);
  EXPECT_EQ(w->select, 2);
  frame(0, SW_GUN);  // EXIT
  EXPECT_EQ(w->mode, SNDTEST_QUIT);
  frame();
  EXPECT_FALSE(is_task_active_uid(fourcc("SNDT")));
  frame();
  // Leaving the screen must also clear the sleep flag of the debug menu's task, or the menu would
  // not run again.
  EXPECT_FALSE(get_task_entry(get_task_tid(TID_DEBUG_MODE))->flag & TASK_FLAG_SLEEP);
}

}  // namespace
