/*
 * Plays a path motion on a model and draws the trail flown so far. Choosing a path samples it once
 * into a heap buffer with a handle of its own, then points the playing handle at its start; the
 * control callback advances or steps that handle and stores position and rotation for the display
 * callback. Model and trail are both shown relative to the path's vector, so they line up. The
 * buffer belongs to the work and is replaced at each selection and freed at the end.
 */
#include "debug/dbg_pmdtest.h"

#include <new>

#include "core/debug.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "render/object.h"
#include "render/objset.h"

namespace {

// Clears pointer and count together, so it can be called again or with nothing allocated, and the
// trail then has no points.
void free_points(PmdTest* w) {
  if (w->points) mhFree(w->points);
  w->points = nullptr;
  w->points_num = 0;
}

// Samples path n at every frame, then plays it from its start.
void select_path(PmdTest* w, int n) {
  // Sampling uses this local handle, so w->pmh is untouched until the new path is set below.
  PathMotHandle h;
  h.set(n);
  const int length = int(h.max_frame());
  Vector3f vec(0, 0, 0);
  h.get_vector(&vec);
  free_points(w);
  if (length > 0)
    w->points =
        static_cast<Vector3f*>(mhMalloc(sizeof(Vector3f) * size_t(length), fourcc("DPMD"), MH_GRP_DEBUG));
  // With no length or a failed allocation the count stays 0: the path still plays, only without a
  // trail.
  if (w->points) {
    w->points_num = length;
    // Frames count from 1 and points from 0: a path of 3 frames puts frames 1, 2 and 3 in points
    // 0, 1 and 2.
    for (int f = 1; f <= length; ++f) {
      Vector3f pos;
      h.frame(float(f));
      h.calc(&pos, nullptr);
      w->points[f - 1] = Vector3f(pos.x - vec.x, pos.y - vec.y, pos.z - vec.z);
    }
  }
  w->pmh.set(n);
  w->index = n;
  w->pause = false;
  w->speed = 1;
  w->vec = vec;
}

void init_pmdtest(void* p) {
  PmdTest* w = new (p) PmdTest{};
  load_objset(OBJSET_AC);
  load_path_motion();
  w->speed = 1;
  w->pmd_max = get_pmd_num();
  select_path(w, 0);
}

void ctrl_pmdtest(void* p) {
  PmdTest* w = static_cast<PmdTest*>(p);
  if (check_dbg_test_exit()) return;
  if (dbg_trg(SW_GUN)) w->pause = !w->pause;
  if (dbg_trg(SW_PUSH4)) w->disp_line = !w->disp_line;
  const int index = w->index + (dbg_rep(SW_UP) ? 1 : dbg_rep(SW_DOWN) ? -1 : 0);
  if (w->pmd_max > 0 && index != w->index && index >= 0 && index < w->pmd_max) select_path(w, index);
  // The end of the path selects the same path again, which repeats it from the start and also
  // lifts a pause.
  if (w->pmh.is_end()) select_path(w, w->index);
  if (w->pause) {
    const int d = dbg_rep(DBGSW_R_RIGHT) ? 1 : dbg_rep(DBGSW_R_LEFT) ? -1 : 0;
    // Steps from the frame stored on the last call, as ctrl is not run while paused.
    if (d) w->pmh.frame(w->frame + float(d));
  } else {
    w->pmh.ctrl(w->speed);
  }
  w->frame = w->pmh.frame();
  w->pmh.calc(&w->pos, &w->rot);
}

void dest_pmdtest(void* p) {
  PmdTest* w = static_cast<PmdTest*>(p);
  free_points(w);
  free_path_motion();
  free_objset(OBJSET_AC);
  end_dbg_test();
}

void disp_pmdtest(void* p) {
  const PmdTest* w = static_cast<const PmdTest*>(p);
  prj_push_unit_matrix();
  prj_translate(w->pos.x - w->vec.x, w->pos.y - w->vec.y, w->pos.z - w->vec.z);
  prj_rotate_x(w->rot.x);
  prj_rotate_y(w->rot.y);
  prj_rotate_z(w->rot.z);
  prj_apply_matrix_to_gl();
  put_obj(PMDTEST_OBJID);
  prj_pop_matrix();
  if (w->disp_line) {
    prj_push_unit_matrix();
    prj_apply_matrix_to_gl();
    const int n = pmdtest_trail_points(w->frame, w->points_num);
    // Starts at 1 because a line needs two points, so a trail of 0 or 1 points draws nothing.
    for (int i = 1; i < n; ++i) put_dbg_test_line(w->points[i - 1], w->points[i]);
    prj_pop_matrix();
  }
  db_locate(3, 3);
  db_printf("[ PATH-MOTION TEST ]\n");
  db_printf("\n");
  db_printf("Index : %d/%d\n", w->index, w->pmd_max);
  const char* name = get_pmd_name(w->index);
  db_printf("Name  : %s\n", name ? name : "---");
  db_printf("Frame : %.1f / %d\n", double(w->frame), int(w->pmh.max_frame()));
}

}  // namespace

void start_pmdtest() {
  start_dbg_test<PmdTest>(fourcc("PMDT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_pmdtest, ctrl_pmdtest,
                          dest_pmdtest, disp_pmdtest);
}

// Truncates and then limits to the stored count: with 100 stored, frame 5.7 gives 5 points and
// frame 120 gives 100. A negative frame gives 0.
int pmdtest_trail_points(float frame, int stored) {
  const int n = int(frame);
  return n < 0 ? 0 : n > stored ? stored : n;
}
