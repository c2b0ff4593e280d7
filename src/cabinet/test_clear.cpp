// BACKUP DATA CLEAR: four kinds of clear, each confirmed first.
#include "cabinet/test_int.h"
#include "core/system.h"
#include "io/backup.h"
#include "io/credit.h"

namespace {

// The screen runs Choose, Confirm, Clearing, Done. NO on the confirm page is the one step back, to
// Choose; from Done the sole way on is out.
enum { kModeChoose, kModeConfirm, kModeClearing, kModeDone };
// The first four values index both test_menu_00 and menu_tbl, so all three must keep the same
// order.
enum { kClearAll, kClearRanking, kClearRanking11, kClearBookkeep, kClearExit, kClearItems };
enum { kAnswerYes, kAnswerNo };

const TMMenu test_menu_00[] = {
    {0, 2, "CLEAR ALL BACKUP DATA"},
    {0, 2, "CLEAR RANKING DATA (RANK01 - 20) ONLY"},
    {0, 2, "CLEAR RANKING DATA (RANK11 - 20) ONLY"},
    {0, 2, "CLEAR BOOKKEEP DATA ONLY"},
    {0, 2, "EXIT"},
    {0, 0, nullptr},
};
const char* const menu_tbl[4] = {
    "CLEAR ALL BACKUP DATA", "CLEAR RANKING DATA (RANK01 - 20) ONLY", "CLEAR RANKING DATA (RANK11 - 20) ONLY",
    "CLEAR BOOKKEEP DATA ONLY",
};
const TMMenu test_menu_0[] = {{0, 2, "YES (CLEAR)"}, {0, 2, "NO  (CANCEL)"}, {0, 0, nullptr}};
const TMMenu test_menu_1[] = {{0, 2, "YES (CLEAR)"}, {0, 0, nullptr}};
// COMPLETED takes the row where NO stood, two below YES.
const TMMenu test_menu_2[] = {{0, 2, "YES (CLEAR)"}, {0, 2, "COMPLETED"}, {0, 0, nullptr}};

// Ranks 20 down to 11 of each table, one at a time: each deletion refills
// the tail from the default table, so ranks 1 to 10 stay as they are.
void clear_ranks_11_to_20() {
  Ranking r;
  get_backup_ranking(&r);
  // Index i holds rank i + 1, so 19 down to 10 covers ranks 20 to 11. Going upward instead would
  // let a lower score move into an index the loop has already passed.
  for (int i = 19; i >= 10; --i) delete_ranking_score(r.score, i);
  for (int i = 19; i >= 10; --i) delete_ranking_score(r.score_team, i);
  // The deletions touch only the local copy r, so it has to be handed back before the save.
  set_backup_ranking(&r);
  save_user_backup();
}

void run_clear(int kind) {
  switch (kind) {
    case kClearAll:
      clear_credit();
      clear_backup(0);
      break;
    case kClearRanking: clear_backup(1); break;
    case kClearRanking11: clear_ranks_11_to_20(); break;
    case kClearBookkeep:
      clear_credit();
      clear_backup(2);
      break;
    default: break;
  }
}

void init_test_backup_clear(void* p) {
  auto* w = static_cast<TestBackupClearWork*>(p);
  w->mode = kModeChoose;
  // The cursor starts on EXIT, so a stray press of the decide button leaves without clearing.
  w->menu_id = kClearExit;
  w->clear_menu_id = 0;
}

void ctrl_test_backup_clear(void* p) {
  auto* w = static_cast<TestBackupClearWork*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide();
  switch (w->mode) {
    case kModeChoose:
      w->menu_id = select_test_menu(w->menu_id, select, kClearItems, nullptr);
      if (decide <= 0) break;
      // The chosen kind is kept apart because menu_id becomes the YES/NO cursor on the next page.
      w->clear_menu_id = w->menu_id;
      if (w->menu_id == kClearExit) {
        close_task_myself();
      } else {
        w->mode = kModeConfirm;
        // NO is preselected, so pressing decide twice in a row cancels.
        w->menu_id = kAnswerNo;
      }
      break;
    case kModeConfirm:
      if (select != 0) w->menu_id = w->menu_id == kAnswerYes ? kAnswerNo : kAnswerYes;
      if (decide <= 0) break;
      if (w->menu_id == kAnswerYes) {
        // The flag makes the clear happen once, in the next call of this function, while
        // kModeClearing itself lasts for many frames.
        w->clear = true;
        w->mode = kModeClearing;
      } else {
        w->mode = kModeChoose;
        w->menu_id = w->clear_menu_id;
      }
      break;
    case kModeClearing:
      if (w->clear) {
        run_clear(w->clear_menu_id);
        w->clear = false;
        // The count starts after the clear and drops in this same call: with 60 frames to the
        // second, Done comes on the 60th call.
        w->wait = sec2frm(1);
      }
      if (--w->wait <= 0) w->mode = kModeDone;
      break;
    case kModeDone:
      if (decide > 0) close_task_myself();
      break;
    default: break;
  }
}

void dest_test_backup_clear(void*) { wake_test_menu(); }

void disp_test_backup_clear(void* p) {
  auto* w = static_cast<TestBackupClearWork*>(p);
  set_test_mode_font();
  if (w->mode == kModeChoose) {
    disp_test_list("BACKUP DATA CLEAR", test_menu_00, {9, 10}, nullptr, w->menu_id);
    disp_select_button_message();
    return;
  }
  disp_test_mode_title("BACKUP DATA CLEAR");
  set_test_mode_font();
  test_locate(float(0x18000), 10);
  // The range check keeps an index without a name, such as kClearExit, from reading past menu_tbl.
  if (w->clear_menu_id >= 0 && w->clear_menu_id < 4) test_printf("\x02%s", menu_tbl[w->clear_menu_id]);
  TMParam prm;
  init_test_menu_param(&prm);
  // With two rows per item, YES stands on row 13 and NO or COMPLETED on row 15.
  prm.base = {20, 13};
  if (w->mode == kModeConfirm) {
    prm.menu = test_menu_0;
    disp_test_menu_param(&prm);
    disp_test_menu_cursor(&prm, w->menu_id);
    disp_select_button_message();
  } else if (w->mode == kModeClearing) {
    prm.menu = test_menu_1;
    disp_test_menu_param(&prm);
  } else {
    prm.menu = test_menu_2;
    disp_test_menu_param(&prm);
    disp_press_test_exit_message();
  }
}

}  // namespace

void entry_task_test_backup_clear() {
  open_test_screen("TBUC", int(sizeof(TestBackupClearWork)),
                   {init_test_backup_clear, ctrl_test_backup_clear, dest_test_backup_clear, disp_test_backup_clear});
}
