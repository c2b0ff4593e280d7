// The cut-scene player: task TID_AUTOSCENE plays one scene at a time from the
// scene table, with its camera, time and origin tracks, its command lists,
// the letter-box and skipping (alone or agreed with the linked cabinet).
#pragma once
#include <vector>

#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"
#include "player/aircraft.h"
#include "render/aet.h"
#include "scene/as_data.h"
#include "scene/as_file.h"

// The playing scene as the hooks see it: a slot and generation, so a handle
// kept past its scene is refused.
typedef u32 ASHD;
struct BltArgs;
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
  i32 object = -1;            // OBJECT tracks: index into the scene's objects
};

// A node of an OBJECT track's tree: the file node's values, which the
// animation writes, and what playback adds.
struct AS_OBJ {
  u32 flags;       // 0x4000 kept in place on screen by the offset camera
  u32 file_flags;  // the file node's flags: 0x200 visible, 0x400 hidden
  const ASD_OBJ_NODE* node;
  Vector3f t, r, s;
  float alpha;
  i32 object;                  // model id, -1 none
  i32 num_of_child, children;  // first child's index in the node array
  bool has_load_matrix;
  Matrix4f load_matrix;  // replaces the node's own transform
};

enum : u32 {
  AS_OBJ_SORTLIGHT = 0x800,
  AS_OBJ_NO_DISP = 0x2000,
  AS_OBJ_AIRCRAFT_MODEL = 0x8000,
  AS_OBJ_SHADOW = 0x10000,
  AS_OBJ_HAS_AIRCRAFT = 0x20000,
  AS_OBJ_AC_SELF = 0x40000,
  AS_OBJ_VAPOUR_OFF = 0x80000,
  AS_OBJ_LIGHT_EFFECT = 0x100000,
  AS_OBJ_LOD_M = 0x200000,
  AS_OBJ_NODE_VIEWMAT = 0x4000,
};

struct AS_OBJECT {
  u32 flags;
  std::vector<AS_OBJ> nodes;  // 0 the root; each node's children follow as a run
  AcHd achd;
  i32 shadow_id;
  i32 leo;
};

enum : int { AS_EFFECT_MAX = 64, AS_ACTION_MAX = 32 };

// An effect a command started, following a scene point.
struct AS_EFFECT {
  i32 flag;  // 1 while the slot is in use
  i32 kind, index;
  float frame, interval, duration;
  EfHd efhd;
  EfHd efhd_ext[3];
  i32 track;  // index of the track whose command started it
};

// A burst of cannon fire between two positions (kind 0) or two scene points
// (kinds 1 and 2).
struct AS_ACTION {
  i32 flag;
  i32 kind, sta_index, end_index;
  float frame, interval, duration;
  Vector3f sta, end;
  i32 track;
};

enum : int { AS_FILTER_MAX = 8, AS_SPR2D_LAYOUT = 0x20002 };

// A full-screen colour filter that command 17 started.
struct AS_FILTER {
  i32 flag;
  i32 type;
  float frame, duration;
  i32 other[4];
};

// The 2D overlay of a SPR2D track, placed at its first node's screen position.
enum : u32 { AS_SPR2D_ACTIVE = 0x1, AS_SPR2D_START = 0x2 };
struct AS_SPR2D {
  u32 flag;
  i32 kind, index;
  AetHandle aeth;
  float duration;
};

struct ROB;
// The character of a CHARA track.
struct AS_CHARA {
  u32 flags;  // 0x1 shown in this frame
  i32 chara_id;
  const ASD_CHARA_DAT* data;
  ROB* robot;
  Matrix4f matrix;
  i32 mot_id;
  float mot_speed;
  i32 mot_repeat;
  float alpha;
};

// A stage record of the scene's common data: its model's object set is held
// while the scene plays.
struct AS_STAGE {
  u32 obj_id;  // OBJ_NULL when the name is not in the object database
  const ASD_STAGE_DAT* data;
  bool loaded;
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
  void (*shot_bullet)(const BltArgs* args);  // the cannon actions' rounds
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
  AsFile data;     // the scene image; invalid when none
  void* file_buf;  // the read file, freed at the finish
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
  std::vector<AS_OBJECT> objects;
  std::vector<Matrix4f> matrices;  // node matrices, by the nodes' slot
  i32 num_leo;
  std::vector<AS_SPR2D> spr2d;
  std::vector<AS_CHARA> charas;
  std::vector<AS_STAGE> stage;  // only when the stage display was on at the start
  u32 chara_group_mask;  // bit n hides the characters of group n (1..31)
  AS_FILTER filter[AS_FILTER_MAX];
  AS_EFFECT effect[AS_EFFECT_MAX];
  AS_ACTION action[AS_ACTION_MAX];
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

// Effects and cannon actions started by commands (as_effect.cpp).
// set_autoscene_effect is false when the command was dropped (table full or
// a kind that starts nothing).
bool set_autoscene_effect(AUTOSCN* asw, const SEQHEAD* head, const u8* payload, int track);
void ctrl_autoscene_effect(AUTOSCN* asw);
void dest_autoscene_effect(AUTOSCN* asw);
bool set_autoscene_action(AUTOSCN* asw, const AS_ACTION* action);
void ctrl_autoscene_action(AUTOSCN* asw);
// Starts the action of a command-16 record; false when nothing starts.
bool set_autoscene_action_command(AUTOSCN* asw, const SEQHEAD* head, const u8* payload, int track);

// Object tracks (as_object.cpp).
void init_object_tracks(AUTOSCN* asw);
void ctrl_object_track(AUTOSCN* asw, AS_TRACK* track);
void disp_object_tracks(AUTOSCN* asw);
void release_object_tracks(AUTOSCN* asw);
// Command 15 on an OBJECT track: the aircraft switches.
void set_object_aircraft_switch(AUTOSCN* asw, AS_TRACK* track, u32 code);
AS_OBJECT* as_track_object(AUTOSCN* asw, int track);
// World matrix of the node with that name (override matrices not applied); null when none.
const AS_OBJ* calc_object_matrix_by_name(AUTOSCN* asw, const AS_OBJECT* obj, const char* name, Matrix4f* mat);
// The node operations of the task's scene; id is track * 65536 + node id.
int get_object_matrix(int trax, int id, Matrix4f* mat);
int get_object_node_matrix(int id, Matrix4f* mat);
int set_object_node_matrix(int id, const Matrix4f* mat);
int set_object_node_display(int id, int disp);
// The aircraft of a track name ("ac_p_fa18e_l"), and the flags it sets; false when the name is not listed.
bool as_object_name_info(const char* name, u32* flags, ACID* acid, ACPTN* acptn, u32* attr,
                         bool* player_color);
// The part list of an aircraft object's nodes, ended by id -1; returns the entries before the end.
int as_build_part_list(const AUTOSCN* asw, const AS_OBJECT* obj, AcActPrts* out, int max);

// Stage objects (as_object.cpp): the records, their object sets loaded at the
// start and freed at the finish.
void init_stage_object(AUTOSCN* asw);
void load_stage_object(AUTOSCN* asw);
void free_stage_object(AUTOSCN* asw);

// Screen filters and 2D overlays (as_filter.cpp).
// set_autoscene_filter is false when all eight records are in use.
bool set_autoscene_filter(AUTOSCN* asw, const SEQHEAD* head, const u8* payload);
void ctrl_autoscene_filter(AUTOSCN* asw);
void disp_autoscene_filter(const AUTOSCN* asw);
// The colour a filter record draws (0 for a type that draws nothing).
Color as_filter_color(const AS_FILTER& f);
void init_spr2d_tracks(AUTOSCN* asw);
void start_spr2d_track(AUTOSCN* asw, AS_TRACK* track, int duration);
void ctrl_spr2d_track(AUTOSCN* asw, AS_TRACK* track);
void disp_spr2d_tracks(AUTOSCN* asw);
void release_spr2d_tracks(AUTOSCN* asw);
AS_SPR2D* as_track_spr2d(AUTOSCN* asw, int track);

// Character tracks (as_chara.cpp).
void init_chara_tracks(AUTOSCN* asw);
void ctrl_chara_track(AUTOSCN* asw, AS_TRACK* track);
void release_chara_tracks(AUTOSCN* asw);
AS_CHARA* as_track_chara(AUTOSCN* asw, int track);
// Commands 1 and 7 on a CHARA track.
void set_chara_motion(AUTOSCN* asw, AS_TRACK* track, const SEQHEAD* head, const u8* payload);
void set_chara_hand(AUTOSCN* asw, AS_TRACK* track, const u8* payload);
ROB* get_autoscene_robot(int id);
void disable_autoscene_chara_group(int group, int disable);
void disp_autoscene_shadowvolume();
// The shadow volumes of the shown characters of a playing scene (the display pass draws them).
void disp_chara_shadowvolume(AUTOSCN* asw);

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
