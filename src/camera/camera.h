// The camera service: eight camera slots, the switching camera chosen by
// priority, a small push/pop stack of current cameras, projection and
// visibility tests.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef Vector3f POS3;

enum CameraCalcMode : i8 {
  CAMERA_CALC_NORMAL = 0,
  CAMERA_CALC_LOOKAT = 1,
  CAMERA_CALC_INTEREST = 2,
  CAMERA_CALC_UPVECTOR = 3,
  CAMERA_CALC_ORTHO2D = 4,
  CAMERA_CALC_SCREEN = 5,
};

enum : int {
  CAMERA_ID_GAME = 0,
  CAMERA_ID_SCREEN = 1,
  CAMERA_ID_DEBUG = 2,
  CAMERA_ID_MIRROR = 3,
  CAMERA_MAX = 8,
  CAMERA_ID_SWITCHING = 8,  // push_camera / set_camera_transform: the switching camera
  CAMERA_STACK_MAX = 7,
  CAMERA_PRIO_MAX = 3,
};

// The inputs of the calculation modes; the seventh float is the look-at roll
// and the interest distance.
typedef union tag_CalcVal {
  struct tag_normal {
    float eye[3], rot[3];
  } normal;
  struct tag_lookat {
    float eye[3], intr[3], roll;
  } lookat;
  struct tag_interest {
    float intr[3], rot[3], dist;
  } interest;
  struct tag_upvector {
    float eye[3], intr[3], uvec[3];
  } upvector;
  struct tag_orhto2d {
    float width, height;
  } ortho2d;
  float f[9];
} CalcVal;

struct Camera {
  i8 id;  // the slot's own number, never changed
  i8 open;
  i8 calcmode;
  i8 prio;  // 0..3, 3 highest
  u32 flag;
  bool switching;  // asks to be the switching camera
  POS3 pos;
  POS3 rot;
  float fovx, fovy;
  float focus;    // focal length in pixels
  Matrix4f cmat;  // world to camera
  Matrix4f imat;  // camera to world
  Matrix4f pmat;  // projection, row-major
  CalcVal val;
  float clip_near, clip_far;
  Vector3f fpn_left, fpn_right, fpn_bottom, fpn_top;  // inward side-plane normals in view space
  Vector3f vector;                                    // world viewing direction
  Vector2f fvp_ratio;
  float fvp_ofs_h, fvp_ofs_v;
};

struct CameraWork {
  Camera camera[CAMERA_MAX];
  i8 cur_id;
  Camera* current;
  Camera* switching;
  Camera* secondary;
  Camera* switching_prio[CAMERA_PRIO_MAX + 1];
  i8 stack_index;
  i8 stack[8];
  // Pushes refused on a full stack; their pops leave the camera unchanged.
  i8 refused_pushes;
  float screen_width, screen_height;
  float aspect_ratio;
};
extern CameraWork camera_work;

void entry_task_camera(u32 attr);
void init_camera(void* work = nullptr);
void ctrl_camera(void* work = nullptr);

// Slots.
int open_camera(int id);
int close_camera(int id);
int set_camera(int id);
int get_camera();
bool push_camera(int id);
bool pop_camera();
bool copy_camera(int id);
void set_camera_default();

// Switching.
bool switch_camera(bool sw);
bool enable_switching_camera(int id);
bool disable_switching_camera(int id);
bool set_camera_priority(i8 prio);
int get_switching_camera();
int get_secondary_camera();

// Mode setters (current camera).
bool set_camera_normal(const Vector3f* eye, const Vector3f* rot);
bool set_camera_lookat(const Vector3f* eye, const Vector3f* intr, float roll);
bool set_camera_interest(const Vector3f* intr, const Vector3f* rot, float dist);
bool set_camera_upvector(const Vector3f* eye, const Vector3f* intr, const Vector3f* uvec);
bool set_camera_ortho2d(int w, int h);

// Lens, clip and viewpoint.
void set_camera_fovy(float fovy);
void set_camera_fovx(float fovx);
float get_camera_fovy();
float get_camera_fovx();
float cvt_camera_fovy2fovx(float fovy);
float cvt_camera_fovx2fovy(float fovx);
void set_camera_clip_plane(float clip_near, float clip_far);
void get_camera_clip_plane(float* clip_near, float* clip_far);
Vector2f* set_camera_vpoint_ratio(Vector2f* ratio);
void get_camera_vpoint_ratio(Vector2f* out);
void get_camera_vpoint_offset(Vector2f* out);

// Queries (current camera).
Vector3f* get_camera_position(Vector3f* out);
Vector3f* get_camera_rotation(Vector3f* out);
Matrix4f* get_camera_matrix(Matrix4f* out);
Matrix4f* get_camera_inverse_matrix(Matrix4f* out);
float get_camera_focus();
Vector3f* get_camera_vector(Vector3f* out);
Vector3f* get_camera_interest(Vector3f* out);
float* get_camera_dist(float* out);
bool get_camera_frustum_plane(Vector3f out[4]);
// Sphere visibility of a view-space centre; the first also drops spheres
// smaller than 1.6 pixels on screen.
bool check_screen_pos_r(const Point3f* cpos, float r);
bool check_screen_pos_r_nd(const Point3f* cpos, float r);
// The test itself, for a camera held through many tests (the smoke puffs
// ask it tens of thousands of times a frame).
inline bool camera_sphere_visible(const Camera* c, const Point3f& p, float r) {
  if (p.z - r > -c->clip_near) return false;
  const Vector3f* planes[4] = {&c->fpn_left, &c->fpn_right, &c->fpn_bottom, &c->fpn_top};
  const Vector3f v(p.x, p.y, p.z);
  for (const Vector3f* n : planes)
    if (n->dot(v) < -r) return false;
  if (-c->clip_far > p.z + r) return false;
  return true;
}

// Evaluation and drawing.
void calc_camera_immediate();
void calc_camera_matrix(Camera* cam);
// Hands camera id (8: the switching camera) to OpenGL for drawing.
void set_camera_transform(int id);
