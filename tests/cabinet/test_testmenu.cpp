// The test menu frame: hand-over, menu, gesture, input rules, screen protocol.
#include "cabinet/testmenu_env.h"

namespace {

using namespace tmenu;

TEST_F(MenuRun, OpensWithTheCursorOnExitAsTheEighthLine) {
  open_menu();
  ASSERT_TRUE(shows("GAME TEST MENU"));
  EXPECT_FALSE(shows("GAME INFORMATION"));
  std::vector<std::string> items;
  for (const Line& l : lines)
    if (l.x == 20) items.push_back(l.text);
  EXPECT_EQ(items, (std::vector<std::string>{"INPUT TEST", "OUTPUT TEST", "GAME ASSIGNMENTS", "NETWORK SETTING",
                                             "CALIBRATION", "BOOKKEEPING", "BACKUP DATA CLEAR", "EXIT"}));
  const Line* exit = find("EXIT");
  const Line* cursor = find("->");
  ASSERT_TRUE(exit && cursor);
  // Items are two rows apart from row 10, and EXIT is the eighth, so it lies at 24; with the
  // hidden item shown it would be at 26.
  EXPECT_EQ(exit->y, 10 + 7 * 2) << "two rows higher than with every item shown";
  EXPECT_EQ(cursor->x, 17);
  EXPECT_EQ(cursor->y, exit->y);
  EXPECT_TRUE(shows("SELECT WITH SERVICE BUTTON"));
  EXPECT_TRUE(shows("AND PRESS TEST BUTTON"));
  EXPECT_TRUE(is_test_mode_active());
}

// The hidden GAME INFORMATION sits between CALIBRATION and BOOKKEEPING, so a step either way
// across it must land on the neighbour beyond.
TEST_F(MenuRun, CursorWrapsAndPassesTheHiddenItem) {
  open_menu();
  frame(press(SW_SERVICE));
  EXPECT_EQ(cursor_item(), "INPUT TEST") << "SERVICE on EXIT wraps";
  frame(repeat(SW_UP));
  EXPECT_EQ(cursor_item(), "EXIT") << "up on INPUT TEST wraps";
  select_item("CALIBRATION");
  frame(repeat(SW_DOWN));
  EXPECT_EQ(cursor_item(), "BOOKKEEPING");
  frame(repeat(SW_UP));
  EXPECT_EQ(cursor_item(), "CALIBRATION");
  Input stop;
  stop.jvs_repeat = SW_PUSH5;  // MOTION STOP
  frame(stop);
  EXPECT_EQ(cursor_item(), "NETWORK SETTING");
}

// A hidden item does not count as a step: from 3 by 3 the cursor goes 4, 6, 7, not 3 + 3 = 6. Both
// ends wrap, so 1 by -2 goes 0, 8. With no table given, nothing is skipped and 4 by 1 is 5.
TEST(TestMenuCursor, MovementTable) {
  TMInfo info[9] = {};
  info[5].off = 1;
  struct Case {
    int index, select, max;
    bool hidden;
    int want;
  } cases[] = {
      {8, 1, 9, true, 0},  {0, -1, 9, true, 8}, {4, 1, 9, true, 6}, {6, -1, 9, true, 4},
      {4, 1, 9, false, 5}, {3, 3, 9, true, 7},  {2, 0, 9, true, 2}, {1, -2, 9, true, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(select_test_menu(c.index, c.select, c.max, c.hidden ? info : nullptr), c.want)
        << c.index << " by " << c.select;
}

TEST_F(MenuRun, HoldAndSelectGestureShowsGameInformation) {
  open_menu();
  Input g = held(SW_TEST);
  // Each round has a frame with the hold alone and then one with SERVICE newly pressed, so it adds
  // one press to the count.
  for (int i = 0; i < TEST_MENU_GAME_INFO_PRESSES; ++i) {
    frame(g);
    g.press = SW_SERVICE;
    frame(g);
    g.press = 0;
  }
  EXPECT_FALSE(shows("GAME INFORMATION")) << "no more than the count keeps it hidden";
  // Five items on from EXIT, where the menu opens: the first press wraps to INPUT TEST.
  EXPECT_EQ(cursor_item(), "CALIBRATION") << "one item per press";
  g.press = SW_SERVICE;
  frame(g);
  EXPECT_TRUE(shows("GAME INFORMATION"));
  // The item is shown before the cursor moves, so the press that reveals it also lands on it
  // instead of passing over to BOOKKEEPING.
  EXPECT_EQ(cursor_item(), "GAME INFORMATION");
  frames(3);
  EXPECT_TRUE(shows("GAME INFORMATION")) << "for the rest of the menu's life";
}

TEST_F(MenuRun, ReleasingTheHoldRestartsTheCount) {
  open_menu();
  Input g = held(SW_GUN);
  // Two rounds together make more presses than the gesture needs, so the item would appear if the
  // count survived the release between them.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < TEST_MENU_GAME_INFO_PRESSES; ++i) {
      g.press = SW_SERVICE;
      frame(g);
    }
    frame();  // hold released
  }
  EXPECT_FALSE(shows("GAME INFORMATION"));
  EXPECT_EQ(menu()->select_button_count, 0);
}

TEST(TestMenuInput, SelectDecideAndHoldRules) {
  struct Case {
    const char* what;
    // trg holds new presses and now what is held down. The decide check goes by trg and the pushsw
    // check by now, so a held TEST gives 0 and 1.
    u32 trg, now, repeat, jvs_repeat;
    // A mask of 0 turns off the repeats and the gun trigger but not SERVICE; left and right count
    // only with the wider 0x1FF.
    int mask;
    int select, decide, hold;
  } cases[] = {
      {"nothing", 0, 0, 0, 0, TEST_BUTTON_MASK, 0, 0, 0},
      {"up repeat", 0, 0, SW_UP, 0, TEST_BUTTON_MASK, -1, 0, 0},
      {"down repeat", 0, 0, SW_DOWN, 0, TEST_BUTTON_MASK, 1, 0, 0},
      {"up wins over down", 0, 0, SW_UP | SW_DOWN, 0, TEST_BUTTON_MASK, -1, 0, 0},
      {"MOTION STOP after down", 0, 0, SW_DOWN, SW_PUSH5, TEST_BUTTON_MASK, -1, 0, 0},
      {"SERVICE with up is +1", SW_SERVICE, SW_SERVICE, SW_UP, 0, TEST_BUTTON_MASK, 1, 0, 0},
      {"SERVICE with a mask of 0", SW_SERVICE, SW_SERVICE, SW_UP, 0, 0, 1, 0, 0},
      {"up with a mask of 0", 0, 0, SW_UP, 0, 0, 0, 0, 0},
      {"TEST", SW_TEST, SW_TEST, 0, 0, TEST_BUTTON_MASK, 0, 1, 1},
      {"held TEST", 0, SW_TEST, 0, 0, TEST_BUTTON_MASK, 0, 0, 1},
      {"gun trigger", SW_GUN, SW_GUN, 0, 0, TEST_BUTTON_MASK, 0, 1, 1},
      {"gun trigger, mask 0", SW_GUN, SW_GUN, 0, 0, 0, 0, 0, 0},
      {"left off by default", SW_LEFT, SW_LEFT, 0, 0, TEST_BUTTON_MASK, 0, 0, 0},
      {"left with 0x1FF", SW_LEFT, SW_LEFT, 0, 0, 0x1FF, 0, -1, -1},
      {"right with 0x1FF", SW_RIGHT, SW_RIGHT, 0, 0, 0x1FF, 0, 1, 1},
      {"left then the gun", SW_LEFT | SW_GUN, SW_LEFT | SW_GUN, 0, 0, 0x1FF, 0, 1, 1},
  };
  for (const Case& c : cases) {
    tag_SwData* sw = get_switch(0);
    sw->trg = c.trg;
    sw->now = c.now;
    sw->repeat = c.repeat;
    get_switch_jvs(0)->repeat = c.jvs_repeat;
    EXPECT_EQ(test_chkbtn_select(c.mask), c.select) << c.what;
    EXPECT_EQ(test_chkbtn_decide(c.mask), c.decide) << c.what;
    EXPECT_EQ(test_chkbtn_pushsw(c.mask), c.hold) << c.what;
  }
  tag_SwData* sw = get_switch(0);
  // The switch data is shared with the tests that follow, so the last case must not leave a button
  // down.
  sw->trg = sw->now = sw->repeat = 0;
  get_switch_jvs(0)->repeat = 0;
}

TEST_F(MenuRun, BoardSwitchesCountAsTestAndService) {
  Input i;
  // On the board switches bit 0x2 acts as SERVICE and bit 0x1 as TEST.
  i.board_press = 0x2;
  set_input(i);
  EXPECT_EQ(test_chkbtn_select(), 1);
  i.board_press = 0x1;
  set_input(i);
  EXPECT_EQ(test_chkbtn_decide(), 1);
  EXPECT_TRUE(is_test_button_pressed());
  i.board_press = 0x1;
  i.board_hold = 0x2;
  set_input(i);
  EXPECT_TRUE(test_chkbtn_service_and_test());
}

TEST_F(MenuRun, TestButtonPressIgnoresTheKeyboard) {
  set_input(press(SW_TEST));  // port 0 merges the keyboard's TEST
  // With the JVS side cleared, the press is left in the merged port only, as if it had come from
  // the keyboard.
  get_switch_jvs(0)->trg = 0;
  EXPECT_FALSE(is_test_button_pressed());
  get_switch_jvs(0)->trg = SW_TEST;
  EXPECT_TRUE(is_test_button_pressed());
  get_switch_jvs(0)->trg = 0;
}

// A button pressed this frame is in both trg and now, so TEST alone must not count as its own
// partner. Both held with no new press must not fire either, or the combination would repeat every
// frame.
TEST_F(MenuRun, ServiceAndTestNeedsOneHeldAndTheOtherPressed) {
  struct Case {
    u32 trg, now;
    bool want;
  } cases[] = {
      {SW_TEST, SW_TEST, false},
      {SW_SERVICE, SW_SERVICE, false},
      {SW_TEST, SW_TEST | SW_SERVICE, true},
      {SW_SERVICE, SW_TEST | SW_SERVICE, true},
      {0, SW_TEST | SW_SERVICE, false},
  };
  for (const Case& c : cases) {
    Input i;
    i.press = c.trg;
    i.hold = c.now;
    set_input(i);
    EXPECT_EQ(test_chkbtn_service_and_test(), c.want) << c.trg << " " << c.now;
  }
}

TEST_F(MenuRun, DecideOpensAScreenAndTheMenuSleepsUntilItCloses) {
  open_menu();
  select_item("INPUT TEST");
  frame(press(SW_TEST));
  EXPECT_TRUE(screen_open("TINP"));
  EXPECT_FALSE(shows("GAME TEST MENU")) << "the screen sleeps its first frame and the menu is asleep";
  frame();
  EXPECT_TRUE(shows("INPUT TEST"));
  EXPECT_FALSE(shows("GAME TEST MENU"));
  // Awake, the menu would move its cursor with these presses; menu_id still at 0 shows that it did
  // not run.
  frames(3, press(SW_SERVICE));
  EXPECT_EQ(menu()->menu_id, 0) << "the menu did not run";
  Input close;
  close.press = SW_TEST;
  close.hold = SW_SERVICE;
  frame(close);
  frame();
  EXPECT_FALSE(screen_open("TINP"));
  EXPECT_TRUE(shows("GAME TEST MENU"));
  EXPECT_EQ(cursor_item(), "INPUT TEST") << "the cursor is kept";
}

TEST_F(MenuRun, ExitEndsTheTestModeWithTheFlagAtMinusOne) {
  open_menu();
  // The cursor opens on EXIT, so TEST alone is enough to leave.
  frame(press(SW_TEST));
  frames(2);
  EXPECT_FALSE(is_test_mode_active());
  EXPECT_EQ(get_test_flag(), -1);
}

TEST_F(MenuRun, EveryItemOpensItsScreen) {
  open_menu();
  struct Case {
    const char* item;
    // Four characters and the closing zero.
    const char tag[5];
  } cases[] = {
      {"INPUT TEST", "TINP"},      {"OUTPUT TEST", "TOUT"}, {"GAME ASSIGNMENTS", "TGAS"},
      {"NETWORK SETTING", "TNET"}, {"CALIBRATION", "TCAA"}, {"BOOKKEEPING", "TBKP"},
      {"BACKUP DATA CLEAR", "TBUC"},
  };
  for (const Case& c : cases) {
    select_item(c.item);
    frame(press(SW_TEST));
    EXPECT_TRUE(is_task_active_uid(fourcc(c.tag))) << c.item;
    // Swaps the screen's control function for one that closes its task at once, so the loop need
    // not know how each screen is left. The frames after it give the menu time to wake and draw.
    set_task_func_ctrl(find_task_uid(fourcc(c.tag)), [](void*) { close_task_myself(); });
    frames(3);
    EXPECT_TRUE(shows("GAME TEST MENU")) << "back from " << c.item;
  }
}

}  // namespace
