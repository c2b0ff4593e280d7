/*
 * Builds the static tables that describe each stage: unit records, effect lists, stage rows and
 * field sizes, plus the list of model names behind their OBJIDs. The first getter that needs built
 * data runs built(), whose one-time constructor calls the builders; they write the file-level ut,
 * es and stage_rows. While filling their records the builders register model names through obj(),
 * and a model's position in its set becomes part of its OBJID, so the order of registration is
 * data. The field rows and base lines hold no OBJID and are served without built(). Returned
 * pointers and references lead into static storage, so callers never free them.
 */
#include "stage/stgtbl.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// ---- Model catalogue.

struct Catalogue {
  // The position of a name in its set's list is the index given to make_objid, so entries may only
  // be appended. Removing or reordering one would shift the OBJIDs of the models after it.
  std::vector<std::string> names[OBJSET_MAX];
  // Keyed by name alone, across all sets. This works because the model names carry their set's
  // prefix, such as "sea01_" or "sky01_".
  std::map<std::string, OBJID> ids;
};
// A function-local static is constructed on first call, so obj() finds a ready catalogue whenever
// the build is triggered.
Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// The OBJID of name in set, appending it to the set's catalogue when new.
OBJID obj(OBJSET_INDEX set, const std::string& name) {
  Catalogue& c = catalogue();
  auto it = c.ids.find(name);
  // A known name returns its first OBJID and set is ignored, so builders can ask for the same
  // model repeatedly without moving any index.
  if (it != c.ids.end()) return it->second;
  std::vector<std::string>& v = c.names[set];
  // The index is the list size before the push, so the first model of a set gets 0. Taking it
  // after push_back would shift every id by one.
  const OBJID id = make_objid(set, int(v.size()));
  v.push_back(name);
  c.ids.emplace(name, id);
  return id;
}

// f must hold exactly one int conversion. Output is cut at 63 characters, which the short model
// names here stay well below.
std::string fmt(const char* f, int n) {
  char b[64];
  std::snprintf(b, sizeof b, f, n);
  return b;
}

// ---- Unit tables, filled from their rules.

UnitTables ut;

void fix(UnitDataFix* r, OBJID a, OBJID b, OBJID env, int coli) { *r = UnitDataFix{{a, b}, env, coli}; }

// Each kind registers its full model, then its l1 model, then its env model if it has one. The two
// open-sea kinds take indices 0 to 3, and island_d, the first with an env model, takes 4, 5 and 6.
void build_sea(UnitDataRand* t, OBJSET_INDEX set, const char* p) {
  static const int prob[11] = {32, 32, 5, 5, 3, 3, 3, 3, 3, 4, 4};
  static const char* const names[11] = {"sea_a",    "sea_b",    "island_d", "island_e", "island_a", "island_b",
                                        "island_c", "island_f", "island_g", "island_h", "island_i"};
  for (int i = 0; i < 11; ++i) {
    const std::string n = std::string(p) + names[i], l1 = std::string(p) + "l1_" + names[i];
    const OBJID full = obj(set, n), low = obj(set, l1);
    const OBJID env = i < 2 ? OBJ_NULL : obj(set, std::string(p) + "env_" + names[i]);
    t[i] = UnitDataRand{prob[i], {full, low}, env, 0};
  }
}

// Block 11 is stored in record 0 and blocks 1 to 10 in the record of their own number, while
// models are registered in block order. Both tables are filled together and differ only in the env
// model: plain env for vallay, hare env for vallay2.
void build_vallay() {
  for (int nn = 1; nn <= 11; ++nn) {
    const int r = nn == 11 ? 0 : nn;
    const OBJID full = obj(OBJSET_VLY01, fmt("vly01_blk%02d", nn)), low = obj(OBJSET_VLY01, fmt("vly01_l1_blk%02d", nn));
    const OBJID trees = obj(OBJSET_VLY01, fmt("vly01_blk%02d_trees", nn));
    // Blocks 6 and 7 have no godray model, so they take up one catalogue index fewer than the
    // other blocks.
    const OBJID god = (nn == 6 || nn == 7) ? OBJ_NULL : obj(OBJSET_VLY01, fmt("vly01_blk%02d_godray", nn));
    const OBJID env = obj(OBJSET_VLY01, fmt("vly01_env_blk%02d", nn));
    const OBJID hare = obj(OBJSET_VLY01, fmt("vly01_hare_env_blk%02d", nn));
    // The collision number follows the block, not the record: block 1 gives 192 in record 1, and
    // block 11 gives 202 in record 0.
    ut.vallay[r] = UnitDataVallay{{full, low}, env, trees, god, 191 + nn};
    ut.vallay2[r] = UnitDataVallay{{full, low}, hare, trees, god, 191 + nn};
  }
}

void build_cloud() {
  // Registers the models in number order first, so that index equals nn in both sets. Without this
  // pass the table loop below, which starts at block 20, would give cld01_a020 index 0.
  for (int nn = 0; nn < 25; ++nn) {
    obj(OBJSET_CLD01, fmt("cld01_a0%02d", nn));
    obj(OBJSET_UNKAI01, fmt("unkai01_parts%02d", nn + 1));
  }
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      // Table rows run opposite to the model numbers: r 0 takes blocks 20 to 24 and r 4 takes
      // blocks 0 to 4. The unkai parts count from 1, so block 20 pairs with unkai01_parts21.
      const int nn = 5 * (4 - r) + c;
      ut.cloud[5 * r + c] =
          UnitDataCloud{obj(OBJSET_CLD01, fmt("cld01_a0%02d", nn)), obj(OBJSET_UNKAI01, fmt("unkai01_parts%02d", nn + 1)), 0};
    }
}

// Registration comes before the table, as in build_cloud: the blocks take indices 0 to 63, the
// twelve kumo models 64 to 75 in the order of the list, and the sea model 76.
void build_mountain() {
  static const int kumo[] = {60, 58, 54, 49, 41, 34, 28, 26, 21, 14, 4, 2};
  for (int n = 0; n < 64; ++n) obj(OBJSET_MTS01, fmt("mts01_blk_%04d", n));
  for (int n : kumo) obj(OBJSET_MTS01, fmt("mts01_kumo_blk_%04d", n));
  obj(OBJSET_MTS01, "mts01_blk_sea");
  // The first row of four records stays without models, so the numbered blocks start at record 4.
  // That makes 68 records for 64 blocks.
  for (int c = 0; c < 4; ++c) ut.mountain[c] = UnitDataMts{OBJ_NULL, OBJ_NULL, OBJ_NULL, 0};
  for (int r = 1; r <= 16; ++r)
    for (int c = 0; c < 4; ++c) {
      // Rows are flipped here too: record 4 (r 1, c 0) holds block 60 and record 67 (r 16, c 3)
      // holds block 3.
      const int n = 4 * (16 - r) + c;
      OBJID cloud = OBJ_NULL;
      for (int k : kumo)
        if (k == n) cloud = obj(OBJSET_MTS01, fmt("mts01_kumo_blk_%04d", n));
      ut.mountain[4 * r + c] = UnitDataMts{obj(OBJSET_MTS01, fmt("mts01_blk_%04d", n)), OBJ_NULL, cloud, 0};
    }
}

// Tables whose record 0 holds the last block and record k block k.
int block_of(int record, int blocks) { return record == 0 ? blocks : record; }

// Models are registered in record order here, so the last block comes first: ice01_blk08 has index
// 0 and ice01_blk01 index 1. Both tables use the same model for full and reduced detail.
void build_base_tables() {
  for (int r = 0; r < 8; ++r) {
    const int nn = block_of(r, 8);
    const OBJID m = obj(OBJSET_ICE01, fmt("ice01_blk%02d", nn));
    const OBJID in = (nn >= 2 && nn <= 6) ? obj(OBJSET_ICE01, fmt("ice01_blk%02d_inside", nn)) : OBJ_NULL;
    // The block model doubles as its env model in this table, whereas bse02 has none. Record 0 is
    // block 8 and gets collision number 519; record 1 gets 512.
    ut.ice01[r] = UnitDataBase{{m, m}, m, in, 511 + nn};
  }
  for (int r = 0; r < 13; ++r) {
    const int nn = block_of(r, 13);
    const OBJID m = obj(OBJSET_BSE02, fmt("bse02_blk%02d", nn));
    const OBJID in = (nn == 3 || nn == 7 || nn == 8) ? obj(OBJSET_BSE02, fmt("bse02_blk%02d_inside", nn)) : OBJ_NULL;
    ut.bse02[r] = UnitDataBase{{m, m}, OBJ_NULL, in, 575 + nn};
  }
}

// The letter lists give the record order, and prob belongs to the same position. In eur01 the sea
// models sit around the land ones, with sea_b last, so a new entry must go into both lists at the
// same place.
void build_rand_tables() {
  static const char* const dst[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  static const int dprob[9] = {55, 15, 15, 15, 100, 100, 80, 10, 10};
  for (int i = 0; i < 9; ++i) {
    const OBJID m = obj(OBJSET_DST01, std::string("dst01_") + dst[i]);
    ut.desert[i] = UnitDataRand{dprob[i], {m, m}, OBJ_NULL, 0};
  }
  static const char* const eur[8] = {"sea_a", "sea_d", "sea_c", "a", "b", "c", "d", "sea_b"};
  static const int eprob[8] = {95, 5, 100, 30, 10, 40, 20, 100};
  for (int i = 0; i < 8; ++i)
    ut.eur01[i] = UnitDataRand{eprob[i],
                               {obj(OBJSET_EUR01, std::string("eur01_") + eur[i]),
                                obj(OBJSET_EUR01, std::string("eur01_l1_") + eur[i])},
                               OBJ_NULL,
                               0};
}

void build_fix_tables() {
  for (int k = 0; k < 10; ++k) {
    const OBJID m = obj(OBJSET_MCH01, fmt("mch01_blk_%02d_nz", k + 1));
    // The tenth block has no kumo model.
    const OBJID cl = k == 9 ? OBJ_NULL : obj(OBJSET_MCH01, fmt("mch01_kumo_blk_%02d", k + 1));
    ut.mch01[k] = UnitDataMch{{m, m}, OBJ_NULL, cl, 320 + k};
  }
  for (int k = 0; k < 9; ++k) {
    const OBJID m = obj(OBJSET_CYN01, fmt("cyn01_blk_%02d", k + 1));
    fix(&ut.cyn01[k], m, m, OBJ_NULL, 384 + k);
  }
  for (int k = 0; k < 10; ++k) {
    const OBJID m = obj(OBJSET_ICE02, fmt("ice02_blk_%04d", k));
    // m is registered before this call, so each block takes an even index and its env model the
    // next odd one: block 3 has 6 and 7.
    fix(&ut.ice02[k], m, m, obj(OBJSET_ICE02, fmt("ice02_env_blk_%04d", k)), 0);
  }
  // The sea models registered in this function without a record are in the catalogue only; code
  // reaches them by name through stage_objid.
  obj(OBJSET_ICE02, "ice02_blk_sea");
  static const char* const ind[4] = {"a", "b", "c", "d"};
  for (int k = 0; k < 4; ++k)
    fix(&ut.ind01[k], obj(OBJSET_IND01, std::string("ind01_") + ind[k]),
        obj(OBJSET_IND01, std::string("ind01_l1_") + ind[k]), OBJ_NULL, 0);
  obj(OBJSET_IND01, "ind01_sea");
  for (int k = 0; k < 72; ++k) {
    const OBJID m = obj(OBJSET_VLC01, fmt("vlc01_blk_%04d", k));
    fix(&ut.vlc01[k], m, m, OBJ_NULL, 0);
  }
  // Record 72 holds no model, although index 72 of the set's catalogue is vlc01_blk_sea. Record
  // numbers and model indices must not be mixed up.
  fix(&ut.vlc01[72], OBJ_NULL, OBJ_NULL, OBJ_NULL, 0);
  obj(OBJSET_VLC01, "vlc01_blk_sea");
  for (int k = 0; k < 18; ++k) {
    // The name is built from the record number: k 0 gives cty01_blk_sea, k 7 gives cty01_blk07_bay
    // and k 14 gives cty01_blk14_bld. Only the bay and brg blocks, 7 to 13, have an env model,
    // named with the same suffix.
    std::string x = k == 0 ? "blk_sea" : fmt("blk%02d", k);
    if (k >= 1 && k <= 6) x += "_bld";
    if (k >= 7 && k <= 11) x += "_bay";
    if (k == 12 || k == 13) x += "_brg";
    if (k >= 14) x += "_bld";
    const OBJID m = obj(OBJSET_CTY01, "cty01_" + x);
    const OBJID env = (k >= 7 && k <= 13) ? obj(OBJSET_CTY01, "cty01_env_" + x) : OBJ_NULL;
    fix(&ut.cty01[k], m, m, env, 0);
  }
  for (int r = 0; r < 12; ++r) {
    // Record 0 holds block 12 with collision number 267, and record 1 holds block 1 with 256.
    const int nn = block_of(r, 12);
    fix(&ut.prl01[r], obj(OBJSET_PRL01, fmt("prl01_blk%02d", nn)), obj(OBJSET_PRL01, fmt("prl01_l1_blk%02d", nn)),
        obj(OBJSET_PRL01, fmt("prl01_env_blk%02d", nn)), 255 + nn);
  }
  const OBJID k2 = obj(OBJSET_KUB02, "kub02_sea_a"), k3 = obj(OBJSET_KUB03, "kub03_sea_a");
  fix(&ut.kub02[0], k2, k2, OBJ_NULL, 0);
  fix(&ut.kub03[0], k3, k3, OBJ_NULL, 0);
  static const char* const bse[6] = {"base", "base_main_k1z", "ground_main", "ground02", "ground03", "air_strip_k1z"};
  for (int k = 0; k < 6; ++k) {
    const OBJID m = obj(OBJSET_BSE01, std::string("bse01_") + bse[k]);
    fix(&ut.bse01[k], m, m, OBJ_NULL, 0);
  }
  for (int k = 0; k < 24; ++k) {
    const OBJID m = obj(OBJSET_SNW01, fmt("snw01_blk_%04d", k));
    fix(&ut.snw01[k], m, m, OBJ_NULL, 0);
  }
  // The connect fields draw no unit model, but they need one record so that an effect can be
  // attached to it in build_effects.
  fix(&ut.connect[0], OBJ_NULL, OBJ_NULL, OBJ_NULL, 0);
}

// The order here is the index of each model in the sky set, so new names belong at the end.
const char* const kSkyNames[22] = {"sea01", "vly01", "cld01", "mts01", "ice01", "dst01", "cyn01", "ice02",
                                   "ind01", "vlc01", "vly02", "cty01", "eur01", "cld02", "sea02", "mch01",
                                   "cyn02", "prl01", "bse01", "bse02", "bse03", "snw01"};

// ---- Unit effects. Counts, kinds, sizes and delays are fixed; the positions
// of lights, fires and chimneys are generated art data, spread over the unit.

struct EffectStore {
  std::vector<UnitEffectLight> lights[11];
  std::vector<UnitEffectSmoke> smokes[8];
  UnitEffectOne one[32];
  UnitEffect cty01[18], ice02[10], vlc01[73], dst01[9], ind01[4], connect[1];
  UnitEffectTables tables;
};
EffectStore es;

// Repeatable scatter: hashes i and salt with wrapping unsigned arithmetic and maps the result to
// -range/2 up to +range/2. The first fire (i 0, salt 40, range 6000) hashes to 1620120, remainder
// 120, which gives about -2279.
float spread(int i, int salt, float range) {
  const u32 h = (u32(i) * 2654435761u) ^ (u32(salt) * 40503u);
  return (float(h % 1000u) / 999.0f - 0.5f) * range;
}

// Makes one light per delay. The group centre is derived from the delay cut to an int, so equal
// delays share a centre, and each light then moves up to 60 units from it in x and z. Heights step
// through 300, 340, 380 and 420.
std::vector<UnitEffectLight> lights(const std::vector<float>& delays, UnitEffectLightType type,
                                    UnitEffectBlinkType blink, float size, int salt) {
  std::vector<UnitEffectLight> v;
  for (size_t i = 0; i < delays.size(); ++i) {
    // Lights of one building (one delay) stand together.
    const float bx = spread(int(delays[i]) + 1, salt, 2400.0f), bz = spread(int(delays[i]) + 7, salt, 1200.0f);
    v.push_back(UnitEffectLight{type, blink, Vector3f(bx + spread(int(i), salt + 1, 120.0f), 300.0f + 40.0f * float(i % 4),
                                                      bz + spread(int(i), salt + 2, 120.0f)),
                                Vector2f(size, size), {1, 1, 1, 1}, delays[i]});
  }
  return v;
}

// count delays cycling through groups, each group held by share lights.
std::vector<float> delay_groups(int count, const std::vector<float>& groups, int share) {
  std::vector<float> d;
  for (int i = 0; i < count; ++i) d.push_back(groups[size_t(i / share) % groups.size()]);
  return d;
}

// Each pair is a delay and how many lights in a row get it, so {0, 2}, {5, 4} gives 0, 0, 5, 5, 5,
// 5.
std::vector<float> runs(std::initializer_list<std::pair<float, int>> r) {
  std::vector<float> d;
  for (auto& p : r) d.insert(d.end(), size_t(p.second), p.first);
  return d;
}

// Fills each light or smoke vector completely before taking its data(), since a later push_back
// could move the elements. It appends to vectors in es, so it must run only once.
void build_effects() {
  int n1 = 0;
  // Takes the next free entry of es.one and returns its address. Consecutive calls give
  // neighbouring entries, which is how a unit with two effects gets its list. The calls below use
  // 21 of the 32 entries.
  auto one = [&](UnitEffectType t, i32 num, const void* p) {
    es.one[n1] = UnitEffectOne{t, num, p};
    return &es.one[n1++];
  };
  const auto R = UNIT_EFFECT_LIGHT_TYPE_RED;
  const auto LIN = UNIT_EFFECT_BLINK_TYPE_LINEAR;
  const std::vector<float> cty_groups = {0, 5, 7, 10, 12, 15};
  es.lights[0] = lights(runs({{0, 2}, {5, 4}, {10, 4}, {15, 4}}), R, LIN, 200, 1);
  const int cty_counts[7] = {49, 4, 10, 13, 18, 4, 2};
  for (int i = 0; i < 7; ++i) es.lights[1 + i] = lights(delay_groups(cty_counts[i], cty_groups, 4), R, LIN, 200, 2 + i);
  // Pairs with es.lights by position: record 1 gets the 14 lights of set 0, record 2 the 49 of set
  // 1, and record 13 the 2 of set 7.
  const int cty_rec[8] = {1, 2, 3, 4, 5, 6, 12, 13};
  for (int i = 0; i < 8; ++i)
    es.cty01[cty_rec[i]] = UnitEffect{1, one(UNIT_EFFECT_TYPE_LIGHT, i32(es.lights[i].size()), es.lights[i].data())};
  es.lights[8] = lights(runs({{0, 6}, {5, 6}, {10, 6}}), R, LIN, 200, 20);
  es.lights[9] = lights(runs({{0, 2}, {5, 2}, {10, 4}, {7, 6}}), R, LIN, 200, 21);
  // The literal counts here and on the next row must equal the sums of the runs above: 6 + 6 + 6
  // is 18, and 2 + 2 + 4 + 6 is 14.
  es.ice02[8] = UnitEffect{1, one(UNIT_EFFECT_TYPE_LIGHT, 18, es.lights[8].data())};
  es.ice02[9] = UnitEffect{1, one(UNIT_EFFECT_TYPE_LIGHT, 14, es.lights[9].data())};
  es.lights[10] = lights(delay_groups(51, {0, 2, 5, 7, 10, 12, 15, 17}, 7), UNIT_EFFECT_LIGHT_TYPE_FLASH,
                         UNIT_EFFECT_BLINK_TYPE_FLASH, 300, 30);

  // Eruptions: one smoke item each, shared by the smoke and its glow.
  const Vector3f erupt_pos[3] = {Vector3f(-11590.7f, 4894.19f, -5007.16f), Vector3f(9926.34f, 5428.77f, 215.008f),
                                 Vector3f(-11330.6f, 5548.77f, -5266.55f)};
  const int erupt_rec[3] = {39, 48, 55};
  for (int i = 0; i < 3; ++i) {
    es.smokes[i] = {UnitEffectSmoke{erupt_pos[i], Vector3f(0, 100, 0), Vector3f(-50, 3, 0)}};
    UnitEffectOne* e = one(UNIT_EFFECT_TYPE_ERUPT, 1, es.smokes[i].data());
    // Must directly follow the ERUPT entry, because the record below points at e with a count of 2
    // and reads this entry as its second.
    one(UNIT_EFFECT_TYPE_ERUPT_OSO, 1, es.smokes[i].data());
    es.vlc01[erupt_rec[i]] = UnitEffect{2, e};
  }
  for (int i = 0; i < 12; ++i)
    es.smokes[3].push_back(UnitEffectSmoke{Vector3f(-7500.0f + 3000.0f * float(i % 6), i < 6 ? 412.183f : 101.317f,
                                                    spread(i, 40, 6000.0f)),
                                           Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
  es.dst01[7] = UnitEffect{1, one(UNIT_EFFECT_TYPE_FIRE, 12, es.smokes[3].data())};
  // The first five chimneys go to record 0 of ind01 and the other six to record 2.
  for (int i = 0; i < 11; ++i)
    es.smokes[i < 5 ? 4 : 5].push_back(UnitEffectSmoke{
        Vector3f(spread(i, 50, 12000.0f), 1200.0f, spread(i, 51, 6000.0f)), Vector3f(0, 3, 0), Vector3f(-4, 0, -3)});
  es.ind01[0] = UnitEffect{1, one(UNIT_EFFECT_TYPE_CHIMNEY, 5, es.smokes[4].data())};
  UnitEffectOne* c = one(UNIT_EFFECT_TYPE_CHIMNEY, 6, es.smokes[5].data());
  // Goes right after c, so that record 2 covers both the chimneys and the 51 flashing lights.
  one(UNIT_EFFECT_TYPE_LIGHT, 51, es.lights[10].data());
  es.ind01[2] = UnitEffect{2, c};
  // This effect has no parameters, so its count is 0 and its pointer null.
  es.connect[0] = UnitEffect{1, one(UNIT_EFFECT_TYPE_UNDERCLOUD, 0, nullptr)};
  es.tables = UnitEffectTables{es.cty01, es.ice02, es.vlc01, es.dst01, es.ind01, es.connect};
}

// ---- Stage rows.

StageData stage_rows[STAGE_ID_MAX];
// Slot 0 is stage -1 and slot 1 is stage -2. The mapping -1 - i is its own inverse, so the getters
// use the same formula.
StageData stage_rows_conn[2];

// Stores only addresses of the unit tables, with the number of records beside each. unit_data is
// an untyped pointer, so every init function must match the record type of the table in its row.
void build_stages() {
  const UnitTables& t = ut;
  const OBJSET_INDEX N = OBJSET_NULL;
  struct Row {
    const void* ud;
    i32 num;
    OBJSET_INDEX s0, s1;
    FieldInitFunc init;
  };
  const Row sea01{t.sea01, 11, OBJSET_SEA01, N, init_field_sea01};
  // The position in this list is the stage id, and fld_data_tbl uses the same positions. Several
  // ids share a unit table and differ in the init function or the field row, such as 2 and 17 with
  // cyn01.
  const Row rows[STAGE_ID_MAX] = {
      sea01,
      {t.mountain, 68, OBJSET_MTS01, N, init_field_mountain},
      {t.cyn01, 9, OBJSET_CYN01, N, init_field_cyn01},
      {t.ice02, 10, OBJSET_ICE02, N, init_field_ice02},
      {t.vlc01, 73, OBJSET_VLC01, N, init_field_vlc01},
      {t.ind01, 4, OBJSET_IND01, N, init_field_ind01},
      {t.vallay, 11, OBJSET_VLY01, N, init_field_vallay},
      {t.vallay, 11, OBJSET_VLY01, N, init_field_vallay02},
      {t.desert, 9, OBJSET_DST01, N, init_field_desert},
      {t.ice01, 8, OBJSET_ICE01, N, init_field_ice01},
      {t.eur01, 8, OBJSET_EUR01, N, init_field_eur01},
      {t.cloud, 25, OBJSET_CLD01, OBJSET_UNKAI01, init_field_cloud},
      {t.mch01, 10, OBJSET_MCH01, N, init_field_mch01},
      {t.sea02, 11, OBJSET_SEA02, N, init_field_sea02},
      {t.cloud, 25, OBJSET_CLD01, OBJSET_UNKAI01, init_field_cloud02},
      {t.cty01, 18, OBJSET_CTY01, N, init_field_cty01},
      {t.bse02, 13, OBJSET_BSE02, N, init_field_bse02},
      {t.cyn01, 9, OBJSET_CYN01, N, init_field_cyn02},
      {t.vallay, 11, OBJSET_VLY01, N, init_field_vallay},
      {t.prl01, 12, OBJSET_PRL01, N, init_field_prl01},
      {t.cloud, 25, OBJSET_CLD01, OBJSET_UNKAI01, init_field_cloud},
      {t.snw01, 24, OBJSET_SNW01, N, init_field_snw01},
      sea01,
      {t.kub02, 1, OBJSET_KUB02, N, init_field_kub02},
      {t.bse01, 6, OBJSET_BSE01, N, init_field_bse01},
      sea01,
      sea01,
      {t.bse01, 6, OBJSET_BSE01, N, init_field_bse03},
      {t.kub03, 1, OBJSET_KUB03, N, init_field_kub03},
      {t.snw01, 24, OBJSET_SNW01, N, init_field_snw02},
      sea01, sea01, sea01, sea01, sea01, sea01, sea01, sea01,
  };
  for (int i = 0; i < STAGE_ID_MAX; ++i)
    stage_rows[i] = StageData{i, rows[i].ud, rows[i].num, {rows[i].s0, rows[i].s1, N}, rows[i].init};
  for (int i = 0; i < 2; ++i) stage_rows_conn[i] = StageData{-1 - i, t.connect, 1, {N, N, N}, init_field_cloud_conn};
}

// Each model set is filled by a single builder, so the order inside a builder decides the OBJIDs.
// Builders must not call the public getters that use built(), since that would re-enter the static
// while it is being constructed.
struct Built {
  Built() {
    build_sea(ut.sea01, OBJSET_SEA01, "sea01_");
    build_sea(ut.sea02, OBJSET_SEA02, "sea02_");
    build_vallay();
    build_cloud();
    build_mountain();
    build_base_tables();
    build_rand_tables();
    build_fix_tables();
    for (const char* s : kSkyNames) obj(OBJSET_SKY01, std::string("sky01_") + s);
    build_effects();
    build_stages();
  }
};
// The language runs the constructor once, on the first call, even when several threads arrive
// together. Later calls cost only a check.
const Built& built() {
  static const Built b;
  return b;
}

// ---- Field rows.

constexpr u32 kWhite = 0x00FFFFFF;
#define POP(n, f, on) AlphaPopup{n, f, kWhite, on}
// Arguments follow the field order of FieldDataTbl, then near, far and on/off for popup (p) and
// popup_disp_func (q). Both cloud heights are left at 0; only make_conn sets them.
#define FLD(sx, sz, nx, nz, dx, dz, fx, fz, cx, cz, bx, bz, spd, yrot, pn, pf, pe, qn, qf, qe) \
  FieldDataTbl{sx, sz, nx, nz, dx, dz, fx, fz, cx, cz, bx, bz, spd, yrot, POP(pn, pf, pe != 0), POP(qn, qf, qe != 0), 0, 0}
#define EMPTY_FLD FLD(0, 0, 1, 6, 1, 6, 1, 6, 1, 1, 0, 0, 1, 0, -30000, 0, 0, -30000, 0, 0)

// The macro gives both popups the fog-coloured background, so this row is built in a function that
// replaces it with 0 in both.
FieldDataTbl make_stage4() {
  FieldDataTbl r = FLD(25000, 25000, 8, 19, 5, 5, 5, 5, 1, 1, 2, 1, 3, 0, -40000, -72500, 1, -35000, -62500, 0);
  r.popup.back_grd_color = r.popup_disp_func.back_grd_color = 0x00000000;
  return r;
}

// Indexed by stage id, so rows may not be moved or dropped. Ids without field data of their own
// hold EMPTY_FLD, whose unit size is 0, to keep the later rows in place.
const FieldDataTbl fld_data_tbl[STAGE_ID_MAX] = {
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 3, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(25000, 12500, 8, 23, 5, 7, 5, 7, 1, 1, 2, 1, 3, -20, -30000, 0, 1, -30000, 0, 0),
    FLD(3000, 1500, 1, 18, 1, 7, 1, 7, 1, 3, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(25000, 25000, 12, 12, 5, 5, 5, 5, 1, 1, 2, 1, 3.5f, 0, -30000, 0, 1, -30000, 0, 0),
    make_stage4(),
    FLD(20000, 10000, 5, 8, 5, 6, 5, 6, 1, 1, 2, 1, 2, 20, -20000, -50000, 1, -30000, 0, 0),
    FLD(3600, 1500, 1, 11, 1, 9, 1, 6, 1, 3, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(3600, 1500, 1, 11, 1, 9, 1, 6, 1, 3, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(20000, 20000, 7, 10, 7, 6, 7, 6, 1, 1, 3, 1, 2, -20, -30000, 0, 0, -30000, 0, 0),
    FLD(5000, 2500, 1, 8, 1, 4, 1, 3, 1, 2, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(10000, 10000, 9, 8, 9, 8, 9, 8, 1, 1, 4, 1, 2, 30, -40000, -50000, 1, -30000, 0, 0),
    FLD(20000, 20000, 5, 5, 5, 3, 5, 3, 1, 1, 2, 0, 2, 0, -30000, 0, 0, -10000, -35000, 1),
    FLD(3600, 1500, 1, 12, 1, 9, 1, 9, 1, 3, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 3, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(20000, 20000, 5, 5, 5, 3, 5, 3, 1, 1, 2, 0, 2, 0, -30000, 0, 0, -10000, -40000, 1),
    FLD(20000, 10000, 5, 25, 5, 10, 5, 10, 1, 1, 2, 1, 2.5f, 45, -30000, 0, 0, -30000, 0, 0),
    FLD(5000, 2500, 1, 13, 1, 5, 1, 3, 1, 2, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(3000, 1500, 1, 16, 1, 7, 1, 7, 1, 3, 0, 1, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(3600, 1500, 1, 11, 1, 8, 1, 5, 1, 2, 0, 0, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(3000, 1500, 1, 12, 1, 6, 1, 6, 1, 2, 0, 1, 1, 0, -5000, -7000, 1, -30000, 0, 0),
    FLD(10000, 10000, 20, 10, 13, 10, 13, 5, 1, 1, 6, 1, 2, 0, -30000, 0, 0, -10000, -35000, 1),
    FLD(25000, 12500, 8, 24, 5, 7, 5, 7, 1, 1, 2, 1, 3, 0, -30000, 0, 1, -30000, 0, 0),
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 3, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 1, 0, -30000, 0, 0, -30000, 0, 0),
    EMPTY_FLD,
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 1, 0, -30000, 0, 0, -30000, 0, 0),
    EMPTY_FLD,
    FLD(15000, 15000, 7, 7, 7, 7, 7, 7, 2, 2, 3, 2, 1, 0, -30000, 0, 0, -30000, 0, 0),
    FLD(25000, 12500, 8, 24, 5, 13, 5, 13, 1, 1, 2, 6, 3, 0, -30000, 0, 1, -30000, 0, 0),
    EMPTY_FLD, EMPTY_FLD, EMPTY_FLD, EMPTY_FLD, EMPTY_FLD, EMPTY_FLD, EMPTY_FLD, EMPTY_FLD,
};

FieldDataTbl make_conn(float sx, float sz, float qn, float qf, float hgt, float rnd) {
  FieldDataTbl r = FLD(sx, sz, 5, 11, 5, 11, 5, 11, 1, 1, 2, 5, 1, 0, -30000, 0, 0, qn, qf, 1);
  r.cld_hgt = hgt;
  r.cld_randhgt = rnd;
  return r;
}
const FieldDataTbl fld_data_tbl_conn[2] = {make_conn(7000, 4000, -4000, -20000, 1200, 100),
                                           make_conn(560, 320, -320, -1600, 94, 20)};
#undef EMPTY_FLD
#undef FLD
#undef POP

// ---- Base lines.
const i32 sbl_cyn01[] = {151, 152, 153, 154, 155};
const i32 sbl_vly01[] = {92, 93};
const i32 sbl_ice01[] = {172, 173};
const i32 sbl_mch01[] = {156, 157, 158, 159};
const i32 sbl_bse02[] = {160, 161};
const i32 sbl_cyn02[] = {162, 163, 164, 165, 166, 167};
const i32 sbl_prl01[] = {168};

// The count is written by hand and must match the length of the list it goes with. Stages 6 and 7
// share one list, and a stage without lines gets count 0 and a null list.
StageBaseLine base_line(int stage) {
  switch (stage) {
    case 2: return {5, sbl_cyn01};
    case 6:
    case 7: return {2, sbl_vly01};
    case 9: return {2, sbl_ice01};
    case 12: return {4, sbl_mch01};
    case 16: return {2, sbl_bse02};
    case 17: return {6, sbl_cyn02};
    case 19: return {1, sbl_prl01};
    default: return {0, nullptr};
  }
}

}  // namespace

// The id ranges are checked before indexing, so any int may be passed. Stage -2 becomes slot -1 -
// (-2), which is 1.
const StageData* get_stage_data(int stage) {
  built();
  if (stage >= 0 && stage < STAGE_ID_MAX) return &stage_rows[stage];
  if (stage == STAGE_CONN_CLOUD || stage == STAGE_CONN_VALLEY) return &stage_rows_conn[-1 - stage];
  return nullptr;
}

const FieldDataTbl* get_field_data(int stage) {
  if (stage >= 0 && stage < STAGE_ID_MAX) return &fld_data_tbl[stage];
  if (stage == STAGE_CONN_CLOUD || stage == STAGE_CONN_VALLEY) return &fld_data_tbl_conn[-1 - stage];
  return nullptr;
}

// The rows are filled once, on the first call. A valid stage without lines still returns a row,
// with num 0; null is returned only for ids outside the normal range, which includes the connect
// ids.
const StageBaseLine* get_stage_base_line(int stage) {
  static StageBaseLine rows[STAGE_ID_MAX];
  static const bool filled = [] {
    for (int i = 0; i < STAGE_ID_MAX; ++i) rows[i] = base_line(i);
    return true;
  }();
  (void)filled;
  return (stage >= 0 && stage < STAGE_ID_MAX) ? &rows[stage] : nullptr;
}

const UnitTables& unit_tables() {
  built();
  return ut;
}

const UnitEffectTables& unit_effect_tables() {
  built();
  return es.tables;
}

// A set outside the range gets a shared empty list, so callers can loop over the result without a
// check.
const std::vector<std::string>& stage_model_names(OBJSET_INDEX set) {
  built();
  static const std::vector<std::string> none;
  return (set >= 0 && set < OBJSET_MAX) ? catalogue().names[set] : none;
}

OBJID stage_objid(OBJSET_INDEX set, const char* name) {
  built();
  if (!name || set < 0 || set >= OBJSET_MAX) return OBJ_NULL;
  auto it = catalogue().ids.find(name);
  // The name lookup covers all sets, so the set of the found OBJID is compared as well; a name
  // that belongs to another set gives OBJ_NULL.
  return (it != catalogue().ids.end() && int(get_objset_from_objid(it->second)) == int(set)) ? it->second : OBJ_NULL;
}

// The joined temporary string lives until the end of the full expression, so the pointer stays
// valid throughout the stage_objid call.
OBJID sky_objid(const char* name) { return stage_objid(OBJSET_SKY01, (std::string("sky01_") + name).c_str()); }

// Takes the upper 16 bits of the id as its set and returns the size of the first stage that lists
// that set. Cloud models therefore get 20000 by 20000 from stage 11, not the 10000 of stage 20.
// Sky models are in no stage row and give 0, 0; so do bse01 models, whose first stage has an empty
// field row.
Vector2f stage_model_unit_size(OBJID id) {
  built();
  const int set = int(id >> 16);
  for (int s = 0; s < STAGE_ID_MAX; ++s)
    for (OBJSET_INDEX o : stage_rows[s].objset)
      if (int(o) == set) return Vector2f(fld_data_tbl[s].unit_size_x, fld_data_tbl[s].unit_size_z);
  return Vector2f(0, 0);
}
