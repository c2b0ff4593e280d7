/*
 * Renders depth maps from a light's point of view for three shadow slots and binds them for the
 * objects that receive shadows. set_shadow marks a slot active, assign_shadowmap decides which
 * texture and size it gets, and the casters are drawn between bgn_make_shadowmap and
 * end_make_shadowmap, which copies the result out of a pixel buffer. bind_shadow and rebind_shadow
 * then set textures and matrices for the receivers, and unbind_shadow ends the cycle by clearing
 * the active flags. With soft edges enabled, one slot also gets a blurred shadow image. The state
 * lives in a single Shadow object, and the entry points tolerate its absence.
 */
#include "render/shadow.h"

#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <string>

#include "camera/camera.h"
#include "core/task.h"
#include "render/render_env.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/object.h"
#include "render/ogl_util.h"

namespace {

Shadow* shadow = nullptr;
// Map 0 has the highest resolution, which is why assign_shadowmap hands it to the most important
// slot.
constexpr u32 kMapSize[3] = {1024, 512, 512};
// One object state bit per slot; set_shadow computes it as 0x20 << id.
constexpr u32 kDrawTypeBits = 0x20 | 0x40 | 0x80;

// Writes the caster colour to x and a blur weight to y. The weight is the ground depth at this
// texel, taken from the plane in program.local[1], minus the stored depth, times 5 and at least
// 0.1. A caster 0.1 above the ground in depth units gets 0.5, so shadows soften with height.
const char* const kFpGroundDist =
    "TEMP d, c, p, o;\n"
    "TEX d, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX c, fragment.texcoord[1], texture[1], 2D;\n"
    "DP3 p.x, fragment.texcoord[0], program.local[1];\n"
    "ADD p.x, p.x, program.local[1].w;\n"
    "SUB p.x, p.x, d.x;\n"
    "MUL p.x, p.x, 5.0;\n"
    "MAX o.y, p.x, 0.1;\n"
    "MOV o.x, c.x;\n"
    "MOV o.z, 0.0;\n"
    "MOV o.w, 1.0;\n"
    "MOV result.color, o;\n"
    "END\n";

// Averages four corner samples and moves the centre towards that mean by the centre's weight y.
// With centre 1, mean 0.5 and weight 0.1, x becomes 0.95. The new weight is the average of the
// mean weight and the larger weight of the first two corners, which spreads wide blur outwards.
// Texture 4 must be the centre.
const char* const kFpSoftedgeBlur =
    "TEMP a, b, m, c, g, o;\n"
    "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX b, fragment.texcoord[1], texture[1], 2D;\n"
    "MAX g.y, a.y, b.y;\n"
    "ADD m, a, b;\n"
    "TEX a, fragment.texcoord[2], texture[2], 2D;\n"
    "ADD m, m, a;\n"
    "TEX a, fragment.texcoord[3], texture[3], 2D;\n"
    "ADD m, m, a;\n"
    "MUL m, m, 0.25;\n"
    "TEX c, fragment.texcoord[4], texture[4], 2D;\n"
    "SUB o.x, m.x, c.x;\n"
    "MAD o.x, o.x, c.y, c.x;\n"
    "ADD o.y, m.y, g.y;\n"
    "MUL o.y, o.y, 0.5;\n"
    "MOV o.z, 0.0;\n"
    "MOV o.w, 1.0;\n"
    "MOV result.color, o;\n"
    "END\n";

bool valid_slot(int id) { return id >= 0 && id < SHADOW_ID_MAX; }

GLuint make_texture(u32 size, bool depth) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // A map starts as "nothing casts a shadow" (far depth, white): receivers
  // sample it in frames where no pass has drawn it, and an undefined map
  // read as fully shadowed turned every receiver black.
  if (depth) {
    const std::vector<float> far_depth(size_t(size) * size, 1.0f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GLsizei(size), GLsizei(size), 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, far_depth.data());
    // This has no effect until compare_mode switches comparison on.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
  } else {
    const std::vector<u8> white(size_t(size) * size * 4, 0xFF);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 white.data());
  }
  // Coordinates outside the map read the border value 1, so whatever lies beyond the light's view
  // counts as lit.
  static const float border[4] = {1, 1, 1, 1};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// A texture seen as a composition layer.
RenderTexture layer(GLuint glid, u32 size) {
  RenderTexture t{};
  t.tex.glid = glid;
  t.tex.width = t.tex.height = i16(size);
  t.tex.target = GL_TEXTURE_2D;
  t.target = GL_TEXTURE_2D;
  return t;
}

// Loads a row-major matrix for the vertex programs to read. The matrix mode must return to
// modelview, because callers go on with modelview operations right after.
void load_program_matrix(GLenum which, const float* rowmajor) {
  glMatrixMode(which);
  glLoadTransposeMatrixf(rowmajor);
  glMatrixMode(GL_MODELVIEW);
}

// Receivers need the depth comparison, while the ground distance program needs raw depth from the
// same texture. So comparison is on just between bind_shadow and unbind_shadow. This also clears
// the 2D binding of the active unit, so call it before binding maps there.
void compare_mode(GLint mode) {
  if (!shadow) return;
  for (const DepthMap& m : shadow->m_map) {
    glBindTexture(GL_TEXTURE_2D, m.glid);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, mode);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws a composition into the current target and keeps the result as the
// reduced soft-edge image.
void composite_into_reduce(CmpArgs* a, const SoftShadow& soft) {
  a->flags = CMP_FLAG_NO_BLEND;
  ogl_composite_texture(nullptr, a);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glBindTexture(GL_TEXTURE_2D, soft.shdmap_reduce);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(soft.size_reduce), GLsizei(soft.size_reduce));
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// Makes no GL calls. With the map ids at 0, destroy has no map textures to delete if create never
// ran.
Shadow::Shadow() {
  for (int i = 0; i < 3; ++i) {
    m_map[i] = DepthMap{0, kMapSize[i]};
    m_self[i].map_id = u32(i);
  }
  for (ShadowStack& s : state_stack) s = ShadowStack{SHADOW_ID_NON, Point3f(0, 0, 0)};
}

Shadow::~Shadow() { destroy(); }

bool Shadow::create() {
  PBuffer::init();
  // The buffer is as large as the biggest map, since maps are drawn into its corner and copied
  // out.
  if (m_pbuf.create(1024, 1024, 8, 8, 8, 8, 16, 0, 1) != 0) return false;
  for (DepthMap& m : m_map) m.glid = make_texture(m.size, true);
  m_soft.shdmap_color = make_texture(m_soft.size, false);
  m_soft.shdmap_reduce = make_texture(m_soft.size_reduce, false);
  // The program texts above start without the header line that ARB programs need, so it is put in
  // front here.
  const std::string head = platform::program_header(platform::PROGRAM_FRAGMENT);
  ogl_create_shader((head + kFpGroundDist).c_str(), &m_soft.fp_dist, GL_FRAGMENT_PROGRAM_ARB);
  ogl_create_shader((head + kFpSoftedgeBlur).c_str(), &m_soft.fp_blur, GL_FRAGMENT_PROGRAM_ARB);
  ready = true;
  return true;
}

// Ids are zeroed after deletion, so a second call, such as the one from the destructor, deletes
// nothing twice.
void Shadow::destroy() {
  for (DepthMap& m : m_map) {
    if (m.glid) glDeleteTextures(1, &m.glid);
    m.glid = 0;
  }
  for (u32* t : {&m_soft.shdmap_color, &m_soft.shdmap_reduce}) {
    if (*t) glDeleteTextures(1, t);
    *t = 0;
  }
  for (u32* p : {&m_soft.fp_dist, &m_soft.fp_blur}) {
    if (*p) ogl_delete_shader(*p);
    *p = 0;
  }
  m_pbuf.destroy();
  ready = false;
}

void Shadow::make_depth_difference(int id) {
  // While this is set, rebind_shadow refuses to change bindings; make_softedge_shadow resets it.
  id_making = u8(id);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  const SelfShadow& s = m_self[id];
  Point3f p(s.tag_pos.x, m_soft.ground_height, s.tag_pos.z);
  Vector3f n(0, 1, 0);
  // Moves the ground plane into shadow texture space and solves it for z, giving the ground depth
  // at a texel as plane[0]*x + plane[1]*y + plane[3]. For n = (0, 0.6, 0.8) and p = (0.5, 0.5,
  // 0.5), plane[1] is -0.75 and plane[3] is 0.875, so y = 0.5 gives 0.5 again. If n.z is almost 0
  // the plane has no such form, and the far depth 1 is used.
  s.tex_mtx.transform(p, &p);
  s.tex_mtx.transform(n, &n);
  float plane[4] = {0, 0, 0, 1};
  if (std::fabs(n.z) >= 0.00001f) {
    plane[0] = -n.x / n.z;
    plane[1] = -n.y / n.z;
    plane[2] = 0;
    plane[3] = (n.x * p.x + n.y * p.y + n.z * p.z) / n.z;
  }
  // Map 0 is right for the soft slot because assign_shadowmap gives it that map whenever soft
  // edges are enabled.
  RenderTexture depth = layer(m_map[0].glid, m_soft.size_reduce);
  RenderTexture color = layer(m_soft.shdmap_color, m_soft.size_reduce);
  CmpArgs a;
  ogl_init_cmpargs(&a);
  a.n = 2;
  a.param[0].texture = &depth;
  a.param[1].texture = &color;
  a.fs = m_soft.fp_dist;
  const CmpPrm prm[] = {{1, plane}, {CMP_PRM_END, nullptr}};
  a.fs_prm = prm;
  composite_into_reduce(&a, m_soft);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

// Each pass blurs the result of the one before with a wider spread. With size_reduce 512, offset 4
// and two passes, s is 1 and the corner offsets are 1, then 2.
void Shadow::make_softedge_shadow(int times, float offset) {
  if (times <= 0) {
    // Even with no passes the marker must be cleared, or rebind_shadow would keep refusing.
    id_making = SHADOW_ID_NON;
    return;
  }
  const float s = float(m_soft.size_reduce) / 1024.0f * offset / float(times);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  RenderTexture r = layer(m_soft.shdmap_reduce, m_soft.size_reduce);
  for (int k = 1; k <= times; ++k) {
    const float d = float(k) * s;
    CmpArgs a;
    ogl_init_cmpargs(&a);
    a.n = 5;
    const Vector2f o[5] = {Vector2f(d, d), Vector2f(-d, d), Vector2f(-d, -d), Vector2f(d, -d), Vector2f(0, 0)};
    for (int i = 0; i < 5; ++i) {
      a.param[i].texture = &r;
      a.param[i].offset = o[i];
    }
    a.fs = m_soft.fp_blur;
    composite_into_reduce(&a, m_soft);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  id_making = SHADOW_ID_NON;
}

void init_shadow() {
  finish_shadow();
  shadow = new Shadow();
  // Without the pixel buffer the instance stays, with no maps to draw.
  shadow->create();
}

void finish_shadow() {
  delete shadow;
  shadow = nullptr;
}

Shadow* get_shadow_instance() { return shadow; }

// Run this after slots and soft edges are chosen and before the maps are drawn, as drawing relies
// on the map_id, size and map_scale set here.
void assign_shadowmap() {
  if (!shadow) return;
  Shadow& sh = *shadow;
  // Undoes the swap of the previous call, so that the slots start from their own maps.
  for (int i = 0; i < 3; ++i) sh.m_self[i].map_id = u32(i);
  int nearest = -1;
  if (sh.m_soft.enable) {
    nearest = sh.m_soft.id;
  } else {
    Matrix4f cam;
    get_disp_camera_matrix(&cam);
    float best = 0;
    for (int i = 0; i < 3; ++i) {
      const SelfShadow& s = sh.m_self[i];
      if (!s.is_active) continue;
      Point3f c = s.tag_pos;
      cam.transform(c, &c);
      // Slots whose covered area is off screen do not compete for the large map. The radius is the
      // same half extent that bgn_make_shadowmap uses for its projection.
      if (!check_screen_pos_r(&c, s.tag_scale * s.view_region / 2)) continue;
      // The greatest camera z wins: with a camera looking down negative z, -10 is nearer than -50.
      if (nearest < 0 || c.z > best) {
        nearest = i;
        best = c.z;
      }
    }
  }
  // Swapping keeps the maps distinct: with nearest = 2 the slots use maps 2, 1 and 0. Slot 0
  // already has map 0, and -1 means that no slot qualified.
  if (nearest == 1 || nearest == 2) {
    sh.m_self[nearest].map_id = 0;
    sh.m_self[0].map_id = u32(nearest);
  }
  for (int i = 0; i < 3; ++i) {
    SelfShadow& s = sh.m_self[i];
    const u32 full = sh.m_map[s.map_id].size;
    // A request cannot exceed the assigned map. Asking for 256 on the 1024 map gives map_scale
    // 0.25, while asking for 1024 on a 512 map gives size 512 and scale 1.
    s.size = s.size_request < full ? s.size_request : full;
    if (sh.m_soft.enable && sh.m_soft.id == i) s.size = sh.m_soft.size;
    s.map_scale = float(s.size) / float(full);
  }
}

// Call end_make_shadowmap only after this has returned true, because it pops the attributes and
// matrices pushed here.
bool bgn_make_shadowmap(int id) {
  if (!shadow || !valid_slot(id) || !shadow->m_self[id].is_active) return false;
  // Without the pixel buffer there is nothing to draw into.
  if (!shadow->valid() || shadow->m_pbuf.begin_render() != 0) return false;
  SelfShadow& s = shadow->m_self[id];
  glViewport(0, 0, GLsizei(s.size), GLsizei(s.size));
  // Saves enable and scissor state; the viewport, clear colour, masks and polygon offset values
  // set here are not covered.
  glPushAttrib(GL_ENABLE_BIT | GL_SCISSOR_BIT);
  glEnable(GL_DEPTH_TEST);
  // Casters in front of or behind the clip range are flattened onto it rather than cut away, so
  // they still cast a shadow.
  glEnable(GL_DEPTH_CLAMP_NV);
  glClearColor(1, 1, 1, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // Only the map's own square is drawn and copied: a 512 map clears a
  // quarter of the buffer, which a software renderer pays for per pixel.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, GLsizei(s.size), GLsizei(s.size));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  // Casters drawn with this colour are black on the white clear, which is the lit or shadowed
  // value the soft-edge pass reads from red.
  glColor4f(0, 0, 0, 1);
  glEnable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Shifts the stored depth of the casters, so that surfaces do not shadow themselves through
  // rounding.
  glPolygonOffset(s.polyoffset_factor, s.polyoffset_unit);
  LightParam lp{};
  get_light_param(LightID(s.light_id), &lp);
  Vector3f dir = lp.direction;
  float len = dir.length();
  if (len != 0) dir = Vector3f(dir.x / len, dir.y / len, dir.z / len);
  // A target set by set_shadow_target holds for one pass; without a new one the map follows the
  // player.
  if (!s.is_tag_assign) {
    Vector3f p;
    render_env().player_position(&p);
    s.tag_pos = Point3f(p.x, p.y, p.z);
  }
  s.is_tag_assign = false;
  // The eye lies along the light direction from the target, so the direction must point towards
  // the light.
  s.eye_pos = Point3f(s.tag_pos.x + s.shadowmap_mid_clip * dir.x, s.tag_pos.y + s.shadowmap_mid_clip * dir.y,
                      s.tag_pos.z + s.shadowmap_mid_clip * dir.z);
  // The depth range is centred on the target. With tag_scale 1, view_region 100 and mid clip 500,
  // a is 50 and the range is 450 to 550.
  const double a = s.tag_scale * s.view_region / 2;
  const double n = s.shadowmap_mid_clip - a, f = s.shadowmap_mid_clip + a;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-a, a, -a, a, n, f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(s.eye_pos.x, s.eye_pos.y, s.eye_pos.z, s.tag_pos.x, s.tag_pos.y, s.tag_pos.z, 0, 1, 0);
  Matrix4f proj, view, pv;
  glGetFloatv(GL_TRANSPOSE_PROJECTION_MATRIX, &proj.m00);
  glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, &view.m00);
  pv.mul(proj, view);
  load_program_matrix(GL_MATRIX1_ARB, &view.m00);
  load_program_matrix(GL_MATRIX0_ARB, &pv.m00);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, s.eye_pos.x, s.eye_pos.y, s.eye_pos.z, 0.0f);
  // Uses the modelview stack as scratch space to build the world-to-texture matrix. The scale and
  // shift move clip coordinates from -1..1 to 0..map_scale, so with map_scale 0.5 an x of 1
  // becomes (1 + 1) * 0.25 = 0.5, the edge of the used part. Depth goes to 0..1.
  glPushMatrix();
  glLoadIdentity();
  glScalef(s.map_scale / 2, s.map_scale / 2, 0.5f);
  glTranslatef(1, 1, 1);
  glOrtho(-a, a, -a, a, n, f);
  gluLookAt(s.eye_pos.x, s.eye_pos.y, s.eye_pos.z, s.tag_pos.x, s.tag_pos.y, s.tag_pos.z, 0, 1, 0);
  glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, &s.tex_mtx.m00);
  glPopMatrix();
  return true;
}

bool end_make_shadowmap(int id) {
  if (!shadow || !valid_slot(id) || !shadow->m_self[id].is_active || !shadow->valid()) return false;
  Shadow& sh = *shadow;
  SelfShadow& s = sh.m_self[id];
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindTexture(GL_TEXTURE_2D, sh.m_map[s.map_id].glid);
  // A depth texture receives the depth buffer here; the copy into shdmap_color below takes the
  // colour buffer.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(s.size), GLsizei(s.size));
  glBindTexture(GL_TEXTURE_2D, 0);
  if (sh.m_soft.enable && sh.m_soft.id == id) {
    glBindTexture(GL_TEXTURE_2D, sh.m_soft.shdmap_color);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(sh.m_soft.size), GLsizei(sh.m_soft.size));
    glBindTexture(GL_TEXTURE_2D, 0);
    // The soft-edge passes draw and copy at the reduced size, overwriting the buffer, so both
    // copies above must come first.
    glViewport(0, 0, GLsizei(sh.m_soft.size_reduce), GLsizei(sh.m_soft.size_reduce));
    const ShadowData& env = render_env().scene_env()->shadow;
    sh.make_depth_difference(id);
    sh.make_softedge_shadow(env.blurring_times, env.blurring_offset);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  sh.m_pbuf.end_render();
  return true;
}

// Unit 9 holds the soft image or map 0, and unit 7 the map of the slot being received.
void bind_shadow() {
  if (!shadow || !shadow->valid()) return;
  Shadow& sh = *shadow;
  compare_mode(GL_COMPARE_R_TO_TEXTURE_ARB);
  glActiveTexture(GL_TEXTURE9);
  glBindTexture(GL_TEXTURE_2D, sh.m_soft.enable ? sh.m_soft.shdmap_reduce : sh.m_map[0].glid);
  glActiveTexture(GL_TEXTURE0);
  load_program_matrix(GL_MATRIX4_ARB, &sh.m_self[sh.m_soft.id].tex_mtx.m00);
  // Forgetting the bound slot forces rebind_shadow to load the map and matrix again, even if slot
  // 0 was bound last and has since been redrawn.
  sh.id_binding = SHADOW_ID_NON;
  rebind_shadow(0);
}

void rebind_shadow(u8 id) {
  if (!shadow || !shadow->valid() || !valid_slot(id)) return;
  Shadow& sh = *shadow;
  if (id == sh.id_binding || sh.id_making != SHADOW_ID_NON) return;
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_2D, sh.m_map[sh.m_self[id].map_id].glid);
  glActiveTexture(GL_TEXTURE0);
  load_program_matrix(GL_MATRIX2_ARB, &sh.m_self[id].tex_mtx.m00);
  sh.id_binding = id;
}

void unbind_shadow() {
  if (!shadow) return;
  Shadow& sh = *shadow;
  // Slots must be selected again with set_shadow before their maps are drawn next time.
  for (SelfShadow& s : sh.m_self) s.is_active = false;
  sh.id_binding = SHADOW_ID_NON;
  if (!sh.valid()) return;
  for (GLenum u : {GL_TEXTURE7, GL_TEXTURE9}) {
    glActiveTexture(u);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  compare_mode(GL_NONE);
}

u8 get_shadow() { return shadow ? shadow->id_current : u8(SHADOW_ID_NON); }

// Selecting a slot also activates it for map drawing. An id outside the slots is still stored, and
// leaves the object state without a shadow bit.
void set_shadow(u8 id) {
  if (!shadow) return;
  shadow->id_current = id;
  if (valid_slot(id)) shadow->m_self[id].is_active = true;
  u32 state = get_obj_state() & ~kDrawTypeBits;
  if (valid_slot(id)) state |= 0x20u << id;
  set_obj_state(state);
}

void set_shadow(u8 id, const Point3f* pos) {
  set_shadow(id);
  set_shadow_target(id, pos);
}

void push_shadow() {
  if (!shadow) return;
  Shadow& sh = *shadow;
  // The index is clamped to 0..15 while the counter runs on, so deeper pushes share the last entry
  // and the counter still matches the pops.
  int i = sh.state_stack_cnt < 0 ? 0 : (sh.state_stack_cnt > 15 ? 15 : sh.state_stack_cnt);
  ShadowStack& e = sh.state_stack[i];
  e.id = sh.id_current;
  // No slot selected: an empty target is saved.
  e.tag_pos = valid_slot(sh.id_current) ? sh.m_self[sh.id_current].tag_pos : Point3f(0, 0, 0);
  ++sh.state_stack_cnt;
}

void pop_shadow() {
  if (!shadow) return;
  Shadow& sh = *shadow;
  --sh.state_stack_cnt;
  int i = sh.state_stack_cnt < 0 ? 0 : (sh.state_stack_cnt > 15 ? 15 : sh.state_stack_cnt);
  const ShadowStack e = sh.state_stack[i];
  // Restoring goes through the setters, so the slot becomes active and its old target counts as
  // newly assigned.
  set_shadow(e.id);
  set_shadow_target(e.id, &e.tag_pos);
}

void push_set_shadow(u8 id) {
  push_shadow();
  set_shadow(id);
}

void push_set_shadow(u8 id, const Point3f* pos) {
  push_shadow();
  set_shadow(id);
  set_shadow_target(id, pos);
}

void set_shadow_target(const Point3f* pos) {
  for (u8 i = 0; i < SHADOW_ID_MAX; ++i) set_shadow_target(i, pos);
}

void set_shadow_target(u8 id, const Point3f* pos) {
  if (!shadow || !valid_slot(id) || !pos) return;
  shadow->m_self[id].tag_pos = *pos;
  shadow->m_self[id].is_tag_assign = true;
}

void set_shadow_scale(float scale) {
  for (u8 i = 0; i < SHADOW_ID_MAX; ++i) set_shadow_scale(i, scale);
}

void set_shadow_scale(u8 id, float scale) {
  if (shadow && valid_slot(id)) shadow->m_self[id].tag_scale = scale;
}

void set_shadow_map_size(u32 size) {
  for (u8 i = 0; i < SHADOW_ID_MAX; ++i) set_shadow_map_size(i, size);
}

// Takes effect at the next assign_shadowmap, which may reduce it.
void set_shadow_map_size(u8 id, u32 size) {
  if (shadow && valid_slot(id)) shadow->m_self[id].size_request = size;
}

void set_shadow_light(int lid) { set_shadow_light(SHADOW_ID_MAP1, lid); }

void set_shadow_light(u8 sid, int lid) {
  if (!shadow || !valid_slot(sid)) return;
  // The first map follows the stage's section light at the distance flown.
  if (sid == 0 && is_task_active_tid(TID_PLAYER)) {
    const LightID free = get_free_light();
    if (free != LIGHT_ID_NON) {
      Vector3f trip;
      render_env().player_trip(&trip);
      lid = set_section_light_param(free, LightID(lid), std::fabs(trip.z));
    }
  }
  shadow->m_self[sid].light_id = lid;
}

int get_shadow_light() { return shadow ? shadow->m_self[0].light_id : 0; }

void set_shadow_softedge(bool sw) {
  if (shadow) shadow->m_soft.enable = sw;
}

// A valid id selects the slot without enabling soft edges, while an invalid one disables them.
// Either way the stored id stays a usable index, which bind_shadow needs.
void set_shadow_softedge_id(u8 id) {
  if (!shadow) return;
  if (valid_slot(id))
    shadow->m_soft.id = id;
  else
    shadow->m_soft.enable = false;
}

// World height of the plane from which make_depth_difference measures the casters.
void set_shadow_ground_height(float ypos) {
  if (shadow) shadow->m_soft.ground_height = ypos;
}
