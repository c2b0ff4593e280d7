// Stage object display: each visible object's node tree is walked and every
// drawable node queued, turned by its billboard modes, faded by its view
// direction, with its texture offsets and alpha scale attached through the
// queue's one-shot pre- and post-draw callbacks (vertex parameters 10..13 and
// the colour operation). Parameter entries come from a pool of 256 that is
// reset every display pass.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "render/graphics.h"
#include "scene/autoscene.h"
#include "stage/oso_work.h"

namespace {

constexpr float kEps = 0.00001f;
constexpr int kMorphTargetMax = 10;

bool culling_center_sw = false;

// Entries are handed out in order and not returned singly; disp_oso_task rewinds the index. Once
// 256 are taken the result is null, and a drawer that needs an entry skips its object.
OsoShaderParam* alloc_shader_param(OsoWork& w) {
  return w.param_index < OSO_SHADER_PARAM_MAX ? &w.param[w.param_index++] : nullptr;
}

void set_shader_param(OsoWork& w, OsoShaderParam* p, float alpha, const OsoNode* uv) {
  p->color_scale = ColorV{1, 1, 1, alpha};
  for (int i = 0; i < 4; ++i) p->uv_ofs[i] = uv ? Vector2f(uv->tu[i], uv->tv[i]) : Vector2f(0, 0);
  // The callbacks get the entry's index, not its address, and look the entry up again when they
  // run. As they are one-shot, this must directly precede the put they belong to.
  const UD32 arg = UD32(p - w.param);
  oso_obj_env().pre_process(set_oso_shader_param, arg);
  oso_obj_env().post_process(bak_oso_shader_param, arg);
}

void place() {
  set_culling_center(culling_center_sw);
  oso_obj_env().apply_matrix();
}

void put_poly_alpha_oso(OsoWork& w, const OsoNode& n, OBJID obj, float alpha) {
  // A node at full alpha with no alpha curve is queued without an entry, which spares the pool.
  // Otherwise the factors multiply: alpha 0.5 with alpha_fc 0.4 is drawn at 0.2.
  if ((n.flag & OSOB_ALPHA_FC) || std::fabs(alpha - 1) >= kEps) {
    OsoShaderParam* p = alloc_shader_param(w);
    if (!p) return;
    if (n.flag & OSOB_ALPHA_FC) alpha *= n.alpha_fc;
    set_shader_param(w, p, alpha, nullptr);
  }
  place();
  oso_obj_env().put(obj);
}

void put_uvflow(OsoWork& w, const OsoNode& n, OBJID obj, float alpha) {
  OsoShaderParam* p = alloc_shader_param(w);
  if (!p) return;
  set_shader_param(w, p, alpha, &n);
  place();
  oso_obj_env().put(obj);
}

// Draws through put_immediate and takes no parameter entry, so neither texture offsets nor an
// alpha scale apply.
void put_texchange(OBJID obj) {
  place();
  oso_obj_env().put_immediate(obj);
}

// Targets are "<name>_0" .. "<name>_<n-1>"; a model with children, more than
// ten targets or a missing one draws nothing.
void put_morphing(OsoWork& w, const Oso& o, const OsoNode& n, const OsoMdl& m, float alpha, bool uvflow) {
  OsoShaderParam* p = uvflow ? alloc_shader_param(w) : nullptr;
  if (uvflow && !p) return;
  if (m.nb_child <= 0 || m.nb_child > kMorphTargetMax || n.child >= 0) return;
  const char* name = oso_str(*oso_set_of(o), m.str);
  if (!name) return;
  std::string low(name);
  for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
  OBJID targets[kMorphTargetMax];
  for (int i = 0; i < m.nb_child; ++i) {
    targets[i] = oso_obj_env().objid((low + "_" + std::to_string(i)).c_str());
    if (targets[i] == OBJ_NULL) return;
  }
  // The callbacks are attached only after every refusal above; attached earlier, they would stay
  // pending and act on the next object queued.
  if (uvflow) set_shader_param(w, p, alpha, &n);
  place();
  oso_obj_env().put_morphing(targets, m.nb_child, n.blend);
}

Vector3f camera_position() {
  Vector3f c(0, 0, 0);
  // During an autoscene the view comes from its camera, which is pushed just long enough to read
  // the position. If it cannot be pushed, the current camera is used.
  if (check_autoscene() && push_camera(get_autoscene_camera())) {
    get_camera_position(&c);
    pop_camera();
  } else {
    get_camera_position(&c);
  }
  return c;
}

void billboard_z(const Matrix4f& mat) {
  const Vector3f c = camera_position();
  Vector3f d(c.x - mat.m03, c.y - mat.m13, c.z - mat.m23);
  Matrix4f m = mat;
  Vector3f r;
  prj_solve_matrix_rotation_zyx(&m, &r);
  prj_push_unit_matrix();
  prj_rotate_zyx(-r.x, -r.y, -r.z);
  prj_calc_point(&d, d);
  prj_pop_matrix();
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // The angle runs from +y to the camera direction in the xy plane: d = (1, 0) gives 90 degrees,
  // made negative because d.x is positive. A camera almost on the z axis gives no turn, and the
  // clamp keeps rounding from pushing acos out of its domain.
  const float a = len < kEps ? 0.0f : std::acos(std::fmax(-1.0f, std::fmin(1.0f, d.y / len)));
  prj_rotate_z(a * (d.x > 0 ? -1.0f : 1.0f));
}

void turn_billboards(const OsoNode& n, bool bbp) {
  Matrix4f mat = n.mat;
  Vector3f s;
  // The scale is read first because prj_unit_rotation drops it together with the rotation;
  // prj_scale puts it back after the new turn.
  prj_get_matrix_scale(&mat, &s);
  if (bbp || (n.flag & OSOB_BBP)) {
    const Vector3f c = camera_position();
    float ang[2] = {0, 0};
    prj_calc_vector_angle(Vector3f(n.mat.m03 - c.x, n.mat.m13 - c.y, n.mat.m23 - c.z), ang);
    prj_unit_rotation();
    prj_rotate_y(ang[1]);
    prj_rotate_x(ang[0]);
    prj_scale(s);
  }
  if (n.flag & OSOB_BBC) {
    prj_rotate_z(calc_light_cone_angle());
    prj_scale(s);
  }
  if (n.flag & OSOB_BBY) {
    const Vector3f c = camera_position();
    float ang[2] = {0, 0};
    prj_calc_vector_angle(Vector3f(n.mat.m03 - c.x, n.mat.m13 - c.y, n.mat.m23 - c.z), ang);
    prj_unit_rotation();
    // Only the turn about y is taken, so the node faces the camera but stays upright.
    prj_rotate_y(ang[1]);
    prj_scale(s);
  }
  if (n.flag & OSOB_BBZ) billboard_z(n.mat);
}

// The view-direction fade of modes 1..3.
float zdir_alpha(u32 mode, float alpha) {
  Vector3f v;
  prj_calc_vector(&v, Vector3f(0, 0, -1));
  Matrix4f cam;
  get_camera_matrix(&cam);
  cam.transform(&v);
  const float len = v.length();
  if (len <= 0) return alpha;
  // c is 1 when the node's z axis lies along the view and 0 when it is seen edge-on, so the fade
  // is strongest head-on. For c = 0.5 the factors of modes 1, 2 and 3 are 0.5, 0.75 and 0.9375.
  const float c = std::fabs(v.z / len);
  if (mode == 1) return alpha * (1 - c);
  if (mode == 2) return alpha * (1 - c * c);
  return alpha * (1 - c * c * c * c);
}

void draw_node(OsoWork& w, const Oso& o, const OsoNode& n, const OsoMdl& m, float alpha) {
  switch (n.put) {
    case OSO_PUT_STANDARD: put_poly_alpha_oso(w, n, m.obj, alpha); break;
    case OSO_PUT_UVFLOW: put_uvflow(w, n, m.obj, alpha); break;
    case OSO_PUT_TEXCHANGE: put_texchange(m.obj); break;
    case OSO_PUT_MORPHING: put_morphing(w, o, n, m, alpha, false); break;
    case OSO_PUT_MORPHING_UVFLOW: put_morphing(w, o, n, m, alpha, true); break;
  }
}

// A node, its descendants and its later siblings.
void disp_node(OsoWork& w, const Oso& o, const OsoNode* n, float alpha, bool bbp, int depth) {
  for (; n && depth <= OSO_TREE_DEPTH_MAX; n = oso_pool(n->sibling)) {
    // Skipping a node here also skips its descendants, while its later siblings are still visited.
    if (n->flag & (OSOB_NODISP | OSOB_INVISIBLE)) continue;
    const OsoMdl* m = oso_node_mdl(o, *n);
    if (m && m->obj != OBJ_NULL) {
      prj_push_load_matrix(n->mat);
      if (n->flag & OSOB_CHG_TEX_NO) set_chg_tex_no(n->chg_tex_no);
      turn_billboards(*n, bbp);
      // This must follow turn_billboards, since the fade reads the z axis of the matrix the node
      // is finally drawn with.
      if (const u32 mode = n->flag2 & 3) alpha = zdir_alpha(mode, alpha);
      draw_node(w, o, *n, *m, alpha * n->alpha);
      set_chg_tex_no(-1);
      prj_pop_matrix();
    }
    // Children inherit the product of the alphas and the BBP turn of any ancestor. They are
    // visited even when this node has no object to draw.
    if (n->child >= 0) disp_node(w, o, oso_pool(n->child), alpha * n->alpha, bbp || (n->flag & OSOB_BBP), depth + 1);
  }
}

}  // namespace

void disp_oso_task(void*) {
  OsoWork* w = oso_work();
  if (!w) return;
  w->param_index = 0;
  prj_push_unit_matrix();
  for (i16 i = w->root; i >= 0;) {
    const Oso& o = w->oso[i];
    // The next index is saved first because the disp callback below may remove this object.
    const i16 next = o.next;
    if (!(o.root.flag & OSOB_NODISP)) {
      culling_center_sw = o.culling_center;
      set_obj_state(o.obj_state);
      set_obj_priority(u8(o.obj_prio));
      disp_node(*w, o, &o.root, o.alpha, false, 0);
      set_obj_priority(OBJ_PRIO_DEFAULT);
      set_obj_state(1);
      culling_center_sw = false;
    }
    if (o.disp) o.disp(int(o.id), &w->oso[i].var);
    // An object still in use is followed through its present link, so changes the callback made to
    // the list are seen. If it is gone, the saved index is used, provided that object is still in
    // use; otherwise the pass ends.
    i = o.use ? o.next : (next >= 0 && w->oso[next].use ? next : -1);
  }
  prj_pop_matrix();
}

void set_oso_shader_param(UD32 arg) {
  OsoWork* w = oso_work();
  if (!w || arg >= u32(OSO_SHADER_PARAM_MAX)) return;
  OsoShaderParam& p = w->param[arg];
  for (int i = 0; i < 4; ++i) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 10 + i, p.uv_ofs[i].x, p.uv_ofs[i].y, 0, 0);
  // The backup is taken before the multiplication and kept in the entry, from which
  // bak_oso_shader_param restores the colour after the draw.
  get_color_operation(&p.color_backup);
  mul_color_operation(&p.color_scale);
}

void bak_oso_shader_param(UD32 arg) {
  OsoWork* w = oso_work();
  if (!w || arg >= u32(OSO_SHADER_PARAM_MAX)) return;
  // The offsets go back to zero so that later draws using these parameters are not shifted.
  for (int i = 0; i < 4; ++i) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 10 + i, 0, 0, 0, 0);
  set_color_operation(&w->param[arg].color_backup);
}
