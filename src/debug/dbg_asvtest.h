// The cut-scene viewer ("ASV TEST"): plays any authored cut-scene through
// the cut-scene player with speed, pause, frame stepping, looping and the
// free debug camera, over the stage scene, effects and stage objects it opens.
#pragma once
#include "core/prjutil.h"
#include "core/task.h"
#include "core/types.h"

enum : int { ASVTEST_SCENES = 60, ASVTEST_OBJSETS = 18 };

struct AsvTest {
  i32 mode;  // 0 choosing, 1 playing
  i32 asid;
  i32 stage_id;  // printed only
  float speed;
  bool loop_flag;
  bool show_debug, show_info, show_usage;
  THD scene_thd, sky_thd;
  u32 debug_display, debug_powerbar;  // the flags' bits at the start
  ColorV background_color;
  bool leaving;  // the children were closed; the test ends at the next pass
};

// The scene's name for the viewer ("NULL" for 0, the file's name in capitals).
const char* asvtest_scene_name(int asid);
extern const int asv_objset[ASVTEST_OBJSETS];

void start_asvtest();

// The scene cursor: held within 0..59.
int asvtest_step_asid(int asid, int d);
// The play speed: held within 0..10.
float asvtest_step_speed(float speed, float d);
// Whether a scene may be started: not "NULL" and the game not paused.
bool asvtest_playable(int asid, bool paused);
