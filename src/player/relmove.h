// Base relative move: once a frame, the velocity that each kind of object
// placed in the moving base frame adds to its base-relative position, for
// every stage type, from the frame's speed and the rule table.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum BaseRelmoveKind {
  BASE_RELMOVE_KIND_ENEMY = 0,
  BASE_RELMOVE_KIND_MSLPLY = 1,  // player missiles
  BASE_RELMOVE_KIND_MSLENM = 2,  // enemy missiles
  BASE_RELMOVE_KIND_BURST = 3,
  BASE_RELMOVE_KIND_EFFECT = 4,
  BASE_RELMOVE_KIND_COMMON = 5,
  BASE_RELMOVE_KIND_MAX = 6,
};

enum BaseRelmoveStage {
  BASE_RELMOVE_STAGE_SEA = 0,   // stages that are not absolute
  BASE_RELMOVE_STAGE_VLY = 1,   // absolute stages (the valleys)
  BASE_RELMOVE_STAGE_LAST = 2,  // stage id 19
  BASE_RELMOVE_STAGE_MAX = 3,
};

enum BaseRelmoveType {
  BASE_RELMOVE_TYPE_DEFAULT = 0,
  BASE_RELMOVE_TYPE_DELAY = 1,
  BASE_RELMOVE_TYPE_CONSTANT = 2,
  BASE_RELMOVE_TYPE_NONE = 3,
};

typedef struct tag_BaseRelmoveData {
  BaseRelmoveType type;
  float spd_cf[3];
  float constant;
  float delay;
} BaseRelmoveData;

typedef struct tag_BaseRelmove {
  const BaseRelmoveData* data;  // the rule used this frame
  Vector3f spd, spd_old;
  Vector3f acc, acc_old;  // held at zero
} BaseRelmove;

// Rules by stage type, by mode (0 normal, 1 KALDER mode) and by kind.
extern const BaseRelmoveData base_relmove_data[BASE_RELMOVE_STAGE_MAX][2][BASE_RELMOVE_KIND_MAX];

// Opens "BRMV" (priority 7) with the given task attributes.
void entry_task_base_relmove(u32 attr);
void init_base_relmove_task(void* work);
void ctrl_base_relmove_task(void* work);
// The velocity of a kind over the current stage's type (a bad kind gives zero).
void get_base_relmove_speed(BaseRelmoveKind kind, Vector3f* spd);
void get_base_relmove_speed(BaseRelmoveKind kind, BaseRelmoveStage stage, Vector3f* spd);
