// The enemy's action script, its weapons (shots into the bullet pool,
// launcher cycles, barrel aiming), the kind behaviours of the internal step
// and the model state handed to the aircraft renderer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/angle.h"
#include "core/config.h"
#include "core/random.h"
#include "core/system.h"
#include "enemy/enemy_move.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_damage.h"
#include "player/player_query.h"
#include "scene/caption.h"
#include "scene/event.h"
#include "sound/sound.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180;

bool has_attr(const Enemy* e, u32 a) { return (u32(e->data_flag) & a) != 0; }

// Script parameters are 32-bit words, some of which hold a float's bit pattern; the copy
// reinterprets the bits, so 0x3F800000 reads as 1.0.
float param_float(u32 p) {
  float f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// A weapon word's difficulty field read as a number: one level bit means
// that difficulty and the harder ones.
bool difficulty_allows(u32 word) {
  const u32 lv = word & EA_LV_MASK;
  // An empty field allows each difficulty. At difficulty 2 the limit is the VE bit moved up two
  // places, so that level and the two below it pass.
  return lv == 0 || lv <= (u32(EA_LV_VE) << get_config_difficulty());
}

bool has_points(const AcWpnPnt* p) { return p && p->flag != -1; }
// Launchers cycle from the second point.
int next_launcher(const AcWpnPnt* p, int idx) {
  // The list must not be empty. With points 0 to 2 and the end mark at 3 the index runs 0, 1, 2,
  // 0; with a single point it stays 0.
  ++idx;
  return p[idx].flag == -1 ? 0 : idx;
}

// Counts a weapon's interval down (by the KALDER ratio in that mode); true when due.
bool count_down(float* intvl) {
  // At 0 or below it stays due and counts no further, so a gun whose shot failed tries again on
  // the next frame; the interval has to be restarted by the caller.
  if (*intvl > 0) *intvl -= is_player_kalder_mode() ? bullet_param_emis_time_ratio(nullptr) : 1.0f;
  return *intvl <= 0;
}

Vector3f point(const PrjMatrix& m, float x, float y, float z) {
  Vector3f out;
  m.calc_point(Vector3f(x, y, z), &out);
  return out;
}
// The result has length 1 whatever the input's length, so a caller that needs the distance must
// scale it back.
Vector3f direction(const PrjMatrix& m, const Vector3f& d) {
  Vector3f out;
  m.calc_vector(d, &out);
  out.normalize();
  return out;
}

// The model matrix moved to a part's offset and turned by its rotation.
bool part_offset(const Enemy* e, ACPRTS_ID part, PrjMatrix* m) {
  Vector3f t, r;
  if (!get_ac_parts_ofst(e->info->plane_id, ACPTN_FLIGHT, part, &t, &r)) return false;
  m->mul_translate(t);
  if (r.z != 0) m->mul_rotate_z(r.z * kDeg);
  if (r.y != 0) m->mul_rotate_y(r.y * kDeg);
  if (r.x != 0) m->mul_rotate_x(r.x * kDeg);
  return true;
}
void turn_barrel(const Enemy* e, PrjMatrix* m) {
  m->mul_rotate_y(e->bl_ang.y + e->l_ang.y);
  m->mul_rotate_x(e->bl_ang.x + e->l_ang.x);
}

void set_weapon_params(BltArgs* a, int type) {
  a->lockon_rate = 0.5f, a->lockon_dist = 50, a->type = BLT_STR_TYPE_NORMAL;
  switch (type) {
    case ENEWP_TP_MSL_A:
      a->lockon_rate = 0.8f, a->lockon_dist = 20, a->type = BLT_STR_TYPE_STRONG;
      break;
    case ENEWP_TP_MSL_B:
      a->lockon_rate = 0.6f, a->lockon_dist = 20, a->type = BLT_STR_TYPE_STRONG;
      break;
    case ENEWP_TP_MSL_C:
      a->lockon_rate = 0.6f, a->lockon_dist = 50;
      break;
    case ENEWP_TP_MSL_S:
      a->lockon_rate = 1.0f, a->lockon_dist = 0, a->type = BLT_STR_TYPE_STRONGEST;
      // In relmove_frame a def_rel of 0 drops the sideways drift and takes the player's vertical
      // speed whole; in KALDER mode 0.4 keeps 40 % of the drift.
      a->def_rel = 0, a->kdx_rel = 0.4f;
      break;
    default:
      break;
  }
}

// The kind's mask, extras and shot sound (0 none).
int set_kind_params(BltArgs* a, BltKind kind, float dist, float sz) {
  a->mask = BLT_MASK_ENEMY | BLT_MASK_MISSILE;
  switch (kind) {
    case BLT_KIND_VULCAN_EMY:
    case BLT_KIND_VULCAN_B52_EMY:
      a->mask = BLT_MASK_ENEMY | BLT_MASK_GUN;
      a->vib = 0.02f;
      return 0;
    case BLT_KIND_VULCAN_LAND_EMY:
      a->mask = BLT_MASK_ENEMY | BLT_MASK_GUN;
      // ctrl_bullet_internal does not sweep the field for such a shot; a face it already knows is
      // reported as hit when the trip reaches the length.
      a->attr.b.nchk_fld = 1;
      a->vib = 0.06f;
      return 0;
    case BLT_KIND_MISSILE_EMY_UMI:
    case BLT_KIND_MISSILE_EMY_KEI:
      return a->type != BLT_STR_TYPE_NORMAL ? 0x10000 : 0x10002;
    case BLT_KIND_MISSILE_EMY_SHIP_UMI:
    case BLT_KIND_MISSILE_EMY_SHIP_KEI:
      return 0x10002;
    case BLT_KIND_BURST_MISSILE_EMY:
      a->burst_dist = dist, a->burst_size = sz;
      return 0x1001F;
    case BLT_KIND_HM_BURST_MISSILE_EMY:
      a->burst_dist = 70, a->burst_size = 15;
      return 0x10006;
    default: {  // the carpet bomb spreads within 60 degrees either side
      // With obj_hit off the object queries pass the bomb by. dir must be filled in before this
      // call, as the spread turns it in place.
      a->attr.b.obj_hit = 0;
      Matrix4f m;
      m.rotY(prj_calib_randf(-1.0471976f, 1.0471976f));
      m.transform(&a->dir);
      return 0x100AC;
    }
  }
}

// The handle keeps one loop running per enemy: without that test a new sound would be requested on
// each frame while the gun fires.
void start_loop_sound(Enemy* e, int code) {
  if (e->flag.shot_vulcan && e->flag.is_shot_bullet && !e->sehd_shot && !is_game_disable_mask(2))
    e->sehd_shot = request_sound_handle(code);
}

// Holds the action clock at 0 while the player is out of range; true then.
bool hold_out_of_range(EnemyCtrl* ecw, Enemy* e, float range) {
  (void)ecw;
  // A script distance of 0 or less falls back to the caller's range.
  if (e->pldist <= (e->sht_dist <= 0 ? range : e->sht_dist)) return false;
  // At frame 100 with passage 1 the offset becomes 101, so the clock reads 0 on the next step.
  // Once the player is in range the offset stays put, and frame 131 gives clock 30.
  e->frame_ofst = e->frame + e->passage;
  return true;
}

void bombing_step(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.bombing || !count_down(&e->bmb_intvl)) return;
  shot_missile(ecw, e, BLT_KIND_CARPET_BOMB_EMY, ENEWP_TP_BOMB, 0, 0);
  e->bmb_intvl = 10;
}

// Guns and vertical launchers.
void ctrl_enemy_aaa(EnemyCtrl* ecw, Enemy* e) {
  ctrl_enemy_path_motion_tullet(e);
  if (hold_out_of_range(ecw, e, 1000) || e->flag.disable_shot) return;
  Vector3f pos, dir;
  const bool due = ctrl_gs_weapon_direction(e, 8, e->flag.barrel_trace ? &ecw->ply3d : nullptr, &pos, &dir);
  if (due && e->flag.shot_vulcan &&
      shot_enemy_bullet(BLT_KIND_VULCAN_LAND_EMY, ENEWP_TP_GUN, e->id, pos, dir, 0, 0,
                        has_attr(e, ENE_ATTR_GLO))) {
    e->flag.is_shot_bullet = 1;
    // Restarted only after a fired shot, so a refused one is tried again on the next frame, not
    // five later.
    e->gun_intvl = 5;
  }
  start_loop_sound(e, 0x10015);
}

// Searchlight and radar: a beam from the muzzle finds the player. The radar
// does not aim, so its beam is a ball of the beam's radius at the origin.
void ctrl_enemy_sl(EnemyCtrl* ecw, Enemy* e) {
  ctrl_enemy_path_motion_tullet(e);
  if (hold_out_of_range(ecw, e, 1000)) return;
  Vector3f pos(0, 0, 0), dir(0, 0, 0);
  if (e->ene_id == ENE_ID_SL)
    ctrl_gs_weapon_direction(e, 8, e->flag.barrel_trace ? &ecw->ply3d : nullptr, &pos, &dir);
  if (is_game_disable_mask(3) || is_player_find()) return;
  ColiLine beam;
  beam.q = pos;
  dir.scale(320);
  beam.p.add(pos, dir);
  beam.r = 10;
  set_player_find(is_hit_player_with_coliline(beam));
}

// The tail gun answers only inside its rear cone.
void ctrl_enemy_b52(EnemyCtrl* ecw, Enemy* e) {
  const PrjMatrix m(e->mat);
  const Vector3f n = direction(m, Vector3f(0, 0, 1));
  Vector3f t, r;
  if (!get_ac_parts_ofst(e->info->plane_id, ACPTN_FLIGHT, ACPRTS_BARREL, &t, &r)) t = Vector3f(0, 0, 0);
  Vector3f bp = e->pos;
  // direction normalizes, and a zero offset has no direction to normalize, so the barrel then
  // counts as being at e->pos. Otherwise the lost length is put back afterwards.
  if (t.length() > 0) {
    Vector3f tv = direction(m, t);
    tv.scale(t.length());
    bp.add(tv);
  }
  Vector3f d;
  d.sub(ecw->ply3d, bp);
  d.normalize();
  Vector3f pos, dir;
  bool due = false;
  if (e->gun_type == ENEWP_TP_GUN) {
    due = ctrl_gs_weapon_direction(e, 8, nullptr, &pos, &dir);
  } else if (d.dot(n) > 0.707f && e->flag.shot_vulcan) {
    Vector3f off;
    off.sub(ecw->ply3d, e->pos);
    // The aim lags behind the player, 5 % a frame sideways and 3 % in height: a steady offset of
    // 100 gives 5, then 9.75. Depth is followed at once. The 0.707 above is the cosine of 45
    // degrees, the half angle of the cone.
    e->tgt_p.x += (off.x - e->tgt_p.x) * 0.05f;
    e->tgt_p.y += (off.y - e->tgt_p.y) * 0.03f;
    e->tgt_p.z = off.z;
    Vector3f aim = e->pos;
    aim.add(e->tgt_p);
    due = ctrl_gs_weapon_direction(e, 8, &aim, &pos, &dir);
  }
  // Tested after the aiming, so the gun keeps tracking while its shots are disabled.
  if (e->flag.disable_shot) return;
  if (due && e->flag.shot_vulcan &&
      shot_enemy_bullet(BLT_KIND_VULCAN_B52_EMY, ENEWP_TP_GUN, e->id, pos, dir, 0, 0,
                        has_attr(e, ENE_ATTR_GLO))) {
    e->flag.is_shot_bullet = 1;
    e->gun_intvl = 4;
    e->shot_bullet_kind = BLT_KIND_VULCAN_B52_EMY;
  }
  start_loop_sound(e, 0x10117);
  bombing_step(ecw, e);
}

void ctrl_enemy_default(EnemyCtrl* ecw, Enemy* e) {
  if (e->flag.disable_shot) return;
  if (e->flag.shot_vulcan) {
    shot_vulcan(e);
    start_loop_sound(e, 0x10117);
  }
  bombing_step(ecw, e);
}

// Event id and count are handed back instead of acted on, because they arrive as two separate
// actions; check_enemy_action raises the event after the due ones have run, so their order does
// not matter.
void run_action(EnemyCtrl* ecw, Enemy* e, const EneAct& a, int* evt_id, float* evt_cnt) {
  const u32 p = a.param;
  switch (a.command) {
    case ENEACT_CMD_SHOT_MISSILE_NML:
    case ENEACT_CMD_SHOT_MISSILE_BS:
    case ENEACT_CMD_SHOT_MISSILE_HMBS:
    case ENEACT_CMD_SHOT_MISSILE_BOMB: {
      // Indexed by the command itself, so the four commands must keep the values 0 to 3 in this
      // order.
      static const BltKind kinds[] = {BLT_KIND_MISSILE_EMY_UMI, BLT_KIND_BURST_MISSILE_EMY,
                                      BLT_KIND_HM_BURST_MISSILE_EMY, BLT_KIND_CARPET_BOMB_EMY};
      if (!e->flag.disable_shot && difficulty_allows(p))
        shot_missile(ecw, e, kinds[a.command], int(p & 0xFFFF), e->bst_dist, e->bst_size);
      // The burst settings serve one missile command. They are cleared even when the shot is
      // withheld, so the script must set them again before the next.
      e->bst_dist = e->bst_size = 0;
      break;
    }
    case ENEACT_CMD_SHOT_VULCAN:
      // The whole word is compared, so a word with difficulty bits never
      // switches the gun off (the data may rely on that).
      if (!e->flag.shot_vulcan)
        e->flag.shot_vulcan = 1;
      else if (p == u32(e->gun_type))
        e->flag.shot_vulcan = 0;
      e->gun_type = i32(p & 0xFFFF);
      break;
    case ENEACT_CMD_BOMBING:
      e->flag.bombing ^= 1;
      break;
    case ENEACT_CMD_BARREL_ANG_TGT:
      e->flag.barrel_trace ^= 1;
      break;
    case ENEACT_CMD_BARREL_ANG_X:
      e->l_ang.x = param_float(p) * kDeg;
      break;
    case ENEACT_CMD_BARREL_ANG_Y:
      e->l_ang.y = param_float(p) * kDeg;
      break;
    case ENEACT_CMD_BSTMSL_DIST:
      e->bst_dist = param_float(p);
      break;
    case ENEACT_CMD_BSTMSL_SIZE:
      e->bst_size = param_float(p);
      break;
    case ENEACT_CMD_PLAYER_DIST:
      e->sht_dist = param_float(p);
      break;
    case ENEACT_CMD_KILL_WATCH:
      e->flag.attack_watch ^= 1;
      break;
    case ENEACT_CMD_SET_SW_SCL:
      e->shockwave_scale = param_float(p);
      break;
    case ENEACT_CMD_SET_EVT_ID:
      *evt_id = i32(p);
      break;
    case ENEACT_CMD_SET_EVT_CNT:
      *evt_cnt = float(i32(p));
      break;
    default:
      break;
  }
}

}  // namespace

void check_enemy_action(EnemyCtrl* ecw, Enemy* e) {
  if (!e->eneact) return;
  // Path followers are timed by their progress on the path, but turrets on a path by plain frames.
  float clock = e->flag.pmh && !e->flag.pmh_tullet ? e->pmh_frame : e->frame;
  if (e->frame_ofst > 0) clock = std::max(0.0f, clock - e->frame_ofst);
  int evt_id = -1;
  float evt_cnt = -1;
  // Several due actions can run in one frame, in script order. The cursor moves past each, so a
  // clock that falls back does not repeat them.
  for (; e->eneact->command != -1 && e->eneact->frame <= clock; ++e->eneact)
    run_action(ecw, e, *e->eneact, &evt_id, &evt_cnt);
  if (evt_id != -1) set_evt(evt_id, evt_cnt);
}

// Fills the arguments in layers: position and direction, then the weapon type, then the kind,
// which reads the type for its sound and may turn dir. True means a bullet was fired; the guns
// restart their intervals on it.
bool shot_enemy_bullet(BltKind kind, int type, int ene_id, const Vector3f& pos, const Vector3f& dir,
                       float dist, float sz, bool world) {
  if (is_obs_stage_connect()) return false;
  if (kind < BLT_KIND_VULCAN_EMY || kind > BLT_KIND_CARPET_BOMB_EMY) return false;
  BltArgs a;
  init_bullet_args(&a);
  a.attr.b.obj_hit = a.attr.b.fld_hit = 1;
  a.eid = ene_id;
  a.base_coord = world ? 5 : 4;
  a.pos = pos;
  a.dir = dir;
  set_weapon_params(&a, type);
  const int sound = set_kind_params(&a, kind, dist, sz);
  a.lockid = -2;
  a.kind = kind;
  // A full pool fires nothing and says so, so the weapon's interval is not restarted.
  if (!shot_bullet(&a)) return false;
  if (sound && !is_game_disable_mask(2)) request_sound(sound);
  return true;
}

void shot_missile(EnemyCtrl* ecw, Enemy* e, BltKind kind, int wtype, float dist, float sz) {
  const AcWpn* w = get_ac_wpn_pos(e->info->plane_id);
  if (!w) return;
  const int id = e->ene_id;
  const bool vertical = id == ENE_ID_SHIP_L || id == ENE_ID_SHIP_S;
  const bool surface = vertical || id == ENE_ID_ASAM || id == ENE_ID_QSAMLAN;
  const AcWpnPnt* lp;
  if (kind == BLT_KIND_CARPET_BOMB_EMY) {
    if (!has_points(w->bomb)) return;
    lp = &w->bomb[0];
  } else {
    if (!has_points(w->msl)) return;
    e->msl_lau_idx = next_launcher(w->msl, e->msl_lau_idx);
    lp = &w->msl[e->msl_lau_idx];
  }
  PrjMatrix m(e->mat);
  // Ships launch straight up along the model's y axis; the others shoot along the nose, negative
  // z, after the part's offset and the barrel's turn.
  Vector3f d0(0, 1, 0);
  if (!vertical) {
    part_offset(e, id == ENE_ID_QSAMRAD ? ACPRTS_HEAD : ACPRTS_BARREL, &m);
    d0 = Vector3f(0, 0, -1);
    turn_barrel(e, &m);
  }
  const Vector3f pos = point(m, lp->x, lp->y, lp->z), dir = direction(m, d0);
  // The normal missile arrives as UMI and is narrowed here: surface launchers choose by the stage,
  // the others by the GLO attribute. Other kinds pass through unchanged.
  if (kind == BLT_KIND_MISSILE_EMY_UMI) {
    if (surface)
      kind = is_stage_absolute(-1) ? BLT_KIND_MISSILE_EMY_SHIP_KEI : BLT_KIND_MISSILE_EMY_SHIP_UMI;
    else if (has_attr(e, ENE_ATTR_GLO))
      kind = BLT_KIND_MISSILE_EMY_KEI;
  }
  if (!shot_enemy_bullet(kind, wtype, e->id, pos, dir, dist, sz, has_attr(e, ENE_ATTR_GLO))) return;
  e->flag.is_shot_bullet = 1;
  e->shot_lau_idx = e->msl_lau_idx;
  e->shot_bullet_kind = kind;
  if (ecw && --ecw->missile_voice_intvl <= 0) {
    set_voice_caption_rand3(0x55003338, 0x55003339, 0x5500333A);
    ecw->missile_voice_intvl = prj_calib_rand(0, 5) + 10;
  }
}

void shot_vulcan(Enemy* e) {
  const AcWpn* w = get_ac_wpn_pos(e->info->plane_id);
  // The interval counts only for an enemy that has a gun, as count_down is last in the chain. An
  // interval of 2 gives a shot on each second frame at the normal rate.
  if (!w || !has_points(w->gun) || !count_down(&e->gun_intvl)) return;
  e->gun_lau_idx = next_launcher(w->gun, e->gun_lau_idx);
  const AcWpnPnt& g = w->gun[e->gun_lau_idx];
  const PrjMatrix m(e->mat);
  if (!shot_enemy_bullet(BLT_KIND_VULCAN_EMY, ENEWP_TP_GUN, e->id, point(m, g.x, g.y, g.z),
                         direction(m, Vector3f(0, 0, -1)), 0, 0, has_attr(e, ENE_ATTR_GLO)))
    return;
  e->flag.is_shot_bullet = 1;
  e->gun_intvl = 2;
  e->shot_bullet_kind = BLT_KIND_VULCAN_EMY;
  e->shot_lau_idx = e->gun_lau_idx;
}

// Aims on each call that has a target, but returns true only when the gun is due; until then
// wp_pos and wp_dir stay as they were. Restarting the interval is left to the caller, after a
// successful shot. For a type other than 8 it aims and returns false.
bool ctrl_gs_weapon_direction(Enemy* e, int wtype, const Vector3f* tgtpos, Vector3f* wp_pos,
                              Vector3f* wp_dir) {
  const AcWpn* w = get_ac_wpn_pos(e->info->plane_id);
  if (!w) return false;
  bool due = false;
  const AcWpnPnt* lp;
  if (wtype == 8) {
    if (!has_points(w->gun)) return false;
    if (count_down(&e->gun_intvl)) {
      e->gun_lau_idx = next_launcher(w->gun, e->gun_lau_idx);
      due = true;
    }
    lp = &w->gun[e->gun_lau_idx];
  } else {
    if (!has_points(w->msl)) return false;
    lp = &w->msl[e->msl_lau_idx];
  }
  PrjMatrix m(e->mat);
  if (!part_offset(e, ACPRTS_BARREL, &m)) part_offset(e, ACPRTS_HEAD, &m);
  if (tgtpos) {
    Matrix4f inv = m;
    // The inverse brings the target into the part's space, where its direction can be read as
    // pitch and yaw. It must be taken before turn_barrel changes m.
    inv.invert();
    Vector3f p;
    PrjMatrix(inv).calc_point(*tgtpos, &p);
    float a[2] = {e->l_ang.x, e->l_ang.y};
    prj_calc_vector_angle(p, a);
    // 40 % of the way a frame, at most a quarter turn a second.
    e->l_ang.x = calc_delay_limit(e->l_ang.x, a[0], 0.4f, frmdt(-kPi / 2), frmdt(kPi / 2));
    e->l_ang.y = calc_delay_limit(e->l_ang.y, a[1], 0.4f, frmdt(-kPi / 2), frmdt(kPi / 2));
  }
  if (!due) return false;
  turn_barrel(e, &m);
  if (wp_pos) *wp_pos = point(m, lp->x, lp->y, lp->z);
  if (wp_dir) *wp_dir = direction(m, Vector3f(0, 0, -1));
  return true;
}

void ctrl_enemy_kind(EnemyCtrl* ecw, Enemy* e) {
  switch (e->ene_id) {
    case ENE_ID_B52G:
      ctrl_enemy_b52(ecw, e);
      break;
    case ENE_ID_AAA:
    case ENE_ID_AAA2:
    case ENE_ID_AAA3:
    case ENE_ID_DDG:
    case ENE_ID_SHIP_L:
    case ENE_ID_SHIP_S:
      ctrl_enemy_aaa(ecw, e);
      break;
    case ENE_ID_NSAM:
    case ENE_ID_QSAMLAN:
      // These kinds only aim here; their missiles come from the script, whose clock the next line
      // holds at 0 beyond 1400 unless the script set a distance.
      ctrl_gs_weapon_direction(e, ENEWP_TP_MSL_A, &ecw->ply3d, nullptr, nullptr);
      hold_out_of_range(ecw, e, 1400);
      break;
    case ENE_ID_ASAM:
      ctrl_gs_weapon_direction(e, ENEWP_TP_MSL_A, nullptr, nullptr, nullptr);
      hold_out_of_range(ecw, e, 1400);
      break;
    case ENE_ID_QSAMRAD:
    case ENE_ID_SL:
      ctrl_enemy_sl(ecw, e);
      break;
    case ENE_ID_LASER:
    case ENE_ID_LASER_SP:
    case ENE_ID_LASER_NC:
      hold_out_of_range(ecw, e, 1000);
      break;
    case ENE_ID_ALARM:
    case ENE_ID_DECOY:  // the decoy's own step comes with the flares
      break;
    default:
      ctrl_enemy_default(ecw, e);
      break;
  }
}

void ctrl_enemy_effect(EnemyCtrl* ecw, Enemy* e) {
  if (!e->achd) return;
  AcState st;
  st.pos = e->pos;
  st.rot = e->rot;
  st.mat = e->mat;
  st.vel = e->vel;
  st.ply_pos = ecw->ply3d;
  st.hit_bullet_kind = e->hit_bullet_kind;
  st.hit_bullet_gpos = e->hit_bullet_gpos;
  // An info vital of 0 would divide by zero, so the ratio is then 0.
  st.vital_ratio = e->info->vital > 0 ? float(e->vital) / float(e->info->vital) : 0.0f;
  st.shot_bullet_kind = e->shot_bullet_kind;
  st.shot_lau_idx = e->shot_lau_idx;
  st.base_pos = e->pmh_pos;
  st.base_mat = e->pmh_mat;
  st.flag = 0;
  if (e->flag.disp) st.flag |= ACST_DISPLAY;
  if (e->flag.hit_bullet) st.flag |= ACST_IS_HIT_BULLET;
  if (e->flag.is_shot_bullet) st.flag |= ACST_IS_SHOT_BULLET;
  if (e->pursuit.flag & PUR_REENT_NODMG) st.flag |= ACST_REENT_NODMG;
  const ACID acid = get_acid(e->achd);
  // The state points at this local array, so it is valid for the ctrl_aircraft call below and not
  // after. An id of -1 marks its end.
  AcActPrts parts[3] = {};
  switch (acid) {
    case ACID_QSAMRAD:
      // The radar turns by itself, 240 degrees a second, since ctrl_enemy_sl gives it no aim.
      e->l_ang.y = prj_normalize_radian(e->l_ang.y + frmdt(4.1887903f));
      [[fallthrough]];
    case ACID_B52G:
    case ACID_AAA:
    case ACID_NSAM:
    case ACID_SHIP_L:
    case ACID_SHIP_S:
    case ACID_ASAM:
    case ACID_SL:
    case ACID_QSAMLAN:
    case ACID_LASER:
    case ACID_AAA2:
    case ACID_AAA3: {
      const float yaw = (e->bl_ang.y + e->l_ang.y) / kDeg, pitch = (e->bl_ang.x + e->l_ang.x) / kDeg;
      parts[0].id = ACPRTS_HEAD;
      parts[0].attr = ACPRTS_ATTR_ROTY;
      parts[0].rotate = Vector3f(0, yaw, 0);
      parts[1].id = ACPRTS_BARREL;
      parts[1].attr = ACPRTS_ATTR_ROTX | ACPRTS_ATTR_ROTY;
      parts[1].rotate = Vector3f(pitch, yaw, 0);
      parts[2].id = -1;
      st.act_prts = parts;
      set_aircraft_attr(e->achd, ACATTR_ACT_DIRECT);
      break;
    }
    default:
      break;
  }
  if (e->flag.shot_vulcan) {
    // A laser with idno 0 gets no second end; for the others tgt_p is that end as an offset from
    // pos.
    if (acid == ACID_LASER && e->idno != 0) {
      st.flag |= ACST_PARENT;
      st.child_pos = e->pos;
      st.child_pos.add(e->tgt_p);
      if (e->ene_id == ENE_ID_LASER_SP) st.flag |= ACST_SP_LASER;
    } else if (acid == ACID_ALARM) {
      st.flag |= ACST_SP_EFCT;
    }
  }
  ctrl_aircraft(e->achd, &st);
}

void check_enemy_watch(EnemyCtrl* ecw, Enemy* e) {
  // A watch of 0 or below watches nothing. The watched enemy counts only while it is in the list
  // and carries the FRIEND attribute.
  const Enemy* w = e->watch > 0 ? find_enemy_by_idno(ecw, e->watch) : nullptr;
  e->flag.watch_exist = w && (u32(w->data_flag) & ENE_ATTR_FRIEND) ? 1 : 0;
}
