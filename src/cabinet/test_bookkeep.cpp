// BOOKKEEPING: four pages of the operator statistics. Page 1 reads the credit
// library's counts live; the others show the record as it was at opening.
#include <cstdio>
#include <cstring>

#include "cabinet/test_int.h"
#include "core/config.h"
#include "core/prjutil.h"
#include "kxlib/kx_credit.h"

namespace {

// Opening the screen copies the stored record into the task's work, and from then on each frame
// turns button presses into a page number and prints that page through a function table indexed by
// it. Neighbouring table entries can share one function, which derives its variant from the page
// number it is handed. The limits set at init are read by the control step, the title and the
// closing message, so they have to change together. Closing the task by either route wakes the
// menu that was put to sleep at opening.
constexpr u32 kOverflow = 0xFFFFFFFFu;
constexpr u32 kHistogramCap = 999999;

using PageFunc = void (*)(const TestBookkeepWork* w, int page);

// The count is converted at 60 frames a second, so 3600 frames print as 1M 0S.
void put_time(const char* label, u32 frames) {
  PrjTime t;
  cnt2time(frames, 60.0f, &t);
  test_printf("%s%4dD%2dH%2dM%2dS\n\n", label, int(t.day), int(t.hour), int(t.min), int(t.sec));
}

// All bits set marks a total that no longer fits. The overflow text replaces label and value
// together, so it carries its own padding and line ends.
void put_time_or_overflow(const char* label, const char* overflow, u32 frames) {
  if (frames == kOverflow) test_printf("%s", overflow);
  else put_time(label, frames);
}

void disp_bookkeep_page1(const TestBookkeepWork*, int) {
  KX_CREDIT_BOOKKEEPING b;
  // Cleared first, so a field the library does not fill in prints as 0 instead of stack contents.
  std::memset(&b, 0, sizeof b);
  kxCreditLoadBookkeeping(&b);
  test_locate(13, 10);
  test_printf("COIN 1                %5u\n\n", b.CoinChute[0]);
  test_printf("COIN 2                %5u\n\n", b.CoinChute[1]);
  test_printf("TOTAL COINS           %5u\n\n", b.TotalCoin);
  test_print("\n");
  test_printf("COIN CREDITS          %5u\n\n", b.CoinCredit);
  test_printf("SERVICE CREDITS       %5u\n\n", b.ServiceCredit);
  test_printf("TOTAL CREDITS         %5u\n\n", b.TotalCredit);
}

void disp_bookkeep_page2(const TestBookkeepWork* w, int) {
  const Bookkeep& b = w->bookkeep;
  test_locate(10, 10);
  test_printf("NUMBER OF GAMES        %10u\n\n", b.NumberOfGames);
  test_print("\n");
  put_time_or_overflow("TOTAL TIME         ", "TOTAL TIME               OVERFLOW\n\n", b.TotalPowerOnTime);
  put_time_or_overflow("PLAY TIME          ", "PLAY TIME                OVERFLOW\n\n", b.TotalPlayTime);
  const float avg = b.AveragePlayTime;
  // Converting a float outside the range of u32 is undefined, so the limit is the largest float
  // below 2^32. NaN fails both comparisons and also shows as zero time. Fractions of a frame are
  // cut off.
  put_time("AVERAGE PLAY TIME  ", avg > 0 && avg < 4294967040.0f ? u32(avg) : 0);
  put_time("LONGEST PLAY TIME  ", b.LongestPlayTime);
  put_time("SHORTEST PLAY TIME ", b.ShortestPlayTime);
}

// The column is six digits wide: 1000000 and above show as 999999, which also keeps the later cast
// to int in range.
u32 histogram_count(const Bookkeep& b, int i) {
  u32 n = b.PlayTimeHistogram[i];
  return n >= 1000000 ? kHistogramCap : n;
}

// 0x01 is the half space: half a character and the gap.
void disp_bookkeep_page3(const TestBookkeepWork* w, int) {
  const Bookkeep& b = w->bookkeep;
  test_locate(17, 10);
  test_print("- TIME HISTOGRAM -\n");
  // Thirty half-minute classes in two columns of fifteen. Both columns cover rows 13 to 27: entry
  // 14 is at row 27 on the left, entry 15 at row 13 on the right.
  for (int i = 0; i < 30; ++i) {
    if (i < 15) test_locate(3, float(13 + i));
    else test_locate(28, float(i - 2));
    // Entry 17 gives m = 8 and s = 30, so its line reads 8M30S to 8M59S.
    const int m = i / 2, s = (i % 2) * 30;
    test_printf("%2dM\x01%02dS\x01~\x01%2dM\x01%02dS %6d", m, s, m, s + 29, int(histogram_count(b, i)));
  }
  // Class 30 collects everything from 15 minutes up, so the histogram needs 31 elements. It goes
  // one row below the right column.
  test_locate(28, 28);
  test_printf(" \x01OVER   %2dM\x01%02dS %6d", 15, 0, int(histogram_count(b, 30)));
}

void disp_bookkeep_page4(const TestBookkeepWork* w, int) {
  const Bookkeep& b = w->bookkeep;
  // In signed 64 bits: the counts are unsigned and more continues and clears
  // than games must read 0, not a wrapped count.
  i64 over = i64(b.NumberOfGames) - i64(b.NumberOfContinue) - i64(b.NumberOfClear);
  // 10 games with 3 continues and 2 clears give 5; 4 games with the same counts give -1, shown as
  // 0.
  if (over < 0) over = 0;
  test_locate(4, 7);
  test_printf("NUMBER OF GAMES                          %u\n\n", b.NumberOfGames);
  test_printf("NUMBER OF GAMESTART                      %u\n\n", b.NumberOfStart);
  test_printf("NUMBER OF CONTINUE                       %u\n\n", b.NumberOfContinue);
  test_printf("NUMBER OF GAMECLEAR                      %u\n\n", b.NumberOfClear);
  test_printf("NUMBER OF GAMEOVER                       %lld\n\n", static_cast<long long>(over));
  test_printf("AVERAGE NUMBER OF CONTINUE               %.3f\n\n", double(b.NumberOfContinueAveragge));
  test_printf("MIN NUMBER OF CONTINUE TO CLEARED        %u\n\n", b.NumberOfClearContinueMin);
  test_printf("AVERAGE NUMBER OF CONTINUE TO CLEARED    %.3f\n\n", double(b.NumberOfClearContinueAve));
  test_print("\n");
  test_printf("NUMBER OF TEAM PLAY                      %u\n\n", b.NumberOfTeamGames);
  test_printf("NUMBER OF MID-GAME ENTRY                 %u\n\n", b.NumberOfJoinGames);
  test_print("\n");
  // The motion lines are for the deluxe cabinet alone. They stay last because this return drops
  // whatever follows it.
  if (!is_config_deluxe()) return;
  test_printf("NUMBER OF MOTION STOP DURING GAME        %u\n\n", b.EmergencyCount);
  test_printf("NUMBER OF SENSOR VIOLATIONS              %u\n\n", b.SensorStopCount);
}

// --- the further pages (off the page count) -----------------------------------------------------

const char* const str_stage_tbl[21] = {
    "STAGE01 ", "STAGE02 ", "STAGE03 ", "STAGE04A", "STAGE04B", "STAGE05 ", "STAGE06 ",
    "STAGE06S", "STAGE07 ", "STAGE08A", "STAGE08B", "STAGE09A", "STAGE09B", "STAGE10 ",
    "STAGE10S", "STAGE11 ", "STAGE12 ", "STAGE13A", "STAGE13B", "STAGE14 ", "STAGE15 ",
};
const char* const str_plane[3] = {"Super Tomcat", "Super Hornet", "Strike Eagle"};
// The score pages combine these with the plane names: the plane changes every five pages, the star
// range with each page.
const char* const str_star[5] = {"0", "1 ~ 2", "3 ~ 4", "5 ~ 6", "7"};

// Keeps the conversion to int defined: the upper limit is the largest float below 2^31, and NaN or
// a value at or past either limit gives 0. Otherwise the fraction is cut off, so 3.8 becomes 3.
int whole(float v) { return v > -2147483648.0f && v < 2147483520.0f ? int(v) : 0; }

void disp_bookkeep_page5(const TestBookkeepWork* w, int) {
  const Bookkeep& b = w->bookkeep;
  // These are used directly as format strings, so each must hold exactly one %d.
  static const char* const combo[5] = {
      "    2 TIMES -  9 TIMES                %d\n\n", "   10 TIMES - 19 TIMES                %d\n\n",
      "   20 TIMES - 39 TIMES                %d\n\n", "   40 TIMES - 69 TIMES                %d\n\n",
      "         OVER 70 TIMES                %d\n\n",
  };
  test_locate(8, 10);
  test_printf("AVERAGE USE OF ROLLING PER GAME       %.3f\n\n", double(b.RollingCountAverage));
  test_printf("AVERAGE USE OF KALDER MODE PER GAME   %.3f\n\n", double(b.KalderCountAverage));
  test_print("\n");
  test_print("AVERAGE NUMBER OF COMBO PER GAME\n\n");
  for (int i = 0; i < 5; ++i) test_printf(combo[i], whole(b.ComboCountAverage[i]));
}

// The column is an anchored value, not a cell number. The \x02 applies to one line, which is why a
// two-line heading repeats it after the line break.
void stage_heading(const char* text) {
  test_locate(float(0x18000), 7);
  test_printf("\x02%s", text);
}

void disp_bookkeep_page6(const TestBookkeepWork* w, int page) {
  static const char* const heading[5] = {
      "NUMBER OF FIRST TIME CONTINUE\n", "NUMBER OF CONTINUE\n", "NUMBER OF NON-CONTINUE\n",
      "AVERAGE USE OF KALDER MODE PER GAME\n",
      "NUMBER OF TIMES                       \n\x02WHEN THE ENDERNCE LEVEL DROPPED TO 1/3\n",
  };
  // Table entries 5 to 9 become k 0 to 4, which picks both the heading and the value column.
  const int k = page - 5;
  if (k < 0 || k > 4) return;
  stage_heading(heading[k]);
  for (int i = 0; i < 21; ++i) {
    const BkStageScore& s = w->bookkeep.StageScore[i];
    // Twelve stages to a column, the second column 21 cells further right: stage index 14 lands at
    // column 29, row 13.
    test_locate(float((i / 12) * 21 + 8), float(i % 12 + 11));
    // The average is a float and needs its own format. Its slot in the table of counts below is a
    // 0 that only keeps the later index in place.
    if (k == 3) {
      test_printf("%s       %.3f\n", str_stage_tbl[i], double(s.KalderCountAveStage));
      continue;
    }
    const u32 v[5] = {s.FirstContinueCount, s.ContinueCount, s.NoContinueCount, 0, s.Vital13Count};
    test_printf("%s       %u\n", str_stage_tbl[i], v[k]);
  }
}

void disp_bookkeep_page11(const TestBookkeepWork* w, int page) {
  // Table entries 10 to 14 give styles 1 to 5. The heading shows the style from 1, while the array
  // is indexed from 0.
  const int style = page - 9;
  if (style < 1 || style > 5) return;
  char h[64];
  std::snprintf(h, sizeof h, "NUMBER OF FIRST TIME CONTINUE (style %d)\n", style);
  stage_heading(h);
  for (int i = 0; i < 21; ++i) {
    test_locate(float((i / 12) * 21 + 8), float(i % 12 + 11));
    test_printf("%s       %u\n", str_stage_tbl[i], w->bookkeep.StageScore[i].FirstContinueCountForStyle[style - 1]);
  }
}

void disp_bookkeep_page16(const TestBookkeepWork* w, int page) {
  // Table entries 15 to 29 give k 0 to 14, five star ranges for each of three planes. Page number
  // 22 gives k = 7: the second plane (7 / 5 = 1) and the third star range (7 % 5 = 2).
  const int k = page - 15;
  if (k < 0 || k > 14) return;
  char h[64];
  std::snprintf(h, sizeof h, "SCORE (%s / Star %s)\n", str_plane[k / 5], str_star[k % 5]);
  stage_heading(h);
  for (int i = 0; i < 21; ++i) {
    const BkStageScore& s = w->bookkeep.StageScore[i];
    const u32 n = s.ScoreCountByPlaneStar[k];
    test_locate(float((i / 12) * 25 + 3), float(i % 12 + 11));
    // The count is held at 9999 to fit its four digits, because a wider left entry would push
    // towards the right column, which starts at cell 28.
    test_printf("%s  %07d(%4u)\n", str_stage_tbl[i], whole(s.PointsAverageByPlaneStar[k]), n > 9999 ? 9999u : n);
  }
}

// 30 entries; the page count keeps the screen on the first four.
const PageFunc bookkeep_disp_func_table[30] = {
    disp_bookkeep_page1,  disp_bookkeep_page2,  disp_bookkeep_page3,  disp_bookkeep_page4,
    disp_bookkeep_page5,  disp_bookkeep_page6,  disp_bookkeep_page6,  disp_bookkeep_page6,
    disp_bookkeep_page6,  disp_bookkeep_page6,  disp_bookkeep_page11, disp_bookkeep_page11,
    disp_bookkeep_page11, disp_bookkeep_page11, disp_bookkeep_page11, disp_bookkeep_page16,
    disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16,
    disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16,
    disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16, disp_bookkeep_page16,
    disp_bookkeep_page16, disp_bookkeep_page16,
};

// --- the task ---------------------------------------------------------------------------------------

void init_test_bookkeep(void* p) {
  auto* w = static_cast<TestBookkeepWork*>(p);
  std::memset(w, 0, sizeof *w);
  w->page = 0;
  // page_last is an index and page_max a count, so page_last must stay one below page_max;
  // otherwise the exit message appears on a different page from the one where decide closes the
  // screen.
  w->page_last = 3;
  w->page_max = 4;
  get_backup_bookkeep(&w->bookkeep);
}

void ctrl_test_bookkeep(void* p) {
  auto* w = static_cast<TestBookkeepWork*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide();
  int step = 0;
  // Decide goes forward and wins when both arrive in one frame. Any selection goes back whatever
  // its sign, so SERVICE, which selects +1, also turns back a page.
  if (decide > 0) step = 1;
  else if (decide < 0 || select != 0) step = -1;
  // TEST and SERVICE together leave from any page. This is checked before the page moves, since
  // the same presses also count as decide or select.
  if (test_chkbtn_service_and_test() || (w->page == w->page_last && step == 1)) {
    close_task_myself();
    return;
  }
  w->page += step;
  if (w->page < 0) w->page = 0;
  if (w->page > w->page_last) w->page = w->page_last;
}

// open_test_screen put the menu task to sleep; without this call it would not resume when the
// screen closes.
void dest_test_bookkeep(void*) { wake_test_menu(); }

void disp_test_bookkeep(void* p) {
  auto* w = static_cast<TestBookkeepWork*>(p);
  set_test_mode_font();
  char title[128];
  std::snprintf(title, sizeof title, "BOOKKEEPING  (%d/%d)", w->page + 1, w->page_max);
  disp_test_mode_title(title);
  set_test_mode_font();
  // The bound is the size of the table, not the number of pages offered, and guards the indexed
  // call itself.
  if (w->page >= 0 && w->page < 30) bookkeep_disp_func_table[w->page](w, w->page);
  if (w->page + 1 == w->page_max) disp_press_test_exit_message();
  else disp_press_test_continue_message();
}

}  // namespace

// Must run in the menu's task: open_test_screen puts the calling task to sleep, and the screen
// wakes its parent on closing.
void entry_task_test_bookkeep() {
  open_test_screen("TBKP", int(sizeof(TestBookkeepWork)),
                   {init_test_bookkeep, ctrl_test_bookkeep, dest_test_bookkeep, disp_test_bookkeep});
}
