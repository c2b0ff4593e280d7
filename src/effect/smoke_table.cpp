// The 90 smoke types: the summary row of each (behaviour, flags, context,
// lifetimes, limits, priority, textures), the six records written out in
// full, and the property records of every other type generated from the
// record of its behaviour. Contexts and texture coordinates are made at start.
#include <array>
#include <utility>

#include "effect/smoke_int.h"
#include "render/sprite.h"

namespace {

// Defines what each smoke type looks like and which functions run it, starting from one summary
// row per type. The row's behaviour selects a record layout at compile time, a function set and a
// birth function; the remaining fields are merged into a record that is either written out by hand
// or scaled from the hand-written one of the same behaviour. Records are built during static
// initialisation and already point into texture, coordinate and context pools.
// smoke_build_type_contexts fills the coordinates and contexts afterwards, so it has to run before
// drawing uses them. Rows, name list and type enum must keep the same order.
constexpr i32 spr7(int e) { return (SPR_EFFECT << 16) | e; }

// ---- Texture lists (sprite set 7: smoke 58..178, fire 18..49 two frames each).

enum TexList : u8 { TL_ONE, TL_MSL, TL_MSL_STRONG, TL_FIRE64, TL_SMOKE121, TL_DMGFIRE21, TL_LARGE337, TL_SANDFIRE90, TL_BURST32 };
// Indexed by TexList, so a new list needs its size at the matching position. The sizes drive both
// the pool offsets and num_tex, and must equal the lengths of the arrays below.
constexpr int kListSize[] = {1, 121, 185, 64, 121, 21, 337, 90, 32};

// Wraps after 121 sprites, so lists longer than the set repeat from its start: entry 120 is sprite
// 178, entry 121 is 58 again, and the last entry of the 185 list is 121.
template <int N>
constexpr std::array<i32, N> smoke_list() {
  std::array<i32, N> a{};
  for (int i = 0; i < N; ++i) a[size_t(i)] = spr7(58 + i % 121);
  return a;
}
// Holds each sprite for two entries and wraps after 32 sprites. Entries 0 and 1 are sprite 18 and
// entry 63 is 49; in the 90 list entry 64 is back at 18 and the last one is 30.
template <int N>
constexpr std::array<i32, N> fire_list() {
  std::array<i32, N> a{};
  for (int i = 0; i < N; ++i) a[size_t(i)] = spr7(18 + (i / 2) % 32);
  return a;
}
// Repeats one sprite over a full list. The context builder reads the normal list with the same
// index as the colour list, so both need the same length even though the entries do not differ.
template <int N>
constexpr std::array<i32, N> same_list(int e) {
  std::array<i32, N> a{};
  for (int i = 0; i < N; ++i) a[size_t(i)] = spr7(e);
  return a;
}

// These arrays live as long as the program, which the records depend on: they keep pointers to the
// data and no copy.
constexpr auto kTexMsl = smoke_list<121>();
constexpr auto kTexMslNml = same_list<121>(351);
constexpr auto kTexMslStrong = smoke_list<185>();
constexpr auto kTexMslStrongNml = same_list<185>(351);
constexpr auto kTexFire64 = fire_list<64>();
constexpr auto kTexSmoke121 = smoke_list<121>();
constexpr auto kTexDmgFire21 = fire_list<21>();
constexpr auto kTexLarge337 = smoke_list<337>();
constexpr auto kTexSandFire90 = fire_list<90>();
constexpr auto kTexBurst32 = fire_list<32>();

// TL_ONE ends in the null default on purpose, since common() points single-texture types at their
// own entry in g_one_tex and does not ask here.
const i32* list_colour(TexList l) {
  switch (l) {
    case TL_MSL: return kTexMsl.data();
    case TL_MSL_STRONG: return kTexMslStrong.data();
    case TL_FIRE64: return kTexFire64.data();
    case TL_SMOKE121: return kTexSmoke121.data();
    case TL_DMGFIRE21: return kTexDmgFire21.data();
    case TL_LARGE337: return kTexLarge337.data();
    case TL_SANDFIRE90: return kTexSandFire90.data();
    case TL_BURST32: return kTexBurst32.data();
    default: return nullptr;
  }
}
// The two missile lists have normal maps; for other lists the null result becomes -1 for each
// image when the contexts are built.
const i32* list_normal(TexList l) {
  return l == TL_MSL ? kTexMslNml.data() : l == TL_MSL_STRONG ? kTexMslStrongNml.data() : nullptr;
}

// ---- The summary rows.

// Colour families of the generated records.
enum Family : u8 { FM_FIRE, FM_SMOKE, FM_SPARK, FM_WATER, FM_SAND, FM_ROCK, FM_DIRT, FM_ICE, FM_CONC, FM_WHITE, FM_RED, FM_GREEN };

struct SmokeRow {
  // Decides which record type make_prop returns, and with it how smoke_prop_tbl's untyped pointer
  // may be read. It also picks the entry in both function tables, so changing it switches data and
  // code together.
  SmokeBehaviour behav;
  u32 flag;
  PtclFlag ptcl;
  float life, life_all;
  // common() does not copy smk_max. The generated normal, strip, spark and texture animation
  // records take it from the row, but missile, shimmer and hand-written records set their own
  // number, so for those both places have to be changed.
  i32 smk_max, prio;
  TexList list;
  float anim_speed;
  TexanimFlag anim;
  i32 tex0;  // the one texture, or the default context's colour sprite
  Family family;
};

// BBD1 and BBD3 are numbers shifted into a field of several bits, not separate flags. Combining
// them with a bitwise or gives BBD3 again, so a row may use one of them at most.
constexpr u32 GRAV = EFC_SMOKE_FLAG_GRAVITY, RES = EFC_SMOKE_FLAG_RESIST, VIEW = EFC_SMOKE_FLAG_VIEW_COORD,
              RPOS = EFC_SMOKE_FLAG_RAND_POS, RSCL = EFC_SMOKE_FLAG_RAND_SCL, RROT = EFC_SMOKE_FLAG_RAND_ROT,
              BLUR = EFC_SMOKE_FLAG_BLUR, BPERT = EFC_SMOKE_FLAG_BLUR_PERT, SORT = EFC_SMOKE_FLAG_PTCL_SORT,
              BBD1 = 1u << EFC_SMOKE_FLAG_BBD_SHIFT, BBD3 = 3u << EFC_SMOKE_FLAG_BBD_SHIFT;
constexpr PtclFlag AL = PTCL_FLAG_ALPHA_BLEND, AD = PTCL_FLAG_ADDITIVE, NML = PTCL_FLAG_NORMALMAP,
                   SHIM = PTCL_FLAG_SHIMMER, ZS = PTCL_FLAG_ZSORT, LIT = PTCL_FLAG_LIGHTING, STRIP = PTCL_FLAG_STRIP;
constexpr PtclFlag NZL = NML | ZS | LIT;
// The depth bias is packed into the flag word, so it reaches the record and the contexts along
// with the blend flags and needs no field of its own.
constexpr PtclFlag zb(PtclFlag f, int bias) { return ptcl_flag_with_zbias(f, bias); }

constexpr SmokeBehaviour MSL = SMOKE_BHV_MISSILE, NRM = SMOKE_BHV_NORMAL, SHM = SMOKE_BHV_SHIMMER,
                         STR = SMOKE_BHV_STRIP, SPK = SMOKE_BHV_SPARK, TXA = SMOKE_BHV_TEXANIM;
constexpr TexanimFlag RSTART = EFC_TEXANIM_RANDOM_START;

// Indexed by type, so the position of a row matters and its trailing name is just a label. A
// missing row would still compile: those after it would shift up by one and the last type would be
// filled with zeros.
constexpr SmokeRow kRows[EFC_SMOKE_TYPE_MAX] = {
    {NRM, RROT, AL | NZL, 90, -1, 100, 21, TL_ONE, 1, 0, 58, FM_SMOKE},                     // TEST
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL, 1, 0, 13, FM_SMOKE},        // MSL
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL, 1, 0, 13, FM_SMOKE},        // MSL_VLY
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL_STRONG, 1, 0, 13, FM_SMOKE}, // MSL_AUTH
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL_STRONG, 1, 0, 13, FM_SMOKE}, // MSL_AUTH2
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL, 1, 0, 13, FM_SMOKE},        // MSL_CM
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL, 1, 0, 13, FM_SMOKE},        // MSL_CM2
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL, 1, 0, 13, FM_SMOKE},        // MSL_CM3
    {MSL, RPOS | RSCL | SORT, AL | NZL, 90, 0, 2000, 21, TL_MSL_STRONG, 1, 0, 13, FM_SMOKE}, // MSL_CM_AUTH
    {NRM, RPOS | RROT, AL | NZL, 60, -1, 200, 21, TL_ONE, 1, 0, 58, FM_SMOKE},              // NORMAL00
    {SHM, 0, AL | SHIM | ZS, 20, -1, 200, 31, TL_ONE, 1, 0, 116, FM_WHITE},                 // SHIM_BOOST
    {SHM, 0, AL | SHIM | ZS, 20, -1, 200, 31, TL_ONE, 1, 0, 116, FM_WHITE},                 // SHIM_BOOST_HD
    {SHM, 0, AL | SHIM | ZS, 100, -1, 200, 31, TL_ONE, 1, 0, 116, FM_WHITE},                // SHIM_BOOST_AUTH
    {SHM, 0, AL | SHIM | ZS, 30, 0, 200, 17, TL_ONE, 1, 0, 116, FM_WHITE},                  // SHIM_STG_DST
    {SHM, 0, AL | SHIM | ZS, 30, 0, 200, 17, TL_ONE, 1, 0, 116, FM_WHITE},                  // SHIM_STG_VLC
    {STR, 0, AL | STRIP, 20, -1, 50, 22, TL_ONE, 1, 0, 17, FM_WHITE},                       // VAPOR
    {STR, 0, AL | STRIP, 20, -1, 50, 22, TL_ONE, 1, 0, 17, FM_WHITE},                       // VAPOR_ENMY
    {STR, 0, AL | STRIP, 40, -1, 50, 22, TL_ONE, 1, 0, 17, FM_WHITE},                       // VAPOR_AUTH
    {STR, VIEW, AD | STRIP, 10, -1, 30, 23, TL_ONE, 1, 0, 17, FM_RED},                      // BLUR_RED
    {STR, VIEW, AD | STRIP, 10, -1, 30, 23, TL_ONE, 1, 0, 17, FM_GREEN},                    // BLUR_GREEN
    {STR, VIEW, AD | STRIP, 10, -1, 30, 23, TL_ONE, 1, 0, 17, FM_WHITE},                    // BLUR_WHITE
    {NRM, 0, zb(AD, -200), 1, -1, 30, 23, TL_ONE, 1, 0, 2, FM_RED},                         // POINT_RED
    {NRM, 0, zb(AD, -200), 1, -1, 30, 23, TL_ONE, 1, 0, 1, FM_GREEN},                       // POINT_GREEN
    {NRM, 0, zb(AD, -200), 1, -1, 30, 23, TL_ONE, 1, 0, 3, FM_WHITE},                       // POINT_WHITE
    {NRM, 0, zb(AD, -200), 1, -1, 30, 22, TL_ONE, 1, 0, 2, FM_RED},                         // POINT_RED_D
    {NRM, 0, zb(AD, -200), 1, -1, 30, 22, TL_ONE, 1, 0, 1, FM_GREEN},                       // POINT_GREEN_D
    {NRM, 0, zb(AD, -200), 1, -1, 30, 22, TL_ONE, 1, 0, 3, FM_WHITE},                       // POINT_WHITE_D
    {NRM, 0, AL | ZS, 200, -1, 210, 21, TL_ONE, 1, 0, 206, FM_FIRE},                        // FLARE
    {NRM, RROT, AL | ZS, 8, -1, 40, 21, TL_ONE, 1, 0, 58, FM_SMOKE},                        // GUN
    {TXA, GRAV | RES | RROT, AL | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_SAND},          // SAND_SPLASH
    {TXA, RES | RROT, AD | ZS, 30, 1, 16, 20, TL_ONE, 1, 0, 3, FM_SPARK},                   // SPARK
    {TXA, BBD1, AD | ZS, 30, 1, 30, 20, TL_ONE, 1, 0, 3, FM_SPARK},                         // SPARK_COLUMN
    {TXA, BBD3, AD | ZS, 30, 1, 30, 20, TL_ONE, 1, 0, 3, FM_SPARK},                         // SPARK_BH
    {TXA, GRAV | RES | RROT, AD | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_WATER},         // WATER_SPLASH
    {TXA, GRAV | RES | RROT, AL | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_ROCK},          // ROCK_SPLASH
    {TXA, GRAV | RES | RROT, AL | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_DIRT},          // DIRT_SPLASH
    {TXA, GRAV | RES | RROT, AD | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_ICE},           // ICE_SPLASH
    {TXA, 0, AL | ZS, 64, 1, 16, 21, TL_FIRE64, 1, 0, 18, FM_FIRE},                         // ANTIAIR
    {TXA, BBD1, AD | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_WATER},                       // WATER_COLUMN
    {TXA, BBD3, AD | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_WATER},                       // WATER_BH
    {TXA, BBD1, AL | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_DIRT},                        // DIRT_COLUMN
    {TXA, BBD3, AL | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_DIRT},                        // DIRT_BH
    {TXA, GRAV | RES | RROT, AL | ZS, 130, 1, 16, 20, TL_ONE, 1, 0, 179, FM_CONC},          // CONC_SPLASH
    {TXA, BBD1, AL | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_CONC},                        // CONC_COLUMN
    {TXA, BBD3, AL | ZS, 130, 1, 1, 20, TL_ONE, 1, 0, 180, FM_CONC},                        // CONC_BH
    {TXA, RROT, AL | ZS, 64, 1, 16, 23, TL_FIRE64, 1, 0, 18, FM_WHITE},                     // EXPFIRE
    {TXA, RROT, AL | ZS, 90, 1, 300, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},                  // EXPBSMK
    {TXA, 0, AD, 90, 1, 3, 21, TL_ONE, 1, 0, 208, FM_FIRE},                                 // EXPBLGT
    {TXA, 0, AD, 6, 1, 3, 21, TL_ONE, 1, 0, 208, FM_WHITE},                                 // EXPNOVA
    {TXA, RROT, AD, 55, 1, 5, 23, TL_ONE, 1, 0, 18, FM_FIRE},                               // EXPFIRE2
    {TXA, RROT, AL | ZS, 90, 1, 90, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},                   // DMGSMK
    {TXA, 0, AD | ZS, 21, 1, 21, 21, TL_DMGFIRE21, 1, 0, 18, FM_FIRE},                      // DMGFIRE
    {TXA, RROT, AL | ZS, 40, 1, 60, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},                   // JETSMK
    {TXA, RSCL | RROT, AL | ZS, 440, 1, 440, 21, TL_ONE, 1, 0, 58, FM_WHITE},               // CATSMK
    {TXA, RSCL | RROT, AL | ZS, 440, 1, 440, 21, TL_ONE, 1, 0, 58, FM_WHITE},               // CATSMK2
    {TXA, RES | RSCL | RROT, AL | ZS, 110, 1, 110, 21, TL_ONE, 1, 0, 179, FM_WATER},        // CV_SPLASH
    {TXA, RES | RSCL | RROT, AL | ZS, 110, 1, 110, 21, TL_ONE, 1, 0, 179, FM_WATER},        // CV_SPLASH2
    {SPK, 0, AD | ZS, 20, 1, 800, 24, TL_ONE, 1, 0, 3, FM_SPARK},                           // SPARK_PTCL
    {SPK, BLUR | BPERT, AD | ZS, 30, 1, 990, 24, TL_ONE, 1, 0, 3, FM_SPARK},                // SPARK_BLUR
    {TXA, RES | RROT, AL | ZS, 900, 1, 100, 15, TL_SMOKE121, 0.1f, 0, 58, FM_SMOKE},        // ERPSMK
    {TXA, BBD1, AD | ZS, 21, 0, 21, 16, TL_DMGFIRE21, 1, RSTART, 18, FM_FIRE},              // CHMFIRE
    {TXA, RES | RROT, AL | ZS, 400, 1, 250, 15, TL_ONE, 1, 0, 58, FM_SMOKE},                // CHMSMK
    {TXA, BBD3, AL | NZL, 130, 0, 130, 16, TL_ONE, 1, 0, 58, FM_WHITE},                     // UNDCLD
    {MSL, RSCL, AL | ZS, 20, 0, 300, 22, TL_ONE, 1, 0, 58, FM_WHITE},                       // VAPOR2
    {TXA, RSCL | RROT, AL | ZS, 90, 1, 300, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},           // FRGSMK
    {TXA, RSCL, AD | ZS, 21, 1, 100, 23, TL_FIRE64, 1, 0, 18, FM_FIRE},                     // FRGFIRE
    {TXA, RES | RROT, AD | ZS, 64, 1, 60, 18, TL_FIRE64, 1, 0, 18, FM_FIRE},                // EXPFIRE_AU
    {TXA, RES | RROT, AL | ZS, 300, 1, 999, 16, TL_LARGE337, 1, 0, 58, FM_SMOKE},           // EXPBSMK_AU
    {TXA, RES, AD, 90, 1, 20, 18, TL_ONE, 1, 0, 208, FM_FIRE},                              // EXPBLGT_AU
    {TXA, RSCL | RROT, AL | ZS, 300, 1, 999, 16, TL_LARGE337, 1, 0, 58, FM_SMOKE},          // FRGSMK_AU
    {TXA, RES | RSCL | RROT, AL | ZS, 120, 1, 40, 21, TL_ONE, 1, 0, 18, FM_FIRE},           // BATFIRE
    {TXA, BBD1, AD | ZS, 90, 1, 10, 20, TL_SANDFIRE90, 1, 0, 18, FM_FIRE},                  // EXPFIRE_SAND
    {TXA, RSCL | RROT, AL | ZS, 60, 1, 60, 21, TL_ONE, 1, 0, 58, FM_WHITE},                 // TIRESMK
    {TXA, 0, AD | ZS, 32, 1, 32, 21, TL_BURST32, 1, 0, 18, FM_FIRE},                        // BURSTFIRE
    {TXA, RROT, AD | ZS, 60, 1, 60, 21, TL_ONE, 1, 0, 3, FM_SPARK},                         // BURSTSPRK
    {TXA, RROT, AD | ZS, 410, 1, 60, 21, TL_ONE, 1, 0, 208, FM_WHITE},                      // BURSTNOVA
    {TXA, RROT, AL | ZS, 410, 1, 1, 20, TL_ONE, 1, 0, 208, FM_FIRE},                        // BURSTBLGT
    {SPK, GRAV | BLUR, AD | ZS, 60, 1, 999, 24, TL_ONE, 1, 0, 3, FM_SPARK},                 // LANDSPARK
    {TXA, RES | RROT, AD | ZS, 64, 1, 60, 23, TL_FIRE64, 1, 0, 18, FM_FIRE},                // EXPFIRE3
    {TXA, RES, AD, 90, 1, 20, 23, TL_ONE, 1, 0, 208, FM_FIRE},                              // EXPBLGT2
    {TXA, RES | RROT, zb(AD | ZS, -4000), 30, 1, 16, 20, TL_ONE, 1, 0, 3, FM_SPARK},        // SPARK_B
    {TXA, RROT, zb(AL | ZS, -4000), 64, 1, 16, 23, TL_FIRE64, 1, 0, 18, FM_WHITE},          // EXPFIRE_B
    {TXA, RROT, zb(AL | ZS, -4000), 90, 1, 300, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},       // EXPBSMK_B
    {TXA, 0, zb(AD, -4000), 90, 1, 3, 21, TL_ONE, 1, 0, 208, FM_FIRE},                      // EXPBLGT_B
    {TXA, 0, zb(AD, -4000), 6, 1, 3, 21, TL_ONE, 1, 0, 208, FM_WHITE},                      // EXPNOVA_B
    {TXA, RROT, zb(AD, -4000), 55, 1, 5, 23, TL_ONE, 1, 0, 18, FM_FIRE},                    // EXPFIRE2_B
    {TXA, RSCL | RROT, zb(AL | ZS, -4000), 90, 1, 300, 21, TL_SMOKE121, 1, 0, 58, FM_SMOKE},// FRGSMK_B
    {TXA, RSCL, zb(AD | ZS, -4000), 21, 1, 100, 23, TL_FIRE64, 1, 0, 18, FM_FIRE},          // FRGFIRE_B
    {TXA, RES | RROT, zb(AD | ZS, -4000), 64, 1, 60, 23, TL_FIRE64, 1, 0, 18, FM_FIRE},     // EXPFIRE3_B
    {TXA, RES, zb(AD, -4000), 90, 1, 20, 23, TL_ONE, 1, 0, 208, FM_FIRE},                   // EXPBLGT2_B
};

// Every type's textures in one pool: offsets by type.
constexpr std::array<int, EFC_SMOKE_TYPE_MAX + 1> tex_offsets() {
  std::array<int, EFC_SMOKE_TYPE_MAX + 1> o{};
  // Running sum of list sizes. TEST has 1 image and MSL and MSL_VLY have 121 each, so they start
  // at 0, 1 and 122, and MSL_AUTH starts at 243. The extra last element is the total for the whole
  // pool.
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t) o[size_t(t + 1)] = o[size_t(t)] + kListSize[kRows[t].list];
  return o;
}
// Has to be a compile-time constant because its last element sizes the two pools below.
constexpr auto kTexOfs = tex_offsets();
// Zero until smoke_build_type_contexts runs. Records hold pointers into these pools from the
// start, so the arrays must not be moved or resized.
UvTbl g_uv_pool[kTexOfs[EFC_SMOKE_TYPE_MAX]];
PtclContext* g_ctxt_pool[kTexOfs[EFC_SMOKE_TYPE_MAX]];
PtclContext* g_default_ctxt[EFC_SMOKE_TYPE_MAX];
// The single-texture lists: the type's own sprite (and normal map).
i32 g_one_tex[EFC_SMOKE_TYPE_MAX][2];

constexpr COLORV rgba(float r, float g, float b, float a) { return COLORV{r, g, b, a}; }
// Alpha is 0 here because a colour's alpha does not carry opacity in these records. The spark,
// strip and texture animation drawing takes opacity from the particle's alpha field, while the
// generated animation records use colour alpha as a key time.
constexpr COLORV kWhite = rgba(1, 1, 1, 0), kZero = rgba(0, 0, 0, 0);

// Lays a type's row over a base record. Fields the row does not know, such as ratio and pertur,
// come through from the base, and whatever the base holds in the others is replaced. It also
// writes the type's pair in g_one_tex, so calling it changes shared state as well as returning a
// value.
EfcSmokeCommonProp common(int t, const EfcSmokeCommonProp& from) {
  const SmokeRow& r = kRows[t];
  EfcSmokeCommonProp c = from;
  c.flag.w = r.flag;
  c.life = r.life;
  c.life_all = r.life_all;
  c.ptcl_flag = r.ptcl;
  c.prio = ObjPriority(r.prio);
  c.num_tex = kListSize[r.list];
  c.anim_speed = r.anim_speed;
  c.anim_flag = r.anim;
  c.texd[0] = spr7(r.tex0);
  // -1 stands for no texture. Line by line the same value is used for a missing normal list in the
  // context builder.
  c.texd[1] = (r.ptcl & PTCL_FLAG_NORMALMAP) ? spr7(351) : -1;
  g_one_tex[t][0] = c.texd[0];
  g_one_tex[t][1] = c.texd[1];
  // Single-texture types point at their own slot, which makes a list of length one, so later code
  // can index tex with the image number whatever the type.
  c.tex[0] = r.list == TL_ONE ? &g_one_tex[t][0] : list_colour(r.list);
  c.tex[1] = r.list == TL_ONE ? (c.texd[1] >= 0 ? &g_one_tex[t][1] : nullptr) : list_normal(r.list);
  c.tex_uv = &g_uv_pool[kTexOfs[size_t(t)]];
  c.ctxt = &g_ctxt_pool[kTexOfs[size_t(t)]];
  return c;
}

// Colours of a family: birth, middle, end.
struct FamilyColours {
  COLORV init, sust, disa;
};
// Alpha is left at 0 throughout; keyed() fills in the times where they are wanted. FM_WHITE has no
// case of its own and takes the default.
FamilyColours family_colours(Family f) {
  switch (f) {
    case FM_FIRE: return {rgba(1, 0.9f, 0.7f, 0), rgba(1, 0.55f, 0.25f, 0), rgba(0.35f, 0.3f, 0.3f, 0)};
    case FM_SMOKE: return {rgba(0.55f, 0.5f, 0.45f, 0), rgba(0.4f, 0.4f, 0.4f, 0), rgba(0.3f, 0.3f, 0.3f, 0)};
    case FM_SPARK: return {rgba(1, 0.8f, 0.7f, 0), rgba(1, 0.2f, 0, 0), rgba(0.6f, 0.1f, 0, 0)};
    case FM_WATER: return {rgba(0.9f, 0.95f, 1, 0), rgba(0.8f, 0.9f, 1, 0), rgba(0.7f, 0.8f, 0.9f, 0)};
    case FM_SAND: return {rgba(0.85f, 0.75f, 0.55f, 0), rgba(0.8f, 0.7f, 0.5f, 0), rgba(0.7f, 0.6f, 0.45f, 0)};
    case FM_ROCK: return {rgba(0.6f, 0.58f, 0.55f, 0), rgba(0.55f, 0.53f, 0.5f, 0), rgba(0.5f, 0.5f, 0.5f, 0)};
    case FM_DIRT: return {rgba(0.5f, 0.4f, 0.3f, 0), rgba(0.45f, 0.38f, 0.3f, 0), rgba(0.4f, 0.35f, 0.3f, 0)};
    case FM_ICE: return {rgba(0.85f, 0.95f, 1, 0), rgba(0.8f, 0.9f, 1, 0), rgba(0.75f, 0.85f, 0.95f, 0)};
    case FM_CONC: return {rgba(0.7f, 0.7f, 0.68f, 0), rgba(0.65f, 0.65f, 0.63f, 0), rgba(0.6f, 0.6f, 0.6f, 0)};
    case FM_RED: return {rgba(1, 0.2f, 0.1f, 0), rgba(1, 0.2f, 0.1f, 0), rgba(1, 0.2f, 0.1f, 0)};
    case FM_GREEN: return {rgba(0.2f, 1, 0.3f, 0), rgba(0.2f, 1, 0.3f, 0), rgba(0.2f, 1, 0.3f, 0)};
    default: return {kWhite, kWhite, kWhite};
  }
}
// Colour keys at a tenth and at three fifths of the life.
FamilyColours keyed(Family f, float life) {
  FamilyColours c = family_colours(f);
  // The alpha of a colour holds the age of its key. A life of 64 puts the first key at 6.4 and the
  // second at 38.4; the last colour keeps 0.
  c.init.a = life * 0.1f;
  c.sust.a = life * 0.6f;
  return c;
}

// ---- The records written out in full.

EfcSmokeCommonProp cmn_base() {
  // Value-initialised, so fields that nobody sets afterwards are zero. The values below are the
  // ones for which zero would not do: no sprite is -1, and one image at speed 1 is the least a
  // type can have.
  EfcSmokeCommonProp c{};
  c.texd[0] = c.texd[1] = -1;
  c.num_tex = 1;
  c.anim_speed = 1;
  return c;
}

// The base for the generated missile records. Ratio and pertur are set before common() and pass
// through it, whereas a value set there for a field the row also has would be overwritten.
EfcSmokeMslProp tell_msl() {
  EfcSmokeMslProp p{};
  p.cmn_prop = cmn_base();
  p.cmn_prop.ratio = 1;
  p.cmn_prop.pertur[0] = p.cmn_prop.pertur[1] = 0.03f;
  p.cmn_prop = common(EFC_SMOKE_TYPE_MSL, p.cmn_prop);
  p.smk_smp = 1;
  p.intr_k = 6;
  p.smk_max = 2000;
  p.smk_intr_d = {1.5f, 100};
  p.smk_intr_m = 0.6f;
  p.disap_k = 4;
  p.init_scale = 2.5f;
  p.init_alpha = 255;
  p.init_color = rgba(0.95f, 0.6f, 0.4f, 0);
  p.sust_color = rgba(0.85f, 0.5f, 0.3f, 10);
  p.disa_color = kZero;
  p.init_frm = 6, p.sust_frm = 40, p.disa_frm = 90;
  p.init_scl_add = 0.25f, p.sust_scl_add = 0.13f, p.disa_scl_add = 0.13f;
  p.init_alpha_add = -5, p.sust_alpha_add = -5, p.disa_alpha_add = -1;
  p.rand_scl_min = 1, p.rand_scl_max = 2;
  p.smk_rot = 0.8f;
  p.smk_alpha_min = 0.3f;
  p.cam_alpha_max = 20;
  return p;
}

EfcSmokeNmlProp tell_normal00() {
  EfcSmokeNmlProp p{};
  p.cmn_prop = common(EFC_SMOKE_TYPE_NORMAL00, cmn_base());
  p.init_scale = 5;
  p.init_alpha = 0;
  p.init_color = p.sust_color = kZero;
  // Negative on purpose: added to a colour, it darkens by 0.4 per channel. gen_nml clears it for
  // the families that bring their own colours.
  p.base_color = rgba(-0.4f, -0.4f, -0.4f, 0);
  p.init_frm = 10, p.sust_frm = 30, p.disa_frm = 60;
  p.init_scl_add = 0.2f, p.sust_scl_add = 0.25f, p.disa_scl_add = 0.3f;
  p.init_alpha_add = 12, p.sust_alpha_add = 4, p.disa_alpha_add = -8;
  p.cam_alpha_max = 20;
  p.smk_max = 200;
  return p;
}

EfcSmokeShimProp tell_shim_boost() {
  EfcSmokeShimProp p{};
  p.cmn_prop = cmn_base();
  p.cmn_prop.pertur[0] = 0.1f;
  p.cmn_prop = common(EFC_SMOKE_TYPE_SHIM_BOOST, p.cmn_prop);
  p.flag = 0;
  p.init_scale = 1;
  p.init_alpha = 0;
  p.init_frm = 1, p.sust_frm = 10, p.disa_frm = 20;
  p.init_scl_add = 0, p.sust_scl_add = 0.15f, p.disa_scl_add = 0.15f;
  p.init_alpha_add = 12, p.sust_alpha_add = 4, p.disa_alpha_add = -8;
  p.cam_alpha_max = 20;
  p.dist_max = 4;
  p.dist_speed = 0.1f;
  p.smk_max = 200;
  return p;
}

EfcSmokeNmlProp tell_vapor() {
  EfcSmokeNmlProp p{};
  p.cmn_prop = common(EFC_SMOKE_TYPE_VAPOR, cmn_base());
  p.init_scale = 0.03f;
  p.init_alpha = 128;
  p.init_color = p.sust_color = rgba(1, 1, 1, 0);
  p.init_frm = 1, p.sust_frm = 10, p.disa_frm = 20;
  p.init_alpha_add = 0, p.sust_alpha_add = 12, p.disa_alpha_add = -8;
  p.cam_alpha_max = 20;
  p.init_tv = 0.05f;
  p.smk_max = 50;
  return p;
}

EfcSmokeSparkProp tell_spark_blur() {
  EfcSmokeSparkProp p{};
  p.cmn_prop = cmn_base();
  p.cmn_prop.pertur[0] = p.cmn_prop.pertur[1] = 0.2f;
  p.cmn_prop = common(EFC_SMOKE_TYPE_SPARK_BLUR, p.cmn_prop);
  p.init_scale = 0.15f;
  p.init_alpha = 255;
  p.init_frm = 10, p.sust_frm = 15, p.disa_frm = 20;
  // At step 1 a spark keeps 255 up to age 10, then loses 25 a frame: 130 is left at age 15 and 5
  // at age 20, the end of the last phase.
  p.init_alpha_add = 0, p.sust_alpha_add = -25, p.disa_alpha_add = -25;
  p.init_color = rgba(1, 0.8f, 0.7f, 0);
  p.sust_color = rgba(1, 0.2f, 0, 0);
  p.smk_max = 990;
  p.wait = 5;
  p.sust_mov = 0.5f;
  p.length_scl = 1;
  return p;
}

// The alpha steps are not set and stay zero, so this type holds its alpha at 255 for its whole
// life. The records generated from it do get a fade.
EfcSmokeTexanimProp tell_expfire() {
  EfcSmokeTexanimProp p{};
  p.cmn_prop = cmn_base();
  p.cmn_prop.ratio = 20;
  p.cmn_prop.pertur[0] = p.cmn_prop.pertur[1] = 0.2f;
  p.cmn_prop = common(EFC_SMOKE_TYPE_EXPFIRE, p.cmn_prop);
  p.init_scale_x = p.init_scale_y = 16;
  p.init_alpha = 255;
  // The third phase would end at 70 but the row's life is 64, so particles expire inside it.
  // gen_texanim scales these numbers by life over 64, which keeps the same proportions for the
  // other types.
  p.init_frm = 6, p.sust_frm = 40, p.disa_frm = 70;
  p.init_scl_x_add = p.init_scl_y_add = 0.9f;
  p.sust_scl_x_add = p.sust_scl_y_add = 0.1f;
  p.disa_scl_x_add = p.disa_scl_y_add = 0.1f;
  p.base_color = kZero;
  p.init_color = p.sust_color = p.disa_color = kWhite;
  p.cam_alpha_max = 20;
  p.smk_max = 16;
  p.rot_z = 0.005f;
  return p;
}

// These have to stay above the SMOKE_PROP_DEFINE expansion. Objects of one source file are
// initialised in the order of their definition, and the generators there read these records.
const EfcSmokeMslProp kTellMsl = tell_msl();
const EfcSmokeNmlProp kTellNormal = tell_normal00();
const EfcSmokeShimProp kTellShim = tell_shim_boost();
const EfcSmokeNmlProp kTellStrip = tell_vapor();
const EfcSmokeSparkProp kTellSpark = tell_spark_blur();
const EfcSmokeTexanimProp kTellTexanim = tell_expfire();

// ---- Placeholder tuning: every other record, from its behaviour's full one,
// phases scaled to the type's life and colours by family, with the notes on
// the siblings of the full records applied.

void scale_phases(float k, float* a, float* b, float* c) { *a *= k, *b *= k, *c *= k; }

EfcSmokeMslProp gen_msl(int t) {
  if (t == EFC_SMOKE_TYPE_MSL) return kTellMsl;
  EfcSmokeMslProp p = kTellMsl;
  p.cmn_prop = common(t, kTellMsl.cmn_prop);
  const bool strong = kRows[t].list == TL_MSL_STRONG;
  // The strong list is tested first, so MSL_CM_AUTH gets 6. The range test for size 4 depends on
  // MSL_CM, MSL_CM2 and MSL_CM3 being neighbours in the enum.
  p.init_scale = strong ? 6.0f : t >= EFC_SMOKE_TYPE_MSL_CM && t <= EFC_SMOKE_TYPE_MSL_CM3 ? 4.0f : 2.5f;
  p.smk_intr_m = strong ? 0.2f : 0.6f;
  p.smk_alpha_min = strong ? 0.01f : 0.3f;
  if (t == EFC_SMOKE_TYPE_MSL_CM2) p.disap_k = 10;
  // A missile type in behaviour but much smaller and shorter. It is the one missile record whose
  // phases are scaled, as the other missile rows share the source life of 90; a row with a
  // different life would need the same treatment.
  if (t == EFC_SMOKE_TYPE_VAPOR2) {
    p.smk_max = 300;
    p.init_scale = 0.1f;
    p.init_alpha = 100;
    p.disap_k = 6;
    // The 20 repeats the life in this type's row and has to change with it. The phase ends become
    // about 1.3, 8.9 and 20.
    scale_phases(20.0f / 90.0f, &p.init_frm, &p.sust_frm, &p.disa_frm);
    // Growth shrinks with the start size, by a factor of 0.04: 0.25 a frame becomes 0.01 and 0.13
    // becomes 0.0052. Left alone, the growth would swamp a start size of 0.1 within a frame.
    const float k = 0.1f / 2.5f;
    p.init_scl_add *= k, p.sust_scl_add *= k, p.disa_scl_add *= k;
    p.init_color = rgba(1, 1, 1, 0);
    p.sust_color = rgba(1, 1, 1, 2);
    p.disa_color = rgba(1, 1, 1, 0);
  }
  return p;
}

// Serves both normal and strip types, since they share a record layout. The two hand-written
// records are returned as they are; the rest start from the one of their own behaviour.
EfcSmokeNmlProp gen_nml(int t) {
  if (t == EFC_SMOKE_TYPE_NORMAL00) return kTellNormal;
  if (t == EFC_SMOKE_TYPE_VAPOR) return kTellStrip;
  const bool strip = kRows[t].behav == STR;
  const EfcSmokeNmlProp& from = strip ? kTellStrip : kTellNormal;
  EfcSmokeNmlProp p = from;
  p.cmn_prop = common(t, from.cmn_prop);
  p.smk_max = kRows[t].smk_max;
  // The divisor is the source record's life, 60 for normal and 20 for strip. VAPOR_AUTH with life
  // 40 therefore gets phase ends of 2, 20 and 40.
  scale_phases(kRows[t].life / from.cmn_prop.life, &p.init_frm, &p.sust_frm, &p.disa_frm);
  const Family f = kRows[t].family;
  // Depends on the enum placing the vapour strips before BLUR_RED and the three coloured trails
  // from there on. A new strip type added behind them would get this look too.
  if (strip && t >= EFC_SMOKE_TYPE_BLUR_RED) {
    // The coloured light trails: bright, thin, gone in ten frames.
    p.init_scale = 0.1f;
    p.init_alpha = 255;
    p.init_alpha_add = p.sust_alpha_add = p.disa_alpha_add = -25;
    p.init_tv = 0.5f;
  }
  // Smoke types keep the source colours. For the others base_color must be cleared as well, or the
  // normal record's -0.4 would dull the family colour.
  if (f != FM_SMOKE) {
    const FamilyColours c = family_colours(f);
    p.init_color = c.init;
    p.sust_color = c.sust;
    p.base_color = kZero;
  }
  if (!strip && f != FM_SMOKE) {
    // Lights and flares shine from birth.
    p.init_alpha = 255;
    p.init_alpha_add = p.sust_alpha_add = 0;
    // Spends the full alpha over the third phase. FLARE has 100 frames there and loses 2.55 a
    // frame. The point lights live one frame, so their phase is half a frame long and the lower
    // bound of 1 limits the step to 255.
    p.disa_alpha_add = -255.0f / (p.disa_frm - p.sust_frm > 1 ? p.disa_frm - p.sust_frm : 1);
    p.init_scale = t == EFC_SMOKE_TYPE_FLARE ? 3.0f : 1.0f;
    p.init_scl_add = p.sust_scl_add = p.disa_scl_add = 0;
  }
  return p;
}

EfcSmokeShimProp gen_shim(int t) {
  if (t == EFC_SMOKE_TYPE_SHIM_BOOST) return kTellShim;
  EfcSmokeShimProp p = kTellShim;
  p.cmn_prop = common(t, kTellShim.cmn_prop);
  // The 20 is the life of the source type, SHIM_BOOST. SHIM_BOOST_AUTH lives 100, so its phase
  // ends grow fivefold to 5, 50 and 100.
  scale_phases(kRows[t].life / 20.0f, &p.init_frm, &p.sust_frm, &p.disa_frm);
  if (t == EFC_SMOKE_TYPE_SHIM_STG_DST || t == EFC_SMOKE_TYPE_SHIM_STG_VLC) {
    const bool dst = t == EFC_SMOKE_TYPE_SHIM_STG_DST;
    p.flag = EFC_SMOKE_SHIM_SIN;
    p.init_scale = dst ? 3000.0f : 8000.0f;
    p.init_alpha = 255;
    p.init_alpha_add = p.sust_alpha_add = p.disa_alpha_add = 0;  // a patch that lives for ever stays
    p.init_scl_add = p.sust_scl_add = p.disa_scl_add = 0;
    p.dist_max = dst ? 5.0f : 1.4f;
    p.dist_speed = dst ? 0.1f : 0.25f;
  }
  return p;
}

EfcSmokeSparkProp gen_spark(int t) {
  if (t == EFC_SMOKE_TYPE_SPARK_BLUR) return kTellSpark;
  EfcSmokeSparkProp p = kTellSpark;
  p.cmn_prop = common(t, kTellSpark.cmn_prop);
  p.smk_max = kRows[t].smk_max;
  // Scaled from the 30 frame life of SPARK_BLUR: LANDSPARK with life 60 gets phase ends of 20, 30
  // and 40.
  scale_phases(kRows[t].life / 30.0f, &p.init_frm, &p.sust_frm, &p.disa_frm);
  if (t == EFC_SMOKE_TYPE_LANDSPARK) {
    // The flag and k belong together: efc_smoke_spark_set_param reads k just when the flag is set,
    // as the share of height and vertical speed kept after touching the ground. Other spark types
    // leave both at zero.
    p.flag = EFC_SMOKE_SPARK_BOUNCE_Y;
    p.k = 0.95f;
    p.init_alpha_add = p.sust_alpha_add = p.disa_alpha_add = -4.2f;
  }
  return p;
}

// Start sizes and opacities where the explosion's would wrap a whole
// carrier or car in cloud: deck steam (thinning from its birth, as the wake
// it leaves is long), the bow's splash, tyre smoke.
struct TexanimLook {
  float size, alpha;
  bool thins;
};
// Types without a case get the explosion's size of 16 and alpha of 255. Growth is derived from the
// size in gen_texanim, so a new entry needs no growth values.
TexanimLook texanim_look(int t) {
  switch (t) {
    case EFC_SMOKE_TYPE_CATSMK:
    case EFC_SMOKE_TYPE_CATSMK2: return {2.0f, 96.0f, true};
    case EFC_SMOKE_TYPE_CV_SPLASH:
    case EFC_SMOKE_TYPE_CV_SPLASH2: return {4.0f, 160.0f, false};
    case EFC_SMOKE_TYPE_TIRESMK: return {2.0f, 128.0f, false};
    default: return {kTellTexanim.init_scale_x, kTellTexanim.init_alpha, false};
  }
}

EfcSmokeTexanimProp gen_texanim(int t) {
  if (t == EFC_SMOKE_TYPE_EXPFIRE) return kTellTexanim;
  EfcSmokeTexanimProp p = kTellTexanim;
  p.cmn_prop = common(t, kTellTexanim.cmn_prop);
  p.smk_max = kRows[t].smk_max;
  const float life = kRows[t].life;
  scale_phases(life / 64.0f, &p.init_frm, &p.sust_frm, &p.disa_frm);
  // Growth in proportion to the size, and no more over a long life than the
  // explosion grows over its own.
  const TexanimLook look = texanim_look(t);
  // Two factors. CATSMK starts at 2 instead of 16, and lives 440 frames instead of 64, so growth
  // is 0.125 times 0.145, about 0.018. Its first phase is 41.25 frames long and adds 0.675, which
  // is an eighth of the 5.4 the explosion gains in its own first phase. Shorter lives than 64 are
  // not sped up to make good the lost time.
  const float grow = look.size / kTellTexanim.init_scale_x * (life > 64.0f ? 64.0f / life : 1.0f);
  p.init_scale_x = p.init_scale_y = look.size;
  p.init_alpha = look.alpha;
  p.init_scl_x_add = p.init_scl_y_add = kTellTexanim.init_scl_x_add * grow;
  p.sust_scl_x_add = p.sust_scl_y_add = kTellTexanim.sust_scl_x_add * grow;
  p.disa_scl_x_add = p.disa_scl_y_add = kTellTexanim.disa_scl_x_add * grow;
  const FamilyColours c = keyed(kRows[t].family, life);
  p.init_color = c.init, p.sust_color = c.sust, p.disa_color = c.disa;
  // Fading out over the third phase, so long-lived ones do not pop.
  p.disa_alpha_add = -p.init_alpha / (p.disa_frm - p.sust_frm > 1 ? p.disa_frm - p.sust_frm : 1);
  // Replaces the fade just set and starts it one phase earlier. For CATSMK sust_frm is 275, so 96
  // falls by about 0.35 a frame and reaches zero near age 316 of 440.
  if (look.thins) p.sust_alpha_add = p.disa_alpha_add = -p.init_alpha / (p.sust_frm > 1 ? p.sust_frm : 1);
  return p;
}

// The return type differs by behaviour, which works because if constexpr discards the branches not
// taken. With a plain if, the auto return type would be deduced from conflicting returns and fail
// to compile.
template <int T>
auto make_prop() {
  constexpr SmokeBehaviour b = kRows[T].behav;
  if constexpr (b == SMOKE_BHV_MISSILE)
    return gen_msl(T);
  else if constexpr (b == SMOKE_BHV_NORMAL || b == SMOKE_BHV_STRIP)
    return gen_nml(T);
  else if constexpr (b == SMOKE_BHV_SHIMMER)
    return gen_shim(T);
  else if constexpr (b == SMOKE_BHV_SPARK)
    return gen_spark(T);
  else
    return gen_texanim(T);
}

}  // namespace

// Single source for the record objects, their pointer table and the argument pointers. The tables
// built from it are indexed by type, so the entries must follow the enum's order. The first name
// completes the enum constant, the second the object's name.
#define SMOKE_TYPE_LIST(X)                                                                                   \
  X(TEST, test) X(MSL, msl) X(MSL_VLY, msl_vly) X(MSL_AUTH, msl_auth) X(MSL_AUTH2, msl_auth2)                  \
  X(MSL_CM, msl_cm) X(MSL_CM2, msl_cm2) X(MSL_CM3, msl_cm3) X(MSL_CM_AUTH, msl_cm_auth)                        \
  X(NORMAL00, normal00) X(SHIM_BOOST, shim_boost) X(SHIM_BOOST_HD, shim_boost_hd)                              \
  X(SHIM_BOOST_AUTH, shim_boost_auth) X(SHIM_STG_DST, shim_stg_dst) X(SHIM_STG_VLC, shim_stg_vlc)              \
  X(VAPOR, vapor) X(VAPOR_ENMY, vapor_enmy) X(VAPOR_AUTH, vapor_auth) X(BLUR_RED, blur_red)                    \
  X(BLUR_GREEN, blur_green) X(BLUR_WHITE, blur_white) X(POINT_RED, point_red) X(POINT_GREEN, point_green)      \
  X(POINT_WHITE, point_white) X(POINT_RED_D, point_red_d) X(POINT_GREEN_D, point_green_d)                      \
  X(POINT_WHITE_D, point_white_d) X(FLARE, flare) X(GUN, gun) X(SAND_SPLASH, sand_splash) X(SPARK, spark)      \
  X(SPARK_COLUMN, spark_column) X(SPARK_BH, spark_bh) X(WATER_SPLASH, water_splash)                            \
  X(ROCK_SPLASH, rock_splash) X(DIRT_SPLASH, dirt_splash) X(ICE_SPLASH, ice_splash) X(ANTIAIR, antiair)        \
  X(WATER_COLUMN, water_column) X(WATER_BH, water_bh) X(DIRT_COLUMN, dirt_column) X(DIRT_BH, dirt_bh)          \
  X(CONC_SPLASH, conc_splash) X(CONC_COLUMN, conc_column) X(CONC_BH, conc_bh) X(EXPFIRE, expfire)              \
  X(EXPBSMK, expbsmk) X(EXPBLGT, expblgt) X(EXPNOVA, expnova) X(EXPFIRE2, expfire2) X(DMGSMK, dmgsmk)          \
  X(DMGFIRE, dmgfire) X(JETSMK, jetsmk) X(CATSMK, catsmk) X(CATSMK2, catsmk2) X(CV_SPLASH, cv_splash)          \
  X(CV_SPLASH2, cv_splash2) X(SPARK_PTCL, spark_ptcl) X(SPARK_BLUR, spark_blur) X(ERPSMK, erpsmk)              \
  X(CHMFIRE, chmfire) X(CHMSMK, chmsmk) X(UNDCLD, undcld) X(VAPOR2, vapor2) X(FRGSMK, frgsmk)                  \
  X(FRGFIRE, frgfire) X(EXPFIRE_AU, expfire_au) X(EXPBSMK_AU, expbsmk_au) X(EXPBLGT_AU, expblgt_au)            \
  X(FRGSMK_AU, frgsmk_au) X(BATFIRE, batfire) X(EXPFIRE_SAND, expfire_sand) X(TIRESMK, tiresmk)                \
  X(BURSTFIRE, burstfire) X(BURSTSPRK, burstsprk) X(BURSTNOVA, burstnova) X(BURSTBLGT, burstblgt)              \
  X(LANDSPARK, landspark) X(EXPFIRE3, expfire3) X(EXPBLGT2, expblgt2) X(SPARK_B, spark_b)                      \
  X(EXPFIRE_B, expfire_b) X(EXPBSMK_B, expbsmk_b) X(EXPBLGT_B, expblgt_b) X(EXPNOVA_B, expnova_b)              \
  X(EXPFIRE2_B, expfire2_b) X(FRGSMK_B, frgsmk_b) X(FRGFIRE_B, frgfire_b) X(EXPFIRE3_B, expfire3_b)            \
  X(EXPBLGT2_B, expblgt2_b)

// Creates one named object per type, with the record type chosen by make_prop. The table after it
// stores just their addresses and loses that type, so readers have to go by smoke_behaviour or the
// type's row to cast back.
#define SMOKE_PROP_DEFINE(up, low) const auto smoke_prop_##low = make_prop<EFC_SMOKE_TYPE_##up>();
SMOKE_TYPE_LIST(SMOKE_PROP_DEFINE)
#undef SMOKE_PROP_DEFINE

#define SMOKE_PROP_ENTRY(up, low) &smoke_prop_##low,
const void* smoke_prop_tbl[EFC_SMOKE_TYPE_MAX] = {SMOKE_TYPE_LIST(SMOKE_PROP_ENTRY)};
#undef SMOKE_PROP_ENTRY

// The order of the six functions must match the fields of SmokeFuncTbl. Names are pasted together,
// so a behaviour lacking one of them fails to compile.
#define SMOKE_ROW(name)                                                                                     \
  {smoke_##name##_init, smoke_##name##_ctrl, smoke_##name##_disp, smoke_##name##_disp_unsort, smoke_##name##_dest, \
   smoke_##name##_update}
namespace {
// Indexed by SmokeBehaviour, as is the birth table below, so both lists must keep the order of
// that enum.
const SmokeFuncTbl kRowOf[] = {SMOKE_ROW(missile), SMOKE_ROW(normal), SMOKE_ROW(shimmer),
                               SMOKE_ROW(strip),   SMOKE_ROW(spark),  SMOKE_ROW(texanim)};
#undef SMOKE_ROW
// The strip types are born as normal puffs.
const SmokeBirthFunc kBirthOf[] = {efc_smoke_missile_init_param, efc_smoke_normal_common_init_param,
                                   efc_smoke_shimmer_init_param, efc_smoke_normal_common_init_param,
                                   efc_smoke_spark_init_param,   efc_smoke_texanim_init_param};
template <size_t... I>
std::array<SmokeFuncTbl, sizeof...(I)> func_rows(std::index_sequence<I...>) {
  return {kRowOf[kRows[I].behav]...};
}
// The same lookup for the birth functions. A particle is thus filled by a function that reads the
// record layout make_prop chose for its type, since both go by the row's behaviour.
template <size_t... I>
std::array<SmokeBirthFunc, sizeof...(I)> birth_rows(std::index_sequence<I...>) {
  return {kBirthOf[kRows[I].behav]...};
}
}  // namespace

const std::array<SmokeFuncTbl, EFC_SMOKE_TYPE_MAX> smoke_func_tbl =
    func_rows(std::make_index_sequence<EFC_SMOKE_TYPE_MAX>());
const std::array<SmokeBirthFunc, EFC_SMOKE_TYPE_MAX> efms_init_param_func =
    birth_rows(std::make_index_sequence<EFC_SMOKE_TYPE_MAX>());
// Empty until smoke_build_type_contexts fills them. The pointer table beside them is valid from
// the start because the elements do not move.
PtclArgs smoke_ptcl_args[EFC_SMOKE_TYPE_MAX];
PtclArgs* const smoke_ptcl_args_ptr[EFC_SMOKE_TYPE_MAX] = {
#define SMOKE_ARGS_ENTRY(up, low) &smoke_ptcl_args[EFC_SMOKE_TYPE_##up],
    SMOKE_TYPE_LIST(SMOKE_ARGS_ENTRY)
#undef SMOKE_ARGS_ENTRY
};

// The type is used as an index without a check, so it must be below EFC_SMOKE_TYPE_MAX.
SmokeBehaviour smoke_behaviour(EfcSmokeType type) { return kRows[type].behav; }

// Null before smoke_build_type_contexts has run. The strip drawing uses this context for its whole
// ribbon, while sparks and texture animations pick one by image.
const PtclContext* smoke_default_context(EfcSmokeType type) { return g_default_ctxt[type]; }

void smoke_build_type_contexts() {
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t) {
    const EfcSmokeCommonProp* c = smoke_cmn(EfcSmokeType(t));
    // Made from texd, the row's own sprite, and not from the image list: the default for MSL shows
    // sprite 13, although its list starts at 58. It comes first because the draw arguments below
    // are set up from it.
    efc_make_ptcl_context(&g_default_ctxt[t], c->ptcl_flag, c->texd);
    smoke_ptcl_args[t] = PtclArgs{};
    particle_make_args(&smoke_ptcl_args[t], g_default_ctxt[t]);
    for (int k = 0; k < c->num_tex; ++k) {
      // A list pointer can be null, as for types without a normal map, and then -1 goes to the
      // context and coordinate makers.
      const int tex[2] = {c->tex[0] ? c->tex[0][k] : -1, c->tex[1] ? c->tex[1][k] : -1};
      UvTbl& uv = c->tex_uv[k];
      uv = UvTbl{};
      // Points straight into the pool entry, so the coordinates are written in place. The entry is
      // cleared first, so a set that is not written holds no leftovers.
      Vector2f* sets[2] = {uv.uv[0], uv.uv[1]};
      efc_make_ptcl_context(&c->ctxt[k], c->ptcl_flag, tex);
      efc_make_ptcl_texcoord(sets, tex);
    }
  }
}
