/*
 * Exercises the layout sets from file to lookup: loading with reference counts, finding scenes,
 * layers and markers by name or running number, evaluating curves, and refusing damaged files. The
 * fixture writes a built set and a sprite database to disk, and the tests load sets by index. A
 * scene is then addressed by an id with the set index in the upper 16 bits and the scene number in
 * the lower ones. Loaded sets are global and outlive a test, so the teardown frees every remaining
 * reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures/aet_builder.h"
#include "render/aet.h"
#include "render/aetctrl.h"
#include "test_sprite_env.h"

using fixtures::AetCompSpec;
using fixtures::AetLayerSpec;
using fixtures::AetSceneSpec;
using fixtures::AetVideoSpec;

namespace {

// Item type 1 makes the item an index into the scene's videos; -1 gives a layer with curves but no
// video source.
AetLayerSpec video_layer(const char* name, int video, float start = 0, float end = 100) {
  AetLayerSpec l;
  l.name = name;
  l.item_type = 1;
  l.item = video;
  l.start = start;
  l.end = end;
  return l;
}

// Item type 3 makes the item an index into the scene's compositions.
AetLayerSpec comp_layer(const char* name, int comp) {
  AetLayerSpec l;
  l.name = name;
  l.item_type = 3;
  l.item = comp;
  return l;
}

// Root: "top" (markers a, b), "box" (a composition holding "inner" and
// "deep"), "bottom" (markers a2, b2). Scene 1 has no compositions.
std::vector<AetSceneSpec> lookup_scenes() {
  AetSceneSpec s;
  s.name = "menu";
  s.width = 320;
  s.height = 200;
  s.start = 0;
  s.end = 100;
  // Only the first sprite name is in the fixture's database. The ids 77 and 55 are what the file
  // itself carries.
  s.videos = {AetVideoSpec{16, 16, 1, {{"spr_known", 77}}}, AetVideoSpec{16, 16, 1, {{"spr_unknown", 55}}}};
  AetCompSpec inner;
  inner.layers = {video_layer("inner", 0), video_layer("deep", 1)};
  // "shared" is here and on box, and "a" is on both top and bottom, each time with another time,
  // so the time found tells which marker a search reached first.
  inner.layers[0].markers = {{5, "in_s"}, {6, "shared"}};
  inner.layers[1].markers = {{7, "deep_s"}};
  AetCompSpec root;
  root.layers = {video_layer("top", 0), comp_layer("box", 0), video_layer("bottom", 1)};
  root.layers[0].markers = {{10, "a"}, {20, "b"}};
  root.layers[1].markers = {{30, "shared"}, {31, "box_s"}};
  root.layers[2].markers = {{40, "a2"}, {50, "b2"}, {60, "a"}};
  // The root composition goes last, and box refers to inner by its index 0.
  s.comps = {inner, root};
  AetSceneSpec empty;
  empty.name = "empty";
  return {s, empty};
}

class AetFiles : public sprtest::RomDir {
 protected:
  void SetUp() override {
    RomDir::SetUp();
    write_sprdb({{"spr_known", 0x20123}});
    set_sprite_database("rom/sprdb.bin");
    write_rom("aet_title.bin", fixtures::build_aet_set(lookup_scenes()));
  }
  void TearDown() override {
    // One free only drops one reference, so each set is freed until its count is 0; otherwise the
    // next test would find the old file still loaded.
    for (int s = 0; s < AETSET_MAX; ++s)
      while (get_aetset_reference(s) > 0) free_aetset(s);
    set_sprite_database(nullptr);
    RomDir::TearDown();
  }
  // Set 3 in the upper half, scene 0 in the lower; kMenu + 1 is the empty scene.
  static constexpr u32 kMenu = 0x30000;
};

TEST_F(AetFiles, LoadedTwiceAndFreedOnceStaysLoaded) {
  EXPECT_EQ(load_aetset(3), SPR_TITLE);
  EXPECT_EQ(load_aetset(3), SPR_TITLE);
  EXPECT_EQ(get_aetset_reference(3), 2);
  EXPECT_EQ(free_aetset(3), SPR_TITLE);
  EXPECT_EQ(get_aet_num(3), 2);
  EXPECT_STREQ(get_aet_name(kMenu), "menu");
  free_aetset(3);
  EXPECT_EQ(get_aet_num(3), 0);
  EXPECT_EQ(get_aet_name(kMenu), nullptr);
  // A missing file leaves the set unloaded.
  EXPECT_EQ(load_aetset(4), SPR_SELECT);
  EXPECT_EQ(get_aet_num(4), 0);
  // The failed load still returned its sprite set but took no reference, so the return value does
  // not tell whether the file was there.
  EXPECT_EQ(get_aetset_reference(4), 0);
}

TEST_F(AetFiles, SetIndicesPairWithSpriteSets) {
  // Sprite sets 3 and 7 have no layout set, so the numbers drift apart: set 3 pairs with 4, and
  // set 6 with 8. Freeing a set that is not loaded still returns its pair.
  const int pairs[AETSET_MAX] = {0, 1, 2, 4, 5, 6, 8, 9};
  for (int s = 0; s < AETSET_MAX; ++s) EXPECT_EQ(free_aetset(s), pairs[s]);
  EXPECT_EQ(load_aetset(8), -1);
  EXPECT_EQ(load_aetset(-1), -1);
  EXPECT_EQ(free_aetset(99), -1);
  EXPECT_EQ(load_aet_by_sprset(SPR_FONT), 0);
  EXPECT_EQ(load_aet_by_sprset(SPR_EFFECT), 0);
  EXPECT_EQ(load_aet_by_sprset(SPR_TITLE), 1);
  EXPECT_EQ(get_aet_num(3), 2);
  EXPECT_EQ(free_aet_by_sprset(SPR_TITLE), 1);
  EXPECT_EQ(get_aet_num(3), 0);
}

TEST_F(AetFiles, ScenesByLayoutIdAndIdsThatNameNoScene) {
  load_aetset(3);
  EXPECT_EQ(get_aet_width(kMenu), 320);
  EXPECT_EQ(get_aet_height(kMenu), 200);
  EXPECT_STREQ(get_aet_name(kMenu + 1), "empty");
  // In turn: a scene past the two in the file, a set that is not loaded, a set index out of range,
  // an id that turns negative as an int, and another set out of range.
  for (u32 id : {kMenu + 2, 0x40000u, 0x80000u, 0xFFFF0000u, 0x90001u}) {
    EXPECT_EQ(get_aet_scene(id), nullptr) << std::hex << id;
    EXPECT_EQ(get_aet_name(id), nullptr);
    EXPECT_EQ(get_aet_width(id), 0);
    EXPECT_EQ(get_aet_layer(id, "top"), nullptr);
    EXPECT_EQ(get_aet_marker(id, nullptr, "a"), nullptr);
    EXPECT_EQ(get_aet_index_layer(int(id), 1), nullptr);
    EXPECT_EQ(get_aet_index_root_layer(int(id), 1), nullptr);
    EXPECT_EQ(get_aet_index_marker(int(id), nullptr, 1), nullptr);
  }
  EXPECT_EQ(aet_animGetRootComp(get_aet_scene(kMenu + 1)), nullptr);
}

TEST_F(AetFiles, LayersAreFoundByNameAtAnyDepth) {
  load_aetset(3);
  for (const char* n : {"top", "box", "inner", "deep", "bottom"}) {
    const AET_Layer* l = get_aet_layer(kMenu, n);
    ASSERT_NE(l, nullptr) << n;
    EXPECT_STREQ(get_aet_layer_name(l), n);
  }
  EXPECT_EQ(get_aet_layer(kMenu, "none"), nullptr);
  EXPECT_EQ(get_aet_layer(kMenu, nullptr), nullptr);
  EXPECT_EQ(get_aet_layer_name(nullptr), nullptr);
  const AET_Comp* root = aet_animGetRootComp(get_aet_scene(kMenu));
  EXPECT_EQ(aet_countLayer(root, 0), 5);
  // The second argument is a starting count that the layers are added to: 3 + 5 = 8, where the
  // five are three in the root and two inside box.
  EXPECT_EQ(aet_countLayer(root, 3), 8);
  // Seven markers on the root's layers and three inside box.
  EXPECT_EQ(aet_countMarker(root, 0), 10);
}

TEST_F(AetFiles, MarkersOnALayerOrAnywhereInTheScene) {
  load_aetset(3);
  const AET_Layer* box = get_aet_layer(kMenu, "box");
  const AET_Layer* bottom = get_aet_layer(kMenu, "bottom");
  // Without a layer, the search takes a layer's own markers before those nested in it, so "shared"
  // is box's at 30. With box given, its composition is searched first and the result is 6; box's
  // own markers come after, as box_s at 31 shows.
  struct {
    const void* layer;
    const char* name;
    float time;  // -1: not found
  } cases[] = {
      {nullptr, "a", 10}, {nullptr, "b2", 50}, {nullptr, "shared", 30}, {nullptr, "deep_s", 7},
      {bottom, "a", 60},  {box, "shared", 6},  {box, "box_s", 31},      {box, "deep_s", 7},
      {bottom, "b", -1},  {nullptr, "zz", -1},
  };
  for (auto c : cases) {
    const AET_Marker* m = get_aet_marker(kMenu, c.layer, c.name);
    if (c.time < 0) {
      EXPECT_EQ(m, nullptr) << c.name;
    } else {
      ASSERT_NE(m, nullptr) << c.name;
      EXPECT_FLOAT_EQ(m->time, c.time) << c.name;
      EXPECT_STREQ(get_aet_marker_name(m), c.name);
    }
  }
}

TEST_F(AetFiles, LayersAndMarkersByRunningNumber) {
  load_aetset(3);
  auto name = [](const AET_Layer* l) { return l ? get_aet_layer_name(l) : "(null)"; };
  // Root layers: 1 is the last of the file, -1 the first.
  EXPECT_STREQ(name(get_aet_index_root_layer(kMenu, 1)), "bottom");
  EXPECT_STREQ(name(get_aet_index_root_layer(kMenu, -1)), "top");
  EXPECT_STREQ(name(get_aet_index_root_layer(kMenu, 2)), "box");
  EXPECT_EQ(get_aet_index_root_layer(kMenu, 0), nullptr);
  // The numbers wrap with a period of four, the three layers plus one empty place: 4 gives null
  // like 0, 5 gives bottom like 1, and -1 steps back to top.
  EXPECT_EQ(get_aet_index_root_layer(kMenu, 4), nullptr);
  EXPECT_STREQ(name(get_aet_index_root_layer(kMenu, 5)), "bottom");
  // All layers, last to first, entering a composition right after it.
  const char* walk[] = {"bottom", "box", "deep", "inner", "top"};
  for (int k = 1; k <= 5; ++k) EXPECT_STREQ(name(get_aet_index_layer(kMenu, k)), walk[k - 1]) << k;
  EXPECT_EQ(get_aet_index_layer(kMenu, 0), nullptr);
  EXPECT_EQ(get_aet_index_layer(kMenu, 6), nullptr);
  EXPECT_STREQ(name(get_aet_index_layer(kMenu, -1)), "top");
  // Markers of a named layer, or of every layer in the same walk.
  auto mname = [](const AET_Marker* m) { return m ? get_aet_marker_name(m) : "(null)"; };
  EXPECT_STREQ(mname(get_aet_index_marker(kMenu, "bottom", 1)), "a2");
  EXPECT_STREQ(mname(get_aet_index_marker(kMenu, "bottom", 3)), "a");
  EXPECT_EQ(get_aet_index_marker(kMenu, "bottom", 4), nullptr);
  EXPECT_STREQ(mname(get_aet_index_marker(kMenu, "bottom", -1)), "a");
  // The layers run from last to first, but the markers within a layer keep their file order: a2,
  // b2, a for bottom, then box, deep, inner and top.
  const char* all[] = {"a2", "b2", "a", "shared", "box_s", "deep_s", "in_s", "shared", "a", "b"};
  for (int k = 1; k <= 10; ++k) EXPECT_STREQ(mname(get_aet_index_marker(kMenu, nullptr, k)), all[k - 1]) << k;
  EXPECT_EQ(get_aet_index_marker(kMenu, "nolayer", 0), nullptr);
  EXPECT_EQ(get_aet_index_marker(kMenu, "nolayer", 11), nullptr);
}

TEST_F(AetFiles, VideoSourcesTakeTheirSpriteIdsFromTheDatabase) {
  load_aetset(3);
  const AET_Video* known = aet_layerVideoItem(get_aet_layer(kMenu, "top"));
  const AET_Video* unknown = aet_layerVideoItem(get_aet_layer(kMenu, "bottom"));
  ASSERT_NE(known, nullptr);
  ASSERT_NE(unknown, nullptr);
  // The database id replaces the file's 77, while a name the database does not know keeps its 55.
  EXPECT_EQ(aet_videoSrc(known, 0)->spridx, 0x20123);
  EXPECT_EQ(aet_videoSrc(unknown, 0)->spridx, 55);
  EXPECT_EQ(aet_videoSrc(unknown, 1), nullptr);
}

struct CurveCase {
  const char* what;
  // All key times come first, then a value and a slope for each key: {10, 20, 2, 0, 4, 0} is 2 at
  // frame 10 and 4 at frame 20, both flat. A single key is stored as its value alone, with no
  // time.
  std::vector<float> keys;
  u32 n;
  float t, want;
};

TEST(AetCurves, HermiteKeysHoldTheirEndsAndEaseBetween) {
  // With flat slopes a quarter of the way gives 3 * 0.25^2 - 2 * 0.25^3 = 0.15625. A slope is
  // multiplied by the length of its span: a start slope of 1 over 10 frames adds 0.125 * 10 = 1.25
  // at the middle.
  const CurveCase cases[] = {
      {"no keys", {}, 0, 5, 0},
      {"one key before", {7.5f}, 1, -100, 7.5f},
      {"one key after", {7.5f}, 1, 1e6f, 7.5f},
      {"before the first", {10, 20, 2, 0, 4, 0}, 2, 3, 2},
      {"at the first", {10, 20, 2, 0, 4, 0}, 2, 10, 2},
      {"after the last", {10, 20, 2, 0, 4, 0}, 2, 25, 4},
      {"midway eases to the mean", {10, 20, 2, 0, 4, 0}, 2, 15, 3},
      {"a quarter", {10, 20, 0, 0, 1, 0}, 2, 12.5f, 0.15625f},
      {"slopes in units per frame", {0, 10, 0, 1, 10, 1}, 2, 5, 5},
      {"start slope only", {0, 10, 0, 1, 0, 0}, 2, 5, 1.25f},
      {"third key", {0, 10, 20, 0, 0, 1, 0, 5, 0}, 3, 15, 3},
      {"exactly on a middle key", {0, 10, 20, 0, 0, 1, 0, 5, 0}, 3, 10, 1},
  };
  for (const CurveCase& c : cases)
    EXPECT_NEAR(AET_fcvEvalKeys(c.keys.empty() ? nullptr : c.keys.data(), c.n, c.t), c.want, 1e-5) << c.what;
}

TEST_F(AetFiles, CurvesInALoadedFileEvaluateThroughTheirRecords) {
  AetSceneSpec s;
  s.name = "c";
  AetCompSpec root;
  root.layers = {video_layer("l", -1)};
  root.layers[0].video.posX = fixtures::aet_keys({{0, 100, 0}, {10, 200, 0}});
  s.comps = {root};
  write_rom("aet_wait.bin", fixtures::build_aet_set({s}));
  load_aetset(5);
  const AET_LayerVideo* v = aet_layerVideo(get_aet_layer(0x50000, "l"));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(AET_fcvEval(&v->posX, 5), 150);
  // Curves the spec leaves alone still evaluate to neutral values, 1 for a scale and 0 for a
  // rotation.
  EXPECT_FLOAT_EQ(AET_fcvEval(&v->scaleX, 5), 1);
  EXPECT_FLOAT_EQ(AET_fcvEval(&v->rotZ, 5), 0);
  // This record lies on the stack and not in a loaded set, so there are no keys to find through it
  // and the result is 0.
  AET_Fcurve outside{1, 4};
  EXPECT_FLOAT_EQ(AET_fcvEval(&outside, 5), 0);
}

TEST_F(AetFiles, MalformedFilesAreRefused) {
  auto good = fixtures::build_aet_set(lookup_scenes());
  u32 scene0 = 0;
  // The file opens with the offset of scene 0. Offsets count from the start of the file, so they
  // serve directly as indices into the buffer.
  std::memcpy(&scene0, &good[0], 4);
  AET_Scene scn;
  std::memcpy(&scn, &good[scene0], sizeof scn);
  AET_Comp comps[2];
  std::memcpy(comps, &good[scn.comp], sizeof comps);
  const u32 root_layers = comps[1].layers, inner_layers = comps[0].layers;
  auto patch = [](std::vector<uint8_t>& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); };
  struct Break {
    const char* what;
    size_t at;
    u32 value;
  };
  // A layer record is 48 bytes, so root_layers + 48 is box and + 96 is bottom. Within it the item
  // type is at 23, the item at 24, the parent at 28, the markers at 36 and the video at 40. Some
  // values start inside the file but leave too little room for the array or record behind them.
  const Break breaks[] = {
      {"scene beyond the file", 0, 0x7FFFFFF0},
      {"scene name beyond the file", scene0, u32(good.size())},
      {"too many compositions", scene0 + 32, 100000},
      {"layer array beyond the file", scn.comp + 8 + 4, u32(good.size())},
      {"item is no composition of the scene", root_layers + 48 + 24, scn.comp + 4},
      {"composition holds itself", inner_layers + 24, 0},  // patched below
      {"parent outside the scene's layers", root_layers + 28, 4},
      {"marker array beyond the file", root_layers + 36, u32(good.size() - 4)},
      {"layer video beyond the file", root_layers + 40, u32(good.size() - 8)},
  };
  for (const Break& b : breaks) {
    auto bad = good;
    patch(bad, b.at, b.value);
    if (std::strcmp(b.what, "composition holds itself") == 0) {
      // The inner layer is a video, so its type has to become 3 before its item can point at
      // scn.comp, the composition that holds it.
      bad[inner_layers + 23] = 3;
      patch(bad, inner_layers + 24, scn.comp);
    }
    write_rom("aet_ranking.bin", bad);
    load_aetset(6);
    EXPECT_EQ(get_aet_num(6), 0) << b.what;
    free_aetset(6);
  }
  // A parent chain that comes back to itself.
  auto bad = good;
  // The first root layer gets the third as its parent and the third gets the first. Each link
  // alone is a valid layer, so only following the chain shows the loop.
  patch(bad, root_layers + 28, root_layers + 96);
  patch(bad, root_layers + 96 + 28, root_layers);
  write_rom("aet_ranking.bin", bad);
  load_aetset(6);
  EXPECT_EQ(get_aet_num(6), 0);
  // Compositions nested too deep.
  for (int depth : {10, 70}) {
    AetSceneSpec deep;
    deep.name = "deep";
    // Composition 0 is empty and each later one holds the one before it, so the last is the root
    // and the nesting is as deep as the count.
    for (int k = 0; k < depth; ++k) {
      AetCompSpec c;
      if (k > 0) c.layers = {comp_layer("nest", k - 1)};
      deep.comps.push_back(c);
    }
    write_rom("aet_ranking.bin", fixtures::build_aet_set({deep}));
    load_aetset(6);
    // Ten levels load and seventy are refused, so the depth limit lies somewhere between them.
    EXPECT_EQ(get_aet_num(6), depth == 10 ? 1 : 0) << depth;
    while (get_aetset_reference(6) > 0) free_aetset(6);
  }
  // The unbroken file loads.
  write_rom("aet_ranking.bin", good);
  // This shows that the refusals above came from the patches and not from the built file, and that
  // the set can still be loaded after them.
  load_aetset(6);
  EXPECT_EQ(get_aet_num(6), 2);
}

}  // namespace
