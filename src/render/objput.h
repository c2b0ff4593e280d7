// Submesh drawing: one submesh of a loaded object turned into GL calls with
// its material, vertex streams and indexed draws (once per instance), the
// walk over an object's submeshes, the debug shapes and the statistics. The
// same code fills display lists at load time and draws immediate entries.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "core/types.h"
#include "render/objset.h"

struct tag_PutSubMeshArgs {
  const SubMesh* submesh;
  const Mesh* mesh;
  const ObjectHeader2* objhead;  // the object the offsets of mesh and submesh count from
  const MaterialData* matdata;
  const GLuint* gentex;  // the set's GL texture names
  u32 gentex_num;        // entries of gentex
  GLuint ib;
  GLuint vb;
  GLuint vb2;  // morph target's vertex buffer, or 0
  int chg_tex_no;
  int instance;
};
typedef tag_PutSubMeshArgs PutSubMeshArgs;

struct tag_PutObjArgs {
  const ObjectHeader2* objhead;
  const GLuint* gentex;
  u32 gentex_num;
  const GLuint* ib;   // one per mesh, may be null
  const GLuint* vb;   // one per mesh, may be null
  const GLuint* vb2;  // one per mesh of the morph target, or null
  int chg_tex_no;
};
typedef tag_PutObjArgs PutObjArgs;

enum tag_PutObjMode {
  PUTMODE_EACH_OBJECT = 0,
  PUTMODE_EACH_SUBMESH = 1,
  PUTMODE_MAKE_DISPLAYLIST = 2,
  PUTMODE_MAKE_SHADOW_OBJECT = 3,
  PUTMODE_MAKE_REFRAC_OBJECT = 4,
  PUTMODE_MAX = 5,
};
typedef tag_PutObjMode PutObjMode;

struct tag_UVExist {
  u8 index;  // coordinate set on this unit, 255 none
  float matrix[16];
};
typedef tag_UVExist UVExist;

struct tag_ObjPut {
  ObjCount count;
  bool vb_sw;
  const char* user_shader;
  const MaterialData* cur_material;
  bool is_begin;
};
typedef tag_ObjPut ObjPut;
extern ObjPut objput;

// ---- Debug shapes.

enum tag_EtcObjType {
  ETC_OBJ_TEAPOT = 0,
  ETC_OBJ_GRID = 1,
  ETC_OBJ_SPHERE = 2,
  ETC_OBJ_PLANE = 3,
  ETC_OBJ_CONE = 4,
  ETC_OBJ_LINE = 5,
  ETC_OBJ_CROSS = 6,
  ETC_OBJ_CUBE = 7,
  ETC_OBJ_POLY = 8,
  ETC_OBJ_ERROR = 9,
  ETC_OBJ_MAX = 10,
};
typedef tag_EtcObjType EtcObjType;

struct tag_EtcObjTeapot {
  float size;
};
struct tag_EtcObjGrid {
  int w, h, ws, hs;
};
struct tag_EtcObjSphere {
  float radius;
  int slices, stacks;
  bool wire;
};
struct tag_EtcObjPlane {
  int w, h;
};
struct tag_EtcObjCone {
  float base, height;
  int slices, stacks;
  bool wire;
};
struct tag_EtcObjLine {
  float x0, y0, z0, x1, y1, z1;
  bool lighting;
};
struct tag_EtcObjCross {
  float r;
};
struct tag_EtcObjCube {
  float length;
  bool wire;
};
struct tag_EtcObjPoly {
  float x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3;
  float nx, ny, nz;
};

struct tag_PutEtcObjArgs {
  EtcObjType type;
  u32 color;  // 0xAARRGGBB
  bool lighting;
  union {
    tag_EtcObjTeapot teapot;
    tag_EtcObjGrid grid;
    tag_EtcObjSphere sphere;
    tag_EtcObjPlane plane;
    tag_EtcObjCone cone;
    tag_EtcObjLine line;
    tag_EtcObjCross cross;
    tag_EtcObjCube cube;
    tag_EtcObjPoly poly;
  } data;
};
typedef tag_PutEtcObjArgs PutEtcObjArgs;

struct EtcObjArgs : PutEtcObjArgs {
  EtcObjArgs() { init(ETC_OBJ_SPHERE); }
  explicit EtcObjArgs(EtcObjType t) { init(t); }
  ~EtcObjArgs() {}
  void init(EtcObjType t);
};

// ---- Interface.

void init_objput();
void reset_objput_count();
ObjCount* get_objput_count(ObjCount* out);
void set_objput_vertex_buffer_sw(bool sw);
bool get_objput_vertex_buffer_sw();
void set_objput_user_shader(const char* name);

void begin_put_submesh();
void end_put_submesh();
void put_submesh(const PutSubMeshArgs* args);
void put_submesh_no_material(const PutSubMeshArgs* args);
void put_obj_internal(PutObjMode mode, u32 m_attrib, const PutObjArgs* args, int instance);
void put_obj_etc_exec(const PutEtcObjArgs* args);
void put_obj_etc_grid(const tag_EtcObjGrid* grid);

void set_material_state(const PutSubMeshArgs* args);
void reset_material_state(const MaterialData* mat);
void set_geometry_state(const PutSubMeshArgs* args);
void reset_geometry_state(const PutSubMeshArgs* args);
void put_indices(int instance, const SubMesh* submesh, const void* indices);
void set_uniform_material_unit(const PutSubMeshArgs* args);
int get_texcoord(const MatTexData* slot, int texunit, u8 uv_index, const UVExist* used);
