// The aircraft kind table.
//
// PLACEHOLDER DATA. Transcribed: the F14D flight part list of level L, the
// F14D effect points and the four moving-part rows. Every other table is
// generated here from a per-type row (counts of parts per level, Z lists,
// patterns, mounts and effect points, collision names) with offsets derived
// from the machine's size; tools/mkrom writes one model per name used.
//
// Model names: a prefix by object set (O_AC_P_ player sets, O_AC_E_ enemy
// and scripted aircraft, O_EN_ ground and sea units, O_WP_ missiles), the
// type tag, the colour (CF, LV, SP; none for the base colour), the level
// (L, M, S, Z; none for a single list) and, in lists of several parts, the
// part id's name: O_AC_P_F14D_L_BODY, O_AC_P_F14D_CF_M, O_AC_E_A10A_Z.
#include "player/aircraft_data.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <string>

#include "player/aircraft_effect.h"
#include "render/objset.h"

namespace {

// ---- The four moving-part rows.
AcPrm ac_param_f14d = {0.4f, 0.6f, 1.6f, 0, 37.5f, 50.5f, 22.5f, 30, 10, 10, -60, 60, -25, 20, 40, 0};
// The zeros leave the leading fields unset. The F15E row points here, and prm stays a shared
// pointer, so an edit shows in each AcInfo that uses the block.
AcPrm ac_param_f15e = {0, 0, 0, 0, 0, 0, 0, 30, 10, 10, -45, 0, 0, 30, 0, 28};
AcPrm ac_param_fa18e = {0, 0, 0, 0, 0, 0, 0, 30, 10, 10, -60, -60, -10, 20, 0, 25};
AcPrm ac_param_xb70 = {0, 0, 0, 0, 65, 0, 0, 30, 10, 10, -60, -60, -10, 20, 0, 25};

// ---- The F14D's effect points.
const AcEfcPnt ac_efc_wp_f14d[] = {{4, -2.827f, 0.533f, 0.926f}, {4, 2.827f, 0.533f, 0.926f}, {-1, 0, 0, 0}};
// Like the other effect point tables here, this ends with a row whose first field is -1. The two
// points mirror each other across x = 0.
const AcEfcPnt ac_efc_vapor_f14d[] = {{0, -7.902f, 0.006f, 0.5f}, {0, 7.902f, 0.006f, 0.5f}, {-1, 0, 0, 0}};
const AcEfcPntScl ac_efc_boost_f14d[] = {
    {3, {-1.456f, -0.224f, 7.716f}, {1, 1, 1}}, {3, {1.456f, -0.224f, 7.716f}, {1, 1, 1}}, {-1, {}, {}}};
// LGT_BLINK and LGT_GREEN share the value 1 but belong to different fields of a light row: the
// colour is the second last field and the blink flag the last.
enum { LGT_RED = 0, LGT_GREEN = 1, LGT_WHITE = 2, LGT_BLINK = 1 };
// The first field is a running index. The rows with 1 in the second field are the ones with a
// nonzero vector in the braces.
const AcEfcPntCol ac_efc_light_f14d[] = {
    {0, 0, -6.887f, 0, -0.616f, {0, 0, 0}, LGT_RED, 0},
    {1, 0, 6.887f, 0, -0.616f, {0, 0, 0}, LGT_GREEN, 0},
    {2, 1, -2.3f, 0.77f, -1.88f, {-2, 4, -1}, LGT_RED, 0},
    {3, 1, 2.3f, 0.77f, -1.88f, {2, 4, -1}, LGT_GREEN, 0},
    {4, 1, -2.35f, 0.44f, -1.94f, {-2, -3, -1}, LGT_RED, 0},
    {5, 1, 2.35f, 0.44f, -1.94f, {2, -3, -1}, LGT_GREEN, 0},
    {6, 0, 0, -0.713f, -8.48f, {0, 0, 0}, LGT_RED, 0},
    {7, 0, -1.705f, 3.091f, 8.029f, {0, 0, 0}, LGT_RED, LGT_BLINK},
    {8, 0, 1.712f, 3.165f, 9.203f, {0, 0, 0}, LGT_GREEN, LGT_BLINK},
    {9, 0, -1.688f, 2.891f, 9.199f, {0, 0, 0}, LGT_WHITE, 0},
    {-1, 0, 0, 0, 0, {0, 0, 0}, 0, 0},
};
// The order of these values differs from the row order of the damage tables, so kOrder in make_efc
// spells the row order out.
enum { DMG_SPARK, DMG_FIRE, DMG_SMOKE, DMG_FLD_F, DMG_FLD_L, DMG_FLD_R, DMG_HITSMK, DMG_HITFIRE };
const AcEfcPntDmg ac_efc_damage_f14d[] = {
    {0, DMG_SMOKE, {0, 1, 0}, {0, 0.2f, 1}},
    {0, DMG_FIRE, {0, 1, 0}, {0, 0.2f, 1}},
    {0, DMG_SPARK, {0, 1, 0}, {0, 1, 0}},
    {0, DMG_FLD_F, {0, 1, 0}, {0, 0.2f, 0}},
    {0, DMG_FLD_L, {-7.902f, 0.006f, 0.5f}, {0, 0.2f, 0}},
    {0, DMG_FLD_R, {7.902f, 0.006f, 0.5f}, {0, 0.2f, 0}},
    {0, DMG_HITSMK, {0, 1, 0}, {0, 0.1f, 1}},
    {0, DMG_HITFIRE, {0, 1, 0}, {0, 0.1f, 1}},
    {-1, 0, {}, {}},
};
// The last pointer is the per-bullet impact table, which make_efc builds only for types with
// damefc set; here it stays null.
const AcEfc ac_efc_f14d = {ac_efc_wp_f14d,    ac_efc_vapor_f14d,  ac_efc_boost_f14d,
                           ac_efc_light_f14d, ac_efc_damage_f14d, nullptr};

// ---- The F14D's flight list of level L (base colour). The surfaces on the
// wings sit at placeholder offsets from the wing pivot.
const char* const ac_mph_objid_f14d_nzl_names[] = {"O_AC_P_F14D_L_NOZZLE_0", "O_AC_P_F14D_L_NOZZLE_1"};
// Writable, unlike the names beside it: resolve_list fills these ids through the mph pointer of
// the nozzle part.
OBJID ac_mph_objid_f14d_nzl[2] = {OBJ_NULL, OBJ_NULL};
// The count must match the length of both arrays, since resolve_list walks names and ids up to it.
const AcMphParts ac_mph_parts_f14d_nzl = {2, ac_mph_objid_f14d_nzl_names, ac_mph_objid_f14d_nzl};

#define F14(part) "O_AC_P_F14D_L_" part
// A template that list() copies, because resolving writes ids into the parts. The fourth field is
// the pop count: 0 leaves a part open as parent of the next, 1 closes the part itself, 2 closes it
// and its parent. WL opens with 0, SPL, FL1L and FL2L hang below it, and SLL closes the wing with
// 2. The pops add up to 18, the number of parts, so nothing stays open; keep that balance when
// adding rows.
const AcParts ac_parts_f14d_l_src[] = {
    {F14("BODY"), OBJ_NULL, ACPRTS_BODY, 1, {0, 0, 0}, {0, 0, 0}, nullptr},
    {F14("NOZZLE"), OBJ_NULL, ACPRTS_NOZZLE, 1, {0, 0, 0}, {0, 0, 0}, &ac_mph_parts_f14d_nzl},
    {F14("WL"), OBJ_NULL, ACPRTS_WL, 0, {-2.827f, 0.533f, 0.926f}, {1, 17.5f, 1.5f}, nullptr},
    {F14("SPL"), OBJ_NULL, ACPRTS_SPL, 1, {-2.2f, 0.08f, 0.6f}, {0, 0, 0}, nullptr},
    {F14("FL1L"), OBJ_NULL, ACPRTS_FL1L, 1, {-1.4f, 0, 1.5f}, {0, 0, 0}, nullptr},
    {F14("FL2L"), OBJ_NULL, ACPRTS_FL2L, 1, {-3.4f, 0, 1.3f}, {0, 0, 0}, nullptr},
    {F14("SLL"), OBJ_NULL, ACPRTS_SLL, 2, {-2.8f, 0, -0.9f}, {0, 0, 0}, nullptr},
    {F14("WR"), OBJ_NULL, ACPRTS_WR, 0, {2.827f, 0.533f, 0.926f}, {1, -17.5f, -1.5f}, nullptr},
    {F14("SPR"), OBJ_NULL, ACPRTS_SPR, 1, {2.2f, 0.08f, 0.6f}, {0, 0, 0}, nullptr},
    {F14("FL1R"), OBJ_NULL, ACPRTS_FL1R, 1, {1.4f, 0, 1.5f}, {0, 0, 0}, nullptr},
    {F14("FL2R"), OBJ_NULL, ACPRTS_FL2R, 1, {3.4f, 0, 1.3f}, {0, 0, 0}, nullptr},
    {F14("SLR"), OBJ_NULL, ACPRTS_SLR, 2, {2.8f, 0, -0.9f}, {0, 0, 0}, nullptr},
    {F14("EL"), OBJ_NULL, ACPRTS_EL, 1, {-2.39f, -0.085f, 6.768f}, {0, 0, 3}, nullptr},
    {F14("ER"), OBJ_NULL, ACPRTS_ER, 1, {2.39f, -0.085f, 6.768f}, {0, 0, -3}, nullptr},
    {F14("RL"), OBJ_NULL, ACPRTS_RL, 1, {-1.478f, 0.488f, 7.358f}, {29.5f, 0, 5}, nullptr},
    {F14("RR"), OBJ_NULL, ACPRTS_RR, 1, {1.478f, 0.488f, 7.358f}, {29.5f, 0, -5}, nullptr},
    {F14("ABU"), OBJ_NULL, ACPRTS_ABU, 1, {0, 0.152f, 6.735f}, {0, 0, 0}, nullptr},
    {F14("ABD"), OBJ_NULL, ACPRTS_ABD, 1, {0, -0.044f, 6.624f}, {0, 0, 0}, nullptr},
};
#undef F14
// list() uses this count at level L and ignores the one in the F14D row of kKinds, which there
// only has to be above zero.
constexpr int kF14dFlightParts = int(sizeof ac_parts_f14d_l_src / sizeof ac_parts_f14d_l_src[0]);

// ---- Per-type rows of the generator.
struct AcKind {
  // Also the index of the AcInfo row that build_kind fills.
  ACID acid;
  const char* tag;  // table tag ("f14d")
  const char* TAG;  // model tag ("F14D")
  OBJSET_INDEX set;
  AcFamily family;
  // The machine's length. Generated part offsets, mounts and effect points are fractions of it, so
  // changing it moves them together.
  float size;
  // Where nm is not 0, a zero in another column leaves that level's list pointer null. A count of
  // 1 gives a single whole model without a part id in its name.
  i8 nl, nm, ns, nz;  // parts per level; nm 0: one list of nl parts for all levels
  // Copied into the AcLod only when nm is not 0; single-list types keep zeros there.
  float ms, lm;
  // Numbers of mounts. With all three at zero the type gets no AcWpn at all.
  i8 gun, msl, bomb;
  // Numbers of effect points, not used for the F14D, which takes its handwritten tables.
  i8 wp, vapor, boost, light, dmg;
  // Takes effect only if at least one of the five effect counts above is nonzero, because make_efc
  // returns null before reaching it otherwise.
  bool damefc;
  i32 coli;
  AcPrm* prm;
};

constexpr OBJSET_INDEX P14 = OBJSET_ACF14, P15 = OBJSET_ACF15, P18 = OBJSET_ACF18, AE = OBJSET_ACENM,
                       EN = OBJSET_ENM, WP = OBJSET_WP;
constexpr AcFamily FI = AC_FAMILY_FIGHTER, BO = AC_FAMILY_BOMBER, HE = AC_FAMILY_HELICOPTER,
                   SH = AC_FAMILY_SHIP, GR = AC_FAMILY_GROUND, MI = AC_FAMILY_MISSILE;

// clang-format off
const AcKind kKinds[] = {
    {ACID_F14D, "f14d", "F14D", P14, FI, 19, 18, 1, 1, 0, 15, 30, 1, 4, 0, 2, 2, 2, 10, 8, false, 0, &ac_param_f14d},
    {ACID_F15E, "f15e", "F15E", P15, FI, 19, 13, 1, 1, 0, 15, 30, 1, 4, 0, 0, 2, 2, 6, 8, false, 0, &ac_param_f15e},
    {ACID_FA18E, "fa18e", "FA18E", P18, FI, 18, 18, 1, 1, 0, 15, 30, 1, 2, 0, 0, 2, 2, 7, 8, false, 0, &ac_param_fa18e},
    {ACID_F4E, "f4e", "F4E", AE, FI, 19, 1, 1, 1, 0, 15, 30, 1, 4, 0, 0, 2, 2, 9, 0, false, 0, nullptr},
    {ACID_F5E, "f5e", "F5E", AE, FI, 14, 1, 1, 1, 0, 15, 30, 2, 2, 0, 0, 2, 2, 8, 0, false, 0, nullptr},
    {ACID_F15E_E, "f15ee", "F15EE", AE, FI, 19, 1, 1, 1, 0, 15, 30, 1, 4, 0, 0, 2, 2, 6, 0, false, 0, nullptr},
    {ACID_FA18E_E, "fa18ee", "FA18EE", AE, FI, 18, 1, 1, 1, 0, 15, 30, 1, 2, 0, 0, 2, 2, 7, 0, false, 0, nullptr},
    {ACID_A10A, "a10a", "A10A", AE, FI, 16, 1, 1, 1, 1, 15, 30, 1, 2, 1, 0, 2, 2, 6, 0, false, 0, nullptr},
    {ACID_B2A, "b2a", "B2A", AE, BO, 21, 1, 1, 1, 0, 15, 30, 0, 0, 1, 0, 2, 0, 5, 9, true, 448, nullptr},
    {ACID_B52G, "b52g", "B52G", AE, BO, 48, 3, 3, 1, 0, 31.55f, 60, 4, 0, 1, 0, 2, 4, 8, 0, false, 450, nullptr},
    {ACID_KC10A, "kc10a", "KC10A", AE, BO, 55, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 6, 0, false, 0, nullptr},
    {ACID_AH64D, "ah64d", "AH64D", AE, HE, 17, 3, 3, 3, 0, 15, 30, 1, 4, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_AV8B, "av8b", "AV8B", AE, FI, 14, 1, 1, 1, 0, 15, 30, 1, 2, 0, 0, 2, 0, 6, 0, false, 0, nullptr},
    {ACID_CH47D, "ch47d", "CH47D", AE, HE, 30, 3, 3, 3, 0, 15, 30, 0, 0, 0, 0, 0, 0, 5, 0, false, 0, nullptr},
    {ACID_XB70, "xb70", "XB70", AE, BO, 56, 3, 3, 1, 0, 15, 30, 0, 0, 1, 2, 2, 6, 5, 0, false, 451, &ac_param_xb70},
    {ACID_F14D_E, "f14de", "F14DE", AE, FI, 19, 3, 3, 1, 0, 15, 30, 1, 4, 0, 2, 2, 2, 8, 0, false, 0, &ac_param_f14d},
    {ACID_B2A_AU, "b2a_au", "B2A_AU", AE, BO, 21, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 5, 9, true, 448, nullptr},
    {ACID_F4EY, "f4ey", "F4EY", AE, FI, 19, 1, 1, 1, 0, 15, 30, 1, 4, 0, 0, 2, 2, 9, 0, false, 0, nullptr},
    {ACID_AAA, "aaa", "AAA", EN, GR, 7, 3, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_NSAM, "nsam", "NSAM", EN, GR, 8, 3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_SHIP_L, "ship_l", "SHIP_L", EN, SH, 160, 3, 0, 0, 0, 0, 0, 2, 6, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_SHIP_S, "ship_s", "SHIP_S", EN, SH, 90, 3, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_ASAM, "asam", "ASAM", EN, GR, 9, 2, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_SL, "sl", "SL", EN, GR, 5, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_QSAMRAD, "qsamrad", "QSAMRAD", EN, GR, 8, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_QSAMLAN, "qsamlan", "QSAMLAN", EN, GR, 9, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_LASER, "laser", "LASER", EN, GR, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_DDG, "ddg", "DDG", EN, SH, 150, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_AAA2, "aaa2", "AAA2", EN, GR, 7, 3, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_AAA3, "aaa3", "AAA3", EN, GR, 8, 3, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_NUCLEAR, "nuclear", "NUCLEAR", EN, GR, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_SS, "ss", "SS", EN, GR, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_ALARM, "alarm", "ALARM", EN, GR, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_AIM9, "aim9m", "AIM9M", WP, MI, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, nullptr},
    {ACID_AIMX, "aimxm", "AIMXM", WP, MI, 3.6f, 1, 1, 1, 0, 15, 30, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, nullptr},
    {ACID_SAM, "sam", "SAM", WP, MI, 5, 1, 1, 1, 0, 15, 30, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_CM, "cm", "CM", WP, MI, 6, 2, 2, 2, 0, 15, 30, 0, 0, 0, 0, 0, 1, 0, 1, true, 449, nullptr},
    {ACID_CM_AU, "cm_au", "CM_AU", WP, MI, 6, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
    {ACID_CM_HDGP, "hdgp", "HDGP", WP, MI, 6, 1, 1, 1, 0, 15, 30, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, nullptr},
};
// clang-format on

// Parts of a generated list of n parts, by family; pops are chosen so that
// every list closes what it opens.
struct PartPlan {
  ACPRTS_ID pid;
  // Levels closed after this part: 0 keeps it open as a parent, 1 closes the part itself, and
  // higher values close parents too.
  i32 pops;
};
// Picks the plan by type first and by family second, and returns n parts for any n of 1 or more.
// Over a full plan the pops must add up to the number of parts.
std::vector<PartPlan> plan_parts(const AcKind& k, int n) {
  // Cuts the plan to n parts or pads it with ACPRTS_NON fillers that close themselves. Padding
  // keeps the balance, but a cut just after a part with 0 pops would leave that part open, so
  // check the plan before lowering a count in kKinds.
  auto take = [n](std::vector<PartPlan> v) {
    v.resize(size_t(n), {ACPRTS_NON, 1});
    return v;
  };
  // Comes before the type switch, so the F15E at level M, with a count of 1, gets one BODY and not
  // the start of its 13-part plan.
  if (n <= 1) return {{ACPRTS_BODY, 1}};
  switch (k.acid) {
    case ACID_F15E:
      // Each pop is 1, so the flaps and ailerons hang from the root beside the wings and their
      // offsets are not relative to a wing pivot.
      return take({{ACPRTS_BODY, 1},
                   {ACPRTS_NOZZLE, 1},
                   {ACPRTS_WL, 1},
                   {ACPRTS_WR, 1},
                   {ACPRTS_EL, 1},
                   {ACPRTS_ER, 1},
                   {ACPRTS_RL, 1},
                   {ACPRTS_RR, 1},
                   {ACPRTS_ABU, 1},
                   {ACPRTS_ARL, 1},
                   {ACPRTS_ARR, 1},
                   {ACPRTS_FL1L, 1},
                   {ACPRTS_FL1R, 1}});
    case ACID_FA18E:
      // Here the wings are parents: WL stays open for ARL, FL1L, FL2L and SLL, and the 2 on SLL
      // closes both SLL and WL. The right side mirrors this, and the pops add up to 18 for 18
      // parts.
      return take({{ACPRTS_BODY, 1},
                   {ACPRTS_NOZZLE, 1},
                   {ACPRTS_WL, 0},
                   {ACPRTS_ARL, 1},
                   {ACPRTS_FL1L, 1},
                   {ACPRTS_FL2L, 1},
                   {ACPRTS_SLL, 2},
                   {ACPRTS_WR, 0},
                   {ACPRTS_ARR, 1},
                   {ACPRTS_FL1R, 1},
                   {ACPRTS_FL2R, 1},
                   {ACPRTS_SLR, 2},
                   {ACPRTS_EL, 1},
                   {ACPRTS_ER, 1},
                   {ACPRTS_RL, 1},
                   {ACPRTS_RR, 1},
                   {ACPRTS_ABU, 1},
                   {ACPRTS_ABD, 1}});
    case ACID_KC10A:
      // DROGUE is a child of BOOM, and its 2 pops close both before FUN_B starts at the root
      // again.
      return take({{ACPRTS_BODY, 1},
                   {ACPRTS_BOOM, 0},
                   {ACPRTS_DROGUE, 2},
                   {ACPRTS_FUN_B, 1},
                   {ACPRTS_FUN_L, 1},
                   {ACPRTS_FUN_R, 1},
                   {ACPRTS_PIPE, 1}});
    case ACID_B2A_AU:
      return take({{ACPRTS_BODY, 1},
                   {ACPRTS_WBAY_LL, 1},
                   {ACPRTS_WBAY_LR, 1},
                   {ACPRTS_WBAY_RL, 1},
                   {ACPRTS_WBAY_RR, 1}});
    case ACID_CM:
      return take({{ACPRTS_BODY, 1}, {ACPRTS_BOOST, 1}});
    default:
      break;
  }
  switch (k.family) {
    case AC_FAMILY_HELICOPTER:
      return take({{ACPRTS_BODY, 1}, {ACPRTS_MR, 1}, {ACPRTS_TR, 1}});
    case AC_FAMILY_GROUND:
    case AC_FAMILY_SHIP:
      // Handled apart because take() would cut the three-part plan after HEAD, whose 0 pops would
      // then never be closed.
      if (n == 2) return {{ACPRTS_BODY, 1}, {ACPRTS_HEAD, 1}};
      return take({{ACPRTS_BODY, 1}, {ACPRTS_HEAD, 0}, {ACPRTS_BARREL, 2}});
    default:
      // Reached by fighters, bombers and missiles without a plan of their own, such as the B52G
      // with three parts.
      return take({{ACPRTS_BODY, 1}, {ACPRTS_WL, 1}, {ACPRTS_WR, 1}});
  }
}

// Undercarriage, canopy, hook and pilots of the player types' gear pose.
const PartPlan kGearParts[] = {
    {ACPRTS_GEAR_F, 0}, {ACPRTS_SUS_F, 0},   {ACPRTS_TIRE_F, 1},  {ACPRTS_LAUNCHBAR, 3}, {ACPRTS_GEAR_RL, 0},
    {ACPRTS_SUS_RL, 0}, {ACPRTS_TIRE_RL, 3}, {ACPRTS_GEAR_RR, 0}, {ACPRTS_SUS_RR, 0},    {ACPRTS_TIRE_RR, 3},
    {ACPRTS_CANO, 1},   {ACPRTS_HOOK, 1},    {ACPRTS_PILOT1, 1},  {ACPRTS_PILOT2, 1},
};

// Offsets of generated parts from their parents, in fractions of the
// machine's length, and the pitch of a few; the wing pivots sit closer in on
// fighters than on bombers.
struct PartOffset {
  ACPRTS_ID pid;
  // The three positions are multiplied by the length; rx is used unscaled.
  float x, y, z, rx;
};
// clang-format off
const PartOffset kPartOffsets[] = {
    {ACPRTS_EL, -0.12f, 0, 0.36f, 0},         {ACPRTS_ER, 0.12f, 0, 0.36f, 0},
    {ACPRTS_RL, -0.08f, 0.03f, 0.38f, 0},     {ACPRTS_RR, 0.08f, 0.03f, 0.38f, 0},
    {ACPRTS_ABU, 0, 0.01f, 0.35f, 0},         {ACPRTS_ABD, 0, -0.01f, 0.35f, 0},
    {ACPRTS_ARL, -0.12f, 0, 0.08f, 0},        {ACPRTS_ARR, 0.12f, 0, 0.08f, 0},
    {ACPRTS_FL1L, -0.12f, 0, 0.08f, 0},       {ACPRTS_FL1R, 0.12f, 0, 0.08f, 0},
    {ACPRTS_FL2L, -0.06f, 0, 0.07f, 0},       {ACPRTS_FL2R, 0.06f, 0, 0.07f, 0},
    {ACPRTS_SLL, -0.1f, 0, -0.05f, 0},        {ACPRTS_SLR, 0.1f, 0, -0.05f, 0},
    {ACPRTS_MR, 0, 0.12f, -0.05f, 0},         {ACPRTS_TR, 0, 0.08f, 0.45f, 0},
    {ACPRTS_HEAD, 0, 0.3f, 0, 0},             {ACPRTS_BARREL, 0, 0.08f, -0.1f, 20},
    {ACPRTS_BOOM, 0, -0.03f, 0.4f, 30},       {ACPRTS_DROGUE, 0, 0, 0.15f, 0},
    {ACPRTS_FUN_B, 0, -0.04f, 0.45f, 0},      {ACPRTS_FUN_L, -0.3f, -0.03f, 0.1f, 0},
    {ACPRTS_FUN_R, 0.3f, -0.03f, 0.1f, 0},    {ACPRTS_PIPE, 0, 0.03f, -0.45f, 0},
    {ACPRTS_WBAY_LL, -0.06f, -0.03f, 0, 0},   {ACPRTS_WBAY_LR, -0.02f, -0.03f, 0, 0},
    {ACPRTS_WBAY_RL, 0.02f, -0.03f, 0, 0},    {ACPRTS_WBAY_RR, 0.06f, -0.03f, 0, 0},
    {ACPRTS_BOOST, 0, 0, 0.5f, 0},            {ACPRTS_GEAR_F, 0, -0.05f, -0.3f, 0},
    {ACPRTS_GEAR_RL, -0.1f, -0.05f, 0.05f, 0}, {ACPRTS_GEAR_RR, 0.1f, -0.05f, 0.05f, 0},
    {ACPRTS_SUS_F, 0, -0.04f, 0, 0},          {ACPRTS_SUS_RL, 0, -0.04f, 0, 0},
    {ACPRTS_SUS_RR, 0, -0.04f, 0, 0},         {ACPRTS_TIRE_F, 0, -0.03f, 0, 0},
    {ACPRTS_TIRE_RL, 0, -0.03f, 0, 0},        {ACPRTS_TIRE_RR, 0, -0.03f, 0, 0},
    {ACPRTS_LAUNCHBAR, 0, -0.02f, -0.03f, 0}, {ACPRTS_CANO, 0, 0.06f, -0.25f, -20},
    {ACPRTS_HOOK, 0, -0.02f, 0.42f, 0},       {ACPRTS_PILOT1, 0, 0.05f, -0.27f, 0},
    {ACPRTS_PILOT2, 0, 0.05f, -0.2f, 0},
};
// clang-format on

void part_offset(ACPRTS_ID pid, AcFamily fam, float L, float* p, float* r) {
  // Parts without a row in kPartOffsets, such as BODY, NOZZLE and the fillers, keep these zeros
  // and sit at their parent's origin.
  for (int i = 0; i < 3; ++i) p[i] = r[i] = 0;
  // The wing pivots depend on the family, which kPartOffsets has no column for, so they are worked
  // out here. A fighter of length 19 gets WL at (-1.14, 0.38, 0.76); a bomber of length 48 gets x
  // = -3.84.
  if (pid == ACPRTS_WL || pid == ACPRTS_WR) {
    const float s = fam == AC_FAMILY_BOMBER ? 0.08f : 0.06f;
    p[0] = (pid == ACPRTS_WL ? -s : s) * L, p[1] = 0.02f * L, p[2] = 0.04f * L;
    return;
  }
  for (const PartOffset& o : kPartOffsets)
    if (o.pid == pid) {
      // For the BARREL of a type of length 7 this gives y = 0.56, z = -0.7 and a pitch of 20.
      p[0] = o.x * L, p[1] = o.y * L, p[2] = o.z * L, r[0] = o.rx;
      return;
    }
}

// Indexed by level, so the order must match the counts array in lod().
const char* const kLevelTag[4] = {"L", "M", "S", "Z"};
const char* const kLevelTable[4] = {"l", "m", "s", "z"};
// The empty tag of colour 0 is skipped by join, which is why base colour names carry no colour
// part.
const char* const kColourTag[4] = {"", "CF", "LV", "SP"};
const char* const kColourTable[4] = {"", "cf", "lv", "sp"};
// Indexed by pose_tab as worked out in list() and lod(), not by the ACPTN_ value itself.
const char* const kPoseTable[3] = {"", "gr", "rf"};  // by table order flight, gear, refuel

// Call this with the type's base set. A player set shifted by colour_set is not among the cases
// and would fall through to the effect prefix.
const char* set_prefix(OBJSET_INDEX set) {
  switch (set) {
    case OBJSET_ACF14:
    case OBJSET_ACF15:
    case OBJSET_ACF18:
      return "O_AC_P_";
    case OBJSET_ACENM:
      return "O_AC_E_";
    case OBJSET_ENM:
      return "O_EN_";
    case OBJSET_WP:
      return "O_WP_";
    default:
      return "O_EF_";
  }
}

// ---- The generated store. Everything is built once; element addresses
// never change afterwards (deques of stable nodes).
struct Store {
  // Name pointers in the tables point into these strings. A deque does not move its elements on
  // push_back, so they stay valid even for short strings held inside the string object.
  std::deque<std::string> strings;
  // Finished part lists. The inner vectors must not be resized after finish(), since the AcLod
  // tables and part_tables hold pointers to their data.
  std::deque<std::vector<AcParts>> lists;
  std::deque<AcLod> lods;
  std::deque<std::vector<AcPtn>> ptns;
  std::deque<std::vector<AcWpnPnt>> wpn_pnts;
  std::deque<AcWpn> wpns;
  std::deque<std::vector<AcEfcPnt>> efc_pnts;
  std::deque<std::vector<AcEfcPntScl>> efc_boosts;
  std::deque<std::vector<AcEfcPntCol>> efc_lights;
  std::deque<std::vector<AcEfcPntDmg>> efc_dmgs;
  std::deque<std::vector<AcEfcDamEfc>> damefcs;
  std::deque<std::vector<AcEfc>> efcs;
  std::deque<std::vector<const char*>> mph_names;
  std::deque<std::vector<OBJID>> mph_ids;
  std::deque<AcMphParts> mphs;
  // The pointers inside the records stay good although this vector may reallocate; nothing keeps a
  // pointer to a record itself.
  std::vector<AcModelName> models;
  std::vector<std::pair<const char*, const AcParts*>> part_tables;
  std::vector<std::pair<const char*, const AcLod*>> lod_tables;
  // Indexed by ACID. Types that neither a kKinds row nor a livery copy fills stay zeroed.
  AcInfo info[ACID_NUM] = {};
  OBJID effect_ids[AC_EFMDL_NUM] = {};
  // The object database the stored ids came from; resolve_if_needed compares it with the current
  // one.
  DBPTR resolved_for = nullptr;
  // Needed beside resolved_for, because a null pointer there could not tell "never resolved" from
  // "resolved while the database was null".
  bool resolved = false;

  const char* str(const std::string& s) {
    strings.push_back(s);
    return strings.back().c_str();
  }
};

// Joins the non-empty parts with underscores, so that optional tags can be passed as empty or
// null: {"ac_parts", "f15e", "", "cf", "l"} gives "ac_parts_f15e_cf_l".
std::string join(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) {
    if (!p || !*p) continue;
    if (!s.empty() && s.back() != '_') s += '_';
    s += p;
  }
  return s;
}

struct Builder {
  Store& st;
  const AcKind& k;

  void add_model(const char* name, OBJSET_INDEX set, ACPRTS_ID pid, int colour, int variant, bool flat,
                 bool whole) {
    // The three poses of a player type name the same models again, so a name is recorded once and
    // the first record stands.
    for (const AcModelName& m : st.models)
      if (std::strcmp(m.name, name) == 0) return;
    st.models.push_back({name, set, k.family, pid, k.size, colour, variant, flat, whole});
  }
  OBJSET_INDEX colour_set(int colour) const {
    // Relies on the colour variants of each player set following its base in OBJSET_INDEX, in the
    // order of kColourTag. Other types stay in their one set for any colour.
    return k.set == OBJSET_ACF14 || k.set == OBJSET_ACF15 || k.set == OBJSET_ACF18
               ? OBJSET_INDEX(k.set + colour)
               : k.set;
  }
  // A model name: prefix, tag, colour, level (-1: none), part (null: whole).
  const char* model_name(int colour, int level, const char* part) {
    // The prefix already ends in an underscore and is put in front after joining. Colour 1, level
    // 0 and part "BODY" of the FA18E give "O_AC_P_FA18E_CF_L_BODY".
    std::string s = std::string(set_prefix(k.set)) +
                    join({k.TAG, kColourTag[colour], level >= 0 ? kLevelTag[level] : "", part});
    return st.str(s);
  }
  // Makes the names NOZZLE_0 and NOZZLE_1, records both as models and returns a block with its own
  // id array. Each call makes a new block, so lists that use the same names still resolve their
  // ids separately.
  const AcMphParts* nozzle(int colour, int level) {
    std::vector<const char*> names;
    for (int v = 0; v < 2; ++v) {
      std::string base = model_name(colour, level, "NOZZLE");
      names.push_back(st.str(base + "_" + char('0' + v)));
      add_model(names.back(), colour_set(colour), ACPRTS_NOZZLE, colour, v, false, false);
    }
    st.mph_names.push_back(names);
    st.mph_ids.emplace_back(names.size(), OBJ_NULL);
    // Must follow the two pushes above, as it takes pointers to the vectors just stored.
    st.mphs.push_back({i32(names.size()), st.mph_names.back().data(), st.mph_ids.back().data()});
    return &st.mphs.back();
  }
  // Appends one generated part. With named false the model name stops at the level, as in
  // O_AC_E_A10A_Z, and the model is recorded as a whole body.
  void push_part(std::vector<AcParts>& v, int colour, int level, const PartPlan& pp, bool named) {
    AcParts p{};
    const char* pname = get_ac_parts_name(pp.pid);
    // Fillers share one id, so they are named by their place in the list: a filler at index 13
    // becomes P13. Otherwise their model names would be the same.
    std::string part = pp.pid == ACPRTS_NON ? "P" + std::to_string(v.size()) : pname;
    p.name = model_name(colour, level, named ? part.c_str() : nullptr);
    p.id = OBJ_NULL;
    p.pid = pp.pid;
    p.pop_rounds = pp.pops;
    part_offset(pp.pid, k.family, k.size, p.p, p.r);
    if (pp.pid == ACPRTS_NOZZLE) p.mph = nozzle(colour, level);
    // Models of level Z are recorded as flat; a single list has level -1 and is not.
    add_model(p.name, colour_set(colour), named ? pp.pid : ACPRTS_BODY, colour, 0, level == ACLOD_Z, !named);
    v.push_back(p);
  }
  AcParts* finish(std::vector<AcParts>& v, const std::string& table) {
    // The null name is the end mark that resolve_list stops at, so a list without it would be read
    // past its end.
    v.push_back(AcParts{nullptr, OBJ_NULL, ACPRTS_NON, 0, {}, {}, nullptr});
    // The vector is moved into the store first, and the pointers below are taken from the stored
    // one; the caller's v must not be used afterwards.
    st.lists.push_back(std::move(v));
    st.part_tables.push_back({st.str(table), st.lists.back().data()});
    return st.lists.back().data();
  }
  // The list of one level (level -1: the single list) for a pose and colour.
  AcParts* list(int pose, int colour, int level, int n) {
    std::vector<AcParts> v;
    const int lv = level < 0 ? -1 : level;
    // Only the F14D's level L uses the handwritten list. Its other levels, and ACID_F14D_E, go
    // through plan_parts.
    if (k.acid == ACID_F14D && lv == ACLOD_L) {
      for (int i = 0; i < kF14dFlightParts; ++i) {
        AcParts p = ac_parts_f14d_l_src[i];
        std::string part = get_ac_parts_name(p.pid);
        // The base colour keeps the template's literal names; the other colours get names built
        // from the same part ids, with offsets and pops unchanged.
        p.name = colour == 0 ? p.name : model_name(colour, lv, part.c_str());
        // In the base colour the three poses share the one static nozzle block, while other
        // colours get a block per list.
        p.mph =
            p.pid == ACPRTS_NOZZLE ? (colour == 0 ? &ac_mph_parts_f14d_nzl : nozzle(colour, lv)) : nullptr;
        add_model(p.name, colour_set(colour), p.pid, colour, 0, false, false);
        v.push_back(p);
      }
      // The static block bypasses nozzle(), which records the variants for the other colours, so
      // they are recorded here.
      if (colour == 0) {
        for (int i = 0; i < 2; ++i)
          add_model(ac_mph_objid_f14d_nzl_names[i], OBJSET_ACF14, ACPRTS_NOZZLE, 0, i, false, false);
      }
    } else {
      // A list of one part passes named as false and so uses the whole model name without "BODY".
      for (const PartPlan& pp : plan_parts(k, n)) push_part(v, colour, lv, pp, n > 1);
    }
    // The list is balanced at this point, so the gear starts from the root. Other levels in the
    // gear pose have the same parts as in flight.
    if (pose == ACPTN_GEAR && lv == ACLOD_L)
      for (const PartPlan& pp : kGearParts) push_part(v, colour, lv, pp, true);
    if (pose == ACPTN_REFUEL && lv == ACLOD_L) push_part(v, colour, lv, {ACPRTS_PIPE, 1}, true);
    const int pose_tab = pose == ACPTN_GEAR ? 1 : pose == ACPTN_REFUEL ? 2 : 0;
    // Gives "ac_parts_f14d_gr_cf_l" for the F14D's gear pose in colour CF at level L, and
    // "ac_parts_aaa" for a single list. find_ac_parts looks up exactly these strings.
    return finish(v, join({"ac_parts", k.tag, kPoseTable[pose_tab], kColourTable[colour],
                           lv >= 0 ? kLevelTable[lv] : ""}));
  }
  // Builds the part lists of one pose and colour, then stores and names the AcLod that points to
  // them.
  AcLod* lod(int pose, int colour) {
    AcLod l{};
    if (k.nm == 0) {
      AcParts* one = list(pose, colour, -1, k.nl);
      l.attr = ACLOD_ATTR_NON;
      // Levels L, M and S share one list, while Z stays null from the zero initialisation above.
      l.parts[ACLOD_L] = l.parts[ACLOD_M] = l.parts[ACLOD_S] = one;
    } else {
      l.attr = ACLOD_ATTR_LOD;
      // The position in this array is the level number passed to list().
      const int counts[4] = {k.nl, k.nm, k.ns, k.nz};
      for (int lv = 0; lv < 4; ++lv)
        if (counts[lv] > 0) l.parts[lv] = list(pose, colour, lv, counts[lv]);
      l.ms = k.ms;
      l.lm = k.lm;
    }
    const int pose_tab = pose == ACPTN_GEAR ? 1 : pose == ACPTN_REFUEL ? 2 : 0;
    st.lods.push_back(l);
    st.lod_tables.push_back(
        {st.str(join({"ac_lod", k.tag, kPoseTable[pose_tab], kColourTable[colour]})), &st.lods.back()});
    return &st.lods.back();
  }
};

// Mount and effect points from the machine's length.
const AcWpn* make_wpn(Store& st, const AcKind& k) {
  // No mounts means a null wpn pointer in AcInfo, so readers must expect one.
  if (!k.gun && !k.msl && !k.bomb) return nullptr;
  const float L = k.size;
  // Lays n points out in mirrored pairs, left first, each pair one spread further out, and ends
  // them with a -1 row. A count of zero gives a null list, not an empty one.
  auto points = [&](int n, float y, float z, float spread, float scl) -> const AcWpnPnt* {
    if (!n) return nullptr;
    std::vector<AcWpnPnt> v;
    for (int i = 0; i < n; ++i) {
      // Four missile mounts on a machine of length 19 have a spread of 1.52 and come out at x =
      // -1.52, 1.52, -3.04 and 3.04.
      const float side = (i % 2 == 0 ? -1.0f : 1.0f) * spread * float(1 + i / 2);
      // A lone mount sits on the centre line.
      v.push_back({0, n == 1 ? 0 : side, y, z, scl});
    }
    v.push_back({-1, 0, 0, 0, 0});
    st.wpn_pnts.push_back(v);
    return st.wpn_pnts.back().data();
  };
  st.wpns.push_back({points(k.gun, 0.02f * L, -0.45f * L, 0.05f * L, 1),
                     points(k.msl, -0.04f * L, 0.02f * L, 0.08f * L, 1),
                     points(k.bomb, -0.06f * L, 0.0f, 0.05f * L, 1)});
  return &st.wpns.back();
}

// Returns an array of sets entries with equal values, each with its own point tables. The F14D
// ignores sets and gets its single handwritten entry.
const AcEfc* make_efc(Store& st, const AcKind& k, int sets) {
  if (k.acid == ACID_F14D || k.acid == ACID_F14D_LV) return &ac_efc_f14d;
  // Types without effect points get a null efc pointer.
  if (!k.wp && !k.vapor && !k.boost && !k.light && !k.dmg) return nullptr;
  const float L = k.size;
  std::vector<AcEfc> out;
  for (int s = 0; s < sets; ++s) {
    AcEfc e{};
    const float span = (k.family == AC_FAMILY_BOMBER ? 0.45f : 0.38f) * L;
    // Mirrored pairs as in make_wpn, with the flag as first field and a -1 row at the end.
    auto pts = [&](int n, float x, float y, float z, int flag) -> const AcEfcPnt* {
      if (!n) return nullptr;
      std::vector<AcEfcPnt> v;
      for (int i = 0; i < n; ++i) v.push_back({flag, (i % 2 ? 1 : -1) * x * float(1 + i / 2), y, z});
      v.push_back({-1, 0, 0, 0});
      st.efc_pnts.push_back(v);
      return st.efc_pnts.back().data();
    };
    e.wp = pts(k.wp, 0.15f * L, 0.02f * L, 0.04f * L, k.acid == ACID_XB70 ? 8 : 4);
    e.vapor = pts(k.vapor, span, 0, 0.04f * L, 0);
    if (k.boost) {
      std::vector<AcEfcPntScl> v;
      // The scale is 1 at length 19, the F14D's length, which agrees with the scale in its
      // handwritten boost table.
      const float scl = L / 19.0f;
      for (int i = 0; i < k.boost; ++i) {
        // The six points of the XB70, of length 56, lie at x = ±3.36, ±6.72 and ±10.08; a single
        // point stays on the centre line.
        const float x = k.boost == 1 ? 0 : (i % 2 ? 1 : -1) * 0.06f * L * float(1 + i / 2);
        v.push_back({k.family == AC_FAMILY_MISSILE ? 1 : 3, {x, 0, 0.5f * L}, {scl, scl, scl}});
      }
      v.push_back({-1, {}, {}});
      st.efc_boosts.push_back(v);
      e.boost = st.efc_boosts.back().data();
    }
    if (k.light) {
      std::vector<AcEfcPntCol> v;
      for (int i = 0; i < k.light; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        // Lights alternate left red and right green, and each pair sits 0.02 L lower in z than the
        // one before. Indexes 7 and 8 blink as in the F14D's table. With the nine lights of the
        // F4E, index 8 is a blinking red one at z = 0.38.
        v.push_back({i,
                     0,
                     side * span * 0.9f,
                     0,
                     0.1f * L - 0.02f * L * float(i / 2),
                     {0, 0, 0},
                     i == 9 ? LGT_WHITE : (i % 2 ? LGT_GREEN : LGT_RED),
                     i == 7 || i == 8 ? LGT_BLINK : 0});
      }
      v.push_back({-1, 0, 0, 0, 0, {0, 0, 0}, 0, 0});
      st.efc_lights.push_back(v);
      e.light = st.efc_lights.back().data();
    }
    if (k.dmg) {
      static const i32 kOrder[] = {DMG_SMOKE, DMG_FIRE,  DMG_SPARK,  DMG_FLD_F,
                                   DMG_FLD_L, DMG_FLD_R, DMG_HITSMK, DMG_HITFIRE};
      std::vector<AcEfcPntDmg> v;
      // After eight rows the kinds repeat, moved on by 0.1 L in z. The ninth row of the B2A, of
      // length 21, is a second DMG_SMOKE at z = 2.1.
      for (int i = 0; i < k.dmg; ++i)
        v.push_back({0, kOrder[i % 8], {0, 0.05f * L, 0.1f * L * float(i / 8)}, {0, 0.2f, 1}});
      v.push_back({-1, 0, {}, {}});
      st.efc_dmgs.push_back(v);
      e.dmg = st.efc_dmgs.back().data();
    }
    if (k.damefc) {
      // One impact per bullet kind: the enemy defaults, with the type's own
      // spark for the player's three shot kinds.
      std::vector<AcEfcDamEfc> tbl(damefc_default_tbl.de_ene, damefc_default_tbl.de_ene + BLT_KIND_MAX);
      // The CM has its own spark type; any other type with damefc set gets the second one.
      const i32 spark = k.acid == ACID_CM ? EFC_IMPACT_TYPE_SPARK04 : EFC_IMPACT_TYPE_SPARK03;
      // The bullet kind is the index into the table, so these overwrite three of the defaults just
      // copied and leave the rest.
      for (i32 kind : {BLT_KIND_VULCAN_UMI, BLT_KIND_VULCAN_KEI, BLT_KIND_MISSILE}) tbl[kind] = {spark, 0};
      st.damefcs.push_back(tbl);
      e.damefc = st.damefcs.back().data();
    }
    out.push_back(e);
  }
  st.efcs.push_back(out);
  return st.efcs.back().data();
}

// Fills the AcInfo row of one type. Player types also get a table of colours and poses and a
// second row for their livery type, which has no row in kKinds.
void build_kind(Store& st, const AcKind& k) {
  Builder b{st, k};
  // Stays valid while the tables grow, as info is a fixed array inside the store.
  AcInfo& info = st.info[k.acid];
  info.prm = k.prm;
  info.coli_id = k.coli;
  info.wpn = make_wpn(st, k);
  const bool player = k.acid == ACID_F14D || k.acid == ACID_F15E || k.acid == ACID_FA18E;
  info.efc = make_efc(st, k, k.acid == ACID_FA18E ? 2 : 1);
  // Other types have one colour and one pose, and their ptn pointer stays null.
  if (!player) {
    info.lod = b.lod(ACPTN_FLIGHT, 0);
    return;
  }
  // Four colour rows of three poses and the end row.
  std::vector<AcPtn> rows;
  // Makes twelve AcLod tables per player type, one for each pair of colour and pose.
  for (int c = 0; c < 4; ++c) {
    AcPtn r{0, {}};
    r.ptn[ACPTN_FLIGHT] = b.lod(ACPTN_FLIGHT, c);
    r.ptn[ACPTN_REFUEL] = b.lod(ACPTN_REFUEL, c);
    r.ptn[ACPTN_GEAR] = b.lod(ACPTN_GEAR, c);
    rows.push_back(r);
  }
  rows.push_back({-1, {}});
  info.lod = rows[0].ptn[ACPTN_FLIGHT];
  st.ptns.push_back(rows);
  info.ptn = st.ptns.back().data();
  // The livery types: all four rows name the lv variant.
  std::vector<AcPtn> lv(4, rows[2]);
  lv.push_back({-1, {}});
  st.ptns.push_back(lv);
  const ACID livery = k.acid == ACID_F14D ? ACID_F14D_LV : k.acid == ACID_F15E ? ACID_F15E_LV : ACID_FA18E_LV;
  // Copied only after info is complete, so the livery shares the mounts, effects and moving-part
  // row; the two lines below then replace what differs.
  st.info[livery] = info;
  // Depends on the lv table being the last one pushed to ptns.
  st.info[livery].ptn = st.ptns.back().data();
  st.info[livery].lod = rows[2].ptn[ACPTN_FLIGHT];
}

const char* const kEffectModelNames[AC_EFMDL_NUM] = {"O_EF_SEARCHLIGHT_CONE", "O_EF_SEARCHLIGHT_PLANE",
                                                     "O_EF_ALERT_CONE",       "O_EF_ALERT_BASE",
                                                     "O_EF_ALERT_CAP",        "O_EF_ALERT_FLARE"};

// These belong to no AcKind, so their records are written directly with a size of 4 and marked as
// whole models.
void add_effect_models(Store& st) {
  for (const char* n : kEffectModelNames)
    st.models.push_back({n, OBJSET_EF, AC_FAMILY_EFFECT, ACPRTS_NON, 4, 0, 0, false, true});
}

// Builds the tables on the first call, so they do not depend on the order of static initialisation
// between source files. The ids are still OBJ_NULL after this; resolve_ac_objids fills them.
Store& store() {
  static Store* st = [] {
    Store* s = new Store;  // lives for the process: the tables are constant data
    for (const AcKind& k : kKinds) build_kind(*s, k);
    add_effect_models(*s);
    return s;
  }();
  return *st;
}

// Writes the object ids into one list, up to the null name at its end. A part with an mph block
// also gets the ids of its variants.
void resolve_list(AcParts* p) {
  for (; p && p->name; ++p) {
    p->id = get_objid(p->name);
    if (p->mph)
      for (int i = 0; i < p->mph->id_num; ++i) p->mph->id[i] = get_objid(p->mph->name[i]);
  }
}

}  // namespace

// The order must follow ACPRTS_ID, since the id is the index. The strings become part of model
// names, so changing one changes the name looked up in the object database. An id out of range
// gives null.
const char* get_ac_parts_name(int pid) {
  static const char* const kNames[ACPRTS_NUM] = {
      "NON",    "BODY",    "NOZZLE",   "WL",      "WR",       "EL",       "ER",     "ABU",      "ABD",
      "RL",     "RR",      "FL1L",     "FL2L",    "FL3L",     "FL1R",     "FL2R",   "FL3R",     "ARL",
      "ARR",    "SLL",     "SL1L",     "SL2L",    "SLR",      "SL1R",     "SL2R",   "SPL",      "SPR",
      "AIL",    "AIR",     "MR",       "TR",      "STER_F",   "DUMP_RUL", "SUS_RL", "DUMP_RUR", "SUS_RR",
      "SUS_F",  "TIRE_RL", "DUMP_RDL", "TIRE_RR", "DUMP_RDR", "DUMP_FD",  "TIRE_F", "DUMP_FU",  "LAUNCHBAR",
      "GEAR_F", "GEAR_RL", "GEAR_RR",  "HEAD",    "BARREL",   "BOOM",     "DROGUE", "FUN_B",    "FUN_L",
      "FUN_R",  "PIPE",    "WBAY_LL",  "WBAY_LR", "WBAY_RL",  "WBAY_RR",  "CANO",   "HOOK",     "BOOST",
      "PILOT1", "PILOT2"};
  return pid >= 0 && pid < ACPRTS_NUM ? kNames[pid] : nullptr;
}

// Returns the writable row without resolving ids. It accepts 1 to ACID_NUM - 1, so 0 gives null,
// while a valid id without data gives a zeroed row.
AcInfo* ac_info_row(int acid) {
  if (acid < 1 || acid >= ACID_NUM) return nullptr;
  return &store().info[acid];
}

void resolve_ac_objids() {
  Store& st = store();
  // Walks the stored lists directly, which also covers the livery types, as they point to the same
  // lists.
  for (auto& l : st.lists) resolve_list(l.data());
  for (int i = 0; i < AC_EFMDL_NUM; ++i) st.effect_ids[i] = get_objid(kEffectModelNames[i]);
  // Marks which database the ids belong to, so that a later change of database makes
  // resolve_if_needed run this again.
  st.resolved_for = get_object_database();
  st.resolved = true;
}

namespace {
void resolve_if_needed() {
  const Store& st = store();
  // Ids are looked up on first use and again once the current database is a different one.
  if (!st.resolved || st.resolved_for != get_object_database()) resolve_ac_objids();
}
}  // namespace

// The normal way to read a type's data: unlike ac_info_row, it makes sure the ids match the
// current database first. Pointers got earlier stay valid, as resolving rewrites ids in place.
const AcInfo* get_ac_info(int acid) {
  AcInfo* row = ac_info_row(acid);
  if (!row) return nullptr;
  resolve_if_needed();
  return row;
}

OBJID get_ac_effect_objid(AcEffectModel m) {
  if (m < 0 || m >= AC_EFMDL_NUM) return OBJ_NULL;
  resolve_if_needed();
  return store().effect_ids[m];
}

// Finds a list by its full table name, such as "ac_parts_f15e_gr_l". It does not resolve ids, so
// they may still be OBJ_NULL if nothing has resolved them yet.
const AcParts* find_ac_parts(const char* table) {
  if (!table) return nullptr;
  for (const auto& t : store().part_tables)
    if (std::strcmp(t.first, table) == 0) return t.second;
  return nullptr;
}

// Works like find_ac_parts, but these names carry no level, as in "ac_lod_f15e_gr_cf".
const AcLod* find_ac_lod(const char* table) {
  if (!table) return nullptr;
  for (const auto& t : store().lod_tables)
    if (std::strcmp(t.first, table) == 0) return t.second;
  return nullptr;
}

void get_ac_model_names(std::vector<AcModelName>* out) {
  // Replaces what the caller's vector held. The records are copies, but their name pointers refer
  // to strings that live as long as the process.
  if (out) *out = store().models;
}
