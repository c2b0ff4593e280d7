// The editor's geometry and drawing: an enemy's position by its position
// kind, the 3D cursor ahead of the debug camera, the cursor lines, the
// markers with the 3 x 3 off-screen indicator, the path course, the two
// orientation lines and the previews of the edited enemy.
#include <cmath>
#include <cstdio>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/screen.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy_move.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/player_query.h"
#include "render/light.h"
#include "render/objput.h"
#include "render/object.h"
#include "render/sprite.h"

namespace {

// Turns the edited enemies into world points and pixels, then draws markers, path courses and
// preview models from them. eneset_calc_position feeds the 2D cursor, the markers, the path start
// and the orientation lines. Path work starts in eneset_init_pmh_play, which fills a local
// EnesetPmhWk that start_world and path_angles then read. The course, the indicator counts and the
// play counter live in the shared editor object, so the course must be generated before it is
// drawn, and the enemies drawn before the indicator.
constexpr u32 kMarker = 0xFFFFFF00u, kCourse = 0x4F0000FFu, kLineGreen = 0x4F00FF00u, kLineMagenta = 0x4FFF00FFu;
constexpr float kDeg = 0.017453292f;

EnesetEditor& ed() { return eneset_editor(); }

Vector3f trip() {
  Vector3f t(0, 0, 0);
  get_enemy_trip(&t);
  return t;
}

void line2d(float x0, float y0, float x1, float y1, u32 color) {
  Vector2f a(x0, y0), b(x1, y1);
  put_sprite_line(&a, &b, 1.0f, color, 3.0f);
}

// A point of the screen (from its centre, y up) in the 2D frame's pixels.
Vector3f pixel_of(const Vector3f& s) {
  // scrn_w and scrn_h are half the screen, so adding them moves the origin to the top left, and
  // the minus turns y downwards. With scrn_w 480, an f.x of -100 becomes pixel 380.
  const Eneset& es = ed().es;
  const Vector3f f = calc_2d_frame_point(s);
  return Vector3f(float(es.scrn_w) + f.x, float(es.scrn_h) - f.y, s.z);
}

// Yaw is multiplied in before pitch, as in model_matrix. Change both together, or a model's place
// on the path and its heading no longer agree.
Matrix4f turn(float ax, float ay) {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(ay);
  m.mul_rotate_x(ax);
  return m;
}
Vector3f turned(float ax, float ay, const Vector3f& v) {
  Vector3f out;
  turn(ax, ay).transform(v, &out);
  return out;
}

// eneset_init_pmh_play stores sp through the inverse matrix and start_world undoes it; position
// kind 3 skips both and stays in world coordinates.
Vector3f base_point(const Vector3f& p, bool inverse) {
  Matrix4f m;
  if (inverse)
    get_base_inv_matrix(&m);
  else
    get_base_matrix(&m);
  Point3f q(p), out;
  m.transform(q, &out);
  return Vector3f(out.x, out.y, out.z);
}

// The start in the world and the path's angles.
Vector3f start_world(const EnesetPmhWk& wk) { return wk.attr_position == 3 ? wk.sp : base_point(wk.sp, false); }
// An attr_original path turns by rx and ry alone; otherwise the angles of the start vector sp are
// added, so the heading follows where the enemy stands.
Vector2f path_angles(const EnesetWk& w, const EnesetPmhWk& wk) {
  if (w.attr_original) return Vector2f(w.rx, w.ry);
  float a[2] = {0, 0};
  prj_calc_vector_angle(wk.sp, a);
  return Vector2f(a[0] + w.rx, a[1] + w.ry);
}

// One step of the path: position and rotation, mirrored when asked.
void path_point(const EnesetWk& w, const PathMotHandle& pmh, Vector3f* pos, Vector3f* rot) {
  *pos = Vector3f(0, 0, 0);
  *rot = Vector3f(0, 0, 0);
  pmh.calc(pos, rot);
  if (!w.attr_mirror) return;
  pos->x = -pos->x;
  rot->y = -rot->y;
  rot->z = -rot->z;
}

void put_shape(const Matrix4f& m, const EtcObjArgs& a) {
  prj_push_load_matrix(m);
  prj_apply_matrix_to_gl();
  put_obj_etc(&a);
  prj_pop_matrix();
}

// The path scale stretches only the position, while m_scl and the kind's scale size the model
// itself. The finished position also goes out through at.
Matrix4f model_matrix(const EnesetWk& w, const Vector3f& sta, const Vector3f& pos, const Vector3f& rot, float scale,
                      const Vector2f& angle, float m_scl, Vector3f* at) {
  Vector3f p = pos;
  Vector3f r = rot;
  if (w.attr_mirror) {
    p.x = -p.x;
    r.y = -r.y;
    r.z = -r.z;
  }
  p.scale(scale);
  *at = turned(angle.x, angle.y, p);
  *at += sta;
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(*at);
  m.mul_rotate_y(angle.y);
  m.mul_rotate_x(angle.x);
  m.mul_rotate_z(r.z);
  m.mul_rotate_y(r.y);
  m.mul_rotate_x(r.x);
  const float k = eneset_kind_scale(w.ene_id);
  m.mul_scale(m_scl, m_scl, m_scl);
  if (k != 1.0f) m.mul_scale(k, k, k);
  return m;
}

// The model (or without one a translucent red sphere) at a point of the path.
void disp_aircraft(const EnesetWk& w, i32 acid, const Vector3f& sta, const Vector3f& pos, const Vector3f& rot,
                   float scale, const Vector2f& angle, float m_scl) {
  Vector3f at;
  const Matrix4f m = model_matrix(w, sta, pos, rot, scale, angle, m_scl, &at);
  // eneset_pmh_play also passes -1 on purpose, to mark act points. The radius of 1 grows with the
  // matrix: an m_scl of 10 gives radius 10 when the kind scale is 1.
  if (acid == -1) {
    EtcObjArgs s(ETC_OBJ_SPHERE);
    s.color = 0x4FFF0000u;
    s.lighting = false;
    s.data.sphere.radius = 1.0f;
    put_shape(m, s);
    return;
  }
  const AcHd h = create_aircraft(ACID(acid), 0, ACPTN_FLIGHT, ACATTR_ENEMY, -1);
  if (h == ACHD_NULL) return;
  clr_aircraft_attr(h, 0x7CC);
  // The record with part -1 ends the list. st only points at this array, so it must outlive the
  // calls that use st.
  const AcActPrts parts[3] = {{ACPRTS_HEAD, 4, 1.0f, Vector3f(0, 0, 0), Vector3f(0, w.barrel_ang_y, 0)},
                              {ACPRTS_BARREL, 6, 1.0f, Vector3f(0, 0, 0), Vector3f(w.barrel_ang_x, w.barrel_ang_y, 0)},
                              {-1, 0, 0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)}};
  AcState st;
  st.flag = ACST_DISPLAY;
  st.pos = at;
  st.rot = Vector3f(angle.x, angle.y, 0);
  st.mat = m;
  st.act_prts = parts;
  set_aircraft_attr(h, ACATTR_ACT_DIRECT);
  ctrl_aircraft(h, &st);
  // Drawn at the matrix stack's placement, as the enemies draw theirs.
  prj_push_multi_matrix(m);
  disp_aircraft(h, ACLOD_L);
  prj_pop_matrix();
  destroy_aircraft(h);
}

// The burst missile's line from the first missile mount along the barrel.
void disp_wpn_line(const EnesetWk& w, i32 acid, const Vector3f& sta, const Vector3f& pos, const Vector3f& rot,
                   float scale, const Vector2f& angle) {
  const Eneset& es = ed().es;
  const AcWpn* wpn = acid >= 0 ? get_ac_wpn_pos(ACID(acid)) : nullptr;
  if (!wpn || !wpn->msl || wpn->msl->flag == -1) return;
  Vector3f at;
  Matrix4f m = model_matrix(w, sta, pos, rot, scale, angle, 1.0f, &at);
  Vector3f ofs(0, 0, 0), prot(0, 0, 0);
  get_ac_parts_ofst(ACID(acid), ACPTN_FLIGHT, acid == 25 ? ACPRTS_HEAD : ACPRTS_BARREL, &ofs, &prot);
  m.mul_translate(ofs);
  m.mul_rotate_y(w.barrel_ang_y * kDeg);
  m.mul_rotate_x(w.barrel_ang_x * kDeg);
  // The barrel turns about the part's offset, already in m, so the mount is taken relative to it:
  // a mount at z -5 on a part at z -2 becomes -3. The tip lies es.dist further along -z.
  const Point3f mount(wpn->msl->x - ofs.x, wpn->msl->y - ofs.y, wpn->msl->z - ofs.z);
  Point3f a, b;
  m.transform(mount, &a);
  const Point3f tip(mount.x, mount.y, mount.z - es.dist);
  m.transform(tip, &b);
  EtcObjArgs l(ETC_OBJ_LINE);
  l.color = 0xFFFFFFFFu;
  l.lighting = false;
  l.data.line = {a.x, a.y, a.z, b.x, b.y, b.z, false};
  Matrix4f id;
  id.setIdentity();
  put_shape(id, l);
  EtcObjArgs s(ETC_OBJ_SPHERE);
  s.color = 0x4FFFFF00u;
  s.lighting = false;
  s.data.sphere.radius = es.sz;
  Matrix4f t;
  t.setIdentity();
  t.mul_translate(Vector3f(b.x, b.y, b.z));
  put_shape(t, s);
}

}  // namespace

// Any output pointer may be null. cp_pos is a world point for kind 0, a screen point for 1, an
// offset from the player for 2, and for 3 a point from which the trip's x and z are subtracted.
// Other kinds give zero for both world and screen.
void eneset_calc_position(const EnesetWk* wk, Vector3f* scrn, Vector3f* p2d, Vector3f* p3d) {
  Vector3f s(0, 0, 0), w(0, 0, 0);
  switch (wk->attr_position) {
    case 0:
      w = wk->cp_pos;
      calc_coord_world2screen(w, &s);
      break;
    case 1:
      s = wk->cp_pos;
      if (p3d) calc_enepos_screen2world_ext(wk->cp_pos, &w);
      break;
    case 2: {
      get_player_position(&w);
      w += wk->cp_pos;
      calc_coord_world2screen(w, &s);
      break;
    }
    case 3: {
      const Vector3f t = trip();
      w = Vector3f(wk->cp_pos.x - t.x, wk->cp_pos.y, wk->cp_pos.z - t.z);
      calc_coord_world2screen(w, &s);
      break;
    }
    default: break;
  }
  if (p3d) *p3d = w;
  if (p2d) *p2d = s;
  if (scrn) {
    *scrn = pixel_of(s);
    if (wk->attr_position == 1) scrn->y -= 8.0f;
  }
}

// Puts cp_pos 30 units ahead of the camera on the level, with the height following the pitch as 30
// x tan(r.x). From height 50 at -45 degrees the point is at 20; from height 10 it would be at -20
// and is held at 0.
void eneset_calc_point_pos_3d(EnesetWk* wk) {
  Vector3f c, r;
  get_camera_position(&c);
  get_camera_rotation(&r);
  Vector3f p = turned(0, r.y, Vector3f(0, 0, -30.0f));
  p.x += c.x;
  p.z += c.z;
  const float cs = std::cos(r.x);
  p.y = cs != 0.0f ? c.y + 30.0f / cs * std::sin(r.x) : 0.0f;
  if (p.y < 0.0f) p.y = 0.0f;
  const Vector3f t = trip();
  // The trip is added because position kind 3 and the 3D cursor subtract it again.
  wk->cp_pos = Vector3f(p.x + t.x, p.y, p.z + t.z);
}

void eneset_disp_target_point(const EnesetWk* wk, u32 col) {
  const Eneset& es = ed().es;
  if (es.edt_mode == ENESET_EDT_MODE_3D) {
    const Vector3f t = trip();
    Vector3f cam;
    get_camera_position(&cam);
    Matrix4f m;
    m.setIdentity();
    m.mul_translate(Vector3f(wk->cp_pos.x - t.x, wk->cp_pos.y, wk->cp_pos.z - t.z));
    push_set_light(LightID(0));
    set_obj_state(1);
    EtcObjArgs x(ETC_OBJ_CROSS);
    x.color = col;
    x.lighting = false;
    x.data.cross.r = 5.0f;
    put_shape(m, x);
    EtcObjArgs l(ETC_OBJ_LINE);
    l.color = col;
    l.lighting = false;
    l.data.line = {0, 20, 0, 0, -cam.y, 0, false};
    put_shape(m, l);
    pop_light();
    return;
  }
  Vector3f px;
  eneset_calc_position(wk, &px, nullptr, nullptr);
  const float w = float(2 * es.scrn_w), h = float(2 * es.scrn_h);
  line2d(0, px.y, w, px.y, col);
  line2d(px.x, 0, px.x, h, col);
}

void eneset_disp_enemies(const EnesetCutWk* cut, bool name_sw) {
  EnesetEditor& e = ed();
  for (i32& c : e.indicator) c = 0;
  for (int i = 0; i < cut->enemy_num; ++i) eneset_disp_enemy_one(&cut->enemy[i], i, name_sw);
}

void eneset_disp_enemy_one(const EnesetWk* wk, int no, bool name_sw) {
  EnesetEditor& e = ed();
  const Eneset& es = e.es;
  Vector3f px, s;
  eneset_calc_position(wk, &px, &s, nullptr);
  // Negative z is in front of the camera. For other points the pixel means nothing, so the enemy
  // is counted in cell 8 and gets no marker.
  if (std::fabs(s.z) < 0.00001f || s.z >= 0.0f) {
    ++e.indicator[8];
    return;
  }
  // The bits are 1 above, 2 below, 4 left and 8 right. Pixel (-5, -5) gives 1 + 4 = 5, which maps
  // to cell 1; the cells run anticlockwise from 0 at the top. Opposite sides cannot occur
  // together, so 3 and 7 hold -1 and 10 is the highest code.
  int code = 0;
  if (px.y < 0) code |= 1;
  if (px.y > float(2 * es.scrn_h)) code |= 2;
  if (px.x < 0) code |= 4;
  if (px.x > float(2 * es.scrn_w)) code |= 8;
  static const int kCellOfCode[11] = {-1, 0, 4, -1, 2, 1, 3, -1, 6, 7, 5};
  if (code > 0 && code <= 10 && kCellOfCode[code] >= 0) ++e.indicator[kCellOfCode[code]];
  line2d(px.x - 10, px.y, px.x + 10, px.y, kMarker);
  line2d(px.x, px.y - 10, px.x, px.y + 10, kMarker);
  if (!name_sw) return;
  const int cx = int(px.x) / es.fnt_w, cy = int(px.y) / es.fnt_h;
  const MenuWin& m = e.prop_menu;
  if (m.open_selector && cx > m.win_fsx && cy > m.win_fsy) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", no);
  eneset_put_text(cx, cy, text);
  eneset_put_text(cx, cy + 1, eneset_kind_name(wk->ene_id));
}

// Clears each count after showing it, so a second call without drawing the enemies again would
// show O in every cell.
void eneset_disp_indicator() {
  EnesetEditor& e = ed();
  const Eneset& es = e.es;
  for (int i = 0; i < 9; ++i) {
    const int cx = int(e.indicator_cell[i].x) / es.fnt_w, cy = int(e.indicator_cell[i].y) / es.fnt_h;
    eneset_put_text(cx, cy, e.indicator[i] < 1 ? "O" : "*");
    e.indicator[i] = 0;
  }
}

// Returns the factor for the path's points. A whole path is stretched until its vector is as long
// as sp: lengths of 300 and 100 give 3. An original path, a missing one or one with a start or end
// frame takes pmh_ply_scl instead.
float eneset_init_pmh_play(const EnesetWk* eswk, EnesetPmhWk* wk) {
  if (eswk->pmh_id != -1)
    wk->pmh.set(eswk->pmh_id);
  else
    wk->pmh.init();
  wk->attr_position = eswk->attr_position;
  Vector3f s, w;
  eneset_calc_position(eswk, nullptr, &s, &w);
  wk->bp_2d = s;
  wk->sp = eswk->attr_position == 3 ? w : base_point(w, true);
  if (eswk->pmh_id == -1 || !wk->pmh.is_valid() || eswk->attr_original || eswk->pmh_st_frm >= 0 ||
      eswk->pmh_ed_frm >= 0)
    return eswk->pmh_ply_scl;
  Vector3f v(0, 0, 0);
  wk->pmh.get_vector(&v);
  const float len = v.length();
  // A path that ends where it starts has no length to scale by.
  if (len < 0.00001f) return eswk->pmh_ply_scl;
  return wk->sp.length() / len;
}

// Samples the path in up to 100 equal steps between the start and end frames: 20 to 120 gives a
// step of 1. An end before the start gives a step of 0.
void eneset_generate_pmh_course(const EnesetWk* eswk) {
  EnesetEditor& e = ed();
  EnesetPmhWk wk;
  const float scale = eneset_init_pmh_play(eswk, &wk);
  if (!wk.pmh.is_valid()) {
    e.course_valid = false;
    return;
  }
  const Vector3f sta = start_world(wk);
  const Vector2f ang = path_angles(*eswk, wk);
  const float st = eswk->pmh_st_frm < 0 ? 0.0f : float(eswk->pmh_st_frm);
  const float en = eswk->pmh_ed_frm < 0 ? wk.pmh.max_frame() : float(eswk->pmh_ed_frm);
  if (eswk->pmh_st_frm >= 0) wk.pmh.frame(st);
  const float step = (en - st > 0 ? en - st : 0) / 100.0f;
  int n = 0;
  for (; n < 100; ++n) {
    if ((eswk->pmh_ed_frm >= 0 && wk.pmh.frame() > en) || wk.pmh.is_end()) break;
    wk.pmh.ctrl(step);
    Vector3f p, r;
    path_point(*eswk, wk.pmh, &p, &r);
    p.scale(scale);
    e.course[n] = turned(ang.x, ang.y, p);
    e.course[n] += sta;
  }
  // The tail repeats the last point, or the start if no step was made, so disp_pmh_course can walk
  // the whole array without meeting points of an earlier course.
  for (int i = n; i < 100; ++i) e.course[i] = n > 0 ? e.course[n - 1] : sta;
  e.course_valid = true;
}

void disp_pmh_course() {
  const EnesetEditor& e = ed();
  if (!e.course_valid) return;
  bool have = false;
  Vector3f last;
  for (const Vector3f& p : e.course) {
    Vector3f v;
    if (calc_coord_world2view(p, &v) >= 0.0f) continue;  // behind the camera
    Vector3f s;
    calc_coord_view2screen(v, &s);
    const Vector3f px = pixel_of(s);
    if (have) line2d(last.x, last.y, px.x, px.y, kCourse);
    last = px;
    have = true;
  }
}

// Both ends lie as far from sp as the start is from the base's origin. Only epr includes rx and
// ry, so the two lines coincide when these are zero.
void calc_Sp_Ep_imaginaryLine(const EnesetWk* wk, Vector3f* sp, Vector3f* ep, Vector3f* epr) {
  eneset_calc_position(wk, nullptr, nullptr, sp);
  const Vector3f v = base_point(*sp, true);
  float a[2] = {0, 0};
  if (!wk->attr_original) prj_calc_vector_angle(v, a);
  const Vector3f fwd(0, 0, v.length());
  *ep = turned(a[0], a[1], fwd);
  *ep += *sp;
  *epr = turned(wk->rx + a[0], wk->ry + a[1], fwd);
  *epr += *sp;
}

void eneset_disp_imaginary_line(const EnesetWk* wk) {
  Vector3f sp, ep, epr, s;
  calc_Sp_Ep_imaginaryLine(wk, &sp, &ep, &epr);
  const auto px = [&](const Vector3f& w) {
    calc_coord_world2screen(w, &s);
    return pixel_of(s);
  };
  const Vector3f a = px(sp), b = px(ep), c = px(epr);
  line2d(a.x, a.y, b.x, b.y, kLineGreen);
  line2d(a.x, a.y, c.x, c.y, kLineMagenta);
}

// The path handle is local, so each call replays the path up to pmh_cnt, draws the model one step
// further and then moves pmh_cnt on for the next call.
void eneset_pmh_play(EnesetWk* eswk) {
  Eneset& es = ed().es;
  EnesetPmhWk wk;
  const float scale = eneset_init_pmh_play(eswk, &wk);
  if (!wk.pmh.is_valid()) return;
  const Vector3f sta = start_world(wk);
  const Vector2f ang = path_angles(*eswk, wk);
  const float last = wk.pmh.max_frame();
  if (es.pmh_cnt > last) es.pmh_cnt = last;
  const float spd = eswk->pmh_ply_spd;
  const bool has_end = eswk->pmh_ed_frm >= 0;
  const float en = float(eswk->pmh_ed_frm);
  Vector3f p, r;
  // With a speed of zero s would never reach pmh_cnt, so the replay is left out.
  if (spd > 0.0001f) {
    for (float s = 0; (!has_end || wk.pmh.frame() <= en) && !wk.pmh.is_end() && s < es.pmh_cnt; s += spd) {
      wk.pmh.ctrl(spd);
      path_point(*eswk, wk.pmh, &p, &r);
      for (int i = 0; i < eswk->use_act_num && i < ENESET_ACT_MAX; ++i) {
        const float f = eswk->act[i].frame;
        // The window is half open so that an act matches a single step: at speed 2, frame 5
        // matches s = 6 and no other.
        if (s - spd <= f && f < s) disp_aircraft(*eswk, -1, sta, p, r, scale, ang, 10.0f);
      }
    }
  }
  wk.pmh.ctrl(spd);
  path_point(*eswk, wk.pmh, &p, &r);
  const i32 acid = enepack_get_acid(eswk->ene_id);
  disp_aircraft(*eswk, acid, sta, p, r, scale, ang, 1.0f);
  if (es.wpn_line) disp_wpn_line(*eswk, acid, sta, p, r, scale, ang);
  // A pmh_ply_cnt of -1 loops: past the path's last frame the counter returns to the start frame,
  // or to 0 without one. Otherwise it stops at the smallest of the end frame, the path's length
  // and pmh_ply_cnt steps: at speed 2 with 10 steps, 19 goes to 20, not 21.
  if (es.pmh_ply_cnt == -1) {
    es.pmh_cnt += spd;
    if (es.pmh_cnt > last) es.pmh_cnt = eswk->pmh_st_frm < 0 ? 0.0f : float(eswk->pmh_st_frm);
  } else {
    float c = es.pmh_cnt + spd;
    if (has_end && en < c) c = en;
    if (last < c) c = last;
    const float cap = float(es.pmh_ply_cnt) * spd;
    es.pmh_cnt = cap < c ? cap : c;
  }
}

void eneset_no_pmh_play(EnesetWk* eswk) {
  const Eneset& es = ed().es;
  EnesetPmhWk wk;
  eneset_init_pmh_play(eswk, &wk);
  const Vector3f sta = start_world(wk);
  const Vector2f ang(eswk->rx, eswk->ry);
  const Vector3f zero(0, 0, 0);
  const i32 acid = enepack_get_acid(eswk->ene_id);
  disp_aircraft(*eswk, acid, sta, zero, zero, 1.0f, ang, 1.0f);
  if (es.wpn_line) disp_wpn_line(*eswk, acid, sta, zero, zero, 1.0f, ang);
  if (!eneset_is_laser_kind(eswk->ene_id)) return;
  // The beam's far end, along the barrel at the laser length, facing back.
  Matrix4f m = turn(eswk->rx, eswk->ry);
  m.mul_rotate_y(eswk->barrel_ang_y * kDeg);
  m.mul_rotate_x(eswk->barrel_ang_x * kDeg);
  Vector3f dir;
  // Forward is -z. With all angles zero and a laser_dist of 500, the end lies 500 along -z and
  // back has a yaw of pi, so the second model faces the first.
  m.transform(Vector3f(0, 0, -1), &dir);
  Vector3f end = dir;
  end.scale(eswk->laser_dist);
  end += sta;
  const Vector2f back(-eswk->rx, prj_normalize_radian(3.1415927f + eswk->ry));
  // The barrel pitch is flipped for this one draw, which is why eswk is not const; it must be
  // flipped back before anything else reads it.
  eswk->barrel_ang_x = -eswk->barrel_ang_x;
  disp_aircraft(*eswk, acid, end, zero, zero, 1.0f, back, 1.0f);
  eswk->barrel_ang_x = -eswk->barrel_ang_x;
}

// Only stages 9 and 16 resize models. model_matrix applies this on top of m_scl, so an m_scl of 10
// becomes 20 for ENE_ID_DDG there.
float eneset_kind_scale(int kind) {
  const int stage = get_stage_id();
  if (stage != 16 && stage != 9) return 1.0f;
  switch (kind) {
    case ENE_ID_AAA3: return 0.625f;
    case ENE_ID_NSAM:
    case ENE_ID_ASAM: return 1.25f;
    case ENE_ID_DDG: return 2.0f;
    default: return 1.0f;
  }
}
