// The effect test ("EFC TEST"): plays one effect of the effect library at the
// world origin, endlessly, under the debug camera. A two-line menu picks the
// type and the kind within it; a change, or missile, restarts the effect.
// Smoke kinds are fed from fixed emitter presets, so a kind made of many
// emitters is seen whole.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"
#include "effect/smoke.h"

enum tag_EfcTestMode : i32 {
  EFC_TEST_MODE_INIT = 0,
  EFC_TEST_MODE_IDLE = 1,
  EFC_TEST_MODE_QUIT = 2,
};

enum tag_EfcTestType : i32 {
  EFC_TEST_TYPE_SMOKE,
  EFC_TEST_TYPE_CLOUD,
  EFC_TEST_TYPE_LENSFLARE,
  EFC_TEST_TYPE_EXPREF,
  EFC_TEST_TYPE_IMPACT,
  EFC_TEST_TYPE_ANTIAIR,
  EFC_TEST_TYPE_EXPLOSION,
  EFC_TEST_TYPE_MAX,
};

enum : int { EFCTEST_EX_MAX = 48, EFCTEST_EMITTER_MAX = EFCTEST_EX_MAX + 1 };

// One emitter of a smoke preset; inr is the carrier's velocity, given once at
// creation; intval the frames between two feeds.
struct DbgSmokeParam {
  Vector3f pos, vel, inr;
  u32 intval;
  u32 flag;  // EfcSmokeParamFlag
};
struct DbgSmokeParamTbl {
  const DbgSmokeParam* param;
  int num;
};
// The preset of a smoke kind (none outside the kinds).
DbgSmokeParamTbl efctest_smoke_preset(int kind);

struct tag_EfcTest {
  u32 flag;
  tag_EfcTestMode mode;
  bool skip_sel_flag;
  Vector3f cam_pos, cam_int, cam_ang;
  float dist;
  i32 menu_index;  // 0 the type line, 1 the kind line
  i32 type_index, type_index_old;
  i32 kind_index, kind_index_old;
  EfHd efhd;
  EfHd efhd_ex[EFCTEST_EX_MAX];
  i32 smk_intval[EFCTEST_EMITTER_MAX];  // frames until each emitter's next feed
  Vector3f interest;                    // the camera's interest point last seen
  bool disp_grid_flag;
};
typedef tag_EfcTest EfcTest;

void start_efctest();

int efctest_kind_max(int type);
const char* efctest_type_name(int type);
const char* efctest_kind_name(int type, int kind);

// The smoke calls of the test, one table that tests replace with a recorder.
struct EfcTestEnv {
  EfHd (*smoke_create)(EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p);
  bool (*smoke_update)(EfHd h, const EfcSmokeParam* p);
  bool (*smoke_set_inertia)(EfHd h, const Vector3f* inertia);
  void (*close)(EfHd& h);
};
// Null restores the real table.
void set_efctest_env(const EfcTestEnv* env);
