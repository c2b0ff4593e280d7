/*
 * Shows sprites, textures and animated layouts one at a time and lets the pad move, scale and turn
 * them. The mode field drives it: a start screen leads into one of three modes, which share the
 * stepping of set and item in ctrl_select. The sets in use are recorded in the work, so a change
 * of set, a return to the start screen and the end of the test can release them. Sprites and
 * textures are drawn straight from sprargs; a layout lives in a player whose parameters are read,
 * edited and written back on each control step.
 */
#include "debug/dbg_sprtest.h"

#include <cmath>

#include "core/debug.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "debug/debug_mode.h"
#include "io/switch.h"
#include "render/aetctrl.h"
#include "core/screen.h"

// Indexed by sprite set number; the order must match the set numbers, as the info page prints the
// name next to the number.
const char* const spr_name_table[SPRSET_MAX] = {
    "VIEWER", "TEST", "COMMON", "FONT", "TITLE", "SELECT", "WAIT", "EFFECT", "RANKING", "ADVERTISE",
};

namespace {

constexpr float kTwoPi = 6.2831853f;
// One degree in radians: the step for rotation, and the divisor that turns it back into degrees
// for display.
constexpr float kDeg = 0.0174533f;
constexpr u32 kTexId = 0x10000000;
// The layout player's display bits the test cycles through (edge lines on its sprites).
constexpr u32 kAetDisp1 = 0x200000, kAetDisp2 = 0x400000;

const char* const start_items[3] = {"SPR MODE", "TEX MODE", "AET_MODE"};

// The set goes in the upper 16 bits and the item in the lower: set 2, item 5 is 0x20005, and as a
// texture 0x10020005.
u32 item_id(const SprTest* w) {
  const u32 id = (u32(w->set) << 16) | u32(w->id);
  return w->mode == SPRT_MODE_TEX ? id | kTexId : id;
}

int item_count(const SprTest* w) {
  switch (w->mode) {
    case SPRT_MODE_SPR:
      return get_sprset_spr_num(w->set);
    case SPRT_MODE_TEX:
      return get_sprset_tex_num(w->set);
    case SPRT_MODE_AET:
      return get_aet_num(w->set);
    default:
      return 0;
  }
}

// A layout set brings a sprite set with it: load_aetset returns that set's number, and both
// numbers are kept for release_set. The mode and set must be assigned before the call.
void hold_set(SprTest* w) {
  if (w->mode == SPRT_MODE_AET) {
    w->held_aetset = w->set;
    w->held_sprset = load_aetset(w->set);
  } else {
    w->held_sprset = w->set;
  }
  load_sprset(w->held_sprset);
}

// Destroys the player before the data it plays is freed. A held number of -1 means nothing is
// held, so a second call frees nothing.
void release_set(SprTest* w) {
  w->aeth.dest();
  if (w->held_aetset >= 0) free_aetset(w->held_aetset);
  if (w->held_sprset >= 0) free_sprset(w->held_sprset);
  w->held_aetset = w->held_sprset = -1;
}

void clear_work(SprTest* w) {
  w->aeth.dest();
  *w = SprTest{};
  // Zero is a valid set number, so the zeroed work needs -1 here or release_set would free set 0
  // without having loaded it.
  w->held_sprset = w->held_aetset = -1;
}

Vector3f screen_centre() { return Vector3f(get_2d_frame_width() / 2, get_2d_frame_height() / 2, 0); }

// Sets up the item of the current mode, set and id.
void sprtest_init_param(SprTest* w) {
  w->flag.fit_flag = false;
  if (w->mode == SPRT_MODE_AET) {
    // Only the old player is removed here. With disp_aet cleared, ctrl_aetmode starts a new one
    // for the current item the next time it gets past ctrl_select.
    w->aeth.dest();
    w->flag.disp_aet = false;
    const u32 id = item_id(w);
    w->name = get_aet_name(id);
    w->width = get_aet_width(id);
    w->height = get_aet_height(id);
    // A null name with index 0 stands for the default layer or marker.
    w->layer_name = w->s_name = w->e_name = nullptr;
    w->layer_idx = w->s_idx = w->e_idx = 0;
    return;
  }
  SprArgs& a = w->sprargs;
  a.init();
  a.id = item_id(w);
  if (w->mode == SPRT_MODE_TEX) {
    w->width = get_sprite_texture_width(i32(a.id));
    w->height = get_sprite_texture_height(i32(a.id));
    w->name = get_sprite_texture_name(i32(a.id));
    w->attr = 0;
  } else {
    w->width = get_sprite_width(i32(a.id));
    w->height = get_sprite_height(i32(a.id));
    w->name = get_sprite_name(i32(a.id));
    w->attr = get_sprite_attr(i32(a.id));
  }
  // The centre is the middle of the item and the position the middle of the screen, so an item of
  // 128 by 64 gets centre 64, 32 and appears in the middle.
  a.center = Vector3f(w->width / 2.0f, w->height / 2.0f, 0);
  a.trans = screen_centre();
  a.scale = Vector3f(1, 1, 1);
  a.rot = Vector3f(0, 0, 0);
  a.fprio = SPR_PRIO_DEFAULT_F;
}

void start_aet_player(SprTest* w) {
  AetArgs& a = w->aetargs;
  a.init();
  a.index = item_id(w);
  a.trans = screen_centre();
  a.center = Vector3f(w->width / 2.0f, w->height / 2.0f, 0);
  a.attr = AETW_FLAG_LOOP;
  a.fprio = SPR_PRIO_DEFAULT_F;
  w->aeth.set(&a);
  // Set whether or not the player becomes active, so the start is tried once for each item and not
  // on every frame.
  w->flag.disp_aet = true;
}

// The order matters: hold_set reads mode and set, and sprtest_init_param asks for the size and
// name of an item in the set just loaded.
void enter_mode(SprTest* w, SPRT_MODE mode) {
  w->mode = mode;
  w->set = 0;
  w->id = 0;
  hold_set(w);
  sprtest_init_param(w);
}

// Set and item stepping, the way back to the start screen; true when the
// start screen was entered.
bool ctrl_select(SprTest* w) {
  if (dbg_now(SW_PUSH5) && dbg_trg(SW_MISSILE)) {
    // Must come before clear_work, which forgets the numbers of the held sets. The info page and
    // the back colour are saved across the clearing, so they survive the return to the start
    // screen.
    release_set(w);
    const SPRT_INFO info = w->flag.disp_info;
    const i32 back = w->backcolor_id;
    clear_work(w);
    w->flag.disp_info = info;
    w->backcolor_id = back;
    w->mode = SPRT_MODE_START;
    return true;
  }
  // These maxima are the last valid set numbers, as they go to the clamp unchanged.
  const int set_max = w->mode == SPRT_MODE_AET ? SPRT_AET_SET_MAX : SPRT_SPR_SET_MAX;
  int set = w->set;
  if (dbg_rep(SW_GUN)) set = dbg_step_clamp(set, 1, 0, set_max);
  if (dbg_rep(SW_PUSH4)) set = dbg_step_clamp(set, -1, 0, set_max);
  bool changed = false;
  if (set != w->set) {
    release_set(w);
    w->set = set;
    hold_set(w);
    // The new set may have fewer items, so the item restarts at 0. The changed flag is raised even
    // if the id was already 0, since it now names another item.
    w->id = 0;
    changed = true;
  }
  const int n = item_count(w);
  int id = w->id;
  if (dbg_rep(SW_MISSILE)) ++id;
  if (dbg_rep(SW_KALDER)) --id;
  // A step of 0 uses the helper only as a clamp: with 4 items, id 4 comes back as 3 and -1 as 0.
  // An empty set gives 0, which avoids an upper limit of -1.
  id = n > 0 ? dbg_step_clamp(id, 0, 0, n - 1) : 0;
  if (id != w->id) {
    w->id = id;
    changed = true;
  }
  if (changed) sprtest_init_param(w);
  return false;
}

void reset_all(SprTest* w, Vector3f* trans, Vector3f* center, Vector3f* scale, Vector3f* rot) {
  *rot = Vector3f(0, 0, 0);
  *center = Vector3f(w->width / 2.0f, w->height / 2.0f, 0);
  *trans = screen_centre();
  *scale = Vector3f(1, 1, 1);
  // Cleared with the scale, so the next press of the fit key fits the item again.
  w->flag.fit_flag = false;
}

// Replaces the scale in both directions: switching on gives the fitting scale and switching off
// gives 1, not a scale set by hand before.
void toggle_fit(SprTest* w, Vector3f* scale) {
  w->flag.fit_flag = !w->flag.fit_flag;
  const float s = sprtest_fit_scale(w->flag.fit_flag, w->width, w->height);
  *scale = Vector3f(s, s, 1);
}

void step_scale_xy(Vector3f* scale) {
  if (dbg_rep(DBGSW_R_RIGHT)) scale->x += 0.01f;
  if (dbg_rep(DBGSW_R_LEFT)) scale->x -= 0.01f;
  if (dbg_rep(DBGSW_R_UP)) scale->y += 0.01f;
  if (dbg_rep(DBGSW_R_DOWN)) scale->y -= 0.01f;
}

// Only z is turned, by one degree for each repeat, and sprtest_step_rot keeps it within one turn.
void step_rotation(Vector3f* rot) {
  if (dbg_rep(DBGSW_R_UP)) rot->z = sprtest_step_rot(rot->z, kDeg);
  if (dbg_rep(DBGSW_R_DOWN)) rot->z = sprtest_step_rot(rot->z, -kDeg);
  if (dbg_trg(DBGSW_THUMB_R)) rot->z = 0;
}

// The moves with nothing held: position, both scales, reset, fit.
void step_plain(SprTest* w, Vector3f* trans, Vector3f* center, Vector3f* scale, Vector3f* rot) {
  if (dbg_rep(SW_RIGHT)) trans->x += 1;
  if (dbg_rep(SW_LEFT)) trans->x -= 1;
  if (dbg_rep(SW_UP)) trans->y -= 1;
  if (dbg_rep(SW_DOWN)) trans->y += 1;
  if (dbg_rep(DBGSW_R_UP)) scale->x += 0.01f, scale->y += 0.01f;
  if (dbg_rep(DBGSW_R_DOWN)) scale->x -= 0.01f, scale->y -= 0.01f;
  if (dbg_trg(DBGSW_THUMB_L)) reset_all(w, trans, center, scale, rot);
  if (dbg_trg(DBGSW_THUMB_R)) toggle_fit(w, scale);
}

// The held keys choose what the sticks do: SW_PUSH8 with SW_PUSH6 scales each axis on its own,
// SW_PUSH8 alone moves the centre and turns, and otherwise the plain moves apply. The pair is
// tested first because SW_PUSH8 alone would match it too.
void ctrl_sprt_sprmove(SprTest* w) {
  SprArgs& a = w->sprargs;
  // True only in the centre-moving case; the display then marks the sprite's position with a plus
  // sign.
  w->flag.disp_center = dbg_now(SW_PUSH8) && !dbg_now(SW_PUSH6);
  if (dbg_now(SW_PUSH8) && dbg_now(SW_PUSH6)) {
    step_scale_xy(&a.scale);
  } else if (dbg_now(SW_PUSH8)) {
    if (dbg_rep(SW_RIGHT)) a.center.x += 1;
    if (dbg_rep(SW_LEFT)) a.center.x -= 1;
    if (dbg_rep(SW_UP)) a.center.y -= 1;
    if (dbg_rep(SW_DOWN)) a.center.y += 1;
    if (dbg_trg(DBGSW_THUMB_L)) a.center = Vector3f(w->width / 2.0f, w->height / 2.0f, 0);
    step_rotation(&a.rot);
  } else {
    step_plain(w, &a.trans, &a.center, &a.scale, &a.rot);
  }
  // Exclusive or flips just the edge line bit and leaves the other attributes alone.
  if (dbg_trg(SW_PUSH5)) a.attr ^= i32(M_SPR_ATTR_EDGELINE);
}

// Layer and marker changes by index (0 the default).
void ctrl_aet_layer(SprTest* w) {
  const u32 id = item_id(w);
  const AET_Comp* root = aet_animGetRootComp(get_aet_scene(id));
  if (!root) return;
  const bool all = dbg_now(SW_PUSH6);
  if (dbg_rep(DBGSW_R_UP | DBGSW_R_DOWN)) {
    // With SW_PUSH6 held the steps go over the count from aet_countLayer, otherwise over the root
    // composition's own layers.
    const int n = all ? aet_countLayer(root, 0) : int(root->nbLayer);
    // One more than the count, because index 0 is the default: with 3 layers the index runs 0 to
    // 3, and a step up from 3 returns to 0.
    w->layer_idx = dbg_step_wrap(w->layer_idx, dbg_rep(DBGSW_R_UP) ? 1 : -1, n + 1);
    const AET_Layer* l =
        all ? get_aet_index_layer(int(id), w->layer_idx) : get_aet_index_root_layer(int(id), w->layer_idx);
    w->layer_name = get_aet_layer_name(l);
    // A marker chosen for the previous layer need not exist in the new one, so both go back to the
    // default.
    w->s_name = w->e_name = nullptr;
    w->s_idx = w->e_idx = 0;
    w->flag.ch_layer = true;
  }
  const AET_Layer* cur = aet_compFindLayer(root, w->layer_name);
  // With no layer found by that name, the markers are counted over the root composition instead.
  const int markers = cur ? int(cur->nbMarker) : aet_countMarker(root, 0);
  if (dbg_rep(SW_UP | SW_DOWN)) {
    w->s_idx = dbg_step_wrap(w->s_idx, dbg_rep(SW_UP) ? 1 : -1, markers + 1);
    w->s_name = get_aet_marker_name(get_aet_index_marker(int(id), w->layer_name, w->s_idx));
    w->flag.ch_s_marker = true;
  }
  if (dbg_rep(SW_RIGHT | SW_LEFT)) {
    w->e_idx = dbg_step_wrap(w->e_idx, dbg_rep(SW_RIGHT) ? 1 : -1, markers + 1);
    w->e_name = get_aet_marker_name(get_aet_index_marker(int(id), w->layer_name, w->e_idx));
    w->flag.ch_e_marker = true;
  }
}

void ctrl_sprt_aetmove(SprTest* w) {
  AETPARAM& p = w->aetparam;
  AetArgs& a = p.args;
  // Fetches the player's present state first, because playback moves the frame on between calls;
  // writing back an old copy would undo that.
  w->aeth.get_param(&p);
  if (dbg_now(SW_PUSH8) && dbg_now(SW_PUSH6)) {
    step_scale_xy(&a.scale);
  } else if (dbg_now(SW_PUSH8)) {
    if (dbg_rep(SW_RIGHT)) a.center.x += 1;
    if (dbg_rep(SW_LEFT)) a.center.x -= 1;
    if (dbg_rep(SW_UP)) a.center.y += 1;
    if (dbg_rep(SW_DOWN)) a.center.y -= 1;
    if (dbg_trg(DBGSW_THUMB_L)) a.center = Vector3f(w->width / 2.0f, w->height / 2.0f, 0);
    step_rotation(&a.rot);
  } else if (dbg_now(SW_PUSH7)) {
    if (dbg_rep(DBGSW_R_UP)) a.speed += 0.1f;
    if (dbg_rep(DBGSW_R_DOWN)) a.speed -= 0.1f;
    if (dbg_trg(DBGSW_THUMB_R)) a.speed = 1;
    // The direction flag follows the sign of the speed, so it is also cleared when the speed is
    // reset to 1.
    if (a.speed < 0)
      a.attr |= AETW_FLAG_BACKWARDS;
    else
      a.attr &= ~AETW_FLAG_BACKWARDS;
    // Converts the layout's frame rate to steps of a sixtieth of a second: at 30 fps and speed 1
    // each repeat moves half a frame. A negative speed turns the two keys round.
    const float step = a.speed * p.fps / 60;
    if (dbg_rep(SW_UP)) p.frame += step;
    if (dbg_rep(SW_DOWN)) p.frame -= step;
    // Running past one end continues at the other, within the start and end frames the player
    // reported.
    if (p.frame > p.end_frame)
      p.frame = p.start_frame;
    else if (p.frame < p.start_frame)
      p.frame = p.end_frame;
    if (dbg_trg(DBGSW_THUMB_L)) a.attr ^= AETW_FLAG_STOPPED;
  } else if (dbg_now(SW_PUSH5)) {
    ctrl_aet_layer(w);
  } else {
    step_plain(w, &a.trans, &a.center, &a.scale, &a.rot);
  }
  if (dbg_trg(SW_PUSH7)) {
    // Cycles through no bits, the first bit, both bits and back to none. The other attributes are
    // kept.
    const u32 d = a.attr & (kAetDisp1 | kAetDisp2);
    a.attr &= ~(kAetDisp1 | kAetDisp2);
    a.attr |= d == 0 ? kAetDisp1 : d == kAetDisp1 ? kAetDisp1 | kAetDisp2 : 0;
  }
  w->flag.pause_flag = (a.attr & AETW_FLAG_STOPPED) != 0;
  w->aeth.set_param(&p);
  // The layer comes first because it clears both markers; a marker picked in the same frame is set
  // after that and so survives.
  if (w->flag.ch_layer) {
    w->aeth.layer(w->layer_name);
    w->aeth.clear_s_marker();
    w->aeth.clear_e_marker();
  }
  if (w->flag.ch_s_marker) {
    // A null name is the default at index 0, which removes the marker. Each call passes null for
    // the end it does not mean to set.
    if (w->s_name)
      w->aeth.marker(w->s_name, nullptr);
    else
      w->aeth.clear_s_marker();
  }
  if (w->flag.ch_e_marker) {
    if (w->e_name)
      w->aeth.marker(nullptr, w->e_name);
    else
      w->aeth.clear_e_marker();
  }
  // Each choice is passed on once; left raised, the layer flag would wipe the markers on every
  // frame.
  w->flag.ch_layer = w->flag.ch_s_marker = w->flag.ch_e_marker = false;
}

void ctrl_startmode(SprTest* w) {
  if (dbg_trg(SW_UP)) w->select_mode = dbg_step_clamp(w->select_mode, -1, 0, 2);
  if (dbg_trg(SW_DOWN)) w->select_mode = dbg_step_clamp(w->select_mode, 1, 0, 2);
  // The row number is cast straight to the mode, so start_items must be in the order of the first
  // mode values.
  if (dbg_trg(SW_GUN)) enter_mode(w, SPRT_MODE(w->select_mode));
}

void ctrl_sprmode(SprTest* w) {
  // When ctrl_select has gone back to the start screen the work is already cleared, so the item
  // must not be moved any more.
  if (!ctrl_select(w)) ctrl_sprt_sprmove(w);
}
void ctrl_texmode(SprTest* w) { ctrl_sprmode(w); }

void ctrl_aetmode(SprTest* w) {
  if (ctrl_select(w)) return;
  if (!w->flag.disp_aet) start_aet_player(w);
  // An item whose player did not become active is left alone; set and item can still be stepped,
  // as ctrl_select has run by now.
  if (!w->aeth.is_active()) return;
  ctrl_sprt_aetmove(w);
  // Advances the player after the edits, so they take effect in the same frame.
  w->aeth.ctrl();
}

void init_sprtest(void* p) {
  SprTest* w = static_cast<SprTest*>(p);
  clear_work(w);
  w->mode = SPRT_MODE_OPEN;
}

void ctrl_sprtest(void* p) {
  SprTest* w = static_cast<SprTest*>(p);
  switch (w->mode) {
    case SPRT_MODE_OPEN:
      // The opening mode lasts for one control call, so the start screen takes no input until the
      // next one.
      w->mode = SPRT_MODE_START;
      break;
    case SPRT_MODE_START:
      ctrl_startmode(w);
      break;
    case SPRT_MODE_SPR:
      ctrl_sprmode(w);
      break;
    case SPRT_MODE_TEX:
      ctrl_texmode(w);
      break;
    case SPRT_MODE_AET:
      ctrl_aetmode(w);
      break;
  }
  if (check_dbg_test_exit()) return;
  if (dbg_trg(SW_START)) w->flag.disp_info = SPRT_INFO(dbg_step_wrap(w->flag.disp_info, 1, 3));
  if (dbg_trg(SW_DEV_F2)) cycle_dbg_test_backcolor(&w->backcolor_id);
}

void dest_sprtest(void* p) {
  SprTest* w = static_cast<SprTest*>(p);
  w->aeth.dest();
  end_dbg_test();
  set_dbg_test_backcolor(0);
  // Frees the sets of whichever mode was active; from the start screen nothing is held and this
  // does nothing.
  release_set(w);
}

const char* const help_common[] = {
    "CHANGE SET              : [SHIKAKU  or SANKAKU]\n",
    "CHANGE ID               : [BATSU or MARU]\n",
    "TRANS                   : [LEFT STICK]\n",
    "XY SCALE                : [RIGHT STICK]\n",
    "SCALE                   : [R1 + R2 + RIGHT STICK]\n",
    "CENTER                  : [R1 + LEFT STICK]\n",
    "RESET CENTER            : [R1 + LEFT THUMB]\n",
    "ROT                     : [R1 + RIGHT STICK]\n",
    "RESET ROT               : [R1 + RIGHT THUMB]\n",
    "ALL RESET               : [LEFT THUMB]\n",
    "DISP EDGELINE           : [L1]\n",
    "FIX SCREEN<->RESET SCALE: [RIGHT THUMB]\n",
    "BACK MODE               : [1P START + 2P START]\n",
    "CHANGE BACK COLOR       : [1P SELECT]\n",
};
const char* const help_aet[] = {
    "SPEED                   : [L1 + RIGHT STICK]\n",
    "SPEED RESET             : [L1 + RIGHT THUMB]\n",
    "FRAME                   : [L1 + LEFT STICK]\n",
    "STOP<->GO               : [L1 + LEFT THUMB]\n",
    "CHANGE ROOT COMP LAYER  : [L2 + RIGHT_STICK UPDOWN]\n",
    "CHANGE LAYER            : [L1 + L2 + RIGHT_STICK UPDOWN]\n",
    "CHANGE START MARKER     : [L2 + LEFT_STICK UPDOWN]\n",
    "CHANGE END   MARKER     : [L2 + LEFT_STICK LR]\n",
};

void disp_sprt_help() {
  db_locate(1, 5);
  db_printf("SPR TEX AET MODE\n");
  for (const char* l : help_common) db_printf("%s", l);
  db_printf("\n");
  db_printf("AET MODE\n");
  for (const char* l : help_aet) db_printf("%s", l);
  db_printf("\n");
}

void disp_geometry(const SprTest* w, const Vector3f& trans, const Vector3f& center, const Vector3f& scale) {
  db_locate(1, 27);
  db_printf("width    : [%d]\n", w->width);
  db_printf("height   : [%d]\n", w->height);
  db_printf("\n");
  db_printf("trans  X : %0.0f\n", double(trans.x));
  db_printf("trans  Y : %0.0f\n", double(trans.y));
  db_printf("center X : %0.0f\n", double(center.x));
  db_printf("center Y : %0.0f\n", double(center.y));
  db_printf("scale  X : %0.2f\n", double(scale.x));
  db_printf("scale  Y : %0.2f\n", double(scale.y));
}

void disp_sprt_info(const SprTest* w) {
  const SprArgs& a = w->sprargs;
  db_locate(1, 3);
  db_printf(w->mode == SPRT_MODE_SPR ? "SPR MODE! HELP->[L1 + R1]\n" : "TEX MODE! HELP->[L1 + R1]\n");
  db_printf("SET   : [%d / %d] [%s]\n", w->set, SPRT_SPR_SET_MAX, spr_name_table[w->set]);
  // Shows the last valid id, not the count, so an empty set reads 0 / -1.
  db_printf("ID    : [%d / %d]\n", w->id, item_count(w) - 1);
  // An item without a name has no size worth printing, so the page ends here.
  if (!w->name) {
    db_printf("NO SPR!");
    return;
  }
  db_printf("NAME  : [%s]\n", w->name);
  disp_geometry(w, a.trans, a.center, a.scale);
  db_printf("rot      : %0.0f\n", double(a.rot.z / kDeg));
  if (w->mode == SPRT_MODE_SPR) db_printf("%s", sprtest_attr_name(w->attr));
}

void disp_aetmode(const SprTest* w) {
  const AETPARAM& p = w->aetparam;
  const AetArgs& a = p.args;
  db_locate(1, 3);
  db_printf("AET MODE! HELP->[L1 + R1]\n");
  db_printf("SET         : [%d / %d]\n", w->set, SPRT_AET_SET_MAX);
  db_printf("ID          : [%d / %d]\n", w->id, item_count(w) - 1);
  if (w->name)
    db_printf("AET NAME    : [%s]\n", w->name);
  else
    db_printf("AET NAME    : [NULL]\n");
  db_printf("LAYER NAME  : [%s]\n", w->layer_name ? w->layer_name : "DEFAULT");
  db_printf("START MAKER : [%s]\n", w->s_name ? w->s_name : "DEFAULT");
  db_printf("END MAKER   : [%s]\n", w->e_name ? w->e_name : "DEFAULT");
  db_printf("FRAME       : [%0.1f / %0.1f]\n", double(p.frame), double(p.end_frame));
  db_printf("SPEED       : [%0.1f]\n", double(a.speed));
  disp_geometry(w, a.trans, a.center, a.scale);
  db_printf("ROT      : %0.0f\n", double(a.rot.z / kDeg));
}

void disp_sprtest(void* p) {
  SprTest* w = static_cast<SprTest*>(p);
  if (w->mode == SPRT_MODE_START) {
    db_locate(3, 3);
    db_printf("SPR TEST ! SELECT MODE->[SANKAKU]\n");
    db_locate(4, 5);
    for (int i = 0; i < 3; ++i) db_printf("%s%s\n", i == w->select_mode ? "> " : "  ", start_items[i]);
    if (w->flag.disp_info == SPRT_INFO_HELP) disp_sprt_help();
    return;
  }
  if (w->mode == SPRT_MODE_SPR || w->mode == SPRT_MODE_TEX) {
    put_sprite(&w->sprargs, SPR_PRIO_DEFAULT_F);
    // The mark is set a few pixels left of and above the position, in pixel coordinates and not
    // text cells.
    if (w->flag.disp_center) {
      db_locate_p(w->sprargs.trans.x - 4, w->sprargs.trans.y - 12);
      db_printf("+");
    }
    if (w->flag.disp_info == SPRT_INFO_DEFAULT) disp_sprt_info(w);
  } else if (w->mode == SPRT_MODE_AET) {
    w->aeth.disp();
    if (w->flag.disp_info == SPRT_INFO_DEFAULT) disp_aetmode(w);
  }
  if (w->flag.disp_info == SPRT_INFO_HELP) disp_sprt_help();
}

}  // namespace

void start_sprtest() {
  start_dbg_test<SprTest>(fourcc("SPRT"), TASK_PRIO_06, DBGTEST_SINGLE, init_sprtest, ctrl_sprtest,
                          dest_sprtest, disp_sprtest);
}

// Jumps to the other end instead of keeping the remainder: a step down from 0 gives a full turn,
// and a step up from there gives 0. The result stays within 0 to kTwoPi.
float sprtest_step_rot(float rot, float d) {
  const float r = rot + d;
  if (r > kTwoPi) return 0;
  if (r < 0) return kTwoPi;
  return r;
}

// Scales the longer side to 400: an item of 800 by 600 gets 0.5 and one of 100 by 50 gets 4. With
// the fit off, or with no size, the scale is 1, which also avoids dividing by zero.
float sprtest_fit_scale(bool fit, int width, int height) {
  const int side = width > height ? width : height;
  return fit && side > 0 ? 400.0f / float(side) : 1.0f;
}

// Matches the whole value, not single bits, so 0 or a combination such as 3 reads as DEFAULT.
const char* sprtest_attr_name(int attr) {
  switch (attr) {
    case 1:
      return "attr     : VGA\n";
    case 2:
      return "attr     : SVGA\n";
    case 4:
      return "attr     : XGA\n";
    case 8:
      return "attr     : SXGA\n";
    case 16:
      return "attr     : WXGA\n";
    case 32:
      return "attr     : UXGA\n";
    default:
      return "attr     : DEFAULT\n";
  }
}
