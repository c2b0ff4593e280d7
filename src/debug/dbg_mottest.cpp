/*
 * Plays one motion at a time on a single animated character, driven by a menu and a camera of its
 * own. The init, control, destroy and display callbacks share one MOTTEST. A control pass handles
 * the held load button, then the menu, then the camera. Menu steps write the MOTTEST and pass the
 * result to the rob, and the display callback prints from both. The bank, the index in it, the
 * motion count and motion_no must agree, so a bank change goes through change_bank.
 */
#include "debug/dbg_mottest.h"

#include <cmath>

#include "camera/camera.h"
#include "camera/motion.h"
#include "camera/motion_handle.h"
#include "core/debug.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "render/objset.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;
// The starting view: the camera looks at a point 1 unit above the origin from a distance of 4,
// with the yaw turned half a circle.
const Vector3f kCamInt(0, 1, 0);
const Vector3f kCamRot(0, kPi, 0);
constexpr float kCamDist = 4;

void reset_camera(MOTTEST* w) {
  w->cam_int = kCamInt;
  w->cam_rot = kCamRot;
  w->cam_dist = kCamDist;
}

// The position is read back after the interest point is set, so cam_pos follows from the interest
// point, angles and distance and is not an input.
void apply_camera(MOTTEST* w) {
  set_camera_interest(&w->cam_int, &w->cam_rot, w->cam_dist);
  get_camera_position(&w->cam_pos);
}

// Turns the percentage into a factor: 100 gives 1.0, and one menu step up from there, 105, gives
// 1.05.
float speed(const MOTTEST* w) { return float(w->motion_spd) / 100.0f; }

// Looks the motion up from xmbset and motion_idx, so both must be set before the call. Loop and
// speed are sent again each time, so the new motion runs looped at the menu's speed whatever the
// change does to them.
void change_motion(MOTTEST* w) {
  w->motion_no = get_motion(w->xmbset, w->motion_idx);
  rob_change_motion(w->rob, w->motion_no);
  rob_set_motion_loop(w->rob, 1);
  rob_set_motion_speed(w->rob, speed(w));
}

// A new bank: its first motion.
void change_bank(MOTTEST* w, int bank) {
  w->xmbset = bank;
  // The old index may lie beyond the new bank's list, so it goes back to 0 before change_motion
  // uses it.
  w->motion_idx = 0;
  w->motion_max = get_motion_num(bank);
  change_motion(w);
}

// The motion is kept when the new character's bone id equals the current bank; otherwise its own
// bank starts at motion 0. The object set is swapped only when it differs, and the old one is
// freed while w->objset still names it.
void change_chara(MOTTEST* w, int id) {
  w->chara_id = id;
  rob_set_chara(w->rob, id);
  if (get_chara_bone_id(id) != w->xmbset) change_bank(w, get_chara_bone_id(id));
  const int objset = get_chara_xmtset_id(id);
  if (objset != w->objset) {
    free_objset(OBJSET_INDEX(w->objset));
    w->objset = objset;
    load_objset(OBJSET_INDEX(objset));
  }
}

// Right (d 1) or left (d -1) on the menu's line; true when the motion changed.
bool ctrl_line(MOTTEST* w, int d) {
  switch (w->menu_mode) {
    case MENU_CHANGE_XMBSET: {
      const int bank = dbg_step_wrap(w->xmbset, d, XMBSET_MAX);
      // A wrap that lands on the same bank counts as no change, so the motion isn't restarted.
      if (bank == w->xmbset) return false;
      change_bank(w, bank);
      return true;
    }
    case MENU_SELECT_MOTION:
      w->motion_idx = mottest_step_motion(w->motion_idx, d, w->motion_max, dbg_now(SW_PUSH4));
      change_motion(w);
      return true;
    case MENU_CHANGE_SPEED:
      w->motion_spd += 5 * d;
      return false;
    case MENU_SELECT_MIRROR:
      // Right switches mirroring on and left switches it off, so pressing the same key again
      // changes nothing. Translation cancel below works the same way.
      rob_set_motion_mirror(w->rob, d > 0);
      return false;
    case MENU_CANCEL_TRANS:
      if (d > 0)
        rob_set_flag(w->rob, M_ROB_TRANS_CANCEL);
      else
        rob_clr_flag(w->rob, M_ROB_TRANS_CANCEL);
      return false;
    case MENU_KOMAOKURI:
      w->koma_frame = mottest_step_frame(w->koma_frame, d, get_motion_length(w->motion_no));
      return false;
    case MENU_CHANGE_CHARA:
      change_chara(w, dbg_step_wrap(w->chara_id, d, ROB_CHARA_MAX));
      return false;
    case MENU_CHANGE_WEAPON:
      // weapon_id is the record of what the rob carries, so the old prop comes off before the id
      // is overwritten.
      rob_off_props(w->rob, w->weapon_id);
      w->weapon_id = dbg_step_wrap(w->weapon_id, d, PROPS_ID_MAX);
      rob_set_props(w->rob, w->weapon_id);
      return false;
    default:
      return false;
  }
}

void ctrl_menu(MOTTEST* w) {
  // A deflected stick flies the camera, not the menu.
  const bool keys = std::fabs(dbg_analog(0)) <= 0.2f && std::fabs(dbg_analog(1)) <= 0.2f;
  const tag_menu_mode before = w->menu_mode;
  if (keys && dbg_rep(SW_DOWN))
    w->menu_mode = tag_menu_mode(dbg_step_wrap(w->menu_mode, 1, MENU_MAX));
  else if (keys && dbg_rep(SW_UP))
    w->menu_mode = tag_menu_mode(dbg_step_wrap(w->menu_mode, -1, MENU_MAX));
  // On entering the frame-stepping line, start from the frame the motion has reached. Without this
  // the motion would jump to the koma_frame left from the last visit.
  if (w->menu_mode == MENU_KOMAOKURI && before != MENU_KOMAOKURI)
    w->koma_frame = rob_get_motion_frame(w->rob);
  const int d = keys && dbg_rep(SW_RIGHT) ? 1 : keys && dbg_rep(SW_LEFT) ? -1 : 0;
  const bool changed = d && ctrl_line(w, d);
  // Changes to motion_spd reach the rob only here and in change_motion.
  if (w->menu_mode == MENU_CHANGE_SPEED) rob_set_motion_speed(w->rob, speed(w));
  // Writing the frame on every pass holds the motion at koma_frame while this line is selected.
  if (w->menu_mode == MENU_KOMAOKURI) rob_set_motion_frame(w->rob, w->koma_frame);
  // A motion may move the character, so it returns to the origin at each end or change of motion
  // and doesn't drift out of view as the motion loops.
  if (changed || is_rob_mot_end(w->rob)) rob_set_pos(w->rob, Vector3f(0, 0, 0));
  if (dbg_trg(SW_START)) w->motion_spd = 100;
}

void ctrl_camera(MOTTEST* w) {
  const bool fine = dbg_now(SW_PUSH4);
  // Amounts are per control pass: 0.05 units and 2 degrees, or a tenth of each with the fine key
  // held. The sticks act only beyond 0.8, while the menu already ignores its keys beyond 0.2.
  const float step = fine ? 0.005f : 0.05f, turn = (fine ? 0.2f : 2.0f) * kDeg;
  const float a0 = dbg_analog(0), a1 = dbg_analog(1), a2 = dbg_analog(2), a3 = dbg_analog(3);
  const float yaw = w->cam_rot.y;
  if (std::fabs(a2) > 0.8f) {
    const float d = a2 > 0 ? step : -step;
    // Moves the interest point sideways as seen by the camera, using the yaw from before this
    // pass's turn. At the starting yaw of pi the cosine is -1 and the sine about 0, so a push to
    // the positive side moves it 0.05 towards negative x.
    w->cam_int.x += d * std::cos(yaw);
    w->cam_int.z -= d * std::sin(yaw);
  } else if (std::fabs(a3) > 0.8f) {
    w->cam_int.y += a3 > 0 ? step : -step;
  }
  if (a0 > 0.8f)
    w->cam_rot.y -= turn;
  else if (a0 < -0.8f)
    w->cam_rot.y += turn;
  if (a1 > 0.8f)
    w->cam_rot.x -= turn;
  else if (a1 < -0.8f)
    w->cam_rot.x += turn;
  if (dbg_now(SW_PUSH8))
    w->cam_dist -= step;
  else if (dbg_now(SW_PUSH7))
    w->cam_dist += step;
  // The reset comes before apply_camera, so it shows in the same pass.
  if (dbg_trg(SW_START)) reset_camera(w);
  apply_camera(w);
}

void init_mottest(void* p) {
  MOTTEST* w = static_cast<MOTTEST*>(p);
  // The motions are loaded first because the lookups below need them.
  load_motion_all();
  *w = MOTTEST{};
  w->rob = rob_open();
  w->menu_mode = MENU_SELECT_MOTION;
  w->xmbset = get_chara_bone_id(0);
  w->motion_no = get_motion(w->xmbset, 0);
  w->motion_max = get_motion_num(w->xmbset);
  w->motion_spd = 100;
  w->objset = get_chara_xmtset_id(0);
  load_objset(OBJSET_INDEX(w->objset));
  w->bg_disp = 1;
  reset_camera(w);
  apply_camera(w);
  // With screen clipping off, the character isn't tied to a clip test while the camera flies
  // around it.
  rob_set_screen_clip(w->rob, false);
  rob_set_chara(w->rob, 0);
  rob_set_motion(w->rob, w->motion_no);
  rob_set_motion_loop(w->rob, 1);
}

void ctrl_mottest(void* p) {
  MOTTEST* w = static_cast<MOTTEST*>(p);
  if (check_dbg_test_exit()) return;
  if (dbg_now(SW_PUSH6)) {
    // Testing for equality makes the switch happen once per hold, on the 40th pass; the timer then
    // counts on and must be released to 0 before it can happen again.
    if (++w->loadbin_timer == MOTTEST_LOADBIN_HOLD) {
      if (w->loadbin)
        rob_free_bin();
      else
        rob_load_bin();
      w->loadbin = !w->loadbin;
    }
  } else {
    w->loadbin_timer = 0;
  }
  ctrl_menu(w);
  ctrl_camera(w);
  // Cycles 1, 2, 0: grid and text, grid only, nothing.
  if (dbg_trg(SW_MISSILE)) w->bg_disp = dbg_step_wrap(w->bg_disp, 1, 3);
}

void dest_mottest(void* p) {
  MOTTEST* w = static_cast<MOTTEST*>(p);
  // The rob is closed before the object set and motions it has been using are freed. The bin is
  // freed only if the hold key left it loaded.
  rob_close(w->rob);
  if (w->loadbin) rob_free_bin();
  free_objset(OBJSET_INDEX(w->objset));
  free_motion_all();
  close_task_child(get_task_current());
  end_dbg_test();
}

const char* on_off(bool b) { return b ? "ON" : "OFF"; }

void disp_mottest(void* p) {
  MOTTEST* w = static_cast<MOTTEST*>(p);
  if (w->bg_disp == 1 || w->bg_disp == 2) put_dbg_test_grid();
  if (w->bg_disp != 1) return;
  db_locate(3, 3);
  db_printf("[ MOTION TEST ] %s \n", w->loadbin ? "LOAD" : "    ");
  db_locate(5, 5);
  const char* name = get_motion_name(w->motion_no);
  db_printf("%s", name ? name : "");
  // The mark's row is 7 plus the menu mode, so the eight lines printed from row 7 must stay in the
  // order of tag_menu_mode.
  disp_dbg_test_mark(5, float(7 + w->menu_mode));
  db_locate(5, 7);
  const char* bank = get_xmb_name(w->xmbset);
  db_printf("XMBSET        : %d [ %s ]\n", w->xmbset, bank ? bank : "");
  db_printf("MOTION SELECT : %d\n", w->motion_idx);
  db_printf("MOTION SPEED  : %.2f\n", double(speed(w)));
  db_printf("MIRROR        : %s\n", on_off(is_rob_mot_mirror(w->rob)));
  db_printf("TRANS CANCEL  : %s\n", on_off(rob_get_flag(w->rob) & M_ROB_TRANS_CANCEL));
  db_printf("KOMAOKURI     : %.0f\n", double(w->menu_mode == MENU_KOMAOKURI ? w->koma_frame : 0));
  db_printf("CHANGE CHARA  : %d\n", w->chara_id);
  db_printf("CHANGE WEAPON : %d\n", w->weapon_id);
  db_locate(3, 16);
  db_printf("[ MOTION INFO ]\n");
  db_locate(5, 18);
  const char* kind = get_motd_kind_name(int(rob_chk_motd_kind(w->rob)));
  db_printf("MOTDKIND : %s\n", kind ? kind : "");
  // Upper and lower body can be on different motions, so each frame is shown against the length of
  // its own motion.
  db_printf("FRAME(u) : %.0f / %.0f\n", double(rob_get_motion_frame_upper(w->rob)),
            double(get_motion_length(rob_get_motion_no_upper(w->rob))));
  db_printf("FRAME(l) : %.0f / %.0f\n\n", double(rob_get_motion_frame_lower(w->rob)),
            double(get_motion_length(rob_get_motion_no_lower(w->rob))));
}

}  // namespace

void start_mottest() {
  start_dbg_test<MOTTEST>(TID_DEBUG_MOT, TASK_PRIO_06, DBGTEST_SINGLE, init_mottest, ctrl_mottest,
                          dest_mottest, disp_mottest);
}

// With 300 motions, a big step from 250 gives 299, held at the end, while a single step from 299
// wraps to 0. An empty list gives 0.
int mottest_step_motion(int idx, int d, int num, bool big) {
  if (num <= 0) return 0;
  return big ? dbg_step_clamp(idx, d * MOTTEST_BIG_STEP, 0, num - 1) : dbg_step_wrap(idx, d, num);
}

// With a length of 30, stepping on from 30 gives 31 and so 0, and stepping back from 0 gives -1
// and so 30. The length itself is a valid frame.
float mottest_step_frame(float frame, int d, float length) {
  const float f = frame + float(d);
  return f > length ? 0.0f : f < 0 ? length : f;
}
