// What the renderer asks of the layers above it: the JVS request and answer
// around the frame, the scene environment it draws with, the player it
// lights and shadows, KALDER for exposure, the stage objects whose break
// flashes the exposure, and the effects and cut-scene state drawn inside the
// render passes. The application installs one table at start-up
// (install_engine_env); until then every call answers as an empty scene
// would, so the renderer also runs alone.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/scnenv_record.h"

struct RenderEnv {
  void (*display_begin)();          // first thing of each display callback
  void (*idle)();                   // each idle callback
  void (*init_scene_env)();         // graphics start-up: the first environment
  const ScnEnv* (*scene_env)();     // the current environment (never null)
  int (*stage_id)();
  void (*player_position)(Vector3f* pos);  // this cabinet's seat
  void (*player_trip)(Vector3f* trip);
  bool (*kalder_mode)();
  // Stage objects by id (u32): playing its break, its bounds, matrix, time.
  bool (*oso_playing_dynamics)(u32 id);
  bool (*oso_bounds)(u32 id, Vector3f* center, float* radius);
  bool (*oso_matrix)(u32 id, Matrix4f* mat);
  float (*oso_dynamics_sec)(u32 id);
  void (*draw_particles)();          // the particle pass
  void (*bind_cloud_shadow)();
  void (*unbind_cloud_shadow)();
  bool (*objset_cloud_shadow)(int set);  // the set receives the cloud shadow
  bool (*scene_dof_clamp)();         // a cut-scene holds depth of field
};

// Installs env (copied); null puts the empty scene back.
void set_render_env(const RenderEnv* env);
const RenderEnv& render_env();
