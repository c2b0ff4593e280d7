/*
 * Runs a single caption record as a small state machine. The request functions fill the record and
 * raise its request flag. ctrl_caption takes that up on its next pass and goes from opening the
 * window through showing to closing, or to a state where the voice plays alone. Storing a caption
 * resets its flags, so the offset, background and noise setters must be called after the request,
 * the last two before that pass. Game, language and sound services are reached through g_env.
 */
#include "scene/caption.h"

#include <new>

#include "core/main.h"
#include "core/namedb.h"
#include "core/printer.h"
#include "core/random.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "render/print.h"
#include "sound/sound.h"

namespace {

constexpr float kDispPriority = 10.0f;
constexpr int kJapanese = 0;  // the cabinet language code
constexpr float kOffsetDefaultY = -216.0f;
constexpr int kVoiceTailFrames = 30;  // a subtitle stays half a second past its voice
constexpr int kVoiceDefaultFrames = 60;

void real_play_sound(int code) { request_sound(code); }

const CaptionEnv kDefaultEnv = {is_game_disable_mask,   get_language,     request_sound_voice,
                                get_sound_voice_length, stop_voice_sound, real_play_sound,
                                prj_calib_rand};
const CaptionEnv* g_env = &kDefaultEnv;
THD thd_caption;

CaptionWork* work() {
  if (!thd_caption) return nullptr;
  return static_cast<CaptionWork*>(get_task_work(thd_caption));
}

// A stored request counts as active too, because stat does not change until the next ctrl_caption.
bool is_active(const CaptionWork* w) { return w->flag.request || w->stat != CAPTION_STAT_IDLE; }

// The fields a new caption starts from; the flags as for a plain caption.
void store(CaptionWork* w, int code, int duration, int priority) {
  // A code outside the table leaves index at -1, so the caption has no text but still runs its
  // course.
  w->code = code;
  w->index = find_caption_index(code);
  w->duration = duration;
  w->frame = 0;
  w->priority = priority;
  w->offset.set(0, 0);
  w->flag.voice = w->flag.nocaption = w->flag.offset = 0;
  w->flag.request = w->flag.background = w->flag.noise = 1;
}

const char* text_of(const CaptionWork* w) { return get_caption_text(w->index, w->language); }

// Counts line breaks, not lines, and caps them at 2: "A" gives 0, "A\nB" gives 1, and a null text
// gives 0.
int count_lines(const char* s) {
  int n = 0;
  for (; s && *s; ++s)
    if (*s == '\n') ++n;
  return n < 2 ? n : 2;
}

void start_window(CaptionWork* w, const char* layer, const char* s_name, const char* e_name) {
  w->aeth.dest();
  w->aeth.set(eval_lang_aetname(CAPTION_WINDOW_LAYOUT), layer, s_name, e_name, w->disp_fprio);
}

// The voice's length in frames; an unknown length counts as one second.
int play_voice(CaptionWork* w) {
  // During game over the voice is not requested, but its length is still returned, so the caption
  // keeps the same timing.
  if (!g_env->is_game_disable_mask(GAME_DISABLE_GAMEOVER)) g_env->request_voice(w->code);
  const int n = g_env->voice_length(w->code);
  return n > 0 ? n : kVoiceDefaultFrames;
}

// A handle with no window counts as done, which lets a caption without background pass through the
// opening and closing states without waiting.
bool window_done(const CaptionWork* w) { return !w->aeth.is_active() || w->aeth.is_finished(); }

}  // namespace

const CaptionEnv& caption_default_env() { return kDefaultEnv; }
// The pointer is kept, not the contents, so the table must outlive its use here.
void set_caption_env(const CaptionEnv* env) { g_env = env ? env : &kDefaultEnv; }

int get_caption_code(const char* name) { return name ? caption_code(name) : -1; }

// caption_code packs the fourth character of the name into bits 8 to 15, which is what is tested
// here.
int get_caption_character(int code) {
  switch ((code >> 8) & 0xFF) {
    case 'C':
      return 0;
    case '2':
      return 1;
    case '3':
      return 2;
    default:
      return 3;
  }
}

// Linear search that returns the first matching row and stops before the closing -1 entry of the
// code table.
int find_caption_index(int code) {
  for (int i = 0; i < CAPTION_ROWS; ++i)
    if (caption_code_table[i] == code) return i;
  return -1;
}

bool is_voice_with_caption(int code) {
  const int i = find_caption_index(code);
  return i >= 0 && voice_caption_information_table[i] != 0;
}

int get_caption_priority(int code) {
  const int i = find_caption_index(code);
  return i >= 0 ? caption_priority_table[i] : 0;
}

const char* get_caption_text(int index, int language) {
  if (index < 0 || index >= CAPTION_ROWS) return nullptr;
  return str_caption_table[language == 0 ? 0 : 1][index];
}

// Task.

void entry_task_caption(u32 attr) {
  THD t = open_task(TID_CAPTION, int(sizeof(CaptionWork)), TASK_PRIO_06);
  if (!t) return;
  thd_caption = t;
  set_task_func(t, init_caption, ctrl_caption, dest_caption, disp_caption);
  if (attr) set_task_attribute(t, attr);
  exec_task_initialize(t);
}

CaptionWork* get_caption_work() { return work(); }

void init_caption(void* p) {
  // The parentheses zero the record, so it starts in CAPTION_STAT_IDLE with no request pending.
  CaptionWork* w = new (p) CaptionWork();
  w->language = g_env->get_language() != kJapanese ? 1 : 0;
  w->offset_default.set(0, kOffsetDefaultY);
  w->disp_fprio = kDispPriority;
  w->index = -1;
  w->aeth.init();
}

void dest_caption(void* p) {
  CaptionWork* w = static_cast<CaptionWork*>(p);
  w->aeth.dest();
  w->~CaptionWork();
  // The handle is dropped only when it belongs to this record; afterwards work() returns null and
  // requests are refused.
  if (thd_caption && get_task_work(thd_caption) == p) thd_caption = nullptr;
}

void ctrl_caption(void* p) {
  CaptionWork* w = static_cast<CaptionWork*>(p);
  // Read on each pass, so a change of language also changes the text of a caption already showing.
  w->language = g_env->get_language() != kJapanese ? 1 : 0;
  if (w->stat != CAPTION_STAT_IDLE) ++w->frame;
  if (w->voice_frame > 0) --w->voice_frame;
  if (w->flag.request) {
    w->flag.request = 0;
    w->stat = CAPTION_STAT_OPEN;
  }
  // A voice caption ends with its voice count, any other by duration, where zero or less means no
  // time limit. frame runs from the request, so with a duration of 90 a window that opens for 20
  // frames uses up 20 of them.
  const bool timed_out = w->flag.voice ? w->voice_frame <= 0 : (w->duration > 0 && w->frame > w->duration);
  switch (w->stat) {
    case CAPTION_STAT_OPEN:
      // A caption that replaces another removes the old window at once, without its closing
      // animation.
      w->aeth.dest();
      w->line = count_lines(text_of(w));
      if (w->flag.nocaption) {
        if (w->flag.voice) w->voice_frame = play_voice(w);
        w->stat = CAPTION_STAT_VOICE;
        break;
      }
      if (w->flag.background) {
        // Text without a line break gets the first window layer, text with one or more breaks the
        // second.
        start_window(w, w->line == 0 ? "txt_bg_01" : "txt_bg_02", "sta_s", "sta_e");
        g_env->play_sound(CAPTION_SE_OPEN);
      }
      w->stat = CAPTION_STAT_OPENING;
      // Without a window there is nothing to wait for, so the voice starts in this same pass.
      [[fallthrough]];
    case CAPTION_STAT_OPENING:
      if (!window_done(w)) break;
      // The voice waits for the window to open. An unknown length gives 60 + 30 = 90, and the
      // caption starts to close on the 90th pass after this one.
      if (w->flag.voice) w->voice_frame = play_voice(w) + kVoiceTailFrames;
      if (w->flag.noise) g_env->play_sound(CAPTION_SE_NOISE);
      w->stat = CAPTION_STAT_SHOW;
      break;
    case CAPTION_STAT_SHOW:
      if (timed_out) w->stat = CAPTION_STAT_CLOSE;
      break;
    case CAPTION_STAT_CLOSE:
    case CAPTION_STAT_CLOSING:
      // The closing window is started once; later passes arrive in CAPTION_STAT_CLOSING and only
      // wait for it to finish.
      if (w->stat == CAPTION_STAT_CLOSE) {
        w->aeth.dest();
        if (w->flag.background) {
          start_window(w, "txt_bg_01", "end_s", "end_e");
          g_env->play_sound(CAPTION_SE_CLOSE);
        }
        w->stat = CAPTION_STAT_CLOSING;
      }
      if (window_done(w)) w->stat = CAPTION_STAT_IDLE;
      break;
    case CAPTION_STAT_VOICE:
      if (timed_out) w->stat = CAPTION_STAT_IDLE;
      break;
    default:
      break;
  }
  // Comes after the switch, so a window started in this pass is also advanced in it.
  w->aeth.ctrl();
}

void disp_caption(void* p) {
  CaptionWork* w = static_cast<CaptionWork*>(p);
  // Only the drawing stops here; ctrl_caption has no such test and goes on counting.
  if (g_env->is_game_disable_mask(GAME_DISABLE_CONTINUE | GAME_DISABLE_GAMEOVER)) return;
  if (w->flag.background) w->aeth.disp();
  const char* text = text_of(w);
  // A code outside the table has no text: nothing is printed for it.
  if (w->stat != CAPTION_STAT_SHOW || !text) return;
  prj_set_font(2);
  prj_locate_p(0x18000, 0x28000);
  const prj::vecmath::Vector2f& at = w->flag.offset ? w->offset : w->offset_default;
  prj_locate_offset(at.x, at.y);
  prj_set_font_gap(0, 2);
  prj_set_print_alignment(1);
  prj_set_font_priority(w->disp_fprio);
  // Ringed, as the cockpit's figures and the layouts' words are, so that it
  // reads over the pale skies.
  prj_print_ringed(text);
  prj_set_font_gap(0, 0);
}

// Requests.

bool set_voice_caption(int code) {
  // Lower priority than the active caption is refused, equal or higher replaces it: against 3, a 2
  // fails and another 3 wins. The old voice is stopped before the record is overwritten.
  CaptionWork* w = work();
  if (!w || g_env->is_game_disable_mask(GAME_DISABLE_CONTINUE)) return false;
  const int p = get_caption_priority(code);
  if (is_active(w)) {
    if (p < w->priority) return false;
    g_env->stop_voice();
  }
  store(w, code, -1, p);
  // Must follow store, which clears the voice and nocaption flags.
  w->flag.voice = 1;
  // Without a subtitle (or a row) the voice plays alone: no window, no text.
  if (!is_voice_with_caption(code)) w->flag.nocaption = 1;
  return true;
}

bool set_voice_caption_random(const int* codes, int n) {
  if (!codes || n <= 0) return false;
  // A single code is used directly, without drawing a random number.
  return set_voice_caption(codes[n == 1 ? 0 : g_env->rand(0, n - 1)]);
}

bool set_voice_caption_rand2(int c0, int c1) {
  const int c[] = {c0, c1};
  return set_voice_caption_random(c, 2);
}

bool set_voice_caption_rand3(int c0, int c1, int c2) {
  const int c[] = {c0, c1, c2};
  return set_voice_caption_random(c, 3);
}

bool set_voice_caption_rand4(int c0, int c1, int c2, int c3) {
  const int c[] = {c0, c1, c2, c3};
  return set_voice_caption_random(c, 4);
}

bool set_caption(int code, int frames) {
  // Replaces whatever is active without comparing priorities, and stores priority 0, so any voice
  // caption may replace it in turn.
  CaptionWork* w = work();
  if (!w) return false;
  store(w, code, frames, 0);
  return true;
}

bool set_caption_index(int index, int frames) {
  if (index < 0 || index >= CAPTION_ROWS) return false;
  return set_caption(caption_code_table[index], frames);
}

void clear_caption() {
  if (CaptionWork* w = work()) {
    // The request must go as well, or the next ctrl_caption would open the caption again.
    w->flag.request = 0;
    w->stat = CAPTION_STAT_IDLE;
  }
}

void set_caption_duration(int frames) {
  // frame is not reset, so the new limit still counts from the caption's start. Voice captions
  // ignore it.
  if (CaptionWork* w = work()) w->duration = frames;
}

void set_caption_delay(int) {}

void set_caption_offset(float x, float y) {
  if (CaptionWork* w = work()) {
    // Used in place of the default offset, not added to it, until the next caption is stored.
    w->offset.set(x, y);
    w->flag.offset = 1;
  }
}

void set_caption_background(bool on) {
  if (CaptionWork* w = work()) w->flag.background = on;
}

void set_caption_noise(bool on) {
  if (CaptionWork* w = work()) w->flag.noise = on;
}

// A negative code asks whether any caption is active.
bool is_caption_active(int code) {
  const CaptionWork* w = work();
  return w && is_active(w) && (code < 0 || code == w->code);
}

int get_active_caption() {
  const CaptionWork* w = work();
  return w && is_active(w) ? w->code : -1;
}
