// The scene environment task: the one current environment the frame renders
// with, a working copy of the record chosen for the main mode and stage,
// blended between two stages' records while the game changes stage.
#pragma once
#include "core/types.h"
#include "render/light.h"
#include "stage/scnenv_data.h"

typedef struct tag_CurScnEnv {
  ScnEnvID id;         // the record last copied; -1 before the first choice
  const ScnEnv* adr;   // that record in the constant tables
  ScnEnv data;         // the working copy readers get
} CurScnEnv;

struct ScnEnvWork {
  CurScnEnv current;
  CurScnEnv current_backup;  // taken whenever current is refreshed or blended
  float duration;            // not read
  bool fog_fit_flag;
  float fog_fit_ratio;
};

void entry_task_scnenv();
void init_scnenv();
void ctrl_scnenv(void* work = nullptr);
// The working copy (never null); the id of its record through id when given.
// It changes only inside ctrl_scnenv.
ScnEnv* get_scnenv_param(ScnEnvID* id = nullptr);
// Pulls the fog towards 0..1000 by ratio in the game mode; off below 1e-5.
void set_scnenv_fog_fit(float ratio);
// Rebuilds the light list of curr as prev's and next's blended by ratio.
void interpolate_scnenv_light(ScnEnv* curr, const ScnEnv* prev, const ScnEnv* next, float ratio);

// Requests lens flare 0 for this frame from the current environment's flare
// data (enabled or not): its source lies dist along the flare's direction,
// the default light's when the data follows the stage light and it exists.
void request_scnenv_lensflare(float dist);

// Test hook: installs env as the working copy under id (a null env restores
// the neutral environment). The game chooses records through set_scnenv_data.
void set_scnenv_param(const ScnEnv* env, ScnEnvID id = 0);
// The neutral environment: no fog, no scattering, unit intensities.
ScnEnv get_scnenv_default();
