// The smoke presets of the effect test: the emitters each smoke kind is fed
// from. Most kinds are one emitter at the origin; the carrier smokes and
// splashes are laid out where they sit on their stage objects.
#include <initializer_list>

#include "debug/dbg_efctest.h"

namespace {

typedef DbgSmokeParam P;
const Vector3f O(0, 0, 0);
// The feed copies this bit unchanged into the smoke parameter's flag word. Of the presets here
// only smk_prm_fire sets it.
constexpr u32 kNoGen = 0x8;

// Each entry gives position, velocity, inertia, interval and flag in that order. An interval of 0
// means a feed every frame.
const P smk_prm_cmn[] = {{O, O, O, 0, 0}};
const P smk_prm_cmn_y[] = {{O, {0, 1, 0}, O, 0, 0}};
const P smk_prm_cmn_z[] = {{O, {0, 0, 1}, O, 0, 0}};
// Unlike smk_prm_cmn_z, this one also gives the emitter an inertia, equal to its velocity.
const P smk_prm_cmn_msl[] = {{O, {0, 0, 1}, {0, 0, 1}, 0, 0}};
// Almost at rest, but not zero: the velocity still has an upward direction, which the zero vector
// of smk_prm_cmn lacks.
const P smk_prm_cmn_column[] = {{O, {0, 0.00001f, 0}, O, 0, 0}};
const P smk_prm_erp_y[] = {{O, {0, 100, 0}, O, 0, 0}};
const P smk_prm_fire[] = {{O, O, O, 0, kNoGen}};
const P smk_prm_chm_y[] = {{O, {0, 10, 0}, O, 0, 0}};
// The interval of 3 skips three frames between feeds, as for the catapult steam.
const P smk_prm_tire[] = {{O, {0, 0, 0.1f}, O, 3, 0}};
const P smk_prm_spark_y[] = {{O, {0, 0.2f, 0}, O, 0, 0}};

// The deck catapults' steam: four rows along the deck, fed every fourth frame.
P cat(float x, float z) { return {{x, 22.5f, z}, O, {0, 0, 0.1f}, 3, 0}; }
// The rows have 7, 7, 8 and 7 emitters, 29 in all: one handle in efhd and 28 in efhd_ex. The test
// ignores entries beyond EFCTEST_EMITTER_MAX, so a longer layout needs a larger EFCTEST_EX_MAX.
const P smk_prm_catsmk[] = {
    cat(8.8f, -140.119f),  cat(9.4f, -130.018f),  cat(10.0f, -120.663f), cat(10.6f, -110.936f),
    cat(11.2f, -100.068f), cat(11.8f, -90.067f),  cat(12.4f, -80.021f),  cat(-8.3f, -140.119f),
    cat(-8.3f, -130.018f), cat(-8.2f, -120.663f), cat(-8.2f, -110.936f), cat(-8.1f, -100.068f),
    cat(-8.1f, -90.067f),  cat(-8.0f, -80.021f),  cat(-28.6f, -59.225f), cat(-27.4f, -50.5f),
    cat(-26.1f, -40.493f), cat(-24.9f, -31.033f), cat(-23.0f, -18.5f),   cat(-21.4f, -6.556f),
    cat(-19.3f, 8.744f),   cat(-17.7f, 20.5f),    cat(-30, -49),         cat(-30, -40.493f),
    cat(-30, -31.033f),    cat(-30, -18.5f),      cat(-30, -6.556f),     cat(-30, 8.744f),
    cat(-30, 20.5f),
};
// Two mirrored pairs at x 2 and -2 move outwards and differ only in their inertia, 0.7 against 1.
// The fifth emitter sits on the centre line, one unit further along negative z, with no velocity
// of its own.
const P smk_prm_cv_splash[] = {
    {{2, 3, -154}, {0.15f, 0, 0}, {0, 0, 0.7f}, 0, 0},
    {{-2, 3, -154}, {-0.15f, 0, 0}, {0, 0, 0.7f}, 0, 0},
    {{2, 3, -154}, {0.15f, 0, 0}, {0, 0, 1}, 0, 0},
    {{-2, 3, -154}, {-0.15f, 0, 0}, {0, 0, 1}, 0, 0},
    {{0, 3, -155}, O, {0, 0, 0.2f}, 0, 0},
};
const P smk_prm_spark_ptcl[] = {
    {O, {0.4f, 0.5f, 0}, O, 0, 0},  {O, {0.2f, 0.5f, 0}, O, 0, 0},  {O, {0, 0.5f, 0}, O, 0, 0},
    {O, {-0.2f, 0.5f, 0}, O, 0, 0}, {O, {-0.4f, 0.5f, 0}, O, 0, 0},
};

// Ties one preset to the kinds that share it. The kinds list only refers to an array that lives as
// long as the uses array in the Table constructor, so a Use must not be kept beyond it.
struct Use {
  DbgSmokeParamTbl preset;
  std::initializer_list<EfcSmokeType> kinds;
};
// Taking the array by reference lets N be deduced, so the count follows the entries:
// smk_prm_catsmk gives 29. The result keeps a pointer to the array, which must therefore have
// static storage.
template <size_t N>
constexpr DbgSmokeParamTbl preset(const P (&a)[N]) {
  return {a, int(N)};
}

// Turns the lists of kinds per preset into a lookup by kind. Entries start as null with a count of
// 0, so a kind left out of the lists gets no emitters and the test's loops over it do nothing.
struct Table {
  DbgSmokeParamTbl t[EFC_SMOKE_TYPE_MAX] = {};
  Table() {
    const Use uses[] = {
        {preset(smk_prm_cmn),
         {EFC_SMOKE_TYPE_BLUR_RED,    EFC_SMOKE_TYPE_BLUR_GREEN,    EFC_SMOKE_TYPE_BLUR_WHITE,
          EFC_SMOKE_TYPE_POINT_RED,   EFC_SMOKE_TYPE_POINT_GREEN,   EFC_SMOKE_TYPE_POINT_WHITE,
          EFC_SMOKE_TYPE_POINT_RED_D, EFC_SMOKE_TYPE_POINT_GREEN_D, EFC_SMOKE_TYPE_POINT_WHITE_D,
          EFC_SMOKE_TYPE_FLARE,       EFC_SMOKE_TYPE_ANTIAIR,       EFC_SMOKE_TYPE_EXPFIRE,
          EFC_SMOKE_TYPE_EXPBSMK,     EFC_SMOKE_TYPE_EXPBLGT,       EFC_SMOKE_TYPE_EXPNOVA,
          EFC_SMOKE_TYPE_EXPFIRE2,    EFC_SMOKE_TYPE_EXPBLGT_AU,    EFC_SMOKE_TYPE_EXPBLGT2,
          EFC_SMOKE_TYPE_EXPFIRE_B,   EFC_SMOKE_TYPE_EXPBSMK_B,     EFC_SMOKE_TYPE_EXPBLGT_B,
          EFC_SMOKE_TYPE_EXPNOVA_B,   EFC_SMOKE_TYPE_EXPFIRE2_B,    EFC_SMOKE_TYPE_EXPBLGT2_B}},
        {preset(smk_prm_cmn_y),
         {EFC_SMOKE_TYPE_TEST,        EFC_SMOKE_TYPE_NORMAL00,     EFC_SMOKE_TYPE_GUN,
          EFC_SMOKE_TYPE_SAND_SPLASH, EFC_SMOKE_TYPE_SPARK,        EFC_SMOKE_TYPE_SPARK_COLUMN,
          EFC_SMOKE_TYPE_SPARK_BH,    EFC_SMOKE_TYPE_WATER_SPLASH, EFC_SMOKE_TYPE_ROCK_SPLASH,
          EFC_SMOKE_TYPE_DIRT_SPLASH, EFC_SMOKE_TYPE_ICE_SPLASH,   EFC_SMOKE_TYPE_WATER_BH,
          EFC_SMOKE_TYPE_DIRT_BH,     EFC_SMOKE_TYPE_CONC_SPLASH,  EFC_SMOKE_TYPE_CONC_BH,
          EFC_SMOKE_TYPE_DMGSMK,      EFC_SMOKE_TYPE_DMGFIRE,      EFC_SMOKE_TYPE_FRGSMK,
          EFC_SMOKE_TYPE_EXPBSMK_AU,  EFC_SMOKE_TYPE_FRGSMK_AU,    EFC_SMOKE_TYPE_SPARK_B,
          EFC_SMOKE_TYPE_FRGSMK_B}},
        {preset(smk_prm_cmn_z),
         {EFC_SMOKE_TYPE_SHIM_BOOST, EFC_SMOKE_TYPE_SHIM_BOOST_HD, EFC_SMOKE_TYPE_SHIM_BOOST_AUTH,
          EFC_SMOKE_TYPE_SHIM_STG_DST, EFC_SMOKE_TYPE_SHIM_STG_VLC, EFC_SMOKE_TYPE_VAPOR,
          EFC_SMOKE_TYPE_VAPOR_ENMY, EFC_SMOKE_TYPE_VAPOR_AUTH, EFC_SMOKE_TYPE_JETSMK, EFC_SMOKE_TYPE_VAPOR2,
          EFC_SMOKE_TYPE_BATFIRE}},
        {preset(smk_prm_cmn_msl),
         {EFC_SMOKE_TYPE_MSL, EFC_SMOKE_TYPE_MSL_VLY, EFC_SMOKE_TYPE_MSL_AUTH, EFC_SMOKE_TYPE_MSL_AUTH2,
          EFC_SMOKE_TYPE_MSL_CM, EFC_SMOKE_TYPE_MSL_CM2, EFC_SMOKE_TYPE_MSL_CM3, EFC_SMOKE_TYPE_MSL_CM_AUTH}},
        {preset(smk_prm_cmn_column),
         {EFC_SMOKE_TYPE_WATER_COLUMN, EFC_SMOKE_TYPE_DIRT_COLUMN, EFC_SMOKE_TYPE_CONC_COLUMN}},
        {preset(smk_prm_catsmk), {EFC_SMOKE_TYPE_CATSMK, EFC_SMOKE_TYPE_CATSMK2}},
        {preset(smk_prm_cv_splash), {EFC_SMOKE_TYPE_CV_SPLASH, EFC_SMOKE_TYPE_CV_SPLASH2}},
        {preset(smk_prm_spark_ptcl), {EFC_SMOKE_TYPE_SPARK_PTCL, EFC_SMOKE_TYPE_SPARK_BLUR}},
        {preset(smk_prm_erp_y), {EFC_SMOKE_TYPE_ERPSMK}},
        {preset(smk_prm_fire),
         {EFC_SMOKE_TYPE_CHMFIRE, EFC_SMOKE_TYPE_UNDCLD, EFC_SMOKE_TYPE_FRGFIRE, EFC_SMOKE_TYPE_EXPFIRE_AU,
          EFC_SMOKE_TYPE_EXPFIRE_SAND, EFC_SMOKE_TYPE_BURSTFIRE, EFC_SMOKE_TYPE_BURSTSPRK,
          EFC_SMOKE_TYPE_BURSTNOVA, EFC_SMOKE_TYPE_BURSTBLGT, EFC_SMOKE_TYPE_EXPFIRE3,
          EFC_SMOKE_TYPE_FRGFIRE_B, EFC_SMOKE_TYPE_EXPFIRE3_B}},
        {preset(smk_prm_chm_y), {EFC_SMOKE_TYPE_CHMSMK}},
        {preset(smk_prm_tire), {EFC_SMOKE_TYPE_TIRESMK}},
        {preset(smk_prm_spark_y), {EFC_SMOKE_TYPE_LANDSPARK}},
    };
    // If a kind were listed twice, the later entry in uses would win.
    for (const Use& u : uses)
      for (EfcSmokeType k : u.kinds) t[k] = u.preset;
  }
};

}  // namespace

DbgSmokeParamTbl efctest_smoke_preset(int kind) {
  // Built once, on the first call. The returned copy points at the static preset arrays, so
  // callers may keep it.
  static const Table table;
  return kind >= 0 && kind < EFC_SMOKE_TYPE_MAX ? table.t[kind] : DbgSmokeParamTbl{nullptr, 0};
}
