/*
 * Steps an index through the caption code table and plays the chosen code, either as a voice with
 * its caption set up by hand or through set_voice_caption. The state sits in the CaptionTest work
 * handed to each task callback, and drawing only reads it. The language is global, so it is saved
 * at start and put back when the task is destroyed.
 */
#include "debug/dbg_captest.h"

#include "core/debug.h"
#include "core/main.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "sound/sound.h"

const i32* const caption_code_list = caption_code_table;
const char* const lang_tbl[CAPTION_LANGUAGES] = {"Japanese", "Eneglish"};

namespace {

void init_captest(void* p) {
  CaptionTest* w = static_cast<CaptionTest*>(p);
  *w = CaptionTest{};
  w->disp_info = true;
  w->language_backup = get_language();
  entry_task_caption(0);
}

void ctrl_captest(void* p) {
  CaptionTest* w = static_cast<CaptionTest*>(p);
  // Leaving here keeps a press in the exit frame from starting another voice.
  if (check_dbg_test_exit(true)) return;
  const int step = captest_step_size(dbg_now(SW_PUSH6), dbg_now(SW_PUSH8));
  if (dbg_rep(SW_LEFT | SW_UP)) w->index = captest_step_index(w->index, -step);
  if (dbg_rep(SW_RIGHT | SW_DOWN)) w->index = captest_step_index(w->index, step);
  // Any language other than 0 goes back to 0.
  if (dbg_trg(SW_PUSH4)) set_language(get_language() == 0 ? 1 : 0);
  const int code = caption_code_list[w->index];
  if (dbg_trg(SW_GUN)) {
    request_sound_voice(code);
    set_caption(code, get_sound_voice_length(code));
    set_caption_offset(0, 0);
    set_caption_background(false);
    w->req = code;
  }
  if (dbg_trg(SW_MISSILE)) {
    set_voice_caption(code);
    w->req = code;
  }
}

void dest_captest(void* p) {
  set_language(static_cast<CaptionTest*>(p)->language_backup);
  close_task_child(get_task_current());
  end_dbg_test();
}

void disp_captest(void* p) {
  const CaptionTest* w = static_cast<const CaptionTest*>(p);
  const u32 code = u32(caption_code_list[w->index]);
  db_locate(5, 5);
  db_printf("[ CAPTION TEST ]\n");
  db_printf("\n");
  db_printf("INDEX: %d/%d\n", w->index + 1, CAPTION_ROWS);
  // The code packs a letter, a number, a letter and a number, one byte each from the top:
  // 0x41024203 prints as A02B003 E (41024203).
  db_printf(" CODE: %c%02d%c%03d %c (%08x)\n", char(code >> 24), int((code >> 16) & 0xFF),
            char((code >> 8) & 0xFF), int(code & 0xFF), 'E', code);
  db_printf("WICAP: %d\n", int(is_voice_with_caption(int(code))));
  db_printf(" PRIO: %d\n", get_caption_priority(int(code)));
  const int lang = get_language();
  db_printf(" LANG: %s\n", lang >= 0 && lang < CAPTION_LANGUAGES ? lang_tbl[lang] : "");
}

}  // namespace

void start_captest() {
  start_dbg_test<CaptionTest>(fourcc("CAPT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_captest, ctrl_captest,
                              dest_captest, disp_captest);
}

int captest_step_size(bool push6, bool push8) { return push6 && push8 ? 100 : push6 || push8 ? 10 : 1; }

int captest_step_index(int index, int d) { return dbg_step_clamp(index, d, 0, CAPTION_ROWS - 1); }
