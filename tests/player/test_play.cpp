// The seats in the running application: credit start, continue and the
// in-game tasks, through the play harness.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cabinet/network.h"
#include "core/task.h"
#include "fixtures/play_harness.h"
#include "fixtures/sprite_builder.h"
#include "io/backup.h"
#include "io/credit.h"
#include "io/io.h"
#include "io/io_jvs.h"
#include "io/switch.h"
#include "kxlib/kx_credit.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "player/player.h"
#include "player/relmove.h"
#include "render/aet.h"
#include "render/light.h"
#include "render/sprite.h"
#include "sound/sound.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

// What the seat looked like right after the player task's control, each frame.
struct Seen {
  u32 game;
  i32 stat;
  i32 timer;
  i32 sound;  // last sound requested in the frame, 0 none
};
std::vector<Seen> seen;
SEHD last_handle = nullptr;

// Runs after the player task (priority 5) and before the next frame's.
void watch(void*) {
  const Player* p = get_player(-1);
  SEHD h = get_sound_handle_last();
  i32 code = 0;
  if (h && h != last_handle) code = h->code;
  if (last_handle) release_sound_handle(last_handle);
  last_handle = h;
  seen.push_back({p->game, p->continue_stat, p->continue_timer, code});
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    init_game_mode_work();
    // The main mode machine waits for an entry; a started game lasts while a seat is in it.
    PlayHarness::use_stand_in_game_sequence();
    PlayHarness::run(1);  // the machine's own start
    get_main_mode_work()->mode_req = MM_ENTRY;
    PlayHarness::set_freeplay(false);
    THD t = open_user_task(fourcc("TWCH"), 0, TASK_PRIO_05);
    set_task_func(t, nullptr, watch, nullptr, nullptr);
    PlayHarness::run(2);
    seen.clear();
  }
  void TearDown() override {
    if (PlayHarness::game_tasks_open()) PlayHarness::end_game();
    set_main_mode_env(nullptr);
  }
  // Frames until the current seat's continue state is s (at most max).
  static int frames_until_state(int s, int max) {
    for (int n = 1; n <= max; ++n) {
      PlayHarness::run(1);
      if (get_player(-1)->continue_stat == s) return n;
    }
    return -1;
  }
  static void credit_up(int credits) {
    for (int i = 0; i < 10 && get_credit_num(0) < credits; ++i) {
      PlayHarness::insert_coins(1);
      PlayHarness::run(2);
    }
    ASSERT_GE(get_credit_num(0), credits);
  }
  // A game whose seat has just run out of lives.
  static void out_of_lives() {
    PlayHarness::begin_game(0, 0);
    PlayHarness::run(1);
    ASSERT_TRUE(PlayHarness::game_tasks_open());
    get_player(-1)->remains = 0;
    PlayHarness::run(1);
    ASSERT_EQ(get_player(-1)->game & 0x2u, 0x2u);
    ASSERT_EQ(get_game_mode_work()->mode_req, GAME_MODE_CONTINUE);
  }
  static int count_sound(int code) {
    int n = 0;
    for (const Seen& s : seen) n += s.sound == code;
    return n;
  }
};

TEST_F(Play, AStartInTheCoinFrameIsIgnoredAndTheNextIsAccepted) {
  credit_up(2);
  const int credits = get_credit_num(0);
  // Coin and start in one frame.
  PlayHarness::insert_coins(1);
  PlayHarness::hold_start(true);
  PlayHarness::run(1);
  PlayHarness::hold_start(false);
  EXPECT_TRUE(is_credit_deposit(-1));
  PlayHarness::run(1);
  EXPECT_EQ(get_player(-1)->game, 0u);
  seen.clear();
  PlayHarness::hold_start(true);
  PlayHarness::run(1);
  PlayHarness::hold_start(false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().sound, SE_PLY_START);
  // The started bit lasts until the end of the player task's frame.
  EXPECT_EQ(get_player(-1)->game, 0x01u);
  EXPECT_TRUE(is_player_entering_gamemode());
  PlayHarness::run(1);
  EXPECT_LT(get_credit_num(0), credits + 1);  // one start spent
  get_player(-1)->game = 0;
}

// The start check itself, on the frame's views: it answers the seat mask and 0x21.
TEST_F(Play, TheStartCheckAnswersTheSeatMask) {
  credit_up(1);
  get_main_mode_work()->ctrl = nullptr;  // no mode takes a start: the resident task refuses the press
  PlayHarness::hold_start(true);
  PlayHarness::run(1);
  PlayHarness::hold_start(false);
  Player* p = get_player(-1);
  EXPECT_EQ(p->game, 0u);
  EXPECT_EQ(check_player_game_start(p), 0u);
  get_main_mode_work()->startable = true;
  EXPECT_EQ(check_player_game_start(get_player(1 - p->id)), 0u);  // not this cabinet's seat
  EXPECT_EQ(check_player_game_start(p), u32(p->mid));
  EXPECT_EQ(p->game, 0x21u);
  EXPECT_EQ(check_player_game_start(p), 0u);  // already in a game
  p->game = 0;
  get_main_mode_work()->mode_req = MM_ENTRY;
}

// Nothing in the game calls the addition yet: it is called on the frame's views.
TEST_F(Play, AnAdditionOfLivesStaysBetweenOneAndAHundred) {
  credit_up(3);
  PlayHarness::begin_game(0, 0);
  PlayHarness::run(1);
  Player* p = get_player(-1);
  const struct { int remains, config, after; } cases[] = {{99, 5, 100}, {0, 0, 1}, {2, 3, 5}};
  for (auto c : cases) {
    p->remains = c.remains;
    p->remains_config = c.config;
    EXPECT_EQ(check_player_game_addition(p), 0u);  // no press this frame
    PlayHarness::hold_start(true);
    PlayHarness::run(1);
    PlayHarness::hold_start(false);
    EXPECT_EQ(check_player_game_addition(p), u32(p->mid));
    EXPECT_EQ(p->remains, c.after);
    PlayHarness::run(1);
  }
}

TEST_F(Play, AContinueRunningOutEndsTheGameAfterHalfASecondAndTwentySeconds) {
  out_of_lives();
  seen.clear();
  const int frames = frames_until_state(PLY_CONTINUE_DECLINED, 2000);
  EXPECT_EQ(frames, 30 + 1200 + 1);
  EXPECT_EQ(count_sound(SE_PLY_CONTINUE_TICK), 4);
  // The ticks fall every 2 s in the last 8 s.
  std::vector<int> ticks;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i].sound == SE_PLY_CONTINUE_TICK) ticks.push_back(seen[i].timer);
  EXPECT_EQ(ticks, (std::vector<int>{479, 359, 239, 119}));
  EXPECT_EQ(seen.back().sound, SE_PLY_CONTINUE_NO);
  EXPECT_EQ(get_continue_result(), -1);
  PlayHarness::run(1);
  EXPECT_EQ(get_player(-1)->game, PLY_GAME_OVER);
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_OVER);
  EXPECT_TRUE(is_comm_stat(0x100));
}

TEST_F(Play, ACoinRestartsTheCountdown) {
  out_of_lives();
  ASSERT_GT(frames_until_state(PLY_CONTINUE_COUNT, 100), 0);
  PlayHarness::run(600);
  EXPECT_LT(get_continue_timer(), 700);
  EXPECT_EQ(get_continue_result(), 0);
  PlayHarness::insert_coins(1);
  PlayHarness::run(1);
  EXPECT_EQ(get_continue_timer(), 1199);
  EXPECT_EQ(get_player(-1)->continue_stat, PLY_CONTINUE_COUNT);
}

TEST_F(Play, AnAcceptedContinueReportsPlayTimeWithTheContinueFlag) {
  credit_up(2);
  out_of_lives();
  ASSERT_GT(frames_until_state(PLY_CONTINUE_COUNT, 100), 0);
  PlayHarness::run(120);
  Bookkeep before{};
  get_backup_bookkeep(&before);
  // The answer comes from a recorded switch file: nothing, then start.
  ASSERT_TRUE(PlayHarness::replay(ReplayBuilder().frame(0).frame(0).frame(0x1).frame(0).frame(0)));
  seen.clear();
  PlayHarness::run(5);
  EXPECT_EQ(count_sound(SE_PLY_CONTINUE_YES), 1);
  EXPECT_EQ(get_player(-1)->game, PLY_GAME_IN);
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_LOOP);
  EXPECT_EQ(get_player(-1)->remains, std::max(1, get_player(-1)->remains_config));
  EXPECT_EQ(get_player(-1)->score_work.continue_num, 1);
  Bookkeep after{};
  get_backup_bookkeep(&after);
  EXPECT_EQ(after.NumberOfContinue, before.NumberOfContinue + 1);
  EXPECT_GT(after.TotalPlayTime, before.TotalPlayTime);
  replay_switch(-1);
}

// The words of the frame just drawn: the layouts' placeholder texts and the
// overlay's sign and credit label, by the sprite each is drawn with.
std::multiset<std::string> drawn_words() {
  std::map<u32, std::string> word = {{0x20138, "INSERT COIN"}, {0x20139, "INSERT COIN"},
                                     {0x2013A, "PRESS START BUTTON"}, {0x20057, "CREDIT"},
                                     {0x20058, "FREE PLAY"}};
  const std::vector<std::string>& texts = fixtures::placeholder_layout_texts();
  for (const fixtures::DbEntry& e :
       fixtures::sprite_set_names(fixtures::placeholder_sprite_set(SPR_COMMON), SPR_COMMON))
    for (size_t t = 0; t < texts.size(); ++t)
      if (e.name == "common_text_" + std::to_string(t)) word[u32(e.value)] = texts[t];
  std::multiset<std::string> out;
  for (int prio = 0; prio < SPR_PRIO_MAX; ++prio)
    for (int i = 0; i < get_sprite_queue_size(prio); ++i)
      if (auto w = word.find(get_sprite_queue_entry(prio, i)->args.id); w != word.end()) out.insert(w->second);
  return out;
}

// Draws frames and reads the words of the last two, each as often as the
// frame that shows it most has it: the blinking press-start sign is wholly
// transparent, and so not drawn at all, in one frame of each blink.
std::multiset<std::string> draw_and_read_words(int frames) {
  std::map<std::string, size_t> most;
  PlayHarness::run(
      frames,
      [&most, frames](int i) {
        if (i < frames - 2) return;
        const std::multiset<std::string> words = drawn_words();
        for (const std::string& w : words) most[w] = std::max(most[w], words.count(w));
      },
      true);
  std::multiset<std::string> out;
  for (const auto& [w, n] : most)
    for (size_t k = 0; k < n; ++k) out.insert(w);
  return out;
}

// The operator's free-play setting in the credit library, kept over its data.
void set_operator_free_play(bool on) {
  KX_CREDIT_CONFIG c;
  KX_CREDIT_DATA d;
  KX_CREDIT_BOOKKEEPING b;
  kxCreditLoadConfig(&c);
  kxCreditLoadData(&d);
  kxCreditLoadBookkeeping(&b);
  c.Operation = on ? 1 : 0;
  kxCreditExit();
  ASSERT_EQ(kxCreditInit(&c, &d, &b), 0);
  set_jvs_credit_distribution();
}

// The continue in free play (by "-free" or by the operator's setting) and in
// coin play, through the player's countdown, the continue screen and the
// information overlay: in free play continuing is possible at once, START
// takes it, the words say FREE PLAY and ask for nothing, and no credit is
// spent (a banked one neither); in coin play without a credit the words ask
// for a coin once and START takes nothing; with one, START takes it and
// spends it. The answer: START or the gun, on YES where the cursor starts or
// after moving it to NO. START on NO takes nothing and spends nothing; the
// gun on YES takes the continue as START does, and without the credit says
// so with its own sound; the gun on NO gives up.
TEST_F(Play, TheContinueIsFreeInFreePlayAndTakesACreditInCoinPlay) {
  constexpr int kYes = SE_PLY_CONTINUE_YES, kNo = SE_PLY_CONTINUE_NO, kNoCredit = SE_PLY_CONTINUE_NO_CREDIT;
  // The buttons as a recording of port 0 holds them (raw bits).
  constexpr u32 kStart = 0x1, kRight = 0x100, kGun = 0x200;
  const struct {
    const char* what;
    bool flag, operator_free;
    int credits;    // credits in before the continue
    bool possible;  // continuing is possible: the active prompt, START takes it
    const char* line;
    bool on_no;  // the cursor moved to NO before the answer
    u32 press;   // the answer: kStart or kGun
    int sound;   // the answer's sound (kYes, kNo, kNoCredit), 0 none
    int result;  // 1 continued, 0 still counting down, -1 gave up
    int spent;
  } cases[] = {
      {"coin play, no credit", false, false, 0, false, "CREDIT", false, kStart, 0, 0, 0},
      {"-free, no credit", true, false, 0, true, "FREE PLAY", false, kStart, kYes, 1, 0},
      {"the operator's free play, no credit", false, true, 0, true, "FREE PLAY", false, kStart, kYes, 1, 0},
      {"coin play, a credit", false, false, 1, true, "CREDIT", false, kStart, kYes, 1, 1},
      {"-free, a banked credit", true, false, 1, true, "FREE PLAY", false, kStart, kYes, 1, 0},
      {"coin play, a credit, START on NO", false, false, 1, true, "CREDIT", true, kStart, 0, 0, 0},
      {"-free, START on NO", true, false, 0, true, "FREE PLAY", true, kStart, 0, 0, 0},
      {"coin play, no credit, the gun on YES", false, false, 0, false, "CREDIT", false, kGun, kNoCredit, 0, 0},
      {"coin play, a credit, the gun on YES", false, false, 1, true, "CREDIT", false, kGun, kYes, 1, 1},
      {"-free, the gun on YES", true, false, 0, true, "FREE PLAY", false, kGun, kYes, 1, 0},
      {"coin play, a credit, the gun on NO", false, false, 1, true, "CREDIT", true, kGun, kNo, -1, 0},
      {"coin play, no credit, the gun on NO", false, false, 0, false, "CREDIT", true, kGun, kNo, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayHarness::set_freeplay(c.flag);
    set_operator_free_play(c.operator_free);
    if (c.credits) credit_up(c.credits);
    ASSERT_EQ(get_credit_num(0), c.credits);
    out_of_lives();
    get_game_mode_work()->mode = GAME_MODE_CONTINUE;
    start_show_continue();
    for (int i = 0; i < 200 && !(get_show_continue_work() && get_show_continue_work()->stat == 1); ++i)
      PlayHarness::run(1);
    ASSERT_NE(get_show_continue_work(), nullptr);
    ASSERT_EQ(get_show_continue_work()->stat, 1) << "the prompt is in";
    const std::multiset<std::string> words = draw_and_read_words(20);
    const GMSB_Continue* w = get_show_continue_work();
    EXPECT_EQ(bool(w->index), c.possible);
    EXPECT_EQ(w->aetblk[5].flag != 0, c.possible) << "the white text";
    EXPECT_EQ(w->aetblk[2].flag != 0, c.possible) << "the active cursor";
    EXPECT_EQ(w->aetblk[6].flag != 0, !c.possible) << "the grey text";
    EXPECT_EQ(w->select, 0) << "the cursor starts on YES";
    EXPECT_EQ(words.count("INSERT COIN"), c.possible ? 0u : 1u) << "a coin asked for once, or not at all";
    EXPECT_EQ(words.count("PRESS START BUTTON"), c.possible ? 1u : 0u) << "START named only where it works";
    EXPECT_EQ(words.count(c.line), 1u) << "the credit line";
    EXPECT_EQ(words.count(c.flag || c.operator_free ? "CREDIT" : "FREE PLAY"), 0u);
    seen.clear();
    if (c.on_no) {
      ASSERT_TRUE(PlayHarness::replay(ReplayBuilder().frame(kRight).frame(0)));
      PlayHarness::run(2);
      EXPECT_EQ(count_sound(SE_PLY_CONTINUE_SELECT), 1);
      EXPECT_EQ(get_show_continue_work()->select, 1) << "the cursor on NO";
    }
    ASSERT_TRUE(PlayHarness::replay(ReplayBuilder().frame(c.press).frame(0)));
    PlayHarness::run(4);
    replay_switch(-1);
    for (const int sound : {kYes, kNo, kNoCredit})
      EXPECT_EQ(count_sound(sound), sound == c.sound ? 1 : 0) << sound;
    EXPECT_EQ(get_continue_result(), c.result);
    if (c.result == 1) {
      // The prompt plays its end before the game goes on.
      for (int i = 0; i < 200 && get_player(-1)->game != PLY_GAME_IN; ++i) PlayHarness::run(1);
      EXPECT_EQ(get_player(-1)->game, PLY_GAME_IN);
      EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_LOOP);
    } else if (c.result == 0) {
      EXPECT_EQ(get_player(-1)->continue_stat, PLY_CONTINUE_COUNT) << "the answer takes nothing";
    } else {
      for (int i = 0; i < 200 && get_player(-1)->game != PLY_GAME_OVER; ++i) PlayHarness::run(1);
      EXPECT_EQ(get_player(-1)->game, PLY_GAME_OVER);
      EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_OVER);
    }
    EXPECT_EQ(get_credit_num(0), c.credits - c.spent);
    endup_show_continue();
    PlayHarness::run(1);
    PlayHarness::end_game();
    get_game_mode_work()->mode = -1;
    clear_credit();  // what the answer left, counted in the next frame
    PlayHarness::run(1);
  }
  set_operator_free_play(false);
  PlayHarness::set_freeplay(false);
}

TEST_F(Play, AllClearedGivesStateFiveThenGameClear) {
  PlayHarness::begin_game(0, 0);
  PlayHarness::run(1);
  get_game_mode_work()->flag |= GMW_FLAG_CLEAR_ALL;
  get_player(-1)->remains = 0;
  const int req = get_game_mode_work()->mode_req;
  PlayHarness::run(2);
  EXPECT_EQ(get_player(-1)->continue_stat, PLY_CONTINUE_ALL_CLEAR);
  EXPECT_EQ(get_game_mode_work()->mode_req, req) << "nothing requested";
  get_game_mode_work()->mode = GAME_MODE_CONTINUE;
  PlayHarness::run(1);
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_CLEAR);
}

TEST_F(Play, TheGameTasksOpenAndCloseWithTheGame) {
  const int layouts = get_aet_player_count();
  PlayHarness::begin_game(6, 3);
  EXPECT_EQ(get_game_level(), 3);
  PlayHarness::run(1, {}, true);
  ASSERT_TRUE(PlayHarness::game_tasks_open());
  Player* p = get_player(-1);
  const LightID light = p->light_id;
  ASSERT_NE(light, LIGHT_ID_NON);
  EXPECT_GT(get_aet_player_count(), layouts);
  p->pos = Vector3f(2, 50, -400);
  PlayHarness::run(3, {}, true);
  Vector3f v;
  get_base_position(&v);
  EXPECT_EQ(v.z, -400.0f);
  EXPECT_EQ(get_base_matrix(nullptr)->m23, -400.0f);
  // The flight step's speed feeds the base frame.
  get_base_speed(&v);
  ASSERT_LT(p->spd.z, 0.0f);
  EXPECT_EQ(v.z, p->spd.z);
  // Over a valley every kind but the enemies stands still in the world.
  get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, &v);
  EXPECT_EQ(v.z, -p->spd.z);
  // Play time counts in microseconds while the seat is in the game and is
  // reported, without the continue flag, when the game ends.
  EXPECT_GE(p->game_time, 4u * 16000u);
  Bookkeep before{};
  get_backup_bookkeep(&before);
  PlayHarness::end_game();
  Bookkeep after{};
  get_backup_bookkeep(&after);
  EXPECT_EQ(after.NumberOfGames, before.NumberOfGames + 1);
  EXPECT_EQ(after.NumberOfContinue, before.NumberOfContinue);
  EXPECT_EQ(p->game_time_start, 0xFFFFFFFFu);
  EXPECT_FALSE(PlayHarness::game_tasks_open());
  EXPECT_EQ(get_aet_player_count(), layouts);
  EXPECT_EQ(get_light_status(light) & LIGHT_STAT_ALLOCATED, 0);
  EXPECT_EQ(p->game, 0u);
}

}  // namespace
