// INPUT TEST and OUTPUT TEST.
#include <cstdio>

#include "cabinet/test_int.h"
#include "core/config.h"
#include "core/system.h"
#include "io/io.h"
#include "io/switch.h"
#include "render/print.h"

// --- input test ------------------------------------------------------------------------

namespace {

// The seat's release action: the seat lets go while the operator tries the controls.
constexpr int kSeatReleaseAction = 5;

// An initialized seat is released through its test mode and an action; one that has not been
// initialized gets the plain release flag. Other cabinet types leave the seat alone.
void init_test_input(void*) {
  if (!is_config_deluxe()) return;
  if (test_seat().is_initialized()) {
    test_seat().set_testmode(true);
    test_seat().set_test_action(kSeatReleaseAction);
  } else {
    test_seat().set_release(true);
  }
}

// Leaving takes both buttons together, because SERVICE and TEST are themselves inputs shown here
// and must be testable one at a time.
void ctrl_test_input(void*) {
  if (test_chkbtn_service_and_test()) close_task_myself();
}

// The menu is woken first, since that is needed on every cabinet type, while the seat is only put
// back on a deluxe one. The two branches undo those of init_test_input.
void dest_test_input(void*) {
  wake_test_menu();
  if (!is_config_deluxe()) return;
  if (test_seat().is_initialized()) test_seat().set_testmode(false);
  else test_seat().set_release(false);
}

void disp_test_input(void*) {
  const bool deluxe = is_config_deluxe();
  const tag_SwData& sw = *get_switch(0);
  const tag_SwData& sw1 = *get_switch(1);
  const tag_SwFlt& flt = *get_board_switch();
  auto on = [&](u32 bit) { return test_str_onoff(sw.now & bit); };
  // Only the low byte is shown, which fits the two hex digits of the format.
  auto vol = [&](int ch) { return unsigned(sw.volume[ch] & 0xFF); };
  set_test_mode_font();
  disp_test_mode_title("INPUT TEST");
  const float h = test_font_height();
  set_test_mode_font();
  // The extra gap is a full cell for the 9 lines of a standard cabinet. A deluxe one prints 18
  // lines, so it gets half a cell and starts three rows higher to fit them in.
  prj_set_font_gap(0, deluxe ? h * 0.5f : h);
  test_locate(15, deluxe ? 7 : 10);
  test_printf("CONTROL STICK X      %02xH\n", vol(0));
  test_printf("CONTROL STICK Y      %02xH\n", vol(1));
  test_printf("THROTTLE LEVER       %02xH\n", vol(3));
  test_printf("GUN TRIGGER          %3s\n", on(SW_GUN));
  test_printf("MISSILE TRIGGER      %3s\n", on(SW_MISSILE));
  test_printf("KALDER SWITCH        %3s\n", on(SW_KALDER));
  test_printf("START BUTTON         %3s\n", on(SW_START));
  if (deluxe) {
    test_printf("SEAT MOTION          %02xH\n", vol(2));
    test_printf("MOTION STOP          %3s\n", on(SW_PUSH5));
    test_printf("SEATBELT             %3s\n", on(SW_PUSH4));
    test_printf("SAFETY SENSOR LEFT   %3s\n", test_str_onoff(sw1.now & 0x1000));
    test_printf("SAFETY SENSOR RIGHT  %3s\n", test_str_onoff(sw1.now & 0x800));
    test_printf("SAFETY SENSOR FRONT  %3s\n", test_str_onoff(sw1.now & 0x2000));
    test_printf("SAFETY SENSOR REAR   %3s\n", test_str_onoff(sw1.now & 0x4000));
    test_printf("LIMIT SENSOR LEFT    %3s\n", on(SW_PUSH7));
    test_printf("LIMIT SENSOR RIGHT   %3s\n", on(SW_PUSH6));
  }
  // SERVICE and TEST can arrive through the switch data or through the board's own switches;
  // either source shows ON.
  test_printf("SERVICE              %3s\n", test_str_onoff((sw.now & SW_SERVICE) || flt.now(0x2)));
  test_printf("TEST                 %3s\n", test_str_onoff((sw.now & SW_TEST) || flt.now(0x1)));
  // The gap goes back to zero so that it does not spread the footer or text printed later.
  prj_set_font_gap(0, 0);
  test_locate(float(0x18000), float(0x47FFB));
  test_print("\x02PRESS TEST AND SERVICE BUTTON TO EXIT");
}

}  // namespace

void entry_task_test_input() {
  open_test_screen("TINP", int(sizeof(TestInputWork)),
                   {init_test_input, ctrl_test_input, dest_test_input, disp_test_input});
}

// --- output test -------------------------------------------------------------------------

namespace {

// The values are positions in output_menu. SPEAKER FR (6) and CABINET MOVING RIGHT (11) have no
// name here and are reached through range checks, so the items of a group must stay next to each
// other.
enum {
  kOutSpeakerFL = 5, kOutSpeakerBL = 7, kOutSpeakerBR = 8, kOutLock = 9, kOutSeatLeft = 10,
  kOutSeatCenter = 12, kOutExit = 13, kOutItems = 14,
};
// A seat that needs starting goes from Starting to Started or Failed, and from either to Menu.
// None is for cabinets without the seat.
enum { kSeatNone = 0, kSeatStarting = 1, kSeatStarted = 2, kSeatMenu = 3, kSeatFailed = 4 };

const TMMenu output_menu[] = {
    {0, 2, "START BUTTON"},        {0, 2, "CONTROL STICK VIBRATION"}, {0, 2, "CABINET LAMP R"},
    {0, 2, "CABINET LAMP G"},      {0, 2, "CABINET LAMP B"},          {0, 2, "SPEAKER FL"},
    {0, 2, "SPEAKER FR"},          {0, 2, "SPEAKER BL"},              {0, 2, "SPEAKER BR"},
    {0, 2, "CABINET MOVING LOCK"}, {0, 2, "CABINET MOVING LEFT"},     {0, 2, "CABINET MOVING RIGHT"},
    {0, 2, "CABINET MOVING CENTER"}, {0, 2, "EXIT"},                  {0, 0, nullptr},
};
// The general-output bit of items 0 to 4.
const u8 output_bits[5] = {0x80, 0x40, 0x10, 0x08, 0x04};

void init_test_output(void* p) {
  auto* w = static_cast<TestOutputWork*>(p);
  w->menu_id = kOutExit;
  // For this long ctrl_test_output leaves the seat's release flag alone.
  w->cabinet_release_wait = sec2frm(0.75f);
  if (is_config_deluxe()) {
    test_seat().set_testmode(true);
    if (test_seat().is_initialized() || test_seat().is_error()) {
      // A seat that is already up goes straight to the menu, without the startup messages.
      w->cabinet_status = test_seat().is_available() ? kSeatMenu : kSeatFailed;
      // A seat already in error shows ERROR. for its two seconds too.
      if (w->cabinet_status == kSeatFailed) w->wait = sec2frm(2);
    } else {
      w->cabinet_status = kSeatStarting;
      test_seat().start();
    }
  } else {
    // The lock and the three seat movements are hidden on cabinets other than deluxe.
    for (int i = kOutLock; i <= kOutSeatCenter; ++i) w->menu_info[i].off = 1;
    w->cabinet_status = kSeatNone;
  }
  if (!is_config_audio_4ch()) w->menu_info[kOutSpeakerBL].off = w->menu_info[kOutSpeakerBR].off = 1;
}

// Sets waiting_cabinet while a startup message is due, which makes ctrl_test_output return early
// and the display leave out the menu. It is still set in the call that reaches kSeatMenu, so input
// starts one frame later.
void step_seat_startup(TestOutputWork* w) {
  switch (w->cabinet_status) {
    case kSeatStarting:
      w->waiting_cabinet = true;
      if (test_seat().is_initialized() || test_seat().is_error()) {
        w->cabinet_status = test_seat().is_available() ? kSeatStarted : kSeatFailed;
        w->wait = sec2frm(2);
      }
      break;
    case kSeatStarted:
    case kSeatFailed:
      w->waiting_cabinet = true;
      if (--w->wait <= 0) w->cabinet_status = kSeatMenu;
      break;
    default:
      break;
  }
}

// One speaker at full dry send, the others silent; a failed request is
// tried again in the next frame.
void play_speaker(TestOutputWork* w, int speaker) {
  // The handle is requested once and then reused, so moving from one speaker to another only
  // changes the send levels.
  if (!w->sehd) w->sehd = request_sound_handle(TEST_SOUND_SPEAKER);
  if (!w->sehd) return;
  float lv[4] = {0, 0, 0, 0};
  lv[speaker] = 1;
  set_sound_dry_send_level(w->sehd, lv[0], lv[1], lv[2], lv[3]);
}

// Outputs work only while the button is held: each call builds the output byte, lock and speaker
// state from zero, so letting go switches them off. The counter runs before the early return
// because the startup message blinks by it.
void ctrl_test_output(void* p) {
  auto* w = static_cast<TestOutputWork*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide(), hold = test_chkbtn_pushsw();
  ++w->counter;
  w->waiting_cabinet = false;
  if (w->cabinet_release_wait > 0) --w->cabinet_release_wait;
  step_seat_startup(w);
  if (w->waiting_cabinet) return;
  w->menu_id = select_test_menu(w->menu_id, select, kOutItems, w->menu_info);
  // One bit for the held item, read back by output_value: SPEAKER BL, item 7, gives 0x80.
  w->switch_state = hold ? 1u << w->menu_id : 0;
  w->cabinet_lock = false;
  u8 output = 0;
  bool speaker = false;
  if (hold) {
    // Items 0 to 4 drive an output bit, while seat items 10, 11 and 12 become test actions 1, 2
    // and 3.
    if (w->menu_id < kOutSpeakerFL) output = output_bits[w->menu_id];
    else if (w->menu_id == kOutLock) w->cabinet_lock = true;
    else if (w->menu_id >= kOutSeatLeft && w->menu_id <= kOutSeatCenter)
      test_seat().set_test_action(w->menu_id - kOutSeatLeft + 1);
    else if (w->menu_id >= kOutSpeakerFL && w->menu_id <= kOutSpeakerBR) speaker = true;
  }
  if (speaker) play_speaker(w, w->menu_id - kOutSpeakerFL);
  else if (w->sehd) stop_sound(w->sehd);
  w->output = output;
  // The held bit is left out of the clear mask, so a lit lamp is not switched off and on each
  // frame. For CABINET LAMP R, 0xEF is cleared and 0x10 set.
  io_clr_output(u8(~output));
  io_set_output(output);
  // Holding CABINET MOVING LOCK withdraws the release; otherwise it is granted again every frame.
  if (w->cabinet_release_wait <= 0) test_seat().set_release(!w->cabinet_lock);
  if (w->menu_id == kOutExit && decide > 0) close_task_myself();
}

void dest_test_output(void* p) {
  auto* w = static_cast<TestOutputWork*>(p);
  test_seat().set_testmode(false);
  if (w->sehd) stop_sound(w->sehd);
  wake_test_menu();
}

// Lamps and vibration report the byte really sent, the lock its own flag, and speakers and seat
// movements the held bit.
const char* output_value(const TestOutputWork* w, int i) {
  if (i < kOutSpeakerFL) return test_str_onoff(int(w->output & output_bits[i]));
  if (i == kOutLock) return test_str_onoff(w->cabinet_lock);
  return test_str_onoff(int(w->switch_state & (1u << i)));
}

void disp_test_output(void* p) {
  auto* w = static_cast<TestOutputWork*>(p);
  set_test_mode_font();
  if (w->cabinet_status == kSeatStarting) {
    test_locate(2, 6);
    // Shown for counts 0 to 45 and blank for 46 to 59 of every 60 frames.
    if (w->counter % 60 <= 45) test_print("INITIALIZING CABINET ...\n");
  } else if (w->cabinet_status == kSeatStarted || w->cabinet_status == kSeatFailed) {
    test_locate(2, 6);
    test_print("INITIALIZING CABINET ...\n");
    test_print("\n");
    test_print(w->cabinet_status == kSeatStarted ? "COMPLETE.\n" : "ERROR.\n");
  }
  if (w->waiting_cabinet) {
    disp_test_mode_title("OUTPUT TEST");
    return;
  }
  // On a deluxe cabinet with all 14 items visible the list runs from row 6 to row 32, hence the
  // higher start.
  TMParam prm = disp_test_list("OUTPUT TEST", output_menu, {12, i16(is_config_deluxe() ? 6 : 10)}, w->menu_info,
                               w->menu_id);
  disp_select_button_message();
  char v[8];
  // EXIT has no value, and disp_test_value passes over hidden items itself.
  for (int i = 0; i < kOutExit; ++i) {
    std::snprintf(v, sizeof v, "%s\n", output_value(w, i));
    disp_test_value(&prm, i, 26, v);
  }
}

}  // namespace

void entry_task_test_output() {
  open_test_screen("TOUT", int(sizeof(TestOutputWork)),
                   {init_test_output, ctrl_test_output, dest_test_output, disp_test_output});
}
