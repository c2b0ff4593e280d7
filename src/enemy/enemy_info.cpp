// The enemy kind table, the decoy parameters, the collision balls, the
// per-stage scale curves and the tuning values.
#include <cstdio>
#include <cstring>

#include "core/debug.h"
#include "enemy/enemy_data.h"
#include "mode/game.h"

namespace {

const EneDecoyInfo ene_dcy_info_nml = {0.2f, 1, 3};
const EneDecoyInfo ene_dcy_info_b52 = {0.3f, 3, 36};

// The kind table stores only a pointer to each ball list and no length, so the -1 in this row is
// what tells a reader to stop. A list without it would be read past its end.
constexpr EneCbInfo kEnd = {-1, 0, 0, 0, 0};
const EneCbInfo ene_cb_info_def[] = {{0, 0, 0, 0, 4}, kEnd};
const EneCbInfo ene_cb_info_b52[] = {{0, 0, 0, 0, 6}, kEnd};
const EneCbInfo ene_cb_info_xb70[] = {{0, 0, 0, 0, 6}, kEnd};
const EneCbInfo ene_cb_info_aim[] = {{0, 0, 0, 0, 1}, kEnd};
const EneCbInfo ene_cb_info_asam[] = {{0, 0, 5, -15, 13}, {0, -2.5f, 15, 10.253f, 20}, kEnd};
const EneCbInfo ene_cb_info_nsam[] = {{0, 0, 8.271f, 3.388f, 10}, kEnd};
const EneCbInfo ene_cb_info_qsamlan[] = {{0, 0, 7.593f, 0, 20}, kEnd};
const EneCbInfo ene_cb_info_qsamrad[] = {{0, 0, 42, 0, 30}, {0, 0, 10, 0, 20}, kEnd};
const EneCbInfo ene_cb_info_aaa2[] = {{0, 0, 10.75f, 0, 10}, kEnd};
const EneCbInfo ene_cb_info_aaa3[] = {{0, 0, 13, 0, 13}, kEnd};
// The five balls differ only in their fourth number, which runs from -40 to 40 in steps of 20 and
// so strings them out in a line. Three ship kinds share this list, so a change here reaches them
// all.
const EneCbInfo ene_cb_info_ship[] = {{0, 0, 10, 0, 10},   {0, 0, 10, 40, 10},  {0, 0, 10, 20, 10},
                                      {0, 0, 10, -20, 10}, {0, 0, 10, -40, 10}, kEnd};
const EneCbInfo ene_cb_info_sl[] = {{0, 0, 12.28f, 0, 12.28f}, {0, 0, -12.28f, 0, 12.28f}, kEnd};
const EneCbInfo ene_cb_info_aaa[] = {{0, 0, 8, 0, 8}, {0, 0, -5, 0, 8}, kEnd};
const EneCbInfo ene_cb_info_nuclear[] = {{0, 0, 0, 0, 40}, {0, 0, -50, 0, 40}, kEnd};
const EneCbInfo ene_cb_info_ss[] = {
    {0, 0, 10, 50, 35}, {0, 0, 0, -40, 25}, {0, 0, 0, -80, 25}, {0, 0, 0, -120, 25}, {0, 0, 0, -160, 25},
    {0, 0, 0, 0, 25},   {0, 0, 0, 100, 25}, {0, 0, 0, 140, 25}, {0, 0, 0, 180, 25},  kEnd};

const EneDecoyInfo* const nml = &ene_dcy_info_nml;
// A row's position is the enemy id, because get_ene_info indexes with it. The rows hold nothing to
// check that against, and the ACID value can repeat, as in the three ACID_LASER rows. A new kind
// must go in at the place its id has. The table is not const because set_ene_vital rewrites it.
EneInfo ene_info_tbl[ENE_ID_NUM] = {
    {ACID_NON, 1, 0, 0x1, nullptr, nullptr},
    {ACID_F5E, 10, 500, 0x1, nml, ene_cb_info_def},
    {ACID_F4E, 10, 800, 0x1, nml, ene_cb_info_def},
    {ACID_F14D_E, 10, 1500, 0x1, nml, ene_cb_info_def},
    {ACID_F15E_E, 20, 1500, 0x1, nml, ene_cb_info_def},
    {ACID_FA18E_E, 10, 1500, 0x1, nml, ene_cb_info_def},
    {ACID_A10A, 20, 1000, 0x1, nml, ene_cb_info_def},
    {ACID_AV8B, 10, 800, 0x1, nml, ene_cb_info_def},
    {ACID_B2A, 60, 10000, 0x1, nml, ene_cb_info_def},
    {ACID_B52G, 30, 2000, 0x1, &ene_dcy_info_b52, ene_cb_info_b52},
    {ACID_XB70, 60, 10000, 0x1, nml, ene_cb_info_xb70},
    {ACID_KC10A, 1, 0, 0x1, nml, ene_cb_info_def},
    {ACID_AH64D, 10, 800, 0x1, nml, ene_cb_info_def},
    {ACID_CH47D, 10, 1000, 0x1, nml, ene_cb_info_def},
    {ACID_AAA, 10, 1000, 0x2, nullptr, ene_cb_info_aaa},
    {ACID_AAA2, 10, 1500, 0x2, nullptr, ene_cb_info_aaa2},
    {ACID_AAA3, 10, 2000, 0x2, nullptr, ene_cb_info_aaa3},
    {ACID_NSAM, 10, 1000, 0x2, nullptr, ene_cb_info_nsam},
    {ACID_ASAM, 10, 1500, 0x2, nullptr, ene_cb_info_asam},
    {ACID_QSAMRAD, 10, 2000, 0x2, nullptr, ene_cb_info_qsamrad},
    {ACID_QSAMLAN, 10, 700, 0x2, nullptr, ene_cb_info_qsamlan},
    {ACID_SL, 10, 1000, 0x2, nullptr, ene_cb_info_sl},
    {ACID_LASER, 1, 0, 0x6, nullptr, ene_cb_info_def},
    {ACID_LASER, 1, 0, 0x6, nullptr, ene_cb_info_def},
    {ACID_LASER, 1, 0, 0x6, nullptr, ene_cb_info_def},
    {ACID_SHIP_L, 20, 3000, 0x2, nullptr, ene_cb_info_ship},
    {ACID_SHIP_S, 10, 2000, 0x2, nullptr, ene_cb_info_ship},
    {ACID_DDG, 20, 3500, 0x2, nullptr, ene_cb_info_ship},
    {ACID_SS, 10, 3500, 0x2, nullptr, ene_cb_info_ss},
    {ACID_ALARM, 10, 0, 0x2, nullptr, ene_cb_info_def},
    {ACID_AIM9, 1, 1000, 0x1, nullptr, ene_cb_info_aim},
    {ACID_AIMX, 1, 1000, 0x1, nullptr, ene_cb_info_aim},
    {ACID_SAM, 1, 0, 0, nullptr, ene_cb_info_def},
    {ACID_NUCLEAR, 20, 5000, 0x2, nullptr, ene_cb_info_nuclear},
    {ACID_NON, 1, 0, 0x1, nullptr, ene_cb_info_def},
    {ACID_CM, 15, 5000, 0x1, nullptr, ene_cb_info_def},
    {ACID_F4EY, 10, 0, 0x1, nullptr, ene_cb_info_def},
};

// One curve object serves several stages, so a change shows on all of them.
EneSclTbl ene_scale_tbl_valley[ENE_SCL_POINTS] = {{0, 2.0f},    {200, 2.1f},  {400, 2.4f},  {600, 2.8f},
                                                  {800, 3.3f},  {1000, 3.7f}, {1200, 4.2f}, {1400, 4.6f},
                                                  {1600, 4.9f}, {1800, 5.0f}};
// Flat at 1 throughout, so curve_scale gives 1 at every distance, past the last point too.
EneSclTbl ene_scale_tbl_sea[ENE_SCL_POINTS] = {{0, 1},    {1000, 1}, {2000, 1}, {3000, 1}, {4000, 1},
                                               {5000, 1}, {6000, 1}, {7000, 1}, {8000, 1}, {9000, 1}};
EneSclTbl* scale_curve(int stage) {
  switch (stage) {
    case 2:
    case 6:
    case 7:
    case 9:
    case 12:
    case 16:
    case 17:  // NOLINT
      return ene_scale_tbl_valley;
    // Stages not listed, 0 among them, share the flat curve, so distance does not change the size
    // of their enemies.
    default:
      return ene_scale_tbl_sea;
  }
}
// Every reader and writer of the curve comes through here, so the curve meant by a call depends on
// the stage at that moment. A pointer kept across a stage change may belong to another stage's
// curve. A negative stage counts as 0, one past the end as the last.
EneSclTbl* current_curve() {
  const int s = get_stage_id();
  return scale_curve(s < 0 ? 0 : s >= ENE_STAGE_NUM ? ENE_STAGE_NUM - 1 : s);
}

// The first rate applies while the player's speed ratio is positive, the second while it is
// negative. In get_ene_plyspd_psgrt a ratio of 0.5 gives 1 + 0.5 * 0.4 = 1.2, and -0.5 gives 1 -
// 0.5 * 0.2 = 0.9.
float ene_plyspd_passage_rt[2] = {0.4f, 0.2f};
// Used by adjust_relmove: the stick may be held for 240 frames before sideways motion starts to
// fade, and the fade lasts 120 more, so it is complete at 360.
float ene_relmov_adj_start = 240, ene_relmov_adj_duration = 120;
// Multiplies the relative movement of ENE_ATTR_STRONG enemies, so at the initial 0 they get none
// until a caller sets it.
float strong_relmov_cf = 0;
bool use_billboard_enemy = false;

// A bad id reads the nearest end row instead of memory outside the table.
int clamp_kind(int id) { return id < 0 ? 0 : id >= ENE_ID_NUM ? ENE_ID_NUM - 1 : id; }
// Limits a count, not an index, so ENE_ID_NUM itself is a valid result here, while clamp_kind
// stops one lower.
int rows(int n) { return n < 0 ? 0 : n > ENE_ID_NUM ? ENE_ID_NUM : n; }

const char kParamFile[] = "enemy_param.txt";

// The tuning file inside the debug directory; on success the directory
// stays pushed until the caller's pop_debug_dir.
FILE* open_param_file(const char* mode) {
  push_debug_dir();
  FILE* fp = open_debug_file(kParamFile, mode);
  if (!fp) {
    std::fprintf(stderr, "Error can't open file %s\n", kParamFile);
    // A failed open undoes its own push, so callers return at once on null. A pop of their own
    // would have no push to match.
    pop_debug_dir();
  }
  return fp;
}

}  // namespace

// Never null, since the id is clamped. The pointer leads into the live table, so a later
// set_ene_vital shows through it.
const EneInfo* get_ene_info(int ene_id) { return &ene_info_tbl[clamp_kind(ene_id)]; }
// True when at least one of the bits in attr is set, not necessarily all of them; an attr of 0
// gives false.
bool is_eneinfo_attr(int ene_id, u32 attr) { return (get_ene_info(ene_id)->attr & attr) != 0; }

float get_strong_relmov_cf() { return strong_relmov_cf; }
void set_strong_relmov_cf(float cf) { strong_relmov_cf = cf; }

void get_ene_plyspd_rate(float* acc, float* brk) {
  if (acc) *acc = ene_plyspd_passage_rt[0];
  if (brk) *brk = ene_plyspd_passage_rt[1];
}
// A null pointer leaves that rate as it was, so one can be changed without knowing the other.
void set_ene_plyspd_rate(const float* acc, const float* brk) {
  if (acc) ene_plyspd_passage_rt[0] = *acc;
  if (brk) ene_plyspd_passage_rt[1] = *brk;
}
void get_relmov_adj_frame(float* start, float* duration) {
  if (start) *start = ene_relmov_adj_start;
  if (duration) *duration = ene_relmov_adj_duration;
}
void set_relmov_adj_frame(float start, float duration) {
  ene_relmov_adj_start = start;
  ene_relmov_adj_duration = duration;
}
void set_use_billboard_enemy(bool on) { use_billboard_enemy = on; }
bool get_use_billboard_enemy() { return use_billboard_enemy; }

// Only the rows that exist are copied; the result still tells the caller
// how far n was from the table's size.
int get_ene_vital(int* vital, int n) {
  for (int i = 0; vital && i < rows(n); ++i) vital[i] = ene_info_tbl[i].vital;
  return n - ENE_ID_MAX;
}
// Changes the kind table only. An Enemy carries a vital of its own, which is not touched here.
int set_ene_vital(const int* vital, int n) {
  for (int i = 0; vital && i < rows(n); ++i) ene_info_tbl[i].vital = vital[i];
  return n - ENE_ID_MAX;
}

// With a null dst nothing is copied and the live curve is returned, which is how curve_scale uses
// it. Otherwise dst needs room for ENE_SCL_POINTS entries.
EneSclTbl* get_enescl_tbl(EneSclTbl* dst) {
  EneSclTbl* c = current_curve();
  if (dst) std::memcpy(dst, c, sizeof(EneSclTbl) * ENE_SCL_POINTS);
  return c;
}
// src must hold all ENE_SCL_POINTS entries in order of rising distance, because curve_scale
// searches from the first one up. It must also be a separate buffer, as memcpy does not allow
// overlap with the live curve.
EneSclTbl* set_enescl_tbl(const EneSclTbl* src) {
  EneSclTbl* c = current_curve();
  if (src) std::memcpy(c, src, sizeof(EneSclTbl) * ENE_SCL_POINTS);
  return c;
}
EneSclTbl* get_enescl_dat(int idx) {
  return &current_curve()[idx < 0 ? 0 : idx >= ENE_SCL_POINTS ? ENE_SCL_POINTS - 1 : idx];
}

bool enemy_save_param() {
  FILE* fp = open_param_file("w");
  if (!fp) return false;
  const EneSclTbl* c = current_curve();
  // The loader matches this header and the row layout below literally, so a change of format has
  // to be made in both functions.
  std::fprintf(fp, "VER.%d\n", 1);
  for (int i = 0; i < ENE_SCL_POINTS; ++i) std::fprintf(fp, "{\t%f,\t%f\t},\n", c[i].distance, c[i].scaling);
  std::fclose(fp);
  pop_debug_dir();
  std::printf("Save enemy parameter.\n");
  return true;
}

// The curve changes only when the whole version-1 file reads.
bool enemy_load_param() {
  FILE* fp = open_param_file("r");
  if (!fp) return false;
  int ver = 0;
  // When the header does not match, ver stays 0 and the file is reported below as version 0.
  bool ok = std::fscanf(fp, "VER.%d\n", &ver) == 1 && ver == 1;
  EneSclTbl pts[ENE_SCL_POINTS];
  // The loop ends at the first row that does not give two numbers.
  for (int i = 0; ok && i < ENE_SCL_POINTS; ++i)
    ok = std::fscanf(fp, "{\t%f,\t%f\t},\n", &pts[i].distance, &pts[i].scaling) == 2;
  std::fclose(fp);
  pop_debug_dir();
  // Tested before ok, because a wrong version also clears ok and would otherwise be reported as an
  // incomplete file.
  if (ver != 1) {
    std::printf("Enemy parameter version %d is not supported.\n", ver);
    return false;
  }
  if (!ok) {
    std::printf("Enemy parameter file %s is incomplete.\n", kParamFile);
    return false;
  }
  // The file does not name a stage, so the points go to the curve of the stage now running,
  // whichever one they were saved from.
  std::memcpy(current_curve(), pts, sizeof pts);
  std::printf("Load enemy parameter.\n");
  return true;
}
