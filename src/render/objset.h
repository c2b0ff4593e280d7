// Object set files and loading: the 49 sets of models, each a model file and
// a texture file under rom/, loaded at once or sliced over frames, turned into
// GPU buffers and display lists, with reference counts and queries by id.
//
// A loaded model image keeps the offsets of its file. It is validated once
// when it is read (a file whose offsets, counts or sizes do not fit is refused
// as not loaded); afterwards the accessors below follow those offsets.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstddef>

#include "core/file.h"
#include "core/namedb.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/texture.h"

enum tag_OBJSET_INDEX : int {
  OBJSET_NULL = -1,
  OBJSET_TEST = 0,
  OBJSET_SEA01,
  OBJSET_VLY01,
  OBJSET_AC,
  OBJSET_ACENM,
  OBJSET_ACF14,
  OBJSET_ACF14P1,
  OBJSET_ACF14P2,
  OBJSET_ACF14P3,
  OBJSET_ACF14P4,
  OBJSET_ACF15,
  OBJSET_ACF15P1,
  OBJSET_ACF15P2,
  OBJSET_ACF15P3,
  OBJSET_ACF15P4,
  OBJSET_ACF18,
  OBJSET_ACF18P1,
  OBJSET_ACF18P2,
  OBJSET_ACF18P3,
  OBJSET_ACF18P4,
  OBJSET_WP,
  OBJSET_EF,
  OBJSET_OSO,
  OBJSET_CLD01,
  OBJSET_SKY01,
  OBJSET_UNKAI01,
  OBJSET_MTS01,
  OBJSET_OSOVIEW,
  OBJSET_ICE01,
  OBJSET_DST01,
  OBJSET_CYN01,
  OBJSET_KUB01,
  OBJSET_ICE02,
  OBJSET_CHA,
  OBJSET_IND01,
  OBJSET_VLC01,
  OBJSET_ENM,
  OBJSET_CTY01,
  OBJSET_KUB02,
  OBJSET_OBJ,
  OBJSET_EUR01,
  OBJSET_BSE01,
  OBJSET_CMN,
  OBJSET_MCH01,
  OBJSET_PRL01,
  OBJSET_BSE02,
  OBJSET_SNW01,
  OBJSET_SEA02,
  OBJSET_KUB03,
  OBJSET_MAX = 49,
};
typedef tag_OBJSET_INDEX OBJSET_INDEX;

// Set number << 16 | index of the object in its set's model file.
typedef u32 OBJID;
typedef OBJID tag_OBJID;
constexpr OBJID OBJ_NULL = 0xFFFFFFFFu;
constexpr OBJID OBJID_LIMIT = 0x310000u;  // set 49 and beyond
inline OBJID make_objid(int set, int index) { return (u32(set) << 16) | (u32(index) & 0xFFFF); }

constexpr u32 OBJSET_FILE_VERSION = 14;
constexpr int VERTEX_STREAM_MAX = 20;

// ---- Model file records, as stored (little-endian, 32-bit fields).

struct tag_BSphere {
  Vector3f center;
  float r;
};
typedef tag_BSphere BSphere;

struct tag_ObjDataHeader {
  u32 version;
  u32 obj_num;
  u32 last_cnvidx;
  u32 objdata;  // file offset of obj_num file offsets of object headers
  u32 objname;  // file offset of obj_num file offsets of names
};
typedef tag_ObjDataHeader ObjDataHeader;

struct tag_ObjectHeader2 {
  u32 version;
  u32 flgs;
  BSphere bsphere;
  u32 num_mesh;
  u32 mesh_array;  // offsets from here on are relative to this header
  u32 num_material;
  u32 material_array;
  u32 num_bone;
  u32 bone_array;
  u32 reserved[8];
};
typedef tag_ObjectHeader2 ObjectHeader2;

struct tag_Mesh {
  u32 flgs;
  BSphere bsphere;
  u32 num_submesh;
  u32 submesh_array;
  u32 vertex_format;  // bit n: stream n present
  u32 size_vertex;
  u32 num_vertex;
  u32 vertex_array[VERTEX_STREAM_MAX];
  u32 reserved[8];
  char name[32];
};
typedef tag_Mesh Mesh;

struct tag_SubMeshAttrib {
  u32 receive_shadow : 1;
  u32 cast_shadow : 1;
  u32 : 30;
};

struct tag_SubMesh {
  u32 flgs;
  BSphere bsphere;
  u32 material_index;
  u8 uv_index[8];  // per material texture slot, 255 = none
  u32 num_bone;
  u32 bone_index_array;
  u32 bone_per_vertex;
  u32 primitive_type;  // 0 points .. 9 polygon
  u32 index_format;    // 0 none, 1 16-bit, 2 32-bit
  u32 num_put_element;
  u32 index_array;
  tag_SubMeshAttrib attrib;
  u32 reserved[6];
  u32 index_offset;  // filled at load: byte offset in the mesh's index buffer
};
typedef tag_SubMesh SubMesh;

struct tag_MatShaderCompo {
  u32 color : 1, color_a : 1, color_l1 : 1, color_l1_a : 1, color_l2 : 1, color_l2_a : 1, transparency : 1,
      specular : 1, normal_01 : 1, normal_02 : 1, envmap : 1, color_l3 : 1, color_l3_a : 1, translucency : 1;
  u32 : 18;
};

struct tag_MatShaderInfo {
  u32 vtx_trans_type : 2, col_src : 2, is_lgt_diffuse : 1, is_lgt_specular : 1, is_lgt_per_pixel : 1,
      is_lgt_double : 1, bump_map_type : 2, fresnel_type : 4, line_light : 4, receive_shadow : 1,
      cast_shadow : 1;
  u32 : 12;
};

struct tag_MatTexAttrib {
  u32 repeat_u : 1, repeat_v : 1, mirror_u : 1, mirror_v : 1, ignore_alpha : 1, blend : 5, alpha_blend : 5,
      border : 1, clamp2edge : 1, filter : 3, mipmap : 2, mipmap_bias : 7;
  u32 : 3;
};

struct tag_MatTexShaderInfo {
  u32 tex_type : 4;
  i32 uv_idx : 4;
  u32 texcoord_trans : 3;
  u32 : 21;
};

struct tag_MatTexData {
  tag_MatTexAttrib attrib;
  i32 tex_index;  // -1: no texture in this slot
  tag_MatTexShaderInfo shader_info;
  u8 ex_shader[8];
  float weight;
  float tex_matrix[16];  // row-major
};
typedef tag_MatTexData MatTexData;

struct tag_MatAttrib {
  u32 alpha_tex : 1, alpha_mat : 1, punch_through : 1, double_sided : 1, normal_dir_light : 1,
      src_blend_factor : 4, dst_blend_factor : 4, blend_operation : 3, zbias : 4, no_fog : 1;
  u32 : 11;
};

struct tag_MaterialColor {
  float diffuse[4];
  float ambient[4];
  float specular[4];
  float emission[4];
  float shininess;
  float intensity;
};

struct tag_MaterialData {
  u32 num_of_texture;
  tag_MatShaderCompo shader_compo;
  char shader_name[8];  // zero-padded, not always terminated
  tag_MatShaderInfo shader_info;
  MatTexData texdata[8];
  tag_MatAttrib attrib;
  tag_MaterialColor color;
  float center[3];
  float radius;
};
typedef tag_MaterialData MaterialData;

struct tag_Bone {
  i32 node_matrix_index;
  float node_imatrix[16];
  char node_name[32];
};
typedef tag_Bone Bone;

static_assert(sizeof(ObjDataHeader) == 20 && sizeof(ObjectHeader2) == 80 && sizeof(Mesh) == 184 &&
                  sizeof(SubMesh) == 92 && sizeof(MaterialData) == 816 && sizeof(MatTexData) == 88 &&
                  sizeof(Bone) == 100,
              "model file record sizes");

// Bytes of each vertex stream slot in the interleaved vertex.
extern const u32 vertex_stream_size[VERTEX_STREAM_MAX];
u32 get_vertex_size(u32 vertex_format);
// Byte offset of stream slot in the interleaved vertex: the sum of the sizes
// of the streams present before it (the loader's interleaving order).
u32 get_vertex_stream_offset(u32 vertex_format, int slot);

// True when a material draws in the translucent part: alpha_mat, or
// alpha_tex without punch_through.
inline bool is_material_translucent(const MaterialData* m) {
  return m->attrib.alpha_mat || (m->attrib.alpha_tex && !m->attrib.punch_through);
}

// Records of a loaded, validated object.
inline const Mesh* obj_mesh(const ObjectHeader2* h, u32 i) {
  return reinterpret_cast<const Mesh*>(reinterpret_cast<const u8*>(h) + h->mesh_array) + i;
}
inline const MaterialData* obj_material(const ObjectHeader2* h, u32 i) {
  return reinterpret_cast<const MaterialData*>(reinterpret_cast<const u8*>(h) + h->material_array) + i;
}
inline const Bone* obj_bone(const ObjectHeader2* h, u32 i) {
  return reinterpret_cast<const Bone*>(reinterpret_cast<const u8*>(h) + h->bone_array) + i;
}
inline const SubMesh* obj_submesh(const ObjectHeader2* h, const Mesh* m, u32 i) {
  return reinterpret_cast<const SubMesh*>(reinterpret_cast<const u8*>(h) + m->submesh_array) + i;
}

// ---- Run-time records.

struct tag_ObjCount {
  i32 object, mesh, material, vertex, submesh, index, triangle;
};
typedef tag_ObjCount ObjCount;

struct tag_DisplayListUnit {
  GLuint opaque[4];  // per instance count 1..4
  GLuint trnsl[4];
  GLuint shadow;
  GLuint refrac;
  i32 instance_max;  // 0..4
  i32 instance_cnt;  // instance counts built so far
  ObjCount count_opaque, count_trnsl, count_shadow, count_refrac;
};
typedef tag_DisplayListUnit DisplayListUnit;

struct ObjVB {
  u32 num_vb;
  GLuint* vb;  // one per mesh, 0 for a mesh without vertices
};
struct ObjIB {
  u32 num_ib;
  GLuint* ib_array;  // one per mesh, 0 for a mesh without indices
};

struct tag_ObjsetInfo {
  u8* obj_addr;     // the resident model image (the model job's buffer), null when not loaded
  size_t obj_size;  // its bytes
  u8* tex_addr;     // the texture job's buffer while textures are made
  size_t tex_size;
  char obj_file_name[128];
  char tex_file_name[128];
  const ObjectHeader2** indirect_table;  // obj_num entries, null for objects not in the database
  u32 objvb_num;
  ObjVB* objvb;
  u32 objib_num;
  ObjIB* objib;
  DisplayListUnit* display_list;
  GLuint display_list_base;
  GLsizei display_list_range;
  u32 tex_num;
  GLuint* gentex;
  TEXTURE** textures;
  u32* tex_ids;  // the ids given to the texture manager
  int id;
  i32 reference;
  FileHandle fh_mdl;  // owns the model buffer
  FileHandle fh_tex;  // owns the texture buffer
  bool tex_loading, tex_loaded, mdl_loading, mdl_loaded, obj_existing;
  bool load_failed;  // a sliced load ended without the set
  int load_phase;
  u32 load_count;
  bool en_make_dl;
  u32 make_count;
};
typedef tag_ObjsetInfo ObjsetInfo;

// Flags of display-list compilation.
enum : u32 {
  OBJ_MAKE_DL_REFRACTION = 1u << 0,
  OBJ_MAKE_DL_POINTLIGHT = 1u << 1,
  OBJ_MAKE_DL_CLOUD_SHADOW = 1u << 2,
};
typedef u32 ObjMakeDlFlag;

// ---- Interface.

void init_objset();
void dest_objset();

// The model image's checks, without loading anything (fuzzing, tools).
bool objset_check_image(const void* data, size_t size);
bool load_objset(OBJSET_INDEX set);
bool load_objset_request(OBJSET_INDEX set);
bool wait_objset(OBJSET_INDEX set);
// OBJSET_NULL asks whether any set is loading.
bool is_objset_loading(OBJSET_INDEX set);
bool is_objset_available(OBJSET_INDEX set);
void free_objset(OBJSET_INDEX set);

const ObjectHeader2* get_object_header(OBJID id);
const ObjectHeader2* get_object_header_debug(OBJID id);
const ObjDataHeader* get_obj_data_header(OBJSET_INDEX set);
u32 get_object_num_binary(OBJSET_INDEX set);
const char* get_object_name_binary(OBJID id);
u32 get_object_last_cnvidx_binary(OBJSET_INDEX set);
const char* get_objset_name(OBJSET_INDEX set);
const GLuint* get_objset_gen_textures(OBJSET_INDEX set);
u32 get_objset_gen_texture_num(OBJSET_INDEX set);
OBJID get_objid(const char* name);
const char* get_objname(OBJID id);
u32 get_objset_from_objid(OBJID id);
const BSphere* get_object_boundary_sphere(OBJID id, BSphere* out);
const MaterialData* get_object_material_data(OBJID id, unsigned index);
const GLuint* get_object_vertex_buffer(OBJID id);
const GLuint* get_object_index_buffer(OBJID id);
DisplayListUnit* get_display_list(OBJID id, DisplayListUnit* out);

void enable_make_display_list(bool sw);
void enable_make_display_list(OBJSET_INDEX set, bool sw);
bool make_display_list_one(OBJSET_INDEX set);
void remake_all_display_list();
void begin_remake_display_list();
bool remake_display_list_one(int count);
bool remake_display_list_split(unsigned usec);
void end_remake_display_list();

void draw_objset_ineffectual(OBJSET_INDEX set);
void disp_objset_info();

// The record of a set (tests and debug views); null outside 0..48.
const ObjsetInfo* get_objset_info(OBJSET_INDEX set);
// The object database opened by init_objset.
DBPTR get_object_database();

// File jobs' callbacks of sliced loading (work = the set's record).
bool callback_load_objset_tex(void* buffer, void* work);
bool callback_load_objset_mdl(void* buffer, void* work);

// CPU microseconds a sliced loading step may spend on buffers or display lists.
constexpr u32 OBJSET_SLICE_USEC = 3000;
