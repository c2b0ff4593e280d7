/*
 * Runs the debug overlay and draws two flag views. The task's control pass handles the heap view's
 * keys, samples the execution time and counts down the usbcheck flag; its display pass prints the
 * timing line and then calls the power bar and heap views, which test their debug flags
 * themselves. Both passes share DebugTask, where the chosen heap, the page, the average and the
 * bar's scale persist between frames. The flag views work on records of their own, and their
 * destroy functions wake the parent task.
 */
#include "debug/debug_task.h"

#include <algorithm>
#include <cstring>

#include "core/debug.h"
#include "core/main.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "core/task.h"
#include "io/backup.h"
#include "io/switch.h"
#include "render/rndpass.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

constexpr int kKeyUsbCheck = 'u';
constexpr float kMiB = 1.0f / 1048576.0f;

// Port 0 bits of the heap view beyond the named ones: the development
// joystick's buttons 10 and 11 and its axis 3.
constexpr u32 kSwTrace = 0x10000;
constexpr u32 kSwImage = 0x20000;
constexpr u32 kSwPageDown = 0x1000000;
constexpr u32 kSwPageUp = 0x2000000;
constexpr u32 kHeapAll = SW_PUSH5 | SW_PUSH6 | SW_PUSH7 | SW_PUSH8;
constexpr u32 kHeapChoose = SW_PUSH6 | SW_PUSH8;

constexpr u32 kBoxColor = 0xC0404040;
constexpr u32 kViewBackground = 0xFF404040;

// The bar's segments, top down: control, display, the ten passes, the rest.
constexpr int kBarSegments = 2 + RP_PASSID_NUM + 1;
constexpr Color kBarColor[kBarSegments] = {
    0xFF00FF00, 0xFF00FFFF, 0xFF000000, 0xFF0000FF, 0xFFFFFF00, 0xF000C0C0, 0xFFF0F0F0,
    0xFFFF0000, 0xFFFFFF00, 0xFFC000C0, 0xF000C0C0, 0xFFA0A0A0, 0xFF800000,
};
constexpr u32 kScaleHoldSlack = 20;  // intervals the scale may sink and still hold

struct FlagLine {
  const char* fmt;
  u32 bit;
};
// Entries print in this order from row 4 down and the marker is placed by index alone, so moving
// an entry changes which index it answers to. Each format takes one %s, filled by on_off.
constexpr FlagLine kDebugFlagLines[] = {
    {"debug display    : [%s]\n", DBGF_DISPLAY},        {"disp memory info : [%s]\n", DBGF_MEMINFO},
    {"disp task info   : [%s]\n", DBGF_DISPTASK},       {"no-death mode    : [%s]\n", DBGF_NODEATH},
    {"muteki mode      : [%s]\n", DBGF_MUTEKI},         {"powerbar         : [%s]\n", DBGF_POWERBAR},
    {"disable_sprite   : [%s]\n", DBGF_DISABLE_SPRITE}, {"screen correction: [%s]\n", DBGF_SCREENCORRECTION},
    {"sys pause        : [%s]\n", DBGF_SYSPAUSE},       {"no enemy         : [%s]\n", DBGF_NOENEMY},
    {"frmspd ctrl      : [%s]\n", DBGF_FRMSPD},         {"task fault       : [%s]\n", DBGF_TASKFAULT},
    {"low spec         : [%s]\n", DBGF_LOWSPEC},        {"particle reduce  : [%s]\n", DBGF_PTCLREDUCE},
    {"netinfo          : [%s]\n", DBGF_NETINFO},        {"usbcheck         : [%s]\n", DBGF_USBCHECK},
    {"plyinfo          : [%s]\n", DBGF_PLYINFO},        {"freeplay         : [%s]\n", DBGF_FREEPLAY},
    {"milestone        : [%s]\n", DBGF_MILESTONE},      {"sampling         : [%s]\n", DBGF_SAMPLING},
    {"base relmove     : [%s]\n", DBGF_BASE_RELMOVE},   {"bgm off          : [%s]\n", DBGF_BGMOFF},
    {"cabinet          : [%s]\n", DBGF_CABINET},        {"kswapinfo        : [%s]\n", DBGF_KSWAPINFO},
    {"recordmode       : [%s]\n", DBGF_RECORDMODE},     {"show illumination: [%s]\n", DBGF_SHOWILLUMI},
    {"autovulcan       : [%s]\n", DBGF_AUTOVULCAN},
};
constexpr FlagLine kConfigFlagLines[] = {
    {"screen saver     : [%s]\n", 0x1},
    {"barrack          : [%s]\n", 0x2},
    {"motor reverse    : [%s]\n", 0x4},
    {"sound 2 channel  : [%s]\n", 0x8},
};

const char* on_off(bool on) { return on ? " ON" : "OFF"; }

// A ring of DEBUG_EXEC_HIST times with a running total: the slot's old value leaves the total
// before the new one enters, so the ring never has to be added up. After times of 10, 20 and 30
// the total is 60 and the average 20.
void record_exec_time(DebugTask* w, u32 us) {
  u32& slot = w->exec_time_hist[w->exec_time_count % DEBUG_EXEC_HIST];
  w->exec_time_total -= slot;
  slot = us;
  ++w->exec_time_count;
  w->exec_time_total += slot;
  // Until the ring is full, only the slots already written count; dividing by the full size would
  // make the average too low.
  const u32 n = std::min<u32>(w->exec_time_count, DEBUG_EXEC_HIST);
  w->exec_time_ave = w->exec_time_total / n;
}

void line(float x0, float y0, float x1, float y1, float width, Color color, float prio) {
  Vector2f a(x0, y0), b(x1, y1);
  put_sprite_line(&a, &b, width, color, prio);
}

// ---- the task

void init_debug_task(void* p) {
  DebugTask* w = static_cast<DebugTask*>(p);
  *w = DebugTask{};
  w->exec_time_ignore = true;
}

void ctrl_debug_task(void* p) {
  DebugTask* w = static_cast<DebugTask*>(p);
  ++w->timer;
  ctrl_heap_info(w);
  if (!w->exec_time_ignore) record_exec_time(w, get_exec_time());
  w->exec_time_ignore = false;
  // The joystick reader retries its device while usbcheck is up.
  if (is_keyboard_clicked(kKeyUsbCheck)) {
    w->usb_check_timer = sec2frm(10);
    set_debug_flag(DBGF_USBCHECK);
  }
  // The test for > 0 leaves the flag alone when no countdown is running, so a flag set elsewhere
  // is not cleared here.
  if (w->usb_check_timer > 0 && --w->usb_check_timer == 0) clr_debug_flag(DBGF_USBCHECK);
}

void dest_debug_task(void*) {}

void disp_debug_task(void* p) {
  DebugTask* w = static_cast<DebugTask*>(p);
  db_locate(0, 0);
  db_printf("%5.2f", double(usec2msec(get_exec_time())));
  db_printf("(%.2f)", double(usec2msec(w->exec_time_ave)));
  db_printf("[%d/%d]\n", get_fault_count(), get_over_count());
  // Right-aligned to the right edge, on the top row.
  db_locate(0x88000, 0);
  db_printf("\x03%u\n", get_power_on_timer());
  if (get_debug_flag(DBGF_MILESTONE)) {
    // Centred, one row above the bottom.
    db_locate(0x18000, 0x47FFF);
    db_print("\x02ms");
  }
  disp_power_bar(w);
  disp_heap_info(w);
}

}  // namespace

void entry_task_debug_task(u32) {
  THD t = open_task(TID_DEBUG, int(sizeof(DebugTask)), TASK_PRIO_14);
  set_task_func(t, init_debug_task, ctrl_debug_task, dest_debug_task, disp_debug_task);
  ignore_task_pause(t, true);
}

// ---- the heap view

void ctrl_heap_info(DebugTask* w) {
  if (!get_debug_flag(DBGF_MEMINFO)) return;
  const tag_SwData* s = get_switch(0);
  if (!s) return;
  auto held = [s](u32 bits) { return (s->now & bits) == bits; };
  // This chord contains the two-button chord below, so it has to be tested first and return, or
  // holding all four would also move the heap and page.
  if (held(kHeapAll)) {
    if (s->trg & kSwTrace) {
      for (int slot = 0; slot < MH_GRP_MAX; ++slot) {
        if (!mh_heap_availble(slot)) continue;
        mh_trace_heap_info(slot);
        db_tracef("\n");
      }
    }
    return;
  }
  if (!held(kHeapChoose)) return;
  const i32 group = w->heap_group;
  if (s->repeat & SW_UP) ++w->heap_group;
  if (s->repeat & SW_DOWN) --w->heap_group;
  w->heap_group = std::clamp<i32>(w->heap_group, 0, MH_GRP_MAX - 1);
  if (s->trg & kSwTrace) mh_trace_heap_map(w->heap_group);
  if (s->trg & kSwImage) w->heap_disp_image = !w->heap_disp_image;
  mh_info info;
  if (mhHeapInfo(w->heap_group, &info)) {
    if (s->repeat & kSwPageUp) ++w->heap_page;
    if (s->repeat & kSwPageDown) --w->heap_page;
    // The arena size shifted by 20 is in whole MiB: an arena of 0x2880000 bytes, 40.5 MiB, allows
    // pages 0 to 40.
    w->heap_page = std::clamp<i32>(w->heap_page, 0, i32(info.arena >> 20));
  }
  // The page limit depends on the heap, so a real change of heap starts at page 0. Pressing
  // against either end of the range changes nothing and keeps the page.
  if (w->heap_group != group) w->heap_page = 0;
}

void disp_heap_info(DebugTask* w) {
  if (!get_debug_flag(DBGF_MEMINFO)) return;
  if (w->heap_disp_image) {
    mh_disp_heap_image(w->heap_group, w->heap_page);
    return;
  }
  const int g = w->heap_group;
  db_put_font_box(29, 26, 21, 9, 4, kBoxColor);
  db_locate(29, 26);
  mh_info in;
  if (!mhHeapInfo(g, &in)) {
    db_printf("---- HEAP[%d] --------\n", g);
  } else {
    db_printf("---- HEAP[%d] --%4s--\n", g, get_cc_str(in.id));
    const float ratio = in.arena ? float(in.uordblks) / float(in.arena) * 100.0f : 0.0f;
    // The peak is updated only here, so it covers just the moments at which this text view showed
    // the heap.
    float& max_ratio = w->heap_max_use_ratio[g];
    if (ratio > max_ratio) max_ratio = ratio;
    db_printf("ARENA:%08X(%5.1f)\n", in.arena, double(in.arena * kMiB));
    db_printf("FREE :%08X(%5.1f)\n", in.fordblks, double(in.fordblks * kMiB));
    db_printf("MAX  :%08X(%5.1f)\n", in.maxfree, double(in.maxfree * kMiB));
    db_printf("USED :%08X(%5.1f)\n", in.uordblks, double(in.uordblks * kMiB));
    db_printf("REAL :%08X(%5.1f)\n", in.rordblks, double(in.rordblks * kMiB));
    db_printf("FLAGM:%-8d\n", int(in.ordblks - in.deadblks));
    db_printf("MEMCT:%-8d\n", int(in.memcount));
    db_printf("RATIO:%.1f%%(%.1f%%)\n", double(ratio), double(max_ratio));
  }
  // mallinfo2: the older record's int fields overflow past 2 GiB.
  disp_process_heap_info(mallinfo2());
}

void disp_process_heap_info(const struct mallinfo2& mi) {
  db_put_font_box(2, 26, 24, 9, 4, kBoxColor);
  db_locate(2, 26);
  db_printf("---- SYSTEM ----\n");
  db_printf("   arena:%08zX(%5.1f)\n", mi.arena, double(mi.arena) / 1048576.0);
  db_printf(" ordblks:%zu\n", mi.ordblks);
  db_printf("   hblks:%zu\n", mi.hblks);
  db_printf("  hblkhd:%08zX\n", mi.hblkhd);
  db_printf("uordblks:%08zX\n", mi.uordblks);
  db_printf("fordblks:%08zX\n", mi.fordblks);
  db_printf("keepcost:%zu\n", mi.keepcost);
}

// ---- the power bar

void disp_power_bar(DebugTask* w) {
  if (!get_debug_flag(DBGF_ENABLE) || !get_debug_flag(DBGF_POWERBAR)) return;
  u32 t[kBarSegments] = {get_calc_time(), get_disp_time()};
  for (int i = 0; i < RP_PASSID_NUM; ++i)
    t[2 + i] = rndpass_get_pass_time(RP_PASSID_SHADOWMAP + i, nullptr, nullptr);
  u64 sum = 0;
  for (int i = 0; i < kBarSegments - 1; ++i) sum += t[i];
  const u32 work = get_exec_time();
  // The last segment is the time the others do not account for. The comparison keeps the unsigned
  // subtraction from wrapping when they add up to more than the execution time.
  t[kBarSegments - 1] = work > sum ? u32(work - sum) : 0;
  const u32 intvl = get_vblank_intvl();
  // The scale is the number of frame intervals the screen height stands for. With an interval of
  // 16667 us, 20000 us of work gives 20000 / 16667 + 1 = 2, and work below one interval gives 1.
  const u32 need = u32(std::max<u64>(sum, work) / intvl + 1);
  // The scale rises at once and sinks after 2 s, or at once when far off.
  if (need < w->powbar_scale && w->powbar_hold_timer > 0 && w->powbar_scale - need <= kScaleHoldSlack) {
    // A need of 3 under a scale of 5 waits here for the timer, but under a scale of 25 the gap of
    // 22 exceeds the slack and the scale drops at once.
    --w->powbar_hold_timer;
  } else {
    // An equal need also comes here and renews the hold, so the wait counts from the last frame
    // that needed the whole scale.
    w->powbar_scale = need;
    w->powbar_hold_timer = sec2frm(2);
  }
  const float sw = get_2d_frame_width(), sh = get_2d_frame_height();
  const float per_us = sh / (float(intvl) * float(w->powbar_scale));
  float y = 0;
  for (int i = 0; i < kBarSegments; ++i) {
    const float len = float(t[i]) * per_us;
    line(sw - 3, y, sw - 3, y + len, 6, kBarColor[i], 15);
    y += len;
  }
  // With a scale of 1 the whole height is one interval, so there is no boundary to mark.
  if (w->powbar_scale <= 1) return;
  const float step = sh / float(w->powbar_scale);
  // The red line marks the part past one frame interval: none while a held
  // scale shows a bar that ends within it.
  if (y > step) line(sw - 6, step, sw - 6, y, 4, 0xFFFF0000, 14);
  const u32 ticks = std::min<u32>(w->powbar_scale, 10);
  for (u32 i = 1; i < ticks; ++i) line(sw - 10, float(i) * step, sw, float(i) * step, 2, 0xFFFFFFFF, 14);
}

// ---- the flag views

void disp_dm_edit_flag(DMEditFlag* w) {
  // The view shows with the display flag off too.
  const bool display = get_debug_flag(DBGF_DISPLAY) != 0;
  // The flag is forced on just for this drawing: its own line prints the saved value, and the flag
  // is cleared again at the end if it was off.
  set_debug_flag(DBGF_DISPLAY);
  db_set_font_background(kViewBackground);
  db_locate(2, 3);
  db_print("--DEBUG FLAG--");
  // Index 0 is the first flag, on row 4; index 27, one past the flags, points at the exit row.
  db_locate(3, float(w->index + 4));
  db_print(">");
  db_locate(4, 4);
  for (const FlagLine& l : kDebugFlagLines)
    db_printf(l.fmt, on_off(l.bit == DBGF_DISPLAY ? display : get_debug_flag(l.bit) != 0));
  db_print("exit\n");
  db_set_font_background(0);
  if (!display) clr_debug_flag(DBGF_DISPLAY);
}

void dest_dm_edit_flag(DMEditFlag*) { awake_task(get_task_parent(get_task_current())); }

void disp_dm_config_flag(DMConfigFlag* w) {
  GameConfig g;
  get_game_config(&g);
  db_set_font_background(kViewBackground);
  db_locate(2, 3);
  db_print("--CONFIG FLAG--");
  db_locate(3, float(w->index + 4));
  db_print(">");
  db_locate(4, 4);
  for (const FlagLine& l : kConfigFlagLines) db_printf(l.fmt, on_off((g.debug_flag.w & l.bit) != 0));
  db_print("exit\n");
  db_set_font_background(0);
}

void dest_dm_config_flag(DMConfigFlag* w) {
  GameConfig g;
  get_game_config(&g);
  // The whole record is compared with w->conf, not just the debug flags, and the backup is saved
  // only on a difference. The parent is woken in both cases.
  if (std::memcmp(&g, &w->conf, sizeof g) != 0) save_backup();
  awake_task(get_task_parent(get_task_current()));
}
