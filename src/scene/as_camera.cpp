// Cut-scene cameras, the moving origin and the camera choice.
#include <cmath>

#include "camera/camera.h"
#include "core/angle.h"
#include "effect/effect.h"
#include "mode/game.h"
#include "scene/autoscene.h"

namespace {

// Brings a focal length in millimetres to inches, the unit hfa must have for their ratio to make
// sense.
constexpr float kMmToInch = 0.03937f;
constexpr float kCutRoll = 0.3f;

const ASD_CAM_DAT* find_camera(const AS_CAMERA& cam, int id) {
  for (int i = 0; i < cam.num_of_data; ++i)
    if (cam.list[i]->id == id) return cam.list[i];
  return nullptr;
}

// Samples curve i of the block at off for the scene's current time.
float curve_at(const AUTOSCN* asw, u32 off, int i) {
  const FCDATA c = asw->data.curve(off, i);
  return calc_fc_spline(&c, asw->time);
}

void choose_camera(AUTOSCN* asw) {
  AS_CAMERA& cam = asw->camera;
  // The curve's value is truncated to an id, so 2.9 selects camera 2. An id without a camera
  // leaves cam.data null.
  if (cam.has_ctrl) cam.data = find_camera(cam, int(calc_fc_spline(&cam.ctrl, asw->time)));
  // A nonzero request overrides the curve on every update. If its camera is missing, camera 1 is
  // used, and failing that the choice stands.
  if (asw->cam_req_id) {
    if (const ASD_CAM_DAT* c = find_camera(cam, asw->cam_req_id)) cam.data = c;
    else if (const ASD_CAM_DAT* c1 = find_camera(cam, 1)) cam.data = c1;
  }
  // Unlike cam_req_id, this request is taken once and reset to -1.
  if (asw->cam_ofs_id != -1) {
    cam.ofs_id = asw->cam_ofs_id;
    asw->cam_ofs_id = -1;
  }
}

Vector3f diff(const Vector3f& a, const Vector3f& b) {
  Vector3f d;
  d.sub(a, b);
  return d;
}

// Acts on the current camera, so it is called between push_camera and pop_camera.
void look_at(const AS_CAM_PARAM& p, float roll) {
  set_camera_lookat(&p.pos, &p.intr, roll);
  set_camera_fovx(p.fovx);
}

}  // namespace

// Twice the angle whose tangent is half the width over the focal length. With hfa 1.9685 and fcln
// 25 the ratio is 0.98425 / 0.98425 = 1, giving a right angle in radians.
float as_calc_fovx(float hfa, float fcln) { return 2 * std::atan(0.5f * hfa / (fcln * kMmToInch)); }

// Compares direction and roll but not position. With fovx 0.8, a turn of 0.5 is no cut, while a
// roll change from 0.1 to 0.45 exceeds 0.3 and is one.
bool as_is_cut(const Vector3f& dir_last, const Vector3f& dir, float fovx, float roll_last, float roll) {
  const float angle = calc_2vector_inner_angle(&dir_last, &dir);
  return std::fabs(angle) > fovx || std::fabs(roll - roll_last) > kCutRoll;
}

// Curves 0-2 give the eye, 3-5 the point looked at, 6 the roll and 7 the focal length. Both points
// pass through base_matrix. Other camera types leave out as it was, and the clip planes are not
// touched.
void extract_camera_animation(AUTOSCN* asw, const ASD_CAM_DAT* cam, AS_CAM_PARAM* out) {
  if (!cam || cam->type != ASD_CAM_FCD_AIM) return;
  Point3f eye(curve_at(asw, cam->fcdata, 0), curve_at(asw, cam->fcdata, 1), curve_at(asw, cam->fcdata, 2));
  Point3f intr(curve_at(asw, cam->fcdata, 3), curve_at(asw, cam->fcdata, 4), curve_at(asw, cam->fcdata, 5));
  asw->base_matrix.transform(eye, &eye);
  asw->base_matrix.transform(intr, &intr);
  out->pos.set(eye.x, eye.y, eye.z);
  out->intr.set(intr.x, intr.y, intr.z);
  out->roll = curve_at(asw, cam->fcdata, 6);
  out->fovx = as_calc_fovx(cam->hfa, curve_at(asw, cam->fcdata, 7));
}

void ctrl_camera_track(AUTOSCN* asw) {
  AS_CAMERA& cam = asw->camera;
  if (cam.num_of_data == 0) return;
  choose_camera(asw);
  // Must be saved before the new sample overwrites cam.param; the cut test below compares the two.
  cam.pos_last = cam.param.pos;
  cam.intr_last = cam.param.intr;
  cam.roll_last = cam.param.roll;
  if (!cam.data || asw->cam_id < 0) return;  // nothing shown: the slot stays as it was
  float ofs_roll = 0;
  if (cam.ofs_id != -1) {
    const ASD_CAM_DAT* o = find_camera(cam, cam.ofs_id);
    if (o && o != cam.data) {
      // Samples into a copy, since only the roll of the offset camera is wanted.
      AS_CAM_PARAM p = cam.param;
      extract_camera_animation(asw, o, &p);
      ofs_roll = p.roll;
    }
  }
  extract_camera_animation(asw, cam.data, &cam.param);
  const AS_CAM_PARAM& p = cam.param;
  if (push_camera(asw->cam_id)) {
    enable_switching_camera(asw->cam_id);
    look_at(p, p.roll);
    if (asw->b_flt_dof) set_camera_clip_plane(p.dof_clip_near, p.dof_clip_far);
    else set_camera_clip_plane(p.clip_near, p.clip_far);
    Vector2f ratio = asw->cam_use_fvp ? cam.fvp_ratio : Vector2f(0, 0);
    set_camera_vpoint_ratio(&ratio);
    calc_camera_immediate();
    get_camera_matrix(&cam.vmat);
    cam.cmat = cam.vmat;
    get_camera_inverse_matrix(&cam.imat);
    // The second pass adds the offset roll to cmat and imat, while vmat keeps the view without it.
    if (cam.ofs_id != -1) {
      look_at(p, p.roll + ofs_roll);
      calc_camera_immediate();
      get_camera_matrix(&cam.cmat);
      get_camera_inverse_matrix(&cam.imat);
    }
    pop_camera();
  }
  if (asw->asdtbl && (asw->asdtbl->attr & ASD_ATTR_CAMERA0) && push_camera(CAMERA_ID_GAME)) {
    look_at(p, p.roll + ofs_roll);
    pop_camera();
  }
  const bool cut = (cam.flag & AS_CAM_FLAG_START) ||
                   as_is_cut(diff(cam.intr_last, cam.pos_last), diff(p.intr, p.pos), p.fovx, cam.roll_last, p.roll);
  cam.flag = cut ? (cam.flag | AS_CAM_FLAG_CUT_CHANGE) : (cam.flag & ~AS_CAM_FLAG_CUT_CHANGE);
  // The start flag forces a cut for one update and is then dropped.
  cam.flag &= ~AS_CAM_FLAG_START;
}

void init_camera_track(AUTOSCN* asw) {
  AS_CAMERA& cam = asw->camera;
  if (cam.num_of_data == 0) return;
  if (cam.has_ctrl) {
    cam.data = find_camera(cam, int(calc_fc_spline(&cam.ctrl, asw->time)));
    if (!cam.data) return;
  } else {
    cam.data = asw->cam_req_id ? find_camera(cam, asw->cam_req_id) : nullptr;
    // Falls back from the requested camera to id 1, then to the first in the list.
    if (!cam.data) cam.data = find_camera(cam, 1);
    if (!cam.data) cam.data = cam.list[0];
  }
  // Curves carry no clip planes, so they are taken from the game camera.
  if (push_camera(CAMERA_ID_GAME)) {
    get_camera_clip_plane(&cam.param.clip_near, &cam.param.clip_far);
    get_camera_vpoint_ratio(&cam.fvp_ratio);
    pop_camera();
  }
  cam.param.dof_clip_near = cam.param.clip_near;
  cam.param.dof_clip_far = cam.param.clip_far;
  cam.ofs_id = -1;
  ctrl_camera_track(asw);
  // Set after ctrl_camera_track, which clears it, so that the next update reports a cut.
  cam.flag |= AS_CAM_FLAG_START;
  cam.pos_last = cam.param.pos;
  cam.intr_last = cam.param.intr;
  cam.roll_last = cam.param.roll;
}

void release_camera_track(AUTOSCN* asw) {
  // Has to precede the reset of num_of_data, which it tests. A count of 0 then makes later
  // ctrl_camera_track calls return at once.
  if (asw->camera.num_of_data > 0 && asw->cam_id >= 0) disable_switching_camera(asw->cam_id);
  asw->camera.num_of_data = 0;
  asw->camera.data = nullptr;
}

void ctrl_autoscene_origin(AUTOSCN* asw) {
  AS_ORIGIN& o = asw->origin;
  if (!o.has) return;
  // On the first update pos_last keeps the value it already had, and the speed is measured from
  // there.
  if (!(asw->flag & AS_FLAG_FIRST)) o.pos_last = o.pos;
  float* comp[ASD_ORIGIN_CURVES] = {&o.pos.x, &o.pos.y, &o.pos.z, &o.rot.x, &o.rot.y, &o.rot.z};
  // A curve without keys leaves its component unchanged.
  for (int i = 0; i < ASD_ORIGIN_CURVES; ++i)
    if (o.dat[i].keynum > 0) *comp[i] = calc_fc_spline(&o.dat[i], asw->time);
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(o.pos);
  m.mul_rotate_y(o.rot.y);
  m.mul_rotate_x(o.rot.x);
  m.mul_rotate_z(o.rot.z);
  efc_set_relative_matrix(EFC_RELMAT_00, &m);
  // Speed is the movement since the previous update: x going from 10 to 12 gives 2.
  o.spd.sub(o.pos, o.pos_last);
  set_base_speed(o.spd);
  if (asw->id == ASID_TEST) {
    set_base_position(Vector3f(0, -o.pos.y, 0));
  } else {
    // Only the ground position and the turn about Y reach the base; height and tilt stay in the
    // effect matrix.
    set_base_position(Vector3f(o.pos.x, 0, o.pos.z));
    set_base_rotation(Vector3f(0, o.rot.y, 0));
  }
}
