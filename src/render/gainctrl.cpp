/*
 * Computes the screen's brightness factor once per task run and hands it to the colour operation.
 * exec_gainctrl takes three factors, for looking towards the light, for object flashes and for
 * effect explosions, merges them, then applies them to a manual gain or to one that creeps towards
 * a target luminance. That luminance comes from ctrl_gain, which shrinks the screen to 16 x 16 and
 * reads it back through a ring of three pixel buffers. Other code reports flashes through the two
 * entry functions, which fill fixed slots that later runs score by screen coverage. All state sits
 * in one static work, reset when the task starts.
 */
#include "render/gainctrl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/prjutil.h"
#include "core/task.h"
#include "render/render_env.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/ogl_util.h"
#include "core/screen.h"

namespace {

GainCtrlWork gainctrl_work;
const char* kFile = "src/gainctrl";
constexpr float kFrameSec = 0.016666668f;
constexpr float kLayoutPixels = 307200.0f;  // 640 x 480
constexpr int kPboBytes = 16 * 16 * 4;
bool base_drawn = false;  // the 16 x 16 target holds a measured picture

void gl_error(int line) { ogl_error_trace(kFile, line); }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The screen coverage score of a world-space sphere seen by the display
// camera; false when it is off screen or covers less than area_min.
bool score_sphere(const Vector3f& center, float radius, float area_min, float area_max, float* score) {
  Matrix4f cam;
  get_disp_camera_matrix(&cam);
  Point3f c(center.x, center.y, center.z);
  cam.transform(c, &c);
  if (!check_screen_pos_r(&c, radius)) return false;
  Vector3f scr;
  float k = calc_coord_view2screen(Vector3f(c.x, c.y, c.z), &scr);
  const float W = get_screen_width(), H = get_screen_height();
  if (W <= 0 || H <= 0) return false;
  float h = radius * k;
  float x0 = std::fmax(scr.x - h, -W / 2), x1 = std::fmin(scr.x + h, W / 2);
  float y0 = std::fmax(scr.y - h, -H / 2), y1 = std::fmin(scr.y + h, H / 2);
  float area = (x1 > x0 && y1 > y0) ? (x1 - x0) * (y1 - y0) / (W * H) : 0;
  if (area < area_min) return false;
  float span = area_max - area_min;
  *score = span > 0 ? clamp01((area - area_min) / span) : 1.0f;
  return true;
}

// Steps 5 to 7 shared by the object and the explosion flashes: the flash
// brightness and the adaptation after it. Returns the factor.
template <class Work>
float run_flash(Work& w, const GainCtrlExp& p, u32* cur_id) {
  float d = 1.0f;
  if (w.lit_seq == SEQ_LIT_FLASH) {
    if (w.time < p.time_fade)
      d = p.scale_max;
    else
      w.lit_seq = SEQ_LIT_FADE;
  }
  // Tested separately rather than as an else, so the call that leaves the flash state already
  // computes its fade value and d does not drop to 1 for one frame.
  if (w.lit_seq == SEQ_LIT_FADE) {
    float span = p.time_total - p.time_fade;
    float a = std::fabs(span) < 0.00001f ? 1.0f : clamp01((w.time - p.time_fade) / span);
    d = p.scale_max + (1.0f - p.scale_max) * a;
    if (w.time >= p.time_total) {
      if (cur_id) *cur_id = 0;
      w.lit_seq = SEQ_LIT_WAIT;
      w.drk_seq = SEQ_DRK_WAIT;
      // A zero area makes r exactly 1 on this call and lets a new flash of whatever score take
      // over. The adaptation ends here too, so it shows only if time_adapt comes before
      // time_total.
      w.area = 0;
    }
  }
  // With scale_max 3 and an area of 0.5, a full flash gives 2.
  float r = (d - 1.0f) * w.area + 1.0f;
  if (w.drk_seq == SEQ_DRK_STANDBY && w.time >= p.time_adapt) w.drk_seq = SEQ_DRK_ADAPT;
  if (w.drk_seq == SEQ_DRK_ADAPT) {
    // Exponential approach: one time_const after time_adapt, about 63% of the way is done. A
    // time_const of zero or less jumps straight to the end value.
    float h = p.time_const > 0 ? clamp01(1.0f - std::exp(-(w.time - p.time_adapt) / p.time_const)) : 1.0f;
    // Maps r from the range 1 to scale_max onto 1 to scale_min, so a weaker flash also darkens
    // less. With scale_max 3, scale_min 0.5 and r 2, o is 0.75. A scale_max of about 1 would
    // divide by zero, hence the separate case.
    float o = std::fabs(p.scale_max - 1.0f) < 0.00001f
                  ? p.scale_min
                  : (p.scale_min - 1.0f) * (r - 1.0f) / (p.scale_max - 1.0f) + 1.0f;
    r += (o - r) * h;
  }
  w.gain_scale = r;
  return r;
}

void make_buffers(GainCtrlWork* w) {
  base_drawn = false;
  glGenBuffers(3, w->pbo_image_buffer);
  for (u32 b : w->pbo_image_buffer) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
    glBufferData(GL_PIXEL_PACK_BUFFER, kPboBytes, nullptr, GL_STATIC_READ);
  }
  // Unbinding matters: while a pack buffer is bound, glReadPixels treats its pointer as an offset
  // into that buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl_error(__LINE__);
}

void disp_gainctrl(void*) {}

}  // namespace

GainCtrlWork* get_gainctrl_work() { return &gainctrl_work; }

// The step is the signed square of the gain error, limited to 0.025 per call, so small errors
// settle gently. For gain 1, target 0.44 and luminance 0.4 the error is 0.1 and the step 0.01; an
// error of 0.25 would give 0.0625 and is cut to 0.025.
float calc_gain_step(float gain, float target, float luminance) {
  // A black measurement asks for the largest brightening step.
  if (!(luminance > 0)) return 0.025f;
  float e = gain * target / luminance - gain;
  float step = std::fabs(e) * e;
  return step < -0.025f ? -0.025f : (step > 0.025f ? 0.025f : step);
}

// Expects 256 pixels in BGRA byte order, which is why the blue weight 0.114 goes with px[0]. The
// average parameter blends two measures: 1 gives the plain mean, 0 the midpoint between the
// darkest and brightest pixel.
float calc_luminance(const u8* px, float average) {
  float sum = 0, lo = FLT_MAX, hi = 0;
  for (int i = 0; i < 256; ++i, px += 4) {
    float l = (px[0] / 255.0f * 0.114f + px[1] / 255.0f * 0.587f + px[2] / 255.0f * 0.299f) * px[3] / 255.0f * 8.0f;
    sum += l;
    // Every pixel counts for both ends of the range.
    if (l < lo) lo = l;
    if (l > hi) hi = l;
  }
  return (sum / 256.0f) * average + (lo + hi) * 0.5f * (1.0f - average);
}

// The 16 x 16 picture drawn at the last call is read back before this call
// draws its own: by now it is finished, so the read-back does not make the
// renderer finish the work queued since (the screen just drawn). The buffer
// mapped is the one read at the last call, the picture of two calls ago, the
// same lag as reading each picture at once and mapping it two calls later.
float get_screen_luminance(GainCtrlWork* w, float average) {
  if (!w->pbo_image_buffer[0]) return w->luminance;
  RenderTextureP base = ogl_get_static_render_texture(STREND_TEXTURE_GAIN_BASE);
  RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  if (!base || !screen || !base->tex.glid) return w->luminance;
  u32 read = w->pbo_image_buffer[w->image_idx];
  // Adding 2 modulo 3 is one step back in the ring. With image_idx 0 this call reads into buffer 0
  // and maps buffer 2; the next reads into 1 and maps 0.
  u32 map = w->pbo_image_buffer[(w->image_idx + 2) % 3];
  w->image_idx = i8((w->image_idx + 1) % 3);
  ogl_push_render_target(base);
  if (base_drawn) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, read);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer means offset 0 in it. GL_BGRA must match the byte
    // order calc_luminance assumes.
    glReadPixels(0, 0, 16, 16, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  CmpArgs a;
  ogl_init_cmpargs(&a);
  a.n = 1;
  a.param[0].texture = screen;
  a.param[0].scale = Vector2f(2, 2);  // the middle half each way
  a.flags = CMP_FLAG_KEEP_DST | CMP_FLAG_NO_BLEND;
  ogl_composite_texture(nullptr, &a);
  base_drawn = true;
  ogl_pop_render_target();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, map);
  const u8* px = static_cast<const u8*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
  // If mapping fails, the previous luminance is returned, so the gain control carries on with its
  // last value.
  float lum = w->luminance;
  if (px) {
    lum = calc_luminance(px, average);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl_error(__LINE__);
  return lum;
}

float purposive_gainctrl_sun(GainCtrlWork* w, const GainCtrlSun& p, const Vector3f& view, const Vector3f& light) {
  GCSunWork& s = w->sun;
  if (!p.ctrl_sw) {
    s = GCSunWork{};
    return 1.0f;
  }
  Vector3f L = light;
  float len = L.length();
  if (len != 0) L = Vector3f(L.x / len, L.y / len, L.z / len);
  Vector3f c;
  c.cross(L, view);
  // atan2 of the cross and dot products gives 0 to 180 degrees and does not depend on the length
  // of view.
  float angle = std::atan2(c.length(), L.dot(view)) * 57.2957763671875f;
  float span = p.ang_outer - p.ang_inner;
  float v = span != 0 ? (std::fabs(angle) - p.ang_inner) / span : (std::fabs(angle) <= p.ang_inner ? 0.0f : 2.0f);
  // The glare is 1 up to ang_inner and falls linearly to 0 at ang_outer. With 10 and 30 degrees,
  // an angle of 20 gives 0.5.
  float g = v <= 0 ? 1.0f : (v > 1 ? 0.0f : 1.0f - v);
  float prev = s.glare;
  s.glare = g;
  // B is the dazzled gain at first sight and A the gain once adapted; D below moves the result
  // from B to A as aperture_time grows.
  float B = (p.scale_max - 1.0f) * g + 1.0f;
  float A = (p.scale_min - 1.0f) * g + 1.0f;
  if (B <= 1.0f) {
    s.aperture_time = 0;
    s.aperture_d_time = 0;
  } else if (g - prev < 0.01f) {
    s.aperture_d_time = 1;
    s.aperture_time += 1;
  } else {
    // A glare rising by 0.01 or more per call winds the adaptation back, to zero in about 30
    // calls. The rate is fixed when the rewind starts: an aperture_time of 60 gives -2 per call.
    // Later calls see a negative rate and keep it.
    if (s.aperture_d_time > 0) s.aperture_d_time = -s.aperture_time / 30.0f;
    s.aperture_time += s.aperture_d_time;
  }
  if (s.aperture_time < 0) {
    s.aperture_time = 0;
    s.aperture_d_time = 0;
  }
  float D = p.time_const > 0 ? clamp01(1.0f - std::exp(-(s.aperture_time / 60.0f) / p.time_const)) : 1.0f;
  return B + (A - B) * D;
}

float purposive_gainctrl_oso_exp(GainCtrlWork* w, const GainCtrlExp& p) {
  GCOsoWork& o = w->oso;
  if (!p.ctrl_sw) {
    for (u32& id : o.id) id = 0;
    if (o.cur_id) {
      o.cur_id = 0;
      o.lit_seq = SEQ_LIT_WAIT;
      o.drk_seq = SEQ_DRK_WAIT;
      o.area = 0;
    }
    o.gain_scale = 1.0f;
    return 1.0f;
  }
  const float area_min = float(p.pixel_min) / kLayoutPixels, area_max = float(p.pixel_max) / kLayoutPixels;
  float best = 0;
  u32 choice = 0;
  for (u32& id : o.id) {
    if (!id) continue;
    Vector3f c;
    float r = 0, score = 0;
    Matrix4f m;
    const RenderEnv& env = render_env();
    // The id already flashing leaves the list here; its flash continues from cur_id and o.time
    // alone.
    bool keep = id != o.cur_id && env.oso_playing_dynamics(id) && env.oso_bounds(id, &c, &r) && env.oso_matrix(id, &m);
    if (keep) {
      Vector3f k(0.57735026f, 0.57735026f, 0.57735026f);
      // The length of the transformed unit diagonal serves as the matrix's scale for the bounding
      // radius.
      m.transform(k, &k);
      keep = score_sphere(c, r * k.length(), area_min, area_max, &score) && score >= best;
    }
    if (!keep) {
      id = 0;
      continue;
    }
    best = score;
    choice = id;
  }
  // A running flash is replaced only by one that scores at least as high, or once its gain has
  // sunk to 1 or below.
  if (choice && choice != o.cur_id && (best >= o.area || o.gain_scale <= 1.0f)) {
    // Starting from the object's own clock joins the flash at the point its dynamics have reached,
    // not at its beginning.
    o.time = render_env().oso_dynamics_sec(choice);
    o.area = best;
    o.cur_id = choice;
    o.lit_seq = SEQ_LIT_FLASH;
    o.drk_seq = SEQ_DRK_STANDBY;
  }
  o.time += kFrameSec;
  return run_flash(o, p, &o.cur_id);
}

float purposive_gainctrl_efc_exp(GainCtrlWork* w, const GainCtrlExp& p) {
  GCEfcWork& e = w->efc;
  const float area_min = float(p.pixel_min) / kLayoutPixels, area_max = float(p.pixel_max) / kLayoutPixels;
  float best = 0;
  GCEfcEntry* choice = nullptr;
  for (GCEfcEntry& x : e.entry) {
    // A life of 0 marks a free slot. A used entry keeps its slot until its life runs out but is
    // not scored again, so each explosion starts at most one flash.
    if (x.life == 0) continue;
    if (x.time >= x.life) {
      x = GCEfcEntry{};
      continue;
    }
    x.time += kFrameSec;
    if (x.used) continue;
    float score = 0;
    if (!score_sphere(x.pos, x.radius, area_min, area_max, &score) || score < best) {
      x = GCEfcEntry{};
      continue;
    }
    best = score;
    choice = &x;
  }
  if (!p.ctrl_sw) {
    for (GCEfcEntry& x : e.entry) x = GCEfcEntry{};
    e.area = 0;
    e.lit_seq = SEQ_LIT_WAIT;
    e.drk_seq = SEQ_DRK_WAIT;
    e.gain_scale = 1.0f;
    return 1.0f;
  }
  e.time += kFrameSec;
  if (choice && (best >= e.area || e.gain_scale <= 1.0f)) {
    choice->used = true;
    e.lit_seq = SEQ_LIT_FLASH;
    // The entry's time already includes this frame's step, so it replaces e.time after the
    // increment above.
    e.time = choice->time;
    e.area = best;
    e.drk_seq = SEQ_DRK_STANDBY;
  }
  return run_flash(e, p, nullptr);
}

void init_gainctrl(void*) {
  GainCtrlWork& w = gainctrl_work;
  // This also forgets the buffer names, so dest_gainctrl must have deleted the old buffers before
  // a restart.
  w = GainCtrlWork{};
  w.gain_ctrl = 1.0f;
  w.oso.gain_scale = 1.0f;
  w.efc.gain_scale = 1.0f;
  make_buffers(&w);
}

void dest_gainctrl(void*) {
  GainCtrlWork& w = gainctrl_work;
  if (w.pbo_image_buffer[0]) glDeleteBuffers(3, w.pbo_image_buffer);
  // Zeroed names make get_screen_luminance return the stored luminance without touching OpenGL.
  for (u32& b : w.pbo_image_buffer) b = 0;
  gl_error(__LINE__);
}

void exec_gainctrl(void*) {
  GainCtrlWork& w = gainctrl_work;
  const GainCtrlData& g = render_env().scene_env()->gain;
  float scale;
  if (render_env().kalder_mode()) {
    scale = g.kdx.scale_min;
    // Stored as well, so automatic control later resumes from this gain.
    w.gain_ctrl = scale;
  } else {
    Matrix4f inv;
    get_disp_camera_inverse_matrix(&inv);
    Vector3f view(0, 0, -1);
    inv.transform(view, &view);
    LightParam lp{};
    get_light_param(LIGHT_ID_DEFAULT, &lp);
    float s1 = purposive_gainctrl_sun(&w, g.sun, view, lp.direction);
    float s2 = purposive_gainctrl_oso_exp(&w, g.oso);
    float s3 = purposive_gainctrl_efc_exp(&w, g.efc);
    // The product is capped by the largest factor, so brightenings do not multiply: 2, 1.5 and 1
    // give 2, not 3. Dimming still comes through: 0.5, 1 and 1 give 0.5.
    float m = std::fmin(std::fmax(s1, std::fmax(s2, s3)), s1 * s2 * s3);
    if (g.auto_ctrl_flag) {
      // The automatic gain rests while the factors dim the picture, since it would otherwise work
      // against the dimming.
      if (m > 0.9f) {
        w.gain_ctrl += calc_gain_step(w.gain_ctrl, g.target, w.luminance);
        w.gain_ctrl = std::fmin(std::fmax(w.gain_ctrl, g.gain_min), g.gain_max);
      }
      scale = w.gain_ctrl * m;
    } else {
      w.gain_ctrl = g.manual_ctrl * m;
      scale = w.gain_ctrl;
    }
  }
  ColorV c{scale, scale, scale, 1.0f};
  set_color_operation(&c);
}

void entry_task_gainctrl() {
  for (GCEfcEntry& x : gainctrl_work.efc.entry) x.pos = Vector3f(0, 0, 0);
  THD thd = open_task(TID_GAINCTRL, 0, TASK_PRIO_06);
  if (!thd) return;
  set_task_func(thd, init_gainctrl, exec_gainctrl, dest_gainctrl, disp_gainctrl);
  ignore_task_pause(thd, true);
}

// Measures only under automatic control; exec_gainctrl uses the value stored here on its next run.
void ctrl_gain() {
  if (!is_task_active_tid(TID_GAINCTRL)) return;
  const GainCtrlData& g = render_env().scene_env()->gain;
  if (g.auto_ctrl_flag) gainctrl_work.luminance = get_screen_luminance(&gainctrl_work, g.average);
}

// With no free slot the id is dropped silently.
void entry_gainctrl_oso_exp(u32 id) {
  if (!id || !is_task_active_tid(TID_GAINCTRL)) return;
  for (u32& x : gainctrl_work.oso.id)
    if (!x) {
      x = id;
      return;
    }
}

void entry_gainctrl_efc_exp(float life, Vector3f* pos, float radius) {
  if (life == 0 || !pos || !is_task_active_tid(TID_GAINCTRL)) return;
  for (GCEfcEntry& x : gainctrl_work.efc.entry)
    if (x.life == 0) {
      // Life arrives in sixtieths of a second and is kept in seconds, so 120 becomes 2.
      x.life = life * (1.0f / 60.0f);
      x.time = 0;
      x.pos = *pos;
      x.radius = radius;
      x.used = false;
      return;
    }
}
