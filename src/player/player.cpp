#include "player/player.h"

#include "core/config.h"
#include "core/task.h"
#include "io/credit.h"
#include "io/switch.h"
#include "mode/mode.h"

namespace {
Player players[2];
int current_seat = 0;
}  // namespace

int init_player(int id) {
  for (int i = 0; i < 2; ++i) {
    players[i] = Player{};
    players[i].id = i;
    players[i].seat = u32(1) << i;
  }
  if (id == -1) id = get_config_comm_id();
  current_seat = id != 0 ? 1 : 0;
  players[current_seat].current = true;
  return current_seat;
}

static void ctrl_player_task(void* work) {
  Player* p = static_cast<Player*>(work);
  for (int i = 0; i < 2; ++i) {
    if (!p[i].current) continue;
    check_player_game_start(&p[i]);
    p[i].game &= ~0x20u;
  }
}

void entry_task_player() {
  THD t = open_task(TID_PLAYER, 0, TASK_PRIO_05);
  set_task_func_ctrl(t, ctrl_player_task);
  set_task_work(t, players);
  ignore_task_pause(t, true);
  exec_task_initialize(t);
}

void entry_task_sync_ranking() { open_user_task(fourcc('S', 'Y', 'R', 'D'), 1664, TASK_PRIO_06); }
void update_base_information() {}

Player* get_player(int pid) { return &players[(pid == 0 || pid == 1) ? pid : current_seat]; }

void get_player_position(Vector3f* pos) {
  if (pos) *pos = get_player(-1)->pos;
}

bool is_player_entering_gamemode() {
  for (const Player& p : players)
    if (p.game != 0 && !(p.game & 0x40)) return true;
  return false;
}

u32 check_player_game_start(Player* p) {
  if (!p || !is_game_startable() || !p->current) return 0;
  if (p->game != 0 && !(p->game & 0x40)) return 0;
  if (!(get_switch_org(0)->trg & SW_START) || is_credit_deposit(-1)) return 0;
  if (!check_credit_spend(-1, CREDIT_SEQ_START)) return 0;
  p->game = 0x21;
  return p->seat;
}

void exit_player_for_game() {
  for (Player& p : players) p.game = 0;
}
