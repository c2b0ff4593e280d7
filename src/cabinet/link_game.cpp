// The game side of the link record as the running game provides it. Fields
// whose owners have no query yet (route, stage number and winner, rival
// damage state, score, shot-down and hit lists, missiles, mission) go out as
// 0, and the rival's versions are not handed on until those modules take them.
#include <cstring>

#include "cabinet/link_record.h"
#include "core/config.h"
#include "core/main.h"
#include "core/pause.h"
#include "io/backup.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/player.h"
#include "player/player_query.h"
#include "scene/event.h"

namespace {

void put3(float* out, const Vector3f& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

void fill(CommData* r) {
  const int pid = get_current_player();
  r->cabinet = i8(get_config_cabinet_type());
  r->stage_id = i8(get_stage_id());
  r->stage_id_next = i8(get_stage_id_next());
  r->machine_id = i8((get_player_machine(pid) & 0xF) | ((get_player_machine_color(pid) & 0xF) << 4));
  r->game_level = i8(get_game_level());
  r->remains = i8(get_player_remains(pid));
  r->proceed = get_player_proceed();
  r->counter = get_player_counter();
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
  if (const char* name = get_player_name(pid)) std::strncpy(r->name, name, 3);
  for (int i = 0; i < 3; ++i) r->analog[i] = get_switch_analog(0, 6 + i);
  if (get_obs_trail_info(&r->trail) < 0) r->trail = TrailInfo{};
  EvtMissionInfo m{};
  if (get_evt_mission_info(&m)) {
    r->mission_status = m.status;
    r->mission_elapsed = m.elapsed;
  }
}

void apply(const CommData* r) {
  set_player_name(r->id, r->name);
  set_player_remains(r->id, r->remains);
  const EvtMissionInfo m{r->mission_status, r->mission_elapsed};
  set_evt_comm_mission_info(&m);
}

bool ranking_word(i32 index, u32* value) {
  Ranking rk;
  if (get_backup_ranking(&rk) < 0) return false;
  static_assert(sizeof rk.score_team >= 200 * sizeof(u32), "the team table holds 200 words");
  std::memcpy(value, reinterpret_cast<const u8*>(rk.score_team) + 4 * index, 4);
  return true;
}

int app_error() { return get_error(); }

const LinkGame kGame = {
    get_main_mode, get_adv_count, is_pause, app_error, fill, apply, nullptr, nullptr, nullptr, ranking_word,
};

}  // namespace

const LinkGame& link_game_default() { return kGame; }
