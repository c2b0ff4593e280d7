// The lens flares: requests, the strength from the view angles and the
// element chain queued in the foreground pass.
#include "effect/lensflare.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/matrix.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "core/screen.h"

// Draws each lens flare as a chain of models along the line from the light through the screen
// centre. All state sits in g_lf: a request copied into a slot is turned by the control step into
// a screen position and strength, and the display step queues the models from those. The order is
// set, control, display, and the control step uses the request up, so a flare must be requested
// again before each one to stay lit. Nothing works before init or after dest, since both the slots
// and the init mark are cleared.
const int lensflare_model[EFC_LENSFLARE_ELEMENTS] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                     11, 12, 13, 32, 33, 34, 35, 36, 37};
// Paired by index with lensflare_model: entry 13 is model 32 at 3.8. An element lands at the
// light's position times (1 - offset), so a light at x = 100 puts offset 0.6 at 40 and 4.4 at
// -340.
const float lensflare_offset[EFC_LENSFLARE_ELEMENTS] = {0.6f, 0.93f, 1.03f, 1.47f, 1.55f, 1.9f, 1.96f,
                                                        2.26f, 2.75f, 2.8f, 3.25f, 3.35f, 3.7f, 3.8f,
                                                        4.0f, 4.15f, 4.25f, 4.35f, 4.4f};

namespace {

constexpr float kQuarterPi = float(M_PI) / 4.0f;
constexpr float kOffScreen = 200.0f;  // pixels beyond the edge a light still flares
constexpr u32 kForegroundState = 1u << OBJPUT_FOREGROUND, kNormalState = 1u << OBJPUT_NORMAL;

LensflareWork g_lf;

// 1 head-on, falling linearly to 0 at a quarter turn.
float angle_factor(float a) { return a <= kQuarterPi ? 1.0f - a / kQuarterPi : 0.0f; }

void calc_lensflare_base(Lensflare* f) {
  if (f->req.visi_obj == -1) f->visi_ratio = f->visi_ratio_update = 1.0f;
  // Closes a tenth of the gap per call: from 0 towards 1 it goes 0.1, 0.19 and so on.
  f->visi_ratio += (f->visi_ratio_update - f->visi_ratio) * 0.1f;
  calc_coord_world2screen(f->req.pos, &f->screen);
  f->vec.set(-f->screen.x, -f->screen.y, 0);
  // Cleared before the early return, so a light outside the limits is skipped by disp_one.
  f->alpha = 0.0f;
  const float hw = get_screen_width() * 0.5f + kOffScreen, hh = get_screen_height() * 0.5f + kOffScreen;
  if (f->screen.z >= 0.0f || std::fabs(f->screen.x) > hw || std::fabs(f->screen.y) > hh) return;
  Vector3f cam, view;
  get_camera_position(&cam);
  get_camera_vector(&view);
  const Vector3f v(f->req.pos.x - cam.x, f->req.pos.y - cam.y, f->req.pos.z - cam.z);
  // A light 22.5 degrees off the view axis gives 0.5, and one at 45 degrees or more gives 0.
  float m = angle_factor(view.angle(v));
  // A zero dir means the light shines all round and only the view angle counts. Otherwise the two
  // factors are averaged: 0.5 and 1 give 0.75.
  if (f->req.dir.length() >= 0.00001f) m = (m + angle_factor(f->req.dir.angle(Vector3f(-v.x, -v.y, -v.z)))) * 0.5f;
  m *= f->req.alpha;
  f->alpha = m * f->visi_ratio;
  f->sun = f->glow = f->flare_scl = m;
}

// The hooks around one element: arg is flare * 19 + element.
LfShaderParam* shader_param(UD32 arg) {
  const u32 f = arg / EFC_LENSFLARE_ELEMENTS, k = arg % EFC_LENSFLARE_ELEMENTS;
  return f < EFC_LENSFLARE_MAX ? &g_lf.lfw[f].shader_param[k] : nullptr;
}
void pre_draw(UD32 arg) {
  LfShaderParam* p = shader_param(arg);
  if (!p) return;
  get_color_operation(&p->saved);
  mul_color_operation(&p->mul);
}
void post_draw(UD32 arg) {
  if (const LfShaderParam* p = shader_param(arg)) set_color_operation(&p->saved);
}

void disp_one(Lensflare* f) {
  f->draw_cnt = 0;
  if (f->alpha <= 0.00001f) return;
  const float a = f->alpha * f->req.alpha, size = f->req.scale * 0.3f;
  const float focus = get_camera_focus();
  // A longer focus magnifies what lies at a fixed depth, so the scale shrinks with it: twice
  // 554.25 gives half the size. The test avoids dividing by a focus near zero.
  const float k = focus < 0.00001f ? size : size * 554.25f / focus;
  Matrix4f rot;
  rot.setIdentity();
  get_camera_inverse_matrix(&rot);
  // Drops the camera's position and keeps its rotation, so the elements face the viewer while
  // prj_translate alone places them.
  rot.m03 = rot.m13 = rot.m23 = 0.0f;
  for (int i = 0; i < EFC_LENSFLARE_ELEMENTS; ++i) {
    const float o = lensflare_offset[i];
    Vector3f p;
    calc_coord_screen2world(Vector3f(f->screen.x + o * f->vec.x, f->screen.y + o * f->vec.y, -1.5f), &p);
    prj_push_unit_matrix();
    prj_translate(p);
    prj_multi_matrix(rot);
    prj_scale(k, k, 1.0f);
    prj_apply_matrix_to_gl();
    const UD32 arg = UD32(f->id * EFC_LENSFLARE_ELEMENTS + i);
    // Stored in g_lf, not in a local, because pre_draw looks it up through arg when the element is
    // drawn.
    f->shader_param[i].mul = COLORV{1, 1, 1, a};
    set_obj_pre_process(pre_draw, arg);
    set_obj_post_process(post_draw, arg);
    ++f->draw_cnt;
    put_obj(make_objid(OBJSET_EF, lensflare_model[i]));
    prj_pop_matrix();
  }
  // Without this, objects put later would carry the hooks of the last element.
  set_obj_pre_process(nullptr, 0);
  set_obj_post_process(nullptr, 0);
}

}  // namespace

void efc_lensflare_init() {
  std::memset(static_cast<void*>(&g_lf), 0, sizeof g_lf);
  g_lf.init = 1;
}

void efc_lensflare_ctrl() {
  if (!g_lf.init) return;
  push_camera(CAMERA_ID_SWITCHING);
  for (Lensflare& f : g_lf.lfw) {
    // Read before the flag is overwritten; the next line drops the request, so an unrenewed flare
    // closes.
    const bool req = f.flag & LF_FLAG_REQ;
    f.flag = req ? LF_FLAG_OPEN : 0u;
    if (req) calc_lensflare_base(&f);
  }
  pop_camera();
}

void efc_lensflare_disp() {
  if (!g_lf.init) return;
  push_camera(CAMERA_ID_SWITCHING);
  set_obj_state(kForegroundState);
  for (Lensflare& f : g_lf.lfw)
    if (f.flag & LF_FLAG_OPEN) disp_one(&f);
  set_obj_state(kNormalState);
  pop_camera();
}

void efc_lensflare_dest() { std::memset(static_cast<void*>(&g_lf), 0, sizeof g_lf); }

void efc_lensflare_init_request(LfReq* r) {
  if (!r) return;
  r->pos.set(0, 0, 0);
  r->dir.set(0, 0, 0);
  r->alpha = 1;
  r->visi_obj = r->flare_obj = -1;
  r->visi_mat.setIdentity();
  r->flare_mat.setIdentity();
  r->filter_scl2d = 16;
}

void efc_lensflare_calc_request(LfReq* r, const Vector3f* pos, const Vector3f* rot, float, float, float alpha,
                                float scale) {
  // Without a position the request is left as it was.
  if (!r || !pos) return;
  r->pos = *pos;
  if (rot) {
    PrjMatrix m;
    m.setIdentity();
    m.rotate_zyx(*rot);
    m.calc_vector(Vector3f(0, 0, 1), &r->dir);
  } else {
    // A zero direction makes calc_lensflare_base leave out the facing angle.
    r->dir.set(0, 0, 0);
  }
  r->alpha = alpha;
  r->scale = scale;
}

int efc_lensflare_set(int id, const LfReq* r) {
  if (!g_lf.init || id < 0 || id >= EFC_LENSFLARE_MAX || !r) return 0;
  Lensflare& f = g_lf.lfw[id];
  f.req = *r;
  f.id = id;
  // Added to the flag, so a flare already open stays open until the next control step.
  f.flag |= LF_FLAG_REQ;
  if (f.req.filter_scl2d <= 1.0f) f.req.filter_scl2d = 1.0f;
  return 1;
}

// Points into g_lf, so the contents change with each control step and are cleared by init and
// dest.
const Lensflare* efc_lensflare_get(int id) {
  return g_lf.init && id >= 0 && id < EFC_LENSFLARE_MAX ? &g_lf.lfw[id] : nullptr;
}
