/*
 * Holds the one table of callbacks through which the renderer asks for scene state, starting with
 * stubs that answer for an empty scene.
 */
#include "render/render_env.h"

namespace {

const ScnEnv& empty_scene() {
  static const ScnEnv e = [] {
    ScnEnv s{};
    // The light list ends at the first LIGHT_ID_NON, so this one has no lights.
    s.lit[0].id = LIGHT_ID_NON;
    s.gain.i_base = s.gain.i_lambert = s.gain.i_specular = 1.0f;
    s.gain.i_scattering = s.gain.i_sky = s.gain.i_sea = 1.0f;
    return s;
  }();
  return e;
}

RenderEnv empty_env() {
  RenderEnv e{};
  e.display_begin = [] {};
  e.idle = [] {};
  e.init_scene_env = [] {};
  e.scene_env = [] { return &empty_scene(); };
  e.stage_id = [] { return 0; };
  e.player_position = [](Vector3f* p) { *p = Vector3f(0, 0, 0); };
  e.player_trip = [](Vector3f* t) { *t = Vector3f(0, 0, 0); };
  e.kalder_mode = [] { return false; };
  e.oso_playing_dynamics = [](u32) { return false; };
  e.oso_bounds = [](u32, Vector3f*, float*) { return false; };
  e.oso_matrix = [](u32, Matrix4f*) { return false; };
  e.oso_dynamics_sec = [](u32) { return 0.0f; };
  e.draw_particles = [] {};
  e.bind_cloud_shadow = [] {};
  e.unbind_cloud_shadow = [] {};
  e.objset_cloud_shadow = [](int) { return false; };
  e.scene_dof_clamp = [] { return false; };
  return e;
}

// Function-local: the game may install its table from a static initialiser.
RenderEnv& current() {
  static RenderEnv e = empty_env();
  return e;
}

}  // namespace

// The table is replaced whole: an entry left null in env stays null, and callers such as
// pass_all_3d() call theirs unchecked.
void set_render_env(const RenderEnv* env) { current() = env ? *env : empty_env(); }

const RenderEnv& render_env() { return current(); }
