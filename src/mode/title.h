// The title and maker-logo task: the maker logo's movie with the board ids
// and its two notice layouts, or one of four title animations with the
// cabinet illumination, the title voice, the refraction shells around the
// logo and the fade to white; linked cabinets keep both screens in step.
#pragma once
#include "core/types.h"
#include "effect/efc_expref.h"
#include "render/aet.h"

typedef struct tag_TitleWork {
  i32 mode;  // 0 title, 1 maker logo
  i32 time, submode, init_flag, open_flag, step;
  bool serial_flag;
  i32 wait;
  AetHandle aeth;
  i32 sync_step, timeout;
  EfcExprefCallbackArgs kalder_efct_args, kalder_efct_args_l;
  float kalder_efct_dist;
  bool voice_said;  // the title voice went out
} TitleWork;

void entry_task_title();
// Main mode 3 plays the maker logo, 5 the title.
void start_title_task(int main_mode, int submode);
bool is_title_finished();
const TitleWork* get_title_work();  // null while the task is not open
