/*
 * Runs a small menu that leads to a stream player page, a sound effect page or the exit. The mode
 * field picks the control and display code, and step 0 tells a page to set its start values on its
 * first frame. On each page the keys change the SoundTest work and the sound library is called at
 * once; the display callback only prints the work and what the library reports. Leaving a page
 * silences its sound and returns to the menu, and SNDTEST_QUIT closes the task.
 */
#include "debug/dbg_sndtest.h"

#include "core/debug.h"
#include "core/prjutil.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "sound/sound.h"
#include "sound/stream.h"

// Indexed by the menu row, in the order the display prints them: row 0 gives the stream page, row
// 2 the exit.
const i32 select_list[3] = {SNDTEST_ADX, SNDTEST_SE, SNDTEST_QUIT};

namespace {
// Generated: the three engine cues of sheet 0, then sheet 1 from its first cue on.
struct SeCodes {
  i32 v[SNDTEST_SE_NUM];
  // A code holds the sheet in the upper 16 bits and the cue in the lower 16. Entry 0 is 300, sheet
  // 0 cue 300; entry 3 is 0x10000, sheet 1 cue 0; the last, entry 229, is sheet 1 cue 226.
  constexpr SeCodes() : v() {
    for (int i = 0; i < 3; ++i) v[i] = 300 + i;
    for (int i = 3; i < SNDTEST_SE_NUM; ++i) v[i] = 0x10000 | (i - 3);
  }
};
constexpr SeCodes kSeCodes;
}  // namespace

const i32 (&se_code_list)[SNDTEST_SE_NUM] = kSeCodes.v;

namespace {

bool left_or_up() { return dbg_rep(SW_LEFT | SW_UP); }
bool right_or_down() { return dbg_rep(SW_RIGHT | SW_DOWN); }

// Step goes back to 0 here and on leaving the menu, so a page entered again starts from its
// defaults. The menu row is kept.
void to_menu(SoundTest* w) {
  w->mode = SNDTEST_MENU;
  w->step = 0;
}

// Only the mode changes on exit; the task closes itself when ctrl_sndtest next runs and finds
// SNDTEST_QUIT.
void ctrl_menu(SoundTest* w) {
  if (check_input_debug_mode()) {
    w->mode = SNDTEST_QUIT;
    return;
  }
  if (dbg_rep(SW_UP)) w->select = dbg_step_clamp(w->select, -1, 0, 2);
  if (dbg_rep(SW_DOWN)) w->select = dbg_step_clamp(w->select, 1, 0, 2);
  if (dbg_trg(SW_GUN)) {
    w->mode = select_list[w->select];
    w->step = 0;
  }
}

void ctrl_adx(SoundTest* w) {
  if (w->step == 0) {
    w->adx_index = 0;
    w->adx_ch = 0;
    w->step = 1;
  }
  if (check_input_debug_mode()) {
    quit_adx(w->adx_ch);
    to_menu(w);
    return;
  }
  if (left_or_up()) w->adx_index = sndtest_step_adx(w->adx_index, -1);
  if (right_or_down()) w->adx_index = sndtest_step_adx(w->adx_index, 1);
  if (dbg_trg(SW_GUN)) play_adx(w->adx_ch, w->adx_index);
  if (dbg_trg(SW_MISSILE)) quit_adx(w->adx_ch);
  // The player holds the volume, not the work: it is read, stepped within 0..1 and written back on
  // each frame, so it follows the player's current value.
  float vol = get_adx_volume(w->adx_ch);
  if (dbg_rep(SW_PUSH8 | SW_PUSH6)) vol = sndtest_step_volume(vol, 0.01f);
  if (dbg_rep(SW_PUSH7 | SW_PUSH5)) vol = sndtest_step_volume(vol, -0.01f);
  set_adx_volume(w->adx_ch, vol);
  if (dbg_trg(SW_PUSH4)) pause_adx(w->adx_ch, -1);
}

void ctrl_se(SoundTest* w) {
  if (w->step == 0) {
    w->se_index = 0;
    w->se_volume = 1;
    w->step = 1;
  }
  if (check_input_debug_mode()) {
    clear_all_sound(1);
    to_menu(w);
    return;
  }
  // Compared after clamping, so a push at either end of the list keeps the control value and pan.
  // A real change of cue resets them, but not the volume.
  int index = w->se_index;
  if (left_or_up()) index = sndtest_step_se(index, -1);
  if (right_or_down()) index = sndtest_step_se(index, 1);
  if (index != w->se_index) {
    w->se_index = index;
    w->se_ics = 0;
    w->se_pan_lr = w->se_pan_fb = 0;
  }
  // Kept so that a sounding cue gets a volume call only when the value has changed; a new request
  // below already carries the new volume.
  const float vol0 = w->se_volume;
  if (dbg_rep(SW_PUSH7)) w->se_volume = sndtest_step_volume(w->se_volume, -0.01f);
  if (dbg_rep(SW_PUSH8)) w->se_volume = sndtest_step_volume(w->se_volume, 0.01f);
  // Set before the request and the balance calls, which both work on this code.
  w->se_code = se_code_list[w->se_index];
  if (dbg_trg(SW_GUN)) request_sound(w->se_code, w->se_volume);
  if (dbg_trg(SW_MISSILE)) clear_all_sound(1);
  // The handle taken here is given back at the end of the block, so no path may leave in between.
  // Without a handle a volume change still counts for the next request, while control value and
  // pan cannot be changed.
  if (SEHD h = get_sound_handle_last()) {
    if (w->se_volume != vol0) set_sound_volume(h, w->se_volume);
    if (dbg_now(SW_KALDER)) {
      if (dbg_rep(DBGSW_R_UP)) w->se_ics = sndtest_step_ics(w->se_ics, 1);
      if (dbg_rep(DBGSW_R_DOWN)) w->se_ics = sndtest_step_ics(w->se_ics, -1);
      set_sound_ics(h, w->se_ics);
    }
    if (dbg_now(SW_PUSH4)) {
      w->se_pan_lr = dbg_analog(2);
      w->se_pan_fb = -dbg_analog(3);
      set_sound_3d_panpot(h, w->se_pan_lr, w->se_pan_fb);
    }
    release_sound_handle(h);
  }
  // Preset to 1, so the fields do not keep the previous cue's balance if the call leaves them
  // unwritten.
  w->se_bl_front = w->se_bl_rear = 1;
  get_se_balance(w->se_code, &w->se_bl_front, &w->se_bl_rear);
  float front = w->se_bl_front, rear = w->se_bl_rear;
  // The right stick steps the front side while SW_PUSH6 is held and the rear while SW_PUSH5 is
  // held; with both held the two move together.
  const float d = dbg_rep(DBGSW_R_UP) ? 0.01f : dbg_rep(DBGSW_R_DOWN) ? -0.01f : 0.0f;
  if (dbg_now(SW_PUSH6)) front = sndtest_step_volume(front, d);
  if (dbg_now(SW_PUSH5)) rear = sndtest_step_volume(rear, d);
  if (front != w->se_bl_front || rear != w->se_bl_rear) {
    set_se_balance(w->se_code, front, rear);
    // Read back after setting, so the display shows what the sound library holds and not what was
    // asked for.
    get_se_balance(w->se_code, &w->se_bl_front, &w->se_bl_rear);
  }
}

void init_sndtest(void* p) {
  SoundTest* w = static_cast<SoundTest*>(p);
  *w = SoundTest{};
  to_menu(w);
  w->select = 0;
}

void ctrl_sndtest(void* p) {
  SoundTest* w = static_cast<SoundTest*>(p);
  switch (w->mode) {
    case SNDTEST_MENU:
      ctrl_menu(w);
      break;
    case SNDTEST_ADX:
      ctrl_adx(w);
      break;
    case SNDTEST_SE:
      ctrl_se(w);
      break;
    // SNDTEST_QUIT arrives here.
    default:
      close_task_myself();
      break;
  }
}

void dest_sndtest(void*) {
  clear_all_sound(1);
  end_dbg_test();
}

void disp_adx(const SoundTest* w) {
  db_printf("--- ADX MODE ---\n");
  db_printf("\n");
  const char* sel = get_adx_name(w->adx_index);
  db_printf("SELECT: %02d/%02d (%s)\n", w->adx_index + 1, SNDTEST_ADX_NUM, sel ? sel : "");
  db_printf("\n");
  const int id = get_adx_id(w->adx_ch);
  // An id of -1 ends the page here, so status, time and volume are printed only when the player
  // reports a stream.
  if (id == -1) return;
  const char* name = get_adx_name(id);
  db_printf("    ID: %02d (%s)\n", id, name ? name : "");
  const char* stat = adx_get_stat_str(w->adx_ch);
  db_printf("  STAT: %s\n", stat ? stat : "");
  PrjTime t{};
  get_adx_play_time(w->adx_ch, &t);
  // The fraction of a second is shown in hundredths: 0.5 prints as 50.
  db_printf("  TIME: %02d:%02d:%2d\n", int(t.min), int(t.sec), int(t.fraction * 100));
  db_printf("VOLUME: %d %%\n", int(get_adx_volume(w->adx_ch) * 100));
}

// Splits the code the way the table builds it: 0x10005 prints as sheet 1, code 5. The selection is
// shown from 1, so index 0 reads 1/230.
void disp_se(const SoundTest* w) {
  db_printf("--- SE MODE ---\n");
  db_printf("\n");
  db_printf("SELECT: %d/%d\n", w->se_index + 1, SNDTEST_SE_NUM);
  db_printf("CUESHT: %d\n", w->se_code >> 16);
  const char* name = get_sound_code_name(w->se_code);
  db_printf("  CODE: %d (%s)\n", w->se_code & 0xFFFF, name ? name : "");
  db_printf(" VOICE: %d\n", get_sound_voice_num());
  db_printf("\n");
  db_printf("VOLUME: %.2f\n", double(w->se_volume));
  db_printf("\n");
  db_printf("   ICS: %d\n", w->se_ics);
  db_printf("   PAN: LR=%.2f FB=%.2f\n", double(w->se_pan_lr), double(w->se_pan_fb));
  db_printf("\n");
  db_printf("BALANC: FR=%.2f RR=%.2f\n", double(w->se_bl_front), double(w->se_bl_rear));
}

void disp_sndtest(void* p) {
  const SoundTest* w = static_cast<const SoundTest*>(p);
  db_locate(5, 5);
  switch (w->mode) {
    case SNDTEST_MENU: {
      db_printf("[ SOUND TEST ]\n");
      db_printf("\n");
      const char* mark[3];
      for (int i = 0; i < 3; ++i) mark[i] = i == w->select ? "> " : "  ";
      db_printf("%s ADX MODE\n", mark[0]);
      db_printf("%s SE  MODE\n", mark[1]);
      db_printf("%s EXIT\n", mark[2]);
      break;
    }
    case SNDTEST_ADX:
      disp_adx(w);
      break;
    case SNDTEST_SE:
      disp_se(w);
      break;
    default:
      break;
  }
}

}  // namespace

void start_sndtest() {
  start_dbg_test<SoundTest>(fourcc("SNDT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_sndtest, ctrl_sndtest,
                            dest_sndtest, disp_sndtest);
}

int sndtest_step_adx(int index, int d) { return dbg_step_clamp(index, d, 0, SNDTEST_ADX_NUM - 1); }
int sndtest_step_se(int index, int d) { return dbg_step_clamp(index, d, 0, SNDTEST_SE_NUM - 1); }
// Clamping also bounds the speaker balance, which is stepped through this function.
float sndtest_step_volume(float volume, float d) { return dbg_step_clamp(volume, d, 0.0f, 1.0f); }
int sndtest_step_ics(int ics, int d) { return dbg_step_clamp(ics, d, 0, 255); }
