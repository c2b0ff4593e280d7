// CALIBRATION: the stick and throttle ranges and the seat's centre. The
// values read at the start of a frame are stored back at its end, so every
// change is live; the backup is written on leaving when they changed.
#include <cstdio>
#include <cstring>

#include "cabinet/test_int.h"
#include "core/config.h"
#include "io/io_jvs.h"
#include "io/switch.h"

namespace {

// A mode number drives the screen: control and display both switch on it, and each control step
// may move it on. The top and setting menus lead to the check page, the stick and throttle
// calibrations and the seat adjustment, and each of these returns to the menu it came from. One
// cursor field serves all three menus, so a change between menus has to set it to an item of the
// new one. The calibrations also share a step counter: 0 waits for the rest position, 1 for
// movement, 2 for the closing press.
enum { kModeTop, kModeCheck, kModeSetting, kModeStick, kModeThrottle, kModeSeat };
// The last name in each menu enum is the item count handed to select_test_menu, and the order must
// match the item table of that menu.
enum { kTopCheck, kTopSetting, kTopExit, kTopItems };
enum { kSetStick, kSetThrottle, kSetSeat, kSetExit, kSetItems };
enum { kSeatAdd, kSeatSub, kSeatExit, kSeatItems };

// The stick or lever has to move more than this many counts from the rest
// reading before decide can finish its calibration.
constexpr int kMoveGuard = 8;
// Shown on screen as an offset from 128, this range is -32 to +32.
constexpr int kSeatCentreMin = 0x60, kSeatCentreMax = 0xA0;
constexpr int kSeatReleaseAction = 5;

const TMMenu menu_top[] = {{0, 2, "CHECK"}, {0, 2, "SETTING"}, {0, 2, "EXIT"}, {0, 0, nullptr}};
const TMMenu menu_setting[] = {
    {0, 2, "CONTROL STICK"}, {0, 2, "THROTTLE LEVER"}, {0, 2, "SEAT CENTER POSITION"}, {0, 2, "EXIT"},
    {0, 0, nullptr},
};
const TMMenu menu_setting_cabinet[] = {{0, 2, "ADD"}, {0, 2, "SUB"}, {0, 2, "EXIT"}, {0, 0, nullptr}};

// Keeps the low byte of the raw reading, so 0x1A3 becomes 0xA3. Channels 0 and 1 are the stick, 2
// the seat and 3 the throttle.
u8 volume8(int ch) { return u8(get_switch(0)->volume[ch] & 0xFF); }

// The range can only grow. Starting from 80H to 80H, a reading of 7AH makes it 7AH to 80H.
void widen(u8 v, u8* lo, u8* hi) {
  if (v < *lo) *lo = v;
  if (v > *hi) *hi = v;
}

// With a rest value of 80H, 88H does not count as moved but 89H does; the same holds downwards.
bool moved(u8 v, u8 rest) { return (int(v) - int(rest) > kMoveGuard) || (int(rest) - int(v) > kMoveGuard); }

// Relies on open_test_screen having cleared the work: the step and the other hide flags are not
// set here. The copy in prev is what the exit compares against.
void init_test_calibration(void* p) {
  auto* w = static_cast<TestCalibration*>(p);
  w->mode = kModeTop;
  w->menu_id = kTopExit;
  w->menu_info[kSetSeat].off = !is_config_deluxe();
  get_calibrate_config(&w->prev);
}

// Called with true on entering the seat adjustment and with false on leaving it, so the two calls
// must stay paired. A seat that is not initialised gets the plain release call instead of test
// mode.
void seat_hold(bool on) {
  if (test_seat().is_initialized()) {
    test_seat().set_testmode(on);
    if (on) test_seat().set_test_action(kSeatReleaseAction);
  } else {
    test_seat().set_release(on);
  }
}

void ctrl_top(TestCalibration* w, const CalibrateConfig& c, int select, int decide) {
  w->menu_id = select_test_menu(w->menu_id, select, kTopItems, nullptr);
  if (decide <= 0) return;
  if (w->menu_id == kTopCheck) {
    w->mode = kModeCheck;
    apply_calibration_parameter();
  } else if (w->menu_id == kTopSetting) {
    w->mode = kModeSetting;
    w->menu_id = kSetExit;
  } else {
    close_task_myself();
    // This mode leaves c untouched, so what is compared here is already the stored configuration,
    // although the frame's write-back comes later. The comparison covers the whole structure, byte
    // by byte.
    if (std::memcmp(&c, &w->prev, sizeof c) != 0) save_backup();
  }
}

void ctrl_setting(TestCalibration* w, int select, int decide) {
  w->menu_id = select_test_menu(w->menu_id, select, kSetItems, w->menu_info);
  // Cleared on every frame in this menu, so a calibration starts by asking for the rest position
  // even when the previous one ended at step 2.
  w->step = 0;
  if (decide <= 0) return;
  // Stick and throttle leave the cursor alone and so come back to their own item. The seat has its
  // own menu, so it moves the cursor and has to restore it on exit.
  switch (w->menu_id) {
    case kSetStick: w->mode = kModeStick; break;
    case kSetThrottle: w->mode = kModeThrottle; break;
    case kSetSeat:
      w->mode = kModeSeat;
      w->menu_id = kSeatExit;
      seat_hold(true);
      break;
    default:
      w->mode = kModeTop;
      w->menu_id = kTopSetting;
      break;
  }
}

void ctrl_stick(TestCalibration* w, CalibrateConfig* c, int decide) {
  const u8 x = volume8(0), y = volume8(1);
  if (w->step == 0) {
    if (decide <= 0) return;
    // Collapses the old range onto the rest reading. Without this, widening could never make a
    // stored range narrower.
    c->stick_x_min = c->stick_x_ctr = c->stick_x_max = w->volx_ctr = x;
    c->stick_y_min = c->stick_y_ctr = c->stick_y_max = w->voly_ctr = y;
    w->step = 1;
    return;
  }
  // Runs in both later steps, including the frame of the closing press, so the last reading still
  // counts.
  widen(x, &c->stick_x_min, &c->stick_x_max);
  widen(y, &c->stick_y_min, &c->stick_y_max);
  if (w->step == 1) {
    // Movement on one axis is enough. Until then decide is ignored, so a second press cannot store
    // a range with no width.
    if (moved(x, w->volx_ctr) || moved(y, w->voly_ctr)) w->step = 2;
  } else if (decide > 0) {
    w->mode = kModeSetting;
  }
}

// The same three steps as the stick, with the single throttle channel.
void ctrl_throttle(TestCalibration* w, CalibrateConfig* c, int decide) {
  const u8 t = volume8(3);
  if (w->step == 0) {
    if (decide <= 0) return;
    c->throttle_min = c->throttle_ctr = c->throttle_max = w->volt_ctr = t;
    w->step = 1;
    return;
  }
  widen(t, &c->throttle_min, &c->throttle_max);
  if (w->step == 1) {
    if (moved(t, w->volt_ctr)) w->step = 2;
  } else if (decide > 0) {
    w->mode = kModeSetting;
  }
}

void ctrl_seat(TestCalibration* w, CalibrateConfig* c, int select, int decide) {
  w->menu_id = select_test_menu(w->menu_id, select, kSeatItems, nullptr);
  if (decide <= 0) return;
  // Computed as int and limited before it goes back to a byte: ADD at A0H gives A1H and is pulled
  // back to A0H. The limits also apply on EXIT, so a stored centre outside the range is corrected
  // by any decide.
  int centre = c->moving_center;
  if (w->menu_id == kSeatAdd) ++centre;
  else if (w->menu_id == kSeatSub) --centre;
  else {
    w->mode = kModeSetting;
    w->menu_id = kSetSeat;
    seat_hold(false);
  }
  if (centre < kSeatCentreMin) centre = kSeatCentreMin;
  if (centre > kSeatCentreMax) centre = kSeatCentreMax;
  c->moving_center = u8(centre);
}

void ctrl_test_calibration(void* p) {
  auto* w = static_cast<TestCalibration*>(p);
  // Mask 3 lets the gun trigger decide along with TEST but leaves out stick left and right, which
  // must not end a calibration while the stick is being moved to its extremes.
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide(3);
  CalibrateConfig c;
  get_calibrate_config(&c);
  switch (w->mode) {
    case kModeTop: ctrl_top(w, c, select, decide); break;
    case kModeCheck:
      if (decide > 0) w->mode = kModeTop;
      break;
    case kModeSetting: ctrl_setting(w, select, decide); break;
    case kModeStick: ctrl_stick(w, &c, decide); break;
    case kModeThrottle: ctrl_throttle(w, &c, decide); break;
    case kModeSeat: ctrl_seat(w, &c, select, decide); break;
    default: break;
  }
  set_calibrate_config(&c);
}

void dest_test_calibration(void*) {
  // Applies the final values before the menu runs again.
  apply_calibration_parameter();
  wake_test_menu();
}

// --- display ---------------------------------------------------------------------------------

constexpr float kCentreX = float(0x18000);
// Rows above the bottom, as the print service's bottom anchor.
float from_bottom(int rows) { return float(0x48000 - rows); }

// Only the first line gets its \x02 here; further lines in the text have to bring their own.
void centred(float y, const char* text) {
  set_test_mode_font();
  test_locate(kCentreX, y);
  test_printf("\x02%s", text);
}

const char* stick_label(float v) {
  if (v <= -1.0f) return "<MIN>";
  if (v >= 1.0f) return "<MAX>";
  return "";
}

void disp_check(const CalibrateConfig& c) {
  const tag_SwData& sw = *get_switch(0);
  centred(10, "CHECK\n");
  set_test_mode_font();
  test_locate(3, 13);
  test_print("                        MIN  CENTER MAX\n\n");
  test_printf("CONTROL STICK X  %02XH  ( %02XH - %02XH - %02XH ) %s\n\n", volume8(0), c.stick_x_min, c.stick_x_ctr,
              c.stick_x_max, stick_label(sw.analog[0]));
  test_printf("CONTROL STICK Y  %02XH  ( %02XH - %02XH - %02XH ) %s\n\n", volume8(1), c.stick_y_min, c.stick_y_ctr,
              c.stick_y_max, stick_label(sw.analog[1]));
  const char* t = "";
  // The KALDER switch takes priority over the range labels. The throttle's scale runs opposite to
  // the stick's: +1 is MIN and -1 is MAX.
  if (sw.now & SW_KALDER) t = "<KALDER>";
  else if (sw.analog[3] >= 1.0f) t = "<MIN>";
  else if (sw.analog[3] <= -1.0f) t = "<MAX>";
  test_printf("THROTTLE LEVER   %02XH  ( %02XH - %02XH - %02XH ) %s\n\n", volume8(3), c.throttle_min,
              c.throttle_ctr, c.throttle_max, t);
  disp_press_test_exit_message();
}

// The screen's name and the heading of the range columns.
void range_heading(const char* name, float column) {
  centred(10, name);
  set_test_mode_font();
  test_locate(column, 13);
  test_print("          MIN  CENTER MAX\n\n");
}

void disp_stick(const TestCalibration* w, const CalibrateConfig& c) {
  // The heading leaves the print position at the start of the value lines, so these must follow
  // before centred moves it.
  range_heading("CONTROL STICK\n", 13);
  test_printf("X  %02XH  ( %02XH - %02XH - %02XH )\n\n", volume8(0), c.stick_x_min, c.stick_x_ctr, c.stick_x_max);
  test_printf("Y  %02XH  ( %02XH - %02XH - %02XH )\n\n", volume8(1), c.stick_y_min, c.stick_y_ctr, c.stick_y_max);
  // The literal is split after \x02 because the A that follows is a hex digit and would be read as
  // part of the escape.
  if (w->step == 0) centred(from_bottom(8), "RELEASE THE CONTROL STICK\n\x02" "AND PRESS THE TEST BUTTON\n");
  else centred(from_bottom(8), "MOVE THE CONTROL STICK TO ITS EXTREMES\n\x02<UP/DOWN/LEFT/RIGHT>\n");
  // Shown only at step 2, the one step in which a press ends the calibration.
  if (w->step == 2) disp_press_test_exit_message();
}

void disp_throttle(const TestCalibration* w, const CalibrateConfig& c) {
  range_heading("THROTTLE LEVER\n", 12);
  test_printf("   %02XH  ( %02XH - %02XH - %02XH )\n", volume8(3), c.throttle_min, c.throttle_ctr, c.throttle_max);
  if (w->step == 0) {
    centred(from_bottom(12), "RELEASE THE THROTTLE LEVER\n\x02" "AND PRESS THE TEST BUTTON\n");
  } else {
    centred(from_bottom(12),
            "MOVE THE THROTTLE LEVER TO ITS EXTREMES\n\x02<BACK/FRONT>\n\n"
            "\x02          - BE CAREFUL!! -                  \n"
            "\x02" "DO NOT MOVE THE THROTTLE LEVER INTO \"KALDER\"\n"
            "\x02         WHEN YOU ARE IN \"MAX\" LEVEL        \n");
  }
  if (w->step == 2) disp_press_test_exit_message();
}

void disp_seat(const TestCalibration* w, const CalibrateConfig& c) {
  centred(10, "SEAT CENTER POSITION\n");
  centred(13, "    CENTER       \n");
  char v[64];
  // Live reading, stored centre and signed offset: a centre of 90H is 144 and shows as 16.
  std::snprintf(v, sizeof v, "%02XH ( %02XH ) <%3d>\n", volume8(2), c.moving_center, int(c.moving_center) - 128);
  centred(14, v);
  TMParam prm;
  init_test_menu_param(&prm);
  prm.menu = menu_setting_cabinet;
  prm.base = {25, 17};
  disp_test_menu_param(&prm);
  disp_test_menu_cursor(&prm, w->menu_id);
  disp_select_button_message();
}

void disp_test_calibration(void* p) {
  auto* w = static_cast<TestCalibration*>(p);
  CalibrateConfig c;
  get_calibrate_config(&c);
  set_test_mode_font();
  // Both list modes return early because disp_test_list is given the title itself; the remaining
  // modes draw it below.
  switch (w->mode) {
    case kModeTop:
      disp_test_list("CALIBRATION", menu_top, {24, 10}, nullptr, w->menu_id);
      disp_select_button_message();
      return;
    case kModeSetting:
      disp_test_list("CALIBRATION", menu_setting, {20, 10}, w->menu_info, w->menu_id);
      disp_select_button_message();
      return;
    default:
      break;
  }
  disp_test_mode_title("CALIBRATION");
  if (w->mode == kModeCheck) disp_check(c);
  else if (w->mode == kModeStick) disp_stick(w, c);
  else if (w->mode == kModeThrottle) disp_throttle(w, c);
  else if (w->mode == kModeSeat) disp_seat(w, c);
}

}  // namespace

void entry_task_test_calibration() {
  open_test_screen("TCAA", int(sizeof(TestCalibration)),
                   {init_test_calibration, ctrl_test_calibration, dest_test_calibration, disp_test_calibration});
}
