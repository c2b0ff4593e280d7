/*
 * Runs a resident task that draws the credit line and the start or continue sign, and drives the
 * start lamp and illumination outputs. Once a frame ctrl_information takes the requests left in
 * the shared InformationWork, clears them and sends the result to the outputs; disp_information
 * draws from the same record. The public setters only write into that record and do nothing when
 * the task is not found. Lamp, credit and offset requests last one frame and must be repeated,
 * while an illumination pattern runs for the number of frames it was given.
 */
#include "mode/information.h"

#include <algorithm>
#include <cmath>

#include "core/main.h"
#include "core/prjutil.h"
#include "core/task.h"
#include "io/credit.h"
#include "io/io.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/player.h"
#include "player/player_query.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

// prio is the slot the pattern plays in, and the lowest running slot wins. tempo is frames per
// beat and rhythm_max the beats before the rhythm repeats; 0 in either holds the first beat.
struct IllumiAction {
  i32 prio, tempo, rhythm_max;
  const i32* rhythm;
};

const i32 rhythm_flash_b[2] = {1, 0};
const i32 rhythm_kalder[3] = {0, 1, 2};
// At tempo 15 this lights beats 0, 2 and 4, then stays dark from frame 75 to 134 before it
// repeats.
const i32 rhythm_flash_c[9] = {1, 0, 1, 0, 1, 0, 0, 0, 0};

const IllumiAction illumi_action_table[ILLUMI_ACTIONS] = {
    {0, 0, 0, nullptr},         {0, 20, 2, rhythm_flash_b}, {2, 0, 0, nullptr},
    {2, 20, 2, rhythm_flash_b}, {2, 15, 3, rhythm_kalder},  {2, 0, 0, nullptr},
    {1, 12, 2, rhythm_flash_b}, {1, 15, 9, rhythm_flash_c}, {3, 0, 0, nullptr},
    {3, 0, 0, nullptr},         {3, 0, 0, nullptr},
};

const u32 color_table[8] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C};

const u32 press_start_sprs[3] = {0x20138, 0x20139, 0x2013A};
constexpr u32 kCreditLabel = 0x20057, kFreeplayLabel = 0x20058, kSeparator = 0x20063;
const u32 spr_num_tbl[10] = {0x20059, 0x2005A, 0x2005B, 0x2005C, 0x2005D,
                             0x2005E, 0x2005F, 0x20060, 0x20061, 0x20062};
constexpr float kPrio = 12.0f;

InformationWork* info() {
  THD t = find_task_tid(TID_INFORMATION);
  return t ? static_cast<InformationWork*>(get_task_work(t)) : nullptr;
}

// With tempo 15 and 3 beats, counter 40 gives 40 / 15 = 2, and counter 45 wraps to beat 0. The
// zero test also keeps steady actions away from the division.
int beat(const IllumiAction& a, i32 counter) {
  if (a.tempo == 0 || a.rhythm_max == 0) return 0;
  return (counter / a.tempo) % a.rhythm_max;
}

u32 action_output(const IllumiWork& s) {
  const IllumiAction& a = illumi_action_table[s.action];
  const u32 color = s.color < 0 ? 0u : u32(s.color);
  const int r = a.rhythm ? a.rhythm[beat(a, s.counter)] : 0;
  switch (s.action) {
    case 0: return 0x10;
    case 1:
    case 6:
    case 7: return r ? 0x10 : 0;
    case 2: return color;
    case 3: return r ? color : 0;
    // Beat by beat at tempo 15: frames 0-14 give 0x08, 15-29 give 0x04, 30-44 give 0x10.
    case 4: return r == 0 ? 0x08 : r == 1 ? 0x04 : 0x10;
    case 5: return 0x14;
    case 8: return 0x0C;
    case 9: return 0x08;
    default: return 0x18;
  }
}

// Free play under the debug flag shows as the operator's free play shows it
// (the sign, the label, the lamp), for a start and a continue alike.
int credit_status(int seq) {
  return is_credit_enough(-1, seq) ? CREDIT_STAT_ENOUGH : check_credit_status(-1, seq);
}

bool lamp_allowed(int main_mode) {
  if (main_mode != MAIN_MODE_GAME)
    return is_credit_enough(-1, CREDIT_SEQ_START) && main_mode != MAIN_MODE_TEST && main_mode != MM_ERROR;
  return get_game_mode() == GAME_MODE_CONTINUE && get_continue_select() == 0 && get_continue_result() == 0 &&
         is_credit_enough(-1, CREDIT_SEQ_CONTINUE);
}

// The first slot from 0 up that is still running supplies the output, and the scan stops there.
// Counters of later slots therefore stand still, and those patterns resume where they were once
// the earlier slot expires.
u32 illumination_output(InformationWork* w) {
  for (IllumiWork& s : w->illumination) {
    if (s.counter >= s.duration) {
      s = IllumiWork{-1, 0, 0, 0};
      continue;
    }
    const u32 out = action_output(s);
    ++s.counter;
    return out;
  }
  return 0;
}

void ctrl_information(void* p) {
  InformationWork* w = static_cast<InformationWork*>(p);
  w->main_mode = get_main_mode();
  ++w->disp_timer;
  // Requests are latched and then cleared, so drawing sees stable values for the frame and a
  // caller that stops asking loses the effect on the next one.
  w->credit_disable = w->credit_disable_req;
  w->credit_offset = w->credit_offset_req;
  w->credit_disable_req = 0;
  w->credit_offset_req = Vector2f(0.0f, 0.0f);
  w->output_req = 0;
  ++w->lamp_timer;
  // Lit for 15 of every 45 frames, when the remainder is 30 to 44.
  if (lamp_allowed(w->main_mode) && !w->lamp_disable && w->lamp_timer % 45 >= 30)
    w->output_req |= INFO_OUT_START_LAMP;
  w->lamp_disable = false;
  w->output_req |= illumination_output(w);
  // Done after the patterns have advanced, so they keep running out during test mode. Bits still
  // on are cleared once; after that neither I/O call below is made.
  if (is_test_mode()) w->output_req = 0;
  // Only bits that were on and are no longer wanted are cleared: going from 0x10 to 0x08 clears
  // 0x10, then sets 0x08.
  const u32 off = w->output & ~w->output_req;
  if (off) io_clr_output(u8(off));
  if (w->output_req) io_set_output(u8(w->output_req));
  w->output = w->output_req;
}

int digits(int v) { return v < 10 ? 1 : 2; }

SprArgs sprite_at(u32 id, float x, float y, i32 attr) {
  SprArgs a;
  a.id = id;
  a.attr = attr;
  a.fprio = kPrio;
  a.trans = Vector3f(x, y, 0.0f);
  return a;
}

void put_number(int n, float x, float y, int feed) {
  SprArgs a = sprite_at(0, x, y, M_SPR_ATTR_CTR_LT);
  put_spr_num(&a, n, "%d", feed, spr_num_tbl);
}

void disp_credit_line(const InformationWork* w, float x, float y) {
  if (w->credit_disable & 0x1) return;
  if (is_credit_free(-1)) {
    SprArgs a = sprite_at(kFreeplayLabel, x, y - 1.0f, M_SPR_ATTR_CTR_CT);
    put_sprite(&a);
    return;
  }
  const int n = std::min(get_credit_num(-1), 99), r = std::min(get_credit_remain(-1), 99);
  const int b = std::min(get_credit_base(-1), 99);
  const int dw = get_sprite_width(i32(spr_num_tbl[0])) - 3, lw = get_sprite_width(i32(kCreditLabel)) - 2;
  // The total must match the steps below, or the line is off centre: 24 is the gap from label to
  // count, and 20 is the 10 before the remainder plus the 10 for the separator. The clamps to 99
  // keep digits() right at two.
  int total = digits(n) * dw + lw + 24;
  if (b > 1) total += (digits(r) + digits(b)) * dw + 20;
  const float x0 = x - float(total / 2);
  SprArgs label = sprite_at(kCreditLabel, x0, y - 1.0f, M_SPR_ATTR_CTR_LT);
  put_sprite(&label);
  const float xn = x0 + float(lw + 24);
  put_number(n, xn, y, dw);
  if (b <= 1) return;
  const float xr = xn + float(digits(n) * dw) + 10.0f;
  put_number(r, xr, y, dw);
  const float xs = xr + float(digits(r) * dw);
  SprArgs sep = sprite_at(kSeparator, xs, y, M_SPR_ATTR_CTR_LT);
  put_sprite(&sep);
  put_number(b, xs + 10.0f, y, dw);
}

void disp_press_start(const InformationWork* w, float x, float y, int seq) {
  const int s = credit_status(seq);
  if ((w->credit_disable & 0x2) || (seq == CREDIT_SEQ_CONTINUE && s == CREDIT_STAT_ENOUGH)) return;
  SprArgs a = sprite_at(press_start_sprs[std::clamp(s, 0, 2)], x, y, M_SPR_ATTR_CTR_CT);
  // The sign pulses: 4 degrees a frame through |sin| gives a 45-frame cycle, clear at frame 0 and
  // near full at 22. The result goes into the top byte of the colour as alpha.
  const float alpha = std::fabs(std::sin(float(w->disp_timer) * 4.0f * 3.14159265f / 180.0f));
  a.color = 0x00FFFFFFu | (u32(alpha * 255.0f) << 24);
  put_sprite(&a);
}

// The sign at a row of the 640 x 480 raster, centred across the frame, and
// the credit line 18 rows below it, both moved by the requested offset. The
// sprites are drawn for the layout base: on a smaller screen without the
// correction the sign stands taller than those rows, so the line goes below
// it, and the two move up as far as they must to stay on the frame.
void disp_lines(const InformationWork* w, float sign_row, int seq) {
  Vector2f k;
  get_raster_scale(&k);
  const float x = 320.0f * k.x + w->credit_offset.x;
  float sign = sign_row * k.y + w->credit_offset.y;
  float line = std::max(sign + 18.0f * k.y, sign + float(get_sprite_height(i32(press_start_sprs[0]))));
  const float over = line + float(get_sprite_height(i32(kCreditLabel))) - get_2d_frame_height();
  if (over > 0) sign -= over, line -= over;
  disp_press_start(w, x, sign, seq);
  disp_credit_line(w, x, line);
}

void disp_information(void* p) {
  const InformationWork* w = static_cast<InformationWork*>(p);
  const int m = w->main_mode;
  if ((m == MM_ORVALOGO || m == MM_ADVERTISE || m == MM_TITLE) && !is_player_in_game(-1)) {
    disp_lines(w, 438.0f, CREDIT_SEQ_START);
  } else if (m == MAIN_MODE_GAME && get_game_mode() == GAME_MODE_CONTINUE && is_player_in_continue(-1) &&
             get_continue_result() == 0) {
    disp_lines(w, 270.0f, CREDIT_SEQ_CONTINUE);
  }
}

void init_information(void* p) {
  InformationWork* w = new (p) InformationWork{};
  // Zeroed counters and durations already make every slot expired; the colour needs -1 because 0
  // is a real table value.
  for (IllumiWork& s : w->illumination) s.color = -1;
}

}  // namespace

void entry_task_information() {
  THD t = open_task(TID_INFORMATION, sizeof(InformationWork), TASK_PRIO_07);
  set_task_func(t, init_information, ctrl_information, nullptr, disp_information);
}

const InformationWork* get_information_work() { return info(); }

int set_illumi_internal(int, int action, int color, int slot, int frames) {
  InformationWork* w = info();
  if (!w || slot < 0 || slot >= ILLUMI_SLOTS) return 0;
  IllumiWork& s = w->illumination[slot];
  const int before = s.duration;
  s.color = color < 0 ? -1 : i32(color_table[std::min(color, 7)]);
  s.action = std::clamp(action, 0, ILLUMI_ACTIONS - 1);
  // A running slot keeps its counter so the rhythm does not restart: at counter 30 of 40, a
  // request for 20 frames ends it at 50. An expired slot, or frames of 0 or less, starts from 0,
  // which in the latter case stops the pattern. The duration from before the call is returned.
  if (s.counter < s.duration && frames > 0) {
    s.duration = s.counter + frames;
  } else {
    s.counter = 0;
    s.duration = frames;
  }
  return before;
}

void set_illumi_action(int action, int frames) {
  const int a = std::clamp(action, 0, ILLUMI_ACTIONS - 1);
  set_illumi_internal(-1, a, -1, illumi_action_table[a].prio, frames);
}
void set_illumi_color(int color, int frames) { set_illumi_color(2, color, frames); }
// Coloured patterns use slot 2 whatever prio the action has in the table, so running patterns in
// slots 0 and 1 cover them.
void set_illumi_color(int action, int color, int frames) {
  set_illumi_internal(-1, action, std::max(color, 0), 2, frames);
}

void disable_startlamp(int on) {
  // A call with 0 does not undo a request already made in the same frame.
  if (InformationWork* w = info(); w && on) w->lamp_disable = true;
}
void disable_credit_display(int bits) {
  if (InformationWork* w = info()) w->credit_disable_req = bits;
}
void set_credit_position_offset(float x, float y) {
  if (InformationWork* w = info()) w->credit_offset_req = Vector2f(x, y);
}
