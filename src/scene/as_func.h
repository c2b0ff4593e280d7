// The per-scene hooks and the services they call. Every service checks its
// scene handle (and track index) and answers 0 or null for a stale one.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/smoke.h"
#include "scene/autoscene.h"

enum AsFuncKind : int {
  AS_FUNC_INIT = 0,
  AS_FUNC_CTRL,
  AS_FUNC_DISP,
  AS_FUNC_DEST,
  AS_FUNC_XCMD,
  AS_FUNC_KINDS
};

struct AsFuncSet {
  AsHookFunc init, ctrl, disp, dest;
  AsCmdFunc xcmd;
};
// The hooks of each scene id; row 0 is empty. Writable for the hook modules
// and for tests.
extern AsFuncSet as_func_table[ASID_MAX];

// The hook of kind for scene id (init, ctrl, disp and dest as AsHookFunc;
// the command hook through find_as_xcmd_func); null when none.
AsHookFunc find_as_func(int id, int kind);
AsCmdFunc find_as_xcmd_func(int id);

// Position (and rotation, for points of six curves) of scene point index at
// the scene's time, placed by the current matrix; 0 when there is no such point.
int get_point(const AUTOSCN* asw, int index, Vector3f* pos, Vector3f* rot);
Matrix4f* get_autoscene_effect_matrix(int id, Matrix4f* mat);
Matrix4f* as_effect_matrix(const AUTOSCN* asw, int id, Matrix4f* mat);
// Frames by which the clock passed f in this step (0 or more), else -1.
float check_past_frame(const AUTOSCN* asw, float f);

i32 as_sub_get_intframe(ASHD h);
i32 as_sub_get_maxframe(ASHD h);
float as_sub_get_time(ASHD h);
i32 as_sub_get_track_id(AsTrackRef track);
int as_sub_calc_object_matrix_by_name(AsTrackRef track, const char* name, Matrix4f* mat);
int as_sub_set_vistaframe(ASHD h, int flag);
bool as_sub_is_first(ASHD h);
bool as_sub_is_last(ASHD h);
bool as_sub_is_skip(ASHD h);
int as_sub_set_object_sortlight(ASHD h, int track_id, int flag);
int as_sub_set_object_disp_in_scene(ASHD h, int track_id, int disp);
float as_sub_check_past_frame(ASHD h, float frame);
int as_sub_enable_autoscene_cancel(ASHD h, int enable);
int as_sub_set_skip_id(ASHD h, int id);
int as_sub_close_track(ASHD h, int trax, bool stat);
int as_sub_set_camera_ofs_id(ASHD h, int id);
int as_sub_use_camera_vpoint(ASHD h);
int as_sub_set_object_use_viewmat(ASHD h, int track_id, int flag);
void* as_sub_alloc_work(ASHD h, size_t size);
void* as_sub_work(ASHD h);
void* as_sub_get_object_aircraft(ASHD h, int track_id);
int as_sub_set_object_shadow_map(ASHD h, int track_id, bool enable, int shadow_id);

// One row of the hook table; the table ends with a row of asid 0.
struct AS_FUNC_TBL {
  i32 asid;
  AsHookFunc initfunc, ctrlfunc, dispfunc, exitfunc;
  AsCmdFunc xcmdfunc;
};
enum : int { AS_FUNC_TBL_ROWS = 51 };
extern const AS_FUNC_TBL as_func_tbl[AS_FUNC_TBL_ROWS + 1];
// Fills as_func_table from as_func_tbl again (tests empty or replace rows).
void reset_as_func_table();

// What the hooks ask of the stage world, the effects and the shadows; tests
// put fakes in it.
struct AsHookEnv {
  void (*push_scene)(int stage);
  void (*pop_scene)();
  void (*set_scene_independ)(bool independ);
  int (*timezone)();  // of the scene stage under the game mode
  EfHd (*smoke_create)(EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* param);
  bool (*smoke_update)(EfHd h, const EfcSmokeParam* param);
  bool (*smoke_set_inertia)(EfHd h, const Vector3f* inertia);
  bool (*smoke_delete)(EfHd h, bool imm);
  void (*exec_ctrl)(EfHd h);
  EfHd (*oso_mat)(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag);
  EfHd (*oso_pos)(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag);
  void (*update_param)(EfHd h, int* ip, float* fp, Matrix4f* mp);
  void (*close)(EfHd& h);
  void (*set_base_speed)(const Vector3f& spd);
  void (*shadow_softedge)(bool on);
  void (*shadow_softedge_id)(u8 id);
  void (*shadow_ground_height)(float y);
  void (*shadow_map_size)(u32 size);
  int (*shadow_map)(ASHD h, int object, bool on, int slot);
  // The list form for model objects: placement, flag word, alpha, speed (null leaves one).
  void (*update_param_list)(EfHd h, void* const* p);
};
const AsHookEnv& as_hook_default_env();
void set_as_hook_env(const AsHookEnv* env);  // null: the real services
// Scene environments the hooks pushed and have not popped yet.
int as_hook_pushed_scenes();
