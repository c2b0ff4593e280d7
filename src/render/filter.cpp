/*
 * Schedules full-screen effects and runs them over the rendered screen texture. Requests wait in a
 * queue until the task's control step, which ages the active list, merges the queue into it,
 * orders it by stage, applies disable marks and runs control functions. The task's display step
 * draws the fade as a sprite; exec_filter runs the other effects and brings the frame to the
 * window. A static table ties each type to its functions, stage and programs. Queue, list and
 * per-type state live in the task's work memory, so requests made without the task are refused.
 */
#include "render/filter.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dataimage.h"
#include "core/file.h"
#include "core/task.h"
#include "platform/glext.h"
#include "render/filter_effect.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace {

struct FilterInfo {
  FilterDraw draw;
  FilterCtrlFn ctrl;
  // Lower stages run first. The value must stay below kStageMax, or sort_by_stage drops the entry.
  int stage;
  const char* ps[3];
  const char* vs;
  int is_reserve;
};

constexpr int kStageMax = 8;
// The set needs at least 14 textures for this index to exist; otherwise get_filter_texture returns
// null and the effects draw without a mask.
constexpr int kMaskIndex = 13;
constexpr u32 kFilterTexId = 0x90000000u;

// Types whose draw is "none" are accepted and scheduled; they draw nothing.
const FilterInfo& info(int type) {
  // Rows are indexed by FilterType value and the index is not checked, so callers pass 0..37. Glow
  // is the one row at stage 0 with a draw function, so it runs before the other drawing filters.
  // Its pending result relies on this: it is added to the screen texture, not to a window that
  // already holds a picture.
  static const FilterInfo tbl[FILTER_TYPE_MAX] = {
      {nullptr, nullptr, 0, {}, nullptr, 1},                                                  // NONE
      {disp_filter_monochrome, nullptr, 3, {kMonochromeFp}, nullptr, 1},                       // MONOCHROME
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // MONOTONE
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // MONOTONE_NEG
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // SEPIA
      {disp_filter_dof, nullptr, 3, {kDofFp}, nullptr, 1},                                    // DEPTHOFFIELD
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // BLUR
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // FOCUS
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // NEGAPOSI
      {disp_filter_concentration, ctrl_filter_concentration, 2, {kRadialFp}, nullptr, 1},     // CONCENTRATION
      {disp_filter_glow, nullptr, 0, {kGlowExtractFp, kGlowBlurFp, kGlowAddFp}, nullptr, 1},  // GLOW
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // GLARE
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // NATURAL
      {disp_filter_fsaa, nullptr, 3, {kFsaaFp}, nullptr, 1},                                  // FSAA
      {nullptr, nullptr, 2, {}, nullptr, 1},                                                  // RASTERNOISE
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // EMBOSS
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // WAVE
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // FILM
      {nullptr, nullptr, 1, {}, nullptr, 1},                                                  // COLOR
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // MULTICOLOR
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // OFFSETCOLOR
      {nullptr, nullptr, 2, {}, nullptr, 1},                                                  // CRASH
      {nullptr, nullptr, 2, {}, nullptr, 1},                                                  // SCANLINE
      {nullptr, nullptr, 5, {}, nullptr, 1},                                                  // OVERLAP
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // ZOOM
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // SHIMMER
      {nullptr, nullptr, 0, {}, nullptr, 1},                                                  // FLARE
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // CROSS
      {disp_filter_coloradjust, nullptr, 3, {kAdjustFp}, nullptr, 1},                         // ADJUST
      {nullptr, nullptr, 1, {}, nullptr, 1},                                                  // TVNOISE
      {nullptr, nullptr, 4, {}, nullptr, 1},                                                  // DAMAGE
      {nullptr, ctrl_filter_fade, 5, {}, nullptr, 1},                                         // FADE
      {nullptr, nullptr, 0, {}, nullptr, 0},                                                  // SUREFIRE
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // THERMOGRAPH
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // CHROMA
      {nullptr, nullptr, 3, {}, nullptr, 1},                                                  // WATERDROP
      {disp_filter_kalder, ctrl_filter_kalder, 3, {kKalderFp, kRadialFp}, nullptr, 1},        // KALDER
      {nullptr, nullptr, 0, {}, nullptr, 1},                                                  // TEST
  };
  return tbl[type];
}

// Kept outside the task's work, so two filter tasks would share them. The file buffer lives as
// long as the textures loaded from it.
void* flt_tex_header = nullptr;
TEXTURE** flt_tex_handle = nullptr;
int flt_tex_num = 0;
int flt_tex_index = 0;
int last_screen_w = 0, last_screen_h = 0;

Filter* work() { return static_cast<Filter*>(get_task_work(int(TID_FILTER))); }

bool valid_request_type(int type) { return type >= 1 && type < FILTER_TYPE_MAX; }

// Builds an entry that can be copied freely: ps and ctrl point into the per-type arrays of f, not
// into the entry, so they stay valid when it moves from queue to list or is sorted. The type
// indexes those arrays and must already be in range.
void init_effect_filter_work(Filter* f, Fltw* w, const FltReq* req) {
  std::memset(w, 0, sizeof *w);
  w->type = req->type;
  // At least 1, since ctrl_filter_fade divides by the duration.
  w->duration = req->duration <= 0 ? 1 : req->duration;
  w->debug = req->debug;
  std::memcpy(&w->param, &req->param, sizeof w->param);
  w->flag = 0;
  w->time = w->duration;
  w->ps = f->ps[w->type];
  w->vs = f->vs[w->type];
  // Per-type state outlives the entry, so a filter requested anew each frame continues with the
  // same counters, such as the one that picks a history texture.
  w->ctrl = &f->ctrl[w->type];
  if (w->type == FILTER_TYPE_BLUR) {
    w->ctrl->blur.interval = 0;
    if (w->param.blur.reset) w->ctrl->blur.count = 0;
  }
}

// Ageing comes before the merge, so expired entries free their slots and new ones start with their
// full time. An entry with time 3 is active in the step that adds it and in two more; the third
// decrement reaches 0 and drops it.
void check_filter_request(Filter* f) {
  int n = 0;
  for (int i = 0; i < f->filter_count; ++i) {
    Fltw& w = f->filter[i];
    if (--w.time <= 0) continue;
    if (n != i) f->filter[n] = w;
    ++n;
  }
  f->filter_count = n;
  for (int r = 0; r < f->request_count; ++r) {
    Fltw& q = f->request[r];
    int i = 0;
    while (i < f->filter_count && f->filter[i].type != q.type) ++i;
    // A type is active at most once: a new request replaces the running entry whole, which
    // restarts its time. When eight other types are active, the request is dropped.
    if (i < f->filter_count)
      f->filter[i] = q;
    else if (f->filter_count < FILTER_ACTIVE_MAX)
      f->filter[f->filter_count++] = q;
  }
  f->request_count = 0;
}

// One pass per stage keeps entries of equal stage in their order. Stages 3, 0, 3, 2 come out as
// the second, fourth, first and third entry.
void sort_by_stage(Filter* f) {
  Fltw sorted[FILTER_ACTIVE_MAX];
  int n = 0;
  for (int s = 0; s < kStageMax; ++s)
    for (int i = 0; i < f->filter_count; ++i)
      if (info(f->filter[i].type).stage == s) sorted[n++] = f->filter[i];
  for (int i = 0; i < n; ++i) f->filter[i] = sorted[i];
  f->filter_count = n;
}

// Any failure leaves the handle null and the count 0, which makes get_filter_texture return null.
void load_filter_textures() {
  flt_tex_header = read_file("rom/filter_tex.bin");
  if (!flt_tex_header) return;
  size_t size = get_last_file_size();
  prj::DataImage img(flt_tex_header, size);
  u32 count = 0;
  // A TXP set: tag, count, then the texture offsets.
  if (!img.read(4, &count) || count == 0 || !img.check(12, count, 4)) {
    free_file(flt_tex_header);
    flt_tex_header = nullptr;
    return;
  }
  std::vector<u32> ids(count);
  // Position 13 gets the id 0x9000000D.
  for (u32 i = 0; i < count; ++i) ids[i] = i | kFilterTexId;
  if (!load_textures(flt_tex_header, size, &flt_tex_handle, ids.data(), count)) {
    free_file(flt_tex_header);
    flt_tex_header = nullptr;
    flt_tex_handle = nullptr;
    return;
  }
  flt_tex_num = int(count);
  flt_tex_index = kMaskIndex;
}

// Builds the programs of every type, requested or not, because filters borrow from each other: the
// kalder draw uses those of concentration and adjust. Slots without a body stay 0, which later
// code reads as no program.
void task_effect_filter_init(void* p) {
  auto* f = static_cast<Filter*>(p);
  std::memset(f, 0, sizeof *f);
  const std::string fp = platform::program_header(platform::PROGRAM_FRAGMENT);
  const std::string vp = platform::program_header(platform::PROGRAM_VERTEX);
  for (int t = 0; t < FILTER_TYPE_MAX; ++t) {
    for (int k = 0; k < 3; ++k)
      if (info(t).ps[k]) ogl_create_shader((fp + info(t).ps[k]).c_str(), &f->ps[t][k], GL_FRAGMENT_PROGRAM_ARB);
    if (info(t).vs) ogl_create_shader((vp + info(t).vs).c_str(), &f->vs[t], GL_VERTEX_PROGRAM_ARB);
  }
  load_filter_textures();
}

// The order matters. Disable marks are applied after the merge, so they also reach a request
// queued in the same frame, and control functions run last, on the sorted list and only for
// entries left enabled.
void task_effect_filter_ctrl(void* p) {
  auto* f = static_cast<Filter*>(p);
  check_filter_request(f);
  sort_by_stage(f);
  for (int i = 0; i < f->filter_count; ++i) f->filter[i].flag = f->disable[f->filter[i].type] ? 1 : 0;
  // A disable lasts one control step; keeping a filter off takes a new call before each step.
  std::memset(f->disable, 0, sizeof f->disable);
  if (f->flag & FILTER_FLAG_DISABLE) {
    f->flag &= ~FILTER_FLAG_DISABLE;
    for (int i = 0; i < f->filter_count; ++i) f->filter[i].flag = 1;
  }
  // An idle list gets a NONE entry of duration 1, which draws nothing and expires at the next
  // step.
  if (f->filter_count == 0) {
    FltReq req;
    std::memset(&req, 0, sizeof req);
    init_effect_filter_request(FILTER_TYPE_NONE, &req);
    init_effect_filter_work(f, &f->filter[0], &req);
    f->filter_count = 1;
  }
  for (int i = 0; i < f->filter_count; ++i) {
    Fltw& w = f->filter[i];
    FilterCtrlFn fn = info(w.type).ctrl;
    if (w.flag == 0 && fn) fn(f, &w);
  }
}

void task_effect_filter_disp(void* p) {
  auto* f = static_cast<Filter*>(p);
  for (int i = 0; i < f->filter_count; ++i) {
    const Fltw& w = f->filter[i];
    if (w.type != FILTER_TYPE_FADE || w.flag) continue;
    // No priority (-1) draws the fade over everything else.
    int prio = w.param.fade.prio;
    // Priorities -1 and 20 both become 15; 0 to 15 stay as they are.
    prio = prio < 0 ? 15 : (prio > 15 ? 15 : prio);
    put_spr_filter(w.ctrl->fade.color, float(prio));
  }
}

// Textures go before the file buffer they were loaded from. Handles return to null or 0, so the
// getters report no textures and a later task starts afresh.
void task_effect_filter_dest(void* p) {
  auto* f = static_cast<Filter*>(p);
  if (flt_tex_handle) free_textures(flt_tex_handle);
  flt_tex_handle = nullptr;
  if (flt_tex_header) free_file(flt_tex_header);
  flt_tex_header = nullptr;
  flt_tex_num = 0;
  flt_tex_index = 0;
  for (int t = 0; t < FILTER_TYPE_MAX; ++t) {
    for (u32& ps : f->ps[t]) {
      if (ps) ogl_delete_shader(ps);
      ps = 0;
    }
    if (f->vs[t]) ogl_delete_shader(f->vs[t]);
    f->vs[t] = 0;
  }
  ogl_dest_static_render_texture();
}

// The state a drawn copy leaves, which the sprites after it start from.
void window_copy_state() {
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4ub(255, 255, 255, 255);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}

void draw_screen_to_window(RenderTextureP screen) {
  if (!screen) return;
  if (ogl_util_blit_texture_to_window(screen)) {
    window_copy_state();
    return;
  }
  TEXTURE tex = sprite_texture_of(screen);
  SprArgs a;
  set_sprargs_texture(&a, &tex);
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  a.scale = Vector3f(float(glutGet(GLUT_WINDOW_WIDTH)), float(glutGet(GLUT_WINDOW_HEIGHT)), 0.0f);
  // With blending on, the screen's alpha would mix it with the old window contents.
  glDisable(GL_BLEND);
  draw_sprite(&a);
  glEnable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace

void entry_task_effect_filter(u32) {
  THD thd = open_task(TID_FILTER, int(sizeof(Filter)), TASK_PRIO_13);
  if (!thd) return;
  // The destroy function comes before the display function in this argument list.
  set_task_func(thd, task_effect_filter_init, task_effect_filter_ctrl, task_effect_filter_dest,
                task_effect_filter_disp);
}

Filter* get_filter_work() { return work(); }

// Runs the drawing filters in list order over f->screen. A filter may draw into the window and set
// FILTER_FLAG_DRAWN, leave a glow pending, or draw nothing; what remains at the end decides how
// the screen gets to the window.
void exec_filter() {
  Filter* f = work();
  if (!f) return;
  // Flag and pending glow belong to one frame: a leftover flag would suppress the copy to the
  // window, and an old glow would be added again.
  f->flag &= ~FILTER_FLAG_DRAWN;
  f->glow_pending = nullptr;
  RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  f->screen = screen;
  if (screen) {
    last_screen_w = screen->tex.width;
    last_screen_h = screen->tex.height;
  }
  for (int i = 0; i < f->filter_count; ++i) {
    Fltw& w = f->filter[i];
    if (w.flag || w.type == FILTER_TYPE_FADE) continue;
    FilterDraw draw = info(w.type).draw;
    if (!draw) continue;
    // The next filter reads f->screen, so a waiting glow has to be in that texture first.
    add_pending_glow(f);
    if (f->flag & FILTER_FLAG_DRAWN) {
      // An earlier filter put its result into the window: read the window
      // back, so this one works on that result instead of discarding it.
      ogl_clear_framebuffer_texture();
      ogl_make_framebuffer_texture();
      RenderTextureP back = ogl_get_framebuffer_texture();
      f->screen = back && back->tex.glid ? back : screen;
      last_screen_w = f->screen->tex.width;
      last_screen_h = f->screen->tex.height;
    }
    draw(f, &w);
  }
  // Once a filter has drawn, the window holds the picture and copying the screen would cover it.
  const bool to_window = !(f->flag & (FILTER_FLAG_DISABLE | FILTER_FLAG_DRAWN));
  if (to_window && draw_screen_with_glow_to_window(f)) {
    window_copy_state();
    return;
  }
  // Reached with a glow still pending when the single-pass copy was not possible: it is blended
  // into the screen texture before that texture is copied.
  add_pending_glow(f);
  if (to_window) draw_screen_to_window(f->screen);
}

int set_effect_filter(FltReq* req) {
  Filter* f = work();
  if (!f || !req || !valid_request_type(req->type)) return 0;
  for (int i = 0; i < f->request_count; ++i) {
    Fltw& q = f->request[i];
    if (q.type == FILTER_TYPE_FLARE || q.type == FILTER_TYPE_TVNOISE) {
      req->duration = 1;
      continue;
    }
    // The pending entry is overwritten in place, so the last call before the control step wins,
    // and a full queue still accepts it.
    if (q.type == req->type) {
      init_effect_filter_work(f, &q, req);
      return 1;
    }
  }
  if (f->request_count >= FILTER_ACTIVE_MAX) return -1;
  init_effect_filter_work(f, &f->request[f->request_count++], req);
  return 1;
}

// Sets just the parameters of the chosen type, and not all of those: the radius of concentration
// and the frame of kalder are left alone. Callers therefore clear the request first, as the
// helpers below do.
void init_effect_filter_request(int type, FltReq* req) {
  if (!req) return;
  req->type = type;
  req->duration = 1;
  req->debug = 0;
  FltParam& p = req->param;
  switch (type) {
    case FILTER_TYPE_MONOCHROME:
      p.monochrome.contrast = {2, 2, 2, 2};
      p.monochrome.brightness = {-0.059f, -0.059f, -0.059f, -0.059f};
      p.monochrome.center = {0.1f, 0.1f, 0.1f, 0.1f};
      break;
    case FILTER_TYPE_MONOTONE:
    case FILTER_TYPE_MONOTONE_NEG:
      p.monotone.color = 0xFFFFFFFFu;
      break;
    case FILTER_TYPE_DEPTHOFFIELD:
      p.dof.focus = 5.0f;
      p.dof.scale = 3.0f;
      p.dof.times = 10;
      p.dof.offset = 1.0f;
      p.dof.f_dof_max = 255;
      p.dof.b_dof_max = 0;
      break;
    case FILTER_TYPE_BLUR:
      p.blur.interval = 1;
      p.blur.reset = 0;
      p.blur.ratio = 1.0f;
      break;
    case FILTER_TYPE_CONCENTRATION:
      p.concentration.interest = {0, 0};
      p.concentration.alpha = 1.0f;
      p.concentration.weight = 1.0f;
      p.concentration.intensity = 0.25f;
      break;
    case FILTER_TYPE_GLOW:
      // At threshold 0 the red, green and blue of the glow colour have no effect, since
      // disp_filter_glow multiplies them by it.
      p.glow.threshold = 0;
      p.glow.color = {1, 1, 1, 1};
      p.glow.times = 10;
      p.glow.offset = 0.5f;
      break;
    case FILTER_TYPE_FSAA:
      p.fsaa.rate = 1.0f;
      break;
    case FILTER_TYPE_RASTERNOISE:
      p.rasternoise.power = 1.0f;
      p.rasternoise.player_mask = 0;
      break;
    case FILTER_TYPE_COLOR:
      p.color.sta_color = p.color.end_color = 0xFF7F0000u;
      p.color.flag = 0;
      p.color.prio = -1;
      break;
    case FILTER_TYPE_MULTICOLOR:
      p.multicolor.color = 0x00BFBFFFu;
      break;
    case FILTER_TYPE_OFFSETCOLOR:
      p.offsetcolor.color = 0x00797F8Eu;
      break;
    case FILTER_TYPE_CRASH:
      p.crash.mode = 0;
      break;
    case FILTER_TYPE_SCANLINE:
      p.scanline.color0 = 0xFFB2FFB2u;
      p.scanline.color0_dark = 0xFF191919u;
      p.scanline.width = 1;
      p.scanline.width_dark = 1;
      p.scanline.color1 = 0x80404040u;
      p.scanline.power = 0;
      break;
    case FILTER_TYPE_OVERLAP:
      req->duration = 60;
      p.overlap.sta_alpha = 1.0f;
      p.overlap.end_alpha = 0;
      p.overlap.capture = 1;
      p.overlap.prio = -1;
      break;
    case FILTER_TYPE_ZOOM:
      p.zoom.interest = {0, 0};
      p.zoom.alpha = 0.75f;
      p.zoom.offset = 8.0f;
      break;
    case FILTER_TYPE_SHIMMER:
      p.shimmer.warp = 3.0f;
      p.shimmer.color = {1, 1, 1, 1};
      p.shimmer.scale = {3, 3};
      p.shimmer.speed = {0, -7};
      break;
    case FILTER_TYPE_CROSS:
      p.cross.threshold = 0xCCCCCCCCu;
      p.cross.rotate = 0;
      break;
    case FILTER_TYPE_ADJUST:
      p.adjust.brightness = 0;
      p.adjust.contrast = 0;
      p.adjust.chroma = 0;
      p.adjust.color = {1, 1, 1, 1};
      break;
    case FILTER_TYPE_TVNOISE:
      p.tvnoise.color = 0xFFFFFFFFu;
      p.tvnoise.player_mask = 0;
      p.tvnoise.tvframe = 0;
      break;
    case FILTER_TYPE_DAMAGE:
      p.damage.mode = 0;
      p.damage.kind = 0;
      break;
    case FILTER_TYPE_FADE:
      // From transparent to opaque black; the top byte of a colour is its alpha.
      p.fade.sta_color = 0;
      p.fade.end_color = 0xFF000000u;
      p.fade.prio = -1;
      break;
    case FILTER_TYPE_SUREFIRE: {
      FltPos2 c{get_screen_width() * 0.5f, get_screen_height() * 0.5f};
      p.surefire.pos0 = p.surefire.pos1 = c;
      p.surefire.scale0 = p.surefire.scale1 = 2.0f;
      p.surefire.znear = 0.1f;
      p.surefire.zfar = 150.0f;
      p.surefire.brightness = p.surefire.brightness_bg = 1.0f;
      break;
    }
    case FILTER_TYPE_THERMOGRAPH:
      p.thermograph.threshold = {0.1f, 0.5f, 0.5f, 0.5f};
      p.thermograph.times = 10;
      p.thermograph.offset = 0.15f;
      break;
    case FILTER_TYPE_CHROMA:
      p.chroma.chroma = 0.75f;
      break;
    case FILTER_TYPE_WATERDROP:
      p.waterdrop.warp = 30.0f;
      p.waterdrop.color = {1, 1, 1, 1};
      break;
    case FILTER_TYPE_KALDER:
      p.kalder.interest = {0, 0};
      p.kalder.alpha = 1.0f;
      p.kalder.bright = p.kalder.contra = p.kalder.chroma = 0;
      p.kalder.color = {1, 1, 1, 1};
      p.kalder.threshold = 0;
      p.kalder.times = 10;
      p.kalder.offset = 1.0f;
      break;
    default:
      break;
  }
}

// Empties list and queue at once, but leaves the per-type control state and the disable marks in
// place.
int clear_effect_filter() {
  Filter* f = work();
  if (!f) return -1;
  f->filter_count = 0;
  f->request_count = 0;
  return 0;
}

void set_effect_filter_disable(int type) {
  Filter* f = work();
  if (!f || type < 0 || type >= FILTER_TYPE_MAX) return;
  f->disable[type] = 1;
  if (type == 0) f->flag |= FILTER_FLAG_DISABLE;
}

void set_filter_simple_fade(Color sta, Color end, int frame, int prio) {
  FltReq req;
  std::memset(&req, 0, sizeof req);
  init_effect_filter_request(FILTER_TYPE_FADE, &req);
  req.duration = frame;
  req.param.fade.sta_color = sta;
  req.param.fade.end_color = end;
  req.param.fade.prio = prio;
  set_effect_filter(&req);
}

void set_filter_simple_overlap(float sta, float end, int frame, int prio, int capture) {
  FltReq req;
  std::memset(&req, 0, sizeof req);
  init_effect_filter_request(FILTER_TYPE_OVERLAP, &req);
  req.duration = frame;
  req.param.overlap.sta_alpha = sta;
  req.param.overlap.end_alpha = end;
  req.param.overlap.prio = prio;
  req.param.overlap.capture = capture;
  set_effect_filter(&req);
}

// Queues a TVNOISE request and a MONOCHROME one, the caller's own if given. The default tint
// favours green: a luminance of 0.5 stays 0.5 in red and blue but becomes 0.5 * 1.6 + 0.2 = 1.0 in
// green.
void set_filter_simple_nightvision(FltReq* monochrome) {
  FltReq req;
  std::memset(&req, 0, sizeof req);
  init_effect_filter_request(FILTER_TYPE_TVNOISE, &req);
  req.param.tvnoise.color = 0x11FFFFFFu;
  req.param.tvnoise.tvframe = 1.0f;
  set_effect_filter(&req);
  if (monochrome) {
    set_effect_filter(monochrome);
    return;
  }
  std::memset(&req, 0, sizeof req);
  init_effect_filter_request(FILTER_TYPE_MONOCHROME, &req);
  req.param.monochrome.contrast = {1.0f, 1.6f, 1.0f, 0};
  req.param.monochrome.brightness = {0, 0.2f, 0, 0};
  req.param.monochrome.center = {0, 0, 0, 0};
  set_effect_filter(&req);
}

// The array needs room for FILTER_ACTIVE_MAX values; null asks for the count alone.
int get_debug_filter_type(int* type) {
  Filter* f = work();
  if (!f) return 0;
  for (int i = 0; i < f->filter_count && type; ++i) type[i] = f->filter[i].type;
  return f->filter_count;
}

int is_debug_filter_reserve(int type) {
  if (type < 0 || type >= FILTER_TYPE_MAX) return 0;
  return info(type).is_reserve;
}

void set_filter_overlap_texture(void*) {}
void make_tvnoise_texture(void*) {}
void entry_filter_blur_object(int, float, Vector3f*) {}
int copy_rect(RenderTextureP, RenderTextureP, Point3f*) { return 0; }

int get_filter_texture_num() { return flt_tex_num; }
TEXTURE* get_filter_texture(int index) {
  if (!flt_tex_handle || index < 0 || index >= flt_tex_num) return nullptr;
  return flt_tex_handle[index];
}
int get_filter_mask_index() { return flt_tex_index; }

// Until exec_filter has seen a screen texture the stored size is 0, and the logical screen size
// stands in. Either output may be null.
void get_filter_screen_size(int* w, int* h) {
  int sw = last_screen_w, sh = last_screen_h;
  if (sw <= 0 || sh <= 0) {
    sw = int(get_screen_width());
    sh = int(get_screen_height());
  }
  if (w) *w = sw;
  if (h) *h = sh;
}
