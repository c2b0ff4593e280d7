// One enemy's motion: the clock, the placement, the path relative to its
// start point, the relative-move adjustment, the position test, the model
// matrix, the avoidance push and the sounds of flying past.
#include "enemy/enemy_move.h"

#include "enemy/enemy_damage.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/pause.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "sound/sound.h"
#include "stage/field.h"
#include "stage/scene.h"

namespace {

// True when any one of the given bits is set, so callers can test several attributes at once.
bool has_attr(const Enemy* e, u32 a) { return (u32(e->data_flag) & a) != 0; }
bool is_surface(const Enemy* e) { return (e->info->attr & ENE_INFO_SURFACE) != 0; }
// Height is left out because world placement takes it from get_stage_height instead.
Vector3f trip_xz(const EnemyCtrl* ecw) { return Vector3f(ecw->trip.x, 0, ecw->trip.z); }
Vector3f point(const Matrix4f& m, const Vector3f& v) {
  Vector3f out;
  PrjMatrix(m).calc_point(v, &out);
  return out;
}

// Goes back to the path's own start frame, which need not be 0; without path data nothing happens.
void restart_path(Enemy* e) {
  if (const PathMotion* d = e->pmh.data()) e->pmh.frame(float(d->start));
}

// ---- The relative-move adjustment. While the stick is held to one side the
// enemies would drift with the base; after S frames their sideways motion
// fades out over D frames, and when the stick is let go while the player
// still drifts, it reverses and grows until the held time has run down.
void adjust_relmove(EnemyCtrl* ecw) {
  // e is the frame's time ratio, so the hold counters below measure time and not calls.
  const float a = get_player_axisx(), e = get_global_time_ratio();
  float S, D;
  get_relmov_adj_frame(&S, &D);
  Vector3f spd;
  get_player_speed(&spd);
  const int sign = spd.x > 0 ? 1 : spd.x < 0 ? -1 : 0;
  float& R = ecw->axisx_repeat_r;
  float& L = ecw->axisx_repeat_l;
  const float r_old = R, l_old = L;
  if (a > 0.8f) {
    R += e, L -= e;
  } else if (a < -0.8f) {
    L += e, R -= e;
  } else {
    R -= e, L -= e;
  }
  // Crossing the centre clears the other side's counter at once, even before the stick passes the
  // 0.8 that starts counting.
  if (a > 0) L = 0;
  if (a < 0) R = 0;
  // The cap at S + D keeps the ratio below from going under 0 while the stick is held.
  R = std::min(std::max(R, 0.0f), S + D);
  L = std::min(std::max(L, 0.0f), S + D);
  const float m = std::fabs(L - R);
  // A counter is running down while the player still drifts to that side or has no sideways speed.
  const bool recovering = (L < l_old && sign <= 0) || (R < r_old && sign >= 0);
  if (m > S) {
    // With S 240 and D 120, a hold of 270 leaves 1 - 30 / 120 = 0.75 of the sideways motion.
    ecw->axisx_ratio = 1 - (m - S) / D;
    if (recovering) {
      // axisx_rec starts at 0 and only falls here, so the ratio turns negative and the motion
      // reverses. With D 120 it reaches -0.5 after 60 frames.
      ecw->axisx_ratio = ecw->axisx_rec / D;
      ecw->axisx_rec -= e;
    } else if ((L < l_old && sign > 0) || (R < r_old && sign < 0)) {
      // The player already drifts the other way, so there is nothing to recover and full motion
      // returns at once.
      L = R = 0;
      ecw->axisx_ratio = 1;
      ecw->axisx_rec = 0;
    } else {
      ecw->axisx_rec = 0;
    }
    ecw->b_axisx = true;
  } else if (ecw->b_axisx && recovering) {
    ecw->axisx_ratio = ecw->axisx_rec / D;
    ecw->axisx_rec -= e;
  } else {
    ecw->axisx_rec = 0;
    ecw->b_axisx = false;
    ecw->axisx_ratio = 1;
  }
}

// The SCR placement: the record's screen position at its depth.
Vector3f screen_to_world(const EnemyCtrl* ecw, const Vector3f& s) {
  Vector2f vp;
  get_camera_vpoint_offset(&vp);
  const float f = get_camera_focus();
  // Undoes the perspective: at depth -100 with a focus of 500, k is 0.2 and a screen offset of 50
  // becomes 10 units. A focus of 0 puts the point on the view axis instead of dividing by zero.
  const float k = f != 0 ? -s.z / f : 0;
  Matrix4f m = ecw->view_mat_inv;
  m.mul_translate((s.x - vp.x) * k, (s.y - vp.y) * k, s.z);
  Vector3f w;
  m.get(&w);
  return w;
}

// ---- Internal step.

void request_flyby(Enemy* e, float z_old) {
  const float z = e->pos2d.z;
  // Two crossings count: coming up through -10 from ahead, and dropping below 0 from behind.
  if (!((z_old < -10 && z >= -10) || (z_old >= 0 && z < 0))) return;
  // Full volume up to a distance of 25, falling to half at 75 and beyond; 50 gives 0.75.
  const float m = std::min(std::max((e->pos2d.length() - 25) / 50, 0.0f), 1.0f);
  const float vol = 1 - 0.5f * m;
  if (is_surface(e)) return;
  request_sound(0x10066, vol);
  if (e->vel.z < 0)
    request_sound(e->ene_id == ENE_ID_B52G || e->ene_id == ENE_ID_A10A ? 0x10026 : 0x10004, vol);
}

// The engine code and volume of the kinds that hum; 0 for the others.
int engine_sound(const Enemy* e, float* vol) {
  const bool pursuit = has_attr(e, ENE_ATTR_PURSUIT);
  const bool heli = e->ene_id == ENE_ID_AH64D || e->ene_id == ENE_ID_CH47D;
  const bool jet = e->ene_id == ENE_ID_B2A || e->ene_id == ENE_ID_XB70 || e->ene_id == ENE_ID_CM;
  if (!heli && !jet && !pursuit) return 0;
  Vector3f cam;
  get_camera_position(&cam);
  const float u = std::max(prj_calc_distance(cam, e->pos), 1.0f);
  // The radius cancels out of both volume formulas below, and the fallback of 1 only keeps a zero
  // radius from giving 0 / 0.
  const float r = e->culling.r > 0 ? e->culling.r : 1.0f;
  const bool absolute = is_stage_absolute(-1);
  float v;
  if (heli) {
    // On absolute stages the power makes the sound fall off much faster: a v of 0.5 gives 0.75 to
    // the 3.5th, about 0.37, where other stages already reach 1.
    v = get_camera_focus() / u * r * e->scale / (6 * r);
    v = absolute ? std::pow(std::min(std::max(v * 1.5f, 0.0f), 1.0f), 3.5f)
                 : std::min(std::max(v * 2, 0.0f), 1.0f);
    *vol = v;
    return 0x1005C;
  }
  // ENE_ID_CM leaves its scale out, which make_enemy_matrix has multiplied by 4.
  v = get_camera_focus() / u * r * (e->ene_id == ENE_ID_CM ? 1 : e->scale) / (10 * r);
  v *= jet ? 4 : 2;
  v = std::min(std::max(v, 0.0f), 1.0f);
  *vol = absolute ? v * v : v;
  // The named kinds are tested before the pursuit codes, so one of them keeps its own sound even
  // while it pursues.
  if (e->ene_id == ENE_ID_CM) return 0x10105;
  if (e->ene_id == ENE_ID_B2A) return 0x10106;
  if (e->ene_id == ENE_ID_XB70) return 0x10107;
  return (e->pursuit.flag & PUR_MISSILE) ? 0x10104 : 0x10103;
}

void ctrl_enemy_sound(Enemy* e, float z_old) {
  if (is_game_disable_mask(2)) return;
  request_flyby(e, z_old);
  float vol = 0;
  const int code = engine_sound(e, &vol);
  if (!code) return;
  // The code matters only when the sound starts. While the handle is set, only the volume follows
  // the enemy.
  if (!e->sehd_engine)
    e->sehd_engine = request_sound_handle(code, vol);
  else
    set_sound_volume(e->sehd_engine, vol);
}

bool ctrl_enemy_internal(EnemyCtrl* ecw, Enemy* e) {
  // Must be read before the steps below, because they overwrite pos2d and the flyby test compares
  // both depths.
  const float z_old = e->pos2d.z;
  if (has_attr(e, ENE_ATTR_PURSUIT)) {
    // The chase replaces the path, position and matrix steps, not the sounds.
    if (!ctrl_enemy_pursuit(e)) return false;
    ctrl_enemy_sound(e, z_old);
    return true;
  }
  // The push left over from touching the player fades by one percent a call, so 10 becomes 9.9 and
  // then 9.801.
  if (!e->flag.hit_player) e->avoid_ofst.scale(0.99f);
  // The result is kept and returned last, so on the frame its path runs out an enemy still gets
  // its position, matrix and sounds. The order below matters too: the position test needs the new
  // pos, and the avoidance check needs the new matrix.
  const bool alive = ctrl_enemy_path_motion(ecw, e);
  if (!check_enemy_position(ecw, e)) return false;
  make_enemy_matrix(ecw, e);
  check_enemy_avoid_player(ecw, e);
  // A decoy's step runs before its release too, when it is not yet shown.
  if (e->ene_id == ENE_ID_DECOY && !ctrl_enemy_decoy(ecw, e)) return false;
  if (e->flag.disp) ctrl_enemy_kind(ecw, e);
  ctrl_enemy_sound(e, z_old);
  if (!e->flag.shot_vulcan || e->flag.disable_shot) stop_sound(e->sehd_shot);
  return alive;
}

float curve_scale(float d) {
  const EneSclTbl* t = get_enescl_tbl(nullptr);
  int i = ENE_SCL_POINTS - 1;
  // Finds the first point at or beyond d and steps back one. On the valley curve a d of 500 falls
  // between 400 and 600, and the result is 2.4 + 0.4 * 0.5 = 2.6.
  for (int k = 0; k < ENE_SCL_POINTS; ++k)
    if (t[k].distance >= d) {
      i = k - 1;
      break;
    }
  i = std::min(std::max(i, 0), ENE_SCL_POINTS - 1);
  // The last point has no neighbour to blend with, and two points at the same distance would
  // divide by zero.
  if (i == ENE_SCL_POINTS - 1 || t[i + 1].distance <= t[i].distance) return t[i].scaling;
  const float r = std::min(std::max((d - t[i].distance) / (t[i + 1].distance - t[i].distance), 0.0f), 1.0f);
  return t[i].scaling + (t[i + 1].scaling - t[i].scaling) * r;
}

// Fixed sizes for a few kinds on stages 9 and 16, used where the distance curve does not apply.
float kind_scale(const EnemyCtrl* ecw, const Enemy* e) {
  const int st = get_stage_id();
  if (st != 16 && st != 9) return 1;
  switch (e->ene_id) {
    case ENE_ID_AAA3:
      return 0.5f * 1.25f;
    case ENE_ID_NSAM:
    case ENE_ID_ASAM:
      return 1.25f;
    case ENE_ID_DDG:
      return st == 9 ? 2.0f : 1.0f;
    default:
      return 1;
  }
  (void)ecw;
}

}  // namespace

float get_ene_plyspd_psgrt() {
  const float r = get_player_speed_ratio();
  if (r == 0) return 1;
  float acc, brk;
  get_ene_plyspd_rate(&acc, &brk);
  // The floor of 0.1 keeps the enemies' clock running forward whatever rates have been set.
  return std::max(r > 0 ? 1 + r * acc : 1 + r * brk, 0.1f);
}

// Has to run once a frame before any enemy moves. The later steps read the trip, player position,
// camera matrices and axisx_ratio stored here, and the kill and hit lists start empty for the
// frame.
void treat_enemy_first(EnemyCtrl* ecw) {
  ecw->down_count = ecw->hit_count = 0;
  ecw->counter = get_player_proceed();
  get_player_trip(&ecw->trip);
  get_player_position(&ecw->ply3d);
  calc_coord_world2screen(ecw->ply3d, &ecw->ply2d);
  Vector3f cam;
  get_camera_position(&cam);
  // Both matrices hold only the camera's position and no rotation, so a screen placement does not
  // turn with the camera.
  ecw->view_mat.setIdentity();
  ecw->view_mat.setTranslation(Vector3f(-cam.x, -cam.y, -cam.z));
  ecw->view_mat_inv.setIdentity();
  ecw->view_mat_inv.setTranslation(cam);
  adjust_relmove(ecw);
}

void ctrl_enemy(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.open || !e->flag.action || e->flag.close) return;
  float passage = get_global_time_passage();
  // The player's speed stretches or shrinks enemy time except in kalder mode or for enemies that
  // opt out.
  if (!is_player_kalder_mode() && !e->flag.no_plyerspd_adj) passage *= get_ene_plyspd_psgrt();
  e->passage = passage;
  if (e->wait > 0) e->wait = std::max(0.0f, e->wait - passage);
  e->frame += passage;
  // Damage comes before the vital test, so an enemy brought to 0 here is destroyed in this same
  // call without moving again.
  check_enemy_damage(ecw, e);
  e->flag.is_shot_bullet = 0;
  // Reached with no vital left, or when the internal step reports the end, the else branch updates
  // the information once more before dest_enemy.
  if (e->vital > 0 && ctrl_enemy_internal(ecw, e)) {
    check_enemy_action(ecw, e);
    ctrl_enemy_flare(ecw, e);
    ctrl_enemy_lockon(ecw, e);
    check_enemy_watch(ecw, e);
    if (e->flag.disp) ctrl_enemy_effect(ecw, e);
    ctrl_enemy_information(ecw, e);
  } else {
    ctrl_enemy_information(ecw, e);
    dest_enemy(ecw, e);
  }
  // Cleared last, so a contact found during the move can still be seen by the steps that follow it
  // in this call.
  e->flag.hit_player = 0;
}

// ---- Placement.

void place_enemy_at_load(EnemyCtrl* ecw, Enemy* e) {
  if (has_attr(e, ENE_ATTR_SCR)) {
    e->pos = screen_to_world(ecw, e->base_pos);
  } else if (has_attr(e, ENE_ATTR_GLO)) {
    e->pos = e->base_pos;
    e->pos.sub(trip_xz(ecw));
  } else {
    // The other kinds are placed by place_enemy_at_activation, which in turn skips these two. The
    // path is thus set up by just one of the two functions.
    return;
  }
  init_enemy_path_motion(ecw, e);
}

void place_enemy_at_activation(EnemyCtrl* ecw, Enemy* e) {
  if (has_attr(e, ENE_ATTR_SCR | ENE_ATTR_GLO)) return;
  if (has_attr(e, ENE_ATTR_ABS)) e->pos = e->base_pos;
  if (has_attr(e, ENE_ATTR_LOC)) {
    Vector3f ply;
    get_player_position(&ply);
    // Adds the player's position at activation to whatever pos already holds.
    e->pos.add(ply);
  }
  init_enemy_path_motion(ecw, e);
}

void init_enemy_path_motion(EnemyCtrl*, Enemy* e) {
  const EneDat* d = e->data;
  // The flag is set only when the path was found; without it the path step leaves the enemy
  // unmoved or at its fixed world place.
  if (d->pmd_id != -1 && e->pmh.set(d->pmd_id)) e->flag.pmh = 1;
  e->pmh_spd = d->pmd_spd;
  e->pmh_rx = d->rx;
  e->pmh_ry = d->ry;
  // A world path keeps its start in world coordinates and has the trip taken off each frame. Any
  // other start is stored relative to the base, so the path step can carry it along with the base.
  if (e->flag.world) {
    e->pmh_sta = e->pmh_sta_world = e->base_pos;
  } else {
    e->pmh_sta_world = e->pos;
    Matrix4f inv;
    get_base_inv_matrix(&inv);
    e->pmh_sta = point(inv, e->pos);
  }
  if (e->flag.original) {
    e->pmh_scl = d->pmd_scale;
  } else {
    // A path of no length is not stretched (it would divide by zero).
    Vector3f v;
    e->pmh.get_vector(&v);
    const float len = v.length();
    // Stretches the path to match the distance of its start from the origin: a start 500 away and
    // a path vector 250 long give a scale of 2.
    e->pmh_scl = len < 0.00001f ? 1.0f : e->pmh_sta.length() / len;
  }
  e->pmh_rel = Vector3f(0, 0, 0);
}

bool ctrl_enemy_path_motion(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.pmh || e->flag.pmh_tullet) {
    // The place is worked out afresh from base_pos each call, so no error builds up. A decoy is
    // left out so that its pos is not overwritten.
    if (e->flag.world && e->ene_id != ENE_ID_DECOY) {
      e->pos = e->base_pos;
      e->pos.sub(trip_xz(ecw));
      e->pos.y += get_stage_height();
      e->angle = Vector2f(e->data->rx, e->data->ry);
    }
    return true;
  }
  bool alive = true;
  if (e->pmh.is_end()) {
    if (e->flag.loop)
      restart_path(e);
    else
      alive = false;
  }
  const Vector3f prev = e->pos;
  // While the enemy waits, the path does not advance, but its position is still computed so that
  // it follows the base or the trip.
  e->pmh.ctrl(e->wait > 0 ? 0 : e->passage * e->pmh_spd);
  e->pmh_frame = e->pmh.frame();
  Vector3f p, r;
  e->pmh.calc(&p, &r);
  // A reflection in x turns yaw and roll around but leaves pitch alone.
  if (has_attr(e, ENE_ATTR_MIRROR)) p.x = -p.x, r.y = -r.y, r.z = -r.z;
  p.scale(e->pmh_scl);
  Vector3f s;
  if (e->flag.world) {
    s = e->pmh_sta;
    s.sub(trip_xz(ecw));
  } else {
    Matrix4f base;
    get_base_matrix(&base);
    s = point(base, e->pmh_sta);
    // The height comes from the start's world position, so tilting the base does not lift or drop
    // the path.
    s.y = e->pmh_sta_world.y;
  }
  if (e->flag.original) {
    e->angle = Vector2f(e->pmh_rx, e->pmh_ry);
  } else {
    float a[2] = {0, 0};
    prj_calc_vector_angle(e->pmh_sta, a);
    e->angle = Vector2f(a[0] + e->pmh_rx, a[1] + e->pmh_ry);
  }
  e->rot = r;
  if (!e->flag.norelmov) {
    Vector3f v;
    get_base_relmove_speed(BASE_RELMOVE_KIND_ENEMY, &v);
    if (has_attr(e, ENE_ATTR_STRONG)) v.scale(get_strong_relmov_cf());
    // The offset builds up from frame to frame. axisx_ratio scales only the sideways part, so a
    // negative ratio brings the enemy back.
    e->pmh_rel.add(Vector3f(v.x * ecw->axisx_ratio, v.y, v.z));
    s.add(e->pmh_rel);
  }
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(s);
  m.mul_rotate_y(e->angle.y);
  m.mul_rotate_x(e->angle.x);
  // The path point is relative to the start, so it is turned by the enemy's pitch and yaw before
  // the start is added.
  e->pos = point(m, p);
  e->pmh_mat = m;
  if (!e->flag.world) e->pos.add(e->pmh_ofst);
  e->pos.add(e->avoid_ofst);
  e->pmh_pos = s;
  e->vel.sub(e->pos, prev);
  if (e->flag.world) e->pos.y += get_stage_height();
  return alive;
}

// Here the path drives only the two angles in bl_ang, never the position, and it starts over
// whenever it ends. ctrl_enemy_path_motion does not advance such a path, so the frame is not
// counted twice.
void ctrl_enemy_path_motion_tullet(Enemy* e) {
  if (!e->flag.pmh_tullet) {
    e->bl_ang = Vector2f(0, 0);
    return;
  }
  if (e->pmh.is_end()) restart_path(e);
  e->pmh.ctrl(e->wait > 0 ? 0 : e->passage * e->pmh_spd);
  e->pmh_frame = e->pmh.frame();
  Vector3f r;
  e->pmh.calc(nullptr, &r);
  if (has_attr(e, ENE_ATTR_MIRROR)) r.y = -r.y;
  e->bl_ang = Vector2f(r.x, r.y);
}

bool check_enemy_position(EnemyCtrl* ecw, Enemy* e) {
  // The screen position and distance are refreshed before any early return, since exempt enemies
  // need them too.
  e->hosei = calc_coord_world2screen(e->pos, &e->pos2d);
  e->pldist = prj_calc_distance(ecw->ply3d, e->pos);
  if (e->flag.no_auto_eliminate || has_attr(e, ENE_ATTR_PURSUIT)) return true;
  const bool path = e->flag.pmh;
  // A shown enemy behind the camera is dropped if it is on the surface, loops or has no path. One
  // on a path that ends is left to finish it.
  if (e->pos2d.z > 0 && e->flag.disp && (is_surface(e) || e->flag.loop || !path)) return false;
  if (e->pmh_spd != 0 || !path) return true;
  if (e->flag.out_of_clr_cnd) return true;
  // Only enemies whose path has zero speed get this far, and a world-placed one is dropped at a
  // depth of 1000 or more.
  if (e->flag.world) return e->pos2d.z < 1000;
  return true;
}

void make_enemy_matrix(EnemyCtrl* ecw, Enemy* e) {
  float scale = 1;
  if (e->flag.dist_scale && e->pos2d.z < 0)
    scale = curve_scale(prj_calc_distance(ecw->ply3d, e->pos));
  else
    scale = kind_scale(ecw, e);
  if (e->ene_id == ENE_ID_CM) scale *= 4;
  e->lod = calc_ac_disp_modificator(e->info->plane_id, e->pos, scale, &scale);
  // Grows the model from nothing to full size as the wait runs down: 30 left of 60 gives half
  // size.
  const bool grow = !is_stage_absolute(-1) || has_attr(e, ENE_ATTR_SCR | ENE_ATTR_LOC);
  if (grow && e->wait > 0 && e->data->wait_time > 0)
    scale *= std::max(0.0f, 1 - e->wait / float(e->data->wait_time));
  Matrix4f& m = e->mat;
  m.setIdentity();
  m.mul_translate(e->pos);
  m.mul_rotate_y(e->angle.y);
  m.mul_rotate_x(e->angle.x);
  // Rotations do not commute, and the two kinds turn in different orders: y, x, z when pursuing
  // and z, y, x on a path. The pursuit factor goes into the matrix only and is not part of
  // e->scale.
  if (has_attr(e, ENE_ATTR_PURSUIT)) {
    m.mul_rotate_y(e->rot.y);
    m.mul_rotate_x(e->rot.x);
    m.mul_rotate_z(e->rot.z);
    const float s = (e->pursuit.flag & PUR_MISSILE) ? 3.0f : 0.5f;
    m.mul_scale(s, s, s);
  } else {
    m.mul_rotate_z(e->rot.z);
    m.mul_rotate_y(e->rot.y);
    m.mul_rotate_x(e->rot.x);
  }
  m.mul_scale(scale, scale, scale);
  e->scale = scale;
  e->flag.matrix = 1;
}

// The result tells whether the enemy has a collision field, not whether it was hit; contact is
// reported in hit_player.
bool check_enemy_avoid_player(EnemyCtrl* ecw, Enemy* e) {
  const int fid = get_ac_fldid(e->achd);
  if (!fid) return false;
  Vector3f ply;
  get_player_airplane_position(&ply);
  float r = 0;
  get_player_coliball_sz(&r, nullptr);
  r *= 0.5f;
  // A cheap distance test that skips the field check when the two balls cannot touch.
  if (prj_calc_distance(ply, e->pos) >= r + e->scale * e->culling.r) return true;
  // The field selection is global state and is put back at the end, so no return may be added in
  // between.
  fldSwitchData(2);
  fldSelectId(fid);
  fldSetMatrix(fid, &e->mat);
  if (fldFieldBallHitCheck(&ply, r)) {
    Pos3 h;
    fldGetHitCrossPoint(&h);
    Vector3f n;
    n.sub(h, ply);
    const float d = n.length();
    if (d > 0) n.scale(1 / d);
    // A level push gets a small vertical part, downwards when the player's pitch is negative and
    // upwards otherwise.
    if (std::fabs(n.y) < 1e-5f) {
      float yaw, pitch, roll;
      get_player_yaw_pitch_roll(&yaw, &pitch, &roll);
      n.y = pitch < 0 ? -0.1f : 0.1f;
    }
    // Moves the enemy away from the player by the depth of the overlap: a radius of 5 with the
    // contact 3 away pushes 2.
    const float push = std::max(0.0f, r - d);
    n.scale(push);
    e->pos.add(n);
    // The path step rebuilds pos each frame, so the push is also kept in avoid_ofst to last beyond
    // this one. The matrix was made from the old pos and has to be built again.
    e->avoid_ofst.add(n);
    make_enemy_matrix(ecw, e);
    e->flag.hit_player = 1;
  }
  fldSelectId(0);
  fldSwitchData(1);
  return true;
}

void stop_enemy_sounds(Enemy* e) {
  stop_sound(e->sehd_engine);
  stop_sound(e->sehd_shot);
}

// Rewinds first, so frame counts from the path's start and not from where it stands. The enemy's
// pos follows at its next path step.
bool wind_enemy_pathmotion(int id, float frame) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = id < 0 || !ecw ? nullptr : find_enemy(ecw, id);
  if (!e || !e->flag.open || !e->flag.pmh) return false;
  restart_path(e);
  e->pmh.ctrl(frame * e->pmh_spd);
  e->pmh_frame = e->pmh.frame();
  return true;
}

bool wind_enemy_pathmotion_frame(int id, float pz) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = id < 0 || !ecw ? nullptr : find_enemy(ecw, id);
  if (!e || !e->flag.open || !e->flag.pmh) return false;
  // A start already level with or behind the trip needs no winding and counts as success.
  if (e->pmh_sta.z <= ecw->trip.z) return true;
  restart_path(e);
  e->frame = 0;
  e->pmh.ctrl(0);
  // The target depth relative to the path's start: trip 1000, pz -200 and start 1500 give -700.
  const float t = ecw->trip.z + pz - e->pmh_sta.z;
  Vector3f p;
  e->pmh.calc(&p, nullptr);
  // The first point decides the direction of the search, so paths running either way in z stop at
  // the first frame that reaches t.
  const bool rising = p.z * e->pmh_scl < t;
  for (;;) {
    e->pmh.calc(&p, nullptr);
    const float z = p.z * e->pmh_scl;
    if (rising ? z >= t : z <= t) break;
    // Tested after the depth, so the last point still counts. On failure the path stays at its
    // end.
    if (e->pmh.is_end()) return false;
    e->pmh.ctrl(1);
    e->frame += 1;
  }
  e->pmh_frame = e->pmh.frame();
  return true;
}

// Changes only how the path step reads the start point; the start itself is not converted.
void change_enemy_positioning_method(int id, int attr) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = ecw ? find_enemy(ecw, id) : nullptr;
  if (e) e->flag.world = (u32(attr) & (ENE_ATTR_ABS | ENE_ATTR_GLO)) ? 1 : 0;
}

bool calc_enepos_screen2world_ext(const Vector3f& screen, Vector3f* world) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return false;
  if (world) *world = screen_to_world(ecw, screen);
  return true;
}

// Moves cv a fraction of the way to tv, by no more than max: from 0 towards 100 with a ratio of
// 0.1 and a max of 5 the result is 5. A max of 0 or less sets no limit.
float calc_delay_limit(float cv, float tv, float ratio, float /*min*/, float max) {
  float step = (tv - cv) * ratio;
  if (max > 0 && std::fabs(step) > max) step = step < 0 ? -max : max;
  return cv + step;
}
