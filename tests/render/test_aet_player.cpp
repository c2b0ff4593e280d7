/*
 * Checks how AET players step through frames, resolve layers and markers, and turn scenes into
 * sprite queue entries. A set of seven small scenes is built in memory, written as a rom file and
 * loaded as set 5 before each test. A test then starts a player through the fixture's handle,
 * advances it with ctrl(), draws with disp(), and inspects the player record or the sprite queues.
 * Drawing adds to queues that outlive a call, so tests that draw more than once call
 * reset_sprite() in between. The scenes' numbers are chosen so that the expected frames, matrices
 * and sprite ids can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "fixtures/aet_builder.h"
#include "fixtures/game_window.h"
#include "render/aet.h"
#include "render/aetctrl.h"
#include "core/screen.h"
#include "test_sprite_env.h"

using fixtures::AetCompSpec;
using fixtures::AetLayerSpec;
using fixtures::AetSceneSpec;
using fixtures::AetVideoSpec;
using sprtest::queued;

namespace {

// Item type 1 makes `item` an index into the scene's own videos list. The composition layers below
// use type 3, where `item` indexes the scene's comps list instead.
AetLayerSpec video_layer(const char* name, int video) {
  AetLayerSpec l;
  l.name = name;
  l.item_type = 1;
  l.item = video;
  return l;
}

AetVideoSpec one_sprite(int32_t id) { return AetVideoSpec{16, 16, 1, {{"", id}}}; }

// Scene 0: one layer "seg" with markers; scene 1: two placed layers;
// scene 2: a video track matte; scene 3: a composition fill under a matte;
// scene 4: a layer without its video record holding a composition;
// scene 5: a three-frame sequence.
std::vector<AetSceneSpec> player_scenes() {
  // The order of the pushes is part of the contract: a scene's position here is the low half of
  // the id the tests play it by, so a new scene belongs at the end. Scene 6, the last, holds a
  // composition beside a layer that ends early.
  std::vector<AetSceneSpec> v;
  {
    AetSceneSpec s;
    s.name = "timing";
    s.end = 100;
    s.videos = {one_sprite(0x20001)};
    AetCompSpec root;
    root.layers = {video_layer("seg", 0)};
    root.layers[0].start = 5;
    root.layers[0].end = 80;
    // The ranges exclude their end marker: sta_s to sta_e plays 10 to 39, and neu_s to neu_e plays
    // 20 to 29. The neu pair lies inside the sta pair so that a loop can be told apart from a
    // restart at 10.
    root.layers[0].markers = {{10, "sta_s"}, {40, "sta_e"}, {20, "neu_s"}, {30, "neu_e"}};
    s.comps = {root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "two";
    s.videos = {one_sprite(0x20001), one_sprite(0x20002)};
    AetCompSpec root;
    AetLayerSpec a = video_layer("one", 0);
    // With anchor 8 and scale 2 the anchor moves the sprite's origin by 16 units, not 8, which
    // shows that the anchor is applied before the scale.
    a.video.posX = fixtures::aet_const(100);
    a.video.posY = fixtures::aet_const(50);
    a.video.anchorX = fixtures::aet_const(8);
    a.video.anchorY = fixtures::aet_const(8);
    a.video.scaleX = fixtures::aet_const(2);
    a.video.scaleY = fixtures::aet_const(2);
    a.video.opacity = fixtures::aet_const(0.5f);
    AetLayerSpec b = video_layer("two", 1);
    b.video.posX = fixtures::aet_const(10);
    b.video.rotZ = fixtures::aet_const(90);
    root.layers = {a, b};
    s.comps = {root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "matte";
    s.videos = {one_sprite(0x20001), one_sprite(0x20002)};
    AetCompSpec root;
    AetLayerSpec matte = video_layer("matte", 1);
    AetLayerSpec fill = video_layer("fill", 0);
    fill.video.matte = 1;
    fill.video.opacity = fixtures::aet_const(0.5f);
    // Layers are drawn last to first: the fill, then its matte.
    root.layers = {matte, fill};
    s.comps = {root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "comp_matte";
    s.videos = {one_sprite(0x20001), one_sprite(0x20002)};
    AetCompSpec inner;
    inner.layers = {video_layer("inside", 0)};
    AetCompSpec root;
    AetLayerSpec fill;
    fill.name = "fill";
    fill.item_type = 3;
    fill.item = 0;
    fill.video.matte = 1;
    root.layers = {video_layer("matte", 1), fill};
    // The composition that is played comes last. The one it holds sits at index 0, which is what
    // fill.item refers to.
    s.comps = {inner, root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "no_video";
    s.videos = {one_sprite(0x20001), one_sprite(0x20002)};
    AetCompSpec inner;
    inner.layers = {video_layer("inside", 0)};
    AetCompSpec root;
    AetLayerSpec holder;
    holder.name = "holder";
    holder.item_type = 3;
    holder.item = 0;
    // Everything else about this layer is valid, so the missing video record alone must account
    // for its contents not being drawn.
    holder.has_video = false;
    root.layers = {holder, video_layer("plain", 1)};
    s.comps = {inner, root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "sequence";
    // At a rate of 0.5 each source lasts two frames, so the three sources cover frames 0 up to,
    // but not including, 6.
    s.videos = {AetVideoSpec{16, 16, 0.5f, {{"", 0x20001}, {"", 0x20002}, {"", 0x20003}}}};
    AetCompSpec root;
    root.layers = {video_layer("seq", 0)};
    s.comps = {root};
    v.push_back(s);
  }
  {
    AetSceneSpec s;
    s.name = "nested";
    s.videos = {one_sprite(0x20001), one_sprite(0x20002)};
    AetCompSpec inner;
    inner.layers = {video_layer("inside", 0)};
    AetCompSpec root;
    AetLayerSpec holder;
    holder.name = "holder";
    holder.item_type = 3;
    holder.item = 0;
    AetLayerSpec brief = video_layer("brief", 1);
    // The end at frame 10 lets a test move the player past this layer while "holder" is still
    // showing.
    brief.end = 10;
    root.layers = {holder, brief};
    s.comps = {inner, root};
    v.push_back(s);
  }
  return v;
}

// Gives each test a loaded set 5, empty sprite queues and one handle, and releases them
// afterwards.
class AetPlayer : public sprtest::RomDir {
 protected:
  void SetUp() override {
    RomDir::SetUp();
    init_screen(1);
    prj_init_matrix();
    // The file has to exist before load_aetset(5) reads it. The scene count is asserted so that a
    // failed load stops the test here and not in some later expectation.
    write_rom("aet_wait.bin", fixtures::build_aet_set(player_scenes()));
    load_aetset(5);
    ASSERT_EQ(get_aet_num(5), 7);
    reset_sprite();
  }
  void TearDown() override {
    // The player goes before the set whose records it points to. The references are then drained
    // by count, because the number left differs: the test that releases the set itself leaves
    // none.
    h.dest();
    while (get_aetset_reference(5) > 0) free_aetset(5);
    reset_sprite();
    RomDir::TearDown();
  }
  // Element i is the frame after i + 1 steps, so the frame before the first step is not in the
  // result.
  std::vector<float> run(int steps) {
    std::vector<float> f;
    for (int i = 0; i < steps; ++i) {
      h.ctrl();
      f.push_back(h.get_frame());
    }
    return f;
  }
  // The high half is the set number and the low half the scene's position in player_scenes().
  static constexpr int kTiming = 0x50000, kTwo = 0x50001, kMatte = 0x50002, kCompMatte = 0x50003,
                       kNoVideo = 0x50004, kSequence = 0x50005, kNested = 0x50006;
  AetHandle h;
};

TEST_F(AetPlayer, FramesRunFromTheStartMarkerToTheEndAndFinish) {
  // The last argument is the draw priority, which also selects the sprite queue that other tests
  // read back.
  h.set(kTiming, "seg", "sta_s", "sta_e", 3.0f);
  EXPECT_FLOAT_EQ(h.get_frame(), 10);
  // Starting at 10, 29 steps lead to 39, the last frame of the range. The player is not finished
  // there: it takes one more step, which would reach 40, to set the flag while the frame stays at
  // 39.
  auto f = run(29);
  EXPECT_FLOAT_EQ(f.front(), 11);
  EXPECT_FLOAT_EQ(f.back(), 39);
  EXPECT_FALSE(h.is_finished());
  h.ctrl();
  EXPECT_FLOAT_EQ(h.get_frame(), 39);
  EXPECT_TRUE(h.is_finished());
  EXPECT_TRUE(h.get()->flag & AETW_FLAG_REACHED);
  h.ctrl();
  EXPECT_TRUE(h.is_finished());
  EXPECT_TRUE(h.is_active());
}

TEST_F(AetPlayer, ALoopingPlayerTakesOverItsLoopMarkers) {
  // The first marker pair is played once and the second is the range to loop over.
  h.set(kTiming, "seg", "sta_s", "sta_e", "neu_s", "neu_e", 3.0f);
  h.set_loop(true);
  // 29 steps reach 39, and the 30th runs into the end and lands on the loop's start, 20. From
  // there ten steps make a full turn, so f[8] is 29 and f[9] is 20 again.
  run(30);
  EXPECT_FLOAT_EQ(h.get_frame(), 20);
  EXPECT_FALSE(h.is_finished());
  auto f = run(20);
  EXPECT_FLOAT_EQ(f[8], 29);
  EXPECT_FLOAT_EQ(f[9], 20);
  EXPECT_FLOAT_EQ(f[19], 20);
  EXPECT_EQ(h.s_marker()->time, 20);
  EXPECT_EQ(h.e_marker()->time, 30);
}

TEST_F(AetPlayer, RangesFallBackToTheLayerAndTheScene) {
  h.set(kTiming, 3.0f);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 0);
  EXPECT_FLOAT_EQ(h.get()->end_frame, 99);
  EXPECT_EQ(h.layer("seg"), 1);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 5);
  EXPECT_FLOAT_EQ(h.get()->end_frame, 79);
  // A null end marker leaves the end to the layer: its end of 80 gives 79 as the last frame.
  EXPECT_EQ(h.marker("sta_s", nullptr), 1);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 10);
  EXPECT_FLOAT_EQ(h.get()->end_frame, 79);
  // An unknown marker name still returns 1. The result does not tell whether the name was found;
  // the start falling back from 10 to the layer's 5 does.
  EXPECT_EQ(h.marker("nope", nullptr), 1);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 5);
  // An unknown layer name drops the current layer, so the range widens to the whole scene.
  h.layer("not there");
  EXPECT_EQ(h.layer(), nullptr);
  EXPECT_FLOAT_EQ(h.get()->end_frame, 99);
}

TEST_F(AetPlayer, BackwardsPlayReachesTheStartThenFinishesOrLoops) {
  for (bool loop : {false, true}) {
    AetArgs a;
    a.index = kTiming;
    a.attr = AETW_FLAG_BACKWARDS | (loop ? u32(AETW_FLAG_LOOP) : 0u);
    a.speed = -1;
    h.set(&a);
    h.marker("sta_s", "sta_e");
    // Set after the markers because the frame is clamped to the range in force: 1000 becomes 39.
    // From there 28 steps lead to 11, and the next one either finishes on 10 or wraps straight to
    // 39.
    h.set_frame(1000);
    EXPECT_FLOAT_EQ(h.get_frame(), 39);
    auto f = run(28);
    EXPECT_FLOAT_EQ(f.back(), 11);
    EXPECT_FALSE(h.is_finished());
    h.ctrl();
    EXPECT_EQ(h.is_finished(), !loop);
    EXPECT_FLOAT_EQ(h.get_frame(), loop ? 39 : 10);
  }
}

TEST_F(AetPlayer, SetFrameClampsAndSpeedScalesTheStep) {
  h.set(kTiming, "seg", "sta_s", "sta_e", 3.0f);
  struct {
    // The values sit on both sides of each limit. 25.5 passes unchanged, so clamping does not
    // round to whole frames.
    float in, out;
  } clamps[] = {{-50, 10}, {9.99f, 10}, {25.5f, 25.5f}, {39, 39}, {40, 39}, {1e9f, 39}};
  for (auto c : clamps) {
    h.set_frame(c.in);
    EXPECT_FLOAT_EQ(h.get_frame(), c.out) << c.in;
  }
  h.set_frame(10);
  h.get()->speed = 0.5f;
  auto f = run(4);
  EXPECT_FLOAT_EQ(f[0], 10.5f);
  EXPECT_FLOAT_EQ(f[3], 12);
  // Stopping freezes the frame without losing it: five steps leave 12 as it was, and after play()
  // the next step adds the 0.5 speed again.
  EXPECT_EQ(h.stop(), 1);
  run(5);
  EXPECT_FLOAT_EQ(h.get_frame(), 12);
  h.disp();
  EXPECT_EQ(get_sprite_count(), 1);  // a stopped player still draws
  EXPECT_EQ(h.play(), 1);
  h.ctrl();
  EXPECT_FLOAT_EQ(h.get_frame(), 12.5f);
}

TEST_F(AetPlayer, TwoLayersQueueTheirSpritesWithMatricesAndAlpha) {
  AetArgs a;
  a.index = kTwo;
  a.trans = Vector3f(300, 200, 0);
  // Priority 5 puts the sprites in queue 5, which is read below.
  a.fprio = 5;
  h.set(&a);
  h.disp();
  ASSERT_EQ(get_sprite_queue_size(5), 2);
  // The last layer of the file is drawn first.
  const SprArgs& two = get_sprite_queue_entry(5, 0)->args;
  const SprArgs& one = get_sprite_queue_entry(5, 1)->args;
  EXPECT_EQ(two.id, 0x20002u);
  EXPECT_EQ(one.id, 0x20001u);
  EXPECT_TRUE(one.attr & i32(M_SPR_ATTR_MATRIX));
  EXPECT_FLOAT_EQ(one.mat.m00, 2);
  EXPECT_FLOAT_EQ(one.mat.m11, 2);
  // The player's x plus the layer's x, less the anchor of 8 scaled by 2: 300 + 100 - 16 = 384.
  EXPECT_FLOAT_EQ(one.mat.m03, 300 + 100 - 16);
  EXPECT_FLOAT_EQ(one.mat.m13, 200 + 50 - 16);
  EXPECT_FLOAT_EQ(one.trans.x, 384);
  // Opacity 0.5 gives an alpha of 127, or 0x7F, and leaves the colour channels full.
  EXPECT_EQ(one.color, 0x7FFFFFFFu);
  EXPECT_NEAR(two.mat.m00, 0, 1e-6);
  EXPECT_NEAR(two.mat.m01, -1, 1e-6);
  EXPECT_NEAR(two.mat.m10, 1, 1e-6);
  EXPECT_FLOAT_EQ(two.mat.m03, 310);
  EXPECT_EQ(two.color, 0xFFFFFFFFu);
  // Mirroring flips the sprites and the x axis.
  reset_sprite();
  a.attr = AETW_FLAG_MIRROR_H;
  h.set(&a);
  h.disp();
  const SprArgs& m = get_sprite_queue_entry(5, 1)->args;
  EXPECT_TRUE(m.attr & i32(M_SPR_ATTR_FLIP_H));
  EXPECT_FLOAT_EQ(m.mat.m00, -2);
  // The layer's offset from the player changes sign while the player's own position does not: 84
  // to the right becomes 84 to the left, 300 - 84 = 216.
  EXPECT_FLOAT_EQ(m.mat.m03, 300 - 100 + 16);
}

TEST_F(AetPlayer, DisplayBitsHideAndShowLayers) {
  h.set(kTwo, 3.0f);
  h.set_display(false, "one");
  h.disp();
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x20002u);
  reset_sprite();
  h.set_display(true, "one");
  h.hide(h.find_layer("two"), true);
  h.disp();
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x20001u);
  reset_sprite();
  h.hide(nullptr, false);
  h.set_opacity(0);
  h.disp();
  EXPECT_EQ(get_sprite_count(), 0);
  // Opacity is clamped, so 7 is stored as 1.
  h.set_opacity(7);
  EXPECT_FLOAT_EQ(h.get_opacity(), 1);
}

TEST_F(AetPlayer, HiddenContentsAndIndependentTimes) {
  h.set(kNested, 3.0f);
  h.disp();
  EXPECT_EQ(get_sprite_count(), 2);
  reset_sprite();
  const AET_Layer* holder = h.find_layer("holder");
  // Only the contents of "holder" disappear; its sibling "brief" is still drawn.
  h.hide_child(holder, true);
  h.disp();
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x20002u);
  reset_sprite();
  h.hide_child(holder, false);
  h.set_frame(20);  // past the end of "brief"
  h.disp();
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x20001u);
  reset_sprite();
  // With its own time of 5, "brief" is inside its range of 0 to 10 again although the player
  // stands at 20, so both sprites appear.
  h.independent(h.find_layer("brief"), true, 5);
  h.disp();
  EXPECT_EQ(get_sprite_count(), 2);
  reset_sprite();
  h.display(nullptr, false);
  h.disp();
  EXPECT_EQ(get_sprite_count(), 0);
}

TEST_F(AetPlayer, ArgumentsNameTheirLayerAndMarkers) {
  AetArgs a;
  a.index = kTiming;
  // The index has to be filled in first, since it is what tells the call which scene to search for
  // the name.
  EXPECT_EQ(set_aetargs_layer(&a, "seg"), &a);
  ASSERT_NE(a.layer, nullptr);
  set_aetargs_marker(&a, a.layer, "sta_s", nullptr);
  ASSERT_NE(a.s_marker, nullptr);
  EXPECT_FLOAT_EQ(a.s_marker->time, 10);
  EXPECT_EQ(a.e_marker, nullptr);
  h.set(&a);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 10);
  EXPECT_FLOAT_EQ(h.get()->end_frame, 79);
  // Records of another scene's set are not taken.
  write_rom("aet_title.bin", fixtures::build_aet_set(player_scenes()));
  load_aetset(3);
  AetArgs b;
  b.index = 0x30000;
  // These pointers belong to set 5 while the index names set 3. The player must still get its
  // scene but start without layer or marker, at frame 0.
  b.layer = a.layer;
  b.s_marker = a.s_marker;
  h.set(&b);
  EXPECT_TRUE(h.get()->scene != nullptr);
  EXPECT_EQ(h.layer(), nullptr);
  EXPECT_EQ(h.s_marker(), nullptr);
  EXPECT_FLOAT_EQ(h.get()->start_frame, 0);
  // The player is destroyed before set 3 is freed because it plays a scene of that set.
  h.dest();
  free_aetset(3);
  EXPECT_EQ(init_aetargs(nullptr), nullptr);
}

TEST_F(AetPlayer, AVideoTrackMatteQueuesTheMatteWithTheFillAsItsSecondLayer) {
  h.set(kMatte, 4.0f);
  h.disp();
  ASSERT_EQ(get_sprite_queue_size(4), 2);
  const SpriteBuffer* root = get_sprite_queue_entry(4, 0);
  EXPECT_EQ(root->kind, SPRBUF_SPRITE);
  EXPECT_EQ(root->args.id, 0x20002u);
  // 0.5 * 255 is 127 after truncation. The opacity was given to the fill, but it shows up on the
  // matte, which is the root of the pair.
  EXPECT_EQ(root->args.color >> 24, 127u);  // the matte at the fill's opacity
  ASSERT_NE(root->args.next, nullptr);
  EXPECT_EQ(root->args.next->id, 0x20001u);
  EXPECT_EQ(root->args.next->blend, 3);
  EXPECT_EQ(get_sprite_queue_entry(4, 1)->kind, SPRBUF_LAYER);
  EXPECT_EQ(h.tmat_count(), 2);
  EXPECT_EQ(h.get()->track_matte_info.draw_count, 1);
}

TEST_F(AetPlayer, ACompositionFillGoesThroughTheCompositeTargets) {
  if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
  // Setting the composite targets up switches lighting, depth test and culling
  // off and blending on in the one context the window shares with them; the
  // tests after this one draw in the state the window's start-up left.
  glPushAttrib(GL_ENABLE_BIT);
  init_sprite();  // the composite targets
  load_aetset(5);
  h.set(kCompMatte, 4.0f);
  h.disp();
  auto q = queued();
  ASSERT_EQ(q.size(), 4u);
  // The fill's contents go to target 1 and the matte to target 2. The last two entries then
  // combine them: the matte's texture drawn to target 0, followed by a layer entry with the fill's
  // texture.
  EXPECT_EQ(q[0].args.id, 0x20001u);
  EXPECT_EQ(q[0].args.target, 1);
  EXPECT_EQ(q[0].args.blend, 9);
  EXPECT_EQ(q[1].args.id, 0x20002u);
  EXPECT_EQ(q[1].args.target, 2);
  EXPECT_EQ(q[1].args.blend, 9);
  EXPECT_EQ(q[2].args.target, 0);
  EXPECT_EQ(q[2].args.texture, get_sprite_composite_texture(2));
  EXPECT_EQ(q[3].kind, SPRBUF_LAYER);
  EXPECT_EQ(q[3].args.texture, get_sprite_composite_texture(1));
  const TrackMatteInfo& tm = h.get()->track_matte_info;
  EXPECT_EQ(tm.draw0_count, 1);
  EXPECT_EQ(tm.draw1_count, 1);
  EXPECT_EQ(tm.stat, 0);
  // With the blend bit the sprites go plain.
  reset_sprite();
  h.tmat_blend(h.find_layer("matte"), true);
  h.disp();
  EXPECT_EQ(queued()[1].args.blend, 0);
  h.dest();
  dest_sprite();
  glPopAttrib();
}

TEST_F(AetPlayer, ALayerWithoutItsVideoRecordIsSkippedWithItsContents) {
  h.set(kNoVideo, 3.0f);
  h.disp();
  // Of the two layers only "plain" is left. The sprite inside "holder" must not be drawn on its
  // own either.
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x20002u);
}

TEST_F(AetPlayer, SequencesStepThroughTheirSources) {
  struct {
    float frame;
    // The source is the frame times 0.5, rounded down: 1.9 gives 0, 2 gives 1 and 5.9 gives 2.
    // Frame 6 gives 3, past the last source, and id 0 here stands for nothing drawn.
    u32 id;
  } cases[] = {{0, 0x20001}, {1.9f, 0x20001}, {2, 0x20002}, {4, 0x20003}, {5.9f, 0x20003}, {6, 0}};
  h.set(kSequence, 3.0f);
  for (auto c : cases) {
    reset_sprite();
    h.set_frame(c.frame);
    h.disp();
    if (!c.id) {
      EXPECT_EQ(get_sprite_count(), 0) << c.frame;
    } else {
      ASSERT_EQ(get_sprite_count(), 1) << c.frame;
      EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, c.id) << c.frame;
    }
  }
}

TEST_F(AetPlayer, APlayerWithNoSceneIsActiveEmptyAndFinished) {
  // The first id is one past the last scene of a loaded set; the next two name sets this fixture
  // does not load.
  for (int id : {0x50007, 0x40000, 0x90000, int(0xFFFF0001)}) {
    h.set(id, 3.0f);
    EXPECT_TRUE(h.is_active()) << std::hex << id;
    EXPECT_TRUE(h.is_finished()) << std::hex << id;
    h.ctrl();
    h.disp();
    EXPECT_EQ(get_sprite_count(), 0);
    // The 1 says that a player exists, not that the layer was found. The handle without a player
    // below returns 0 from marker().
    EXPECT_EQ(h.layer("seg"), 1);
    EXPECT_EQ(h.layer(), nullptr);
  }
  AetHandle idle;
  EXPECT_FALSE(idle.is_active());
  EXPECT_TRUE(idle.is_finished());
  EXPECT_EQ(idle.stop(), 0);
  EXPECT_EQ(idle.get(), nullptr);
  idle.init();
  EXPECT_FALSE(idle.is_active());
  EXPECT_EQ(idle.marker("sta_s", "sta_e"), 0);
}

TEST_F(AetPlayer, ReleasingASetStopsThePlayersThatHoldIt) {
  AetHandle other;
  h.set(kTwo, 3.0f);
  other.set(kTiming, 3.0f);
  // Together with the load in SetUp this makes two references, so the first free changes nothing
  // for the players. Playing adds no reference: the second free empties the set and detaches both
  // players.
  load_aetset(5);
  free_aetset(5);
  EXPECT_FALSE(h.is_finished());  // still referenced once
  free_aetset(5);
  EXPECT_EQ(get_aet_num(5), 0);
  EXPECT_TRUE(h.is_finished());
  EXPECT_TRUE(other.is_finished());
  EXPECT_EQ(h.get()->scene, nullptr);
  h.ctrl();
  h.disp();
  EXPECT_EQ(h.find_layer("one"), nullptr);
  EXPECT_EQ(h.find_marker("sta_s"), nullptr);
  EXPECT_EQ(get_sprite_count(), 0);
}

TEST_F(AetPlayer, AHandleCopiedBeforeItsPlayerWasDestroyedIsRefused) {
  h.set(kTwo, 3.0f);
  int before = get_aet_player_count();
  AetHandle copy;
  // Only the handle value is copied, so both handles name the same player until h destroys it.
  copy.handle = h.handle;
  EXPECT_EQ(copy.get(), h.get());
  h.dest();
  EXPECT_EQ(get_aet_player_count(), before - 1);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_TRUE(copy.is_finished());
  copy.disp();
  copy.dest();
  EXPECT_EQ(get_sprite_count(), 0);
  // A new player in the same slot does not answer the old handle.
  h.set(kTwo, 3.0f);
  // One flipped bit above the low half stands in for a handle of an earlier player; the lookup
  // must compare that part too.
  copy.handle = h.handle ^ 0x10000;
  EXPECT_EQ(copy.get(), nullptr);
  copy.handle = 0;
}

TEST_F(AetPlayer, ParamsRoundTripTheUpperFlagsAndPlacement) {
  h.set(kTiming, "seg", "sta_s", "sta_e", 6.0f);
  AETPARAM p;
  ASSERT_EQ(h.get_param(&p), 1);
  EXPECT_EQ(p.args.index, u32(kTiming));
  EXPECT_FLOAT_EQ(p.start_frame, 10);
  EXPECT_FLOAT_EQ(p.end_frame, 39);
  EXPECT_FLOAT_EQ(p.args.fprio, 6);
  // The low 12 bits of the flags are left out of the parameters in both directions. The 0x7
  // written below is dropped, and the player keeps its own active bit.
  EXPECT_EQ(p.args.attr & 0xFFF, 0u);
  p.args.attr = AETW_FLAG_LOOP | 0x7;
  p.args.trans = Vector3f(1, 2, 3);
  p.frame = 20;
  ASSERT_EQ(h.set_param(&p), 1);
  EXPECT_EQ(h.get()->flag, AETW_FLAG_ACTIVE | AETW_FLAG_LOOP);
  EXPECT_FLOAT_EQ(h.get_frame(), 20);
  EXPECT_FLOAT_EQ(h.get()->trans.z, 3);
}

TEST_F(AetPlayer, BlocksStartFromTheirDescription) {
  AetBlock blk{};
  AetBlockData d{};
  d.aetname = kTiming;
  d.layer = "seg";
  d.marker = {"sta_s", "sta_e"};
  d.n_marker = {"neu_s", "neu_e"};
  d.attr = 0x8 | 0x10;
  ASSERT_EQ(setup_aetblock(&blk, &d), 1);
  AETW* w = blk.aeth.get();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->fprio, 6);
  EXPECT_FLOAT_EQ(w->start_frame, 10);
  // The description's n_marker pair ends up as the player's loop markers, neu_s being at 20.
  ASSERT_NE(w->ns_marker, nullptr);
  EXPECT_FLOAT_EQ(w->ns_marker->time, 20);
  EXPECT_STREQ(get_aet_layer_name(w->layer), "seg");
  // This player belongs to the block and not to the fixture's handle, so TearDown would not
  // destroy it.
  blk.aeth.dest();
}

}  // namespace
