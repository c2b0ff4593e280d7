/*
 * Sets up a bare flight in the task's init: the player data first, then the object sets, then the
 * in-game tasks. The task has no work of its own per frame; closing it frees the object sets and
 * closes its child tasks.
 */
#include "mode/demo.h"

#include "player/camera_chase.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/sight.h"
#include "render/objset.h"
#include "stage/oso.h"
#include "stage/scene.h"

namespace {

// Loaded in this order, freed in the reverse.
const OBJSET_INDEX kDemoSets[] = {OBJSET_AC, OBJSET_WP, OBJSET_EF, OBJSET_OSO};

void init_demo_task(void*) {
  init_player_for_game();
  for (OBJSET_INDEX s : kDemoSets) load_objset(s);
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_game_player(0);
  entry_task_game_camera(0);
  entry_task_scene(0);
  entry_task_enemy(0);
  entry_task_sight(0);
  entry_task_arms(0);
  entry_task_bullet(0);
}
void ctrl_demo_task(void*) {}
void disp_demo_task(void*) {}
void dest_demo_task(void*) {
  // The test comes before the decrement, so i runs 3, 2, 1, 0 and row 0 is freed last.
  for (int i = int(sizeof kDemoSets / sizeof kDemoSets[0]); i-- > 0;) free_objset(kDemoSets[i]);
  close_task_child(get_task_current());
}

}  // namespace

void entry_task_demo() {
  THD t = open_task(TID_DEMO, int(sizeof(DemoWork)), TASK_PRIO_01);
  if (!t) return;
  set_task_func(t, init_demo_task, ctrl_demo_task, dest_demo_task, disp_demo_task);
  ignore_task_pause(t, true);
}
