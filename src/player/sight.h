// The lock-on sight task (id 9): one 2D marker per locked enemy, turning
// changes of its missile count into the marker's layout animations and
// placing it over the enemy's lock-on point.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/aet.h"

typedef bool (*SiCb)(Vector3f* pos);
// A marker's checked handle (slot and generation); 0 is none. A handle kept
// after its marker went, or after the task closed, is refused.
typedef u32 SiHd;

enum : int { SIGHT_MAX = 64 };
enum : u32 { SIGHT_LAYOUT = 0x20002, SIGHT_LAYOUT_ATTR = 0x4010000 };

struct Sight {
  i32 flag;  // 0 none, 1 count went up, 2 went down, 3 waiting to settle
  i32 stat;
  bool close;
  SiCb callback;
  Vector3f pos3d, pos2d;
  i32 lock_num, lock_num_last;
  AetHandle aeth;
};

struct SightWork {
  i32 flag;
  // The markers, front first (slot numbers of `pool`).
  i32 order[SIGHT_MAX];
  i32 count;
  Sight pool[SIGHT_MAX];
  bool used[SIGHT_MAX];
};

void entry_task_sight(u32 attr);
SiHd set_sight_lockon(SiCb callback);
void update_sight_param(SiHd sihd, const Vector3f& pos, int lock_num);
// Returns 0, for the caller to store.
SiHd close_sight(SiHd sihd);

// For tests and the debug view: the marker of a live handle, else null;
// the markers in list order.
const Sight* get_sight(SiHd sihd);
int get_sight_count();
const Sight* get_sight_at(int index);
