/*
 * Draws a frame as a row of passes in ascending id order and times each one. rndpass_init() comes
 * first, as it turns the passes on and makes their fences; rndpass_render_single_pass() then wraps
 * draw_pass() between the timer start and end_pass(). The order matters because passes hand
 * results on: the water texture drawn early is sampled by pass_all_3d(), and the screen target set
 * by pass_bgn_screen() stays bound until pass_end_screen() lets it go. Switches, times and fences
 * share one RenderPass record.
 */
#include "render/rndpass.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/system.h"
#include "platform/glext.h"
#include "render/render_env.h"
#include "render/filter.h"
#include "render/gainctrl.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/pass_stats.h"
#include "render/ogl_util.h"
#include "render/shader.h"
#include "render/shadow.h"
#include "render/sprite.h"

namespace {
RenderPass rndpass{};
void (*pass_observer)(int) = nullptr;
const char* kFile = "src/rndpass";

// The ids index arrays of ten, so -1 or 10 would reach outside them.
bool valid_id(int id) { return id >= RP_PASSID_START && id <= RP_PASSID_END; }

void begin_2d() {
  set_camera_transform(1);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
}

// Sets the fixed state the 3D passes start from; it does not restore what was set before
// begin_2d(), so fog and lighting come out enabled even if they were off.
void end_2d() {
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glEnable(GL_LIGHTING);
}

bool dof_clamp() { return render_env().scene_dof_clamp(); }

void pass_shadowmap() {
  assign_shadowmap();
  for (int id = 0; id < 3; ++id) {
    // A map that does not begin is skipped together with its end call. The object lists are found
    // by adding the id, so map 2 draws OBJPUT_SHADOWMAP1 + 2 and the three list values must stay
    // consecutive.
    if (!bgn_make_shadowmap(id)) continue;
    set_scene_env();
    disp_object(ObjType(OBJPUT_SHADOWMAP1 + id));
    unbind_shader();
    end_make_shadowmap(id);
  }
  ogl_error_trace(kFile, 175);
}

void pass_watersurface() {
  // Leaving before the target changes keeps the water texture as it was.
  if (!render_env().scene_env()->etc.water_rendering_flag) return;
  ogl_set_render_target(ogl_get_static_render_texture(STREND_TEXTURE_WATER_SURFACE));
  ColorV bg;
  get_background_color(&bg);
  // glClear obeys the colour mask, so alpha must be writable here for the 0.125 to reach the
  // texture. It is masked again right after, which keeps later drawing from replacing that value.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(bg.r, bg.g, bg.b, 0.125f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // The mirror camera flips the winding.
  glFrontFace(GL_CW);
  set_scene_env();
  set_camera_transform(3);
  render_env().bind_cloud_shadow();
  // With depth clamping on, geometry beyond the near and far planes is not clipped away, so the
  // background is not cut off by them. The other objects get this only while scene_dof_clamp()
  // asks for it.
  glEnable(GL_DEPTH_CLAMP_NV);
  disp_object(OBJPUT_BACKGROUND);
  glDisable(GL_DEPTH_CLAMP_NV);
  bool clamp = dof_clamp();
  if (clamp) glEnable(GL_DEPTH_CLAMP_NV);
  disp_object(OBJPUT_WATERSURFACE);
  if (clamp) glDisable(GL_DEPTH_CLAMP_NV);
  unbind_shader();
  render_env().unbind_cloud_shadow();
  // Back to the usual winding, or culling in later passes would drop the wrong faces.
  glFrontFace(GL_CCW);
  ogl_set_render_target(nullptr);
  ogl_error_trace(kFile, 230);
}

void pass_bgn_screen() {
  ogl_set_render_target(ogl_get_static_render_texture(STREND_TEXTURE_SCREEN));
  ColorV bg;
  get_background_color(&bg);
  glClearColor(bg.r, bg.g, bg.b, bg.a);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The 3D passes do not write alpha.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  ogl_error_trace(kFile, 248);
}

void pass_sprite_bg() {
  begin_2d();
  flush_sprite(1);
  end_2d();
  ogl_error_trace(kFile, 256);
}

void pass_all_3d() {
  glFrontFace(GL_CCW);
  set_scene_env();
  ogl_clear_framebuffer_texture();
  set_camera_transform(8);
  RenderTextureP water = ogl_get_static_render_texture(STREND_TEXTURE_WATER_SURFACE);
  glActiveTexture(GL_TEXTURE6);
  // The parameters below go to the texture bound on the active unit, so the bind has to precede
  // them. Without a water texture, name 0 is bound.
  glBindTexture(GL_TEXTURE_2D, water ? water->tex.glid : 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glActiveTexture(GL_TEXTURE0);
  bind_shadow();
  render_env().bind_cloud_shadow();
  glEnable(GL_DEPTH_CLAMP_NV);
  disp_object(OBJPUT_BACKGROUND);
  glDisable(GL_DEPTH_CLAMP_NV);
  bool clamp = dof_clamp();
  if (clamp) glEnable(GL_DEPTH_CLAMP_NV);
  disp_object(OBJPUT_NORMAL);
  disp_object(OBJPUT_HDR_EXTENSION);
  disp_object(OBJPUT_FOREGROUND);
  if (clamp) glDisable(GL_DEPTH_CLAMP_NV);
  unbind_shader();
  render_env().unbind_cloud_shadow();
  unbind_shadow();
  // Unbound so that the water texture is not still set for sampling when pass_watersurface() next
  // renders into it.
  glActiveTexture(GL_TEXTURE6);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  ogl_error_trace(kFile, 300);
}

void pass_particle() {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  render_env().draw_particles();
  // Ends the alpha mask that pass_bgn_screen() set for the 3D passes.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ogl_error_trace(kFile, 310);
}

void pass_end_screen() {
  ogl_update_static_depth_buffer();
  ogl_set_render_target(nullptr);
  ctrl_gain();
  ogl_error_trace(kFile, 318);
}

void pass_postprocess() {
  begin_2d();
  exec_filter();
  end_2d();
  ogl_error_trace(kFile, 326);
}

// These sprites are drawn after exec_filter() has run, so the filter does not touch them, unlike
// those of pass_sprite_bg().
void pass_sprite_fg() {
  begin_2d();
  flush_sprite(0);
  end_2d();
  ogl_error_trace(kFile, 334);
}

void pass_debug_print() {
  begin_2d();
  flush_dbprint_buffer();
  end_2d();
  ogl_error_trace(kFile, 342);
}

void draw_pass(int id) {
  switch (id) {
    case RP_PASSID_SHADOWMAP:
      pass_shadowmap();
      break;
    case RP_PASSID_WATERSURFACE:
      pass_watersurface();
      break;
    case RP_PASSID_BGN_SCREEN:
      pass_bgn_screen();
      break;
    case RP_PASSID_SPRITE_BG:
      pass_sprite_bg();
      break;
    case RP_PASSID_ALL_3D:
      pass_all_3d();
      break;
    case RP_PASSID_PARTICLE:
      pass_particle();
      break;
    case RP_PASSID_END_SCREEN:
      pass_end_screen();
      break;
    case RP_PASSID_POSTPROCESS:
      pass_postprocess();
      break;
    case RP_PASSID_SPRITE_FG:
      pass_sprite_fg();
      break;
    case RP_PASSID_DEBUG_PRINT:
      pass_debug_print();
      break;
    default:
      break;
  }
}

void end_pass(int id) {
  // Read before any fence wait, so it covers issuing the pass's calls but not the GPU finishing
  // them.
  rndpass.pass_cpu_time[id] = get_cpu_elapsed(rndpass.time_begin);
  if (rndpass.flg_sync_gpu) {
    GLuint f = rndpass.fence[id];
    // The fence set before the pass is waited out first; the second one, set behind the pass's
    // commands, then measures how long the GPU still needs. If issuing takes 2 units and the GPU
    // is done 5 units later, the CPU time is 2 and the GPU time 5.
    if (platform::gl_is_fence(f)) platform::gl_finish_fence(f);
    u32 t = get_cpu_timer();
    platform::gl_set_fence(f);
    platform::gl_finish_fence(f);
    rndpass.pass_gpu_time[id] = get_cpu_elapsed(t);
  } else {
    rndpass.pass_gpu_time[id] = 0;
  }
  ogl_error_trace(kFile, 120);
}
}  // namespace

void rndpass_init() {
  // The reset also drops the fence names held, so rndpass_finish() must run before a second init.
  // A GL context has to be current for making the new ones.
  rndpass = RenderPass{};
  for (bool& sw : rndpass.pass_sw) sw = true;
  rndpass.flg_sync_gpu = false;
  rndpass.flg_fsaa = false;
  rndpass.time_begin = 0;
  init_shadow();
  platform::gl_gen_fences(RP_PASSID_NUM, rndpass.fence);
  ogl_error_trace(kFile, 60);
}

void rndpass_finish() {
  platform::gl_delete_fences(RP_PASSID_NUM, rndpass.fence);
  for (GLuint& f : rndpass.fence) f = 0;
  // The times of a finished renderer are of no pass that will run.
  for (u32& t : rndpass.pass_cpu_time) t = 0;
  for (u32& t : rndpass.pass_gpu_time) t = 0;
  finish_shadow();
}

void rndpass_set_sync_gpu(bool sw) { rndpass.flg_sync_gpu = sw; }
bool rndpass_get_sync_gpu() { return rndpass.flg_sync_gpu; }

void rndpass_set_pass_sw(int id, bool sw) {
  if (valid_id(id)) rndpass.pass_sw[id] = sw;
}

bool rndpass_get_pass_sw(int id) { return valid_id(id) && rndpass.pass_sw[id]; }

// Gives the times of the pass's last run, or zeros if it was switched off then. Either pointer may
// be null. Without GPU sync the sum is the CPU time alone.
u32 rndpass_get_pass_time(int id, u32* cpu_time, u32* gpu_time) {
  u32 cpu = valid_id(id) ? rndpass.pass_cpu_time[id] : 0;
  u32 gpu = valid_id(id) ? rndpass.pass_gpu_time[id] : 0;
  if (cpu_time) *cpu_time = cpu;
  if (gpu_time) *gpu_time = gpu;
  return cpu + gpu;
}

void rndpass_set_fsaa(bool sw) { rndpass.flg_fsaa = sw; }
bool rndpass_get_fsaa() { return rndpass.flg_fsaa; }

void rndpass_set_pass_observer(void (*fn)(int)) { pass_observer = fn; }

void rndpass_render_all_pass() {
  for (int id = RP_PASSID_START; id <= RP_PASSID_END; ++id) rndpass_render_single_pass(id);
}

void rndpass_render_single_pass(int id) {
  if (!valid_id(id)) return;
  if (!rndpass.pass_sw[id]) {
    // Cleared so that a pass switched off does not go on showing its last times.
    rndpass.pass_cpu_time[id] = 0;
    rndpass.pass_gpu_time[id] = 0;
  } else {
    if (rndpass.flg_sync_gpu) {
      // Empties the GPU's queue, so that work left from earlier passes is not counted in this
      // one's time.
      glFinish();
      platform::gl_set_fence(rndpass.fence[id]);
    }
    rndpass.time_begin = get_cpu_timer();
    ogl_error_trace(kFile, 100);
    // The timer is already running, so time spent in the observer counts towards the pass.
    if (pass_observer) pass_observer(id);
    pass_stats_begin_pass(id);
    draw_pass(id);
    pass_stats_end_pass(id);
    end_pass(id);
  }
  ogl_error_trace(kFile, 125);
}
