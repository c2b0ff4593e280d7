/*
 * Trades enemy kills and hits with the partner cabinet and asks it, one request at a time, for the
 * damage it has counted. Incoming hits are queued for a loaded enemy or added to the stage's map
 * of records, which is keyed by enemy id; incoming kills go to the map. The request machine takes
 * ids from a ring, with sync_step 0 for idle and 2 for awaiting an answer, and holds the shared
 * channel only during a request. The outgoing lists are emptied at the start of each frame, so
 * anything resent must be added after that.
 */
#include "enemy/enemy_link.h"

#include <algorithm>
#include <limits>

#include "cabinet/network.h"

namespace {

// Whatever is pending is forgotten, and the channel freed if it was ours.
void drop_requests(EnemyCtrl* ecw) {
  if (ecw->sync_step != 0) set_comm_request_busy(false);
  ecw->sync_step = 0;
  ecw->sync_req_count = 0;
  ecw->sync_req_index = 0;
}

// Serves the first send and the resends alike. It restarts the wait but leaves sync_resend to the
// caller.
void send_request(EnemyCtrl* ecw) {
  req_comm_data(-1);
  req_comm_data(ENE_SYNC_REQ_CODE, UD32(ecw->sync_req[ecw->sync_req_index]));
  ecw->sync_wait = ENE_SYNC_WAIT;
  ecw->sync_step = 2;
}

void apply_answer(EnemyCtrl* ecw, i32 id, i32 answer) {
  Enemy* e = find_enemy(ecw, id);
  if (answer == 0 || !e) return;
  // A negative answer means destroyed and takes all the vital that is left: with 30 left, -1
  // becomes 30 and the vital ends at 0.
  const i32 d = answer < 0 ? e->vital : answer;
  const bool alive = e->vital > 0;
  e->damage_total += d;
  e->vital -= d;
  // Only the step from alive to dead is recorded, so an enemy already down is not marked a second
  // time.
  if (alive && e->vital <= 0) {
    (*ecw->map)[id] = EnemyStat{id, true, -1};
    e->flag.killed_by_sync = 1;
  }
}

// Runs after an answer and after giving up. The channel is released between requests, so other
// users can get a turn before the next id in the ring is sent.
void finish_request(EnemyCtrl* ecw) {
  ecw->sync_step = 0;
  ecw->sync_req_count -= 1;
  ecw->sync_req_index = (ecw->sync_req_index + 1) % ENE_SYNC_REQ_MAX;
  set_comm_request_busy(false);
}

}  // namespace

// The id packs the stage in bits 16 to 23, the cut in bits 8 to 15 and the record in the low 8.
// 0x020103 is stage 2, cut 1, record 3. Cuts count from 1 in the id but from 0 in the scene, hence
// the cut - 1.
bool is_enemy_id_in_scene(const EnemyCtrl* ecw, i32 id) {
  if (!ecw) return false;
  const u32 u = u32(id);
  if (((u >> 16) & 0xFF) != (u32(ecw->stage_id) & 0xFF)) return false;
  const int cut = int((u >> 8) & 0xFF), rec = int(u & 0xFF);
  if (cut < 1 || cut > ecw->enescn.cut_count()) return false;
  return rec < ecw->enescn.dat_count(ecw->enescn.cut(cut - 1));
}

// Returns the full count even when size is smaller, so a caller can tell that its buffer was too
// short.
int get_down_enemies(int* enemies, int size) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 0;
  const int n = std::min(std::max(size, 0), ecw->down_count);
  for (int i = 0; enemies && i < n; ++i) enemies[i] = ecw->down_enemy[i];
  return ecw->down_count;
}

void set_down_enemies(const int* enemies, int num) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw || !enemies) return;
  const int n = std::min(num, int(ENE_LINK_LIST_MAX));
  for (int i = 0; i < n; ++i) {
    if (!is_enemy_id_in_scene(ecw, enemies[i])) continue;
    EnemyStat& st = enemy_stat_of(ecw, enemies[i]);
    st.vanished = true;
    st.damage = -1;
  }
}

int get_hit_enemies(int* enemies, i8* factor, i8* damage, int size) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 0;
  const int n = std::min(std::max(size, 0), ecw->hit_count);
  for (int i = 0; i < n; ++i) {
    if (enemies) enemies[i] = ecw->hit_enemy[i];
    if (factor) factor[i] = ecw->hit_factor[i];
    if (damage) damage[i] = ecw->hit_damage[i];
  }
  return ecw->hit_count;
}

void set_hit_enemies(const int* enemies, const i8* factor, const i8* damage, int num) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw || !enemies || !factor || !damage) return;
  const int n = std::min(num, int(ENE_LINK_LIST_MAX));
  for (int i = 0; i < n; ++i) {
    if (!is_enemy_id_in_scene(ecw, enemies[i])) continue;
    if (find_enemy(ecw, enemies[i])) {
      if (ecw->req_hit_count >= ENE_LINK_LIST_MAX) break;
      const int k = ecw->req_hit_count++;
      ecw->req_hit_enemy[k] = enemies[i];
      ecw->req_hit_factor[k] = factor[i];
      ecw->req_hit_damage[k] = damage[i];
    } else {
      EnemyStat& st = enemy_stat_of(ecw, enemies[i]);
      // A vanished record holds -1 as a marker, so no damage may be added to it.
      if (!st.vanished) st.damage += damage[i];
    }
  }
}

int get_enemy_damage(int id) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 0;
  if (const Enemy* e = find_enemy(ecw, id)) return e->damage_total;
  const auto it = ecw->map->find(id);
  if (it == ecw->map->end()) return 0;
  return it->second.vanished ? -1 : it->second.damage;
}

// Requests run only in a linked game, and an unanswered one is given up
// after a few resends with no damage counted, so the single request channel
// is never held for good.
void sync_comm_enemy(EnemyCtrl* ecw) {
  if (!ecw) return;
  const bool linked = is_comm_game();
  // comm_game still holds the last call's state, so this catches the moment the link comes up. The
  // lowest possible key makes the resend start at the beginning of the map.
  if (linked && !ecw->comm_game) {
    ecw->resending = true;
    ecw->resend_from = std::numeric_limits<i32>::min();
  }
  ecw->comm_game = linked;
  if (!linked) {
    ecw->resending = false;
    drop_requests(ecw);
    return;
  }
  UD32 value = 0;
  switch (ecw->sync_step) {
    case 0:
      if (ecw->sync_req_count <= 0 || is_comm_request_busy()) return;
      set_comm_request_busy(true);
      ecw->sync_resend = 0;
      send_request(ecw);
      return;
    case 2: {
      const i32 id = ecw->sync_req[ecw->sync_req_index];
      if (get_comm_data(&value, ENE_SYNC_REQ_CODE, UD32(id))) {
        apply_answer(ecw, id, i32(value));
        finish_request(ecw);
        return;
      }
      // Each send waits 10 calls. With 3 resends after the first send, a request is dropped on the
      // 40th call without an answer.
      if (--ecw->sync_wait > 0) return;
      if (ecw->sync_resend < ENE_SYNC_RESEND) {
        ++ecw->sync_resend;
        send_request(ecw);
      } else {
        finish_request(ecw);
      }
      return;
    }
    default:
      drop_requests(ecw);
      return;
  }
}

void resend_enemy_downs(EnemyCtrl* ecw) {
  if (!ecw || !ecw->resending) return;
  auto it = ecw->map->lower_bound(ecw->resend_from);
  for (; it != ecw->map->end() && ecw->down_count < ENE_LINK_LIST_MAX; ++it)
    if (it->second.downed_here && is_enemy_id_in_scene(ecw, it->first)) ecw->down_enemy[ecw->down_count++] = it->first;
  // The next key is stored, not the iterator, so the map may change before the rest goes out in a
  // later frame.
  ecw->resending = it != ecw->map->end();
  if (ecw->resending) ecw->resend_from = it->first;
}
