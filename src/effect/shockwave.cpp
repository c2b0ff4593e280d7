// Shock waves. Waves live in a list whose nodes keep their address; a wave's
// shell is detached from it before the wave is erased, so a shell that
// outlives its wave never writes into freed memory.
#include "effect/shockwave.h"

#include <cmath>
#include <list>
#include <new>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/pause.h"
#include "effect/efc_expref.h"
#include "mode/game.h"
#include "player/relmove.h"

namespace {

constexpr float kMinTimeRatio = 1e-6f;

// count is kept by hand beside the list, so each insertion and erasure must change both.
struct ShockWaveManager {
  std::list<ShockWave>* list;
  i32 count;
};

ShockWaveManager* g_swm = nullptr;

// Drift of a shell: the effects' relative-move speed over the time ratio; a
// stopped clock gives none instead of dividing by zero.
Vector3f shell_inertia(i32 stage) {
  Vector3f v;
  const float r = get_global_time_ratio();
  if (r < kMinTimeRatio) return Vector3f();
  get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, BaseRelmoveStage(stage), &v);
  v.scale(1.0f / r);
  return v;
}

// Selects the switching camera just long enough to read its position, then restores the previous
// one. If the selection fails, the default-constructed vector is returned.
Vector3f switching_camera_position() {
  Vector3f p;
  const int cur = get_camera();
  if (set_camera(CAMERA_ID_SWITCHING)) {
    get_camera_position(&p);
    set_camera(cur);
  }
  return p;
}

// Constructs the manager in the task's own storage, which entry_task_shockwave sizes. Only the
// list is a separate allocation, which the destructor hook deletes.
void init_shockwave_task(void* p) {
  ShockWaveManager* m = new (p) ShockWaveManager();
  m->list = new std::list<ShockWave>();
  g_swm = m;
}

void detach(ShockWave& w) {
  efc_expref_detach_owner(w.efhd);
  w.efhd = nullptr;
}

// Works in two passes: the first grows the waves and updates their shells, the second erases the
// closed ones. A wave reaching its maximum therefore gets one last shell update before it goes.
void ctrl_shockwave_task(void* p) {
  ShockWaveManager* m = static_cast<ShockWaveManager*>(p);
  const float passage = get_global_time_passage();
  for (ShockWave& w : *m->list) {
    w.radius += passage * w.explosion_speed;
    if (w.radius >= w.radius_max) w.flag |= SHOCKWAVE_FLAG_CLOSE;
    // A wave whose shell is gone keeps growing and can still hit.
    if (!efc_get_effect(w.efhd)) continue;
    // The shell is scaled by diameter: a radius of 30 gives 60 on each axis.
    Vector3f scl(2 * w.radius, 2 * w.radius, 2 * w.radius);
    const EfcExprefParam prm{nullptr, nullptr, &scl, nullptr};
    efc_expref_update(w.efhd, &prm);
    const Vector3f v = shell_inertia(w.stage);
    efc_expref_set_inertia(w.efhd, &v);
  }
  for (auto it = m->list->begin(); it != m->list->end();) {
    if (!(it->flag & SHOCKWAVE_FLAG_CLOSE)) {
      ++it;
      continue;
    }
    detach(*it);
    // erase returns the following node, so the loop must not advance again here.
    it = m->list->erase(it);
    --m->count;
  }
}

void dest_shockwave_task(void* p) {
  ShockWaveManager* m = static_cast<ShockWaveManager*>(p);
  for (ShockWave& w : *m->list) detach(w);
  delete m->list;
  m->list = nullptr;
  m->count = 0;
  // Clears the global only if it still points to this manager, so another one's registration
  // survives.
  if (g_swm == m) g_swm = nullptr;
}

void disp_shockwave_task(void*) {}

}  // namespace

THD entry_task_shockwave(u32) {
  THD t = open_user_task(SHOCKWAVE_TASK_UID, int(sizeof(ShockWaveManager)), TASK_PRIO_NORMAL);
  if (t) set_task_func(t, init_shockwave_task, ctrl_shockwave_task, dest_shockwave_task, disp_shockwave_task);
  return t;
}

// Returns 0 only when the task is off. A wave whose shell could not be created still counts, grows
// and hits, and the call returns 1.
int set_shockwave(const Vector3f& pos, int id, bool is_fly, float scale, int pid) {
  if (!g_swm) return 0;
  g_swm->list->push_back(ShockWave{});
  ++g_swm->count;
  ShockWave& w = g_swm->list->back();
  w.flag = SHOCKWAVE_FLAG_OPEN;
  w.pos = pos;
  w.explosion_speed = 1.5f * scale;
  w.radius = 0;
  w.radius_max = 60.0f * scale;
  w.id = id;
  w.pid = pid;
  w.stage = is_fly ? BASE_RELMOVE_STAGE_SEA : BASE_RELMOVE_STAGE_VLY;
  Vector3f scl(2, 2, 2);
  if (is_stage_absolute(-1)) {
    // Radius limit and speed grow by the same factor, so the life computed below is unchanged: at
    // scale 1, 600 / 15 is 40, as is 60 / 1.5.
    w.radius_max *= 10;
    w.explosion_speed *= 10;
    scl.scale(10 * w.radius * scale);
  }
  float life = w.radius_max / w.explosion_speed;
  Matrix4f mat;
  mat.setIdentity();
  mat.mul_translate(pos);
  // Turns the shell along the line from the switching camera to the wave, yaw before pitch, then
  // adds a quarter turn about x. The order matters because rotations do not commute.
  if (is_fly) {
    Vector3f d = pos;
    d -= switching_camera_position();
    float a[2] = {0, 0};
    prj_calc_vector_angle(d, a);
    mat.mul_rotate_y(a[1]);
    mat.mul_rotate_x(a[0]);
    mat.mul_rotate_x(float(M_PI / 2));
  }
  const EfcExprefParam prm{nullptr, &mat, &scl, &life};
  efc_expref_create(EFC_EXPREF_TYPE_EXPLODE, EFC_RELMAT_NONE, &prm, &w.efhd);
  if (efc_get_effect(w.efhd)) {
    const Vector3f v = shell_inertia(w.stage);
    efc_expref_set_inertia(w.efhd, &v);
  }
  return 1;
}

// Tests in creation order, so the oldest matching wave wins. The result points into the list and
// dies when the control pass erases that wave.
const ShockWave* check_hit_shockwave(const ColiBall* cb, int id) {
  if (!g_swm || !cb) return nullptr;
  for (const ShockWave& w : *g_swm->list) {
    if (w.flag & SHOCKWAVE_FLAG_CLOSE) continue;
    if (id >= 0 && w.id != id) continue;
    const ColiBall b{w.pos, w.radius};
    if (is_hit_coliball(&b, cb)) return &w;
  }
  return nullptr;
}

// Accepts the null of a missed check_hit_shockwave and answers -1.
int get_shockwave_pid(const ShockWave* wave) { return wave ? wave->pid : -1; }

int get_shockwave_count() { return g_swm ? g_swm->count : 0; }
