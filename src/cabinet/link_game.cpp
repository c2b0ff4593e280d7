// The game side of the link record as the running game provides it.
#include <algorithm>
#include <cstring>

#include "cabinet/link_record.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/pause.h"
#include "core/system.h"
#include "enemy/enemy_link.h"
#include "io/backup.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/observer.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/player_rival.h"
#include "player/score.h"
#include "player/sync_ranking.h"
#include "scene/event.h"

namespace {

void put3(float* out, const Vector3f& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

Vector3f get3(const float* v) { return Vector3f(v[0], v[1], v[2]); }

// Each group of fields is written only when its query succeeds; otherwise the record keeps what it
// held before.
void fill_state(CommData* r, int pid) {
  PlyCommState st{};
  if (get_player_comm_state(-1, &st)) {
    r->vital = u8(st.vital);
    r->damage = u8(st.damage);
    r->damage_factor = i8(st.damage_factor);
    r->speed_ratio = st.speed_ratio;
    put3(r->rival_ofs, st.offset);
  }
  CommScore cs{};
  if (get_comm_score(pid, &cs)) {
    r->score_total = cs.points;
    r->score_split = cs.split_points;
    r->shootdown_total = cs.total_hits;
    r->shootdown = i16(cs.hits);
    r->combo_max = i16(cs.combo_max);
    r->enemies = i16(cs.enemies);
    r->playtime = cs.playtime_total;
  }
  // The last argument of these calls is the capacity of the record's arrays, and the result is the
  // count the partner will read.
  r->nb_down = get_down_enemies(r->down, COMM_DOWN_MAX);
  r->nb_hit_enemy = get_hit_enemies(r->hit_enemy, r->hit_factor, r->hit_damage, COMM_HIT_MAX);
  r->nb_shot_missile = armsGetShotMissile(pid, r->shot_missile, COMM_MISSILE_MAX);
  get_sync_ranking_value(&r->sync_ranking_value);
}

// Linked runs compare when a partner's kill reached this cabinet with when
// it was made there, on the monotonic clock both processes of a machine read.
void trace_partner_downs(const CommData* r) {
  // The count comes from the partner's record, so it is limited before it indexes down[]: 9 reads
  // four entries, -2 reads none.
  const int n = std::clamp(int(r->nb_down), 0, int(COMM_DOWN_MAX));
  for (int i = 0; i < n; ++i)
    log_tracef(1, "link: down %#x of seat %d frame %u us %u\n", unsigned(r->down[i]), int(r->id), get_main_timer(),
               get_cpu_timer());
}

// Hands the partner's state to the game under the seat number r->id. clamp_commdata must have run
// on the record first, because the counts are passed on here as they stand.
void apply_state(const CommData* r) {
  PlyCommState st{};
  st.vital = r->vital;
  st.damage = r->damage;
  st.damage_factor = r->damage_factor;
  st.speed_ratio = r->speed_ratio;
  st.timestamp = r->timestamp;
  st.trip = get3(r->trip);
  st.rot = get3(r->rot);
  st.spd = get3(r->spd);
  set_player_comm_state(r->id, &st);
  set_hit_enemies(r->hit_enemy, r->hit_factor, r->hit_damage, r->nb_hit_enemy);
  trace_partner_downs(r);
  set_down_enemies(r->down, r->nb_down);
  armsSetShotMissile(r->id, r->shot_missile, r->nb_shot_missile);
  CommScore cs{};
  cs.points = r->score_total;
  cs.split_points = r->score_split;
  cs.total_hits = r->shootdown_total;
  // The counts travel as i16 and are widened with their sign, so values from 0 to 32767 arrive
  // unchanged.
  cs.hits = u32(i32(r->shootdown));
  cs.combo_max = u32(i32(r->combo_max));
  cs.playtime_total = r->playtime;
  cs.enemies = u32(i32(r->enemies));
  set_comm_score(r->id, &cs);
}

// Fills the game's fields only. Words such as id, timestamp, stat and the request channel are left
// as the caller set them.
void fill(CommData* r) {
  const int pid = get_current_player();
  fill_state(r, pid);
  r->cabinet = i8(get_config_cabinet_type());
  r->stage = i8(get_stage());
  r->stage_id = i8(get_stage_id());
  r->stage_id_next = i8(get_stage_id_next());
  r->route = i8(get_obs_route());
  r->stage_winner = i8(get_obs_stage_winner());
  r->playtime_total = get_obs_playtime_total();
  // Machine in the low four bits, colour in the high four: machine 3 with colour 2 gives 0x23. A
  // colour of 8 or more makes the i8 negative, so mask after shifting when taking it apart.
  r->machine_id = i8((get_player_machine(pid) & 0xF) | ((get_player_machine_color(pid) & 0xF) << 4));
  r->game_level = i8(get_game_level());
  r->remains = i8(get_player_remains(pid));
  r->proceed = get_player_proceed();
  r->counter = get_player_counter();
  // v is reused for each vector, so every get must be followed by its put3 before the next. The
  // camera's rotation is fetched but not sent.
  Vector3f v, rot;
  get_player_position(&v);
  put3(r->pos, v);
  get_player_rotation(&v);
  put3(r->rot, v);
  get_player_speed(&v);
  put3(r->spd, v);
  get_player_trip(&v);
  put3(r->trip, v);
  get_player_camera(&v, &rot);
  put3(r->cam_pos, v);
  // Copies at most three characters and never touches name[3]; clamp_commdata ends the name there
  // on the receiving side.
  if (const char* name = get_player_name(pid)) std::strncpy(r->name, name, 3);
  for (int i = 0; i < 3; ++i) r->analog[i] = get_switch_analog(0, 6 + i);
  // On failure the trail is blanked, so no stages from an earlier fill are sent.
  if (get_obs_trail_info(&r->trail) < 0) r->trail = TrailInfo{};
  EvtMissionInfo m{};
  if (get_evt_mission_info(&m)) {
    r->mission_status = m.status;
    r->mission_elapsed = m.elapsed;
  }
}

void apply(const CommData* r) {
  apply_state(r);
  set_player_name(r->id, r->name);
  set_player_remains(r->id, r->remains);
  // Initialised by position: status first, then elapsed, as fill reads them.
  const EvtMissionInfo m{r->mission_status, r->mission_elapsed};
  set_evt_comm_mission_info(&m);
}

// index counts 32-bit words, so 5 reads bytes 20 to 23 of the team table. It must be 0..199;
// get_req_value checks that before calling.
bool ranking_word(i32 index, u32* value) {
  Ranking rk;
  if (get_backup_ranking(&rk) < 0) return false;
  static_assert(sizeof rk.score_team >= 200 * sizeof(u32), "the team table holds 200 words");
  std::memcpy(value, reinterpret_cast<const u8*>(rk.score_team) + 4 * index, 4);
  return true;
}

// Request codes 1..10: the own seat's statistics in this order.
bool score_word(i32 cmd, u32* value) {
  CommScore cs{};
  if (!is_score_task_active() || !get_comm_score(-1, &cs)) return false;
  // cmd must be 1..10, which get_req_value ensures: 1 gives words[0], kdx_use, and 10 gives
  // words[9], playtime_rank.
  const u32 words[10] = {cs.kdx_use,  cs.useless_blt,  cs.vulcan_hits,  cs.kdx_hits,     cs.roll_hits,
                         cs.fld_hits, cs.lost_pln,     cs.stgclear_win, cs.continue_num, u32(cs.playtime_rank)};
  *value = words[cmd - 1];
  return true;
}

u32 enemy_damage(i32 id) { return u32(get_enemy_damage(id)); }
void take_sync_word(u32 v) { set_sync_ranking_value(v); }

int app_error() { return get_error(); }

// Initialised by position, so the order must follow LinkGame. main_mode, adv_count and app_error
// share one signature, and swapping them would still compile.
const LinkGame kGame = {
    get_main_mode, get_adv_count, is_pause, app_error, fill, apply, take_sync_word, score_word, enemy_damage,
    ranking_word,
};

}  // namespace

const LinkGame& link_game_default() { return kGame; }
