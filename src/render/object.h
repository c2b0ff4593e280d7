// The object queue and object drawing. During the display phase the tasks
// queue what they want drawn in 3D; each entry captures the model-view
// matrix, light selection, shadow map, priority and draw-type mask of the
// moment. The render passes then draw the queue one draw type at a time,
// priority by priority, in opaque, forced-translucent and translucent
// sub-passes. The queue is rebuilt every frame. This module also compiles
// the display lists that the loader asks for.
#pragma once
#include <vector>

#include "core/types.h"
#include "core/vecmath.h"
#include "render/light.h"
#include "render/objput.h"
#include "render/objset.h"

enum ObjType {
  OBJPUT_NORMAL = 0,
  OBJPUT_BACKGROUND = 1,
  OBJPUT_FOREGROUND = 2,
  OBJPUT_WATERSURFACE = 3,
  OBJPUT_HDR_EXTENSION = 4,
  OBJPUT_SHADOWMAP1 = 5,
  OBJPUT_SHADOWMAP2 = 6,
  OBJPUT_SHADOWMAP3 = 7,
  OBJPUT_MAX = 8,
};
typedef ObjType tag_ObjType;

enum tag_ObjDataType {
  OBJ_DATA_COMPILED = 0,
  OBJ_DATA_IMMEDIATE = 1,
  OBJ_DATA_SUBMESH = 2,
  OBJ_DATA_ETC = 3,
  OBJ_DATA_PTCL = 4,
  OBJ_DATA_FUNC = 5,
  OBJ_DATA_MAX = 6,
};
typedef tag_ObjDataType ObjDataType;

enum tag_ObjPriority {
  OBJ_PRIO_00 = 0,
  OBJ_PRIO_31 = 31,
  OBJ_PRIO_MAX = 32,
  OBJ_PRIO_DEFAULT = 16,
  OBJ_PRIO_EFC_SMOKE = 21,
};
typedef tag_ObjPriority ObjPriority;

// Which parts an entry draws.
enum : u32 {
  OBJ_ATTR_OPAQUE = 1,
  OBJ_ATTR_TRNSL = 2,
  OBJ_ATTR_FORCE_TRNSL = 4,         // opaque part forced translucent, no depth write
  OBJ_ATTR_FORCE_TRNSL_ZWRITE = 8,  // opaque part forced translucent, with depth write
  OBJ_ATTR_PTCL = 16,
};

constexpr int OBJDATA_MAX = 50000;
constexpr int OBJ_MATRIX_MAX = 4;

typedef u32 UD32;
typedef void (*ObjProcFunc)(UD32 arg);
struct tag_ObjProc {
  ObjProcFunc func;
  UD32 arg1;
};
typedef tag_ObjProc ObjProc;

// A particle batch of the particle system (the fields the queue touches).
struct PtclArgs {
  const void* ctxt;  // compared by address
  u32 vs, fs;        // GPU program ids, 0 none
  u32* index;        // index list or null
  i32 start_idx;
  float view_z;
  i32 num_vtx;  // vertices, or indices when index is set
};

struct FuncObjArgs {
  void (*func)(void* data);
  void* data;
  int is_trnsl;
  float view_z;
};

union ObjDataArgs {
  const DisplayListUnit* list;
  PutObjArgs obj;
  PutSubMeshArgs submesh;
  PutEtcObjArgs etc;
  PtclArgs ptcl;
  FuncObjArgs func;
};

// The fields every entry sets, the arguments and then the matrices: a
// particle entry (no placement) touches its first two cache lines only, a
// placed one the first matrix besides. Entries start on a cache line, so
// those two lines are never three.
struct alignas(64) ObjectData {
  u32 attrib;
  ObjDataType data_type;
  int num_of_matrix;
  float view_z;  // negative in front of the camera
  CurrentLight light_id;
  u8 shadow_id;
  u8 priority;
  float morph_weight;
  u32 state;
  int instance;
  ObjProc pre_proc, post_proc;
  ObjDataArgs args;
  Matrix4f disp_matrix[OBJ_MATRIX_MAX];  // row-major model-view matrices; none for particles
};

typedef std::vector<ObjectData*> ObjectList;

struct tag_Object {
  u32 state;
  ObjProc interim_pre_proc, interim_post_proc;
  int tex_no;
  u8 priority;
  bool is_sorting_center, is_capture_screen, is_instance_collect, is_pointlight_force;
  ObjectList obj_list[OBJPUT_MAX][OBJ_PRIO_MAX];
  ObjectList tmp_list[OBJPUT_MAX][OBJ_PRIO_MAX];
  ObjCount count, prev_count;
  bool obj_type_sw[OBJPUT_MAX];
  bool dat_type_sw[OBJ_DATA_MAX];
  int objdata_num;
  ObjectData* objdata_buf;  // OBJDATA_MAX entries
  bool pool_full;           // entries were refused this frame
  bool instance_gather;     // a collected entry may gather others
};
typedef tag_Object Object;
extern Object object;

// ---- Queue control.
void init_object();
void refresh_object();
void begin_instance_object();
void end_instance_object();
void debug_object();
void request_object_entry_log();

// ---- Settings for the following puts.
void set_obj_state(u32 mask);
u32 get_obj_state(u32* out = nullptr);
void set_obj_priority(u8 prio);
void set_obj_pre_process(ObjProcFunc func, UD32 arg);
void set_obj_post_process(ObjProcFunc func, UD32 arg);
void set_chg_tex_no(int no);
void set_culling_center(bool sw);
void set_object_capture_mode(bool sw);
void set_object_pointlight_force_enable(bool sw);
bool get_object_pointlight_force_enable();
void set_obj_type_sw(ObjType type, bool sw);
bool get_obj_type_sw(ObjType type);
void set_obj_data_sw(ObjDataType type, bool sw);
bool get_obj_data_sw(ObjDataType type);

// ---- Statistics.
void add_object_count(const ObjCount* c);
void reset_object_count();
ObjCount* get_object_count(ObjCount* out);
ObjCount* get_object_prev_count(ObjCount* out);

// ---- Put functions (the current GL model-view matrix is the placement).
void put_obj(OBJID id);
void put_obj_debug(OBJID id);
void put_obj_trnsl(OBJID id, float alpha, bool zwrite);
void put_obj_blend(OBJID id, const Matrix4f* mtx, int num);
void put_obj_immediate(OBJID id);
void put_obj_morphing(const OBJID* list, int num, float weight);
void put_obj_each_submesh(OBJID id);
void put_obj_etc(const EtcObjArgs* args);
void put_particle(const PtclArgs* args, u8 prio);
void put_obj_func(const FuncObjArgs* args);
// Queues one submesh (the submesh walk of put_obj_each_submesh).
void entry_submesh(const PutSubMeshArgs* args);

// Sphere test against the display camera; out receives the sort depth.
bool check_culling_bsphere(const BSphere* sphere, float* out);
// The instance maximum of an object (0..4) from the instance table.
int get_object_instance_max(OBJID id);

// ---- Drawing.
void disp_object(ObjType type);
void set_object_render_state(ObjType type, u32 mask);
void disp_object_sub(ObjectList* list, ObjType type, u32 mask);
int optimize_object_list(ObjectList* list);
bool put_obj_display_list(OBJID id, ObjMakeDlFlag flags);
// Stable depth sort of a list: descending (near to far) or ascending.
void sort_object_list(ObjectList* list, bool descending);
bool object_acending_order_sorting_func(const ObjectData* a, const ObjectData* b);
bool object_decending_order_sorting_func(const ObjectData* a, const ObjectData* b);
bool particle_ctxt_sorting_func(const ObjectData* a, const ObjectData* b);

// The particle system's side of particle batches. Until the effects install
// theirs, the particle system is not running: no index space, nothing drawn.
// A merge takes at most index_room() indexes from one begin/end pair.
struct ObjParticleService {
  u32* (*begin_get_index_buffer)();
  void (*end_get_index_buffer)(int num);
  void (*exec)(const PtclArgs* args, const PtclArgs* prev, const PtclArgs* next);
  int (*index_room)();
};
void set_object_particle_service(const ObjParticleService* service);
