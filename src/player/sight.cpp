// The lock-on sight markers. Markers live in a fixed pool of the task's
// work; handles carry a generation kept outside the task, so a handle that
// outlives its marker or the task itself is refused, never followed.
#include "player/sight.h"

#include <cmath>
#include <cstring>
#include <new>

#include "camera/coord.h"
#include "core/handle.h"
#include "core/screen.h"
#include "core/task.h"

namespace {

// Generations live beyond the task, so a new task never revives old handles.
u16 g_gen[SIGHT_MAX];
THD g_task = nullptr;

SightWork* work() {
  if (!g_task) return nullptr;
  return static_cast<SightWork*>(get_task_work(g_task));
}

Sight* resolve(SightWork* sw, SiHd h) {
  if (!sw || !h) return nullptr;
  const u32 slot = prj::SlotHandle::slot(h);
  if (slot >= u32(SIGHT_MAX) || !sw->used[slot] || g_gen[slot] != prj::SlotHandle::gen(h)) return nullptr;
  return &sw->pool[slot];
}

void free_marker(SightWork* sw, int slot) {
  sw->pool[slot].aeth.dest();
  sw->pool[slot].~Sight();
  new (&sw->pool[slot]) Sight{};
  sw->used[slot] = false;
  g_gen[slot] = prj::SlotHandle::next_gen(g_gen[slot]);
}

const char* const kLayers[3] = {"lock_on_01", "lock_on_02", "lock_on_03"};

void play_loop(Sight* s, const char* layer) {
  s->aeth.layer(layer);
  s->aeth.marker("neu_s", "neu_e");
  s->aeth.set_loop(true);
}

void ctrl_sight(Sight* s) {
  if (s->lock_num != s->lock_num_last) s->flag = s->lock_num > s->lock_num_last ? 1 : 2;
  switch (s->flag) {
    case 1:
      if (s->lock_num >= 1 && s->lock_num <= 3) {
        s->aeth.layer(kLayers[s->lock_num - 1]);
        s->aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
        s->aeth.set_loop(true);
        s->flag = 0;
      }
      break;
    case 2:
      // The end animation of the count it came from.
      if (s->lock_num >= 0 && s->lock_num <= 2) {
        s->aeth.layer(kLayers[s->lock_num]);
        s->aeth.marker("end_s", "end_e");
        s->aeth.set_loop(false);
        s->flag = 3;
      }
      break;
    case 3:
      if (!s->aeth.is_finished()) break;
      if (s->lock_num == 0) {
        s->aeth.layer("lock_on_x");
        s->aeth.marker("x_neu_s", "x_neu_e");
        s->aeth.set_loop(false);
        s->flag = 0;
      } else if (s->lock_num == 1 || s->lock_num == 2) {
        play_loop(s, kLayers[s->lock_num - 1]);
        s->flag = 0;
      }
      break;
    default:
      break;
  }
  Vector3f r;
  calc_coord_world2raster(s->pos3d, &r);
  r = calc_2d_frame_point(r);
  s->pos2d = Vector3f(std::trunc(r.x), std::trunc(r.y), 0);
  s->aeth.set_trans(s->pos2d);
  s->aeth.ctrl();
  s->lock_num_last = s->lock_num;
}

void init_sight_task(void* w) { new (w) SightWork{}; }

void ctrl_sight_task(void* w) {
  SightWork* sw = static_cast<SightWork*>(w);
  for (int i = 0; i < sw->count; ++i) ctrl_sight(&sw->pool[sw->order[i]]);
  int n = 0;
  for (int i = 0; i < sw->count; ++i) {
    const int slot = sw->order[i];
    if (sw->pool[slot].close)
      free_marker(sw, slot);
    else
      sw->order[n++] = slot;
  }
  sw->count = n;
}

void dest_sight_task(void* w) {
  SightWork* sw = static_cast<SightWork*>(w);
  for (int i = 0; i < sw->count; ++i) free_marker(sw, sw->order[i]);
  sw->count = 0;
  sw->~SightWork();
  g_task = nullptr;
}

void disp_sight_task(void* w) {
  SightWork* sw = static_cast<SightWork*>(w);
  for (int i = 0; i < sw->count; ++i) sw->pool[sw->order[i]].aeth.disp();
}

}  // namespace

void entry_task_sight(u32 attr) {
  THD t = open_task(TID_SIGHT, int(sizeof(SightWork)), TASK_PRIO_10);
  if (!t) return;
  set_task_func(t, init_sight_task, ctrl_sight_task, dest_sight_task, disp_sight_task);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
  g_task = t;
}

SiHd set_sight_lockon(SiCb callback) {
  SightWork* sw = work();
  if (!sw || sw->count >= SIGHT_MAX) return 0;
  int slot = 0;
  while (sw->used[slot]) ++slot;
  sw->used[slot] = true;
  Sight& s = sw->pool[slot];
  s.aeth.init();
  AetArgs a;
  a.index = SIGHT_LAYOUT;
  a.attr |= SIGHT_LAYOUT_ATTR;
  s.aeth.set(&a);
  s.lock_num_last = -1;
  s.stat = 0;
  s.callback = callback;
  std::memmove(&sw->order[1], &sw->order[0], sizeof(sw->order[0]) * size_t(sw->count));
  sw->order[0] = slot;
  ++sw->count;
  if (g_gen[slot] == 0) g_gen[slot] = 1;
  return prj::SlotHandle::make(u32(slot), g_gen[slot]);
}

void update_sight_param(SiHd sihd, const Vector3f& pos, int lock_num) {
  Sight* s = resolve(work(), sihd);
  if (!s) return;
  s->pos3d = pos;
  s->lock_num = lock_num;
}

SiHd close_sight(SiHd sihd) {
  if (Sight* s = resolve(work(), sihd)) s->close = true;
  return 0;
}

const Sight* get_sight(SiHd sihd) { return resolve(work(), sihd); }

int get_sight_count() {
  SightWork* sw = work();
  return sw ? sw->count : 0;
}

const Sight* get_sight_at(int index) {
  SightWork* sw = work();
  if (!sw || index < 0 || index >= sw->count) return nullptr;
  return &sw->pool[sw->order[index]];
}
