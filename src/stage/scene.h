// The scene task: the current stage's terrain under the point of view, the
// stage change through the connect clouds, push and pop of another stage for
// cut-scenes, the scene environment's screen filters and lens flare, the base
// lines of the path stages and the developer's tuning files.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/filter.h"
#include "stage/scnfld.h"

enum : u32 {
  SCN_FLAG_DISPLAY = 0x1,
  SCN_FLAG_INDEPEND = 0x2,
  SCN_FLAG_BASESPEED = 0x4,
  SCN_FLAG_REQ_SCN_IMM = 0x8,
};

// The screen filter requests of one scene environment: a glow with the row's
// values, then the KALDER request, which goes out only in the KALDER mode.
typedef FltParam::glow_t ScnFltGlow;
typedef FltParam::kalder_t ScnFltKalder;
struct tag_ScnFltDat {
  const char* name;
  ScnFltGlow glow;
  ScnFltKalder kalder;
};
typedef tag_ScnFltDat ScnFltDat;
const ScnFltDat* get_scn_flt_dat(int env_id);

struct Scene {
  u32 flag;
  i32 stage_id, stage_id_next;
  i32 count;
  SceneField field, field_next, field_connect, field_stack;
  OBJID sky_objid, sky_objid_next;
  Vector3f spd, ofs;
  const ScnFltDat* fltdat;
  i32 conn_stat, conn_req;
  float conn_ratio;
  bool conn_next_prepared, request_conn, connect_immediate, connect_absolute;
  float kalder_frame;
  // The KALDER request last handed to the screen filters this pass (frame counted), or null.
  const ScnFltKalder* kalder_sent;
  ScnFltKalder kalder_req;
};

void entry_task_scene(u32 attr);
void request_scene(int stage, int flag);
void request_scene_connect(bool flag, bool imm);
bool is_scene_prepared();
bool is_scene_connect_stable();
int get_scene_stage_id();
bool set_scene_display(bool display);
void set_scene_independ(bool independ);
void disable_scene_basespeed();
void push_scene(int stage);
void pop_scene();
void dest_scene_current();
void skip_scene();
float get_stage_height();
int get_scene_baseline_position(const Vector3f& trip, int index, Vector3f* pos);
int get_scene_baseline(const Scene* scene, const Vector3f& q, int index, Vector3f* pos);
void load_scene_starting_data(bool imm);
bool wait_scene_starting_data();
void free_scene_starting_data();
const ScnFltDat* get_filter_param_dw();
float* get_stage_scale_dw();
void update_dw_param(Scene* scene);
void feedback_dw_param(Scene* scene);
float get_field_speed_ratio_dw();
void set_field_speed_ratio_dw(float r);
AlphaPopup* get_alpha_popup_dw();
void save_popup_param_dw();
void load_popup_param_dw();
// The scene task's work, or null (tests and development screens).
Scene* get_scene_work();
