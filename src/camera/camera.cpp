/*
 * Keeps a fixed set of camera slots, turns the open ones into view and projection matrices each
 * frame, and loads a chosen slot into OpenGL. Setters act on the current slot, picked by
 * set_camera or the push/pop stack, and mostly just store values; pose, focus, side planes and
 * matrices follow when ctrl_camera or calc_camera_immediate evaluates the slot. ctrl_camera then
 * picks the switching and secondary cameras by priority and rebuilds the mirror camera from the
 * switching one. init_camera has to run first, as it numbers the slots and sets the current one.
 */
#include "camera/camera.h"

// Must come before glext.h, which declares functions such as glProgramEnvParameter4fARB only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "core/task.h"
#include "core/screen.h"

CameraWork camera_work;

namespace {

CameraWork& cw = camera_work;

constexpr float kDefaultFovy = 1.2217305f;       // 70 degrees
constexpr float kDefaultHalfFovy = 0.61086524f;  // 35 degrees

bool is_slot(int id) { return id >= 0 && id < CAMERA_MAX; }

Camera* cur() { return cw.current; }

// The id and the pointer must change together. The id is not checked here, so callers pass only
// valid slots.
void make_current(int id) {
  cw.cur_id = i8(id);
  cw.current = &cw.camera[id];
}

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

// Resets view and priority but leaves id, open and switching alone, so a priority has to be set
// after this. At an aspect of 4:3 the 70 degree fovy gives a fovx of about 86 degrees.
void apply_defaults(Camera* c) {
  c->pos = POS3(0, 0, 0);
  c->rot = POS3(0, 0, 0);
  c->fovy = kDefaultFovy;
  c->fovx = 2.0f * std::atan(std::tan(kDefaultHalfFovy) * cw.aspect_ratio);
  c->clip_near = 1.0f;
  c->clip_far = 50000.0f;
  c->fvp_ratio = Vector2f(0, 0);
  c->prio = 0;
  c->calcmode = CAMERA_CALC_NORMAL;
  std::memset(&c->val, 0, sizeof c->val);
  c->cmat = identity();
  c->imat = identity();
  c->pmat = identity();
  c->vector = Vector3f(0, 0, -1);
}

// Copies the view but keeps the target's identity and its part in the switching contest. The open
// flag is copied too, so the target becomes open or closed like its source.
void copy_slot(const Camera& src, Camera* dst) {
  i8 id = dst->id, prio = dst->prio;
  bool sw = dst->switching;
  *dst = src;
  dst->id = id;
  dst->prio = prio;
  dst->switching = sw;
}

// glFrustum's matrix, row-major.
Matrix4f frustum(float l, float r, float b, float t, float n, float f) {
  return Matrix4f(2 * n / (r - l), 0, (r + l) / (r - l), 0,  //
                  0, 2 * n / (t - b), (t + b) / (t - b), 0,  //
                  0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0);
}

// gluOrtho2D's matrix (near -1, far 1), row-major.
Matrix4f ortho2d(float l, float r, float b, float t) {
  return Matrix4f(2 / (r - l), 0, 0, -(r + l) / (r - l),  //
                  0, 2 / (t - b), 0, -(t + b) / (t - b),  //
                  0, 0, -1, 0, 0, 0, 0, 1);
}

// gluLookAt's matrix, row-major.
Matrix4f look_at(const Vector3f& eye, const Vector3f& center, const Vector3f& up) {
  // The up vector must not be parallel to the line of sight, or the cross product below is zero
  // and gives no side axis.
  Vector3f f(center.x - eye.x, center.y - eye.y, center.z - eye.z);
  f.normalize();
  Vector3f s, u;
  s.cross(f, up);
  s.normalize();
  u.cross(s, f);
  Matrix4f m(s.x, s.y, s.z, 0, u.x, u.y, u.z, 0, -f.x, -f.y, -f.z, 0, 0, 0, 0, 1);
  m.mul_translate(-eye.x, -eye.y, -eye.z);
  return m;
}

Vector3f unit_or_same(Vector3f v) {
  v.normalize();
  return v;
}

// Pose, viewpoint offset, focus, side planes and matrices of one open camera.
void evaluate(Camera* c) {
  const float W = cw.screen_width, H = cw.screen_height;
  switch (c->calcmode) {
    case CAMERA_CALC_NORMAL:
      c->pos = POS3(c->val.normal.eye[0], c->val.normal.eye[1], c->val.normal.eye[2]);
      c->rot = POS3(c->val.normal.rot[0], c->val.normal.rot[1], c->val.normal.rot[2]);
      break;
    case CAMERA_CALC_LOOKAT: {
      const auto& v = c->val.lookat;
      float dx = v.intr[0] - v.eye[0], dy = v.intr[1] - v.eye[1], dz = v.intr[2] - v.eye[2];
      c->pos = POS3(v.eye[0], v.eye[1], v.eye[2]);
      // At zero rotation a camera looks along -z, hence the negated dx and dz. A target straight
      // along +x gives a yaw of -90 degrees.
      c->rot = POS3(std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(-dx, -dz), v.roll);
      break;
    }
    case CAMERA_CALC_INTEREST: {
      const auto& v = c->val.interest;
      c->rot = POS3(v.rot[0], v.rot[1], v.rot[2]);
      // The camera orbits its point of interest: start there, turn, then back off by dist along
      // the local z axis. With no rotation, the point at the origin and dist 10, it stands at (0,
      // 0, 10) looking back at it.
      Matrix4f m = identity();
      m.mul_translate(v.intr[0], v.intr[1], v.intr[2]);
      m.mul_rotate_y(c->rot.y);
      m.mul_rotate_x(c->rot.x);
      m.mul_rotate_z(c->rot.z);
      m.mul_translate(0, 0, v.dist);
      c->pos = POS3(m.m03, m.m13, m.m23);
      break;
    }
    // The view matrix of this mode is built from the origin; calc_camera_matrix puts the eye
    // offset into the projection and then stores the real position.
    case CAMERA_CALC_SCREEN:
      c->pos = POS3(0, 0, 0);
      break;
    default:  // up-vector and ortho2d keep their pose
      break;
  }
  // The offsets move the vanishing point in pixels: a ratio of 1 moves it half a screen, to the
  // right or top edge.
  c->fvp_ofs_h = W * 0.5f * c->fvp_ratio.x;
  c->fvp_ofs_v = H * 0.5f * c->fvp_ratio.y;
  // The distance, in pixels, at which the screen height exactly fills fovy. A height of 480 with
  // 90 degrees gives 240.
  const float f = (H * 0.5f) / std::tan(c->fovy * 0.5f);
  c->focus = f;
  // Inward normals, in camera space, of the four side planes. They pass through the eye, so a
  // normal alone describes each plane.
  c->fpn_left = unit_or_same(Vector3f(f, 0, -W / 2 - c->fvp_ofs_h));
  c->fpn_right = unit_or_same(Vector3f(-f, 0, c->fvp_ofs_h - W / 2));
  c->fpn_bottom = unit_or_same(Vector3f(0, f, -H / 2 - c->fvp_ofs_v));
  c->fpn_top = unit_or_same(Vector3f(0, -f, c->fvp_ofs_v - H / 2));
  // Has to come last, because the projection uses the focus and offsets worked out above.
  calc_camera_matrix(c);
}

// Matrix4f is row-major and OpenGL column-major, so the transposing load is needed. The matrix
// mode stays at the one given.
void load_gl(GLenum mode, const Matrix4f& m) {
  glMatrixMode(mode);
  glLoadTransposeMatrixf(m.ref());
}

void dest_camera(void*) {}
void disp_camera(void*) {}

}  // namespace

void entry_task_camera(u32) {
  THD t = open_task(TID_CAMERA, 0, 9);
  if (!t) return;
  set_task_func(t, init_camera, ctrl_camera, dest_camera, disp_camera);
  // The camera task goes on running through a pause, which keeps the matrices current.
  ignore_task_pause(t, true);
  exec_task_initialize(t);
}

void init_camera(void*) {
  cw = CameraWork();
  for (int i = 0; i < CAMERA_MAX; ++i) cw.camera[i].id = i8(i);
  make_current(0);
  // Set before any camera is opened, since the defaults derive fovx from it.
  cw.aspect_ratio = 1.3333334f;
  cw.switching = &cw.camera[0];

  open_camera(CAMERA_ID_SCREEN);
  set_camera(CAMERA_ID_SCREEN);
  set_camera_default();
  Camera* s = cur();
  // Must follow set_camera_default, which puts the mode back to normal.
  s->calcmode = CAMERA_CALC_SCREEN;
  // About 39.6 degrees across, which at 4:3 makes about 30.2 degrees in height.
  s->fovx = 2.0f * std::atan(0.35999548f);
  s->fovy = 2.0f * std::atan(std::tan(s->fovx / 2) / cw.aspect_ratio);

  open_camera(CAMERA_ID_DEBUG);
  set_camera(CAMERA_ID_DEBUG);
  // The others start at 0, so the debug camera wins over them once its switching flag is on.
  cur()->prio = 2;

  open_camera(CAMERA_ID_MIRROR);
  open_camera(CAMERA_ID_GAME);
  set_camera(CAMERA_ID_GAME);
  cw.camera[0].switching = true;
  // Evaluates everything once, so the matrices are usable before the task's first regular run.
  ctrl_camera();
}

// Screen size comes first, as each evaluation uses it; then the open slots are evaluated, the
// winners picked, and the mirror camera derived from the fresh result.
void ctrl_camera(void*) {
  for (auto& p : cw.switching_prio) p = nullptr;
  cw.screen_width = get_screen_width();
  cw.screen_height = get_screen_height();
  cw.aspect_ratio = get_screen_aspect();

  for (Camera& c : cw.camera) {
    if (c.open) evaluate(&c);
    // Ties go to the higher id; a closed camera competes with its last values.
    if (c.switching && c.prio >= 0 && c.prio <= CAMERA_PRIO_MAX) cw.switching_prio[c.prio] = &c;
  }

  cw.switching = nullptr;
  cw.secondary = nullptr;
  // Walks from the highest priority down. With the debug camera at 2 and the game camera at 0,
  // both switching, the debug camera becomes switching and the game camera secondary.
  for (int p = CAMERA_PRIO_MAX; p >= 0; --p) {
    Camera* c = cw.switching_prio[p];
    if (!c) continue;
    if (!cw.switching) cw.switching = c;
    if (!cw.secondary && c->id != CAMERA_ID_DEBUG) cw.secondary = c;
  }
  if (!cw.switching) cw.switching = &cw.camera[0];
  if (!cw.secondary) cw.secondary = &cw.camera[0];

  // The mirror camera sees the world mirrored in the plane y = 0.
  Camera* m = &cw.camera[CAMERA_ID_MIRROR];
  // Copying anew each frame replaces last frame's flipped matrix, so the flip below does not pile
  // up. If the mirror camera is itself the switching one, it keeps its own view.
  if (cw.switching != m) copy_slot(*cw.switching, m);
  // Multiplied on the right, the flip acts on world points before the view does. It also reverses
  // triangle winding, which matters for face culling. Only cmat is flipped; imat, vector and the
  // side planes stay those of the source.
  m->cmat.mul_scale(1, -1, 1);
}

void calc_camera_matrix(Camera* c) {
  if (!c) return;
  Matrix4f cm = identity();
  // The inverse of the pose, which is translate, then y, x and z rotation: the same turns negated
  // and in reverse order, with the translation last.
  cm.mul_rotate_z(-c->rot.z);
  cm.mul_rotate_x(-c->rot.x);
  cm.mul_rotate_y(-c->rot.y);
  cm.mul_translate(-c->pos.x, -c->pos.y, -c->pos.z);
  c->cmat = cm;
  c->imat.invert(cm);
  c->imat.transform(Vector3f(0, 0, -1), &c->vector);

  const float W = cw.screen_width, H = cw.screen_height;
  // Scales pixel sizes at the focus distance down to the near plane. With a half height of 240, a
  // focus of 240 and near at 1, the half height there is 1. The focus must be non-zero, so
  // evaluate sets it beforehand.
  const float k = c->clip_near / c->focus;
  switch (c->calcmode) {
    case CAMERA_CALC_ORTHO2D:
      // Bottom is H and top is 0, so y grows downward from the upper left corner.
      c->pmat = ortho2d(0, W, H, 0);
      break;
    case CAMERA_CALC_SCREEN: {
      // y grows downward; a point (x, y, 0) lands at pixel (x, y).
      c->pos = POS3(W / 2, H / 2, c->focus);
      // Bottom and top are swapped to turn y downward, and the eye stands one focus distance in
      // front of the screen's centre. The point (W, 0, 0) thus lands in the upper right corner.
      Matrix4f p = frustum(-(W / 2) * k, (W / 2) * k, (H / 2) * k, -(H / 2) * k, c->clip_near, c->clip_far);
      p.mul(look_at(Vector3f(W / 2, H / 2, c->focus), Vector3f(W / 2, H / 2, 0), Vector3f(0, 1, 0)));
      c->pmat = p;
      break;
    }
    default:
      // An off-centre frustum with the same offsets as the side planes, so culling and drawing
      // agree.
      c->pmat = frustum(-(W / 2 + c->fvp_ofs_h) * k, (W / 2 - c->fvp_ofs_h) * k, -(H / 2 + c->fvp_ofs_v) * k,
                        (H / 2 - c->fvp_ofs_v) * k, c->clip_near, c->clip_far);
      break;
  }
}

// Brings the current camera up to date within the frame. It uses the screen size of the last
// ctrl_camera run and redoes neither the priority choice nor the mirror camera.
void calc_camera_immediate() {
  Camera* c = cur();
  if (c && c->open) evaluate(c);
}

// A negative id takes the first closed slot, and -1 comes back when there is none. Opening a slot
// that is already open keeps its settings.
int open_camera(int id) {
  if (id >= CAMERA_MAX) return -1;
  if (id < 0) {
    for (int i = 0; i < CAMERA_MAX && id < 0; ++i)
      if (!cw.camera[i].open) id = i;
    if (id < 0) return -1;
  }
  Camera* c = &cw.camera[id];
  if (!c->open) apply_defaults(c);
  c->open = 1;
  return id;
}

// The slot keeps its values and its switching flag. Reopening resets the values but not the flag.
int close_camera(int id) {
  if (!is_slot(id)) return -1;
  cw.camera[id].open = 0;
  return 0;
}

// Returns the previous id, so the caller can restore it.
int set_camera(int id) {
  if (!is_slot(id)) return -1;
  int prev = cw.cur_id;
  make_current(id);
  return prev;
}

int get_camera() { return cw.cur_id; }

bool push_camera(int id) {
  if (id == CAMERA_ID_SWITCHING) id = cw.switching ? cw.switching->id : 0;
  // After one refusal all further pushes are refused until the pops have caught up, which keeps
  // pairs nested. With two refused, the next two pops only count down and the third restores a
  // camera.
  if (cw.stack_index >= CAMERA_STACK_MAX || cw.refused_pushes > 0) {
    cw.refused_pushes++;
    return false;
  }
  cw.stack[cw.stack_index++] = cw.cur_id;
  // A bad id is refused, but it keeps its stack entry so that its pop
  // restores the camera that is current now.
  if (!is_slot(id)) return false;
  make_current(id);
  return true;
}

bool pop_camera() {
  if (cw.refused_pushes > 0) {
    cw.refused_pushes--;
    return false;
  }
  if (cw.stack_index <= 0) return false;
  make_current(cw.stack[--cw.stack_index]);
  return true;
}

bool copy_camera(int id) {
  if (!cur() || !is_slot(id)) return false;
  if (&cw.camera[id] != cur()) copy_slot(*cur(), &cw.camera[id]);
  return true;
}

void set_camera_default() {
  if (cur()) apply_defaults(cur());
}

bool switch_camera(bool sw) {
  if (!cur()) return false;
  cur()->switching = sw;
  return sw;
}

bool enable_switching_camera(int id) {
  if (!is_slot(id)) return false;
  cw.camera[id].switching = true;
  return true;
}

// Returns false in every case, which is the new state, as with switch_camera.
bool disable_switching_camera(int id) {
  if (is_slot(id)) cw.camera[id].switching = false;
  return false;
}

bool set_camera_priority(i8 prio) {
  // ctrl_camera uses the priority as an array index, so values out of range are turned away.
  if (!cur() || prio < 0 || prio > CAMERA_PRIO_MAX) return false;
  cur()->prio = prio;
  return true;
}

int get_switching_camera() { return cw.switching ? cw.switching->id : 0; }
int get_secondary_camera() { return cw.secondary ? cw.secondary->id : 0; }

namespace {
void put3(float* dst, const Vector3f* v) {
  if (v) dst[0] = v->x, dst[1] = v->y, dst[2] = v->z;
}
}  // namespace

// Only stores the pose; position, rotation and matrices keep their old values until the next
// evaluation. A null argument leaves zeros, because val is cleared first.
bool set_camera_normal(const Vector3f* eye, const Vector3f* rot) {
  Camera* c = cur();
  if (!c) return false;
  std::memset(&c->val, 0, sizeof c->val);
  put3(c->val.normal.eye, eye);
  put3(c->val.normal.rot, rot);
  c->calcmode = CAMERA_CALC_NORMAL;
  return true;
}

bool set_camera_lookat(const Vector3f* eye, const Vector3f* intr, float roll) {
  Camera* c = cur();
  if (!c) return false;
  std::memset(&c->val, 0, sizeof c->val);
  put3(c->val.lookat.eye, eye);
  put3(c->val.lookat.intr, intr);
  c->val.lookat.roll = roll;
  c->calcmode = CAMERA_CALC_LOOKAT;
  return true;
}

// Nothing is cleared here, so a null intr or rot keeps what val already holds. That allows
// changing dist alone on a camera already in this mode.
bool set_camera_interest(const Vector3f* intr, const Vector3f* rot, float dist) {
  Camera* c = cur();
  if (!c) return false;
  put3(c->val.interest.intr, intr);
  put3(c->val.interest.rot, rot);
  c->val.interest.dist = dist;
  c->calcmode = CAMERA_CALC_INTEREST;
  return true;
}

bool set_camera_upvector(const Vector3f* eye, const Vector3f* intr, const Vector3f* uvec) {
  Camera* c = cur();
  if (!c) return false;
  std::memset(&c->val, 0, sizeof c->val);
  put3(c->val.upvector.eye, eye);
  put3(c->val.upvector.intr, intr);
  put3(c->val.upvector.uvec, uvec);
  c->calcmode = CAMERA_CALC_UPVECTOR;
  return true;
}

bool set_camera_ortho2d(int w, int h) {
  Camera* c = cur();
  if (!c) return false;
  c->val.ortho2d.width = float(w);
  c->val.ortho2d.height = float(h);
  c->calcmode = CAMERA_CALC_ORTHO2D;
  return true;
}

// The tangents of the half angles scale with the aspect, not the angles themselves: 90 degrees at
// 4:3 becomes about 106.
float cvt_camera_fovy2fovx(float fovy) { return 2.0f * std::atan(std::tan(fovy / 2) * cw.aspect_ratio); }
float cvt_camera_fovx2fovy(float fovx) { return 2.0f * std::atan(std::tan(fovx / 2) / cw.aspect_ratio); }

void set_camera_fovy(float fovy) {
  if (!cur()) return;
  cur()->fovy = fovy;
  cur()->fovx = cvt_camera_fovy2fovx(fovy);
}

void set_camera_fovx(float fovx) {
  if (!cur()) return;
  cur()->fovx = fovx;
  // The focus and the projection are worked out from fovy alone, so a new fovx takes effect
  // through this conversion.
  cur()->fovy = cvt_camera_fovx2fovy(fovx);
}

float get_camera_fovy() { return cur() ? cur()->fovy : 0.0f; }
float get_camera_fovx() { return cur() ? cur()->fovx : 0.0f; }

// The near distance must be above 0 and differ from the far one, since the projection divides by
// their difference.
void set_camera_clip_plane(float clip_near, float clip_far) {
  if (!cur()) return;
  cur()->clip_near = clip_near;
  cur()->clip_far = clip_far;
}

void get_camera_clip_plane(float* clip_near, float* clip_far) {
  if (!cur()) return;
  if (clip_near) *clip_near = cur()->clip_near;
  if (clip_far) *clip_far = cur()->clip_far;
}

Vector2f* set_camera_vpoint_ratio(Vector2f* ratio) {
  if (!ratio) return nullptr;
  if (cur()) {
    // Beyond 1 in either direction the vanishing point would leave the screen.
    cur()->fvp_ratio.x = std::fmin(1.0f, std::fmax(-1.0f, ratio->x));
    cur()->fvp_ratio.y = std::fmin(1.0f, std::fmax(-1.0f, ratio->y));
  }
  return ratio;
}

void get_camera_vpoint_ratio(Vector2f* out) {
  if (out && cur()) *out = cur()->fvp_ratio;
}

void get_camera_vpoint_offset(Vector2f* out) {
  if (out && cur()) *out = Vector2f(cur()->fvp_ofs_h, cur()->fvp_ofs_v);
}

// The returned pointer leads into the live slot and changes with later evaluations; out receives a
// copy that does not. The other pointer getters work the same way.
Vector3f* get_camera_position(Vector3f* out) {
  if (!cur()) return nullptr;
  if (out) *out = cur()->pos;
  return &cur()->pos;
}

Vector3f* get_camera_rotation(Vector3f* out) {
  if (!cur()) return nullptr;
  if (out) *out = cur()->rot;
  return &cur()->rot;
}

Matrix4f* get_camera_matrix(Matrix4f* out) {
  if (!cur()) return nullptr;
  if (out) *out = cur()->cmat;
  return &cur()->cmat;
}

Matrix4f* get_camera_inverse_matrix(Matrix4f* out) {
  if (!cur()) return nullptr;
  if (out) *out = cur()->imat;
  return &cur()->imat;
}

float get_camera_focus() { return cur() ? cur()->focus : 0.0f; }

Vector3f* get_camera_vector(Vector3f* out) {
  if (!cur()) return nullptr;
  if (out) *out = cur()->vector;
  return &cur()->vector;
}

// Only the two modes that store a point of interest can answer. Unlike the other getters, this one
// also fails when out is null.
Vector3f* get_camera_interest(Vector3f* out) {
  Camera* c = cur();
  if (!c || !out) return nullptr;
  const float* p;
  if (c->calcmode == CAMERA_CALC_LOOKAT) {
    p = c->val.lookat.intr;
  } else if (c->calcmode == CAMERA_CALC_INTEREST) {
    p = c->val.interest.intr;
  } else {
    return nullptr;
  }
  *out = Vector3f(p[0], p[1], p[2]);
  // The stored point is a float triple of the same layout as a Vector3f.
  static_assert(sizeof(Vector3f) == 3 * sizeof(float), "Vector3f is three floats");
  return reinterpret_cast<Vector3f*>(const_cast<float*>(p));
}

// The mode is not checked, and writing through the pointer changes the stored value that the next
// evaluation reads.
float* get_camera_dist(float* out) {
  Camera* c = cur();
  if (!c) return nullptr;
  if (out) *out = c->val.f[6];
  return &c->val.f[6];
}

bool get_camera_frustum_plane(Vector3f out[4]) {
  Camera* c = cur();
  if (!c) return false;
  if (out) {
    out[0] = c->fpn_left;
    out[1] = c->fpn_right;
    out[2] = c->fpn_bottom;
    out[3] = c->fpn_top;
  }
  return true;
}

bool check_screen_pos_r_nd(const Point3f* cpos, float r) {
  if (!cpos || !cur()) return false;
  return camera_sphere_visible(cur(), *cpos, r);
}

bool check_screen_pos_r(const Point3f* cpos, float r) {
  if (!cpos || !cur()) return false;
  if (!camera_sphere_visible(cur(), *cpos, r)) return false;
  // Drops spheres whose diameter covers less than 1.6 pixels: with a focus of 343 and r at 1, one
  // 500 away covers about 1.37 and goes, one 400 away about 1.7 and stays. Centres level with or
  // behind the eye skip the test, which also avoids dividing by zero.
  if (cpos->z < 0 && (2 * r / -cpos->z) * cur()->focus < 1.6f) return false;
  return true;
}

// Loads the slot's matrices as last evaluated, both for fixed-function drawing and for vertex
// programs, which find the view in matrix 1 and the combined matrix in matrix 0.
void set_camera_transform(int id) {
  if (id == CAMERA_ID_SWITCHING) id = cw.switching ? cw.switching->id : 0;
  if (!is_slot(id)) return;
  const Camera& c = cw.camera[id];
  Matrix4f mvp;
  mvp.mul(c.pmat, c.cmat);
  load_gl(GL_PROJECTION, c.pmat);
  load_gl(GL_MATRIX1_ARB, c.cmat);
  load_gl(GL_MATRIX0_ARB, mvp);
  // Loaded last, so the matrix mode is left at modelview for the drawing code that follows.
  load_gl(GL_MODELVIEW, c.cmat);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, c.pos.x, c.pos.y, c.pos.z, 0.0f);
}
