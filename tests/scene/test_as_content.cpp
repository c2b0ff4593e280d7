// Cut-scene content: the voice and caption commands through the caption
// task, suppression when skipped and in the finishing pass, the effect and
// action tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <unistd.h>

#include <filesystem>

#include "as_harness.h"
#include "core/task.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "render/aetctrl.h"
#include "render/sprite.h"
#include "scene/caption.h"
#include "sound/stream.h"

namespace {

using namespace astest;
using fixtures::as_cmd;
using fixtures::AsCommand;

// Checks what the commands of a scene set off: voices and captions, effects, shots, screen filters
// and overlays. Tests either put commands into a spec and let the player reach their frames, or
// hand a hand-made SEQHEAD and payload straight to the set_autoscene functions to fill a table.
// The fixture runs the caption task on a fake environment, so captions work without real sound.
// Results are read from the shared record, from the caption work and from world.shots, which the
// action tests clear after start so that they count their own shots.
constexpr int kId = ASID_TEST;

struct FakeVoice {
  std::vector<int> voices;
};
FakeVoice fv;

// The entries have no names and are matched by position, so their order must stay that of the
// members of CaptionEnv. They answer with constants and the play entry logs the code it gets.
const CaptionEnv kCaptionFake = {
    [](int) { return false; },
    [] { return 1; },
    [](int code) {
      fv.voices.push_back(code);
      return 1;
    },
    [](int) { return 40; },
    [] { return 0; },
    [](int) {},
    [](int, int) { return 0; },
};

AsCommand voice(int frame, const char* name, int duration) {
  AsCommand c = as_cmd(frame, ASD_SEQ_VOICE, {0}, duration);
  c.name = name;
  return c;
}

uint32_t f2u(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class Content : public SceneTest {
 protected:
  // The order matters: the fake environment is set before the caption task is entered, so the task
  // has it from its first step, and init_task comes before any task is entered.
  void SetUp() override {
    SceneTest::SetUp();
    fv = FakeVoice{};
    set_caption_env(&kCaptionFake);
    init_task(nullptr, nullptr);
    entry_task_caption(0);
  }
  // The tasks end while the fake environment is still set; it is taken away last, so no caption
  // task is left that could call it.
  void TearDown() override {
    SceneTest::TearDown();
    dest_task();
    set_caption_env(nullptr);
  }
  // This already runs frame 1, so a later pass(n) ends at frame n + 1; the frame numbers in the
  // tests count on it.
  void start(const fixtures::AsSceneSpec& s) {
    place(kId, s);
    ASSERT_TRUE(as_start(&rec, kId));
    pass();
  }
};

TEST_F(Content, VoiceCommandPlaysWithSubtitleAboveTheBar) {
  start(plain_scene(100, {voice(2, "M02C028", 30)}));
  pass(3);
  const CaptionWork* w = get_caption_work();
  EXPECT_EQ(get_active_caption(), caption_code("M02C028"));
  EXPECT_TRUE(w->flag.offset);
  EXPECT_FLOAT_EQ(w->offset.x, 0);
  EXPECT_FLOAT_EQ(w->offset.y, 188);
  EXPECT_FALSE(w->flag.background);
  EXPECT_FALSE(w->flag.noise);
  EXPECT_EQ(rec.voice_frame, 30 - 3);  // set in the pass of frame 2, counted down in it and two more
}

TEST_F(Content, TwoVoicesKeepTheLonger) {
  start(plain_scene(100, {voice(1, "M02C028", 80), voice(2, "M02C029", 20)}));
  pass(2);
  // The first voice is set to 80 in the pass of frame 1 and three passes have run, which leaves
  // 77. The second voice must not replace that with its 20; the bound gives one frame of slack.
  EXPECT_GE(rec.voice_frame, 76);
}

TEST_F(Content, SkippedSceneStartsNoVoiceButShowsCaptions) {
  start(plain_scene(
      100, {voice(5, "M02C028", 30), as_cmd(6, ASD_SEQ_CAPTION, {u32(caption_code("M03C014")), 50})}));
  rec.flag |= AS_FLAG_SKIPPED;
  pass(8);
  EXPECT_EQ(get_active_caption(), caption_code("M03C014"));
  EXPECT_EQ(rec.voice_frame, 0);
}

TEST_F(Content, FinishingPassRunsTheRestWithoutSound) {
  start(plain_scene(100,
                    {voice(50, "M02C028", 30), as_cmd(60, ASD_SEQ_CAPTION, {u32(caption_code("M03C014")), 0}),
                     as_cmd(70, ASD_SEQ_NEXT_SCENE, {u32(ASID_A000A020)})}));
  hooks = HookLog{};
  install_hooks(kId);
  // The scene was started before the hooks were installed, so the record has to be given its
  // command hook by hand. Without this line hooks.codes would miss the records that as_finish
  // runs.
  rec.xcmdfunc = find_as_xcmd_func(kId);
  as_finish(&rec);
  // Every remaining record ran once, in order, and the voice stayed silent.
  EXPECT_EQ(hooks.codes, (std::vector<int>{ASD_SEQ_VOICE, ASD_SEQ_CAPTION, ASD_SEQ_NEXT_SCENE}));
  EXPECT_EQ(rec.voice_frame, 0);
  EXPECT_NE(get_active_caption(), caption_code("M02C028"));
}

TEST_F(Content, EffectTableHoldsSixtyFour) {
  start(plain_scene(400));
  const SEQHEAD head{0, ASD_SEQ_EFFECT, 50, 6};
  const u32 pay[2] = {33, 0};  // a kind that only takes its slot
  for (int i = 0; i < AS_EFFECT_MAX; ++i)
    ASSERT_TRUE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(pay), 0)) << i;
  EXPECT_FALSE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(pay), 0));  // the 65th
  // The slot lives one frame longer than the record says, 50 + 1 = 51, so the 51 passes below are
  // just enough to free the whole table.
  EXPECT_FLOAT_EQ(rec.effect[0].duration, 51);
  pass(51);
  for (const AS_EFFECT& e : rec.effect) EXPECT_EQ(e.flag, 0);
}

TEST_F(Content, EffectKindsAndPoints) {
  start(plain_scene(400));
  const SEQHEAD head{0, ASD_SEQ_EFFECT, 10, 6};
  const u32 unknown_kind[2] = {7, 0};
  EXPECT_FALSE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(unknown_kind), 0));
  EXPECT_EQ(rec.effect[0].flag, 0);
  // A point the scene does not have: the slot is taken and nothing starts.
  const u32 no_point[2] = {1, 9};
  EXPECT_TRUE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(no_point), 0));
  EXPECT_EQ(rec.effect[0].flag, 1);
  // An effect with a point would get 10 + 1 = 11 here. The large value is what marks a slot that
  // was taken without starting anything, and the slot is still held three frames later.
  EXPECT_FLOAT_EQ(rec.effect[0].duration, 10000);
  EXPECT_FALSE(rec.effect[0].efhd);
  pass(3);
  EXPECT_EQ(rec.effect[0].flag, 1);
}

// How an effect's smoke trail ended: cut at once or left to fade.
enum class Trail { none, cut, fades };
// The close flag is looked at first, so an effect that carries both flags counts as cut. The
// result is none both for a handle whose effect is gone and for a trail that is still running.
Trail trail_end(EfHd h) {
  const Effect* e = efc_get_effect(h);
  if (!e) return Trail::none;
  if (e->flag & EFC_FLAG_CLOSE) return Trail::cut;
  return (e->flag & EFC_FLAG_SUICIDE) ? Trail::fades : Trail::none;
}

TEST_F(Content, MissileTrailsEndByKind) {
  ASSERT_NE(entry_task_effect(0), nullptr);
  fixtures::AsSceneSpec s = plain_scene(400);
  s.points = {fixtures::AsPointSpec{}};
  const struct {
    u32 kind;
    Trail end;
  } cases[] = {{36, Trail::cut},    {37, Trail::cut},    {40, Trail::cut},    {41, Trail::cut},
               {45, Trail::cut},    {46, Trail::cut},    {34, Trail::fades},  {35, Trail::fades},
               {38, Trail::fades},  {39, Trail::fades},  {43, Trail::fades},  {44, Trail::fades},
               {42, Trail::fades}};
  for (const auto& c : cases) {
    start(s);
    const SEQHEAD head{0, ASD_SEQ_EFFECT, 3, 6};
    const u32 pay[2] = {c.kind, 0};
    ASSERT_TRUE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(pay), 0)) << c.kind;
    // The handle is copied now because the slot is freed after 3 + 1 = 4 frames, within the five
    // passes below, while the trail itself can still be looked up by its handle.
    const EfHd smoke = rec.effect[0].efhd_ext[0];
    ASSERT_TRUE(smoke) << c.kind;
    pass(5);
    ASSERT_EQ(rec.effect[0].flag, 0) << c.kind;
    EXPECT_EQ(trail_end(smoke), c.end) << c.kind;
    as_finish(&rec);
  }
}

TEST_F(Content, FinishLetsTheLaunchTrailsFade) {
  ASSERT_NE(entry_task_effect(0), nullptr);
  fixtures::AsSceneSpec s = plain_scene(400);
  s.points = {fixtures::AsPointSpec{}};
  start(s);
  const SEQHEAD head{0, ASD_SEQ_EFFECT, 100, 6};
  const u32 pay[2] = {32, 0};
  ASSERT_TRUE(set_autoscene_effect(&rec, &head, reinterpret_cast<const u8*>(pay), 0));
  const EfHd smoke = rec.effect[0].efhd_ext[0];
  ASSERT_TRUE(smoke);
  as_finish(&rec);
  EXPECT_EQ(rec.effect[0].flag, 0);
  EXPECT_EQ(trail_end(smoke), Trail::fades);
}

TEST_F(Content, PointActionsFireEveryFourthFrame) {
  // The words are the kind and the two points, from 0 towards 1. Point 1 lies at z -50, which
  // gives the distance 50 and the direction -1 checked below. The action covers frames 3 to 11,
  // and start plus twelve passes reach frame 13.
  fixtures::AsSceneSpec s = plain_scene(200, {as_cmd(3, ASD_SEQ_ACTION, {6, 0, 1}, 8)});
  fixtures::AsPointSpec a, b;
  b.pos[2] = -50;
  s.points = {a, b};
  start(s);
  world.shots.clear();
  pass(12);
  // Own frames 0, 4 and 8 of a nine-frame action.
  ASSERT_EQ(world.shots.size(), 3u);
  EXPECT_EQ(world.shots[0].kind, BLT_KIND_VULCAN_AUTH);
  EXPECT_FLOAT_EQ(world.shots[0].burst_dist, 50);
  EXPECT_FLOAT_EQ(world.shots[0].dir.z, -1);
  EXPECT_EQ(world.shots[0].pid, -1);
}

TEST_F(Content, ActionRecords) {
  const struct {
    std::vector<u32> words;
    int size;
    size_t shots;
    BltKind kind;
  } cases[] = {
      // Four frames: every step fires, the one that frees the slot too.
      {{1, f2u(0), f2u(0), f2u(0), f2u(0), f2u(0), f2u(-30)}, -1, 5, BLT_KIND_VULCAN_AUTH},
      {{5, 0, 1}, -1, 2, BLT_KIND_VULCAN_KUB_AUTH},  // own frames 0 and 4
      {{5, 0, 1, 0}, -1, 0, BLT_KIND_VULCAN_AUTH},   // kinds 5 and 6 need a size of 7
      {{3, 0, 1}, -1, 0, BLT_KIND_VULCAN_AUTH},
  };
  for (const auto& c : cases) {
    AsCommand cmd = as_cmd(3, ASD_SEQ_ACTION, c.words, 3);
    // A size of -1 leaves the count to the builder: four header words plus the payload. Three
    // words make the 7 that kind 5 needs, while the case with a fourth word makes 8 and fires
    // nothing.
    cmd.size = c.size;
    fixtures::AsSceneSpec s = plain_scene(200, {cmd});
    fixtures::AsPointSpec a, b;
    b.pos[1] = 5;
    s.points = {a, b};
    start(s);
    world.shots.clear();
    pass(10);
    EXPECT_EQ(world.shots.size(), c.shots) << c.words[0];
    if (!world.shots.empty()) {
      EXPECT_EQ(world.shots[0].kind, c.kind);
    }
    as_finish(&rec);
  }
}

TEST_F(Content, ActionTableHoldsThirtyTwo) {
  start(plain_scene(200));
  AS_ACTION a{};
  a.duration = 100;
  for (int i = 0; i < AS_ACTION_MAX; ++i) ASSERT_TRUE(set_autoscene_action(&rec, &a));
  EXPECT_FALSE(set_autoscene_action(&rec, &a));
  EXPECT_FLOAT_EQ(rec.action[0].duration, 101);
}

TEST_F(Content, FadeFilterRunsOverItsDuration) {
  start(plain_scene(200, {as_cmd(3, ASD_SEQ_FILTER, {5, 0, 0, 0, 0}, 30)}));
  pass(2);  // the step of frame 3 starts it
  ASSERT_EQ(rec.filter[0].flag, 1);
  std::vector<u32> alpha;
  // The colour is read before the step, so the list begins with the value left by the starting
  // frame and ends with the last one before the slot is freed.
  while (rec.filter[0].flag) {
    alpha.push_back(as_filter_color(rec.filter[0]) >> 24);
    pass();
  }
  // Drawn after the starting step and the next 30, then freed.
  ASSERT_EQ(alpha.size(), 31u);
  EXPECT_EQ(alpha.front(), 246u);
  EXPECT_EQ(alpha.back(), 0u);
  // The cast cuts off the fraction: n = 0 gives (1 - 1/31) * 255 = 246.8 and so 246, and n = 30
  // gives exactly 0.
  for (size_t n = 0; n < alpha.size(); ++n) EXPECT_EQ(alpha[n], u32((1 - float(n + 1) / 31) * 255)) << n;
}

TEST_F(Content, NinthFilterDropped) {
  start(plain_scene(200));
  const SEQHEAD head{0, ASD_SEQ_FILTER, 100, 9};
  const u32 pay[5] = {1, 0, 0, 0, 0};
  for (int i = 0; i < AS_FILTER_MAX; ++i)
    EXPECT_TRUE(set_autoscene_filter(&rec, &head, reinterpret_cast<const u8*>(pay)));
  EXPECT_FALSE(set_autoscene_filter(&rec, &head, reinterpret_cast<const u8*>(pay)));
  const struct {
    int type;
    Color color;
  } colours[] = {{1, 0xFFFFFFFFu}, {3, 0xFF000000u}, {2, 0}, {9, 0}};
  for (const auto& c : colours) {
    // Type 1 is opaque white and type 3 opaque black; type 2 at its beginning and the unknown type
    // 9 have colour 0, so they cover nothing.
    AS_FILTER f{1, c.type, 0, 10, {}};
    EXPECT_EQ(as_filter_color(f), c.color) << c.type;
  }
}

TEST_F(Content, OverlayOfNoDurationStays) {
  const struct {
    int duration;
    bool active;
  } cases[] = {{0, true}, {5, false}};
  for (const auto& c : cases) {
    fixtures::AsSceneSpec s = plain_scene(200);
    fixtures::AsTrackSpec t;
    t.kind = ASD_TRK_SPR2D;
    t.chain = {fixtures::AsChainNode{}};
    t.seq = {as_cmd(3, ASD_SEQ_SPR2D, {}, c.duration)};
    s.tracks.push_back(t);
    start(s);
    pass(20);
    const AS_SPR2D* o = as_track_spr2d(&rec, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ((o->flag & AS_SPR2D_ACTIVE) != 0, c.active) << c.duration;
    // The duration reads 0 in both cases, for the overlay that stays and for the one that has run
    // out. The active flag is what tells them apart.
    EXPECT_FLOAT_EQ(o->duration, 0);
    EXPECT_EQ(o->index, AS_SPR2D_LAYOUT);
    as_finish(&rec);
  }
}

TEST_F(Content, OverlayOfAClosedTrackIsNotDrawn) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = fixtures::make_temp_dir("as_spr2d");
  // The layout set is written to and loaded from rom/ below the working directory, so the test
  // moves to a directory of its own and goes back before removing it.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::filesystem::create_directory("rom");
  // Layout 0x20002: the third scene of set 2, one sprite on the marker's layer.
  std::vector<fixtures::AetSceneSpec> scenes(3);
  fixtures::AetLayerSpec marker;
  marker.name = "lock_on_01";
  marker.end = 1000;
  marker.item = 0;
  scenes[2].end = 1000;
  scenes[2].videos = {fixtures::AetVideoSpec{16, 16, 1, {{"", 0x20001}}}};
  scenes[2].comps = {fixtures::AetCompSpec{{marker}}};
  for (auto& sc : scenes)
    if (sc.comps.empty()) sc.comps = {fixtures::AetCompSpec{}};
  ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], fixtures::build_aet_set(scenes)));
  load_aetset(2);
  fixtures::AsSceneSpec s = plain_scene(200);
  fixtures::AsTrackSpec t;
  t.kind = ASD_TRK_SPR2D;
  t.chain = {fixtures::AsChainNode{}};
  t.seq = {as_cmd(3, ASD_SEQ_SPR2D, {}, 0)};
  s.tracks.push_back(t);
  start(s);
  pass(5);
  // The sprite list is emptied first, so the count holds just what this one call draws and the two
  // calls below can be compared.
  const auto drawn = [&] {
    reset_sprite();
    disp_spr2d_tracks(&rec);
    return get_sprite_count();
  };
  EXPECT_GT(drawn(), 0);
  // Clearing bit 0 closes the track but leaves its overlay as it was, so the drawing code has to
  // look at the track's flag too.
  rec.tracks[1].flag &= ~1;
  EXPECT_EQ(drawn(), 0);
  as_finish(&rec);
  reset_sprite();
  while (get_aetset_reference(2) > 0) free_aetset(2);
  EXPECT_EQ(chdir(cwd), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
