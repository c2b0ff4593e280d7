// The particle renderer task. Two vertex stores alternate by frame parity, so
// the store producers write this frame is not the one the GPU drew from last
// frame; the used prefix of each stream is uploaded once, at the first batch
// drawn that reads it.
#include "effect/particle.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "camera/camera.h"
#include "platform/glext.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/ogl_util.h"

namespace {

// All state hangs off one task record: init publishes it in g_ptcl, the per-frame control resets
// its counters and flips the half in use, and the reserve and draw functions do nothing while it
// is null. Producers take vertices singly or as a run, fill the returned streams and queue a
// PtclArgs. The object queue comes back through put_particle_exec, which uploads what the batch
// reads, sets up GL for its context, draws quads and undoes the state. Reservations must come
// after the frame's reset and before its first draw.
const char* const kFile = "particle.cpp";

// The arrays are parallel: vertex i is entry i of each stream, and each has PTCL_VTX_MAX entries.
// A null vtx marks a store that could not be allocated, which is what the reserve functions test.
struct PtclStore {
  Vector3f* vtx;
  COLORV* col;
  Vector2f* uv[2];
  Vector3f* nml;
  Vector3f* tan;
};

struct PtclStreamWork {
  i32 num_vtx_max;
  i32 num_vtx;
  u32 vs, fs;
  PtclStore store[2];
  PtclContext ctxt;
  GLuint vbo_vtx[2], vbo_col[2], vbo_uv[2][2], vbo_nml[2], vbo_tan[2];
  bool b_load;
  u32 loaded;  // the streams uploaded this frame (bits in the order of the buffers)
};

struct PtclWork {
  i32 num_vtx;
  // The half in use, 0 or 1. It picks the vertex store, its buffer objects and the index half
  // together, so the three must not be switched separately.
  i32 buff;
  u32 vs[PTCL_PROG_MAX], fs[PTCL_PROG_MAX];
  PtclStreamWork psw;
  i32 num_index;
  u32 frame;
  bool full_traced;  // the full-store message was written this frame
};

// Set by init_particle and cleared by dest_particle; null means the task is off.
PtclWork* g_ptcl = nullptr;
// Client memory that glDrawElements reads through a pointer, so a batch's indexes must stay
// unchanged until it is drawn.
u32 g_index[2][PTCL_INDEX_MAX];

// Program texts without their first line (platform::program_header).
const char* const kFpPtcl =
    "TEMP t;\n"
    "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, t, fragment.color;\n"
    "END\n";
const char* const kFpPtclSimple =
    "TEX result.color, fragment.texcoord[0], texture[0], 2D;\n"
    "END\n";
// Puts the direction to the light (the negated light vector) into tangent space: dot products with
// the tangent, with normal x -tangent, and with the normal go out as texcoord 2. The vertex colour
// travels in texcoord 3, where kFpPtclNml expects it. The fog coordinate is the fog end minus
// clip.w.
const char* const kVpPtclNml =
    "ATTRIB tan = vertex.attrib[6];\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM light = program.local[0];\n"
    "PARAM fogp = state.fog.params;\n"
    "TEMP clip, l, b, t;\n"
    "DP4 clip.x, mvp[0], vertex.position;\n"
    "DP4 clip.y, mvp[1], vertex.position;\n"
    "DP4 clip.z, mvp[2], vertex.position;\n"
    "DP4 clip.w, mvp[3], vertex.position;\n"
    "MOV result.position, clip;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "MOV result.texcoord[1], vertex.texcoord[1];\n"
    "MOV l, -light;\n"
    "MOV t, -tan;\n"
    "XPD b, vertex.normal, t;\n"
    "DP3 result.texcoord[2].x, l, tan;\n"
    "DP3 result.texcoord[2].y, l, b;\n"
    "DP3 result.texcoord[2].z, l, vertex.normal;\n"
    "MOV result.texcoord[3], vertex.color;\n"
    "SUB result.fogcoord.x, fogp.z, clip.w;\n"
    "END\n";
// The normal map's 0..1 texels become -1..1 through k.x and k.y. The light term is dot * 0.35 +
// 0.65, so for unit vectors it runs from 0.3 facing away to 1.0 facing the light. That scales the
// diffuse colour and is added to the vertex colour; only the alpha of texture 0 is used.
const char* const kFpPtclNml =
    "PARAM diff = program.local[0];\n"
    "PARAM k = { 2.0, -1.0, 0.35, 0.65 };\n"
    "TEMP t0, n, l, lc;\n"
    "TEX t0, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX n, fragment.texcoord[1], texture[1], 2D;\n"
    "MAD n, n, k.x, k.y;\n"
    "DP3 l.w, fragment.texcoord[2], fragment.texcoord[2];\n"
    "RSQ l.w, l.w;\n"
    "MUL l.xyz, fragment.texcoord[2], l.w;\n"
    "DP3 lc.x, l, n;\n"
    "MAD lc.x, lc.x, k.z, k.w;\n"
    "MAD result.color.xyz, lc.x, diff, fragment.texcoord[3];\n"
    "MUL result.color.w, t0.w, fragment.texcoord[3].w;\n"
    "END\n";
// Swaps the coordinate sets for kFpPtclShm: the offsets arrive on unit 2 and leave as texcoord 0,
// the sprite's coordinates do the reverse. setup_state has to bind the streams to match.
const char* const kVpPtclShm =
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "MOV result.texcoord[0], vertex.texcoord[2];\n"
    "MOV result.texcoord[2], vertex.texcoord[0];\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
// RECT textures are addressed in pixels, so the offset added to the fragment position is in pixels
// too. The sprite's alpha blends the shifted sample over the unshifted one: at 0 the picture is
// unmoved, at 1 it is fully displaced.
const char* const kFpPtclShm =
    "TEMP p, t0, t1, t2;\n"
    "ADD p, fragment.position, fragment.texcoord[0];\n"
    "TEX t0, p, texture[2], RECT;\n"
    "TEX t1, fragment.position, texture[2], RECT;\n"
    "TEX t2, fragment.texcoord[2], texture[0], 2D;\n"
    "LRP result.color.xyz, t2.w, t0, t1;\n"
    "MOV result.color.w, t2.w;\n"
    "END\n";

// Indexed by the slot set_programs chooses. A null text gives program 0, and the batch then runs
// the fixed-function vertex stage.
const char* const kVpText[PTCL_PROG_MAX] = {nullptr, nullptr, kVpPtclNml, kVpPtclShm, nullptr};
const char* const kFpText[PTCL_PROG_MAX] = {kFpPtcl, kFpPtcl, kFpPtclNml, kFpPtclShm, kFpPtclSimple};

u32 make_program(const char* body, platform::ProgramKind kind) {
  if (!body) return 0;
  const std::string text = std::string(platform::program_header(kind)) + body;
  u32 id = 0;
  const int target = kind == platform::PROGRAM_VERTEX ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
  ogl_create_shader(text.c_str(), &id, target);  // 0 when the driver refuses it
  return id;
}

// Bytes of one vertex in each of the six streams, in the order of the buffers.
constexpr size_t kStride[6] = {sizeof(Vector3f), sizeof(COLORV),   sizeof(Vector2f),
                               sizeof(Vector2f), sizeof(Vector3f), sizeof(Vector3f)};

// This order is shared by store_buffers, kStride and the bits of streams_read; a stream moved in
// one has to move in all four.
void store_streams(PtclStore& s, void* out[6]) {
  out[0] = s.vtx, out[1] = s.col, out[2] = s.uv[0], out[3] = s.uv[1], out[4] = s.nml, out[5] = s.tan;
}
void store_buffers(PtclStreamWork& p, int k, GLuint* out[6]) {
  out[0] = &p.vbo_vtx[k], out[1] = &p.vbo_col[k], out[2] = &p.vbo_uv[k][0], out[3] = &p.vbo_uv[k][1];
  out[4] = &p.vbo_nml[k], out[5] = &p.vbo_tan[k];
}

bool alloc_store(PtclStore& s) {
  s.vtx = new (std::nothrow) Vector3f[PTCL_VTX_MAX];
  s.col = new (std::nothrow) COLORV[PTCL_VTX_MAX];
  s.uv[0] = new (std::nothrow) Vector2f[PTCL_VTX_MAX];
  s.uv[1] = new (std::nothrow) Vector2f[PTCL_VTX_MAX];
  s.nml = new (std::nothrow) Vector3f[PTCL_VTX_MAX];
  s.tan = new (std::nothrow) Vector3f[PTCL_VTX_MAX];
  // A single failure fails the store, but the arrays that did succeed are still held; the caller
  // has to free them.
  return s.vtx && s.col && s.uv[0] && s.uv[1] && s.nml && s.tan;
}
void free_store(PtclStore& s) {
  delete[] s.vtx;
  delete[] s.col;
  delete[] s.uv[0];
  delete[] s.uv[1];
  delete[] s.nml;
  delete[] s.tan;
  // Clearing the pointers turns the store into the "absent" state that the reserve functions
  // check, and makes a second call harmless.
  s = PtclStore{};
}

const ObjParticleService kService = {particle_begin_get_index_buffer, particle_end_get_index_buffer,
                                     put_particle_exec, particle_index_room};

void init_particle(void* p) {
  // The parentheses value-initialise the record, so counters, program ids and buffer names start
  // at zero.
  PtclWork* w = new (p) PtclWork();
  g_ptcl = w;
  PtclStreamWork& s = w->psw;
  s.num_vtx_max = PTCL_VTX_MAX;
  // A store has every stream or none: a producer holding a run writes all
  // of them unchecked.
  for (PtclStore& st : s.store) {
    if (alloc_store(st)) continue;
    std::fprintf(stderr, "particle: no memory for the vertex store\n");
    free_store(st);
  }
  for (int i = 0; i < PTCL_PROG_MAX; ++i) {
    w->vs[i] = make_program(kVpText[i], platform::PROGRAM_VERTEX);
    w->fs[i] = make_program(kFpText[i], platform::PROGRAM_FRAGMENT);
  }
  for (int k = 0; k < 2; ++k) {
    void* src[6];
    GLuint* ids[6];
    store_streams(s.store[k], src);
    store_buffers(s, k, ids);
    for (int i = 0; i < 6; ++i) {
      glGenBuffers(1, ids[i]);
      glBindBuffer(GL_ARRAY_BUFFER, *ids[i]);
      // Allocates the full size once, which upload_store's in-place writes depend on. With an
      // absent store src is null and GL only reserves the space.
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStride[i] * PTCL_VTX_MAX), src[i], GL_STATIC_DRAW);
      ogl_error_trace(kFile, __LINE__);
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Registered last, when the record, the programs and the buffers are ready to be called on.
  set_object_particle_service(&kService);
}

void ctrl_particle(void* p) {
  PtclWork* w = static_cast<PtclWork*>(p);
  w->psw.num_vtx = 0;
  w->psw.b_load = false;
  // The buffers are about to switch, so what was uploaded last frame says nothing about the new
  // half.
  w->psw.loaded = 0;
  w->num_index = 0;
  // The count goes up before the parity is taken: the first control makes frame 1 and uses half 1,
  // the next one half 0.
  ++w->frame;
  w->buff = int(w->frame & 1);
  w->full_traced = false;
}

void dest_particle(void* p) {
  PtclWork* w = static_cast<PtclWork*>(p);
  // Withdrawn before anything is freed, so the service is no longer registered while its buffers
  // go away.
  set_object_particle_service(nullptr);
  for (int i = 0; i < PTCL_PROG_MAX; ++i) {
    if (w->vs[i]) ogl_delete_shader(w->vs[i]);
    if (w->fs[i]) ogl_delete_shader(w->fs[i]);
  }
  for (int k = 0; k < 2; ++k) {
    GLuint* ids[6];
    store_buffers(w->psw, k, ids);
    for (GLuint* id : ids)
      if (*id) glDeleteBuffers(1, id);
    free_store(w->psw.store[k]);
  }
  // Leaves the pointer alone if it already belongs to another record.
  if (g_ptcl == w) g_ptcl = nullptr;
}

// The streams a context's batches read, bits in the order of the buffers:
// positions and colours always, a coordinate set per texture (the shimmer's
// offsets in set 1), normals with lighting, tangents with a normal map too.
u32 streams_read(const PtclContext* c) {
  u32 m = 1u | 2u;
  if (c->tex[0]) m |= 4u;
  if (ptcl_reads_second_uv(c)) m |= 8u;
  // A normal map counts only together with lighting, the same nesting as in setup_state and
  // set_programs. One plain texture gives 7, a one-texture shimmer 15, a lit normal-mapped pair
  // 63.
  if (c->flag & PTCL_FLAG_LIGHTING) m |= (c->flag & PTCL_FLAG_NORMALMAP) ? 16u | 32u : 16u;
  return m;
}

// Each stream is uploaded once a frame, before the first batch that reads
// it; a stream no batch reads costs nothing. All producers have written by
// then (they run in the display phase, the batches are drawn after it).
void upload_store(PtclWork* w, u32 need) {
  PtclStreamWork& s = w->psw;
  // Leaves only the missing streams: after a batch that needed 7, one that needs 15 uploads just
  // bit 8, the second coordinate set.
  need &= ~s.loaded;
  if (!need || !s.store[w->buff].vtx) return;  // no store: nothing was reserved
  void* src[6];
  GLuint* ids[6];
  store_streams(s.store[w->buff], src);
  store_buffers(s, w->buff, ids);
  for (int i = 0; i < 6; ++i) {
    if (!(need & (1u << i)) || !src[i]) continue;
    glBindBuffer(GL_ARRAY_BUFFER, *ids[i]);
    // The buffers keep their full size: the prefix is written in place, with
    // no new storage (and its page faults) a frame.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(kStride[i] * size_t(s.num_vtx)), src[i]);
    ogl_error_trace(kFile, __LINE__);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // From here on these streams are fixed for the frame; vertices reserved later would not reach
  // the GPU through them.
  s.loaded |= need;
  s.b_load = true;
}

void client_texcoords(int unit, GLuint vbo) {
  glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // With a buffer bound the null pointer is an offset of 0 into it. Stride 0 means tightly packed,
  // so Vector2f must be exactly two floats.
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
}

void bind_unit(int unit, GLenum target, GLuint glid) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glEnable(target);
  glBindTexture(target, glid);
  // Wrap modes belong to the texture object, so they stay on it after the particle pass.
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void load_light() {
  LightParam lp{};
  get_light_param(LIGHT_ID_SMOKE, &lp);
  Matrix4f view;
  view.setIdentity();
  get_camera_matrix(&view);
  // Only the 3x3 part is applied, since a direction must not pick up the view's translation. The
  // result is in view space, where the vertices are drawn.
  Vector3f d(view.m00 * lp.direction.x + view.m01 * lp.direction.y + view.m02 * lp.direction.z,
             view.m10 * lp.direction.x + view.m11 * lp.direction.y + view.m12 * lp.direction.z,
             view.m20 * lp.direction.x + view.m21 * lp.direction.y + view.m22 * lp.direction.z);
  d.normalize();  // a zero vector stays zero
  // Local parameters go to whichever program is bound at the time, so this has to run after
  // setup_state has bound them.
  glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, d.x, d.y, d.z, 0.0f);
  glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, lp.diffuse.r, lp.diffuse.g, lp.diffuse.b,
                               lp.diffuse.a);
}

void setup_state(const PtclWork* w, const PtclArgs* a) {
  const PtclContext* c = static_cast<const PtclContext*>(a->ctxt);
  const PtclStreamWork& s = w->psw;
  const int k = w->buff;
  const bool shimmer = c->flag & PTCL_FLAG_SHIMMER;
  if (shimmer) ogl_make_framebuffer_texture();
  // Saves the enable flags only. Blend function, client arrays and texture bindings are not
  // covered and are put back by hand in teardown_state.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  // The bias is used as the slope factor with no constant units; zero leaves the offset as it was
  // found.
  if (const int zb = ptcl_flag_zbias(c->flag)) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(float(zb), 0.0f);
  }
  // Mode 1 adds light; other values blend by alpha. The separate alpha factors accumulate
  // coverage: source 0.5 over target 0.5 gives 0.75, where the colour factors would give 0.5.
  if (ptcl_flag_blend(c->flag) == 1)
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (int i = 0; i < 2; ++i) {
    if (!c->tex[i]) continue;
    bind_unit(i, GLenum(c->tex[i]->target), c->tex[i]->glid);
    client_texcoords(i, s.vbo_uv[k][i]);
  }
  if (shimmer) {
    const RenderTextureP fb = ogl_get_framebuffer_texture();
    bind_unit(2, GLenum(fb->target), fb->tex.glid);
    // Unit 2 reads coordinate set 1, the offsets, and not a set of its own; kVpPtclShm counts on
    // this.
    client_texcoords(2, s.vbo_uv[k][1]);
  }
  if (a->vs) {
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, a->vs);
  }
  if (a->fs) {
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, a->fs);
  }
  load_light();
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo_vtx[k]);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo_col[k]);
  glColorPointer(4, GL_FLOAT, 0, nullptr);
  if (c->flag & PTCL_FLAG_LIGHTING) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo_nml[k]);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    if (c->flag & PTCL_FLAG_NORMALMAP) {
      // Attribute 6 is the tangent input named in kVpPtclNml; the two numbers must agree.
      glEnableVertexAttribArrayARB(6);
      glBindBuffer(GL_ARRAY_BUFFER, s.vbo_tan[k]);
      glVertexAttribPointerARB(6, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
  }
  ogl_error_trace(kFile, __LINE__);
  // The array pointers have already captured their buffers. Leaving one bound would turn later
  // client pointers into offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void unbind_unit(int unit, GLenum target) {
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glDisable(target);
  glBindTexture(target, 0);
  glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Takes the last batch of a group. Its context is the one setup_state saw, so testing the same
// flags undoes exactly what was enabled.
void teardown_state(const PtclArgs* a) {
  const PtclContext* c = static_cast<const PtclContext*>(a->ctxt);
  glDisableClientState(GL_NORMAL_ARRAY);
  if ((c->flag & PTCL_FLAG_LIGHTING) && (c->flag & PTCL_FLAG_NORMALMAP)) glDisableVertexAttribArrayARB(6);
  if (a->vs) glDisable(GL_VERTEX_PROGRAM_ARB);
  if (a->fs) glDisable(GL_FRAGMENT_PROGRAM_ARB);
  if (c->flag & PTCL_FLAG_SHIMMER) unbind_unit(2, GLenum(ogl_get_framebuffer_texture()->target));
  for (int i = 1; i >= 0; --i)
    if (c->tex[i]) unbind_unit(i, GLenum(c->tex[i]->target));
  // unbind_unit leaves its own unit selected; later code should find unit 0 active.
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  // Not part of the saved enable bits, so the plain alpha blend is set again explicitly.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPopAttrib();
}

}  // namespace

THD entry_task_particle(u32 attr) {
  THD t = open_task(TID_PARTICLE, int(sizeof(PtclWork)), TASK_PRIO_NORMAL);
  if (!t) return nullptr;
  // The functions have to be in place before exec_task_initialize runs the task's initialisation.
  set_task_func(t, init_particle, ctrl_particle, dest_particle, nullptr);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
  // The control must keep running in a pause: without its reset the vertex and index counts would
  // only add up until the store refuses.
  ignore_task_pause(t, true);
  return t;
}

bool particle_is_running() { return g_ptcl != nullptr; }

namespace {

void trace_full(PtclWork* w) {
  if (!w->full_traced) std::fputs("particle buffer is full!\n", stderr);
  w->full_traced = true;  // one message a frame, however many producers hit it
}

// Takes num vertices of this frame's store; -1 (one message a frame) when
// they would reach its size.
int take_vertices(PtclWork* w, PtclBuffer* b, int num) {
  PtclStreamWork& s = w->psw;
  if (!s.store[w->buff].vtx) return -1;
  // Summed in 64 bits, so a huge num cannot wrap round and pass the test.
  const i64 total = i64(s.num_vtx) + num;
  // The limit is one below the array size: with 127996 vertices used, 3 more fit and 4 are
  // refused. A refusal takes nothing.
  if (total > s.num_vtx_max - 1 || total < 0) {
    trace_full(w);
    return -1;
  }
  const int at = s.num_vtx;
  s.num_vtx = int(total);
  w->num_vtx = s.num_vtx;
  // b may be null, in which case the vertices are reserved and only their start is returned.
  if (b) {
    PtclStore& st = s.store[w->buff];
    *b = PtclBuffer{st.vtx + at, st.col + at, {st.uv[0] + at, st.uv[1] + at}, st.nml + at, st.tan + at};
  }
  return at;
}

// Adds up to num vertices, cut at the store's last one, to the run ending
// where the store's used part does; the vertices added.
int extend_run(PtclWork* w, PtclRun* r, int num) {
  PtclStreamWork& s = w->psw;
  // Growing works only at the store's tail, because a run must stay contiguous; once another
  // producer has reserved after it, nothing is added.
  if (!s.store[w->buff].vtx || r->end != s.num_vtx || num <= 0) return 0;
  // The same limit as in take_vertices: with 127900 used, a request for 200 gets 99.
  const int room = s.num_vtx_max - 1 - s.num_vtx;
  const int got = num < room ? num : room;
  s.num_vtx += got;
  w->num_vtx = s.num_vtx;
  r->end += got;
  return got;
}

void set_programs(const PtclWork* w, PtclArgs* a, const PtclContext* c) {
  a->ctxt = c;
  int slot = 0;
  // Lighting wins over shimmer when both flags are set, and a normal map without lighting does not
  // change the slot.
  if (c->flag & PTCL_FLAG_LIGHTING)
    slot = (c->flag & PTCL_FLAG_NORMALMAP) ? 2 : 1;
  else if (c->flag & PTCL_FLAG_SHIMMER)
    slot = 3;
  a->vs = w->vs[slot];
  a->fs = w->fs[slot];
}

}  // namespace

int particle_get_buffer(PtclBuffer* b, int num) { return g_ptcl ? take_vertices(g_ptcl, b, num) : -1; }

int particle_run_begin(PtclRun* r, int num) {
  *r = PtclRun{};
  PtclWork* w = g_ptcl;
  if (!w || !w->psw.store[w->buff].vtx) return -1;
  PtclStreamWork& s = w->psw;
  PtclStore& st = s.store[w->buff];
  const int at = s.num_vtx;
  r->b = PtclBuffer{st.vtx + at, st.col + at, {st.uv[0] + at, st.uv[1] + at}, st.nml + at, st.tan + at};
  // r->last stays 0, so the first take leaves the stream pointers at this vertex. A full store
  // still returns a start, with an empty run.
  r->next = r->end = at;
  extend_run(w, r, num);
  return at;
}

bool particle_run_grow(PtclRun* r, int n) {
  PtclWork* w = g_ptcl;
  if (!w || !r->b.vtx || n <= 0) return false;
  // A few quads more than asked: a run that outgrows its guess once mostly does again.
  constexpr int kStep = 64;
  // Vertices left in the run count towards n: with 2 left and n = 4, up to 68 are added and 70 are
  // free. A huge n gets no extra, which keeps the sum from overflowing.
  extend_run(w, r, n < PTCL_VTX_MAX ? n + kStep : n);
  if (n <= r->end - r->next) return true;
  // Only a full store refuses; a run something else reserved after cannot grow (no message).
  if (r->end == w->psw.num_vtx) trace_full(w);
  return false;
}

void particle_run_end(PtclRun* r) {
  PtclWork* w = g_ptcl;
  if (!w || !r->b.vtx) return;
  PtclStreamWork& s = w->psw;
  // Only the run at the tail can be given back: 400 reserved and 360 taken lowers the count by 40.
  // Otherwise the untaken vertices stay as a gap until the next reset.
  if (s.num_vtx == r->end) s.num_vtx = w->num_vtx = r->next;
  r->end = r->next;
}

int particle_make_args(PtclArgs* a, const PtclContext* c) {
  if (!g_ptcl || !a || !c) return 0;
  // Sets the context and its programs and no other field; start, count and index remain the
  // caller's.
  set_programs(g_ptcl, a, c);
  return 1;
}

int particle_reserve(PtclArgs* a, const PtclContext* c, PtclBuffer* b, int num) {
  *a = PtclArgs{};
  if (!g_ptcl || !c) return -1;
  set_programs(g_ptcl, a, c);
  // On failure start_idx holds -1 and b is not written, so the caller must test the result before
  // filling anything.
  a->start_idx = take_vertices(g_ptcl, b, num);
  return a->start_idx;
}

// Null once the frame's half is used up, so no producer writes past it.
u32* particle_begin_get_index_buffer() {
  if (!g_ptcl || g_ptcl->num_index >= PTCL_INDEX_MAX) return nullptr;
  // Nothing is counted until the matching end call; two begins in a row return the same address.
  // The caller has to stay within particle_index_room.
  return &g_index[g_ptcl->buff][g_ptcl->num_index];
}

void particle_end_get_index_buffer(int n) {
  if (!g_ptcl || n <= 0) return;
  const int room = particle_index_room();
  // Cut at the free room: with 127990 used, an n of 40 counts 10, and the next begin returns null.
  g_ptcl->num_index += n < room ? n : room;
}

int particle_index_room() { return g_ptcl ? PTCL_INDEX_MAX - g_ptcl->num_index : 0; }

void put_particle_exec(const PtclArgs* args, const PtclArgs* prev, const PtclArgs* next) {
  PtclWork* w = g_ptcl;
  if (!w || !args || !args->ctxt) return;
  upload_store(w, streams_read(static_cast<const PtclContext*>(args->ctxt)));
  // Neighbours with the same context pointer share one setup: for A, A, B it runs at the first and
  // third batch. Contexts are compared by address, so equal copies do not share.
  if (!prev || prev->ctxt != args->ctxt) setup_state(w, args);
  // An empty batch skips only the draw. It still does its part of setup and teardown, on which its
  // neighbours rely.
  if (args->num_vtx > 0) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The stored positions are already in view space, so no model or view matrix may be applied
    // again.
    glLoadIdentity();
    // Indexes count from the start of the whole store, not from start_idx, because the array
    // pointers are set to its first vertex.
    if (args->index)
      glDrawElements(GL_QUADS, args->num_vtx, GL_UNSIGNED_INT, args->index);
    else
      glDrawArrays(GL_QUADS, args->start_idx, args->num_vtx);
    glPopMatrix();
  }
  // Looks forward as the setup looks back, so each pushed attribute set is popped once per group.
  if (!next || next->ctxt != args->ctxt) teardown_state(args);
}

void particle_exec() {}
