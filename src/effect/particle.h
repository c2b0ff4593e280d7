// The particle renderer (task 41): one per-frame vertex store that producers
// fill during the display phase and the object queue draws from; and the
// billboard builders that turn particles into quads of that store.
#pragma once
#include "core/prjutil.h"
#include "core/task.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/object.h"
#include "render/texture.h"

// How a context draws.
enum : u32 {
  PTCL_FLAG_NORMALMAP = 1u << 0,
  PTCL_FLAG_SHIMMER = 1u << 1,
  PTCL_FLAG_ZSORT = 1u << 2,
  PTCL_FLAG_LIGHTING = 1u << 3,
  PTCL_FLAG_STRIP = 1u << 4,
  PTCL_FLAG_BLEND_SHIFT = 5,
  PTCL_FLAG_BLEND_MASK = 3u << 5,
  PTCL_FLAG_ZBIAS_SHIFT = 7,
};
typedef u32 PtclFlag;
constexpr PtclFlag PTCL_FLAG_ADDITIVE = 1u << PTCL_FLAG_BLEND_SHIFT;
constexpr PtclFlag PTCL_FLAG_ALPHA_BLEND = 0;
constexpr int ptcl_flag_blend(PtclFlag f) { return int((f & PTCL_FLAG_BLEND_MASK) >> PTCL_FLAG_BLEND_SHIFT); }
// The signed 25-bit depth bias of bits 7..31.
constexpr int ptcl_flag_zbias(PtclFlag f) { return i32(f) >> PTCL_FLAG_ZBIAS_SHIFT; }
constexpr PtclFlag ptcl_flag_with_zbias(PtclFlag f, int zbias) {
  return (f & 0x7Fu) | (u32(zbias) << PTCL_FLAG_ZBIAS_SHIFT);
}

struct PtclContext {
  PtclFlag flag;
  TEXTURE* tex[2];
};
// A context reads the second coordinate set for its second texture or, as
// the shimmer, for its offsets; its producers need not write it otherwise.
inline bool ptcl_reads_second_uv(const PtclContext* c) { return c->tex[1] || (c->flag & PTCL_FLAG_SHIMMER); }

// Stream pointers at the first reserved vertex.
struct PtclBuffer {
  Vector3f* vtx;
  COLORV* col;
  Vector2f* uv[2];
  Vector3f* nml;
  Vector3f* tan;
};

enum { PTCL_VTX_MAX = 128000, PTCL_INDEX_MAX = 128000, PTCL_PROG_MAX = 5 };

// ---- The renderer task.
THD entry_task_particle(u32 attr);
bool particle_is_running();
int particle_get_buffer(PtclBuffer* b, int num);
int particle_make_args(PtclArgs* a, const PtclContext* c);
// Both in one call: a batch record for c (index, depth and count zero) and
// num vertices; the start, or -1 with nothing taken.
int particle_reserve(PtclArgs* a, const PtclContext* c, PtclBuffer* b, int num);
// A producer's run of vertices: reserved once, taken quad by quad inline and
// ended once, so the per-quad path has no call and no capacity arithmetic of
// the store. The reservation is cut at the store's last vertex; a take past
// it is refused (the store's one message a frame). A run outgrowing its
// first reservation grows while nothing was reserved after it.
struct PtclRun {
  PtclBuffer b;  // the streams at the vertices of the last take
  int next;      // the next vertex of the run
  int end;       // one past its last reserved vertex
  int last;      // vertices of the last take (b moves past them at the next)
};
// Starts r with up to num vertices; its first vertex, or -1 (r empty) while
// the task is off.
int particle_run_begin(PtclRun* r, int num);
// The slow path of a take: grows r by at least n vertices; false when the
// store cannot give them.
bool particle_run_grow(PtclRun* r, int n);
// Gives the vertices r did not take back to the store.
void particle_run_end(PtclRun* r);
// n vertices of r, r->b at them: their start, or -1 (a negative n too: it
// compares as a huge one and is refused by the slow path).
inline int particle_run_take(PtclRun* r, int n) {
  if (unsigned(n) > unsigned(r->end - r->next) && !particle_run_grow(r, n)) return -1;
  const int k = r->last;
  r->b.vtx += k, r->b.col += k, r->b.uv[0] += k, r->b.uv[1] += k, r->b.nml += k, r->b.tan += k;
  r->last = n;
  const int at = r->next;
  r->next += n;
  return at;
}
u32* particle_begin_get_index_buffer();
void particle_end_get_index_buffer(int n);
// Indexes still free this frame (0 while the task is off).
int particle_index_room();
void put_particle_exec(const PtclArgs* args, const PtclArgs* prev, const PtclArgs* next);
// The per-frame hook of the particle pass.
void particle_exec();

// ---- Contexts and texture coordinates.
void efc_make_ptcl_context(PtclContext** out, PtclFlag flag, const int* tex);
int efc_get_ptcl_context_count();
// Clears the registry (at exit).
void efc_clear_ptcl_contexts();
void efc_make_ptcl_texcoord(Vector2f** uv, const int* tex);

enum EfcPtclType {
  EFC_PTCL_TYPE_LASER = 0,
  EFC_PTCL_TYPE_LASER_GLOW,
  EFC_PTCL_TYPE_LIGHT_R,
  EFC_PTCL_TYPE_LIGHT_G,
  EFC_PTCL_TYPE_LIGHT_W,
  EFC_PTCL_TYPE_FLASH,
  EFC_PTCL_TYPE_FLARE01,
  EFC_PTCL_TYPE_FLARE02,
};
struct EfcPtclData {
  PtclFlag flag;
  int tex[2];
};
extern const EfcPtclData efc_ptcl_data_tbl[8];

// ---- One-frame billboards (cpos is a view-space position).
void efc_put_billboard_particle(const PtclContext* c, Vector2f* const* uv, const Vector3f* cpos,
                                const COLORV* col, const Vector2f* size, float rot_z, ObjPriority prio);
void efc_put_billboard_particle(EfcPtclType t, const Vector3f* cpos, const COLORV* col, const Vector2f* size,
                                float rot_z, ObjPriority prio);
void efc_put_billboard_line(const PtclContext* c, Vector2f* const* uv, const Vector3f* st, const Vector3f* en,
                            const COLORV* col, float size, ObjPriority prio);
void efc_put_billboard_line(EfcPtclType t, const Vector3f* st, const Vector3f* en, const COLORV* col,
                            float size, ObjPriority prio);

// ---- Quad builders. Each writes positions and colours of its vertices; the
// _nml forms also the normal and the tangent. An absent mat means the top of
// the matrix stack where a chain is built.
void efc_make_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                 float size_y, float rot_z, const Matrix4f* mat);
void efc_make_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                     float size_y, float rot_z, const Matrix4f* mat);
void efc_make_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                 float size_y, float rot_z, const Vector3f* cpos, const Matrix4f* mat);
void efc_make_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                     float size_y, float rot_z, const Vector3f* cpos, const Matrix4f* mat);
void efc_make_yaxis_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                       float size_y, const Vector3f* cpos, const Vector3f* up,
                                       const Matrix4f* mat);
void efc_make_yaxis_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col,
                                           float size_x, float size_y, const Vector3f* cpos,
                                           const Vector3f* up, const Matrix4f* mat);
void efc_make_zaxis_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                       float size_y, const Vector3f* cpos, const Matrix4f* mat);
void efc_make_zaxis_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col,
                                           float size_x, float size_y, const Vector3f* cpos,
                                           const Matrix4f* mat);
void efc_make_billboard_strip(PtclBuffer* b, const Vector3f* prev, const Vector3f* now, const Vector3f* next,
                              const COLORV* col, float scale, const Matrix4f* mat, bool reverse);
void efc_make_billboard_strip_nml(PtclBuffer* b, const Vector3f* prev, const Vector3f* now,
                                  const Vector3f* next, const COLORV* col, float scale, const Matrix4f* mat,
                                  bool reverse);
void efc_make_pixel_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                             float size_y, const Matrix4f* mat);
void efc_make_pixel_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                 float size_y, const Matrix4f* mat);
void efc_make_billboard_line(PtclBuffer* b, const Vector3f* now, const Vector3f* next, const COLORV* col,
                             float scale, const Matrix4f* mat);
void efc_make_billboard_line_nml(PtclBuffer* b, const Vector3f* now, const Vector3f* next, const COLORV* col,
                                 float scale, const Matrix4f* mat);
