/*
 * Works out how fast things of each kind should drift against the base speed. Once per task call
 * the whole table is rebuilt from get_base_speed and the rule rows, and the getters just read the
 * stored result. The set of rows follows the current seat's KALDER flag, the stage row is picked
 * at lookup time. A getter therefore returns the speed of the latest task run, and zero between
 * init and the first one.
 */
#include "player/relmove.h"

#include "core/task.h"
#include "mode/game.h"
#include "player/player.h"

namespace {
constexpr BaseRelmoveType D = BASE_RELMOVE_TYPE_DEFAULT;

BaseRelmove base_relmove[BASE_RELMOVE_STAGE_MAX][BASE_RELMOVE_KIND_MAX];

constexpr int kLastStageId = 19;

BaseRelmoveStage current_stage_type() {
  // Tested first, so the last stage gets its own row whatever is_stage_absolute says.
  if (get_stage_id() == kLastStageId) return BASE_RELMOVE_STAGE_LAST;
  return is_stage_absolute(-1) ? BASE_RELMOVE_STAGE_VLY : BASE_RELMOVE_STAGE_SEA;
}

// Turns a base speed into a drift. In x and z the factor is a share of the reversed base speed; in
// y it is taken from 1, so 0.75 keeps a quarter, 1 gives zero and 1.2 reverses a fifth. A base of
// (2, 4, -10) with factors (0.003, 0.75, 0) gives (-0.006, 1, 0).
Vector3f relative_speed(const BaseRelmoveData& r, const Vector3f& b) {
  const float* cf = r.spd_cf;
  switch (r.type) {
    case BASE_RELMOVE_TYPE_DEFAULT:
      return Vector3f(-b.x * cf[0], (1.0f - cf[1]) * b.y, -b.z * cf[2]);
    case BASE_RELMOVE_TYPE_DELAY: {
      Vector3f s(-b.x * cf[0], (1.0f - cf[1]) * b.y, -b.z * cf[2]);
      const float ls = s.length();
      const float lb = b.length();
      // When the two lengths differ by more than delay, the result is cut or stretched to length
      // delay, keeping its direction: lengths 10 and 4 with delay 1 give 1. The test on ls avoids
      // dividing by zero.
      if ((lb - ls > r.delay || ls - lb > r.delay) && ls > 0.0f) {
        const float k = r.delay / ls;
        s.x *= k, s.y *= k, s.z *= k;
      }
      return s;
    }
    case BASE_RELMOVE_TYPE_CONSTANT: {
      const float lb = b.length();
      // A base speed of zero has no direction to reverse, so the result is zero.
      if (lb <= 0.0f) return Vector3f(0.0f, 0.0f, 0.0f);
      // Length constant, pointing against the base speed, however fast that is.
      const float k = -r.constant / lb;
      return Vector3f(b.x * k, b.y * k, b.z * k);
    }
    default:
      return Vector3f(0.0f, 0.0f, 0.0f);
  }
}
}  // namespace

// Every rule is the default type with constant 0; delay 1 on the sea set's
// common rows. Columns: kinds ENEMY, MSLPLY, MSLENM, BURST, EFFECT, COMMON.
const BaseRelmoveData base_relmove_data[BASE_RELMOVE_STAGE_MAX][2][BASE_RELMOVE_KIND_MAX] = {
    {
        // SEA, normal
        {{D, {0.003f, 0.75f, 0.0f}, 0, 0},
         {D, {0.015f, 1.0f, 0.005f}, 0, 0},
         {D, {0.005f, 0.7f, 0.003f}, 0, 0},
         {D, {0.009f, 1.2f, 0.005f}, 0, 0},
         {D, {0.01f, 1.2f, 0.01f}, 0, 0},
         {D, {0.005f, 0.905f, 0.0f}, 0, 1}},
        // SEA, KALDER mode
        {{D, {0.0075f, 0.375f, 0.0f}, 0, 0},
         {D, {0.0375f, 0.5f, 0.00125f}, 0, 0},
         {D, {0.0125f, 0.35f, 0.00075f}, 0, 0},
         {D, {0.00375f, 0.6f, 0.00225f}, 0, 0},
         {D, {0.0125f, 0.6f, 0.004f}, 0, 0},
         {D, {0.00125f, 0.22625f, 0.0f}, 0, 1}},
    },
    {
        // VLY, normal
        {{D, {0.1f, 0.75f, 0.0f}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0}},
        // VLY, KALDER mode
        {{D, {0.1f, 0.75f, 0.0f}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {1, 1, 1}, 0, 0}},
    },
    {
        // LAST, normal
        {{D, {0.1f, 0.6f, 0.0f}, 0, 0},
         {D, {0.3f, 0.8f, 0.005f}, 0, 0},
         {D, {0.1f, 0.7f, 0.06f}, 0, 0},
         {D, {1, 1, 1}, 0, 0},
         {D, {0.2f, 1.0f, 0.2f}, 0, 0},
         {D, {1, 1, 1}, 0, 0}},
        // LAST, KALDER mode
        {{D, {0.25f, 0.25f, 0.0f}, 0, 0},
         {D, {0.75f, 0.4f, 0.00125f}, 0, 0},
         {D, {0.1875f, 0.25f, 0.015f}, 0, 0},
         {D, {0.25f, 0.25f, 0.25f}, 0, 0},
         {D, {0.1625f, 0.375f, 0.0625f}, 0, 0},
         {D, {0.25f, 0.25f, 0.25f}, 0, 0}},
    },
};

void entry_task_base_relmove(u32 attr) {
  THD t = open_user_task(fourcc("BRMV"), 0, TASK_PRIO_07);
  set_task_work(t, base_relmove);
  set_task_attribute(t, attr);
  // The init function clears the table before the control function fills it.
  set_task_func(t, init_base_relmove_task, ctrl_base_relmove_task, nullptr, nullptr);
}

void init_base_relmove_task(void*) {
  for (auto& row : base_relmove)
    for (BaseRelmove& e : row) e = BaseRelmove{};
}

// All 18 entries each frame, whatever the current stage.
void ctrl_base_relmove_task(void*) {
  // The choice is made anew each time, so entering or leaving KALDER changes the speeds at the
  // next run without a blend.
  const int m = get_player(-1)->flag.kalder ? 1 : 0;
  Vector3f b;
  get_base_speed(&b);
  for (int s = 0; s < BASE_RELMOVE_STAGE_MAX; ++s) {
    for (int k = 0; k < BASE_RELMOVE_KIND_MAX; ++k) {
      BaseRelmove& e = base_relmove[s][k];
      e.data = &base_relmove_data[s][m][k];
      // Saved before the overwrite, so spd_old holds the speed of the run before.
      e.spd_old = e.spd;
      e.spd = relative_speed(*e.data, b);
    }
  }
}

void get_base_relmove_speed(BaseRelmoveKind kind, Vector3f* spd) {
  get_base_relmove_speed(kind, current_stage_type(), spd);
}

void get_base_relmove_speed(BaseRelmoveKind kind, BaseRelmoveStage stage, Vector3f* spd) {
  if (!spd) return;
  // A kind or stage outside the table yields zero speed instead of reading past it; a null spd is
  // simply ignored.
  if (kind < 0 || kind >= BASE_RELMOVE_KIND_MAX || stage < 0 || stage >= BASE_RELMOVE_STAGE_MAX) {
    *spd = Vector3f(0.0f, 0.0f, 0.0f);
    return;
  }
  *spd = base_relmove[stage][kind].spd;
}
