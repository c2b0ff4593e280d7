/*
 * Fills one table of callbacks through which the renderer reaches arcade, stage, player, particle
 * and auto-scene code, hands it to set_render_env, and gives bookkeeping its game-aborted query.
 * Functions whose signature fits are assigned directly; the lambdas adapt a result or argument
 * type.
 */
#include "app/engine_env.h"

#include "effect/effect.h"
#include "effect/particle.h"
#include "io/arcade.h"
#include "io/bookkeep.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player.h"
#include "render/render_env.h"
#include "scene/autoscene.h"
#include "stage/oso.h"
#include "stage/scnenv.h"

void install_engine_env() {
  // The braces matter: a member without an initialiser starts as null, so an entry left unassigned
  // is not garbage.
  RenderEnv e{};
  e.display_begin = [] { ctrl_arcade(); };
  e.idle = [] { idle_arcade(); };
  e.init_scene_env = init_scnenv;
  e.scene_env = [] { return static_cast<const ScnEnv*>(get_scnenv_param()); };
  e.stage_id = get_stage_id;
  e.player_position = [](Vector3f* p) { get_player_position(p); };
  e.player_trip = get_player_trip;
  e.kalder_mode = is_player_kalder_mode;
  e.oso_playing_dynamics = [](u32 id) { return osoIsPlayDynamics(id) != 0; };
  e.oso_bounds = [](u32 id, Vector3f* c, float* r) { return osoGetCullingGlobal(id, c, r); };
  e.oso_matrix = [](u32 id, Matrix4f* m) { return osoGetMatrix(id, m); };
  e.oso_dynamics_sec = osoGetDynamicsSec;
  e.draw_particles = particle_exec;
  e.bind_cloud_shadow = bind_cloud_shadow;
  e.unbind_cloud_shadow = unbind_cloud_shadow;
  e.objset_cloud_shadow = check_objset_cloud_shadow;
  // The filter switch is asked only while an auto scene is active; otherwise the answer is false.
  e.scene_dof_clamp = [] { return is_autoscene_active() && get_autoscene_filter_dof_sw(); };
  set_render_env(&e);
  set_bookkeep_game_aborted_query(is_game_aborted);
}
