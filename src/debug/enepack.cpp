/*
 * Builds one enemy scene inside a static buffer and prints it as C source tables. Lists are opened
 * from the outside in, scene, cut, enemy record, action; the first open of a list reserves all of
 * it at the next free byte, and closing a scene, cut or enemy record stores in it the offset of
 * the list beneath. The levels share one work struct, so inner records must be closed before their
 * parent, and enepack_Init must run first. The text writer walks an image of the same form and
 * names its tables by scene, cut and record number.
 */
#include "debug/enepack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "camera/pathmot.h"

namespace {

// Lists are packed back to back with no padding, so the size of each record type has to leave the
// next free byte aligned for the others.
alignas(8) u8 enepack_buff[ENEPACK_BUFF_SIZE];
const prj::DataImage pack_image(enepack_buff, sizeof enepack_buff);
Enepack enepack;
bool initialised = false;
// Set by enepack_open_scn and cleared by enepack_Init and enepack_Term; the cut, record and action
// calls refuse while it is null.
Enepack* active_wk = nullptr;

const char* const kErrorStrings[] = {"", "ENEPACK_ERROR_NO_DATA", "ENEPACK_ERROR_NO_NAME",
                                     "ENEPACK_ERROR_CANNOT_OPEN_FILE"};

struct EnepackPtn {
  const char* name;
  i32 id;
};
// Kind names and their models, by ENE_ID.
const EnepackPtn kEneId[] = {
    {"EVENT", 5},     {"F5E", 5},       {"F4E", 4},      {"F14D", 16},     {"F15E", 6},        {"FA18E", 7},
    {"A10A", 8},      {"AV8B", 13},     {"B2A", 9},      {"B52G", 10},     {"XB70", 15},       {"KC10A", 11},
    {"AH64D", 12},    {"CH47D", 14},    {"AAA", 19},     {"AAA2", 29},     {"AAA3", 30},       {"NSAM", 20},
    {"ASAM", 23},     {"QSAMRAD", 25},  {"QSAMLAN", 26}, {"SL", 24},       {"LASER", 27},      {"LASER_SP", 27},
    {"LASER_NC", 27}, {"SHIP_L", 21},   {"SHIP_S", 22},  {"DDG", 28},      {"SS", 32},         {"ALARM", 33},
    {"AIM9", 34},     {"AIMX", 35},     {"SAM", 36},     {"NUCLEAR", 31},  {"DECOY", 0},       {"CM", 37},
    {"F4EY", 18},
};
constexpr int kEneIdNum = int(sizeof kEneId / sizeof kEneId[0]);
// Kinds index the table directly, so rows must also keep the enum's order; this checks only their
// number.
static_assert(kEneIdNum == ENE_ID_NUM, "one row a kind");

const char* const kActCmnd[] = {
    "ENEACT_CMD_SHOT_MISSILE_NML", "ENEACT_CMD_SHOT_MISSILE_BS", "ENEACT_CMD_SHOT_MISSILE_HMBS",
    "ENEACT_CMD_SHOT_MISSILE_BOMB", "ENEACT_CMD_SHOT_VULCAN",    "ENEACT_CMD_BOMBING",
    "ENEACT_CMD_BARREL_ANG_TGT",   "ENEACT_CMD_BARREL_ANG_X",    "ENEACT_CMD_BARREL_ANG_Y",
    "ENEACT_CMD_BSTMSL_DIST",      "ENEACT_CMD_BSTMSL_SIZE",     "ENEACT_CMD_PLAYER_DIST",
    "ENEACT_CMD_KILL_WATCH",       "ENEACT_CMD_SET_SW_SCL",      "ENEACT_CMD_SET_EVT_ID",
    "ENEACT_CMD_SET_EVT_CNT",
};
const char* const kWeaponType[] = {"ENEWP_TP_NON",   "ENEWP_TP_MSL_A", "ENEWP_TP_MSL_B", "ENEWP_TP_MSL_C",
                                   "ENEWP_TP_MSL_D", "ENEWP_TP_MSL_S", "ENEWP_TP_GUN",   "ENEWP_TP_GUN_B",
                                   "ENEWP_TP_BOMB",  "ENEWP_TP_NON"};
// Entry b + 1 names parameter bit 16 + b; entry 0 is not printed.
const char* const kLevel[] = {"EA_LV_NO", "EA_LV_VE", "EA_LV_ES", "EA_LV_NM", "EA_LV_HD", "EA_LV_VH"};
// Ids 1 to 8 sit in the upper 16 bits: id 3 is 0x30000.
const EnepackPtn kEvtId[] = {
    {"EVT_ID_PURSUIT_AND_KILL", 0x10000}, {"EVT_ID_PURSUIT_EMY", 0x20000},    {"EVT_ID_FLY_XB70_KILL", 0x30000},
    {"EVT_ID_MISSILE_KILL", 0x40000},     {"EVT_ID_LAND_XB70_KILL", 0x50000}, {"EVT_ID_LAND_EMY_KILL", 0x60000},
    {"EVT_ID_SEARCH_LIGHT", 0x70000},     {"EVT_ID_COVERING", 0x80000},
};
// The flag words after the position word, in the order they are written.
const EnepackPtn kFlagWords[] = {
    {"E_IND", 0x10},     {"E_MIR", 0x20},      {"E_LOP", 0x80},      {"E_ORG", 0x40},      {"E_STG", 0x200},
    {"E_FRD", 0x400},    {"E_MTG", 0x800},     {"E_OOC", 0x1000},    {"E_PST", 0x4000},    {"E_PAK", 0x10000},
    {"E_PE", 0x20000},   {"E_FXK", 0x40000},   {"E_MK", 0x80000},    {"E_LXK", 0x100000},  {"E_COV", 0x200000},
    {"E_FLR", 0x100},    {"E_LV0", 0x1000000}, {"E_LV1", 0x2000000}, {"E_LV2", 0x4000000}, {"E_LV3", 0x8000000},
    {"E_LV4", 0x10000000}, {"E_LV5", 0x20000000}, {"E_LV6", 0x40000000},
};

template <class T>
T* record(u32 off) {
  return reinterpret_cast<T*>(enepack_buff + off);
}

// Reserves n records of T, each written as an end marker; false, and
// nothing reserved, when they do not fit (lists opened again and again).
template <class T>
bool reserve(int n, void (*mark)(T*), u32* off) {
  const u64 size = u64(n) * sizeof(T);
  // buff never passes the end of the buffer, so the subtraction cannot wrap, and the 64-bit size
  // keeps a large n from wrapping.
  if (n < 0 || size > sizeof enepack_buff - enepack.buff) return false;
  *off = enepack.buff;
  enepack.buff += u32(size);
  for (int i = 0; i < n; ++i) mark(record<T>(*off + u32(i) * sizeof(T)));
  return true;
}
void mark_scn(EneScn* s) { s->flag = -1, s->data = 0; }
void mark_cut(EneCut* c) { c->flag = -1, c->data = 0; }
void mark_dat(EneDat* d) { d->flag = -1; }
void mark_act(EneAct* a) { a->command = -1; }

int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Values this small are written as zero.
double small_zero(float v) { return std::fabs(v) < 0.00001f ? 0.0 : double(v); }

}  // namespace

// Starts an empty pack and drops the previous one together with its file name and error, so the
// name has to be set after this call. The free offset returns to 0, which puts the next scene at
// the buffer start, where enepack_get_scn looks. As the scene lies at 0, no action list can, and
// an act of 0 can mean none.
void enepack_Init() {
  std::memset(enepack_buff, 0, sizeof enepack_buff);
  // An empty pack's scene list is ended: it reads and writes as no scenes.
  mark_scn(record<EneScn>(0));
  enepack = Enepack{};
  enepack.scn_opn = enepack.cut_opn = enepack.edat_opn = enepack.eact_opn = -1;
  enepack.stg_id = -1;
  active_wk = nullptr;
  initialised = true;
}

// Zeroing leaves cut_opn at 0, which counts as an open cut list, so enepack_open_scn refuses until
// the next enepack_Init. The buffer is not cleared.
void enepack_Term() {
  enepack = Enepack{};
  active_wk = nullptr;
}

const Enepack& enepack_work() { return enepack; }

EneScnView enepack_get_scn() { return initialised ? EneScnView(&pack_image, 0) : EneScnView(); }

// is_set rises only when the scene closes, so a half-built pack is not returned.
EneScnView enepack_get_scn_with_stg(int stage) {
  return enepack.is_set && enepack.stg_id == stage ? enepack_get_scn() : EneScnView();
}

u32 enepack_offset(const void* r) { return u32(static_cast<const u8*>(r) - enepack_buff); }

// Refuses while a cut list is open. The first call after enepack_Init reserves the list; once the
// scene is closed, scn_opn 1 equals scn_num 1 and the result is null, so a pack takes one scene.
EneScn* enepack_open_scn(int stg_id, int) {
  if (!initialised || enepack.cut_opn != -1) return nullptr;
  active_wk = &enepack;
  Enepack& p = *active_wk;
  if (p.scn_opn == -1) {
    // The scene and its end marker, whatever the count asked.
    if (!reserve<EneScn>(2, mark_scn, &p.scn)) return nullptr;
    p.scn_opn = 0;
    p.scn_num = 1;
    p.is_set = false;
    p.stg_id = stg_id;
  }
  return p.scn_opn < p.scn_num ? record<EneScn>(p.scn + u32(p.scn_opn) * sizeof(EneScn)) : nullptr;
}

// Needs an open cut list, even an empty one. Flag 0 replaces the end marker here, so readers find
// the scene only from this call on.
bool enepack_close_scn() {
  if (!active_wk || active_wk->cut_opn == -1 || active_wk->scn_opn < 0 || active_wk->scn_opn >= active_wk->scn_num)
    return false;
  Enepack& p = *active_wk;
  p.is_set = true;
  EneScn* s = record<EneScn>(p.scn + u32(p.scn_opn) * sizeof(EneScn));
  s->flag = 0;
  s->data = p.cut;
  p.cut_opn = -1;
  ++p.scn_opn;
  return true;
}

// cut_num counts only when the list is reserved, at most 100 cuts plus the end marker. Later calls
// return the current record until enepack_close_cut moves on. A call past the last cut, or with a
// record list still open, gives up the cut list, and enepack_close_scn then returns false; so open
// no more cuts than were asked for.
EneCut* enepack_open_cut(int cut_num) {
  if (!active_wk) return nullptr;
  Enepack& p = *active_wk;
  if (p.edat_opn != -1) {
    p.cut_opn = -1;
    return nullptr;
  }
  if (p.cut_opn == -1) {
    const int n = clamp(cut_num, ENEPACK_CUT_MAX);
    if (!reserve<EneCut>(n + 1, mark_cut, &p.cut)) return nullptr;
    p.cut_num = n;
    p.cut_opn = 0;
  }
  if (p.cut_opn < p.cut_num) return record<EneCut>(p.cut + u32(p.cut_opn) * sizeof(EneCut));
  // An empty list stays open, so the scene can close without cuts.
  if (p.cut_num > 0) p.cut_opn = -1;
  return nullptr;
}

bool enepack_close_cut() {
  if (!active_wk || active_wk->cut_opn < 0 || active_wk->cut_opn >= active_wk->cut_num) return false;
  Enepack& p = *active_wk;
  EneCut* c = record<EneCut>(p.cut + u32(p.cut_opn) * sizeof(EneCut));
  if (p.edat_opn != -1) {
    c->data = p.edat;
    p.edat_opn = -1;
    ++p.cut_opn;
  } else {
    // No records: the cut becomes the end marker and the next is written over it.
    mark_cut(c);
  }
  return true;
}

// Works like the cut list, with at most 50 records and a marker, but a call past the last record
// leaves the list open so enepack_close_cut can still store it.
EneDat* enepack_open_edat(int edat_num) {
  if (!active_wk) return nullptr;
  Enepack& p = *active_wk;
  if (p.edat_opn == -1) {
    const int n = clamp(edat_num, ENEPACK_EDAT_MAX);
    if (!reserve<EneDat>(n + 1, mark_dat, &p.edat)) return nullptr;
    p.edat_num = n;
    p.edat_opn = 0;
  }
  p.eact_opn = -1;  // each record starts without actions
  if (p.edat_opn < p.edat_num) return record<EneDat>(p.edat + u32(p.edat_opn) * sizeof(EneDat));
  // Index 0 here means a list of no records; closing it lets enepack_close_cut drop the cut.
  if (p.edat_opn == 0) p.edat_opn = -1;
  return nullptr;
}

bool enepack_close_edat() {
  if (!active_wk || active_wk->edat_opn == -1) return false;
  Enepack& p = *active_wk;
  if (p.edat_opn < p.edat_num) {
    EneDat* d = record<EneDat>(p.edat + u32(p.edat_opn) * sizeof(EneDat));
    // A reserved list whose first action was never filled still begins with the end marker and is
    // stored as 0.
    d->act = p.eact_opn != -1 && record<EneAct>(p.eact)->command != -1 ? p.eact : 0;
  }
  p.eact_opn = -1;
  ++p.edat_opn;
  return true;
}

// A count outside 1 to 80 reserves 80 actions and a marker. The count is ignored once the list is
// open, so a caller can reserve exactly and then pass 0 for each action. A full list gives null.
EneAct* enepack_open_eact(int eact_num) {
  if (!active_wk) return nullptr;
  Enepack& p = *active_wk;
  if (p.eact_opn == -1) {
    const int n = eact_num >= 1 && eact_num <= ENEPACK_EACT_MAX ? eact_num : ENEPACK_EACT_MAX;
    if (!reserve<EneAct>(n + 1, mark_act, &p.eact)) return nullptr;
    p.eact_num = n;
    p.eact_opn = 0;
  }
  return p.eact_opn < p.eact_num ? record<EneAct>(p.eact + u32(p.eact_opn) * sizeof(EneAct)) : nullptr;
}

bool enepack_close_eact() {
  if (!active_wk || active_wk->eact_opn == -1) return false;
  ++active_wk->eact_opn;
  return true;
}

// Longer names are cut to 63 characters; with .h and the terminator that makes 66 bytes, inside
// the 68 of fname. After a null or empty name, saving stops with ENEPACK_ERROR_NO_NAME.
void enepack_set_filename(const char* name) {
  if (!name || !name[0]) {
    enepack.name[0] = enepack.fname[0] = 0;
    return;
  }
  std::snprintf(enepack.name, sizeof enepack.name, "%s", name);
  std::snprintf(enepack.fname, sizeof enepack.fname, "%s.h", enepack.name);
}

const char* enepack_get_error() {
  const int e = int(enepack.error);
  return e >= 0 && e < 4 ? kErrorStrings[e] : "";
}

i32 enepack_get_acid(int ene_id) { return ene_id >= 0 && ene_id < kEneIdNum ? kEneId[ene_id].id : ACID_NON; }

// ---- the text

void enepack_put_cut_c(FILE* f, const EneCut* cut, const char* enedat_name) {
  const i32 fl = cut->flag;
  std::fputs((fl & ENE_CUT_DST) ? "\tmCUT_DST(" : (fl & ENE_CUT_ABS) ? "\tmCUT_ABS(" : "\tmCUT_OFS(", f);
  std::fputs((fl & ENE_CUT_IMM) ? "ENECUT_ATTR_IMM,\t" : "0,\t", f);
  std::fprintf(f, "%d,\t%s),\n", cut->count, enedat_name);
}

// An event row prints just its action table. Other kinds print one position word, the first found
// of GLO, ABS and SCR or else LOC, and then the set flags in table order.
void enepack_put_enedat_c(FILE* f, const EneDat* d, const char* actname) {
  const char* act = actname ? actname : "NULL";
  if (d->ene_id == ENE_ID_EVENT) {
    std::fprintf(f, "\tmEDT_EVT(%s),\n", act);
    return;
  }
  const u32 fl = u32(d->flag);
  std::fputs("\tmEDT_ID\t(", f);
  std::fputs((fl & ENE_ATTR_GLO) ? "E_GLO" : (fl & ENE_ATTR_ABS) ? "E_ABS" : (fl & ENE_ATTR_SCR) ? "E_SCR" : "E_LOC", f);
  for (const EnepackPtn& w : kFlagWords)
    if (fl & u32(w.id)) std::fprintf(f, "|%s", w.name);
  std::fputs(",\n\t\t", f);
  if (d->ene_id < kEneIdNum) std::fprintf(f, "%s,\t", kEneId[d->ene_id].name);
  else std::fprintf(f, "%d,\t", d->ene_id);
  std::fprintf(f, "%f,%f,%f,\t", double(d->x), double(d->y), double(d->z));
  // Zeroing tiny values also keeps a small negative one from printing as -0.000.
  std::fprintf(f, "%.3ff,%.3ff,\t", small_zero(d->rx), small_zero(d->ry));
  std::fprintf(f, "%.3ff,\t", small_zero(d->pmd_spd));
  std::fprintf(f, "%.3ff,\t", small_zero(d->pmd_scale));
  std::fprintf(f, "%d,\t%d,\t%d,\t%d,\t", d->intvl, d->wait_time, d->idno, d->watch);
  const char* path = d->pmd_id == -1 ? "ENE_PMD_NON" : get_pmd_name(d->pmd_id);
  if (path) std::fprintf(f, "%s,\t", path);
  else std::fprintf(f, "%d,\t", d->pmd_id);
  std::fprintf(f, "%s),\n", act);
}

// The command decides how the parameter prints. Commands 0 to 5 and 12 split it: 0x40001 gives
// mEACT_PRM(0|EA_LV_NM,ENEWP_TP_MSL_A), since bit 18 is level entry 3 and the low half is 1.
// Commands 7 to 11 and 13 hold a float's bits: 1.0 prints as 1065353216 with the value in a
// trailing comment.
void enepack_put_eneact_c(FILE* f, const EneAct* a) {
  const i32 cmd = a->command;
  if (cmd >= 0 && cmd < 16) std::fprintf(f, "\tmEACT\t(%s,\t", kActCmnd[cmd]);
  else std::fprintf(f, "\tmEACT\t(%d,\t", cmd);
  std::fprintf(f, "%f,\t", small_zero(a->frame));
  const u32 prm = a->param;
  bool comment = false;
  if ((cmd >= 0 && cmd <= 5) || cmd == 12) {
    std::fputs("mEACT_PRM(0", f);
    for (int b = 0; b < 5; ++b)
      if (prm & (0x10000u << b)) std::fprintf(f, "|%s", kLevel[b + 1]);
    const u32 wt = prm & 0xFFFF;
    if (wt < 10) std::fprintf(f, ",%s)", kWeaponType[wt]);
    else std::fprintf(f, ",%u)", wt);
  } else if ((cmd >= 7 && cmd <= 11) || cmd == 13) {
    std::fprintf(f, "%d", i32(prm));
    comment = true;
  } else if (cmd == 14) {
    bool named = false;
    for (const EnepackPtn& e : kEvtId)
      if (u32(e.id) == prm) std::fputs(e.name, f), named = true;
    if (!named && prm != 0) std::fprintf(f, "%d", i32(prm));
  } else if (cmd == 15) {
    std::fprintf(f, "%d", i32(prm));
  } else {
    std::fputs("0", f);
  }
  std::fputs("),", f);
  if (comment) {
    float v;
    std::memcpy(&v, &prm, sizeof v);
    std::fprintf(f, "\t/* %f */", double(v));
  }
  std::fputs("\n", f);
}

void enepack_put_scn_c(FILE* f, const char* enecut_name) { std::fprintf(f, "\tmSCN\t(%s),\n", enecut_name); }

namespace {

// Table names; the fallbacks when the pack has no name.
void act_name(char* out, size_t n, int s, int c, int i) {
  // The longest name is 63 characters, 12 fixed ones and three ints of up to 11, 108 in all,
  // within the callers' 160.
  if (enepack.name[0]) std::snprintf(out, n, "%s_scn%d_cut%d_act%d", enepack.name, s, c, i);
  else std::snprintf(out, n, "enemy_for_scn%d_cut%d_act%d", s, c, i);
}
void dat_name(char* out, size_t n, int s, int c) {
  if (enepack.name[0]) std::snprintf(out, n, "%s_scn%d_cut%d", enepack.name, s, c);
  else std::snprintf(out, n, "enemy_for_scn%d_cut%d", s, c);
}
void cut_name(char* out, size_t n, int s) {
  if (enepack.name[0]) std::snprintf(out, n, "%s_scn%d", enepack.name, s);
  else std::snprintf(out, n, "enecut_for_scn%d", s);
}

const EneAct* action(const prj::DataImage& img, const EneDat* d, int k) {
  return d->act ? img.at<EneAct>(u64(d->act) + u64(k) * sizeof(EneAct)) : nullptr;
}

// Writes actions, then records, then cuts, because C needs an array declared before another table
// names it. Each pass rebuilds the names from the same numbers, so a table and its references must
// use the same name function.
void put_scene_tables(FILE* f, const EneScnView& v, int s) {
  char name[160];
  const int ncut = v.cut_count();
  for (int c = 0; c < ncut; ++c) {
    const EneCut* cut = v.cut(c);
    for (int i = 0, n = v.dat_count(cut); i < n; ++i) {
      const EneDat* d = v.dat(cut, i);
      if (!d->act) continue;
      act_name(name, sizeof name, s, c, i);
      std::fprintf(f, "static\tEneAct\t%s[]={\n", name);
      for (int k = 0;; ++k) {
        const EneAct* a = action(*v.image(), d, k);
        if (!a || a->command == -1) break;
        enepack_put_eneact_c(f, a);
      }
      std::fputs("\tmEACT_END,\n};\n", f);
    }
  }
  for (int c = 0; c < ncut; ++c) {
    const EneCut* cut = v.cut(c);
    dat_name(name, sizeof name, s, c);
    std::fprintf(f, "static\tEneDat\t%s[]={\n", name);
    for (int i = 0, n = v.dat_count(cut); i < n; ++i) {
      const EneDat* d = v.dat(cut, i);
      char an[160];
      if (d->act) act_name(an, sizeof an, s, c, i);
      enepack_put_enedat_c(f, d, d->act ? an : nullptr);
    }
    std::fputs("\tmEDT_END,\n};\n", f);
  }
  cut_name(name, sizeof name, s);
  std::fprintf(f, "static\tEneCut\t%s[]={\n", name);
  for (int c = 0; c < ncut; ++c) {
    char dn[160];
    dat_name(dn, sizeof dn, s, c);
    enepack_put_cut_c(f, v.cut(c), dn);
  }
  std::fputs("\tmCUT_END,\n};\n", f);
}

}  // namespace

// Walks the scenes to the end marker, or until the image yields no record, and counts them on the
// way. The scene table goes out inside #if 0, so it is in the text but not compiled.
void enepack_put_c_data(FILE* f, const prj::DataImage& img, u32 scn_off) {
  int nscn = 0;
  for (const EneScn* s = img.at<EneScn>(scn_off); s && s->flag != -1;
       s = img.at<EneScn>(scn_off + u64(++nscn) * sizeof(EneScn))) {
    put_scene_tables(f, EneScnView(&img, scn_off + u32(nscn) * sizeof(EneScn)), nscn);
  }
  std::fprintf(f, "#if\t0\nstatic\tEneScn\t%s[]={\n", enepack.name[0] ? enepack.name : "enescn_for_setuptool");
  char name[160];
  for (int s = 0; s < nscn; ++s) {
    cut_name(name, sizeof name, s);
    enepack_put_scn_c(f, name);
  }
  std::fputs("\tmSCN_END,\n};\n#endif\n", f);
}

// The file is opened in debug/ (the process's working directory is never
// changed: file threads open relative paths meanwhile), following a link
// neither at the folder's place nor at the file's.
ENEPACK_ERROR enepack_put_enemy_data(ENEPACK_FORM form) {
  if (!enepack.fname[0]) return enepack.error = ENEPACK_ERROR_NO_NAME;
  ::mkdir("debug", 0755);
  // The result of mkdir is not looked at because an existing folder also makes it fail; this open
  // decides.
  const int dir = ::open("debug", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int fd =
      dir < 0 ? -1
              : ::openat(dir, enepack.fname, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (dir >= 0) ::close(dir);
  FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!f && fd >= 0) ::close(fd);
  // Without a file the text still goes to stdout, with the error recorded.
  FILE* out = f ? f : stdout;
  if (!f) enepack.error = ENEPACK_ERROR_CANNOT_OPEN_FILE;
  if (form == ENEPACK_FORM_C) enepack_put_c_data(out, pack_image, 0);
  if (f) {
    // A failed write or close is no save.
    const bool bad = std::ferror(f) != 0;
    // The stream's error flag has to be read before fclose frees it, and fclose can itself fail
    // when it flushes the rest.
    if (std::fclose(f) != 0 || bad) enepack.error = ENEPACK_ERROR_CANNOT_OPEN_FILE;
  } else {
    std::fflush(stdout);
  }
  return enepack.error;
}
