// The test screens behind the menu, each reached through the menu itself.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cabinet/testmenu_env.h"
#include "io/io.h"
#include "io/io_jvs.h"

namespace {

using namespace tmenu;

// Type 0 is the deluxe cabinet with the moving seat and 1 the standard one. The whole
// configuration is read, changed in one field and put back, so the other settings of a test
// survive the call.
void set_cabinet_type(int type) {
  GameConfig g;
  get_game_config(&g);
  g.cabinet_type = i8(type);
  set_game_config(&g);
}

// Decides which speaker items OUTPUT TEST offers: with 1 the BL and BR speakers are left out, with
// 0 SPEAKER BR is there. The rest of the configuration is kept, as in set_cabinet_type.
void set_audio(int audio) {
  GameConfig g;
  get_game_config(&g);
  g.audio = i8(audio);
  set_game_config(&g);
}

// The result is a copy: a change to it takes effect only through set_game_config.
GameConfig game() {
  GameConfig g;
  get_game_config(&g);
  return g;
}

// The chord that closes INPUT TEST: TEST arrives as a new press in the same frame in which SERVICE
// counts as held. Two separate presses do not add up to it.
Input service_and_test() {
  Input i;
  i.press = SW_TEST;
  i.hold = SW_SERVICE;
  return i;
}

// The visible item texts of the screen in view, from the given column.
std::vector<std::string> items_at(float x) {
  std::vector<std::string> out;
  // Columns are small whole numbers, which a float holds exactly, so == is enough here. The texts
  // keep the order of lines, which lets a caller compare the whole list.
  for (const Line& l : lines)
    if (l.x == x) out.push_back(l.text);
  return out;
}

// --- input test ------------------------------------------------------------------------------

TEST_F(MenuRun, InputTestClosesOnlyOnTestWithService) {
  set_cabinet_type(1);
  open_menu();
  open_screen("INPUT TEST");
  ASSERT_TRUE(screen_open("TINP"));
  frames(2, press(SW_TEST));
  frames(2, press(SW_SERVICE));
  EXPECT_TRUE(screen_open("TINP")) << "TEST or SERVICE alone changes nothing";
  frame(service_and_test());
  EXPECT_FALSE(screen_open("TINP"));
}

// The deluxe screen lists 18 lines from row 7, the standard one 9 from row 10, because the seat's
// readings are added.
TEST_F(MenuRun, InputTestLinesByCabinetType) {
  struct Case {
    int type;
    float row;
    size_t lines;
  } cases[] = {{1, 10, 9}, {0, 7, 18}};
  for (const Case& c : cases) {
    set_cabinet_type(c.type);
    open_menu();
    // A reading wider than 8 bits: 0x1A5 & 0xFF = 0xA5, so the screen has to show a5H and drop the
    // upper bit.
    get_switch(0)->volume[0] = 0x1A5;
    open_screen("INPUT TEST");
    const Line* first = find("CONTROL STICK X");
    ASSERT_TRUE(first) << c.type;
    EXPECT_EQ(first->y, c.row);
    EXPECT_EQ(first->text, "CONTROL STICK X      a5H\n") << "the 8-bit reading";
    size_t n = 0;
    for (const Line& l : lines)
      if (l.x == 15) ++n;
    EXPECT_EQ(n, c.lines) << c.type;
    EXPECT_EQ(shows("SEAT MOTION"), c.type == 0);
    EXPECT_TRUE(shows("PRESS TEST AND SERVICE BUTTON TO EXIT"));
    frame(service_and_test());
    // The tasks are taken down and set up again so that the next case opens its menu from a fresh
    // start, under the other cabinet type.
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(MenuRun, InputTestOnADeluxeCabinetReleasesTheSeat) {
  set_cabinet_type(0);
  seat.initialized = true;
  open_menu();
  open_screen("INPUT TEST");
  // The whole list is compared, so an additional seat call or another order fails too.
  EXPECT_EQ(seat.calls, (std::vector<std::string>{"testmode on", "action 5"}));
  frame(service_and_test());
  frame();
  EXPECT_EQ(seat.calls.back(), "testmode off");
}

// --- output test -------------------------------------------------------------------------------

TEST_F(MenuRun, OutputTestLightsOnlyTheHeldLamp) {
  set_cabinet_type(1);
  set_audio(1);
  open_menu();
  // A bit is set beforehand so that the 0 read after opening proves a clear, and not just that
  // nothing had been lit.
  io_set_output(0x02);
  open_screen("OUTPUT TEST");
  EXPECT_EQ(io_get_output(), 0) << "other bits cleared in the first menu frame";
  EXPECT_FALSE(shows("CABINET MOVING")) << "no seat items on a standard cabinet";
  EXPECT_FALSE(shows("SPEAKER BL"));
  EXPECT_FALSE(shows("SPEAKER BR"));
  EXPECT_TRUE(shows("SPEAKER FR"));
  EXPECT_EQ(seat.starts, 0) << "never waits for the seat";
  while (cursor_item() != "CABINET LAMP G") frame(press(SW_SERVICE));
  frame(held(SW_TEST));
  // Equality with 0x08 also shows that no other output bit is on beside the held lamp.
  EXPECT_EQ(io_get_output(), 0x08);
  const Line* value = nullptr;
  for (const Line& l : lines)
    if (l.text == "ON\n") value = &l;
  ASSERT_TRUE(value);
  EXPECT_EQ(value->x, 12 + 26);
  // A frame without input: the lamp follows the button and is not toggled by it.
  frame();
  EXPECT_EQ(io_get_output(), 0) << "released, the lamp is off";
}

// Follows cabinet_status through a good start: 1 while waiting for the seat, 2 while the result is
// shown, 3 once the items can be used. The result stays for 120 frames, two seconds at 60 frames a
// second: still 2 after 119 frames, 3 after one more. The items are drawn in the frame after that
// change.
TEST_F(MenuRun, OutputTestWaitsForTheSeatOnADeluxeCabinet) {
  set_cabinet_type(0);
  set_audio(0);
  seat.available = true;
  open_menu();
  open_screen("OUTPUT TEST");
  EXPECT_EQ(seat.starts, 1);
  EXPECT_TRUE(shows("INITIALIZING CABINET ...")) << "blinks on first";
  EXPECT_FALSE(shows("EXIT"));
  auto* w = screen<TestOutputWork>("TOUT");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->cabinet_status, 1);
  seat.initialized = true;
  frame();
  EXPECT_EQ(w->cabinet_status, 2);
  EXPECT_TRUE(shows("COMPLETE."));
  frames(119);
  EXPECT_EQ(w->cabinet_status, 2);
  frame();
  EXPECT_EQ(w->cabinet_status, 3);
  frame();
  EXPECT_TRUE(shows("CABINET MOVING LOCK"));
  EXPECT_TRUE(shows("SPEAKER BR"));
}

// Status 4 takes the place of 1 and 2 when the seat is already in error. It also ends in 3 after
// at most 117 + 3 = 120 frames, so a broken seat does not lock the operator out of the lamps and
// speakers.
TEST_F(MenuRun, OutputTestShowsErrorForTwoSecondsWhenTheSeatFails) {
  set_cabinet_type(0);
  seat.error = true;
  open_menu();
  open_screen("OUTPUT TEST");
  auto* w = screen<TestOutputWork>("TOUT");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->cabinet_status, 4) << "in error at opening";
  EXPECT_TRUE(shows("ERROR."));
  frames(117);
  EXPECT_TRUE(shows("ERROR."));
  frames(3);
  EXPECT_EQ(w->cabinet_status, 3);
  frame();
  EXPECT_TRUE(shows("EXIT")) << "the menu works after the error";
}

TEST_F(MenuRun, OutputTestMovesTheSeatWhileHeld) {
  set_cabinet_type(0);
  seat.initialized = seat.available = true;
  open_menu();
  open_screen("OUTPUT TEST");
  while (cursor_item() != "CABINET MOVING RIGHT") frame(repeat(SW_UP));
  // Calls made while opening the screen and moving the cursor are dropped, so "action 2" can only
  // come from the frame with TEST held.
  seat.calls.clear();
  frame(held(SW_TEST));
  EXPECT_NE(std::find(seat.calls.begin(), seat.calls.end(), "action 2"), seat.calls.end());
}

// --- game assignments ------------------------------------------------------------------------

TEST_F(MenuRun, GameAssignmentsWrapAndToggle) {
  // The values sit at the ends of their ranges so that one step has to wrap: difficulty 4 goes up
  // to 0, life 1 goes down to 9.
  GameConfig g = game();
  g.difficulty = 4;
  g.life = 1;
  g.cabinet_type = 1;
  set_game_config(&g);
  open_menu();
  open_screen("GAME ASSIGNMENTS");
  EXPECT_FALSE(shows("CABINET MOVEMENT")) << "hidden unless deluxe";
  EXPECT_FALSE(shows("LANGUAGE"));
  EXPECT_FALSE(shows("COUNTRY"));
  EXPECT_TRUE(shows("VERY HARD"));
  // The cursor starts on EXIT, so one SERVICE press wraps it to DIFFICULTY, the first item.
  frame(press(SW_SERVICE));
  frame(press(SW_TEST));
  EXPECT_EQ(game().difficulty, 0) << "VERY HARD wraps to VERY EASY";
  EXPECT_TRUE(shows("VERY EASY"));
  frame(press(SW_SERVICE));
  frame(press(SW_LEFT));
  EXPECT_EQ(game().life, 9) << "PLAYERS AIRCRAFT 1 with left";
  frame(press(SW_SERVICE));
  frame(press(SW_LEFT));
  EXPECT_EQ(game().cabinet_type, 0);
  // The setting changes at once, but the item that depends on it is only looked for a frame later,
  // when the list has been drawn with the new type.
  frame();
  EXPECT_TRUE(shows("CABINET MOVEMENT")) << "shown once the type is deluxe";
  frame(press(SW_RIGHT));
  EXPECT_EQ(game().cabinet_type, 1);
}

// Two toggles bring ADVERTISE SOUND back to its old value, and leaving then writes nothing: what
// counts is a difference in the settings, not that a key was pressed. One toggle leaves a
// difference and is written.
TEST_F(MenuRun, GameAssignmentsWriteTheBackupOnlyWhenChanged) {
  struct Case {
    int toggles;
    bool written;
  } cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    open_menu();
    open_screen("GAME ASSIGNMENTS");
    while (cursor_item() != "ADVERTISE SOUND") frame(press(SW_SERVICE));
    for (int i = 0; i < c.toggles; ++i) frame(press(SW_TEST));
    while (cursor_item() != "EXIT") frame(press(SW_SERVICE));
    // Taken just before EXIT is pressed, so that only a write made on leaving is counted.
    const uint64_t before = sram_written();
    frame(press(SW_TEST));
    EXPECT_FALSE(screen_open("TGAS"));
    EXPECT_EQ(sram_written() > before, c.written) << c.toggles << " toggles";
    dest_task();
    init_task(nullptr, nullptr);
  }
}

// --- network setting ------------------------------------------------------------------------------

TEST_F(MenuRun, NetworkLinkIdAppearsTheFrameAfterLinkNumBecomesTwo) {
  NetworkConfig n;
  get_network_config(&n);
  // comm_mode is one less than the LINK NUM shown: 0 reads as 1, and the TEST press below makes it
  // 1, which is two linked cabinets and brings in LINK ID.
  n.comm_mode = 0;
  set_network_config(&n);
  open_menu();
  open_screen("NETWORK SETTING");
  EXPECT_EQ(items_at(19), (std::vector<std::string>{"LINK NUM", "EXIT"}));
  EXPECT_TRUE(shows("1\n"));
  frame(press(SW_SERVICE));
  frame(press(SW_TEST));
  get_network_config(&n);
  EXPECT_EQ(n.comm_mode, 1);
  frame();
  EXPECT_EQ(items_at(19), (std::vector<std::string>{"LINK NUM", "LINK ID", "EXIT"}));
  const uint64_t before = sram_written();
  while (cursor_item() != "EXIT") frame(press(SW_SERVICE));
  frame(press(SW_TEST));
  EXPECT_FALSE(screen_open("TNET"));
  EXPECT_GT(sram_written(), before) << "changed settings are written on leaving";
}

// --- calibration ----------------------------------------------------------------------------------

class Calibration : public MenuRun {
 protected:
  // Walks from the menu to CONTROL STICK, which is mode 3, with both axes resting at 0x80. The
  // readings are set first because the centre is later taken from them.
  void to_stick() {
    get_switch(0)->volume[0] = 0x80;
    get_switch(0)->volume[1] = 0x80;
    open_menu();
    open_screen("CALIBRATION");
    while (cursor_item() != "SETTING") frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    while (cursor_item() != "CONTROL STICK") frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    w = screen<TestCalibration>("TCAA");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->mode, 3);
  }
  // Points to the screen's own work, so it is set only after CALIBRATION has opened and is good
  // only while that screen lives.
  TestCalibration* w = nullptr;
};

TEST_F(Calibration, StickNeedsMoreThanEightCounts) {
  to_stick();
  frame(press(SW_TEST));
  CalibrateConfig c;
  get_calibrate_config(&c);
  EXPECT_EQ(w->step, 1);
  EXPECT_EQ(c.stick_x_min, 0x80);
  EXPECT_EQ(c.stick_x_ctr, 0x80);
  EXPECT_EQ(c.stick_x_max, 0x80) << "decide at rest: min = centre = max";
  // 0x88 - 0x80 = 8, just short of the limit. The movement still widens the range: the maximum is
  // found at 0x88 further down.
  get_switch(0)->volume[0] = 0x88;
  frame();
  frame(press(SW_TEST));
  EXPECT_EQ(w->step, 1) << "8 counts stay in step 1; decide does nothing";
  EXPECT_EQ(w->mode, 3);
  // 0x80 - 0x77 = 9, one count past the limit. The Y axis has not moved at all, so X alone is
  // enough to reach step 2, where decide goes back to mode 2.
  get_switch(0)->volume[0] = 0x77;
  frame();
  EXPECT_EQ(w->step, 2) << "9 counts";
  get_calibrate_config(&c);
  EXPECT_EQ(c.stick_x_min, 0x77);
  EXPECT_EQ(c.stick_x_max, 0x88);
  frame(press(SW_TEST));
  EXPECT_EQ(w->mode, 2);
}

// An axis calibrated at rest has no span on either side: the input layer
// maps it to 0 instead of dividing by zero.
TEST_F(Calibration, AnAxisCalibratedAtRestReadsZero) {
  to_stick();
  frame(press(SW_TEST));
  CalibrateConfig c;
  get_calibrate_config(&c);
  apply_calibration_parameter();
  // With minimum, centre and maximum all 0x80, the margins make the ends cross: the lower becomes
  // 0x88 and the upper 0x78. Readings below, on and above the centre must all give exactly 0.
  for (int v : {0x00, 0x60, 0x80, 0xA0, 0xFF}) {
    // The input layer's ends: 8 counts inside the calibrated range.
    float a = jvs_map_axis(i16(v), i16(c.stick_x_min + 8), i16(c.stick_x_max - 8), c.stick_x_ctr, 0, 0);
    EXPECT_EQ(a, 0.0f) << v;
  }
}

// The centre may move 32 counts either way from 128, so from 96 to 160. A step past an end leaves
// the value as it is, and a step inside changes it by one.
TEST_F(Calibration, SeatCentreStaysWithinItsRange) {
  set_cabinet_type(0);
  struct Case {
    int start;
    const char* item;
    int want;
  } cases[] = {{160, "ADD", 160}, {96, "SUB", 96}, {128, "ADD", 129}};
  for (const Case& k : cases) {
    CalibrateConfig c;
    get_calibrate_config(&c);
    c.moving_center = u8(k.start);
    set_calibrate_config(&c);
    open_menu();
    open_screen("CALIBRATION");
    while (cursor_item() != "SETTING") frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    while (cursor_item() != "SEAT CENTER POSITION") frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    while (cursor_item() != k.item) frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    get_calibrate_config(&c);
    EXPECT_EQ(c.moving_center, k.want) << k.start << " " << k.item;
    // One more frame draws the new value. It is shown in hex and as the distance from 128: 160
    // gives ( A0H ) < 32>, 96 gives ( 60H ) <-32> and 129 gives ( 81H ) <  1>.
    frame();
    char shown[32];
    std::snprintf(shown, sizeof shown, "( %02XH ) <%3d>", k.want, k.want - 128);
    EXPECT_TRUE(shows(shown)) << shown;
    dest_task();
    init_task(nullptr, nullptr);
  }
}

// --- backup data clear ---------------------------------------------------------------------------

TEST_F(MenuRun, BackupClearRanksElevenToTwenty) {
  Ranking r;
  get_backup_ranking(&r);
  // Both tables get falling points and states without bit 0x80, the mark of a default entry, so
  // that bit found later proves a rank was replaced.
  for (int i = 0; i < 20; ++i) {
    r.score[i].points = 900000 - u32(i) * 1000;
    r.score[i].state = 1;
    r.score_team[i].points = 800000 - u32(i) * 1000;
    r.score_team[i].state = 2;
  }
  set_backup_ranking(&r);
  open_menu();
  open_screen("BACKUP DATA CLEAR");
  while (cursor_item() != "CLEAR RANKING DATA (RANK11 - 20) ONLY") frame(press(SW_SERVICE));
  frame(press(SW_TEST));
  // The question is drawn a frame after the choice and opens on NO, so pressing TEST twice by
  // mistake clears nothing.
  frame();
  EXPECT_EQ(cursor_item(), "NO  (CANCEL)");
  EXPECT_TRUE(shows("CLEAR RANKING DATA (RANK11 - 20) ONLY"));
  frame(press(SW_SERVICE));
  EXPECT_EQ(cursor_item(), "YES (CLEAR)");
  frame(press(SW_TEST));
  frame();
  EXPECT_FALSE(shows("COMPLETED"));
  // The ranking is read before COMPLETED appears: the data is cleared as soon as YES is chosen,
  // and the wait that follows is only for the operator.
  Ranking after;
  get_backup_ranking(&after);
  const Ranking* def = get_ranking_default();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(after.score[i].points, r.score[i].points) << i;
    EXPECT_EQ(after.score_team[i].points, r.score_team[i].points) << i;
  }
  for (int i = 10; i < 20; ++i) {
    EXPECT_TRUE(after.score[i].state & 0x80) << "rank " << i + 1 << " is a default entry";
    EXPECT_TRUE(after.score_team[i].state & 0x80) << "team rank " << i + 1;
  }
  // The default put at rank 11 must not beat rank 10, which keeps 900000 - 9 * 1000 = 891000, or
  // the table would be out of order.
  EXPECT_LE(after.score[10].points, after.score[9].points);
  (void)def;
  int frames_to_done = 0;
  // The limit of 200 frames ends the loop if the message does not come, and the check below then
  // fails.
  while (!shows("COMPLETED") && frames_to_done < 200) {
    frame();
    ++frames_to_done;
  }
  EXPECT_NEAR(frames_to_done, 60, 2) << "about a second";
  frame(press(SW_TEST));
  EXPECT_FALSE(screen_open("TBUC"));
}

// Choosing NO puts the cursor back on the item that was asked about, not on EXIT.
TEST_F(MenuRun, BackupClearCancelReturnsToTheChosenItem) {
  open_menu();
  open_screen("BACKUP DATA CLEAR");
  while (cursor_item() != "CLEAR BOOKKEEP DATA ONLY") frame(press(SW_SERVICE));
  frame(press(SW_TEST));
  frame(press(SW_TEST));  // on NO
  frame();
  EXPECT_EQ(cursor_item(), "CLEAR BOOKKEEP DATA ONLY");
}

TEST_F(MenuRun, BackupClearKinds) {
  struct Case {
    const char* item;
    bool ranking_cleared, bookkeep_cleared;
  } cases[] = {
      {"CLEAR ALL BACKUP DATA", true, true},
      {"CLEAR RANKING DATA (RANK01 - 20) ONLY", true, false},
      {"CLEAR BOOKKEEP DATA ONLY", false, true},
  };
  for (const Case& c : cases) {
    // Each case plants its marks anew, since the case before may have cleared them: 7777777 points
    // at rank 1, 42 games in the bookkeeping and difficulty 3.
    Ranking r;
    get_backup_ranking(&r);
    r.score[0].points = 7777777;
    r.score[0].state = 1;
    set_backup_ranking(&r);
    get_backup_work()->data_sram.bookkeep.NumberOfGames = 42;
    GameConfig g = game();
    g.difficulty = 3;
    set_game_config(&g);
    open_menu();
    open_screen("BACKUP DATA CLEAR");
    while (cursor_item() != c.item) frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    frame(press(SW_SERVICE));
    frame(press(SW_TEST));
    frame();
    get_backup_ranking(&r);
    Bookkeep b;
    get_backup_bookkeep(&b);
    // Comparing with the expected flag checks both directions: the data named by the item is gone,
    // and the data it does not name is still there.
    EXPECT_EQ(r.score[0].points != 7777777, c.ranking_cleared) << c.item;
    EXPECT_EQ(b.NumberOfGames == 0, c.bookkeep_cleared) << c.item;
    EXPECT_EQ(game().difficulty, 3) << "the settings stay";
    dest_task();
    init_task(nullptr, nullptr);
  }
}

// --- game information ---------------------------------------------------------------------------

TEST_F(MenuRun, GameInformationShowsTheRegion) {
  // Country 5 shows that a value beyond the named ones also reads as EXPORT.
  struct Case {
    int country;
    const char* shown;
  } cases[] = {{0, "JAPAN"}, {1, "USA"}, {2, "EXPORT"}, {5, "EXPORT"}};
  for (const Case& c : cases) {
    GameConfig g = game();
    g.country = i8(c.country);
    set_game_config(&g);
    open_menu();
    // The item is hidden at first. Clearing off stands in for the operator's gesture, and it has
    // to follow open_menu, which creates the menu being changed.
    menu()->menu_info[5].off = 0;
    open_screen("GAME INFORMATION");
    EXPECT_TRUE(shows(c.shown)) << c.country;
    EXPECT_TRUE(shows("QXTT"));
    EXPECT_FALSE(shows("->")) << "no cursor";
    EXPECT_TRUE(shows("PRESS TEST BUTTON TO EXIT"));
    // TEST alone closes this screen, unlike INPUT TEST, where the buttons are themselves under
    // test.
    frame(press(SW_TEST));
    EXPECT_FALSE(screen_open("TGAI"));
    dest_task();
    init_task(nullptr, nullptr);
  }
}

}  // namespace
