/*
 * Runs a small mode machine over a table of effect types. A change of type or kind closes the
 * running effects and returns to the init mode, whose control calls the row's create function;
 * drawing in the idle mode calls the row's update function. The EfcTest work holds the handles:
 * efhd for the first or only effect, efhd_ex for the further emitters of a smoke preset. Smoke
 * calls and closing go through env, which can be swapped. The object sets loaded at start are
 * freed when the task is destroyed.
 */
#include "debug/dbg_efctest.h"

#include "camera/camera.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "effect/cloud.h"
#include "effect/efc_expref.h"
#include "effect/explosion.h"
#include "effect/particle.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/relmove.h"
#include "render/object.h"
#include "render/objset.h"
#include "stage/oso.h"
#include "stage/scnenv.h"

namespace {

// Each cast names the exact signature wanted, so an overloaded function resolves to the version
// the table's field can hold.
const EfcTestEnv kRealEnv = {
    static_cast<EfHd (*)(EfcSmokeType, EfcRelMatIndex, const EfcSmokeParam*)>(efc_smoke_create),
    static_cast<bool (*)(EfHd, const EfcSmokeParam*)>(efc_smoke_update),
    efc_smoke_set_inertia,
    efc_close,
};
// Never null, since set_efctest_env turns null into the real table. It is read at each call, so
// after a swap in mid-test, handles made through one table would be closed through the other.
const EfcTestEnv* env = &kRealEnv;

// Init loads and dest frees from this one list, which keeps the two in step. The smoke update
// draws its deck from OBJSET_KUB01.
const OBJSET_INDEX kSets[] = {OBJSET_OSO, OBJSET_EF, OBJSET_KUB01};

// Indexed by smoke kind, so the order must follow EfcSmokeType. One name too many fails to
// compile, but one too few leaves a null pointer at the end.
const char* const smoke_names[EFC_SMOKE_TYPE_MAX] = {
    "TEST",          "MSL",           "MSL_VLY",         "MSL_AUTH",     "MSL_AUTH2",
    "MSL_CM",        "MSL_CM2",       "MSL_CM3",         "MSL_CM_AUTH",  "NORMAL00",
    "SHIM_BOOST",    "SHIM_BOOST_HD", "SHIM_BOOST_AUTH", "SHIM_STG_DST", "SHIM_STG_VLC",
    "VAPOR",         "VAPOR_ENMY",    "VAPOR_AUTH",      "BLUR_RED",     "BLUR_GREEN",
    "BLUR_WHITE",    "POINT_RED",     "POINT_GREEN",     "POINT_WHITE",  "POINT_RED_D",
    "POINT_GREEN_D", "POINT_WHITE_D", "FLARE",           "GUN",          "SAND_SPLASH",
    "SPARK",         "SPARK_COLUMN",  "SPARK_BH",        "WATER_SPLASH", "ROCK_SPLASH",
    "DIRT_SPLASH",   "ICE_SPLASH",    "ANTIAIR",         "WATER_COLUMN", "WATER_BH",
    "DIRT_COLUMN",   "DIRT_BH",       "CONC_SPLASH",     "CONC_COLUMN",  "CONC_BH",
    "EXPFIRE",       "EXPBSMK",       "EXPBLGT",         "EXPNOVA",      "EXPFIRE2",
    "DMGSMK",        "DMGFIRE",       "JETSMK",          "CATSMK",       "CATSMK2",
    "CV_SPLASH",     "CV_SPLASH2",    "SPARK_PTCL",      "SPARK_BLUR",   "ERPSMK",
    "CHMFIRE",       "CHMSMK",        "UNDCLD",          "VAPOR2",       "FRGSMK",
    "FRGFIRE",       "EXPFIRE_AU",    "EXPBSMK_AU",      "EXPBLGT_AU",   "FRGSMK_AU",
    "BATFIRE",       "EXPFIRE_SAND",  "TIRESMK",         "BURSTFIRE",    "BURSTSPRK",
    "BURSTNOVA",     "BURSTBLGT",     "LANDSPARK",       "EXPFIRE3",     "EXPBLGT2",
    "SPARK_B",       "EXPFIRE_B",     "EXPBSMK_B",       "EXPBLGT_B",    "EXPNOVA_B",
    "EXPFIRE2_B",    "FRGSMK_B",      "FRGFIRE_B",       "EXPFIRE3_B",   "EXPBLGT2_B",
};
// This list and those below take their length from their names, and that length becomes the number
// of kinds in the menu. A name added here therefore also makes a new kind number reach the create
// function.
const char* const cloud_names[] = {"TEST",       "NORMAL00",    "STG_CLOUD",  "STG_MOUNT",
                                   "CNCT_CLOUD", "CNCT_VALLEY", "STG_CLD02A", "STG_CLD02B"};
const char* const lensflare_names[] = {"DEFAULT", "DEFAULT2"};
const char* const expref_names[] = {"DEFAULT", "EXPLODE"};
const char* const impact_names[] = {"SAND00",  "SAND01",  "WATER00", "WATER01", "SPARK00", "SPARK01",
                                    "SPARK02", "SPARK03", "SPARK04", "ROCK00",  "DIRT00",  "DIRT01",
                                    "ICE00",   "ICE01",   "CONC00",  "CONC01"};
const char* const antiair_names[] = {"EXP00", "FIRE00", "SPARK00"};
const char* const explosion_names[] = {
    "EXP",         "EXP2",        "EXP3",        "EXP4",        "EXP_AA",      "EXP_AC",     "EXP_AC2",
    "EXP_AC3",     "EXP_GRD",     "EXP_GRD2",    "EXP_GRD3",    "EXP_BATFIRE", "EXP_SAND00", "EXP_SAND01",
    "EXP_WATER00", "EXP_WATER01", "EXP_GLITZ00", "EXP_GLITZ01", "EXP_BURST00"};

// ---- Per type: create returns the effect's handle; update runs every frame.

DbgSmokeParamTbl preset(const EfcTest* w) { return efctest_smoke_preset(w->kind_index); }

// The result points into p, so p must outlive it. Callers pass entries of the static preset
// arrays, not temporaries.
EfcSmokeParam feed(const DbgSmokeParam& p) {
  EfcSmokeParam s{};
  s.pos = &p.pos;
  s.vel = &p.vel;
  s.flag.w = p.flag;
  return s;
}

// Emitter 0 lives in efhd and emitter i in efhd_ex[i - 1], so 48 extra slots make room for 49
// emitters.
EfHd& emitter(EfcTest* w, int i) { return i == 0 ? w->efhd : w->efhd_ex[i - 1]; }

EfHd create_efc_test_smoke(EfcTest* w) {
  const DbgSmokeParamTbl t = preset(w);
  // The second bound keeps a larger preset from running past the handle and interval arrays;
  // update uses the same pair of bounds.
  for (int i = 0; i < t.num && i < EFCTEST_EMITTER_MAX; ++i) {
    const EfcSmokeParam s = feed(t.param[i]);
    EfHd h = env->smoke_create(EfcSmokeType(w->kind_index), EFC_RELMAT_NONE, &s);
    env->smoke_set_inertia(h, &t.param[i].inr);
    emitter(w, i) = h;
    w->smk_intval[i] = i32(t.param[i].intval);
  }
  // The init mode assigns the result to efhd, so returning efhd itself leaves emitter 0 in place.
  return w->efhd;
}

void update_efc_test_smoke(EfcTest* w) {
  // The range covers CATSMK, CATSMK2, CV_SPLASH and CV_SPLASH2, and relies on these kinds staying
  // next to each other.
  if (w->kind_index >= EFC_SMOKE_TYPE_CATSMK && w->kind_index <= EFC_SMOKE_TYPE_CV_SPLASH2) {
    // The deck the carrier smokes sit on.
    prj_push_unit_matrix();
    prj_apply_matrix_to_gl();
    put_obj(make_objid(OBJSET_KUB01, 0));
    put_obj(make_objid(OBJSET_KUB01, 8));
    prj_pop_matrix();
  }
  const DbgSmokeParamTbl t = preset(w);
  for (int i = 0; i < t.num && i < EFCTEST_EMITTER_MAX; ++i) {
    // With intval 3 the counter falls 3, 2, 1, 0 over three frames and the fourth frame feeds and
    // reloads it. With intval 0 the emitter is fed every frame.
    if (w->smk_intval[i] > 0) {
      --w->smk_intval[i];
      continue;
    }
    const EfcSmokeParam s = feed(t.param[i]);
    env->smoke_update(emitter(w, i), &s);
    w->smk_intval[i] = i32(t.param[i].intval);
  }
}

EfHd create_efc_test_cloud(EfcTest* w) {
  const EfcCloudParam p{};
  return efc_cloud_create(EfcCloudType(w->kind_index), EFC_RELMAT_NONE, &p);
}

// The flare's source far along the environment's flare direction.
void update_efc_test_lensflare(EfcTest*) { request_scnenv_lensflare(100000.0f); }

EfHd create_efc_test_expref(EfcTest* w) {
  Vector3f pos(0, 10, 0);
  const EfcExprefParam p{&pos, nullptr, nullptr, nullptr};
  return efc_expref_create(w->kind_index, EFC_RELMAT_NONE, &p);
}
// Replaces the effect as soon as it reports finished. Rows without an update function are not
// renewed this way and wait for missile or a menu change.
void update_efc_test_expref(EfcTest* w) {
  if (efc_is_finished(w->efhd)) w->efhd = create_efc_test_expref(w);
}

EfHd create_efc_test_impact(EfcTest* w) {
  Vector3f pos(0, 0, 0), dir(0, 1, 0);
  return efc_set_impact(EfcImpactType(w->kind_index), EfcImpactParam{&pos, &dir, nullptr, 0});
}

EfHd create_efc_test_antiair(EfcTest* w) { return efc_set_antiair(w->kind_index); }

EfHd create_efc_test_explosion(EfcTest* w) {
  // Only EXP_BATFIRE is given a speed, 10 along negative z; the other kinds start at rest.
  const Vector3f spd =
      w->kind_index == EFC_EXPLOSION_TYPE_EXP_BATFIRE ? Vector3f(0, 0, -10) : Vector3f(0, 0, 0);
  return efc_set_explosion(EfcExplosionType(w->kind_index), Vector3f(0, 0, 0), spd);
}

// One row per tag_EfcTestType value, in the same order. Either function may be null, and callers
// test for it: LENSFLARE has no create because it is requested again each frame, and CLOUD has no
// update because nothing is fed to it.
struct TypeRow {
  const char* name;
  int kinds;
  const char* const* kind_names;
  EfHd (*create)(EfcTest*);
  void (*update)(EfcTest*);
};
// Expands to two initialisers, the count and the array, which fill kinds and kind_names;
// cloud_names gives 8. It needs a real array, as sizeof on a pointer would give a wrong count.
#define KINDS(a) int(sizeof a / sizeof *a), a
const TypeRow type_tbl[EFC_TEST_TYPE_MAX] = {
    {"SMOKE", KINDS(smoke_names), create_efc_test_smoke, update_efc_test_smoke},
    {"CLOUD", KINDS(cloud_names), create_efc_test_cloud, nullptr},
    {"LENSFLARE", KINDS(lensflare_names), nullptr, update_efc_test_lensflare},
    {"EXPREF", KINDS(expref_names), create_efc_test_expref, update_efc_test_expref},
    {"IMPACT", KINDS(impact_names), create_efc_test_impact, nullptr},
    {"ANTIAIR", KINDS(antiair_names), create_efc_test_antiair, nullptr},
    {"EXPLOSION", KINDS(explosion_names), create_efc_test_explosion, nullptr},
};
#undef KINDS

const TypeRow& row(const EfcTest* w) { return type_tbl[w->type_index]; }

// Goes through all the extra slots instead of the preset's count, because on a menu change
// kind_index already names the new kind by the time this runs.
void close_effects(EfcTest* w) {
  if (w->efhd) env->close(w->efhd);
  for (EfHd& h : w->efhd_ex)
    if (h) env->close(h);
}

// The handles are closed first, while the effect task they belong to still exists; closing the
// children ends that task.
void quit(EfcTest* w) {
  close_effects(w);
  close_task_child(get_task_current());
  close_task_myself();
}

// ---- Modes: each control function returns the next mode.

tag_EfcTestMode ctrl_efc_test_mode_init(EfcTest* w) {
  // Control stores the returned mode before drawing reads it, so drawing that follows this call
  // already uses the idle mode.
  if (row(w).create) w->efhd = row(w).create(w);
  return EFC_TEST_MODE_IDLE;
}

// The menu keys count only with the stick near its centre.
bool menu_keys_live() {
  const float a0 = dbg_analog(0), a1 = dbg_analog(1);
  return a0 > -0.5f && a0 < 0.5f && a1 > -0.5f && a1 < 0.5f;
}

tag_EfcTestMode ctrl_efc_test_mode_idle(EfcTest* w) {
  if (menu_keys_live()) {
    if (dbg_trg(SW_DOWN))
      w->menu_index = dbg_step_wrap(w->menu_index, 1, 2);
    else if (dbg_trg(SW_UP))
      w->menu_index = dbg_step_wrap(w->menu_index, -1, 2);
    const int d = dbg_trg(SW_RIGHT) ? 1 : dbg_trg(SW_LEFT) ? -1 : 0;
    if (d && w->menu_index == 0) {
      w->type_index = dbg_step_wrap(w->type_index, d, EFC_TEST_TYPE_MAX);
      // The kind number carries over where the new type has it: SMOKE kind 3 becomes CLOUD kind 3,
      // but SMOKE kind 20 falls back to 0 because CLOUD has only 8 kinds. Without this the name
      // and create lookups would go out of range.
      if (w->kind_index >= row(w).kinds) w->kind_index = 0;
    } else if (d) {
      w->kind_index = dbg_step_wrap(w->kind_index, d, row(w).kinds);
    }
  }
  // The old effects are closed now and the new ones created at the next control call, when the
  // init mode runs. The old indices must be updated here, or the comparison would restart the
  // effect again and again.
  if (dbg_trg(SW_MISSILE) || w->type_index != w->type_index_old || w->kind_index != w->kind_index_old) {
    close_effects(w);
    w->type_index_old = w->type_index;
    w->kind_index_old = w->kind_index;
    return EFC_TEST_MODE_INIT;
  }
  if (dbg_trg(SW_START)) open_dbg_test_camera(w->cam_pos, w->cam_ang);
  if (dbg_trg(SW_PUSH5)) w->disp_grid_flag = !w->disp_grid_flag;
  if (check_input_debug_mode()) return EFC_TEST_MODE_QUIT;
  return EFC_TEST_MODE_IDLE;
}

tag_EfcTestMode ctrl_efc_test_mode_quit(EfcTest* w) {
  quit(w);
  return EFC_TEST_MODE_QUIT;
}

void disp_efc_test_mode_init(EfcTest*) {}

void disp_efc_test_mode_idle(EfcTest* w) {
  Vector3f v;
  // When the camera gives no interest point, the last one seen stays in use.
  if (get_camera_interest(&v)) w->interest = v;
  put_dbg_test_sphere(w->interest, 0.01f, 0xFFFFFFFF);
  if (w->disp_grid_flag) put_dbg_test_grid();
  if (row(w).update) row(w).update(w);
}

void disp_efc_test_mode_quit(EfcTest*) {}

// The table of these rows is indexed by tag_EfcTestMode, so its order must match the values 0, 1
// and 2.
struct ModeRow {
  tag_EfcTestMode (*ctrl)(EfcTest*);
  void (*disp)(EfcTest*);
};
const ModeRow mode_func_tbl[] = {
    {ctrl_efc_test_mode_init, disp_efc_test_mode_init},
    {ctrl_efc_test_mode_idle, disp_efc_test_mode_idle},
    {ctrl_efc_test_mode_quit, disp_efc_test_mode_quit},
};

// ---- The task.

void init_efctest(void* p) {
  EfcTest* w = static_cast<EfcTest*>(p);
  *w = EfcTest{};
  w->mode = EFC_TEST_MODE_INIT;
  w->cam_pos = dbg_test_cam_pos;
  w->cam_ang = dbg_test_cam_rot;
  open_dbg_test_camera(w->cam_pos, w->cam_ang);
  for (OBJSET_INDEX s : kSets) load_objset(s);
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_base_relmove(0);
  set_base_speed(Vector3f(0, 0, 0));
}

void ctrl_efctest(void* p) {
  EfcTest* w = static_cast<EfcTest*>(p);
  // This exit works in any mode. The return matters: after quit, the control of the init mode
  // would create a fresh effect.
  if (dbg_trg(SW_TEST)) {
    quit(w);
    return;
  }
  // Slow motion while the button is held.
  set_global_time_ratio(dbg_now(SW_PUSH4) ? 0.25f : 1.0f);
  w->mode = mode_func_tbl[w->mode].ctrl(w);
}

// The effects went with the effect task, a child closed before this.
void dest_efctest(void*) {
  for (OBJSET_INDEX s : kSets) free_objset(s);
  // The task may end while slow motion is held, so the global ratio has to be put back to normal
  // here.
  set_global_time_ratio(1.0f);
  close_debug_camera();
  end_dbg_test();
}

void disp_efctest(void* p) {
  EfcTest* w = static_cast<EfcTest*>(p);
  mode_func_tbl[w->mode].disp(w);
  db_locate(5, 4);
  db_printf("[EFFECT TEST]\n");
  db_locate(5, 5);
  db_printf("TYPE: %s\n", efctest_type_name(w->type_index));
  db_printf("KIND: %s\n", efctest_kind_name(w->type_index, w->kind_index));
  db_printf("\n");
  db_printf("frame:");
  // The two menu lines are printed from row 5, so menu_index 0 marks TYPE on row 5 and 1 marks
  // KIND on row 6.
  disp_dbg_test_mark(5, float(5 + w->menu_index));
}

}  // namespace

void start_efctest() {
  start_dbg_test<EfcTest>(fourcc("EFCT"), TASK_PRIO_06, DBGTEST_SINGLE, init_efctest, ctrl_efctest,
                          dest_efctest, disp_efctest);
}

int efctest_kind_max(int type) { return type >= 0 && type < EFC_TEST_TYPE_MAX ? type_tbl[type].kinds : 0; }

const char* efctest_type_name(int type) {
  return type >= 0 && type < EFC_TEST_TYPE_MAX ? type_tbl[type].name : "";
}

// A bad type has a kind maximum of 0, so no kind passes the test and type_tbl is not indexed.
const char* efctest_kind_name(int type, int kind) {
  return kind >= 0 && kind < efctest_kind_max(type) ? type_tbl[type].kind_names[kind] : "";
}

void set_efctest_env(const EfcTestEnv* e) { env = e ? e : &kRealEnv; }
