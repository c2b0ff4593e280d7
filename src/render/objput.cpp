/*
 * Turns model data and simple debug shapes into OpenGL draw calls, mixing fixed-function state
 * with ARB vertex and fragment programs. put_obj_internal walks the meshes of an object, builds
 * the arguments for each submesh and hands them to put_submesh, to its material-free variant or
 * back to the object queue. put_submesh changes material state when the material differs from the
 * last one, then sets the vertex streams, draws the indices and undoes the streams. The batch
 * state, the current material and the counters live in objput, and geo records the streams to
 * undo. A batch runs from begin_put_submesh to end_put_submesh; a submesh put outside one gets
 * that setup and cleanup by itself.
 */
#include "render/objput.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/prjutil.h"
#include "render/object.h"
#include "render/shader.h"

ObjPut objput;

namespace {

// Indexed by SubMesh::primitive_type; put_indices rejects values above 9 before the lookup.
const GLenum kPrimitive[10] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP,  GL_TRIANGLES,
                               GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};
// Entries 5 and 6 repeat add and subtract, so those operations draw the same as 0 and 1.
const GLenum kBlendEquation[7] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                  GL_MAX,      GL_FUNC_ADD,      GL_FUNC_SUBTRACT};
const GLenum kBlendFactor[11] = {GL_ZERO,
                                 GL_ONE,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 GL_SRC_ALPHA_SATURATE};
// Slots 0 to 3 also switch the fixed-function texture enable. Higher slots are just bound, which
// is enough for a fragment program to sample them.
constexpr int kFixedUnits = 4;
// Keeps the attribute index inside the bits of GeometryState::attribs and bounds the loop that
// disables them.
constexpr GLuint kMaxAttrib = 16;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What set_geometry_state enabled, so that the reset undoes exactly that.
struct GeometryState {
  // The first two work the other way round from the rest: they record arrays that were switched
  // off and that the reset must switch on again.
  bool vertex_off, normal_off, colour;
  u32 attribs;      // generic attribute arrays enabled
  u8 coord_units;   // texture coordinate arrays enabled
  u8 matrix_units;  // texture matrices loaded
};
// There is a single record, so set_geometry_state and reset_geometry_state must come in pairs and
// cannot nest.
GeometryState geo;

// Punch-through wins over both alpha flags. Setting and resetting a material both ask this, so the
// blend function is restored exactly when it was changed.
bool is_blended(const MaterialData* m) {
  return !m->attrib.punch_through && (m->attrib.alpha_tex || m->attrib.alpha_mat);
}

bool slot_used(const MatTexData& t) { return t.tex_index != -1; }

GLenum slot_target(const MatTexData& t) {
  return t.shader_info.tex_type == 9 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// Mirror takes precedence over repeat; with neither flag the coordinate is clamped to the edge.
GLint wrap_mode(bool mirror, bool repeat) {
  return mirror ? GL_MIRRORED_REPEAT : (repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

// Where a stream's data is read from: a byte offset in the bound vertex
// buffer, or the mesh's resident array (none after loading). False when
// there is no source.
bool stream_source(const PutSubMeshArgs* a, int slot, const void** out) {
  const Mesh* m = a->mesh;
  // Bit n of the format says that stream n exists: format 0x13 has streams 0, 1 and 4.
  if (!((m->vertex_format >> slot) & 1)) return false;
  if (objput.vb_sw) {
    // With vertex buffers switched on there is no fallback to the resident arrays; a mesh without
    // a buffer has no source.
    if (!a->vb) return false;
    *out = reinterpret_cast<const void*>(uintptr_t(get_vertex_stream_offset(m->vertex_format, slot)));
    return true;
  }
  // Resident arrays are stored as byte offsets from the object header, and offset 0 means the
  // array is absent.
  if (!a->objhead || !m->vertex_array[slot]) return false;
  *out = reinterpret_cast<const u8*>(a->objhead) + m->vertex_array[slot];
  return true;
}

// Stream 0 holds the positions, without which the submesh is not drawn.
bool has_vertex_source(const PutSubMeshArgs* a) {
  const void* p;
  return stream_source(a, 0, &p);
}

void enable_attrib(GLuint index, GLint size, GLsizei stride, const void* p) {
  if (index >= kMaxAttrib) return;
  glEnableVertexAttribArrayARB(index);
  glVertexAttribPointerARB(index, size, GL_FLOAT, GL_FALSE, stride, p);
  geo.attribs |= 1u << index;
}

// Selects one of four components: j = 1 writes (0, 1, 0, 0). A j outside 0 to 3 writes all zeros.
void one_hot_env(int index, int j) {
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(index), j == 0 ? 1.0f : 0.0f,
                             j == 1 ? 1.0f : 0.0f, j == 2 ? 1.0f : 0.0f, j == 3 ? 1.0f : 0.0f);
}

// Sets up, draws and undoes the streams for one submesh, so nothing of its layout leaks into the
// next. The submesh is counted even when it has no indices or no positions and draws nothing.
void draw_submesh_geometry(const PutSubMeshArgs* args) {
  set_geometry_state(args);
  const SubMesh* sm = args->submesh;
  if (sm->index_format != 0 && has_vertex_source(args)) {
    const void* indices = nullptr;
    bool have = false;
    // The index buffer wins over the resident index array. It is used whatever the vertex buffer
    // switch says, and the pointer is then a byte offset into the bound buffer.
    if (args->ib) {
      indices = reinterpret_cast<const void*>(uintptr_t(sm->index_offset));
      have = true;
    } else if (sm->index_array && args->objhead) {
      indices = reinterpret_cast<const u8*>(args->objhead) + sm->index_array;
      have = true;
    }
    if (have) put_indices(args->instance, sm, indices);
  }
  reset_geometry_state(args);
  ++objput.count.submesh;
}

// Lets a single submesh be put without a surrounding batch. Clearing cur_material forces the
// material to be set in full, and the caller must run end_put_submesh when outside comes back
// true.
void begin_outside(bool* outside) {
  *outside = !objput.is_begin;
  if (*outside) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    objput.cur_material = nullptr;
  }
}

void set_gl_material(const MaterialData* m) {
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m->color.diffuse);
  glMaterialfv(GL_FRONT, GL_AMBIENT, m->color.ambient);
  glMaterialfv(GL_FRONT, GL_SPECULAR, m->color.specular);
  glMaterialfv(GL_FRONT, GL_EMISSION, m->color.emission);
  // GL accepts a shininess from 0 to 128 and rejects other values with an error, so 200 becomes
  // 128.
  glMaterialf(GL_FRONT, GL_SHININESS, std::min(std::max(m->color.shininess, 0.0f), 128.0f));
}

// Unpacks 0xAARRGGBB into RGBA floats: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255,
// about 0.5.
void etc_color(u32 argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

}  // namespace

void EtcObjArgs::init(EtcObjType t) {
  // Clears the whole shape union first, so fields that a case below leaves alone read as zero. It
  // wipes the type as well, which is why that is set afterwards.
  std::memset(static_cast<PutEtcObjArgs*>(this), 0, sizeof(PutEtcObjArgs));
  type = t;
  color = 0xFFFFFFFF;
  lighting = true;
  switch (t) {
    case ETC_OBJ_TEAPOT:
      data.teapot = {1.0f};
      break;
    case ETC_OBJ_GRID:
      data.grid = {10, 10, 20, 20};
      break;
    case ETC_OBJ_SPHERE:
      data.sphere = {1.0f, 8, 8, false};
      break;
    case ETC_OBJ_PLANE:
      data.plane = {10, 10};
      break;
    case ETC_OBJ_CONE:
      data.cone = {1.0f, 1.0f, 8, 8, false};
      break;
    case ETC_OBJ_LINE:
      data.line = {0, 0, 0, 0, 0, 1, false};
      // Lines and crosses have no normals, so they are drawn in their plain colour.
      lighting = false;
      break;
    case ETC_OBJ_CROSS:
      data.cross = {0.1f};
      lighting = false;
      break;
    case ETC_OBJ_CUBE:
      data.cube = {1.0f, false};
      break;
    case ETC_OBJ_POLY:
      data.poly = {0, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, -1, 0, 1, 0};
      break;
    default:
      break;
  }
}

void init_objput() {
  objput.count = ObjCount{};
  objput.vb_sw = true;
  objput.user_shader = nullptr;
  objput.cur_material = nullptr;
  objput.is_begin = false;
}

void reset_objput_count() { objput.count = ObjCount{}; }

// The returned pointer refers to the live counters and changes with later draws; out, when given,
// receives a snapshot.
ObjCount* get_objput_count(ObjCount* out) {
  if (out) *out = objput.count;
  return &objput.count;
}

void set_objput_vertex_buffer_sw(bool sw) { objput.vb_sw = sw; }
bool get_objput_vertex_buffer_sw() { return objput.vb_sw; }
// Keeps the pointer, not the text, so the name must outlive its use. Null goes back to the shader
// named by the material.
void set_objput_user_shader(const char* name) { objput.user_shader = name; }

// Opens a batch. The vertex and normal arrays stay enabled throughout it, and set_geometry_state
// relies on that when it switches them off for a mesh that lacks them.
void begin_put_submesh() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  objput.is_begin = true;
  objput.cur_material = nullptr;
}

void end_put_submesh() {
  // put_submesh resets a material when the next one differs, so the last one of the batch is still
  // set and must be undone here.
  if (objput.cur_material) reset_material_state(objput.cur_material);
  objput.cur_material = nullptr;
  // A double-sided material leaves culling off and reset_material_state does not touch it, so it
  // is switched back on here.
  glEnable(GL_CULL_FACE);
  reset_uniform();
  unbind_shader();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  objput.is_begin = false;
}

void put_submesh(const PutSubMeshArgs* args) {
  if (!args || !args->submesh || !args->mesh || !args->matdata) return;
  bool outside;
  begin_outside(&outside);
  // Materials are compared by address, so neighbouring submeshes with the same material skip the
  // state change. The old material is reset before the new one is set, because the reset would
  // otherwise clear textures just bound.
  if (args->matdata != objput.cur_material) {
    if (objput.cur_material) reset_material_state(objput.cur_material);
    set_material_state(args);
    objput.cur_material = args->matdata;
  }
  draw_submesh_geometry(args);
  if (outside) end_put_submesh();
}

// Draws with the user shader or, without one, with whatever is bound. matdata may be null here;
// set_geometry_state then leaves out the texture coordinates.
void put_submesh_no_material(const PutSubMeshArgs* args) {
  if (!args || !args->submesh || !args->mesh) return;
  bool outside;
  begin_outside(&outside);
  if (objput.user_shader) bind_shader(objput.user_shader);
  draw_submesh_geometry(args);
  if (objput.user_shader) unbind_shader();
  if (outside) end_put_submesh();
}

void put_obj_internal(PutObjMode mode, u32 m_attrib, const PutObjArgs* args, int instance) {
  if (!args || !args->objhead) return;
  const ObjectHeader2* h = args->objhead;
  // In the each-submesh mode nothing is drawn now, only queued, so no GL batch is opened.
  if (mode != PUTMODE_EACH_SUBMESH) begin_put_submesh();
  // True when none of the bits for the opaque part is set: mask 2 (translucent) gives true, mask 6
  // (translucent and forced translucent) gives false. It also keeps a separate translucent pass
  // from counting the object's vertices, meshes and materials again.
  const bool trnsl_only =
      (m_attrib & (OBJ_ATTR_OPAQUE | OBJ_ATTR_FORCE_TRNSL | OBJ_ATTR_FORCE_TRNSL_ZWRITE)) == 0;
  for (u32 i = 0; i < h->num_mesh; ++i) {
    const Mesh* mesh = obj_mesh(h, i);
    for (u32 k = 0; k < mesh->num_submesh; ++k) {
      PutSubMeshArgs a;
      a.submesh = obj_submesh(h, mesh, k);
      a.mesh = mesh;
      a.objhead = h;
      // A material index out of range gives null, and the submesh is skipped below.
      a.matdata =
          a.submesh->material_index < h->num_material ? obj_material(h, a.submesh->material_index) : nullptr;
      a.gentex = args->gentex;
      a.gentex_num = args->gentex_num;
      // Buffer names are held per mesh, not per submesh. Without a table the name is 0, meaning no
      // buffer.
      a.ib = args->ib ? args->ib[i] : 0;
      a.vb = args->vb ? args->vb[i] : 0;
      a.vb2 = args->vb2 ? args->vb2[i] : 0;
      a.chg_tex_no = args->chg_tex_no;
      a.instance = instance;
      if (!a.matdata) continue;
      // This mode ignores the draw mask and draws all submeshes that have a material. It leaves
      // the user shader null, so one set earlier by the caller is lost.
      if (mode == PUTMODE_MAKE_REFRAC_OBJECT) {
        set_objput_user_shader("REFRAC");
        put_submesh(&a);
        set_objput_user_shader(nullptr);
      } else if (mode == PUTMODE_EACH_SUBMESH) {
        // The arguments are a local rebuilt for the next submesh, so entry_submesh must not keep
        // this address.
        entry_submesh(&a);
      } else {
        const bool translucent = is_material_translucent(a.matdata);
        // Translucent materials need the translucent bit; the others need an opaque or
        // forced-translucent bit. With mask 1 only the non-translucent submeshes are drawn, with
        // mask 2 only the translucent ones.
        const bool draw = translucent ? (m_attrib & OBJ_ATTR_TRNSL) != 0 : !trnsl_only;
        if (draw) {
          if (mode == PUTMODE_MAKE_SHADOW_OBJECT) {
            if (a.submesh->attrib.cast_shadow) put_submesh_no_material(&a);
          } else {
            put_submesh(&a);
          }
        }
      }
    }
    // Counts the full vertex number of the mesh, even if some of its submeshes were skipped.
    if (!trnsl_only) objput.count.vertex += i32(mesh->num_vertex);
  }
  if (mode != PUTMODE_EACH_SUBMESH) end_put_submesh();
  if (!trnsl_only) {
    objput.count.mesh += i32(h->num_mesh);
    objput.count.material += i32(h->num_material);
  }
}

void set_material_state(const PutSubMeshArgs* args) {
  const MaterialData* m = args->matdata;
  for (int slot = 0; slot < 8; ++slot) {
    const MatTexData& t = m->texdata[slot];
    if (!slot_used(t)) continue;
    // chg_tex_no shifts the texture numbers of all used slots: index 3 with a change of 2 picks
    // texture 5. A negative change means no shift.
    const int no = t.tex_index + (args->chg_tex_no >= 0 ? args->chg_tex_no : 0);
    const GLenum target = slot_target(t);
    // A number outside the set's textures binds none.
    const GLuint name = args->gentex && no >= 0 && u32(no) < args->gentex_num ? args->gentex[no] : 0;
    glActiveTexture(GL_TEXTURE0 + GLenum(slot));
    glBindTexture(target, name);
    if (slot < kFixedUnits) glEnable(target);
    // Wrap modes belong to the bound texture object, not the unit, so they must follow the bind.
    // They are set on each use because another slot may use the same texture with other modes.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap_mode(t.attrib.mirror_u, t.attrib.repeat_u));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap_mode(t.attrib.mirror_v, t.attrib.repeat_v));
    // The bias is in tenths of a mipmap level towards the sharper side: 3 gives -0.3. It belongs
    // to the texture unit, so reset_material_state returns it to 0.
    if (t.attrib.mipmap_bias)
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -0.1f * float(t.attrib.mipmap_bias));
  }
  glActiveTexture(GL_TEXTURE0);
  // Sets the blend equation and factors but does not enable GL_BLEND. Values beyond the tables
  // fall back to ordinary alpha blending.
  if (is_blended(m)) {
    const u32 op = m->attrib.blend_operation, src = m->attrib.src_blend_factor,
              dst = m->attrib.dst_blend_factor;
    glBlendEquation(op < 7 ? kBlendEquation[op] : GL_FUNC_ADD);
    glBlendFunc(src < 11 ? kBlendFactor[src] : GL_SRC_ALPHA,
                dst < 11 ? kBlendFactor[dst] : GL_ONE_MINUS_SRC_ALPHA);
  }
  // Both cases set culling explicitly, because the previous material may have left it either way.
  if (m->attrib.double_sided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  if (m->shader_info.fresnel_type != 0)
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 37, float(m->shader_info.fresnel_type) - 1.0f, 0, 0, 0);
  set_uniform_material_unit(args);
  if (objput.user_shader) {
    bind_shader(objput.user_shader);
  } else {
    // The stored name fills up to 8 bytes and need not end in a zero, so it is copied and
    // terminated.
    char name[9];
    std::memcpy(name, m->shader_name, 8);
    name[8] = 0;
    bind_shader(name);
  }
  set_gl_material(m);
}

// Must receive the same material that was set, since its slots and flags decide what is undone.
// Culling, uniforms and the shader are left to the next material or to end_put_submesh.
void reset_material_state(const MaterialData* m) {
  if (!m) return;
  for (int slot = 0; slot < 8; ++slot) {
    const MatTexData& t = m->texdata[slot];
    if (!slot_used(t)) continue;
    const GLenum target = slot_target(t);
    glActiveTexture(GL_TEXTURE0 + GLenum(slot));
    if (slot < kFixedUnits) glDisable(target);
    glBindTexture(target, 0);
    if (t.attrib.mipmap_bias) glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
  }
  glActiveTexture(GL_TEXTURE0);
  if (is_blended(m)) {
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
}

void set_uniform_material_unit(const PutSubMeshArgs* args) {
  const MaterialData* m = args->matdata;
  const Mesh* mesh = args->mesh;
  // Starts from the defaults, so what follows sets just the differences and nothing carries over
  // from the previous material.
  reset_uniform();
  // Vertex blending from streams 10 and 11 takes precedence over morphing with a second vertex
  // buffer. The two share generic attributes 1 and 7.
  if ((mesh->vertex_format >> 10) & 1)
    set_uniform(U_VTX_BLEND, 1);
  else if (args->vb2 && objput.vb_sw)
    set_uniform(U_VTX_BLEND, 2);
  if (!m->shader_info.is_lgt_diffuse) set_uniform(U_LIT_MAIN, 0);
  if (m->shader_info.fresnel_type != 0) set_uniform(U_FRESNEL, 1);
  if (args->submesh->attrib.receive_shadow) set_uniform(U_TEX_SHADOW, 1);
  if (m->attrib.no_fog) set_uniform(U_FOG, 0);
  if ((mesh->vertex_format >> 8) & 1) set_uniform(U_COL_SOURCE, 1);
  for (int s = 0; s < 8; ++s) {
    const MatTexData& t = m->texdata[s];
    if (!slot_used(t)) continue;
    if (t.shader_info.tex_type == 9) {
      set_uniform(U_TEX_CUBEMAP, 1);
      // The stage is the slot plus one, so slot 2 gives 3. If several slots hold environment maps,
      // the last one wins.
      set_uniform(U_TEX_ENVMAP_STAGE, s + 1);
    } else if (t.shader_info.tex_type == 8) {
      set_uniform(U_TEX_ENVMAP_STAGE, s + 1);
    }
    if (s == 4) {
      set_uniform(U_TEX_NORMAL, 1);
    } else if (s == 5) {
      set_uniform(U_TEX_SPECULAR, 1);
    } else if (s < 4) {
      const u32 b = t.attrib.blend;
      // Maps blend 1 to 3, 4 to 2 and anything else to 1. Adding the slot to the uniform id needs
      // the four ids to be consecutive.
      set_uniform(U_TEX_BLEND_COLOR0 + s, b == 1 ? 3 : (b == 4 ? 2 : 1));
    }
  }
}

// Picks the texture unit whose coordinates a slot reads. Types 2 and 3 may share a lower unit, and
// the choice is passed to the fragment program; other types keep their own unit.
int get_texcoord(const MatTexData* slot, int texunit, u8 uv_index, const UVExist* used) {
  const u32 type = slot->shader_info.tex_type;
  if (type != 2 && type != 3) return texunit;
  int j = texunit;
  // Takes the first lower unit that is free or already carries the same UV set and an identical
  // matrix. Say unit 0 holds UV 0 and unit 1 is free: a slot 4 normal map on UV 0 with the same
  // matrix gets unit 0, one on UV 1 gets unit 1.
  for (int k = 0; k < texunit; ++k) {
    if (used[k].index == 255 || (used[k].index == uv_index &&
                                 std::memcmp(used[k].matrix, slot->tex_matrix, sizeof used[k].matrix) == 0)) {
      j = k;
      break;
    }
  }
  if (type == 2) {
    // Normal maps can read units 0 and 1. Beyond that both are taken, so the map falls back to the
    // coordinates already on unit 0.
    if (j > 1) {
      prj_tracef("ノーマルマップに使用している UVセットが多過ぎます\n");
      j = 0;
    }
    one_hot_env(7, j);
  } else {
    if (j >= 2) j = 0;
    one_hot_env(8, j);
  }
  return j;
}

void set_geometry_state(const PutSubMeshArgs* args) {
  const Mesh* mesh = args->mesh;
  const MaterialData* m = args->matdata;
  const u32 fmt = mesh->vertex_format;
  // Vertex buffers are interleaved, with size_vertex bytes per vertex. Resident arrays are
  // separate and tightly packed, which GL expresses as stride 0.
  const GLsizei stride = objput.vb_sw ? GLsizei(mesh->size_vertex) : 0;
  geo = GeometryState{};
  if (args->ib) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, args->ib);
  // The buffer must be bound before the pointer calls, because each of them captures the buffer
  // bound at that moment.
  if (args->vb && objput.vb_sw) glBindBuffer(GL_ARRAY_BUFFER, args->vb);
  const void* p;
  if (stream_source(args, 0, &p)) {
    glVertexPointer(3, GL_FLOAT, stride, p);
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
    geo.vertex_off = true;
  }
  // A mesh without normals must not draw from a stale normal pointer.
  if (stream_source(args, 1, &p)) {
    glNormalPointer(GL_FLOAT, stride, p);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    geo.normal_off = true;
  }
  if (stream_source(args, 2, &p)) enable_attrib(6, 4, stride, p);
  UVExist used[8];
  // 255 marks a unit whose coordinates are not yet claimed.
  for (UVExist& u : used) u.index = 255;
  glMatrixMode(GL_TEXTURE);
  if (m) {
    for (int slot = 0; slot < 8; ++slot) {
      const MatTexData& t = m->texdata[slot];
      const u8 uv = args->submesh->uv_index[slot];
      // Types 8 and 9 are the environment maps, which take no coordinates from the mesh.
      if (!slot_used(t) || uv == 255 || t.shader_info.tex_type == 8 || t.shader_info.tex_type == 9) continue;
      const int unit = get_texcoord(&t, slot, uv, used);
      // The unit was claimed by an earlier slot, so its coordinates and matrix are already loaded.
      if (used[unit].index != 255) continue;
      used[unit].index = uv;
      std::memcpy(used[unit].matrix, t.tex_matrix, sizeof used[unit].matrix);
      // UV sets 0 to 3 are streams 4 to 7, so UV 1 reads stream 5. The matrix below is loaded even
      // when the stream is absent.
      if (uv < 4 && stream_source(args, 4 + uv, &p)) {
        glClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, p);
        geo.coord_units |= u8(1u << unit);
      }
      glActiveTexture(GL_TEXTURE0 + GLenum(unit));
      // The matrix is stored row by row while GL expects columns, hence the transposing load. It
      // goes to the active unit, whereas the coordinate array above follows the client active
      // unit, so both have to be selected.
      glLoadTransposeMatrixf(t.tex_matrix);
      geo.matrix_units |= u8(1u << unit);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  if (stream_source(args, 8, &p)) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, stride, p);
    geo.colour = true;
  }
  if (stream_source(args, 10, &p)) {
    enable_attrib(1, 4, stride, p);
    if (stream_source(args, 11, &p)) enable_attrib(7, 4, stride, p);
  }
  // Rebinding here leaves the base streams alone, as their pointers already hold the first buffer.
  // The target's positions, normals and other streams go to generic attributes beside the base
  // ones.
  if (args->vb2 && objput.vb_sw) {
    // The morph target has the same layout in its own buffer.
    glBindBuffer(GL_ARRAY_BUFFER, args->vb2);
    auto off = [&](int slot) {
      return reinterpret_cast<const void*>(uintptr_t(get_vertex_stream_offset(fmt, slot)));
    };
    if (fmt & 1) enable_attrib(1, 3, stride, off(0));
    if ((fmt >> 1) & 1) enable_attrib(4, 3, stride, off(1));
    if ((fmt >> 2) & 1) enable_attrib(7, 4, stride, off(2));
    for (int unit = 0; unit < 8; ++unit) {
      const u8 uv = used[unit].index;
      // The target's coordinates follow the unit chosen above: unit 2 feeds attribute 14.
      // Unclaimed units hold 255 and fail the range test.
      if (uv < 4 && ((fmt >> (4 + uv)) & 1)) enable_attrib(GLuint(12 + unit), 2, stride, off(4 + uv));
    }
    if ((fmt >> 8) & 1) enable_attrib(5, 4, stride, off(8));
  }
}

// Works from geo alone, so it undoes what was really enabled, whatever the mesh or the buffer
// switch says now.
void reset_geometry_state(const PutSubMeshArgs*) {
  for (GLuint i = 0; i < kMaxAttrib; ++i)
    if (geo.attribs & (1u << i)) glDisableVertexAttribArrayARB(i);
  if (geo.colour) glDisableClientState(GL_COLOR_ARRAY);
  glMatrixMode(GL_TEXTURE);
  for (int unit = 0; unit < 8; ++unit) {
    if (geo.coord_units & (1u << unit)) {
      glClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (geo.matrix_units & (1u << unit)) {
      glActiveTexture(GL_TEXTURE0 + GLenum(unit));
      // Other drawing expects untransformed coordinates, so matrices that were loaded return to
      // identity.
      glLoadMatrixf(kIdentity);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  if (geo.vertex_off) glEnableClientState(GL_VERTEX_ARRAY);
  if (geo.normal_off) glEnableClientState(GL_NORMAL_ARRAY);
  // With no buffer bound, GL reads pointers as memory addresses again, which the resident arrays
  // need.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  geo = GeometryState{};
}

void put_indices(int instance, const SubMesh* sm, const void* indices) {
  // Format 1 is 16-bit and 2 is 32-bit; other formats and unknown primitives draw and count
  // nothing.
  if (sm->index_format == 0 || sm->index_format > 2 || sm->primitive_type > 9) return;
  const GLenum mode = kPrimitive[sm->primitive_type];
  const GLenum type = sm->index_format == 1 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  const GLsizei n = GLsizei(sm->num_put_element);
  for (int i = 0; i < instance; ++i) {
    // Instances are separate draws of the same indices, told apart by attribute 7, which holds 0,
    // 3, 6 and so on. The value must be set before the draw call.
    glVertexAttrib1fARB(7, float(3 * i));
    glDrawElements(mode, n, type, indices);
  }
  objput.count.index += instance * n;
  // A list of 9 indices drawn for 2 instances adds 6 triangles; a strip of 5 adds 3 per instance,
  // degenerate ones included. Other primitives add to the index count alone.
  if (mode == GL_TRIANGLES)
    objput.count.triangle += instance * (n / 3);
  else if (mode == GL_TRIANGLE_STRIP && n >= 2)
    objput.count.triangle += instance * (n - 2);
}

void put_obj_etc_grid(const tag_EtcObjGrid* g) {
  if (!g) return;
  glLineWidth(0.2f);
  const float w = float(g->w), h = float(g->h);
  // Halving keeps a line through the centre, so odd divisions round down: 5 gives 4. Below 2 the
  // half is 0, and the loop condition stops before the division by it.
  const int a = g->ws / 2, b = g->hs / 2;
  glBegin(GL_LINES);
  for (int i = 0; a > 0 && i <= 2 * a; ++i) {
    // The centre line is left for the thicker axes below. With width 10 and 20 divisions, x runs
    // from -5 to 5 in steps of 0.5 and i = 10 is skipped.
    if (i == a) continue;
    const float x = w / float(2 * a) * float(i) - w / 2;
    glVertex3f(x, 0, -h / 2);
    glVertex3f(x, 0, h / 2);
  }
  for (int i = 0; b > 0 && i <= 2 * b; ++i) {
    if (i == b) continue;
    const float z = h / float(2 * b) * float(i) - h / 2;
    glVertex3f(-w / 2, 0, z);
    glVertex3f(w / 2, 0, z);
  }
  glEnd();
  // GL does not allow a width change between glBegin and glEnd, so the axes need their own pair.
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  glVertex3f(0, 0, -h / 2);
  glVertex3f(0, 0, h / 2);
  glVertex3f(-w / 2, 0, 0);
  glVertex3f(w / 2, 0, 0);
  glEnd();
  glLineWidth(1.0f);
}

void put_obj_etc_exec(const PutEtcObjArgs* args) {
  if (!args) return;
  // Read before anything changes it. The push below comes after lighting may have been disabled,
  // so the pop alone would not bring it back.
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  unbind_shader();
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  if (!args->lighting) glDisable(GL_LIGHTING);
  glPushAttrib(GL_LIGHTING_BIT);
  float c[4];
  etc_color(args->color, c);
  const float black[4] = {0, 0, 0, 1};
  // The colour goes both to the material, used with lighting on, and to glColor, used with it off.
  // The pop restores the material, but the current colour stays changed.
  glMaterialfv(GL_FRONT, GL_DIFFUSE, c);
  glMaterialfv(GL_FRONT, GL_AMBIENT, c);
  glMaterialfv(GL_FRONT, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT, GL_EMISSION, black);
  glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
  glColor4fv(c);
  const auto& d = args->data;
  switch (args->type) {
    case ETC_OBJ_TEAPOT:
      // GLUT winds the teapot's faces the opposite way to GL's default, so culling would remove
      // the visible side.
      glDisable(GL_CULL_FACE);
      glutSolidTeapot(d.teapot.size);
      glEnable(GL_CULL_FACE);
      break;
    case ETC_OBJ_GRID:
      put_obj_etc_grid(&d.grid);
      break;
    case ETC_OBJ_SPHERE:
      if (d.sphere.wire)
        glutWireSphere(d.sphere.radius, d.sphere.slices, d.sphere.stacks);
      else
        glutSolidSphere(d.sphere.radius, d.sphere.slices, d.sphere.stacks);
      break;
    case ETC_OBJ_PLANE:
      glBegin(GL_QUADS);
      glNormal3f(0, 1, 0);
      // The corners run counter-clockwise seen from above, matching the upward normal, so the
      // plane is culled from below while culling is on.
      glVertex3f(-d.plane.w / 2.0f, 0, -d.plane.h / 2.0f);
      glVertex3f(-d.plane.w / 2.0f, 0, d.plane.h / 2.0f);
      glVertex3f(d.plane.w / 2.0f, 0, d.plane.h / 2.0f);
      glVertex3f(d.plane.w / 2.0f, 0, -d.plane.h / 2.0f);
      glEnd();
      break;
    case ETC_OBJ_CONE:
      if (d.cone.wire)
        glutWireCone(d.cone.base, d.cone.height, d.cone.slices, d.cone.stacks);
      else
        glutSolidCone(d.cone.base, d.cone.height, d.cone.slices, d.cone.stacks);
      break;
    case ETC_OBJ_LINE:
      // The line has a lighting flag of its own. It can switch lighting off but not on, and the
      // end of the function restores the state.
      if (!d.line.lighting) glDisable(GL_LIGHTING);
      glBegin(GL_LINES);
      glVertex3f(d.line.x0, d.line.y0, d.line.z0);
      glVertex3f(d.line.x1, d.line.y1, d.line.z1);
      glEnd();
      break;
    case ETC_OBJ_CROSS:
      glBegin(GL_LINES);
      glVertex3f(-d.cross.r, 0, 0);
      glVertex3f(d.cross.r, 0, 0);
      glVertex3f(0, -d.cross.r, 0);
      glVertex3f(0, d.cross.r, 0);
      glVertex3f(0, 0, -d.cross.r);
      glVertex3f(0, 0, d.cross.r);
      glEnd();
      break;
    case ETC_OBJ_CUBE:
      if (d.cube.wire)
        glutWireCube(d.cube.length);
      else
        glutSolidCube(d.cube.length);
      break;
    case ETC_OBJ_POLY:
      glBegin(GL_QUADS);
      glNormal3f(d.poly.nx, d.poly.ny, d.poly.nz);
      glVertex3f(d.poly.x0, d.poly.y0, d.poly.z0);
      glVertex3f(d.poly.x1, d.poly.y1, d.poly.z1);
      glVertex3f(d.poly.x2, d.poly.y2, d.poly.z2);
      glVertex3f(d.poly.x3, d.poly.y3, d.poly.z3);
      glEnd();
      break;
    // An unknown type draws nothing but still passes through the restore below.
    default:
      break;
  }
  glPopAttrib();
  if (lighting)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
}
