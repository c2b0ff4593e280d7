// The per-scene hooks: the carrier deck, paint schemes and shadows, text and
// ending overlays, ending model timelines, the camera-following object and
// the ranking board's aircraft.
#include <cstring>
#include <new>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/namedb.h"
#include "effect/effect.h"
#include "io/backup.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/aircraft.h"
#include "player/player_query.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/shadow.h"
#include "scene/as_func.h"
#include "stage/scene.h"
#include "stage/scnenv_data.h"

namespace {

// ---- Services.

int real_timezone() { return get_scnenv_timezone(MAIN_MODE_GAME, get_scene_stage_id()); }
EfHd real_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag) {
  return efc_set_oso_mat(oso, mat, flag);
}
EfHd real_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag) {
  return efc_set_oso_pos(oso, pos, flag);
}
EfHd real_smoke_create(EfcSmokeType t, EfcRelMatIndex rel, const EfcSmokeParam* p) {
  return efc_smoke_create(t, rel, p);
}
bool real_smoke_update(EfHd h, const EfcSmokeParam* p) { return efc_smoke_update(h, p); }
// efc_update_param takes either separate pointers or one list, and each form has its own entry in
// the service table.
void real_update_param(EfHd h, int* ip, float* fp, Matrix4f* mp) { efc_update_param(h, ip, fp, mp); }
void real_map_size(u32 size) { set_shadow_map_size(size); }
void real_update_param_list(EfHd h, void* const* p) { efc_update_param(h, p); }

// Entries are matched to the AsHookEnv fields by position. set_scene_independ and
// set_shadow_softedge both take a bool, so swapping those two would still compile.
const AsHookEnv kDefaultEnv = {
    push_scene,
    pop_scene,
    set_scene_independ,
    real_timezone,
    real_smoke_create,
    real_smoke_update,
    efc_smoke_set_inertia,
    efc_smoke_delete,
    efc_exec_ctrl_effect,
    real_oso_mat,
    real_oso_pos,
    real_update_param,
    efc_close,
    set_base_speed,
    set_shadow_softedge,
    set_shadow_softedge_id,
    set_shadow_ground_height,
    real_map_size,
    as_sub_set_object_shadow_map,
    real_update_param_list,
};
const AsHookEnv* g_env = &kDefaultEnv;
const AsHookEnv& env() { return *g_env; }

// A hook pops only what a hook pushed: an init that skipped its push (no
// work) and the carrier endings, whose exit pops and then runs the carrier
// exit that pops as well, stay balanced.
int g_pushed = 0;

void hook_push(int stage) {
  env().push_scene(stage);
  ++g_pushed;
}

void hook_pop() {
  // Exit hooks call this even when their init returned before pushing, so a pop with nothing
  // outstanding is ignored.
  if (g_pushed <= 0) return;
  --g_pushed;
  env().pop_scene();
}

int scene_frame(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  // The fraction is cut, so frame 360.9 reads as 360. A stale handle gives -1, which lies below
  // every frame range tested by the hooks.
  return a ? int(a->frame) : -1;
}

Matrix4f trs(const Vector3f& pos, const Vector3f& rot, float scl) {
  PrjMatrix m;
  m.setIdentity();
  m.mul_translate(pos);
  m.rotate_zyx(rot);
  m.mul_scale(scl, scl, scl);
  return m;
}

// ---- Carrier deck.

constexpr int kSteamRows = 33, kSplashes = 5, kPreRoll = 240, kSteamInterval = 3;

// Deck coordinates of one steam source. The height is the same for all rows and comes from kDeckY,
// and cv_frame places the whole set in the world.
struct SteamRow {
  float x, z;
};
const SteamRow kSteam[kSteamRows] = {
    {7.3f, -159.459f},  {8.0f, -150.0f},    {8.8f, -140.119f},  {9.4f, -130.018f},  {10.0f, -120.663f},
    {10.6f, -110.936f}, {11.2f, -100.068f}, {11.8f, -90.067f},  {12.4f, -80.021f},  {-8.3f, -159.502f},
    {-8.3f, -150.002f}, {-8.3f, -140.119f}, {-8.3f, -130.018f}, {-8.2f, -120.663f}, {-8.2f, -110.936f},
    {-8.1f, -100.068f}, {-8.1f, -90.067f},  {-8.0f, -80.021f},  {-28.6f, -59.225f}, {-27.4f, -50.5f},
    {-26.1f, -40.493f}, {-24.9f, -31.033f}, {-23.0f, -18.5f},   {-21.4f, -6.556f},  {-19.3f, 8.744f},
    {-17.7f, 20.5f},    {-30.0f, -49.0f},   {-30.0f, -40.493f}, {-30.0f, -31.033f}, {-30.0f, -18.5f},
    {-30.0f, -6.556f},  {-30.0f, 8.744f},   {-30.0f, 20.5f},
};
constexpr float kDeckY = 22.5f;

// Start position, velocity and inertia of one splash. Unlike the steam, these are passed without a
// matrix, so cv_frame does not move them.
struct SplashRow {
  Vector3f pos, vel, inr;
};
const SplashRow kSplash[kSplashes] = {
    {{2, 2, -154}, {0.15f, 0, 0}, {0, 0, 0.7f}}, {{-2, 2, -154}, {-0.15f, 0, 0}, {0, 0, 0.7f}},
    {{2, 2, -154}, {0.15f, 0, 0}, {0, 0, 1.0f}}, {{-2, 2, -154}, {-0.15f, 0, 0}, {0, 0, 1.0f}},
    {{0, 2, -155}, {0, 0, 0}, {0, 0, 0.2f}},
};

// This state is global and not part of a scene's work area, which the carrier scenes with overlays
// use for OverlayWork. Two carrier scenes running at once would therefore share and overwrite
// these handles.
struct CarrierDeck {
  EfHd steam[kSteamRows], bow, splash[kSplashes];
  EfcSmokeType steam_type, splash_type;
  // Steps left before the steam is fed again; 0 means feed on this step.
  int interval;
};
CarrierDeck g_cv;

// 1.5708 radians is a quarter turn about the y axis.
Matrix4f cv_frame() { return trs(Vector3f(37.289f, 0, 13.657f), Vector3f(0, 1.5708f, 0), 1); }

EfcSmokeParam steam_param(const Vector3f* pos, const Matrix4f* mat) {
  // The parameter block holds pointers, not copies. The velocity is static so that it outlives
  // this function, while pos and mat must stay alive in the caller until the block has been used.
  static const Vector3f kVel(0, 0, 0);
  EfcSmokeParam p{};
  p.pos = pos;
  p.vel = &kVel;
  p.mat = mat;
  return p;
}

void feed_steam(const Matrix4f& m) {
  for (int i = 0; i < kSteamRows; ++i) {
    const Vector3f pos(kSteam[i].x, kDeckY, kSteam[i].z);
    const EfcSmokeParam p = steam_param(&pos, &m);
    env().smoke_update(g_cv.steam[i], &p);
  }
}

void as_init_cv_effect() {
  // The timezone is read once here, so the chosen smoke types stay fixed until the next init.
  const bool twilight = env().timezone() == SCN_ENV_TIMEZONE_TWILIGHT;
  g_cv.steam_type = twilight ? EFC_SMOKE_TYPE_CATSMK2 : EFC_SMOKE_TYPE_CATSMK;
  g_cv.splash_type = twilight ? EFC_SMOKE_TYPE_CV_SPLASH2 : EFC_SMOKE_TYPE_CV_SPLASH;
  const OSONAME bow = twilight ? 0x22C0000 : 0x2110000;
  g_cv.interval = kSteamInterval;
  const Matrix4f m = cv_frame();
  const Vector3f steam_inr(0, 0, 0.1f);
  for (int i = 0; i < kSteamRows; ++i) {
    const Vector3f pos(kSteam[i].x, kDeckY, kSteam[i].z);
    const EfcSmokeParam p = steam_param(&pos, &m);
    EfHd h = env().smoke_create(g_cv.steam_type, EFC_RELMAT_NONE, &p);
    env().smoke_set_inertia(h, &steam_inr);
    // Run ahead so the deck is already steaming at the first frame; the
    // feeding counter runs on across the rows.
    for (int n = 0; n < kPreRoll; ++n) {
      env().exec_ctrl(h);
      // Counting 3, 2, 1, 0 feeds the row on every fourth step. The 240 steps give 60 feeds and
      // leave the counter at 3 again, so each row starts in the same phase.
      if (g_cv.interval == 0) {
        env().smoke_update(h, &p);
        g_cv.interval = kSteamInterval;
      } else {
        --g_cv.interval;
      }
    }
    g_cv.steam[i] = h;
  }
  g_cv.bow = env().oso_mat(bow, &m, nullptr);
  for (int i = 0; i < kSplashes; ++i) {
    EfcSmokeParam p{};
    p.pos = &kSplash[i].pos;
    p.vel = &kSplash[i].vel;
    EfHd h = env().smoke_create(g_cv.splash_type, EFC_RELMAT_NONE, &p);
    env().smoke_set_inertia(h, &kSplash[i].inr);
    // Splashes get the same 240 steps of running ahead but are fed on every one of them, as they
    // are later in as_ctrl_cv_effect.
    for (int n = 0; n < kPreRoll; ++n) {
      env().exec_ctrl(h);
      env().smoke_update(h, &p);
    }
    g_cv.splash[i] = h;
  }
}

void as_ctrl_cv_effect() {
  env().set_base_speed(Vector3f(-0.9f, 0, 0));
  const Matrix4f m = cv_frame();
  if (g_cv.interval == 0) feed_steam(m);
  // Reloading to 3 after a feed keeps the four-step rhythm used while running ahead.
  g_cv.interval = g_cv.interval == 0 ? kSteamInterval : g_cv.interval - 1;
  for (int i = 0; i < kSplashes; ++i) {
    EfcSmokeParam p{};
    p.pos = &kSplash[i].pos;
    p.vel = &kSplash[i].vel;
    env().smoke_update(g_cv.splash[i], &p);
  }
}

void as_dest_cv_effect() {
  for (EfHd& h : g_cv.steam) {
    // Empty handles are skipped and used ones are cleared, so a second exit, or an exit after an
    // init that stopped early, deletes no smoke twice.
    if (h) env().smoke_delete(h, true);
    h = EfHd();
  }
  for (EfHd& h : g_cv.splash) {
    if (h) env().smoke_delete(h, true);
    h = EfHd();
  }
  env().close(g_cv.bow);
}

void carrier_shadow(float ground) {
  env().shadow_softedge(true);
  env().shadow_ground_height(ground);
  env().shadow_softedge_id(SHADOW_ID_MAP1);
}

void as_init_a000a010(ASHD) {
  // The stage is pushed before the effects are made, because as_init_cv_effect asks for the
  // timezone of the scene stage. The exit hook goes the other way and removes the effects before
  // it pops.
  hook_push(23);
  as_init_cv_effect();
  carrier_shadow(kDeckY);
}
void as_ctrl_a000a010(ASHD) { as_ctrl_cv_effect(); }
void as_dest_a000a010(ASHD) {
  as_dest_cv_effect();
  hook_pop();
}

// ---- Test scene and empty hooks.

void as_none(ASHD) {}

void as_ctrl_test(ASHD) {
  const int cam = get_autoscene_camera();
  // The clip plane is set on the scene's own camera, so it needs a successful push, and the pop
  // belongs to that case alone.
  if (cam >= 0 && push_camera(cam)) {
    set_camera_clip_plane(0.1f, 50000);
    pop_camera();
  }
}

// ---- Paint schemes and shadows.

struct PaintSetup {
  // Track indexes to repaint; -1 marks an unused entry.
  i8 colour_objects[3];
  i8 colour;
  i8 shadow[3][2];  // object -> map slot; -1 ends
};

void paint(ASHD h, int object, int colour) {
  AcHd* ac = static_cast<AcHd*>(as_sub_get_object_aircraft(h, object));
  // The track may have no aircraft, or an aircraft slot with an empty handle, so both are checked.
  // The current plane id is passed back in, which changes the colour and keeps the model.
  if (ac && *ac) change_aircraft(*ac, get_acid(*ac), colour, ACPTN_FLIGHT);
}

void setup(ASHD h, const PaintSetup& s) {
  // Each entry is tested by itself, so a -1 skips that entry alone and the loop goes on to the
  // next.
  for (i8 o : s.colour_objects)
    if (o >= 0) paint(h, o, s.colour);
  for (const auto& p : s.shadow)
    if (p[0] >= 0) env().shadow_map(h, p[0], true, p[1]);
}

// Read this as: repaint object 2 in colour 1, then give objects 0, 1 and 2 the shadow map slots 0,
// 1 and 2.
constexpr PaintSetup kA030 = {{2, -1, -1}, 1, {{0, 0}, {1, 1}, {2, 2}}};
constexpr PaintSetup kA040 = {{0, 1, 2}, 3, {{0, 0}, {1, 1}, {2, 2}}};
constexpr PaintSetup kA050 = {{0, 1, 2}, 1, {{0, 0}, {1, 1}, {2, 2}}};
constexpr PaintSetup kA060 = {{-1, -1, -1}, 0, {{0, 0}, {1, 1}, {2, 2}}};
constexpr PaintSetup kA070 = {{22, -1, -1}, 1, {{22, 0}, {-1, 0}, {-1, 0}}};
constexpr PaintSetup kA080 = {{0, -1, -1}, 3, {{0, 0}, {-1, 0}, {-1, 0}}};
constexpr PaintSetup kA090 = {{0, -1, -1}, 1, {{0, 0}, {-1, 0}, {-1, 0}}};
constexpr PaintSetup kA100 = {{1, -1, -1}, 2, {{1, 0}, {-1, 0}, {-1, 0}}};
constexpr PaintSetup kA110 = {{-1, -1, -1}, 0, {{22, 0}, {-1, 0}, {-1, 0}}};
constexpr PaintSetup kA120 = {{-1, -1, -1}, 0, {{41, 0}, {42, 1}, {43, 2}}};
constexpr PaintSetup kA150 = {{0, -1, -1}, 1, {{0, 0}, {-1, 0}, {-1, 0}}};

// The setup is a template argument so that every instance has the plain one-handle signature that
// the hook table needs.
template <const PaintSetup& S>
void as_init_paint(ASHD h) {
  setup(h, S);
}

// ---- Track choice by stage and the camera's view point.

template <int Early, int Late>
void as_init_track_by_stage(ASHD h) {
  // One of two tracks is closed and the other is left as it was. With <6, 5>, stages up to 6 close
  // track 6 and later stages close track 5.
  as_sub_close_track(h, get_stage() <= 6 ? Early : Late, true);
}

void as_init_s010a010(ASHD h) { as_sub_use_camera_vpoint(h); }

// ---- Text and ending overlays.

struct OverlayWork {
  AetHandle aeth;
};

constexpr int kOverlayLayout = 0x20016;

// The cast is valid only in scenes whose init went through start_overlay, so a table row must not
// pair these overlay hooks with another init.
OverlayWork* overlay_work(ASHD h) { return static_cast<OverlayWork*>(as_sub_work(h)); }

// Allocates the work and starts the overlay; false when there is no work.
bool start_overlay(ASHD h, const char* layer, float prio, bool ending) {
  void* p = as_sub_alloc_work(h, sizeof(OverlayWork));
  if (!p) return false;
  // The area arrives as zeroed bytes, so the object is constructed in place. No destructor is run
  // on it here; dest_overlay ends the overlay through the handle instead.
  OverlayWork* w = new (p) OverlayWork();
  if (ending) {
    // Endings name start, end and neutral markers and loop, while the text overlays play their
    // layer without either.
    w->aeth.set(eval_lang_aetname(kOverlayLayout), layer, "sta_s", "sta_e", "neu_s", "neu_e", prio);
    w->aeth.set_loop(true);
  } else {
    w->aeth.set(eval_lang_aetname(kOverlayLayout), layer, prio);
  }
  return true;
}

void ctrl_overlay(ASHD h) {
  if (OverlayWork* w = overlay_work(h)) w->aeth.ctrl();
}
void disp_overlay(ASHD h) {
  if (OverlayWork* w = overlay_work(h)) w->aeth.disp();
}
void dest_overlay(ASHD h) {
  if (OverlayWork* w = overlay_work(h)) w->aeth.dest();
}

void as_init_h010a010(ASHD h) {
  // Returning before the push is allowed: the exit still runs hook_pop, which ignores a pop that
  // has no counted push.
  if (!start_overlay(h, "txt_01", 3.0f, false)) return;
  as_init_a000a010(h);
}
void as_ctrl_h010a010(ASHD h) {
  ctrl_overlay(h);
  as_ctrl_cv_effect();
}
void as_dest_h010a010(ASHD h) {
  dest_overlay(h);
  as_dest_a000a010(h);
}

void as_init_h010a030(ASHD h) {
  // The push comes first and does not depend on the overlay, so the exit has a scene to pop even
  // when the work area could not be allocated.
  hook_push(24);
  carrier_shadow(103);
  env().set_scene_independ(true);
  start_overlay(h, "txt_02", 3.0f, false);
}
void as_ctrl_h010a030(ASHD h) {
  env().set_base_speed(Vector3f(0, 0, 0));
  ctrl_overlay(h);
}
void as_dest_h010a030(ASHD h) {
  env().set_scene_independ(false);
  hook_pop();
  dest_overlay(h);
}

void as_init_z010a040(ASHD h) {
  // The scene is pushed only once the overlay exists. The exit needs no matching test because
  // hook_pop keeps count.
  if (!start_overlay(h, "ending_c", 9.0f, true)) return;
  hook_push(13);
}
void as_dest_z010a040(ASHD h) {
  dest_overlay(h);
  hook_pop();
}

// Carrier endings: the overlay layer and the shadow maps of three objects.
struct CarrierEnding {
  const char* layer;
  i8 shadow[3][2];
};
constexpr CarrierEnding kEndingB = {"ending_b", {{13, 0}, {11, 1}, {12, 2}}};
constexpr CarrierEnding kEndingA = {"ending_a", {{15, 0}, {13, 1}, {14, 2}}};

template <const CarrierEnding& E>
void as_init_cv_ending(ASHD h) {
  if (!start_overlay(h, E.layer, 9.0f, true)) return;
  hook_push(28);
  env().shadow_ground_height(kDeckY);
  // Unlike setup, this loop has no test for -1, so a CarrierEnding must fill all three pairs.
  for (const auto& p : E.shadow) env().shadow_map(h, p[0], true, p[1]);
  as_init_cv_effect();
}

void as_ctrl_cv_ending(ASHD h) {
  ctrl_overlay(h);
  const int f = scene_frame(h);
  env().shadow_softedge(true);
  // The soft edge moves between the shadow maps with the frame: 1300 still uses MAP1 and 1301 uses
  // MAP2. Before 1011 and after 3000 it is switched off, which also covers the -1 of a stale
  // handle.
  if (f >= 1011 && f <= 1300)
    env().shadow_softedge_id(SHADOW_ID_MAP1);
  else if (f >= 1301 && f <= 1520)
    env().shadow_softedge_id(SHADOW_ID_MAP2);
  else if (f >= 1521 && f <= 1730)
    env().shadow_softedge_id(SHADOW_ID_MAP3);
  else if (f >= 1731 && f <= 3000)
    env().shadow_softedge_id(SHADOW_ID_MAP1);
  else
    env().shadow_softedge(false);
  as_ctrl_cv_effect();
}

void as_dest_cv_ending(ASHD h) {
  dest_overlay(h);
  // The effects are removed before the stage they were made under is popped.
  as_dest_cv_effect();
  hook_pop();
}

// Deck-side endings: shadows of two object groups swap at frame 1300.
struct DeckEnding {
  const char* layer;
  i8 early[3][2];
  i8 late[2][2];
};
constexpr DeckEnding kDeckB = {"ending_b", {{5, 2}, {6, 1}, {8, 0}}, {{4, 1}, {7, 0}}};
constexpr DeckEnding kDeckA = {"ending_a", {{6, 2}, {7, 1}, {9, 0}}, {{5, 1}, {8, 0}}};

template <const DeckEnding& E>
void as_init_deck_ending(ASHD h) {
  if (!start_overlay(h, E.layer, 9.0f, true)) return;
  hook_push(27);
  env().shadow_ground_height(103);
  // The exit hook sets this back to false, and does so before its pop.
  env().set_scene_independ(true);
}

template <const DeckEnding& E>
void as_ctrl_deck_ending(ASHD h) {
  ctrl_overlay(h);
  env().set_base_speed(Vector3f(0, 0, 0));
  const int f = scene_frame(h);
  // Both groups are set on every step from this one flag, so the swap needs no stored state. In
  // kDeckB, object 8 uses slot 0 up to frame 1300 and object 7 takes that slot from 1301.
  const bool early = f <= 1300;
  for (const auto& p : E.early) env().shadow_map(h, p[0], early, p[1]);
  for (const auto& p : E.late) env().shadow_map(h, p[0], !early, p[1]);
  // The soft edge is switched on only after the swap, although the map it applies to is chosen on
  // every step.
  if (!early) env().shadow_softedge(true);
  env().shadow_softedge_id(f >= 1651 && f <= 1800 ? SHADOW_ID_MAP2 : SHADOW_ID_MAP1);
}

void as_dest_deck_ending(ASHD h) {
  dest_overlay(h);
  env().set_scene_independ(false);
  hook_pop();
}

// ---- Ending model timelines.

struct AsZ020A010Oso {
  OSONAME oso;
  // The model is created hidden at start, shown at disp and closed at end; an end of -1 matches no
  // running frame. The fourth row of the first table is created at 390 and becomes visible at 621.
  i32 start, disp, end;
  Vector3f pos;
  // rot_y is in radians, and a speed of 1 is taken as the default and not sent.
  float rot_y, scl, speed;
};

// The rows hand over to each other: the first three close at 620 and the next three, created
// earlier, appear at 621. In the last two rows the first closes at 360 and its successor starts at
// 361.
const AsZ020A010Oso as_z020a010_oso[8] = {
    {0x2210000, 390, 390, 620, {-8.273f, 0, -497.9f}, -1.472f, 2, 0.5f},
    {0x2210000, 400, 400, 620, {10.273f, 0, -550.9f}, -1.472f, 2, 0.5f},
    {0x2210000, 410, 410, 620, {56.273f, 0, -497.9f}, -1.472f, 2, 0.5f},
    {0x2220000, 390, 621, -1, {-8.016f, 0, -547.436f}, 0.4389f, 1, 1.0f},
    {0x2220000, 380, 621, -1, {6.222f, 0, -498.79f}, 0.2128f, 1, 1.0f},
    {0x2220000, 400, 621, -1, {56.876f, 0, -497.369f}, -0.3059f, 1, 1.0f},
    {0x2110000, 300, 300, 360, {80.771f, 0, 64.249f}, -2.2427f, 1, 1.0f},
    {0x2110000, 361, 361, -1, {80.771f, 0, -555.399f}, -2.2427f, 1, 1.0f},
};
const AsZ020A010Oso as_z030a010_oso[1] = {
    {0x2110000, 441, 441, -1, {80.771f, 0, -555.399f}, -2.2427f, 1, 1.0f},
};

constexpr int kTimelineMax = 8;
struct TimelineWork {
  // Handle i belongs to row i, so a table may have at most kTimelineMax rows.
  EfHd efhd_oso[kTimelineMax];
  EfHd efhd_smk[5];  // only cleared and closed
};

TimelineWork* timeline_work(ASHD h) { return static_cast<TimelineWork*>(as_sub_work(h)); }

void run_timeline(ASHD h, const AsZ020A010Oso* rows, int n) {
  TimelineWork* w = timeline_work(h);
  if (!w) return;
  const int f = scene_frame(h);
  for (int i = 0; i < n; ++i) {
    const AsZ020A010Oso& r = rows[i];
    EfHd& hd = w->efhd_oso[i];
    // Frames before start also reach the closing branch, so a clock that goes back removes the
    // model and lets it be created again at start.
    if (f >= r.start && f != r.end) {
      // The whole frame number can stay the same for several steps, and the handle test keeps
      // those steps from creating a second model.
      if (f == r.start && !hd) {
        const Matrix4f m = trs(r.pos, Vector3f(0, r.rot_y, 0), r.scl);
        const EfcOsoFlag hidden = EFC_OSO_NO_DISP;
        hd = env().oso_mat(r.oso, &m, &hidden);
        if (r.speed != 1.0f) {
          float speed = r.speed;
          // Null entries leave placement, flags and alpha as they are; the last entry carries the
          // speed.
          void* const p[4] = {nullptr, nullptr, nullptr, &speed};
          env().update_param_list(hd, p);
        }
      }
      // This is a separate test after the creation, so a row with equal start and disp is created
      // and shown in the same step.
      if (f == r.disp && hd) {
        // Writing 0 replaces the flag word and so removes EFC_OSO_NO_DISP.
        int shown = 0;
        env().update_param(hd, &shown, nullptr, nullptr);
      }
    } else if (hd) {
      env().close(hd);
    }
  }
}

void as_init_timeline(ASHD h) {
  // A failed allocation does not stop the push below. run_timeline and the exit both check for the
  // work area, and the exit pops in either case.
  if (void* p = as_sub_alloc_work(h, sizeof(TimelineWork))) new (p) TimelineWork();
  hook_push(23);
}

void as_init_timeline_f14(ASHD h) {
  // The object set is loaded before the timeline can create models, and as_dest_timeline_f14 frees
  // it only after the timeline has closed them.
  load_objset(OBJSET_ACF14P2);
  as_init_timeline(h);
}

void as_ctrl_z020a010(ASHD h) {
  run_timeline(h, as_z020a010_oso, 8);
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(-2.24275f);
  Vector3f spd;
  m.transform(Vector3f(0, 0, -1.5f), &spd);
  // The vector has length 1.5 before this and 1.35 after it. Its direction uses nearly the same
  // angle as the -2.2427 rows of the table.
  spd.scale(0.9f);
  env().set_base_speed(spd);
}

void as_ctrl_z030a010(ASHD h) { run_timeline(h, as_z030a010_oso, 1); }

void as_disp_z020a010(ASHD h) {
  const int f = scene_frame(h);
  // The object is drawn from 361 to 620 inclusive, the span that ends just before the hidden rows
  // appear at 621.
  if (f < 361 || f > 620) return;
  Matrix4f m;
  m.setIdentity();
  // An identity matrix is loaded so that the scene's current matrix does not move the object; the
  // pop restores the stack afterwards.
  prj_push_load_matrix(m);
  prj_apply_matrix_to_gl();
  put_obj(0x150027);
  prj_pop_matrix();
}

void as_dest_timeline(ASHD h) {
  if (TimelineWork* w = timeline_work(h)) {
    for (EfHd& hd : w->efhd_oso) env().close(hd);
    for (EfHd& hd : w->efhd_smk) env().close(hd);
  }
  hook_pop();
}

void as_dest_timeline_f14(ASHD h) {
  as_dest_timeline(h);
  free_objset(OBJSET_ACF14P2);
}

// ---- The camera-following object.

struct FollowWork {
  EfHd efhd_oso;
  // Counts control steps, and 0 means that the object has not been created yet.
  i32 passes;
};

void as_init_m010a010(ASHD h) {
  if (void* p = as_sub_alloc_work(h, sizeof(FollowWork))) new (p) FollowWork();
  hook_push(29);
}

void as_ctrl_m010a010(ASHD h) {
  FollowWork* w = static_cast<FollowWork*>(as_sub_work(h));
  if (!w) return;
  Vector3f pos(0, 0, 0);
  // If camera 8 cannot be pushed, the position stays at the origin for this step.
  if (push_camera(8)) {
    get_camera_position(&pos);
    pop_camera();
  }
  // The object is created on the first control step and not in the init, with the camera position
  // read just above.
  const bool first = w->passes++ == 0;
  if (first) {
    const EfcOsoFlag front = EFC_OSO_FOREGROUND;
    w->efhd_oso = env().oso_pos(0x21E0000, &pos, &front);
  }
  float at[3] = {pos.x, pos.y, pos.z}, alpha = 1.0f, speed = 2.0f;
  // On the first pass the placement is left null because the object was just created at pos; later
  // passes move it to the camera. Alpha and speed are sent every time. The pointers refer to
  // locals, which stay alive through the call below.
  void* const p[4] = {first ? nullptr : at, nullptr, &alpha, &speed};
  env().update_param_list(w->efhd_oso, p);
}

void as_dest_m010a010(ASHD h) {
  hook_pop();
  if (FollowWork* w = static_cast<FollowWork*>(as_sub_work(h))) env().close(w->efhd_oso);
}

// ---- Plain scene push.

void as_init_z010a010(ASHD) { hook_push(13); }
void as_dest_z010a010(ASHD) { hook_pop(); }

// ---- Ranking board.

void ranked(ASHD h, int object, u8 machine) {
  AcHd* ac = static_cast<AcHd*>(as_sub_get_object_aircraft(h, object));
  // The low four bits of machine choose the plane and the rest choose the colour, so 0x23 means
  // plane index 3 and colour index 2.
  if (ac && *ac)
    change_aircraft(*ac, ACID(get_machine_plane(machine & 15)), get_machine_color(machine >> 4),
                    ACPTN_FLIGHT);
}

void as_init_r010a010(ASHD h) {
  Ranking r{};
  get_backup_ranking(&r);
  for (int o = 0; o < 3; ++o) {
    // Objects run against the ranking order: object 0 shows entry 2 and object 2 shows entry 0.
    // The shadow slots are mirrored in the same way, so entry 0 uses slot 0.
    ranked(h, o, r.score[2 - o].machine[0]);
    env().shadow_map(h, o, true, 2 - o);
  }
}

void as_init_r020a010(ASHD h) {
  Ranking r{};
  get_backup_ranking(&r);
  // Each row lists the objects for seats 0 and 1 of one team, so the first row puts entry 2 on
  // objects 1 and 0.
  const int objects[3][2] = {{1, 0}, {2, 4}, {5, 3}};  // entries 2, 1, 0
  for (int i = 0; i < 3; ++i)
    for (int seat = 0; seat < 2; ++seat) ranked(h, objects[i][seat], r.score_team[2 - i].machine[seat]);
}

void as_ctrl_r020a010(ASHD h) {
  const int f = scene_frame(h);
  // The pairs follow the board from entry 2 to entry 0: pair 1 covers frames 1241 to 1599 and pair
  // 2 covers 1600 to 2309. After that the value 3 matches no pair, which turns all six shadows
  // off.
  const int pair = f <= 1240 ? 0 : f <= 1599 ? 1 : f <= 2309 ? 2 : 3;
  const int objects[3][2] = {{0, 1}, {4, 2}, {3, 5}};  // on map slots 1 and 0
  for (int i = 0; i < 3; ++i) {
    // The pairs share slots 1 and 0, so the calls for the other pairs switch their shadows off on
    // every step.
    env().shadow_map(h, objects[i][0], i == pair, 1);
    env().shadow_map(h, objects[i][1], i == pair, 0);
  }
  env().shadow_map_size(f >= 901 && f <= 2309 ? 1024 : 512);
}

}  // namespace

const AsHookEnv& as_hook_default_env() { return kDefaultEnv; }
// The pointer is kept, not a copy, so the caller's table must stay alive until another one or null
// is set.
void set_as_hook_env(const AsHookEnv* e) { g_env = e ? e : &kDefaultEnv; }
int as_hook_pushed_scenes() { return g_pushed; }

// The command hook is null in every row built here. Arguments such as as_init_track_by_stage<6, 5>
// need parentheses in the rows, because the preprocessor would split them at the comma.
#define AS_ROW(id, i, c, d, e) \
  { id, i, c, d, e, nullptr }
// A new row needs AS_FUNC_TBL_ROWS raised with it, since reset_as_func_table reads exactly that
// many rows and the array has room for just one more, the closing row.
const AS_FUNC_TBL as_func_tbl[AS_FUNC_TBL_ROWS + 1] = {
    AS_ROW(ASID_TEST, as_none, as_ctrl_test, nullptr, as_none),
    AS_ROW(ASID_A000A010, as_init_a000a010, as_ctrl_a000a010, nullptr, as_dest_a000a010),
    AS_ROW(ASID_A000A020, as_none, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A030, as_init_paint<kA030>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A040, as_init_paint<kA040>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A050, as_init_paint<kA050>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A060, as_init_paint<kA060>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A070, as_init_paint<kA070>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A080, as_init_paint<kA080>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A090, as_init_paint<kA090>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A100, as_init_paint<kA100>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A110, as_init_paint<kA110>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A120, as_init_paint<kA120>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A000A130, as_init_a000a010, as_ctrl_a000a010, nullptr, as_dest_a000a010),
    AS_ROW(ASID_A000A140, as_init_a000a010, as_ctrl_a000a010, nullptr, as_dest_a000a010),
    AS_ROW(ASID_A000A150, as_init_paint<kA150>, nullptr, nullptr, as_none),
    AS_ROW(ASID_A010A010, (as_init_track_by_stage<6, 5>), nullptr, nullptr, nullptr),
    AS_ROW(ASID_A010A020, (as_init_track_by_stage<6, 5>), nullptr, nullptr, nullptr),
    AS_ROW(ASID_A010A030, (as_init_track_by_stage<7, 6>), nullptr, nullptr, nullptr),
    AS_ROW(ASID_H010A010, as_init_h010a010, as_ctrl_h010a010, disp_overlay, as_dest_h010a010),
    AS_ROW(ASID_H010A020, as_init_h010a010, as_ctrl_h010a010, disp_overlay, as_dest_h010a010),
    AS_ROW(ASID_H010A030, as_init_h010a030, as_ctrl_h010a030, disp_overlay, as_dest_h010a030),
    AS_ROW(ASID_S010A010, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_S010A020, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_S010A030, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_S020A010, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_S020A020, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_S020A030, as_init_s010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_M010A010, as_init_m010a010, as_ctrl_m010a010, nullptr, as_dest_m010a010),
    AS_ROW(ASID_M010A020, as_init_m010a010, as_ctrl_m010a010, nullptr, as_dest_m010a010),
    AS_ROW(ASID_M010A030, as_init_m010a010, as_ctrl_m010a010, nullptr, as_dest_m010a010),
    AS_ROW(ASID_R010A010, as_init_r010a010, nullptr, nullptr, nullptr),
    AS_ROW(ASID_R020A010, as_init_r020a010, as_ctrl_r020a010, nullptr, nullptr),
    AS_ROW(ASID_Z010A010, as_init_z010a010, nullptr, nullptr, as_dest_z010a010),
    AS_ROW(ASID_Z010A020, as_init_z010a010, nullptr, nullptr, as_dest_z010a010),
    AS_ROW(ASID_Z010A030, as_init_z010a010, nullptr, nullptr, as_dest_z010a010),
    AS_ROW(ASID_Z010A040, as_init_z010a040, ctrl_overlay, disp_overlay, as_dest_z010a040),
    AS_ROW(ASID_Z010A050, as_init_z010a040, ctrl_overlay, disp_overlay, as_dest_z010a040),
    AS_ROW(ASID_Z010A060, as_init_z010a040, ctrl_overlay, disp_overlay, as_dest_z010a040),
    AS_ROW(ASID_Z020A010, as_init_timeline, as_ctrl_z020a010, as_disp_z020a010, as_dest_timeline),
    AS_ROW(ASID_Z020A020, as_init_timeline, as_ctrl_z020a010, as_disp_z020a010, as_dest_timeline),
    AS_ROW(ASID_Z020A030, as_init_timeline_f14, as_ctrl_z020a010, as_disp_z020a010, as_dest_timeline_f14),
    AS_ROW(ASID_Z020A040, as_init_cv_ending<kEndingB>, as_ctrl_cv_ending, disp_overlay, as_dest_cv_ending),
    AS_ROW(ASID_Z020A050, as_init_cv_ending<kEndingB>, as_ctrl_cv_ending, disp_overlay, as_dest_cv_ending),
    AS_ROW(ASID_Z020A060, as_init_deck_ending<kDeckB>, as_ctrl_deck_ending<kDeckB>, disp_overlay,
           as_dest_deck_ending),
    AS_ROW(ASID_Z030A010, as_init_timeline, as_ctrl_z030a010, as_none, as_dest_timeline),
    AS_ROW(ASID_Z030A020, as_init_timeline, as_ctrl_z030a010, as_none, as_dest_timeline),
    AS_ROW(ASID_Z030A030, as_init_timeline_f14, as_ctrl_z030a010, as_none, as_dest_timeline_f14),
    AS_ROW(ASID_Z030A040, as_init_cv_ending<kEndingA>, as_ctrl_cv_ending, disp_overlay, as_dest_cv_ending),
    AS_ROW(ASID_Z030A050, as_init_cv_ending<kEndingA>, as_ctrl_cv_ending, disp_overlay, as_dest_cv_ending),
    AS_ROW(ASID_Z030A060, as_init_deck_ending<kDeckA>, as_ctrl_deck_ending<kDeckA>, disp_overlay,
           as_dest_deck_ending),
    {0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
#undef AS_ROW
