// The screens of the game sequence (seat warning, entry wait, loading, the
// hangar, start banner, continue, game over, stage clear, password) and what
// they and the two select screens read and tell through one table of calls
// (GameScreenEnv): the switches, the partner's status, the seat, sounds and
// the sequence. Tests put fakes there and run the screens' work frame by frame.
#pragma once
#include "core/types.h"
#include "effect/efc_expref.h"
#include "effect/effect.h"
#include "player/aircraft.h"
#include "render/aet.h"
#include "render/light.h"

struct GameScreenEnv {
  u32 (*switch_trg)();  // port 0 pressed bits
  u32 (*switch_now)();  // port 0 held bits
  bool (*is_switch_action)(int action);  // port 0
  bool (*is_comm_stat_others)(u32 bits);
  bool (*is_comm_game_acceptable)();
  bool (*is_cabinet_sensor_respond)(bool now);
  bool (*is_cabinet_seatbelt_fastened)();
  bool (*is_smcp_cabinet_exit_wait)();
  bool (*request_sound)(int code);
  int (*request_sound_voice)(int code);
  int (*get_sound_voice_length)(int code);
  bool (*progress_game_sequence)(int step);
  void (*set_game_link_enable)(bool on);
  void (*set_player_machine)(int pid, int machine);
  void (*set_player_machine_color)(int pid, int color);
  void (*set_bgm_mode_classic)();
  bool (*is_game_selected)();
  bool (*is_game_link_mode)();
  int (*get_current_player)();
  int (*get_player_machine)(int pid);
  int (*get_player_machine_color)(int pid);
  int (*get_partner_machine)();
  int (*get_partner_machine_color)();
  int (*get_continue_result)();  // 0 undecided, 1 continued, -1 gave up
  int (*get_continue_select)();
  int (*get_continue_timer)();
  void (*suspend_player_continue)(bool on);
  bool (*is_credit_enough)();  // continuing is possible: free play, or the credit is there
  bool (*is_game_clear_all)();
  // Resources the screens load and the child tasks they open; tests without
  // a window leave them out.
  bool with_resources;
};
const GameScreenEnv& game_screen_default_env();
const GameScreenEnv& game_screen_env();
void set_game_screen_env(const GameScreenEnv* env);  // null restores the real calls

// Blocks of the screens: a block set (scene, layer, priority) plays a marker
// pair once or looping; a block with flag 0 is idle.
void gs_block_set(AetBlock& b, int scene, const char* layer, float prio);
void gs_block_play(AetBlock& b, const char* s, const char* e, bool loop);
// The pair "<name>_s".."<name>_e".
void gs_block_play_pair(AetBlock& b, const char* name, bool loop);
void gs_block_dest(AetBlock& b);
bool gs_block_finished(const AetBlock& b);
// The whole-second tick of the countdown screens (2, 1 and 0 seconds left, never at 0 frames).
bool gs_countdown_tick(int before, int after);

void start_game_warning();
void start_entry_wait();
void start_show_game_loading();
void endup_show_game_loading();
void start_show_game_waiting();
void endup_show_game_waiting();
bool is_show_game_waiting();
bool is_show_game_waiting_active();
void start_show_gamestart();
bool is_show_gamestart_finished();
void start_show_continue();
void endup_show_continue();
void start_show_gameover();
void endup_show_gameover();
void start_show_stage_clear();
void endup_show_stage_clear();
void start_show_password();
void endup_show_password();

// The select screens (src/mode/select).
void entry_task_playmode_select();
void entry_task_machine_select();

// ---- Works, for tests and the debug views.
struct GMSB_Warning {
  i32 timeout, timer, step;
  AetHandle aeth, aeth_seatbelt, aeth_sensor;
  bool seatbelt, sensor, check_flag;
  bool sensor_last, belt_last;
};
struct GMSB_EntryWait {
  i32 timer, counter, mode;
  AetHandle aeth, aeth_cloud, aeth_text, aeth_time;
  i32 text;  // 0 "wait_txt", 1 "wait_txt2", 2 "wait_txt_team", 3 "wait_txt_one"
  bool done;
};
struct GMSB_GameOver {
  i32 step;
  AetHandle aeth;
  i32 timer;
  bool clear_all;
};
struct GMSB_ShowPassword {
  i32 timer;
  bool done;
};
void init_game_warning_work(GMSB_Warning* w);
void ctrl_game_warning_work(GMSB_Warning* w);
void dest_game_warning_work(GMSB_Warning* w);
void init_entry_wait_work(GMSB_EntryWait* w);
void ctrl_entry_wait_work(GMSB_EntryWait* w);
void dest_entry_wait_work(GMSB_EntryWait* w);
void init_show_gameover_work(GMSB_GameOver* w);
void ctrl_show_gameover_work(GMSB_GameOver* w);
void init_show_password_work(GMSB_ShowPassword* w);
void ctrl_show_password_work(GMSB_ShowPassword* w);

// ---- The hangar (GSWT).
struct HangarRow {
  Vector3f start, end, rot;  // rotation in degrees
};
extern const HangarRow aircraft_from_tbl[5];

struct AcWork {
  bool open, close;
  AcHd achd;
  float ratio;
  const HangarRow* form;
  Matrix4f mat;
  float counter[4];
  u32 flag;  // bit 0: the KALDER preview is on
  EfHd kalder_efhd, kalder_start_efhd;
  float kalder_efct_dist;
  float kalder_timer;
  EfcExprefCallbackArgs kalder_efct_args;
  LightID light_id;
  i32 machine, color;
};
enum : u32 { ACW_FLAG_KALDER = 0x1 };

struct GMSB_GameWaiting {
  i32 timer;
  AetBlock aetblk[14];
  i32 bgm_idx;  // 0 standard soundtrack, 1 classic
  bool is_link_enable, is_rival_entried, is_rival_ingame;
  i32 voice_step, voice_wait;
  i32 aetname;
  i32 seat;
  bool rival_shown;
  float throttle;
  i32 endup_timer;  // -1 until the end is asked
  AcWork aw[2];  // own, partner's
};
void init_game_waiting_work(GMSB_GameWaiting* w);
void ctrl_game_waiting_work(GMSB_GameWaiting* w);
void disp_game_waiting_work(GMSB_GameWaiting* w);
void dest_game_waiting_work(GMSB_GameWaiting* w);
GMSB_GameWaiting* get_game_waiting_work();

// ---- The continue prompt (GSCT).
struct GMSB_Continue {
  i32 stat;  // 0 intro, 1 choosing, 2 decided
  i32 counter;
  bool index;  // continuing is possible
  i32 select;  // 0 yes, 1 no
  i32 timer;
  AetBlock aetblk[11];
  i32 result;
  bool index_last;
  i32 select_last, timer_last;
};
void init_show_continue_work(GMSB_Continue* w);
void ctrl_show_continue_work(GMSB_Continue* w);
void disp_show_continue_work(GMSB_Continue* w);
void dest_show_continue_work(GMSB_Continue* w);
GMSB_Continue* get_show_continue_work();
