// The enemy placement editor in the running application on stage 0 of the
// placeholder data: pausing opens it over the stage's scene, scripted port-0
// input (a recorded switch file) and keys drive its screens, the debug text
// and sprites it draws are recorded, un-pausing plays the edited placement,
// and "Save" writes the scene's source text.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/main.h"
#include "camera/camera.h"
#include "camera/pathmot.h"
#include "core/debug.h"
#include "core/pause.h"
#include "core/screen.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy.h"
#include "enemy/enemy_move.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/eneset_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/replay_builder.h"
#include "io/switch.h"
#include "mode/game.h"
#include "platform/jvsboard.h"
#include "platform/marker.h"
#include "platform/smbus.h"
#include "player/aircraft_parts.h"
#include "player/player_query.h"
#include "render/objset.h"
#include "render/print.h"
#include "render/sprite.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

// Raw port-0 bits of the recorded switch file.
constexpr uint32_t kUp = 0x20, kDown = 0x40, kLeft = 0x80, kRight = 0x100, kGun = 0x200, kKalder = 0x800,
                   kMenu = 0x1000, kChange = 0x2000, kMissile = 0x400;

struct Text {
  float x, y;
  std::string text;
};
std::vector<Text> texts;

const DbPrintHooks kRecord = {
    [] { return 1.0f; },
    [](const DBPRINT_BUFF& r, float x, const char* t) {
      std::string s = t;
      while (!s.empty() && s.back() == '\n') s.pop_back();
      texts.push_back({x, r.locate[1], s});
    },
    [] {},
    [](float, float, int, int, int, u32) {},
};

int count_text(const std::string& want) {
  int n = 0;
  for (const Text& t : texts) n += t.text == want;
  return n;
}
bool has_prefix(const std::string& want) {
  for (const Text& t : texts)
    if (t.text.compare(0, want.size(), want) == 0) return true;
  return false;
}

// A run of port-0 frames.
struct Pad {
  fixtures::ReplayBuilder b;
  int n = 0;
  Pad& hold(uint32_t bits, int frames) {
    for (int i = 0; i < frames; ++i) b.frame(bits);
    n += frames;
    return *this;
  }
  Pad& idle(int frames) { return hold(0, frames); }
  Pad& tap(uint32_t bits) { return hold(bits, 1).idle(1); }
};

// Plays the frames; drawn, the display runs and the last frame's text stays
// recorded. The replay stays in place after its last frame, holding port 0
// at rest (the stand-in board's live port holds bit 0x800).
void play(const Pad& p, bool draw = false, const std::function<void(int)>& each = {}) {
  ASSERT_TRUE(PlayHarness::replay(p.b));
  texts.clear();
  PlayHarness::run(p.n, [&](int i) {
    if (each) each(i);
    if (i + 1 < p.n) texts.clear();
  }, draw);
}
void key(unsigned char k) {
  PlayScript s;
  s.key(k, true).frames(1).key(k, false).frames(1);
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
}

EnesetEditor& ed() { return eneset_editor(); }

bool put_placeholder_enedat(const std::string& rom) {
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  return fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written);
}

class EnesetRun : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayHarness::set_player_seated(false);  // nobody in the seat: the belt open
    // The inputs here are frame-exact: a frame that waits out the backup
    // chip's write cycles runs catch-up passes, which take a tap twice or
    // hold a key longer. The cycle is left out, whatever an earlier test of
    // the process left it at.
    platform::smbus_standin().busy_us = 0;
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR, {"-svga"}))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string rom = PlayHarness::dir() + "/rom";
    ::mkdir(rom.c_str(), 0755);
    ASSERT_TRUE(put_placeholder_enedat(rom));
    init_game_mode_work();
    PlayHarness::begin_game(0, 0);
    PlayHarness::run(2);
    ASSERT_TRUE(is_task_active_tid(TID_ENEMY));
    play(Pad().idle(1));
    entry_task_eneset();
    eneset_set_enable(true);
    set_debug_flag(DBGF_DISPLAY);
    set_dbprint_hooks(&kRecord);
  }
  void TearDown() override {
    if (is_pause()) key('p');
    PlayHarness::run(40, {}, true);
    replay_switch(-1);
    eneset_set_enable(false);
    if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
    init_print_output();
    clr_debug_flag(DBGF_DISPLAY);
    enepack_Init();  // no stage takes the pack after the test
    PlayHarness::end_game();
    PlayHarness::run(2);
    platform::smbus_standin().busy_us = platform::SmbusStandIn().busy_us;
  }
  static void pause() {
    key('p');
    ASSERT_TRUE(is_pause());
    PlayHarness::run(1);
    ASSERT_TRUE(ed().es.open);
  }
};


// The cut list with cut `index` current (from the scene screen).
void to_cut_list(int index) {
  if (ed().es.mode == ENESET_MODE_SCN) play(Pad().tap(kKalder));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  Pad p;
  for (int i = ed().cut_root.cursor; i > index; --i) p.tap(kUp);
  for (int i = ed().cut_root.cursor; i < index; ++i) p.tap(kDown);
  play(p.idle(1));
  ASSERT_EQ(eneset_current_cut_index(), index);
}

TEST_F(EnesetRun, PausingOpensTheSceneScreenOverTheStagesCuts) {
  const EneScnView scn = get_enescene();
  ASSERT_TRUE(scn);
  pause();
  EXPECT_EQ(ed().es.mode, ENESET_MODE_SCN);
  EXPECT_EQ(ed().es.scn_00_00_00, 0);
  ASSERT_EQ(ed().list.num, scn.cut_count());
  for (int c = 0; c < scn.cut_count(); ++c) EXPECT_EQ(ed().list.cut[c].int_frm, scn.cut(c)->count);
  play(Pad().idle(1), true);
  EXPECT_EQ(count_text("Scene scn_0_0_0"), 1);
  EXPECT_EQ(count_text("Save"), 1);
  play(Pad().tap(kKalder), true);
  EXPECT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  for (int c = 0; c < scn.cut_count(); ++c) EXPECT_EQ(count_text("CUT #" + std::to_string(c) + " "), 1) << c;
  // The current cut's enemies are labelled with index and kind name (or
  // counted in the indicator when at or behind the camera).
  EXPECT_TRUE(has_prefix("CUT #"));
  EXPECT_EQ(count_text("O") + count_text("*"), 9) << "the 3 x 3 indicator";
  // Every text line on its box: the plain fill at priority 12, dark green,
  // the highlighted cut bright green.
  reset_sprite();
  eneset_Disp();
  int dark = 0, bright = 0;
  for (int i = 0; i < get_sprite_queue_size(12); ++i) {
    const SpriteBuffer* e = get_sprite_queue_entry(12, i);
    if (e->args.id != SPRID_FILL || (e->args.attr & 0x1800) != 0x1800) continue;
    dark += e->args.color == 0xFF007F00u;
    bright += e->args.color == 0xFF0FFF00u;
  }
  reset_sprite();
  texts.clear();
  EXPECT_EQ(bright, 1);
  EXPECT_GE(dark, scn.cut_count() - 1 + 9 + 2) << "the other cuts, the indicator, the status lines";
}

TEST_F(EnesetRun, ListsMoveEveryEleventhFrameNumbersEveryFrameAfter20AndLevelAllApplies) {
  pause();
  to_cut_list(0);
  std::vector<int> cursor;
  play(Pad().hold(kDown, 23).idle(1), false, [&](int) { cursor.push_back(ed().cut_root.cursor); });
  EXPECT_EQ(cursor[0], 1) << "on the press";
  EXPECT_EQ(cursor[10], 1);
  EXPECT_EQ(cursor[11], 2) << "the eleventh frame";
  EXPECT_EQ(cursor[21], 2);
  EXPECT_EQ(cursor[22], 3);
  // The arrow keys give the same bit but do not move lists.
  PlayScript arrows;
  arrows.special_key(GLUT_KEY_UP, true).frames(3).special_key(GLUT_KEY_UP, false).frames(1);
  std::string failure;
  ASSERT_TRUE(arrows.run(&failure)) << failure;
  EXPECT_EQ(ed().cut_root.cursor, 3);
  // Into the cut, its "Wait time", and up held for 25 frames.
  play(Pad().tap(kRight).tap(kDown).tap(kRight));
  ASSERT_TRUE(ed().cut_entries[3].open_selector);
  const EnesetCutGlobals& g = eneset_cut_globals();
  const int step = ed().list.cut[3].attr_count == 2 ? 100 : 1;
  const int v0 = g.int_frm;
  std::vector<int> v;
  play(Pad().hold(kUp, 25), false, [&](int) { v.push_back(g.int_frm); });
  EXPECT_EQ(v[0], v0 + step) << "on the press";
  EXPECT_EQ(v[19], v0 + step);
  EXPECT_EQ(v[20], v0 + 2 * step) << "every frame from the twentieth";
  EXPECT_EQ(v[24], v0 + 6 * step);
  play(Pad().tap(kLeft));
  EXPECT_EQ(ed().list.cut[3].int_frm, v0 + 6 * step) << "written back on leaving";
  // "Level  All:": LV0 to TRUE; leaving the item sets every enemy's levels.
  EnesetCutWk& cut = ed().list.cut[3];
  ASSERT_GT(cut.enemy_num, 0);
  for (int e = 0; e < cut.enemy_num; ++e) cut.enemy[e].attr_level[3] = 1;
  play(Pad().tap(kDown).tap(kDown).tap(kDown).tap(kRight).tap(kRight).tap(kDown).tap(kLeft));
  EXPECT_EQ(eneset_cut_globals().level[0], 1);
  EXPECT_EQ(cut.enemy[0].attr_level[3], 1) << "not before the item is left";
  play(Pad().tap(kLeft));
  for (int e = 0; e < cut.enemy_num; ++e) {
    EXPECT_EQ(cut.enemy[e].attr_level[0], 1);
    EXPECT_EQ(cut.enemy[e].attr_level[3], 0);
  }
}

TEST_F(EnesetRun, InsertingForwardOnCut0MakesTheNewCutFirstUntilTheListIsFull) {
  pause();
  to_cut_list(0);
  const int n0 = ed().list.num;
  const EnesetCutWk first = ed().list.cut[0];
  Pad p;
  p.tap(kRight);
  for (int i = 0; i < 5; ++i) p.tap(kDown);
  play(p.tap(kRight).tap(kKalder));
  ASSERT_EQ(ed().list.num, n0 + 1);
  EXPECT_STREQ(ed().list.title[0], ("CUT #" + std::to_string(n0)).c_str()) << "the new cut is first";
  EXPECT_STREQ(ed().list.title[1], "CUT #0 ");
  ASSERT_EQ(ed().list.cut[1].enemy_num, first.enemy_num) << "the former first keeps its enemies";
  for (int e = 0; e < first.enemy_num; ++e) EXPECT_EQ(ed().list.cut[1].enemy[e].ene_id, first.enemy[e].ene_id);
  EXPECT_EQ(ed().list.cut[0].enemy_num, first.enemy_num) << "a copy of the current cut";
  EXPECT_EQ(eneset_current_cut_index(), 0);
  // The new cut is closed: enter its insert item again for each press.
  while (ed().list.num < ENESET_CUT_MAX - 1) eneset_insert_cut(1);
  Pad again;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 5; ++i) again.tap(kDown);
    again.tap(kRight).tap(kKalder);
  }
  play(again);
  EXPECT_EQ(ed().list.num, ENESET_CUT_MAX) << "with 100 cuts insert does nothing";
}

TEST_F(EnesetRun, DeletingKeepsTheOnlyCutAndSelectsTheOneBeforeTheLast) {
  pause();
  to_cut_list(0);
  EnesetCutList& l = ed().list;
  const int n0 = l.num;
  // "Delete cut" of the last cut: the list shortens and the one before is current.
  play(Pad().tap(kLeft));
  to_cut_list(n0 - 1);
  Pad p;
  p.tap(kRight);
  for (int i = 0; i < 6; ++i) p.tap(kDown);
  play(p.tap(kKalder));
  EXPECT_EQ(l.num, n0 - 1);
  EXPECT_EQ(eneset_current_cut_index(), n0 - 2);
  // A cut in the middle: the following ones move down.
  const std::string third = l.title[2];
  ed().cut_root.cursor = 1;
  eneset_delete_cut();
  EXPECT_EQ(l.num, n0 - 2);
  EXPECT_EQ(l.title[1], third);
  EXPECT_EQ(eneset_current_cut_index(), 1);
  while (l.num > 1) eneset_delete_cut();
  eneset_delete_cut();
  EXPECT_EQ(l.num, 1) << "the only cut stays";
}

// SETUP over a cut with at least one enemy (2D unless the cut counts distance).
void to_setup(int index) {
  to_cut_list(index);
  ed().list.cut[index].attr_count = 0;
  play(Pad().tap(kKalder));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SETUP);
}

// Paused, in SETUP on cut 1, whose first enemy is of the kind given.
EnesetCutWk& setup_cut_1(int kind) {
  EnesetCutWk& cut = ed().list.cut[1];
  if (!ed().es.open) {
    key('p');
    PlayHarness::run(1);
  }
  to_setup(1);
  if (kind >= 0) cut.enemy[0].ene_id = kind;
  return cut;
}

TEST_F(EnesetRun, SetupShowsNineItemsChangeSeventeenAndPlacingStopsAt50) {
  EnesetCutWk& cut = setup_cut_1(-1);
  const int n0 = cut.enemy_num;
  play(Pad().hold(kMenu, 2), true);
  EXPECT_EQ(eneset_list_length(ed().prop_root.selector), ENESET_SETUP_ITEMS);
  EXPECT_TRUE(has_prefix("PM:Play Speed  :"));
  EXPECT_FALSE(has_prefix("PM:Play Scale  :"));
  EXPECT_TRUE(has_prefix("#")) << "the header row";
  play(Pad().idle(1));
  ASSERT_EQ(cut.enemy_num, n0 + 1) << "placed on release";
  EXPECT_EQ(cut.enemy[n0].ene_id, 1);
  EXPECT_EQ(cut.enemy[n0].attr_position, 1);
  EXPECT_FLOAT_EQ(cut.enemy[n0].cp_pos.z, -300.0f);
  cut.enemy_num = ENESET_ENEMY_MAX - 1;
  play(Pad().hold(kMenu, 1).idle(1).hold(kMenu, 1).idle(1));
  EXPECT_EQ(cut.enemy_num, ENESET_ENEMY_MAX) << "placing stops at 50";
  cut.enemy_num = n0;
  play(Pad().tap(kChange).tap(kMenu), true);
  ASSERT_EQ(ed().es.mode, ENESET_MODE_CHANGE);
  EXPECT_EQ(eneset_list_length(ed().prop_root.selector), ENESET_PROP_ITEMS);
  EXPECT_TRUE(has_prefix("ShockWaveScale :"));
  EXPECT_TRUE(has_prefix("PM:Play Scale  :"));
  // The missile button selects the next enemy, wrapping to the first.
  play(Pad().tap(kMenu).tap(kMissile));
  EXPECT_EQ(ed().prop_menu.sub_cursor, 1 % n0);
  // Back to SETUP, out to the cut list, and an empty cut: CHANGE is refused.
  play(Pad().tap(kChange).tap(kGun));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  ed().list.cut[2].enemy_num = 0;
  play(Pad().tap(kDown).tap(kKalder).tap(kChange));
  EXPECT_EQ(ed().es.mode, ENESET_MODE_SETUP) << "an empty cut cannot enter CHANGE";
}

// Live keys through the input front end, frames run after each step.
void live(const std::function<void(PlayScript&)>& steps) {
  PlayScript s;
  steps(s);
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
}
void tap(unsigned char k) {
  live([&](PlayScript& s) { s.key(k, true).frames(2).key(k, false).frames(2); });
}

// The editor driven as a developer at a PC drives it, with the seat stand-in
// as it ships and no recorded input: to the cut list, the cursor moved by
// the second stick's keys, an enemy placed with "v", a digit key that stays
// the editor's, back out, down to "Save" with the stick's key and saved.
TEST_F(EnesetRun, APlacementThroughLiveKeysIsSavedAndPlays) {
  replay_switch(-1);
  pause();
  EXPECT_FALSE(get_switch(0)->now & SW_PUSH4) << "nothing holds 0x800";
  tap('c');
  ASSERT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  for (int i = 0; i < 8 && eneset_current_cut_index() < 1; ++i) tap('K');
  ASSERT_EQ(eneset_current_cut_index(), 1) << "the stick's key moves down the cut list";
  ed().list.cut[1].attr_count = 0;  // a 2D cut
  tap('c');
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SETUP);
  EnesetCutWk& cut = ed().list.cut[1];
  const int n0 = cut.enemy_num;
  const float x0 = ed().wk.cp_pos.x;
  live([](PlayScript& s) { s.key('D', true).frames(5).key('D', false).frames(2); });
  const float moved = ed().wk.cp_pos.x - x0;
  EXPECT_GE(moved, 40.0f) << "channel 2 moves the cursor 10 a frame";
  EXPECT_LE(moved, 60.0f);
  live([](PlayScript& s) { s.key('0', true).frames(4); });
  EXPECT_EQ(platform::jvs_bus().nodes[0].system & 0x80, 0) << "the editor's 0 is no TEST";
  live([](PlayScript& s) { s.key('0', false).frames(1).key('v', true).frames(3).key('v', false).frames(2); });
  ASSERT_EQ(cut.enemy_num, n0 + 1) << "placed when v is let go";
  EXPECT_FLOAT_EQ(cut.enemy[n0].cp_pos.x, x0 + moved);
  tap('z');
  ASSERT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  tap('z');
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SCN);
  const std::string file = PlayHarness::dir() + "/debug/scn_0_0_0.h";
  ::unlink(file.c_str());
  tap('K');
  ASSERT_EQ(ed().scene_root.cursor, 1) << "down to Save";
  texts.clear();
  live([](PlayScript& s) {
    s.key('c', true).frames(2).call([] { PlayHarness::run(1, {}, true); }).key('c', false);
  });
  EXPECT_TRUE(has_prefix("-- SAVE ENEMY DATA(scn_0_0_0). --"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
  EXPECT_GT(st.st_size, 0);
  const EneScnView v = enepack_get_scn();
  ASSERT_TRUE(v);
  const int pc = eneset_pack_cut_index(&ed().list, 1);
  ASSERT_GE(pc, 0);
  int records = cut.enemy_num;
  for (int e = 0; e < cut.enemy_num; ++e) records += eneset_is_laser_kind(cut.enemy[e].ene_id);
  EXPECT_EQ(v.dat_count(v.cut(pc)), records) << "the saved cut holds the new enemy";
  const EneDat* placed = v.dat(v.cut(pc), records - 1);
  ASSERT_NE(placed, nullptr);
  EXPECT_FLOAT_EQ(placed->x, x0 + moved);
}

TEST_F(EnesetRun, ALaserKindIsRefusedAt256IdsWithTheTwoSecondBlink) {
  EnesetCutWk& cut = setup_cut_1(ENE_ID_F14D);
  cut.enemy[0].idno = 256;
  const int n0 = cut.enemy_num;
  play(Pad().hold(kMenu, 1));
  ed().wk.ene_id = ENE_ID_LASER;
  std::vector<int> lines;
  play(Pad().idle(sec2frm(2) + 4), true, [&](int) {
    lines.push_back(count_text("LASER ID FLOW"));
    texts.clear();
  });
  EXPECT_EQ(cut.enemy_num, n0) << "refused";
  int steady = 0, blink = 0;
  for (int n : lines) {
    steady += n >= 1;
    blink += n == 2;
  }
  int expected = 0;
  for (int t = sec2frm(2); t > 0; --t) expected += (t & 0x8) != 0;
  EXPECT_EQ(steady, int(lines.size())) << "the steady line while the ids reach 256";
  EXPECT_EQ(blink, expected) << "eight frames on, eight off, for 2 s";
  EXPECT_EQ(lines.back(), 1);
}

TEST_F(EnesetRun, ThePositionKindSetsTheDepthWhenItsEntryIsLeft) {
  setup_cut_1(-1);
  const EnesetWk& w = ed().wk;
  const auto with_menu = [](std::initializer_list<uint32_t> taps) {
    Pad p;
    p.hold(kMenu, 1);
    for (uint32_t t : taps) p.hold(kMenu | t, 1).hold(kMenu, 1);
    return p;
  };
  // Down to "Attribute", into it, down to "position:", into it; SCREEN to ABSOLUTE.
  Pad p = with_menu({kDown, kDown, kDown, kRight, kDown, kDown, kDown, kDown, kRight, kUp, kLeft});
  play(p);
  ASSERT_EQ(w.attr_position, 0);
  ed().wk.cp_pos.z = -55.0f;
  play(with_menu({kRight, kDown, kLeft}));
  EXPECT_EQ(w.attr_position, 1);
  EXPECT_FLOAT_EQ(w.cp_pos.z, -300.0f) << "ABSOLUTE to SCREEN";
  play(with_menu({kRight, kDown, kLeft}));
  EXPECT_EQ(w.attr_position, 2);
  EXPECT_FLOAT_EQ(w.cp_pos.z, 10.0f) << "to LOCAL";
  play(with_menu({kRight, kUp, kUp, kLeft}));
  EXPECT_EQ(w.attr_position, 0);
  EXPECT_FLOAT_EQ(w.cp_pos.z, 10.0f) << "back to ABSOLUTE leaves z";
}

// The README's way to the editor's save, with its pictures: KZR_ENESET=1 (the
// start-up's setting, which also shows the debug text) opens the editor's
// task in the stage, p opens the scene screen, Shift+K goes down to "Save"
// and c writes the file. Each picture is kept under build/test/shots/tools/
// and holds the editor's text: the frame drawn with the debug text differs
// from the same paused frame without it.
TEST_F(EnesetRun, TheReadmesSettingKeysAndSaveWithTheirPictures) {
  replay_switch(-1);
  if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
  eneset_set_enable(false);
  clr_debug_flag(DBGF_DISPLAY);
  init_print_output();  // the debug text drawn, not recorded
  struct Off {
    ~Off() { apply_eneset_setting(nullptr); }
  } off;
  ASSERT_TRUE(apply_eneset_setting("1"));
  PlayHarness::run(2);
  ASSERT_TRUE(is_task_active_uid(fourcc("ENST")));
  const std::string dir = std::string(KZR_BUILD_DIR) + "/shots/tools";
  ASSERT_TRUE(platform::make_dirs(dir));
  auto picture = [&](const std::string& name) {
    auto frame = [] {
      PlayHarness::run(1, {}, true);
      return fixtures::read_pixels(0, 0, int(get_screen_width()), int(get_screen_height()));
    };
    const std::vector<unsigned char> with = frame();
    fixtures::write_bmp(dir + "/eneset_" + name + ".bmp", with, int(get_screen_width()),
                        int(get_screen_height()));
    clr_debug_flag(DBGF_DISPLAY);
    const std::vector<unsigned char> without = frame();
    set_debug_flag(DBGF_DISPLAY);
    int text = 0;
    for (size_t i = 0; i + 2 < with.size() && i + 2 < without.size(); i += 4)
      text += std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) +
                  std::abs(with[i + 2] - without[i + 2]) >
              48;
    EXPECT_GT(text, 300) << name << ": the editor's text is drawn";
  };
  tap('p');
  ASSERT_TRUE(is_pause());
  ASSERT_TRUE(ed().es.open);
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SCN);
  picture("scene");
  const std::string file = PlayHarness::dir() + "/debug/scn_0_0_0.h";
  ::unlink(file.c_str());
  tap('K');
  ASSERT_EQ(ed().scene_root.cursor, 1) << "down to Save";
  live([&](PlayScript& s) {
    s.key('c', true).frames(2).call([&] { picture("save"); }).key('c', false).frames(2);
  });
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
  EXPECT_GT(st.st_size, 0);
}

TEST_F(EnesetRun, UnpausingDuringTheSaveMessageClosesAfterItsFramesAndSaveWritesTheFile) {
  pause();
  const std::string file = PlayHarness::dir() + "/debug/scn_0_0_0.h";
  ::unlink(file.c_str());
  play(Pad().tap(kDown).tap(kKalder), true);
  EXPECT_TRUE(has_prefix("-- SAVE ENEMY DATA(scn_0_0_0). --"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
  EXPECT_GT(st.st_size, 0);
  const int left = ed().es.msg_cnt;
  ASSERT_GT(left, 25);
  key('p');
  ASSERT_FALSE(is_pause());
  int frames = 0;
  while (ed().es.open && frames < 60) {
    PlayHarness::run(1, {}, true);
    ++frames;
  }
  EXPECT_FALSE(ed().es.open);
  EXPECT_GE(frames, left) << "held while the message shows";
  EXPECT_LE(frames, left + 2);
  EXPECT_TRUE(get_enescene() == enepack_get_scn()) << "the stage plays the edited placement";
  int no = -1;
  ASSERT_NE(get_enecut(&no), nullptr);
  EXPECT_EQ(no, 0) << "from the scene screen: the first cut";
}

TEST_F(EnesetRun, ClosingFromTheCutListRestartsAtTheMappedCutAndPlaysIt) {
  pause();
  ed().list.cut[0].attr_count = 0;
  ed().list.cut[1].enemy_num = 0;  // left out of the pack
  to_cut_list(2);
  ed().list.cut[2].attr_count = 0;
  const int count = ed().list.cut[2].int_frm;
  const EnesetWk placed = ed().list.cut[2].enemy[0];
  key('p');
  PlayHarness::run(1);
  ASSERT_FALSE(ed().es.open);
  int no = -1;
  const EneCut* c = get_enecut(&no);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(no, 1) << "editor cut 2 is the pack's cut 1";
  EXPECT_EQ(c->count, count);
  int next = 0, counter = 0;
  get_next_enecut(&next, &counter);
  EXPECT_GE(counter, count - 10) << "ten short of its count (a frame has run since)";
  EXPECT_LE(counter, count - 8);
  // The edited cut's enemies come in as the stage goes on.
  ASSERT_TRUE(get_enescene() == enepack_get_scn());
  bool seen = false;
  PlayHarness::run(240, [&](int) {
    for (const Enemy& e : *get_enemy_ctrl()->list) seen |= e.flag.open && e.ene_id == placed.ene_id;
  });
  EXPECT_TRUE(seen);
}

TEST_F(EnesetRun, TheDevelopmentSettingOpensTheEditorWhileAStageRuns) {
  if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
  eneset_set_enable(false);
  PlayHarness::run(1);
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {nullptr, false}};
  for (const Case& k : cases) {
    clr_debug_flag(DBGF_DISPLAY);
    EXPECT_EQ(apply_eneset_setting(k.value), k.on) << (k.value ? k.value : "null");
    EXPECT_EQ(get_debug_flag(DBGF_DISPLAY) != 0, k.on) << "the editor's text shows with it";
    if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
    eneset_set_enable(false);
    PlayHarness::run(2);
    EXPECT_EQ(is_task_active_uid(fourcc("ENST")), k.on) << (k.value ? k.value : "null");
    EXPECT_EQ(eneset_get_enable(), k.on);
  }
  apply_eneset_setting(nullptr);
}

TEST_F(EnesetRun, ADistanceCutPlacesThroughTheDebugCameraUntilTheCutList) {
  pause();
  to_cut_list(1);
  ed().list.cut[1].attr_count = 2;
  play(Pad().tap(kKalder), true);
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SETUP);
  EXPECT_EQ(ed().es.edt_mode, ENESET_EDT_MODE_3D);
  EXPECT_TRUE(is_debug_camera_active());
  EXPECT_EQ(get_camera(), int(CAMERA_ID_DEBUG));
  // The cursor is the GLOBAL point ahead of the camera; the readout has three numbers.
  bool three = false;
  for (const Text& t : texts) three |= t.text.size() > 2 && t.text[0] == '(' && std::count(t.text.begin(), t.text.end(), ',') == 2;
  EXPECT_TRUE(three);
  play(Pad().hold(kMenu, 2));
  EXPECT_EQ(ed().wk.attr_position, 3) << "in 3D the new enemy is GLOBAL";
  EXPECT_EQ(ed().wk.attr_original, 1);
  play(Pad().idle(1).tap(kGun));
  EXPECT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  EXPECT_FALSE(is_debug_camera_active()) << "closed on the way to the cut list";
  // "/" switches SETUP between the two.
  ed().list.cut[1].attr_count = 0;
  play(Pad().tap(kKalder));
  ASSERT_EQ(ed().es.edt_mode, ENESET_EDT_MODE_2D);
  key('/');
  EXPECT_TRUE(is_debug_camera_active());
  key('/');
  EXPECT_FALSE(is_debug_camera_active());
  // Closing in 3D restarts at the first cut keeping the progress (-10).
  key('/');
  key('p');
  PlayHarness::run(1);
  EXPECT_FALSE(ed().es.open);
  EXPECT_FALSE(is_debug_camera_active());
  int no = -1;
  get_enecut(&no);
  EXPECT_EQ(no, 0);
}

// ---- Editing operations.

TEST_F(EnesetRun, TheActionListIsEditedAtThePreviewFrameInChange) {
  EnesetCutWk& cut = setup_cut_1(ENE_ID_F14D);
  cut.enemy[0].use_act_num = 0;
  cut.enemy[0].pmh_id = -1;
  play(Pad().tap(kChange).tap(kMenu));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_CHANGE);
  ASSERT_TRUE(ed().prop_menu.open_selector);
  EnesetWk& w = cut.enemy[0];
  ed().es.pmh_cnt = 40;
  play(Pad().tap(kKalder));
  ASSERT_EQ(w.use_act_num, 1);
  EXPECT_EQ(w.act[0].command, ENESET_CMD_MISSILE);
  EXPECT_STREQ(eneset_weapon_name(w.act[0].param), "M_D");
  EXPECT_FLOAT_EQ(w.act[0].frame, 40.0f);
  ed().es.pmh_cnt = 10;
  play(Pad().tap(kKalder));
  ASSERT_EQ(w.use_act_num, 2);
  EXPECT_FLOAT_EQ(w.act[0].frame, 10.0f) << "in frame order";
  EXPECT_FLOAT_EQ(w.act[1].frame, 40.0f);
  play(Pad().tap(kKalder));
  EXPECT_STREQ(eneset_weapon_name(w.act[0].param), "M_S") << "a press at an action steps it";
  // A still enemy's preview frame is the "PM:Play" count.
  ed().es.pmh_ply_cnt = 10;
  // "-" toggles the level bit under the level cursor (the other digit keys
  // are the stand-in board's switches here; the unit tests press them).
  key('-');
  EXPECT_EQ(w.act[0].isub[1] & 0x1F0000, 0x10000);
  // Arrow keys turn the barrel; the gun removes the last action.
  PlayScript arrows;
  arrows.special_key(GLUT_KEY_LEFT, true).frames(3).special_key(GLUT_KEY_LEFT, false).frames(1);
  arrows.special_key(GLUT_KEY_UP, true).frames(2).special_key(GLUT_KEY_UP, false).frames(1);
  std::string failure;
  ASSERT_TRUE(arrows.run(&failure)) << failure;
  EXPECT_NEAR(w.barrel_ang_y, -0.3f, 1e-4);
  EXPECT_NEAR(w.barrel_ang_x, 0.2f, 1e-4);
  EXPECT_EQ(ed().prop_root.cursor, 0) << "the arrow keys do not move the list";
  play(Pad().tap(kGun).tap(kGun).tap(kGun));
  EXPECT_EQ(w.use_act_num, 0) << "not below 0";
  EXPECT_EQ(w.act[0].command, -1);
  // A laser kind: "5" and "6" (coin keys of the stand-in board) change its length.
  ed().wk.ene_id = ENE_ID_LASER;
  ed().wk.laser_dist = 100;
  ed().act_sub[0] = 0;
  key('6');
  EXPECT_FLOAT_EQ(w.laser_dist, 101.0f);
  key('5');
  key('5');
  EXPECT_FLOAT_EQ(w.laser_dist, 99.0f);
  EXPECT_EQ(std::string(ed().act_sub).compare(0, 5, "DIST:"), 0);
}

TEST_F(EnesetRun, RememberedEnemiesAndCutsComeBackThroughTheirKeys) {
  EnesetCutWk& cut = setup_cut_1(ENE_ID_F15E);
  cut.enemy[0].wait_time = 77;
  const int n0 = cut.enemy_num;
  play(Pad().tap(kChange));
  key('m');
  ASSERT_TRUE(ed().mem_enemy_set);
  play(Pad().tap(kChange), true);
  key('@');
  ASSERT_EQ(cut.enemy_num, n0 + 1) << "the at-sign key appends the remembered enemy";
  EXPECT_EQ(cut.enemy[n0].ene_id, ENE_ID_F15E);
  EXPECT_EQ(cut.enemy[n0].wait_time, 77);
  // Holding the menu loads it into the new enemy, keeping the cursor's x and y.
  ed().wk.cp_pos.x = 33;
  play(Pad().hold(kMenu, 1));
  EXPECT_EQ(ed().wk.ene_id, ENE_ID_F15E);
  EXPECT_FLOAT_EQ(ed().wk.cp_pos.x, 33.0f);
  play(Pad().idle(1));
  key('m');
  EXPECT_FALSE(ed().mem_enemy_set) << "forgotten in SETUP";
  play(Pad().tap(kGun));
  key('m');
  EXPECT_TRUE(ed().mem_cut_set);
  EXPECT_EQ(ed().mem_cut.enemy_num, cut.enemy_num);
  key('m');
  EXPECT_FALSE(ed().mem_cut_set);
}

// ---- Geometry with a fixed camera.

struct SprLine {
  float x0, y0, x1, y1;
  u32 color;
};
std::vector<SprLine> queued_lines(u32 color) {
  std::vector<SprLine> out;
  for (int i = 0; i < get_sprite_queue_size(3); ++i) {
    const SpriteBuffer* e = get_sprite_queue_entry(3, i);
    if (e->kind != SPRBUF_LINE || e->args.color != color) continue;
    const SprArgs& a = e->args;
    out.push_back({a.trans.x, a.trans.y, a.trans.x + a.scale.x * std::cos(a.rot.z),
                   a.trans.y + a.scale.x * std::sin(a.rot.z), a.color});
  }
  return out;
}

class EnesetGeometry : public EnesetRun {
 protected:
  void SetUp() override {
    EnesetRun::SetUp();
    if (IsSkipped()) return;
    pause();
    fix(Vector3f(0, 50, 0), Vector3f(0, 0, 0));
  }
  static void fix(const Vector3f& eye, const Vector3f& rot) {
    set_camera_normal(&eye, &rot);
    calc_camera_immediate();
  }
  static EnesetWk enemy(int position, float x, float y, float z) {
    EnesetWk w = fixtures::eneset_enemy(ENE_ID_F14D, x, y, z);
    w.attr_position = position;
    return w;
  }
};

TEST_F(EnesetGeometry, PositionsOfTheFourKinds) {
  const Eneset& es = ed().es;
  Vector3f px, s, w;
  const EnesetWk scr = enemy(1, 100, 50, -300);
  eneset_calc_position(&scr, &px, &s, &w);
  EXPECT_FLOAT_EQ(s.x, 100.0f);
  EXPECT_FLOAT_EQ(s.z, -300.0f);
  EXPECT_FLOAT_EQ(px.x, float(es.scrn_w + 100));
  EXPECT_FLOAT_EQ(px.y, float(es.scrn_h - 50 - 8)) << "8 pixels up for SCREEN";
  Vector3f world;
  ASSERT_TRUE(calc_enepos_screen2world_ext(scr.cp_pos, &world));
  EXPECT_FLOAT_EQ(w.x, world.x);
  const EnesetWk abs = enemy(0, 0, 50, -100);
  eneset_calc_position(&abs, &px, &s, &w);
  EXPECT_NEAR(s.x, 0.0f, 1e-3);
  EXPECT_NEAR(s.y, 0.0f, 1e-3);
  EXPECT_NEAR(s.z, -100.0f, 1e-3);
  EXPECT_NEAR(px.y, float(es.scrn_h), 1e-3);
  Vector3f pl;
  get_player_position(&pl);
  const EnesetWk loc = enemy(2, 1, 2, -30);
  eneset_calc_position(&loc, nullptr, nullptr, &w);
  EXPECT_FLOAT_EQ(w.x, pl.x + 1);
  EXPECT_FLOAT_EQ(w.z, pl.z - 30);
  Vector3f trip(0, 0, 0);
  get_enemy_trip(&trip);
  const EnesetWk glo = enemy(3, 5, 6, -70);
  eneset_calc_position(&glo, nullptr, nullptr, &w);
  EXPECT_FLOAT_EQ(w.x, 5 - trip.x);
  EXPECT_FLOAT_EQ(w.y, 6);
  EXPECT_FLOAT_EQ(w.z, -70 - trip.z);
  const EnesetWk none = enemy(7, 5, 6, -70);
  eneset_calc_position(&none, nullptr, &s, &w);
  EXPECT_EQ(s.lengthSquared() + w.lengthSquared(), 0.0f);
}

TEST_F(EnesetGeometry, MarkersAndTheOffScreenIndicator) {
  struct Case {
    const char* what;
    EnesetWk w;
    int cell;
    int crosses;
  };
  const Case cases[] = {
      {"behind the camera", enemy(0, 0, 50, 100), 8, 0},
      {"above and left", enemy(0, -1000, 1050, -100), 1, 1},
      {"below and right", enemy(0, 1000, -950, -100), 5, 1},
      {"right", enemy(0, 1000, 50, -100), 6, 1},
      {"on the screen", enemy(1, 10, 20, -300), -1, 1},
  };
  for (const Case& c : cases) {
    EnesetCutWk cut{};
    fixtures::eneset_add_enemy(&cut, c.w);
    reset_sprite();
    eneset_disp_enemies(&cut, false);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(ed().indicator[k], k == c.cell ? 1 : 0) << c.what << " cell " << k;
    EXPECT_EQ(int(queued_lines(0xFFFFFF00u).size()), 2 * c.crosses) << c.what;
  }
  // A SCREEN enemy's cross sits 8 pixels above its stored y.
  const Eneset& es = ed().es;
  const std::vector<SprLine> l = queued_lines(0xFFFFFF00u);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NEAR(l[0].y0, float(es.scrn_h - 20 - 8), 1e-3);
  EXPECT_NEAR(l[1].x0, float(es.scrn_w + 10), 1e-3);
  EXPECT_NEAR(std::fabs(l[1].y1 - l[1].y0), 20.0f, 1e-3);
  // The indicator cells: "*" where counted, "O" elsewhere, on their grid.
  texts.clear();
  reset_sprite();
  EnesetCutWk cut{};
  fixtures::eneset_add_enemy(&cut, enemy(0, -1000, 1050, -100));
  eneset_disp_enemies(&cut, false);
  eneset_disp_indicator();
  flush_dbprint_buffer();
  EXPECT_EQ(count_text("*"), 1);
  EXPECT_EQ(count_text("O"), 8);
}

TEST_F(EnesetGeometry, APathIsScaledToTheStartsDistanceFromTheBaseOrigin) {
  EnesetWk w = enemy(0, 30, 50, -400);
  w.pmh_id = 0;
  w.pmh_ply_scl = 2.5f;
  EnesetPmhWk wk;
  const float scale = eneset_init_pmh_play(&w, &wk);
  Matrix4f inv;
  get_base_inv_matrix(&inv);
  Point3f sp;
  inv.transform(Point3f(30, 50, -400), &sp);
  PathMotHandle pmh;
  ASSERT_TRUE(pmh.set(0));
  Vector3f v;
  pmh.get_vector(&v);
  ASSERT_GT(v.length(), 0.0f);
  EXPECT_NEAR(scale, Vector3f(sp.x, sp.y, sp.z).length() / v.length(), 1e-3);
  EXPECT_NEAR(scale * v.length(), wk.sp.length(), 1e-2) << "the vector spans the start's distance";
  struct Case {
    const char* what;
    int original, st, ed, path;
  };
  const Case kept[] = {{"original", 1, -1, -1, 0}, {"start frame", 0, 10, -1, 0}, {"end frame", 0, -1, 90, 0},
                       {"no path", 0, -1, -1, -1}, {"a path of no length", 0, -1, -1, 0}};
  // The loaded path 0, its vector zeroed for the last case (a path that
  // ends where it starts) and put back after.
  PathMotion* rec = const_cast<PathMotion*>(path_motion_manager.get_pmd(0));
  ASSERT_NE(rec, nullptr);
  const PathMotion saved = *rec;
  for (const Case& c : kept) {
    w.attr_original = c.original;
    w.pmh_st_frm = c.st;
    w.pmh_ed_frm = c.ed;
    w.pmh_id = c.path;
    if (c.path == 0 && c.original == 0 && c.st < 0 && c.ed < 0) rec->cx = rec->cy = rec->cz = 0;
    EXPECT_FLOAT_EQ(eneset_init_pmh_play(&w, &wk), 2.5f) << c.what;
  }
  *rec = saved;
}

TEST_F(EnesetGeometry, TheThreeDCursorStays30AheadAndNeverBelowTheGround) {
  struct Case {
    Vector3f eye, rot;
  };
  const Case cases[] = {{{10, 40, 20}, {0.2f, 0.7f, 0}}, {{-5, 80, 0}, {-0.4f, -2.0f, 0}}, {{0, 10, 0}, {-1.2f, 3.0f, 0}}};
  Vector3f trip(0, 0, 0);
  get_enemy_trip(&trip);
  for (const Case& c : cases) {
    fix(c.eye, c.rot);
    EnesetWk w{};
    eneset_calc_point_pos_3d(&w);
    const float dx = w.cp_pos.x - trip.x - c.eye.x, dz = w.cp_pos.z - trip.z - c.eye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 30.0f, 1e-3);
    const float y = c.eye.y + 30.0f * std::tan(c.rot.x);
    EXPECT_NEAR(w.cp_pos.y, y < 0 ? 0.0f : y, 1e-3);
  }
}

// ---- Pictures under the build folder.

int model_puts = 0;
const AcDrawHook kCountPuts = {[](OBJID id, const Matrix4f&) { model_puts += id != OBJ_NULL; },
                               [](OBJID, float, const Matrix4f&) {}, [](const OBJID*, int, float, const Matrix4f&) {}};

std::string picture(const char* name) { return std::string(KZR_BUILD_DIR) + "/" + name; }

// All but the last frame of the pad, then the last one drawn into a picture.
void play_and_shoot(const Pad& p, const char* name) {
  ASSERT_TRUE(PlayHarness::replay(p.b));
  PlayHarness::run(p.n - 1, {}, true);
  ASSERT_TRUE(PlayHarness::screenshot(picture(name)));
}

TEST_F(EnesetRun, PicturesOfTheScreensAndThePlayedPlacement) {
  init_print_output();  // the text drawn, not recorded
  // The enemies' models: resident sets of the game, kept for the process.
  for (OBJSET_INDEX set : {OBJSET_ACENM, OBJSET_ENM})
    if (!is_objset_available(set)) load_objset(set);
  PlayHarness::run(5);
  pause();
  play_and_shoot(Pad().idle(3), "eneset_scn.bmp");
  play(Pad().tap(kKalder));
  play_and_shoot(Pad().tap(kDown).idle(2), "eneset_cut_list.bmp");
  ed().list.cut[1].attr_count = 0;
  play(Pad().tap(kUp).tap(kDown).tap(kKalder));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_SETUP);
  EnesetCutWk& cut = ed().list.cut[1];
  const float spots[][2] = {{-200, 120}, {-60, -90}, {150, 60}, {230, -140}, {0, 160}, {-260, 0}};
  for (int i = 0; i < cut.enemy_num; ++i) {
    EnesetWk& e = cut.enemy[i];
    e.attr_position = 1;
    e.cp_pos = Vector3f(spots[i % 6][0], spots[i % 6][1], -400);
  }
  // The new enemy on its path: the course and the two orientation lines.
  play(Pad().hold(kMenu, 1));
  EnesetWk& w = ed().wk;
  int kind = ENE_ID_F14D;  // a flying kind of the stage, whose model is loaded
  for (int i = 0; i < cut.enemy_num; ++i)
    if (is_eneinfo_attr(cut.enemy[i].ene_id, ENE_INFO_AIR) && cut.enemy[i].ene_id != ENE_ID_EVENT) kind = cut.enemy[i].ene_id;
  w.ene_id = kind;
  w.cp_pos = Vector3f(120, 80, -250);
  w.pmh_id = 1;
  w.use_act_num = 0;
  fixtures::eneset_add_act(&w, fixtures::eneset_act(ENESET_CMD_MISSILE, 4, 1));
  fixtures::eneset_add_act(&w, fixtures::eneset_act(4, 12, 6));
  w.ry = 0.3f;
  play_and_shoot(Pad().hold(kMenu, 4), "eneset_setup.bmp");
  EXPECT_TRUE(ed().course_valid);
  const int placed = cut.enemy_num;
  play(Pad().idle(1));
  ASSERT_EQ(cut.enemy_num, placed + 1);
  // CHANGE on the placed one, its menu open: the flying preview.
  play(Pad().tap(kChange));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_CHANGE);
  Pad sel;
  for (int i = 0; i < placed; ++i) sel.tap(kMissile);
  play(sel.tap(kMenu));
  ASSERT_TRUE(ed().prop_menu.open_selector);
  ASSERT_EQ(ed().prop_menu.sub_cursor, placed);
  play_and_shoot(Pad().idle(34), "eneset_change_preview.bmp");
  EXPECT_GT(ed().es.pmh_cnt, 0.0f) << "the preview frame runs";
  // The kind's model goes to the aircraft drawing every frame of the preview.
  model_puts = 0;
  set_ac_draw_hook(&kCountPuts);
  play(Pad().idle(2), true);
  set_ac_draw_hook(nullptr);
  EXPECT_GT(model_puts, 0);
  // Back out and un-pause: the stage plays the edited placement.
  play(Pad().tap(kMenu).tap(kGun).idle(1));
  ASSERT_EQ(ed().es.mode, ENESET_MODE_MAIN);
  key('p');
  PlayHarness::run(1);
  ASSERT_FALSE(ed().es.open);
  ASSERT_TRUE(get_enescene() == enepack_get_scn());
  PlayHarness::run(150, {}, true);
  ASSERT_TRUE(PlayHarness::screenshot(picture("eneset_played.bmp")));
  set_dbprint_hooks(&kRecord);
}

}  // namespace
