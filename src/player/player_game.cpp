// The in-game player tasks: "PLCT" runs and draws both seats, "PLET" their effects.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/config.h"
#include "core/matrix.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/aircraft.h"
#include "player/arms.h"
#include "player/cockpit.h"
#include "player/flight.h"
#include "player/kalder.h"
#include "player/player_damage.h"
#include "player/player.h"
#include "player/player_rival.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "player/score.h"
#include "render/sprite.h"

// Runs both seats from the shared player array: one task controls, draws and ends them, a second
// works their effects on the same records. A seat whose game value is 0 is skipped at start, in
// control and in drawing, while the closing step goes over both records. Each control frame first
// settles in link play whether the rival is present, then steps the current seat before the other.
// Both seats share the steps from condition to sound; only the current seat goes on to move the
// base frame, the cockpit display and the motion simulator.
extern Player player[2];

namespace {
constexpr i8 kLightOwner = 4;
constexpr float kRadToDeg = 57.295776f;
constexpr u32 kLinkStatPerFrame = 0x600000;

// Clamped because the result indexes ply_machine_info directly: machine -1 reads entry 0, and a
// number past the end reads the last entry.
int machine_index(int machine) { return std::clamp(machine, 0, PLAYER_MACHINE_MAX - 1); }

Player* other_record(Player* cur) { return cur == &player[0] ? &player[1] : &player[0]; }

// The status bits of the motion simulator's extra values.
u32 simulator_bits(const Player* p) {
  const bool game_mode = get_main_mode() == MAIN_MODE_GAME;
  const bool dmg = p->flag.damaged;
  // The bits are independent and add up: a damaged seat with damage_dir 2 and boost on gives 0x2 +
  // 0x4 + 0x100 = 0x106, plus 0x40 in game mode. The damage_dir and damage_stat bits are set only
  // along with flag.damaged, so an old direction does not show after the damage ends.
  u32 b = 0;
  if (p->flag.kalder) b |= 0x1;
  if (p->flag.boost) b |= 0x2;
  if (dmg) b |= 0x4;
  if (armsIsFire(p->id, 1)) b |= 0x8;
  if (armsIsFire(p->id, 2)) b |= 0x10;
  if (game_mode && is_playable_internal(p)) b |= 0x20;
  if (game_mode) b |= 0x40;
  if (dmg && p->damage_dir == 2) b |= 0x100;
  if (dmg && p->damage_dir == 6) b |= 0x200;
  if (dmg && p->damage_stat == 2) b |= 0x400;
  if (p->stat == 4) b |= 0x1000;
  if (p->mnv == 2) b |= 0x2000;
  return b;
}

// The moving base frame follows the current seat's aircraft.
void feed_base_frame(const Player* p) {
  set_base_speed(p->spd);
  set_base_position(p->pos);
  // The rotation is fixed at zero, so the base moves with the seat but does not turn with it.
  set_base_rotation(Vector3f(0.0f, 0.0f, 0.0f));
  set_default_speed(p->prm.speed_nrm);
}

void init_game_player_task(void*) {
  for (Player& p : player)
    if (p.game != 0) init_game_player(&p);
}

void ctrl_game_player_task(void*) {
  clr_comm_stat(kLinkStatPerFrame);
  Player* cur = get_player(-1);
  Player* other = other_record(cur);
  // This comes before either seat is stepped: a rival who joins here is already initialised and
  // gets its first control step in the same frame, and one who leaves has game 0 and is skipped
  // below.
  if (is_game_link_mode()) check_player_rival_condition(other);
  if (cur->game != 0) {
    // The current seat goes first because the rival is placed relative to its position.
    ctrl_game_player(cur);
    check_player_is_outofgame(cur);
  }
  if (other->game != 0) ctrl_game_player(other);
}

void dest_game_player_task(void*) {
  for (Player& p : player) {
    p.alt_chg = 0.0f;
    p.pmh.dest();
    p.sight_aeth.dest();
    for (PlayerInfo2D& i : p.info2d) i.aeth.dest();
    for (PlayerInfo2D& i : p.r_info2d) i.aeth.dest();
    dest_player_sound(&p);
    if (p.light_id != LIGHT_ID_NON) release_free_light(kLightOwner, p.light_id);
    p.flag.boost = 0;
    p.flag.kalder = 0;
    // Forgetting the handle keeps a later init_game_player from releasing the same light a second
    // time.
    p.light_id = LIGHT_ID_NON;
  }
}

void disp_game_player_task(void*) {
  for (Player& p : player)
    if (p.game != 0) disp_game_player(&p);
}

}  // namespace

void feed_simulator(const Player* p) {
  const float a[6] = {p->trip.x,
                      p->trip.y,
                      p->trip.z,
                      p->airplane_rot.z * kRadToDeg,
                      p->airplane_rot.x * kRadToDeg,
                      p->airplane_rot.y * kRadToDeg};
  set_smcp_airplane_param(a);
  float e[4] = {p->axis_x, p->axis_y, p->power, 0.0f};
  const u32 bits = simulator_bits(p);
  // The bits are copied as raw bytes, not converted, so the receiver must read the fourth value
  // back as an integer. KALDER and boost together arrive as the pattern 0x3, not as 3.0f.
  std::memcpy(&e[3], &bits, sizeof bits);
  set_smcp_extra_param(e);
}

// Opens both tasks with the same attribute. The PLCT functions take the seats from the global
// array and ignore their work argument.
void entry_task_game_player(u32 attr) {
  THD t = open_user_task(fourcc("PLCT"), 0, TASK_PRIO_06);
  set_task_work(t, player);
  set_task_attribute(t, attr);
  set_task_func(t, init_game_player_task, ctrl_game_player_task, dest_game_player_task,
                disp_game_player_task);
  THD e = open_user_task(fourcc("PLET"), 0, TASK_PRIO_09);
  set_task_work(e, player);
  set_task_attribute(e, attr);
  set_task_func(e, init_player_effect_task, ctrl_player_effect_task, dest_player_effect_task,
                disp_player_effect_task);
}

bool is_playable_internal(const Player* p) {
  // A seat waiting in continue is refused before its state is looked at; outside the listed states
  // the playable flag alone decides.
  if (!p || (p->game & PLY_GAME_CONTINUE)) return false;
  switch (p->stat) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 6:
      return false;
    default:
      return p->flag.playable;
  }
}
bool is_player_playable() { return is_playable_internal(get_player(-1)); }

void set_player_aim_layout(Player* p) {
  AetArgs a;
  a.index = u32(2 * 65536 + 1);
  a.attr = AETW_FLAG_PIVOT_CENTER;
  a.fprio = 4.0f;
  p->sight_aeth.set(&a);
}

// The seat-level values; the per-stage flight table is the flight model's.
void init_player_param(Player* p) {
  p->continue_timer = sec2frm(20.0f);
  p->continue_stat = PLY_CONTINUE_REPORT;
  p->continue_wait = sec2frm(0.5f);
  p->continue_select = 0;
  p->mode = 1;
  p->remains_config = get_config_life();
  // An advertise seat gets 3 lives whatever the setting; otherwise a configured 0 is raised to 1,
  // so a seat does not start without a life.
  p->remains = (p->game & PLY_GAME_ADVERTISE) ? 3 : std::max(1, p->remains_config);
  p->on_boost_cnt = p->blink_timer = p->damage_stock = p->damage_stock_intvl = p->inter_boost_cnt = 0;
  p->stage_id = p->stage_id_last = get_stage_id();
  p->line_index = -1;
  p->autopilot_delay_x = p->autopilot_delay_y = p->autopilot_spd_x = 0.0f;
  p->alt_chg = 0.0f;
  PlayerFlag& f = p->flag;
  f.max_power = f.hitsmk = 0;
  f.display = 1;
  f.boost = f.top_speed = f.kalder = f.boost_sw_req = 0;
  f.hit_bullet = f.hit_field = 0;
  f.stickvibration = is_config_stick_vibration() && get_main_mode() == MAIN_MODE_GAME;
  p->mnv = 0;
  p->mnv_input_phase = 1;
  p->mnv_input_cnt = p->mnv_reverse_cnt = 0;
  const PlayerMachineInfo& m = ply_machine_info[machine_index(p->machine_id)];
  p->vital_max = p->vital = p->vital_disp = m.vital;
  p->scale = m.scale;
  p->plane_id = m.plane_id;
  // Both start states, 0 and 1, count as not playable in is_playable_internal.
  p->stat = (p->game & PLY_GAME_CONTINUE) ? 1 : 0;
  p->s_rot = p->rot;
  p->pos_last = p->airplane_pos = p->airplane_pos_last = p->pos;
  p->airplane_rot = p->rot;
  p->airplane_spd = p->spd;
  p->speed = p->power = 0.0f;
  p->boost = 1.0f;
  p->head = p->yaw = p->pitch = p->rotx_rt = 0.0f;
  p->axis_x = p->axis_y = p->axis_cnt = 0.0f;
  p->max_power_timer = 0;
  p->wing_cnt = 0.0f;
  p->sw_time = 1.0f;
  init_player_flight_param(p);
  init_player_effect_param(p);
  init_player_sound(p);
}

void init_game_player(Player* p) {
  // Must come first: the start height and speed below are read from p->prm, which belongs to the
  // flight parameters set up in here.
  init_player_param(p);
  const bool cur = p->flag.current;
  p->proceed = p->counter = 0.0f;
  p->trip = Vector3f(0.0f, 0.0f, 0.0f);
  if (is_game_link_join()) {
    get_comm_player_trip(&p->trip);
    get_comm_player_counter(&p->counter);
    get_comm_player_proceed(&p->proceed);
  }
  p->pos = Vector3f(p->id == 0 ? 10.0f : -10.0f, p->prm.alt_nrm, 0.0f);
  p->ofs = Vector3f(0.0f, 0.0f, 0.0f);
  if (!cur) {
    p->ofs.x = p->id == 0 ? -20.0f : 20.0f;
    // The lowest possible z makes the first report from the partner count as behind the estimate,
    // so reckon_trip takes that report whole instead of easing toward it from the origin.
    p->trip = Vector3f(0.0f, 0.0f, -FLT_MAX);
    p->stat = 7;
  }
  p->rot = Vector3f(0.0f, 0.0f, 0.0f);
  p->spd = Vector3f(0.0f, 0.0f, -p->prm.speed_nrm);
  p->acc = Vector3f(0.0f, 0.0f, 0.0f);
  p->mat.setIdentity();
  p->kalder_power = 0.8f;
  p->kalder_power_bfu = 0.0f;
  p->rival_stat = p->rival_stat_last = -2;
  armsOpen(p->id);
  p->aimx = p->aimy = 0.0f;
  set_player_aim_layout(p);
  p->sight_step = 0;
  if (cur) {
    for (PlayerInfo2D& i : p->info2d) {
      i.aeth.dest();
      i.aeth.init();
      i.step = 0;
      i.level = 0;
    }
    p->kdx_scl = 1.0f;
  } else {
    for (PlayerInfo2D& i : p->r_info2d) {
      i.step = 0;
      i.level = 1;
      i.opacity = 1.0f;
    }
  }
  init_score(p->id);
  // A seat can be started again while it still holds a light, so the old one is given back before
  // a new one is asked for. The handle may stay LIGHT_ID_NON when none is free.
  if (p->light_id != LIGHT_ID_NON) release_free_light(kLightOwner, p->light_id);
  p->light_id = get_free_light(kLightOwner);
  if (p->light_id != LIGHT_ID_NON) set_light_switch(p->light_id, true);
}

// Flight, KALDER mode, machine states, the aim point, damage, sound and the
// cockpit display are the steps their modules add in this order.
void ctrl_game_player(Player* p) {
  if (!p) return;
  p->passage = 1.0f;
  check_player_condition(p);
  ctrl_player_param(p);
  ctrl_player_input(p);
  if (p->flag.current)
    ctrl_player_action_current(p);
  else
    ctrl_player_action_rival(p);
  ctrl_player_machine(p);
  if (p->flag.current) ctrl_player_aim_point(p);
  check_player_damage(p);
  ctrl_player_damage(p);
  ctrl_player_sound(p);
  // Placed after the steps above so that hide wins over a display flag they may have set.
  if (p->flag.hide) p->flag.display = 0;
  if (!p->flag.current) {
    ctrl_player_rival_information(p);
    return;
  }
  // The speed is zeroed before the proceed and base frame steps read it, so the base frame gets
  // speed zero once everything is cleared.
  if (is_obs_all_clear()) p->spd = Vector3f(0.0f, 0.0f, 0.0f);
  ctrl_player_proceed(p);
  feed_base_frame(p);
  ctrl_player_information(p);
  feed_simulator(p);
}

void disp_game_player(Player* p) {
  if (!p) return;
  if (p->flag.display) set_section_light_param(p->light_id, LIGHT_ID_PLAYER, std::fabs(p->trip.z));
  // The aircraft is drawn inside the seat's light selection: the current
  // seat with the player object's two strongest effect lights at detail 0,
  // the rival with its own light alone at detail 1 (the aircraft module draws it).
  push_light();
  set_light(p->light_id);
  if (p->flag.current) {
    for (int order = 0; order < 2; ++order) {
      const LightID e = get_light_effect(LEOBJ_PLAYER, order);
      if (e != LIGHT_ID_NON) add_light(e);
    }
  }
  prj_push_multi_matrix(p->mat);
  disp_aircraft(p->achd, p->flag.current ? ACLOD_L : ACLOD_M);
  prj_pop_matrix();
  pop_light();
  if (p->flag.current) {
    disp_player_aim_point(p);
    disp_player_damage(p);
    if (get_main_mode() != MAIN_MODE_DEMO) disp_player_information(p);
    return;
  }
  for (PlayerInfo2D& i : p->r_info2d) {
    // Entries start at level 1, so they show while info_dis_level is 0 or 1 and vanish from 2
    // upward.
    if (i.level < p->info_dis_level) continue;
    i.aeth.set_opacity(get_common_alpha() * i.opacity);
    i.aeth.disp();
  }
}
