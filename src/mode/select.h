// The play-mode select (user task "PSEL": single or team play, 15 s) and the
// aircraft select (user task "MSEL": machine and colour, 20 s) of the game
// sequence's steps 4 and 5. Each counts down, takes port 0, animates its
// layout blocks, reports its step and closes itself once its closing
// animation has ended.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "player/aircraft.h"
#include "render/aet.h"
#include "render/light.h"

enum { SEL_STATE_INTRO = 0, SEL_STATE_CHOOSE = 1, SEL_STATE_DECIDED = 2 };
enum : u32 { SEL_FLAG_CLOSED = 0x1, SEL_FLAG_INPUT = 0x2, SEL_FLAG_MACHINE = 0x4, SEL_FLAG_COLOR = 0x10 };

struct PlayModeSelectWork {
  u32 flag;
  i32 state;
  i32 timer;
  i32 index;  // 0 single, 1 team
  i32 index_last;
  i32 msg_idx, msg_idx_last;
  i32 counter;
  AetBlock aetblk[9];  // background, menu, choice, count, join banner, messages 5..8
  float aet_alpha;
  bool possible_join;
};

struct MachineData {
  i32 id;  // machine number given to the player
  ACID ac_id;
  Vector3f start, wait, end, decided;
  Vector3f rot;  // degrees
  LightID light;
};
extern const MachineData machine_table[3];
extern const i32 machine_color_tbl[4];
extern const char* const color_layer_name[4];
extern const float amp_cycle_tbl[4][2];  // amplitude, period in frames

struct SelAcWork {
  i32 state;  // 0 waiting, 1 flying in, 2 swaying, 3 flying out, 4 decided
  AcHd achd;
  Vector3f pos, rot;
  Matrix4f mat;
  float counter[4];  // sway phases
};

struct MachineSelectWork {
  u32 flag;
  i32 state;
  SelAcWork aw;
  i32 timer;
  i32 index, index_last, index_disp;
  i32 from;  // 1: the last change moved the index up
  i32 color_idx;
  i32 counter;
  AetBlock aetblk[4];  // background, menu base, type plate, count
  i32 sw_timer;
};

// One oscillator step: the phase advances by 2 pi / (4 period), twice that
// while its cosine is not positive, and wraps above 2 pi.
float advance_sway_phase(float phase, float period);
// T(pos) Rx(rot.x + sway 2) Ry(rot.y) Rz(rot.z + sway 3) T(sway 0, sway 1, 0).
Matrix4f sway_matrix(const Vector3f& pos, const Vector3f& rot, const float* phase);

// The selector scenes' camera (the aircraft select and the hangar).
void place_selector_camera();

// The works outside the tasks (tests run them frame by frame).
void init_playmode_select_work(PlayModeSelectWork* w);
void ctrl_playmode_select_work(PlayModeSelectWork* w);
void disp_playmode_select_work(PlayModeSelectWork* w);
void dest_playmode_select_work(PlayModeSelectWork* w);
bool is_playmode_select_reported(const PlayModeSelectWork* w);
void init_machine_select_work(MachineSelectWork* w);
void ctrl_machine_select_work(MachineSelectWork* w);
void disp_machine_select_work(MachineSelectWork* w);
void dest_machine_select_work(MachineSelectWork* w);
bool is_machine_select_reported(const MachineSelectWork* w);

PlayModeSelectWork* get_playmode_select_work();  // null while closed
MachineSelectWork* get_machine_select_work();
