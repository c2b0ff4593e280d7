#include "player/player.h"

#include "core/config.h"
#include "core/task.h"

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

void entry_task_player() {
  THD t = open_task(TID_PLAYER, 0, TASK_PRIO_05);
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

// No seat enters a game until the seats' game status exists.
bool is_player_entering_gamemode() { return false; }
