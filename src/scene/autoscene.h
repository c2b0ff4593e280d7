// The cut-scene player: task TID_AUTOSCENE plays one scene at a time from the
// scene table, with its camera, time and origin tracks, its command lists,
// the letter-box and skipping (alone or agreed with the linked cabinet).
#pragma once
#include <vector>

#include "core/types.h"
#include "core/vecmath.h"
#include "render/aet.h"
#include "scene/as_data.h"
#include "scene/as_file.h"

// The playing scene as the hooks see it: a slot and generation, so a handle
// kept past its scene is refused.
typedef u32 ASHD;
// A track of a scene: the scene's handle and the track index.
struct AsTrackRef {
  ASHD h;
  i32 index;
};

typedef void (*AsHookFunc)(ASHD h);
typedef void (*AsCmdFunc)(ASHD h, AsTrackRef track, const SEQHEAD* seq);

enum : u32 {
  AS_FLAG_ACTIVE = 0x1,
  AS_FLAG_FIRST = 0x2,
  AS_FLAG_END = 0x4,
  AS_FLAG_END_EDGE = 0x8,
  AS_FLAG_ENDSTOP = 0x10,
  AS_FLAG_SKIPPABLE = 0x20,
  AS_FLAG_CANCEL = 0x40,
  AS_FLAG_PAUSE = 0x80,
  AS_FLAG_VISTA = 0x200,
  AS_FLAG_VISTA_IN = 0x400,
  AS_FLAG_EXIT_DONE = 0x1000,
  AS_FLAG_SKIP_DISABLE = 0x8000,
  AS_FLAG_SKIP_LAST = 0x10000,
  AS_FLAG_CHAINED = 0x20000,
  AS_FLAG_SKIP_MESSAGE = 0x40000,
  AS_FLAG_PLAY_NEXT = 0x80000,
  AS_FLAG_PLAYER_CHARA = 0x800000,
  AS_FLAG_RUN_TO_END = 0x1000000,
  AS_FLAG_PAUSE_EDGE = 0x2000000,
  AS_FLAG_STAGE_DISPLAY = 0x10000000,
  AS_FLAG_TOO_EARLY = 0x20000000,
  AS_FLAG_SKIPPED = 0x40000000,
  AS_FLAG_FINISHING = 0x80000000,
};

enum AsState : i32 {
  AS_STAT_IDLE = 0,
  AS_STAT_REQUEST = 1,
  AS_STAT_REPEAT = 2,
  AS_STAT_LOAD = 3,
  AS_STAT_LOADED = 4,
  AS_STAT_PLAY = 5,
  AS_STAT_HOLD = 6,
  AS_STAT_NEXT = 7,
  AS_STAT_SKIP_NEXT = 8,
  AS_STAT_FINISH = 9,
};

enum : int { AS_CAMERA_MAX = 16, AS_SKIP_SOUND = 0x100F1 };

struct AS_TRACK {
  i32 flag;  // 0x1 active, 0x100 keeps running while paused
  i32 id;
  i32 kind;
  const ASD_TRACK_DAT* trax;  // null for a program track
  u32 data, seqdat, seq;      // offsets into the image
};

struct AS_CAM_PARAM {
  Vector3f pos, intr;
  float fovx, roll;
  float clip_near, clip_far, dof_clip_near, dof_clip_far;
};

enum : u32 { AS_CAM_FLAG_START = 0x1, AS_CAM_FLAG_CUT_CHANGE = 0x2 };

struct AS_CAMERA {
  u32 flag;
  const ASD_CAM_DAT* data;
  const ASD_CAM_DAT* list[AS_CAMERA_MAX];
  i32 num_of_data;
  bool has_ctrl;
  FCDATA ctrl;
  Matrix4f vmat, cmat, imat;
  i32 ofs_id;
  AS_CAM_PARAM param;
  Vector3f pos_last, intr_last;
  float roll_last;
  Vector2f fvp_ratio;
};

struct AS_ORIGIN {
  bool has;
  FCDATA dat[ASD_ORIGIN_CURVES];
  Vector3f pos, rot, pos_last, spd;
};

// What the player asks of the input, the game and the link; tests put fakes
// in it (two cabinets in one process share a fake link).
struct AsEnv {
  bool (*start_pressed)();
  int (*main_mode)();
  bool (*is_game_disable_mask)(int mask);
  bool (*is_comm_game)();
  bool (*is_game_single)();
  u32 (*get_comm_skip)();
  void (*set_comm_skip)(u32 word);
  bool (*set_comm_timing2)(int frames);
  i32 (*get_comm_timing2)();
  void (*play_sound)(int code);
};
const AsEnv& autoscene_default_env();

struct AUTOSCN {
  u32 flag, req_flag;
  float time, time_max, frame, frame_last, frame_max, frame_speed, total_frame;
  i32 intframe;
  float add_frame, add_frame_next;
  i32 inc_frame, counter, stat;
  AsHookFunc initfunc, ctrlfunc, destfunc, dispfunc;
  AsCmdFunc xcmdfunc;
  i32 repeat;
  Matrix4f base_matrix;
  void* work;
  i32 cam_id, id, next_id, skip_id, finished;
  float vista_ratio;
  const ASDTBL* asdtbl;
  const ASDTBL* asdtbl_req;
  const ASD_REFOFS* refofs;
  AsFile data;      // the scene image; invalid when none
  void* file_buf;   // the read file, freed at the finish
  AS_CAMERA camera;
  i32 cam_req_id, cam_ofs_id;
  bool cam_use_fvp;
  std::vector<AS_TRACK> tracks;
  AS_ORIGIN origin;
  const AS_TRACK* time_track;
  float time_speed, play_speed, play_speed_ext;
  i32 voice_frame;
  i32 comm_skip, group;
  bool group_matched, b_flt_dof;
  AsFltDofData dof;
  i32 skip_prompt_frame;  // frames the skip prompt has run
  AetHandle aeth_skip;    // the "skip" prompt
  ASHD handle;
  const AsEnv* env;
};

// Task.
void entry_task_autoscene(u32 attr);
void init_autoscene_task(void* work);
void ctrl_autoscene_task(void* work);
void dest_autoscene_task(void* work);
void disp_autoscene_task(void* work);

// One scene record, outside the task (the task's record goes through these).
void as_open_record(AUTOSCN* asw, const AsEnv* env);
void as_close_record(AUTOSCN* asw);
bool as_start(AUTOSCN* asw, int id);
void as_finish(AUTOSCN* asw);
void ctrl_autoscene(AUTOSCN* asw);
void disp_autoscene(AUTOSCN* asw);
int as_check(const AUTOSCN* asw);
AUTOSCN* as_resolve(ASHD h);

// Requests and queries of the task's scene.
bool start_autoscene(int id);
bool change_autoscene(int id);
int cancel_autoscene();
int skip_autoscene();
int finish_autoscene();
int check_autoscene();
bool is_autoscene_active();
int check_autoscene_finished(int asid);
int check_autoscene_next();
bool is_autoscene_endframe();
int pause_autoscene(int pause);
int set_autoscene_play_speed(float speed);
int set_autoscene_base_matrix(const Matrix4f* mat);
int set_autoscene_camera_id(int id);
int set_autoscene_endstop(int mode);
int set_autoscene_skip_last(int mode);
int set_autoscene_repeat(int repeat);
int set_autoscene_skip_disable();
int set_autoscene_play_next_enable(int mode);
int enable_autoscene_vistaframe(int ena);
int enable_autoscene_stage_display(int ena);
int enable_autoscene_skip_message(int ena);
int enable_autoscene_player_chara(int enable);
int close_autoscene_track(int trax);
int exec_autoscene_skip_sequence();
const char* get_autoscene_name();
float get_autoscene_frame();
float get_autoscene_total_frame();
float get_autoscene_max_frame();
int get_autoscene_camera();
void set_autoscene_filter_dof_sw(bool sw);
bool get_autoscene_filter_dof_sw();
// The task's scene record, or null without the task.
AUTOSCN* get_autoscene_work();

// Camera, origin and time (as_camera.cpp).
void init_camera_track(AUTOSCN* asw);
void ctrl_camera_track(AUTOSCN* asw);
void extract_camera_animation(AUTOSCN* asw, const ASD_CAM_DAT* cam, AS_CAM_PARAM* out);
void ctrl_autoscene_origin(AUTOSCN* asw);
void release_camera_track(AUTOSCN* asw);
// The horizontal field of view of a film aperture (inches) and focal length (mm).
float as_calc_fovx(float hfa, float fcln);
// True when the view turned by more than fovx or the roll by more than 0.3.
bool as_is_cut(const Vector3f& dir_last, const Vector3f& dir, float fovx, float roll_last, float roll);
