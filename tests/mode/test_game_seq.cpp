// The game sequence frame by frame, with the stand-in screens and fakes for
// the seat, the link and the in-game tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <vector>

#include "cabinet/cabinet.h"
#include "core/file.h"
#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "io/backup.h"
#include "mode/game.h"
#include "mode/game_env.h"
#include "mode/name_entry.h"
#include "mode/observer.h"
#include "mode/ranking.h"
#include "player/player.h"
#include "player/score.h"
#include "render/aetctrl.h"
#include "render/sprite.h"

namespace {

// One fake cabinet's partner and seat.
struct Fakes {
  bool cabinet = false, link = false;
  bool acceptable = false;
  u32 own = 0, others = 0;
  int partner_stage = 0, partner_id = 0, partner_next = -1;
  std::vector<int> task_first_frame;  // frame each fake in-game task first ran
  int machine = 0, color = 0;         // what the aircraft select chooses
  int select_reported = -1;
  int frame = 0;
  int autoconnect = -1;  // the link's auto-connect as last set (-1 never)
  u32 check_mode = 0;    // the seat's check modes
  int unfasten_cleared_in = -1;  // the step that cleared the unfasten message by name
  int smcp_exits = 0;    // exit-game states asked of the motion simulator
};
Fakes fk;

struct GameTask {
  int index;
};
void game_task_ctrl(void* p) {
  auto* t = static_cast<GameTask*>(p);
  if (fk.task_first_frame[size_t(t->index)] < 0) fk.task_first_frame[size_t(t->index)] = fk.frame;
}
void open_fake_tasks(u32 attr) {
  fk.task_first_frame.assign(16, -1);
  for (int i = 0; i < 16; ++i) {
    THD t = open_user_task(fourcc('G', 'T', 'K', char('A' + i)), int(sizeof(GameTask)), TASK_PRIO_06);
    static_cast<GameTask*>(get_task_work(t))->index = i;
    set_task_func(t, nullptr, game_task_ctrl, nullptr, nullptr);
    set_task_attribute(t, attr);
  }
}

// The aircraft select: the seat's choice, reported from a screen task.
void select_ctrl(void*) {
  get_player(-1)->machine_id = fk.machine;
  set_player_machine_color(-1, fk.color);
  if (progress_game_sequence(GAME_MODE_SELECT)) fk.select_reported = fk.frame;
  close_task_myself();
}

// The sequence's own screens as stand-ins: each reports its step a few
// frames after it opens; loading, the hangar and continue show nothing.
struct StandIn {
  int step, left;
};
void stand_in_ctrl(void* p) {
  auto* w = static_cast<StandIn*>(p);
  if (--w->left > 0) return;
  progress_game_sequence(w->step);
  close_task_myself();
}
void open_stand_in(int step, int frames) {
  THD t = open_user_task(fourcc("FSCR"), int(sizeof(StandIn)), TASK_PRIO_06);
  *static_cast<StandIn*>(get_task_work(t)) = StandIn{step, frames};
  set_task_func(t, nullptr, stand_in_ctrl, nullptr, nullptr);
}

GameSeqEnv make_env() {
  GameSeqEnv e = game_seq_default_env();
  e.start_game_warning = [] { open_stand_in(GAME_MODE_WARNING, 1); };
  e.start_entry_wait = [] { open_stand_in(GAME_MODE_ENTRY_WAIT, 1); };
  e.start_show_game_loading = e.endup_show_game_loading = [] {};
  e.start_show_game_waiting = e.endup_show_game_waiting = [] {};
  e.is_show_game_waiting = [] { return false; };
  e.start_show_continue = e.endup_show_continue = [] {};
  e.start_show_gameover = [] { open_stand_in(GAME_MODE_OVER, 120); };
  e.endup_show_gameover = [] {
    if (THD t = find_task_uid(fourcc("FSCR"))) close_task(t);
  };
  e.start_show_password = [] { open_stand_in(GAME_MODE_PASSWORD, 1); };
  e.start_ranking = [](int) { open_stand_in(GAME_MODE_RANKING, 30); };
  e.update_score_ranking = [] {};
  e.entry_task_machine_select = [] {
    THD t = open_user_task(fourcc("FSEL"), 0, TASK_PRIO_06);
    set_task_func(t, nullptr, select_ctrl, nullptr, nullptr);
  };
  e.entry_task_playmode_select = [] {
    set_game_link_enable(fk.link);
    progress_game_sequence(GAME_MODE_PLAYMODE_SELECT);
  };
  e.open_game_tasks = open_fake_tasks;
  e.is_cabinet_available = [] { return fk.cabinet; };
  e.set_cabinet_check_mode = [](u32 b) { fk.check_mode |= b; };
  e.clr_cabinet_check_mode = [](u32 b) {
    if (b & CABINET_CHECK_UNFASTEN_MSG) fk.unfasten_cleared_in = get_game_mode();
    fk.check_mode = b ? fk.check_mode & ~b : 0;
  };
  e.smcp_cabinet_exit_game = [] { ++fk.smcp_exits; };
  e.set_network_auto_connect = [](bool on) { fk.autoconnect = on; };
  e.is_network_enable = [] { return fk.link; };
  e.is_link_available = [] { return fk.link; };
  e.is_comm_game = [] { return fk.link; };
  e.is_comm_game_acceptable = [] { return fk.acceptable; };
  e.set_comm_stat = [](u32 b) { fk.own = b ? fk.own | b : 0; };
  e.clr_comm_stat = [](u32 b) { fk.own &= ~b; };
  e.is_comm_stat = [](u32 b) { return (fk.own & b) != 0; };
  e.is_comm_stat_others = [](u32 b) { return fk.link && (fk.others & b) != 0; };
  e.get_comm_stage = [] { return fk.partner_stage; };
  e.get_comm_stage_id = [] { return fk.partner_id; };
  e.get_comm_stage_id_next = [] { return fk.partner_next; };
  return e;
}

class GameSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    init_pause();
    init_task(nullptr, nullptr);
    init_file_manager();
    entry_task_file_manager();
    fk = Fakes{};
    static GameSeqEnv env = make_env();
    set_game_seq_env(&env);
    init_player_for_game();
  }
  void TearDown() override {
    dest_task();
    set_game_seq_env(nullptr);
    exit_player_for_game();
  }
  void start() {
    init_game_mode_work();
    entry_task_game_mode();
  }
  // One frame; each step change is recorded with its frame.
  void frame() {
    ++fk.frame;
    ctrl_task();
    execute_file_process();
    const int m = get_game_mode();
    if (steps.empty() || steps.back() != m) {
      steps.push_back(m);
      at.push_back(fk.frame);
    }
  }
  bool run_to(int step, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      frame();
      if (get_game_mode() == step) return true;
      if (!is_game_mode_active()) return false;
    }
    return false;
  }
  int frame_of(int step) const {
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i] == step) return at[i];
    return -1;
  }
  std::vector<int> steps, at;
};

TEST_F(GameSequence, ASingleGameFromInitThroughContinueAndGameOverToExit) {
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOOP));
  change_game_mode(GAME_MODE_CONTINUE);
  ASSERT_TRUE(run_to(GAME_MODE_CONTINUE));
  EXPECT_TRUE(is_game_disable_mask(GAME_DISABLE_CONTINUE));
  change_game_mode(GAME_MODE_OVER);
  ASSERT_TRUE(run_to(GAME_MODE_OVER));
  EXPECT_FALSE(is_game_disable_mask(GAME_DISABLE_CONTINUE));
  EXPECT_TRUE(is_game_disable_mask(GAME_DISABLE_GAMEOVER));
  for (int i = 0; i < 400 && is_game_mode_active(); ++i) frame();
  EXPECT_FALSE(is_game_mode_active());
  EXPECT_EQ(steps, (std::vector<int>{GAME_MODE_INIT, GAME_MODE_SELECT, GAME_MODE_LOADING, GAME_MODE_START,
                                     GAME_MODE_LOOP, GAME_MODE_CONTINUE, GAME_MODE_OVER, GAME_MODE_EXIT}));
  // The select screen reports in the frame it opened (frame N, it runs after
  // the sequence); the sequence reads it in N+1 and LOADING begins in N+2.
  EXPECT_EQ(fk.select_reported, frame_of(GAME_MODE_SELECT));
  EXPECT_EQ(frame_of(GAME_MODE_LOADING) - fk.select_reported, 2);
  EXPECT_GE(frame_of(GAME_MODE_START) - frame_of(GAME_MODE_LOADING), 7 * 60) << "loading lasts 7 s at least";
  EXPECT_FALSE(get_player(-1)->game) << "the seat's game ended";
}

// The link's auto-connect is off for the game's length; game over leaves
// the seat's unfasten message behind; every end of a game, an aborted one
// too, asks the motion simulator for its exit-game state.
TEST_F(GameSequence, TheGameHoldsAutoConnectOffAndEveryEndLeavesTheSimulatorAndTheSeatClean) {
  start();
  frame();
  EXPECT_EQ(fk.autoconnect, 0);
  ASSERT_TRUE(run_to(GAME_MODE_LOOP));
  change_game_mode(GAME_MODE_OVER);
  ASSERT_TRUE(run_to(GAME_MODE_OVER));
  EXPECT_TRUE(fk.check_mode & CABINET_CHECK_UNFASTEN_MSG);
  const int at_over = fk.smcp_exits;
  EXPECT_EQ(at_over, 1);
  ASSERT_TRUE(run_to(GAME_MODE_EXIT, 400));
  EXPECT_FALSE(fk.check_mode & CABINET_CHECK_UNFASTEN_MSG);
  // Game over's own exit clears it, not only the exit step's clear of all.
  EXPECT_EQ(fk.unfasten_cleared_in, GAME_MODE_OVER) << "cleared as game over ends";
  for (int i = 0; i < 100 && is_game_mode_active(); ++i) frame();
  ASSERT_FALSE(is_game_mode_active());
  frame();  // the closed task is destroyed
  EXPECT_EQ(fk.autoconnect, 1);
  EXPECT_EQ(fk.smcp_exits, 2);

  fk = Fakes{};
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOOP));
  abort_game_mode();
  for (int i = 0; i < 100 && is_game_mode_active(); ++i) frame();
  ASSERT_FALSE(is_game_mode_active());
  frame();
  EXPECT_EQ(fk.smcp_exits, 1) << "an aborted game leaves the simulator's game too";
  EXPECT_EQ(fk.autoconnect, 1);
}

// From this cabinet's clear of the last stage on, the game knows whether the
// partner is in the team's result: in while it flies (0x8 with 0x20), for
// good once it has cleared all too (0x8 with 0x100000, at its game over
// too), out once it showed neither; what was known holds while the link is
// down. The team's row waits for it until its entry has ended (0x400), it
// ended its game without one or left it.
TEST_F(GameSequence, FromTheLastClearTheTeamKnowsItsPartnerAndWaitsForItsName) {
  struct Phase {
    bool link;
    u32 others;
    bool partner, waiting;
  };
  const struct {
    const char* what;
    std::vector<Phase> phases;
  } cases[] = {
      {"clears, enters its name, ends",
       {{true, 0x8 | 0x20, true, true},
        {true, 0x8 | 0x20 | 0x100000 | 0x200, true, true},
        {true, 0x8 | 0x20 | 0x100000 | 0x200 | 0x400, true, false},
        {true, 0x8 | 0x100000 | 0x100 | 0x200 | 0x400, true, false},
        {true, 0, true, false}}},
      {"gives up at the continue", {{true, 0x8 | 0x20, true, true}, {true, 0x8 | 0x100, false, false}}},
      {"not ranked: its game over without an entry",
       {{true, 0x8 | 0x20 | 0x100000, true, true}, {true, 0x8 | 0x100000 | 0x100, true, false}}},
      {"the link down at the clear, then back",
       {{false, 0x8 | 0x20, false, false}, {true, 0x8 | 0x20 | 0x100000 | 0x200, true, true}}},
      {"lost after the clear: held and waited for",
       {{true, 0x8 | 0x20, true, true}, {false, 0, true, true}, {true, 0x8 | 0x100000 | 0x400, true, false}}},
      {"gone before the clear", {{true, 0x1, false, false}}},
  };
  for (const auto& c : cases) {
    fk = Fakes{};
    fk.link = true;
    start();
    ASSERT_TRUE(run_to(GAME_MODE_LOOP)) << c.what;
    fk.others = 0x8 | 0x20;
    frame();
    EXPECT_FALSE(is_game_team_partner()) << c.what << ": nothing judged before the last clear";
    set_game_clear_all(0);
    for (size_t n = 0; n < c.phases.size(); ++n) {
      fk.link = c.phases[n].link;
      fk.others = c.phases[n].others;
      frame();
      EXPECT_EQ(is_game_team_partner(), c.phases[n].partner) << c.what << " " << n;
      EXPECT_EQ(is_game_team_waiting(), c.phases[n].waiting) << c.what << " " << n;
    }
    abort_game_mode();
    for (int i = 0; i < 5 && is_game_mode_active(); ++i) frame();
    ASSERT_FALSE(is_game_mode_active());
    frame();
  }
}

// A link that went down drops the partner's seat; once it is back both
// count each other again.
TEST_F(GameSequence, ALinkedSeatDroppedByALostLinkCountsAgainWhenItIsBack) {
  fk.link = true;
  fk.acceptable = true;  // the partner's game runs: this cabinet asks to be counted
  fk.others = 0x1 | 0x8 | 0x1000;
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOOP));
  fk.acceptable = false;
  fk.others = 0x1 | 0x8 | 0x20 | 0x4000;
  frame();
  EXPECT_TRUE(fk.own & 0x4000);
  EXPECT_EQ(get_game_mode_work()->entry_count, 2);
  fk.link = false;
  frame();
  frame();
  EXPECT_EQ(get_game_mode_work()->entry_count, 1);
  EXPECT_TRUE(is_game_single());
  fk.link = true;
  fk.others = 0x1 | 0x8 | 0x20;  // the partner dropped this seat too
  frame();
  EXPECT_TRUE(fk.own & 0x4000) << "this cabinet asks again";
  fk.others |= 0x4000;  // and the partner counts it
  frame();
  EXPECT_EQ(get_game_mode_work()->entry_count, 2);
  EXPECT_FALSE(is_game_single());
}

TEST_F(GameSequence, AMovingCabinetPassesTheWarningAndALinkThePlayModeSelect) {
  const struct {
    bool cabinet, link;
    std::vector<int> road;
  } cases[] = {
      {true, false, {GAME_MODE_INIT, GAME_MODE_WARNING, GAME_MODE_SELECT}},
      // Linked play chosen: the entry wait comes before the select.
      {false, true, {GAME_MODE_INIT, GAME_MODE_PLAYMODE_SELECT, GAME_MODE_ENTRY_WAIT, GAME_MODE_SELECT}},
      {true, true,
       {GAME_MODE_INIT, GAME_MODE_WARNING, GAME_MODE_PLAYMODE_SELECT, GAME_MODE_ENTRY_WAIT, GAME_MODE_SELECT}},
  };
  for (const auto& c : cases) {
    fk.cabinet = c.cabinet;
    fk.link = c.link;
    steps.clear();
    at.clear();
    start();
    ASSERT_TRUE(run_to(GAME_MODE_SELECT, 50));
    EXPECT_EQ(steps, c.road) << c.cabinet << c.link;
    abort_game_mode();
    for (int i = 0; i < 5 && is_game_mode_active(); ++i) frame();
    EXPECT_FALSE(is_game_mode_active());
  }
}

// The real opening of the in-game tasks, their bodies stood in for (this
// sequence has no stage to play): which tasks open, in which order, with the
// attribute, and the frame each first runs.
struct Opened {
  const task_t* entry;
  int id;
  u32 uid, flag;
  int first_init = -1, first_ctrl = -1;
};
std::vector<Opened> opened;
int opened_frame = -1;
Opened* opened_of(THD t) {
  for (Opened& o : opened)
    if (o.entry == get_task_entry(t)) return &o;
  return nullptr;
}
void opened_init(void*) {
  if (Opened* o = opened_of(get_task_current()); o && o->first_init < 0) o->first_init = fk.frame;
}
void opened_ctrl(void*) {
  if (Opened* o = opened_of(get_task_current()); o && o->first_ctrl < 0) o->first_ctrl = fk.frame;
}
void open_real_tasks(u32 attr) {
  const task_t* self = get_task_entry(get_task_current());
  const task_t* last = self->lastchild;
  open_game_tasks(attr);
  opened_frame = fk.frame;
  for (const task_t* c = last ? last->sibling : self->child; c; c = c->sibling) {
    opened.push_back({c, c->id, c->uid, c->flag});
    const THD t = c->id == TID_USER ? find_task_uid(c->uid) : find_task_tid(c->id);
    // A task its entry has already initialised keeps its own end.
    set_task_func_ctrl(t, opened_ctrl);
    set_task_func_disp(t, nullptr);
    if (c->flag & TASK_FLAG_INIT_PENDING) {
      set_task_func_init(t, opened_init);
      set_task_func_dest(t, nullptr);
    }
  }
}

TEST_F(GameSequence, TheInGameTasksOpenInOrderAndRunAFrameLate) {
  static GameSeqEnv e = make_env();
  e.open_game_tasks = open_real_tasks;
  set_game_seq_env(&e);
  opened.clear();
  start();
  ASSERT_TRUE(run_to(GAME_MODE_START));
  ASSERT_TRUE(run_to(GAME_MODE_LOOP, 10));
  frame();
  // The sixteen in their order; the tasks their entries open along with
  // them (the shock waves, the sky, ...) are left out.
  const u32 kOrder[] = {TID_OSO,   TID_PARTICLE, TID_EFFECT, TID_OBSERVER, fourcc("PLCT"), fourcc("GMCM"),
                        TID_SCORE, TID_AUTOSCENE, TID_SCENE, TID_ENEMY,    TID_EVENT,      TID_CAPTION,
                        TID_SIGHT, TID_ARMS,      TID_BULLET, fourcc("BRMV")};
  std::vector<u32> order;
  std::vector<const Opened*> named;
  for (const Opened& o : opened)
    if (std::find(std::begin(kOrder), std::end(kOrder), o.uid) != std::end(kOrder)) {
      order.push_back(o.uid);
      named.push_back(&o);
    }
  EXPECT_EQ(order, std::vector<u32>(std::begin(kOrder), std::end(kOrder)));
  for (const Opened* o : named) {
    EXPECT_TRUE(o->flag & TASK_FLAG_HOLD) << std::hex << o->uid << ": opened waitable";
    EXPECT_NE(o->first_init, opened_frame) << std::hex << o->uid;
    EXPECT_EQ(o->first_ctrl, opened_frame + 1) << std::hex << o->uid << ": runs from the next frame";
  }
}

TEST_F(GameSequence, CommonSetsByMachineAndColourComeBackAfterTheGame) {
  struct Case {
    int machine, color;
    u32 load, release;
  } cases[] = {
      {0, 0, (1u << 3) | (1u << 4), (1u << 1) | (1u << 2)},
      {0, 2, 1u << 4, (1u << 1) | (1u << 2)},  // colour 2 has no set of its own
      {2, 3, (1u << 8) | (1u << 10), (1u << 0) | (1u << 2)},
      {1, 1, (1u << 12) | (1u << 13), (1u << 0) | (1u << 1)},
  };
  for (const Case& c : cases) {
    fk.machine = c.machine;
    fk.color = c.color;
    start();
    ASSERT_TRUE(run_to(GAME_MODE_START));
    EXPECT_EQ(get_game_mode_work()->common_data_load_flag, c.load) << c.machine << "/" << c.color;
    EXPECT_EQ(get_game_mode_work()->common_data_free_flag, c.release) << c.machine << "/" << c.color;
    change_game_mode(GAME_MODE_OVER);
    ASSERT_TRUE(run_to(GAME_MODE_EXIT, 400));
    EXPECT_EQ(get_game_mode_work()->common_data_free_flag, 0u) << "GAMEOVER loads the released sets back";
    for (int i = 0; i < 5 && is_game_mode_active(); ++i) frame();
    ASSERT_FALSE(is_game_mode_active());
  }
}

// LOADING (step 1) and GAMEOVER (submode 65) walk the common set table one
// row a frame, a row with a load waiting for it.
TEST_F(GameSequence, TheCommonSetTableIsWalkedOneRowAFrame) {
  fk.machine = 0;
  fk.color = 0;
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOADING));
  const GameModeWork* g = get_game_mode_work();
  int last = g->load_index, rows = 0;
  for (int i = 0; i < 600 && g->progress <= 2; ++i) {
    frame();
    EXPECT_LE(g->load_index - last, 1) << "frame " << i;
    rows = std::max(rows, g->load_index);
    last = g->load_index;
  }
  EXPECT_EQ(rows, 15);
  ASSERT_TRUE(run_to(GAME_MODE_START));
  ASSERT_NE(g->common_data_free_flag, 0u);
  change_game_mode(GAME_MODE_OVER);
  ASSERT_TRUE(run_to(GAME_MODE_OVER));
  last = g->load_index;
  int frames = 0;
  for (int i = 0; i < 400 && g->submode != 67; ++i, ++frames) {
    frame();
    EXPECT_LE(g->load_index - last, 1) << "frame " << i;
    last = g->load_index;
  }
  EXPECT_EQ(g->submode, 67);
  EXPECT_GE(frames, 15);
}

// After the ending the in-game tasks are closed, the score task with them:
// the name entry and the board that follows still show this seat's own
// points, downs, honours, place and list, alone and in a team. The stored
// rows above put the result at place 9 (8 from 0) of either list.
TEST_F(GameSequence, TheNameEntryAndTheBoardAfterTheEndingShowTheSeatsOwnResult) {
  static GameSeqEnv env = [] {
    GameSeqEnv e = make_env();
    e.open_game_tasks = [](u32 attr) {
      open_fake_tasks(attr);
      entry_task_score(attr);
    };
    e.update_score_ranking = update_score_ranking;
    e.start_ranking = start_ranking;
    return e;
  }();
  set_game_seq_env(&env);
  Ranking stored{};
  for (int i = 0; i < 20; ++i) {
    stored.score[i].points = stored.score_team[i].points = u32(20 - i) * 100000;
    stored.score[i].state = 1;
    stored.score_team[i].state = 2;
  }
  for (const bool team : {false, true}) {
    SCOPED_TRACE(team ? "team" : "solo");
    set_backup_ranking(&stored);
    fk = Fakes{};
    fk.link = team;
    init_score(0);
    init_score(1);  // as each seat's game start makes them
    start();
    ASSERT_TRUE(run_to(GAME_MODE_LOOP));
    frame();  // the in-game tasks run a frame late
    const int me = get_current_player(), partner = 1 - me;
    add_score_points(-1, team ? 800000 : 1234560);
    for (int i = 0; i < 37; ++i) add_score_hits(-1);
    if (team) {
      // The partner's figures as its link record brings them; it flies on.
      get_player(partner)->score_work.points = 434560;
      get_player(partner)->score_work.total_hits = 21;
      fk.others = 0x1 | 0x8 | 0x20 | 0x400;
    }
    set_game_clear_all(0);
    ASSERT_TRUE(run_to(GAME_MODE_CLEAR, 10));
    progress_game_sequence(GAME_MODE_CLEAR);
    ASSERT_TRUE(run_to(GAME_MODE_ENDING, 10));
    progress_game_sequence(GAME_MODE_ENDING);
    ASSERT_TRUE(run_to(GAME_MODE_NAME_ENTRY, 10));
    frame();
    EXPECT_FALSE(is_score_task_active()) << "the ending closed the in-game tasks";
    const NameEntryWork* ne = get_name_entry_work();
    ASSERT_NE(ne, nullptr);
    EXPECT_EQ(ne->rank_point, 1234560);
    EXPECT_EQ(ne->rank_downed, team ? 58 : 37);
    EXPECT_EQ(ne->rank_pos, 8);
    EXPECT_EQ(ne->playmode, team ? 1 : 0) << "the list's plate";
    i8 honor[8];
    const int honor_num = get_score_honor(-1, honor);
    EXPECT_EQ(ne->honor_num, honor_num);
    EXPECT_GT(honor_num, 0) << "no aircraft lost, no ground hit";
    ASSERT_TRUE(run_to(GAME_MODE_RANKING, 2000)) << "the entry times out";
    frame();
    RankingWork* board = get_ranking_work();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->st_mode, team ? 1 : 0);
    EXPECT_EQ(board->grade, 8) << "the board highlights the seat's place";
    int own = 0;
    for (const RankBase& r : board->base) {
      if (!(r.flags & RANKB_OWN)) continue;
      ++own;
      EXPECT_EQ(r.grade, 8);
      EXPECT_EQ(r.score.points, 1234560u);
      EXPECT_EQ(r.score.downed, team ? 58u : 37u);
      EXPECT_EQ(r.score.honor_num, honor_num);
      EXPECT_TRUE(std::equal(honor, honor + 5, r.score.honor)) << "the honours the entry showed";
    }
    EXPECT_EQ(own, 1) << "one highlighted row";
    abort_game_mode();
    for (int i = 0; i < 5 && is_game_mode_active(); ++i) frame();
    ASSERT_FALSE(is_game_mode_active());
    frame();
  }
}

// The ranking step holds layout set 6 with its paired sprite set (8).
TEST_F(GameSequence, TheRankingStepHoldsItsLayoutsWithTheirSprites) {
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOOP));
  const int aet = get_aetset_reference(6), spr = get_sprset_reference(SPR_RANKING);
  change_game_mode(GAME_MODE_RANKING);
  ASSERT_TRUE(run_to(GAME_MODE_RANKING));
  EXPECT_EQ(get_sprset_reference(SPR_RANKING), spr + 1);
  ASSERT_TRUE(run_to(GAME_MODE_OVER, 100));
  EXPECT_EQ(get_sprset_reference(SPR_RANKING), spr);
  EXPECT_EQ(get_aetset_reference(6), aet);
}

TEST_F(GameSequence, RequestsProgressLevelsAndAbsoluteStages) {
  init_game_mode_work();
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_INIT);
  EXPECT_EQ(get_game_mode_work()->mode, -1);
  GameModeWork* w = get_game_mode_work();
  w->mode = GAME_MODE_LOOP;
  w->mode_req = GAME_MODE_LOOP;
  change_game_mode(GAME_MODE_CONTINUE);
  change_game_mode(GAME_MODE_LOOP);
  EXPECT_EQ(w->mode_req, GAME_MODE_CONTINUE) << "a request of the current step keeps the pending one";
  EXPECT_FALSE(progress_game_sequence(GAME_MODE_OVER));
  EXPECT_EQ(w->progress, 0);
  EXPECT_TRUE(progress_game_sequence(GAME_MODE_CONTINUE));
  EXPECT_EQ(w->progress, 1);
  EXPECT_EQ(set_game_level(9), 6);
  EXPECT_EQ(set_game_level(-2), 0);
  EXPECT_EQ(get_game_level(), 0);
  w->stage_id = 7;
  EXPECT_TRUE(is_stage_absolute(-1));
  EXPECT_FALSE(is_stage_absolute(38));
}

TEST_F(GameSequence, AnAbortReachesGameExitInTheNextFrame) {
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOADING));
  abort_game_mode();
  frame();
  EXPECT_TRUE(is_game_aborted());
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_EXIT);
  frame();
  EXPECT_EQ(steps.back(), GAME_MODE_EXIT);
  // The exit waits for the set loads LOADING started.
  for (int i = 0; i < 20 && is_game_mode_active(); ++i) frame();
  EXPECT_FALSE(is_game_mode_active());
}

TEST_F(GameSequence, AStepOutsideTheTableIsRefused) {
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOADING));
  change_game_mode(18);
  frame();
  EXPECT_EQ(get_game_mode(), GAME_MODE_LOADING);
  change_game_mode(-5);
  frame();
  EXPECT_EQ(get_game_mode(), GAME_MODE_LOADING);
}

// Linked LOADING: the partner's stage is taken over, held while the partner
// changes stage, and loaded again when it moved on meanwhile.
TEST_F(GameSequence, LinkedLoadingTakesOverHoldsAndReloadsThePartnersStage) {
  fk.link = true;
  fk.acceptable = true;
  fk.others = 0x1 | 0x8 | 0x10 | 0x20 | 0x80000;  // in its game loop, changing stage
  fk.partner_stage = 4;
  fk.partner_id = 5;
  fk.partner_next = 7;
  start();
  ASSERT_TRUE(run_to(GAME_MODE_LOADING, 50));
  EXPECT_TRUE(is_game_link_mode());
  for (int i = 0; i < 600; ++i) frame();
  EXPECT_TRUE(is_game_link_join());
  EXPECT_EQ(get_stage(), 4);
  EXPECT_EQ(get_stage_id(), 7) << "the partner's next stage";
  EXPECT_EQ(get_game_mode(), GAME_MODE_LOADING) << "held while the partner changes stage";
  EXPECT_LT(get_game_mode_work()->progress, 6);
  // The change is done and the partner moved on to stage 5 (id 8).
  fk.others &= ~0x80000u;
  fk.partner_stage = 5;
  fk.partner_id = 8;
  fk.partner_next = -1;
  ASSERT_TRUE(run_to(GAME_MODE_START, 200));
  EXPECT_EQ(get_game_mode_work()->stage_id_load, 8);
  EXPECT_EQ(get_stage(), 5);
}

TEST_F(GameSequence, APartnerStageOutsideTheTablesIsNotJoined) {
  fk.link = true;
  fk.acceptable = true;
  fk.others = 0x1 | 0x8 | 0x10 | 0x20;
  const struct {
    int stage, id, next;
  } bad[] = {{15, 3, -1}, {-1, 3, -1}, {2, 38, -1}, {2, 3, 40}, {2, 3, -2}};
  for (const auto& c : bad) {
    fk.partner_stage = c.stage;
    fk.partner_id = c.id;
    fk.partner_next = c.next;
    start();
    ASSERT_TRUE(run_to(GAME_MODE_LOADING, 50));
    frame();
    EXPECT_FALSE(is_game_link_join()) << c.stage << " " << c.id << " " << c.next;
    EXPECT_EQ(get_stage(), 0);
    EXPECT_EQ(get_stage_id(), 0);
    abort_game_mode();
    for (int i = 0; i < 5 && is_game_mode_active(); ++i) frame();
  }
}

}  // namespace
