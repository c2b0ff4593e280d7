// GAME ASSIGNMENTS, NETWORK SETTING and GAME INFORMATION. Every change goes
// to the live configuration at once; the backup is written on leaving only
// when the values differ from those the screen opened with.
#include <cstdio>
#include <cstring>

#include "cabinet/test_int.h"
#include "core/config.h"

// A const at namespace scope is private to its source file by default; the extern declaration in
// test_int.h is what lets other files link to this one.
const char* const test_game_id = "QXTT";

namespace {

// Build constants shown by GAME INFORMATION.
const char* const prog_name = "KZR";
const char* const prog_ver = "1.00";
// The compiler fills in the moment this source file was compiled, so a build that reuses its
// object file keeps the older time.
const char* const ver_date = __DATE__ " " __TIME__;

// A value that steps by d and re-enters at the other end of lo..hi.
i8 wrap(int v, int d, int lo, int hi) {
  // 4 stepped by 1 in 0..4 gives 5 and becomes 0; 1 stepped by -1 in 1..9 gives 0 and becomes 9.
  // An overshoot lands on the end value however large the step was.
  v += d;
  if (v > hi) v = lo;
  if (v < lo) v = hi;
  return i8(v);
}

}  // namespace

// --- game assignments ------------------------------------------------------------------------

namespace {

// The order is shared with asg_menu and with the values array in the display function. kGaExit
// doubles as the number of items that have a value.
enum {
  kGaDifficulty, kGaLife, kGaCabinetType, kGaMovement, kGaVibration, kGaAdvertise, kGaAudio, kGaLanguage,
  kGaCountry, kGaExit, kGaItems,
};

const TMMenu asg_menu[] = {
    {0, 2, "DIFFICULTY"},  {0, 2, "PLAYERS AIRCRAFT"}, {0, 2, "CABINET TYPE"},
    {0, 2, "CABINET MOVEMENT"}, {0, 2, "CONTROL STICK VIBRATION"}, {0, 2, "ADVERTISE SOUND"},
    {0, 2, "AUDIO OUTPUT"}, {0, 2, "LANGUAGE"}, {0, 2, "COUNTRY"},
    {0, 2, "EXIT"},        {0, 0, nullptr},
};
const char* const difficulty_str[5] = {"VERY EASY", "EASY", "NORMAL", "HARD", "VERY HARD"};

// Types other than 0 and 1 read SUPER DELUXE. The setting itself steps only between 0 and 1, so a
// type of 2 can be shown but not chosen here.
const char* cabinet_type_str(int t) {
  if (t == 0) return "DELUXE";
  if (t == 1) return "STANDARD";
  return "SUPER DELUXE";
}

void init_test_game_assignment(void* p) {
  auto* w = static_cast<TestGameAsgWork*>(p);
  // The snapshot is what the values are compared with on leaving.
  get_game_config(&w->prev);
  // Language and country cannot be changed here; GAME INFORMATION shows them.
  w->menu_info[kGaLanguage].off = w->menu_info[kGaCountry].off = 1;
  w->menu_id = kGaExit;
}

// Changes the caller's copy only. Numbers step by d and wrap, while on/off settings flip whatever
// the sign of d.
void change_game_setting(GameConfig* g, int item, int d) {
  switch (item) {
    case kGaDifficulty: g->difficulty = wrap(g->difficulty, d, 0, 4); break;
    case kGaLife: g->life = wrap(g->life, d, 1, 9); break;
    case kGaCabinetType: g->cabinet_type = wrap(g->cabinet_type, d, 0, 1); break;
    case kGaMovement: g->cabinet_moving = !g->cabinet_moving; break;
    case kGaVibration: g->stick_vibration = !g->stick_vibration; break;
    case kGaAdvertise: g->advertise_sound = !g->advertise_sound; break;
    case kGaAudio: g->audio = wrap(g->audio, d, 0, 1); break;
    default: break;
  }
}

void ctrl_test_game_assignment(void* p) {
  auto* w = static_cast<TestGameAsgWork*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide(0x1FF);
  GameConfig g;
  get_game_config(&g);
  w->menu_id = select_test_menu(w->menu_id, select, kGaItems, w->menu_info);
  // Cabinet movement is offered for type 0, DELUXE, alone.
  w->menu_info[kGaMovement].off = g.cabinet_type != 0;
  if (decide == 0) return;
  if (w->menu_id == kGaExit) {
    close_task_myself();
    // The byte comparison covers the whole record, so a setting that was changed and then changed
    // back causes no write.
    if (std::memcmp(&g, &w->prev, sizeof g) != 0) save_backup();
    return;
  }
  change_game_setting(&g, w->menu_id, decide);
  // g is a copy, so the new value takes effect only when it is handed back here.
  set_game_config(&g);
}

void dest_test_game_assignment(void*) { wake_test_menu(); }

void disp_test_game_assignment(void* p) {
  auto* w = static_cast<TestGameAsgWork*>(p);
  GameConfig g;
  get_game_config(&g);
  set_test_mode_font();
  TMParam prm = disp_test_list("GAME ASSIGNMENTS", asg_menu, {11, 10}, w->menu_info, w->menu_id);
  char life[16];
  std::snprintf(life, sizeof life, "%d", g.life);
  // Entries follow the item numbers, and the two empty strings hold the places of the hidden
  // language and country. A difficulty outside 0 to 4 is shown as NORMAL instead of reading past
  // the table.
  const char* values[kGaExit] = {
      difficulty_str[g.difficulty >= 0 && g.difficulty <= 4 ? g.difficulty : 2],
      life,
      cabinet_type_str(g.cabinet_type),
      test_str_onoff(g.cabinet_moving),
      test_str_onoff(g.stick_vibration),
      test_str_onoff(g.advertise_sound),
      g.audio == 0 ? "4CH" : "2CH",
      "",
      "",
  };
  for (int i = 0; i < kGaExit; ++i)
    if (!w->menu_info[i].off) disp_test_value(&prm, i, 25, values[i]);
  disp_select_button_message();
}

}  // namespace

void entry_task_test_game_assignment() {
  open_test_screen("TGAS", int(sizeof(TestGameAsgWork)),
                   {init_test_game_assignment, ctrl_test_game_assignment, dest_test_game_assignment,
                    disp_test_game_assignment});
}

// --- network setting ----------------------------------------------------------------------------

namespace {

enum { kNetLinkNum, kNetLinkId, kNetIfno, kNetExit, kNetItems };

const TMMenu net_menu[] = {
    {0, 2, "LINK NUM"}, {0, 2, "LINK ID"}, {0, 2, "IFNO"}, {0, 2, "EXIT"}, {0, 0, nullptr},
};

void init_test_network(void* p) {
  auto* w = static_cast<TestNetwork*>(p);
  get_network_config(&w->prev);
  w->menu_id = kNetExit;
}

void ctrl_test_network(void* p) {
  auto* w = static_cast<TestNetwork*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide();
  NetworkConfig n;
  get_network_config(&n);
  // LINK ID is hidden while comm_mode is 0, which is shown as LINK NUM 1. The flags are set before
  // the cursor moves, so the selection works with this frame's state.
  w->menu_info[kNetLinkId].off = n.comm_mode == 0;
  w->menu_info[kNetIfno].off = 1;
  w->menu_id = select_test_menu(w->menu_id, select, kNetItems, w->menu_info);
  if (decide == 0) return;
  // Both settings are two-way switches: a zero becomes 1 and any other value becomes 0.
  if (w->menu_id == kNetLinkNum) n.comm_mode = !n.comm_mode;
  else if (w->menu_id == kNetLinkId) n.comm_id = !n.comm_id;
  else if (w->menu_id == kNetExit) {
    close_task_myself();
    // On EXIT n is still what was read from the live configuration, so saving ahead of
    // set_network_config loses nothing.
    if (std::memcmp(&n, &w->prev, sizeof n) != 0) save_backup();
  }
  set_network_config(&n);
}

void dest_test_network(void*) { wake_test_menu(); }

void disp_test_network(void* p) {
  auto* w = static_cast<TestNetwork*>(p);
  NetworkConfig n;
  get_network_config(&n);
  set_test_mode_font();
  TMParam prm = disp_test_list("NETWORK SETTING", net_menu, {19, 10}, w->menu_info, w->menu_id);
  disp_select_button_message();
  char v[16];
  // The stored values count from 0 and the screen from 1, so a comm_mode of 1 reads 2.
  std::snprintf(v, sizeof v, "%d\n", n.comm_mode + 1);
  disp_test_value(&prm, kNetLinkNum, 16, v);
  if (!w->menu_info[kNetLinkId].off) {
    std::snprintf(v, sizeof v, "%d\n", n.comm_id + 1);
    disp_test_value(&prm, kNetLinkId, 16, v);
  }
}

}  // namespace

void entry_task_test_network() {
  open_test_screen("TNET", int(sizeof(TestNetwork)),
                   {init_test_network, ctrl_test_network, dest_test_network, disp_test_network});
}

// --- game information --------------------------------------------------------------------------------

namespace {

const TMMenu info_menu[] = {
    {0, 2, "GAME TITLE"}, {0, 2, "GAME VERSION"}, {0, 2, "BUILD"}, {0, 2, "GAME ID"},
    {0, 2, "COUNTRY"},    {0, 2, "LANGUAGE"},     {0, 0, nullptr},
};

// Countries other than 0 and 1 are all shown as EXPORT.
const char* test_menu_country_str(int c) {
  if (c == 0) return "JAPAN";
  if (c == 1) return "USA";
  return "EXPORT";
}
const char* test_menu_lang_str(int l) { return l == 0 ? "JAPANESE" : "ENGLISH"; }

void ctrl_test_game_information(void*) {
  if (test_chkbtn_decide() > 0) close_task_myself();
}

void dest_test_game_information(void*) { wake_test_menu(); }

void disp_test_game_information(void*) {
  GameConfig g;
  get_game_config(&g);
  set_test_mode_font();
  // There is nothing to select, so the cursor is -1 and disp_test_list draws none. The returned
  // record gives each value its row.
  TMParam prm = disp_test_list("GAME INFORMATION", info_menu, {10, 8}, nullptr, -1);
  // The order must match info_menu, since the index picks both the label's row and the value.
  const char* values[6] = {prog_name, prog_ver, ver_date, test_game_id, test_menu_country_str(g.country),
                           test_menu_lang_str(g.language)};
  for (int i = 0; i < 6; ++i) disp_test_value(&prm, i, 16, values[i]);
  disp_press_test_exit_message();
}

}  // namespace

// The screen keeps no state of its own, so it has no init function.
void entry_task_test_game_information() {
  open_test_screen("TGAI", int(sizeof(TestGameInformation)),
                   {nullptr, ctrl_test_game_information, dest_test_game_information, disp_test_game_information});
}
