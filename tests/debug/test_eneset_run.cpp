// The enemy placement editor in the running application on stage 0 of the
// placeholder data: pausing opens it over the stage's scene, scripted port-0
// input (a recorded switch file) and keys drive its screens, the debug text
// and sprites it draws are recorded, un-pausing plays the edited placement,
// and "Save" writes the scene's source text.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/pause.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/replay_builder.h"
#include "io/switch.h"
#include "app/main.h"
#include "core/system.h"
#include "mode/game.h"
#include "render/print.h"
#include "render/screen.h"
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
// recorded.
void play(const Pad& p, bool draw = false, const std::function<void(int)>& each = {}) {
  ASSERT_TRUE(PlayHarness::replay(p.b));
  texts.clear();
  PlayHarness::run(p.n, [&](int i) {
    if (each) each(i);
    if (i + 1 < p.n) texts.clear();
  }, draw);
  replay_switch(-1);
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
    if (!PlayHarness::start(std::string(KZR_BUILD_DIR) + "/game")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string rom = PlayHarness::dir() + "/rom";
    ::mkdir(rom.c_str(), 0755);
    ASSERT_TRUE(put_placeholder_enedat(rom));
    init_game_mode_work();
    PlayHarness::begin_game(0, 0);
    PlayHarness::run(2);
    ASSERT_TRUE(is_task_active_tid(TID_ENEMY));
    entry_task_eneset();
    eneset_set_enable(true);
    set_debug_flag(DBGF_DISPLAY);
    set_dbprint_hooks(&kRecord);
  }
  void TearDown() override {
    if (is_pause()) key('p');
    PlayHarness::run(40, {}, true);
    eneset_set_enable(false);
    if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
    init_print_output();
    clr_debug_flag(DBGF_DISPLAY);
    enepack_Init();  // no stage takes the pack after the test
    PlayHarness::end_game();
    PlayHarness::run(2);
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
}

TEST_F(EnesetRun, ListsMoveEveryEleventhFrameAndNumbersEveryFrameAfter20) {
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

TEST_F(EnesetRun, SetupShowsNineItemsChangeSeventeenAndPlacingStopsAt50) {
  pause();
  to_setup(1);
  EnesetCutWk& cut = ed().list.cut[1];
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

TEST_F(EnesetRun, ALaserKindIsRefusedAt256IdsWithTheTwoSecondBlink) {
  pause();
  to_setup(1);
  EnesetCutWk& cut = ed().list.cut[1];
  cut.enemy[0].ene_id = ENE_ID_F14D;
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
  pause();
  to_setup(1);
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
    EXPECT_EQ(apply_eneset_setting(k.value), k.on) << (k.value ? k.value : "null");
    if (THD t = find_task_uid(fourcc("ENST"))) close_task(t);
    eneset_set_enable(false);
    PlayHarness::run(2);
    EXPECT_EQ(is_task_active_uid(fourcc("ENST")), k.on) << (k.value ? k.value : "null");
    EXPECT_EQ(eneset_get_enable(), k.on);
  }
  apply_eneset_setting(nullptr);
}

}  // namespace
