// The attract cycle task: one step of the attract each time the main mode
// machine enters its advertise mode (the movie, the ranking board, the
// how-to-play presentation or a demo flight on recorded input), the fade-out
// before the next mode, the linked start with the partner cabinet and the
// banner inviting a player to join the partner's game.
#pragma once
#include "core/types.h"
#include "render/aet.h"

enum AdvMode : i32 { ADV_MODE_MOVIE = 1, ADV_MODE_DEMO = 2, ADV_MODE_HOWTO = 3, ADV_MODE_RANKING = 4 };
enum : i32 { ADV_PROC_START = 0, ADV_PROC_RUN = 64, ADV_PROC_FADE = 96 };
enum { ADV_EXPLAIN_PLAYERS = 4, ADV_DEMO_ROWS = 6 };

struct AdvDemoData {
  i32 stage_id, machine, color, replay;
};

typedef struct tag_AdvWork {
  i32 flag, mode, mode_req, demo_index;
  i32 timer, limit, process;
  bool sound_disable, is_language_japanese, finish_req;
  i32 frame, duration;
  i32 obj_disp_first;
  AetHandle playdemo_aeth, title_aeth, win_a_aeth, win_b_aeth, win_c_aeth;
  i32 comm_info_mode;
  AetHandle comm_info_aeth;
  i32 timeout;
  bool timing_set;  // the linked movie start asked for its countdown
} AdvWork;

void entry_task_advertise(u32 attr);
// Opens the task when it is not open; the counter picks the step.
AdvWork* start_advertise(int count);
// Fades the attract out to white over the given frames, then ends it.
void finish_advertise(int frames);
bool is_advertise_active();
// Attract cycles between two maker logos.
int get_advertise_loop_count();
const AdvWork* get_advertise_work();  // null while the task is not open
const AdvDemoData& get_adv_demo_data(int row);

// One call of the how-to-play timeline as it ran (for tests and the trace):
// player 0 title, 1 window a, 2 window b, 3 window c.
struct AdvCue {
  i32 frame, player;
  const char* op;
  const char* layer;  // null for none
  i32 sound;          // 0 for none
};
void set_advertise_cue_hook(void (*fn)(const AdvCue& cue));
