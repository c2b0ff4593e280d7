/*
 * Keeps the two seats and the pointer to the current one, and moves a seat through start, added
 * lives, continue and attract play by the bits in its game field. init_player has to run first, as
 * it sets the ids and marks the current seat. The resident task then checks continue and start for
 * that seat and adds up its play time, which update_player_game_time passes on to the bookkeeping.
 */
#include "player/player.h"

#include <algorithm>

#include "cabinet/network.h"
#include "core/config.h"
#include "core/system.h"
#include "core/task.h"
#include "io/bookkeep.h"
#include "io/credit.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/score.h"

Player player[2];
Player* current_player = nullptr;

const PlayerMachineInfo ply_machine_info[PLAYER_MACHINE_MAX] = {
    {1, 100, 1.0f, 1.0f, 1.0f, 1.0f},  // F14D
    {3, 100, 1.0f, 1.0f, 1.0f, 1.1f},  // FA18E
    {2, 100, 1.0f, 1.0f, 1.0f, 1.1f},  // F15E
};
const i32 ply_machine_color_tbl[PLAYER_COLOR_MAX] = {0, 1, 2, 3, 4};

namespace {
// Marks a stopped play clock; zero can't serve, since it is the real start value of a new game.
constexpr u32 kNotCounting = 0xFFFFFFFFu;

void nop(void*) {}

// The continue and game-over bits count as in game too; the advertise bit overrules them all.
bool in_game(const Player* p) { return p->game != 0 && !(p->game & PLY_GAME_ADVERTISE); }

void reset_machine(Player* p) {
  p->machine_id = 0;
  p->machine_color = 0;
  p->plane_id = 1;
}

}  // namespace

// Seats.

int init_player(int id) {
  if (id == -1) id = get_config_comm_id();
  for (int i = 0; i < 2; ++i) {
    player[i] = Player{};
    player[i].id = i;
    player[i].mid = 1 << i;
    // Starts the clock here, so the first split in the task measures from this point.
    player[i].cpu_timer = get_cpu_timer();
    player[i].light_id = LIGHT_ID_NON;
  }
  current_player = &player[id != 0 ? 1 : 0];
  current_player->flag.current = 1;
  return current_player->id;
}

int set_current_player(int pid) {
  current_player = &player[pid == 0 ? 0 : 1];
  return 1;
}
int get_current_player() { return current_player ? current_player->id : 0; }
bool is_current_player(int pid) { return pid == -1 || pid == get_current_player(); }

// Never null: -1 falls back to seat 0 before init_player, and other ids are clamped, so 5 gives
// seat 1.
Player* get_player(int pid) {
  if (pid == -1) return current_player ? current_player : &player[0];
  return &player[std::clamp(pid, 0, 1)];
}

// The resident player task.

namespace {
void init_player_task(void*) {
  for (Player& p : player) {
    p.mode = 0;
    p.game = 0;
    p.machine_id = 0;
    // Rebuilt from id, so the ids must already be set: seat 0 gets 1 and seat 1 gets 2.
    p.mid = 1 << p.id;
    p.passage = 1.0f;
  }
}
}  // namespace

void entry_task_player() {
  THD t = open_task(TID_PLAYER, 0, TASK_PRIO_05);
  set_task_work(t, player);
  set_task_func(t, init_player_task, ctrl_player_task, nop, nop);
  ignore_task_pause(t, true);
  exec_task_initialize(t);
}

void ctrl_player_task(void*) {
  for (Player& p : player) {
    if (!p.flag.current) continue;
    ctrl_player_continue(&p);
    check_player_game_continue(&p);
    check_player_game_start(&p);
    // Split in every pass, even out of game, so that idle time is dropped instead of landing in
    // game_time at the next start.
    const u32 us = split_cpu_elapsed(&p.cpu_timer);
    if (in_game(&p)) p.game_time += us;
    p.game &= ~PLY_GAME_STARTED;
  }
}

// A start is refused, silently, in a frame in which a coin is counted: the
// coin and the start are never taken from the same frame.
u32 check_player_game_start(Player* p) {
  if (!p || !is_game_startable() || !p->flag.current || in_game(p)) return 0;
  const SwData* sw = get_switch_org(0);
  if (!sw || !(sw->trg & SW_START)) return 0;
  // Credits are tested last, so a frame without a START press never reaches the spend call.
  if (is_credit_deposit(-1) || !check_credit_spend(-1, 0)) return 0;
  // Assigned rather than or-ed: a leftover advertise bit would keep in_game false.
  p->game = PLY_GAME_IN | PLY_GAME_STARTED;
  request_sound_force(SE_PLY_START);
  return u32(p->mid);
}

u32 check_player_game_addition(Player* p) {
  if (!p || !(p->game & PLY_GAME_IN)) return 0;
  const SwData* sw = get_switch(0);
  if (!sw || !(sw->trg & SW_START)) return 0;
  if (is_credit_deposit(-1) || !check_credit_spend(-1, 1)) return 0;
  // Tops up during play, with a ceiling: 99 left plus 3 gives 100.
  p->remains = std::clamp(p->remains + p->remains_config, 1, 100);
  return u32(p->mid);
}

u32 check_player_game_continue(Player* p) {
  if (!p || !(p->game & PLY_GAME_CONTINUE) || p->continue_timer <= 0) return 0;
  if (p->continue_stat != PLY_CONTINUE_COUNT || !p->flag.yes_continue) return 0;
  if (is_credit_deposit(-1) || !check_credit_spend(-1, 1)) return 0;
  // Leaving the COUNT state keeps the next pass from spending a second credit.
  p->continue_stat = PLY_CONTINUE_ACCEPTED;
  return u32(p->mid);
}

void check_player_is_outofgame(Player* p) {
  // Once the continue bit is set this returns early, so the mode change is requested only once per
  // loss.
  if (!p || !in_game(p) || (p->game & (PLY_GAME_CONTINUE | PLY_GAME_OVER)) || p->remains > 0) return;
  p->game |= PLY_GAME_CONTINUE;
  if (is_game_clear_all()) {
    p->continue_stat = PLY_CONTINUE_ALL_CLEAR;
  } else {
    p->continue_stat = PLY_CONTINUE_REPORT;
    change_game_mode(GAME_MODE_CONTINUE);
  }
}

bool is_player_entering_gamemode() { return in_game(&player[0]) || in_game(&player[1]); }
int get_continue_timer() { return get_player(-1)->continue_timer; }
int get_continue_select() { return get_player(-1)->continue_select; }
int get_continue_result() {
  const i32 s = get_player(-1)->continue_stat;
  return s == PLY_CONTINUE_ACCEPTED ? 1 : s == PLY_CONTINUE_DECLINED ? -1 : 0;
}
void suspend_player_continue(bool on) {
  for (Player& p : player) p.flag.suspend_continue = on;
}

// Play time goes to the bookkeeping in frames; a report made by an accepted
// continue carries the started-this-frame bit as its continue flag.
void update_player_game_time(Player* p) {
  if (!p || p->game_time_start == kNotCounting) return;
  const u32 us = p->game_time - p->game_time_start;
  p->game_time_start = p->game_time;
  if (us != 0) {
    // Cut to whole frames: 510000 microseconds are 30.6 frames and report as 30.
    const u32 frames = u32(double(us) / 1000000.0 / (1.0 / 60.0));
    update_player_bookkeep(p->id, frames, (p->game & PLY_GAME_STARTED) != 0);
  }
  if (p->game == 0) p->game_time_start = kNotCounting;
}

// Game and attract play.

void init_player_for_game() {
  // Must come before the loop, which starts the play clock only for seats that have this bit.
  get_player(-1)->game = PLY_GAME_IN;
  for (Player& p : player) {
    p.flag.boost = 0;
    p.flag.kalder = 0;
    reset_machine(&p);
    p.game_time = 0;
    p.game_time_start = kNotCounting;
    if (p.game & PLY_GAME_IN) {
      p.game_time_start = 0;
      p.proceed = 0.0f;
      p.counter = 0.0f;
      p.info_dis_level = 0;
    }
  }
}

void exit_player_for_game() {
  for (Player& p : player) {
    p.game = 0;
    p.info_dis_level = 0;
    reset_machine(&p);
  }
  // Runs after game is zeroed, so it reports the remaining time and then stops the clock.
  update_player_game_time(get_player(-1));
}

void init_player_for_advertise() {
  Player* p = get_player(-1);
  // Replaces all other bits, so in_game is false and attract play adds no play time.
  p->game = PLY_GAME_ADVERTISE;
  reset_machine(p);
  p->flag.advplay = 0;
  p->proceed = 0.0f;
  p->counter = 0.0f;
  p->info_dis_level = 0;
  p->flag.boost = 0;
  p->flag.kalder = 0;
  init_score(p->id);
}

void exit_player_for_advertise() {
  for (Player& p : player) {
    // Only this bit goes, so a seat that has just started keeps PLY_GAME_IN.
    p.game &= ~PLY_GAME_ADVERTISE;
    p.flag.advplay = 0;
    p.info_dis_level = 0;
    reset_machine(&p);
  }
}
