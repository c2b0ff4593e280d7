// The scene file check and what the player does with good and bad files.
#include <cstring>
#include <functional>
#include <set>

#include "as_harness.h"
#include "mode/game.h"

using namespace astest;
using fixtures::as_cmd;

namespace {

// Builds scene images, some damaged on purpose, and tests the image check and the player with
// them. The list from bad_cases feeds two tests: one wants check_autoscene_image to refuse each
// image, the other plays them and wants the request to end as finished. Further tests follow
// start, end and command hooks frame by frame. The last part takes the scenes of
// as_placeholder_scene, first as specs, then as images that are checked, placed and played while a
// recording shadow service notes which objects the hooks name.
u32 read32(const std::vector<u8>& b, u32 at) {
  u32 v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void write32(std::vector<u8>& b, u32 at, u32 v) { std::memcpy(&b[at], &v, 4); }

// The tree always has three nodes, a root and two children, while num_of_node is what the file
// claims: 2 is too few, and 1000 leaves the cycle as the fault to be found.
fixtures::AsSceneSpec object_scene(int num_of_node) {
  fixtures::AsSceneSpec s;
  fixtures::AsTrackSpec t;
  t.kind = ASD_TRK_OBJECT;
  t.has_object = true;
  t.root.name = "root";
  t.root.children.resize(2);
  t.num_of_node = num_of_node;
  s.tracks.push_back(t);
  return s;
}

// The image is made by a function, so each test that walks the list gets a fresh one and a case
// costs nothing until its turn.
struct BadCase {
  const char* name;
  std::function<std::vector<u8>()> make;
};

std::vector<BadCase> bad_cases() {
  return {
      {"offset past the end",
       [] {
         std::vector<u8> b = fixtures::build_autoscene(fixtures::as_every_kind_scene());
         write32(b, 28, u32(b.size() + 64));
         return b;
       }},
      {"misaligned track table",
       [] {
         std::vector<u8> b = fixtures::build_autoscene(fixtures::as_every_kind_scene());
         write32(b, 24, read32(b, 24) + 2);
         return b;
       }},
      {"record size below 4",
       [] {
         fixtures::AsCommand c = as_cmd(5, 3);
         // The size counts words, and the record's header alone takes four.
         c.size = 2;
         return fixtures::build_autoscene(plain_scene(60, {c}));
       }},
      {"payload shorter than its code reads",
       [] {
         // The command is given no words, though its code reads a scene id from the payload.
         fixtures::AsCommand c = as_cmd(5, ASD_SEQ_NEXT_SCENE);
         return fixtures::build_autoscene(plain_scene(60, {c}));
       }},
      {"action of kind 1 without its positions",
       [] { return fixtures::build_autoscene(plain_scene(60, {as_cmd(5, ASD_SEQ_ACTION, {1, 0, 0})})); }},
      {"record past the end",
       [] {
         fixtures::AsCommand c = as_cmd(5, 3);
         c.size = 4000;
         return fixtures::build_autoscene(plain_scene(60, {c}));
       }},
      {"tree larger than num_of_node", [] { return fixtures::build_autoscene(object_scene(2)); }},
      {"cyclic tree",
       [] {
         fixtures::AsLayout lay;
         std::vector<u8> b = fixtures::build_autoscene(object_scene(1000), &lay);
         // The track's data holds the offset of the root at byte 4. A node keeps its child count
         // at byte 60 and the offset of its children at byte 64, which the writes below change.
         const u32 root = read32(b, lay.data[0] + 4);
         const u32 kids = read32(b, root + 64);
         write32(b, kids + 60, 1);     // first child: one child,
         write32(b, kids + 64, root);  // the root again
         return b;
       }},
      {"cyclic chain",
       [] {
         fixtures::AsSceneSpec s;
         fixtures::AsTrackSpec t;
         t.kind = ASD_TRK_CHARA;
         t.chain.resize(1);
         s.tracks.push_back(t);
         fixtures::AsLayout lay;
         std::vector<u8> b = fixtures::build_autoscene(s, &lay);
         const u32 node = read32(b, lay.data[0] + 8);
         // The word at byte 56 links to the next node of the chain; pointing it at its own node
         // makes a walk without a limit endless.
         write32(b, node + 56, node);
         return b;
       }},
      {"curve keys past the end",
       [] {
         fixtures::AsLayout lay;
         std::vector<u8> b = fixtures::build_autoscene(fixtures::as_every_kind_scene(), &lay);
         // The word written is the key count of the track's first curve; its keys would then reach
         // far beyond the image.
         write32(b, read32(b, lay.data[0] + 12), 100000);
         return b;
       }},
      {"unterminated command name",
       [] {
         fixtures::AsLayout lay;
         std::vector<u8> b = fixtures::build_autoscene(plain_scene(60, {as_cmd(1, ASD_SEQ_SOUND, {0})}, 0x2), &lay);
         // The name offset follows the four header words, at byte 16. It is set to the very last
         // byte, and that byte is then made a letter, so no zero ends the string inside the image.
         write32(b, lay.seq[0] + 16, u32(b.size() - 1));
         b.back() = 'x';
         return b;
       }},
      {"frame rate 0",
       [] {
         fixtures::AsSceneSpec s = plain_scene(60);
         s.fps = 0;
         return fixtures::build_autoscene(s);
       }},
      {"header cut short", [] { return std::vector<u8>(20, 0); }},
  };
}

}  // namespace

TEST(AsFile, EveryKindLoads) {
  const std::vector<u8> b = fixtures::build_autoscene(fixtures::as_every_kind_scene());
  std::string why;
  EXPECT_TRUE(check_autoscene_image(b.data(), b.size(), &why)) << why;
  AsFile f(b.data(), b.size());
  EXPECT_STREQ(f.name(), "every_kind");
  EXPECT_EQ(f.num_tracks(), 12);
  ASSERT_NE(f.point(1), nullptr);
  EXPECT_EQ(f.point(2), nullptr);
}

TEST(AsFile, BadFilesAreRefusedWithAReason) {
  for (const BadCase& c : bad_cases()) {
    const std::vector<u8> b = c.make();
    std::string why;
    EXPECT_FALSE(check_autoscene_image(b.data(), b.size(), &why)) << c.name;
    // An image shorter than the header may be refused without a reason, as the 20 byte case is;
    // all longer ones must name one.
    EXPECT_FALSE(why.empty() && b.size() >= sizeof(ASD_DATA)) << c.name;
  }
}

class AsFilePlay : public SceneTest {};

TEST_F(AsFilePlay, BadFileEndsLikeAFailedRead) {
  for (const BadCase& c : bad_cases()) {
    place_image(ASID_TEST, c.make());
    // The request itself is accepted even for a bad file; the refusal shows in the first pass,
    // which leaves the record inactive with the id in finished.
    ASSERT_TRUE(as_start(&rec, ASID_TEST)) << c.name;
    pass();
    EXPECT_EQ(as_check(&rec), 0) << c.name;
    EXPECT_FALSE(rec.flag & AS_FLAG_ACTIVE) << c.name;
    EXPECT_EQ(rec.finished, ASID_TEST) << c.name;
  }
}

TEST_F(AsFilePlay, MissingFileEndsTheRequest) {
  autoscene_data_table[ASID_TEST].data = "as_none_such.bin";
  ASSERT_TRUE(as_start(&rec, ASID_TEST));
  pass();
  // The end takes two passes: the first leaves the record in the finish state, though as_check
  // answers 0 already, and the second brings it back to idle.
  EXPECT_EQ(rec.stat, AS_STAT_FINISH);
  EXPECT_EQ(as_check(&rec), 0);
  pass();
  EXPECT_EQ(rec.stat, AS_STAT_IDLE);
  EXPECT_EQ(rec.finished, ASID_TEST);
}

TEST_F(AsFilePlay, NoTracksPlaysWithHooksOnly) {
  fixtures::AsSceneSpec s;
  s.end = 30;
  place(ASID_TEST, s);
  install_hooks(ASID_TEST);
  ASSERT_TRUE(as_start(&rec, ASID_TEST));
  pass(29);
  EXPECT_EQ(as_check(&rec), ASID_TEST);
  pass();
  EXPECT_EQ(as_check(&rec), 0);  // the end frame already answers 0
  EXPECT_EQ(hooks.ctrl, 30);
  EXPECT_EQ(hooks.dest, 0);
  // The control hook has run on the end frame too, 30 times in all. The hook that cleans up comes
  // one pass later, so as_check answers 0 before dest has been called.
  pass();
  EXPECT_EQ(hooks.init, 1);
  EXPECT_EQ(hooks.dest, 1);
  EXPECT_EQ(rec.finished, ASID_TEST);
}

TEST_F(AsFilePlay, EveryRecordReachesTheCommandHookInListOrder) {
  place(ASID_TEST, plain_scene(60, {as_cmd(1, 5), as_cmd(1, 99, {7, 8}), as_cmd(3, 0), as_cmd(3, 18)}));
  install_hooks(ASID_TEST);
  as_start(&rec, ASID_TEST);
  pass();
  EXPECT_EQ(hooks.codes, (std::vector<int>{5, 99}));
  pass(2);
  EXPECT_EQ(hooks.codes, (std::vector<int>{5, 99, 0, 18}));
}

TEST_F(AsFilePlay, SoundAndVoiceOnlyWithHeaderBit1) {
  for (uint32_t flags : {0x2u, 0x0u}) {
    fixtures::AsCommand voice = as_cmd(1, ASD_SEQ_VOICE, {0}, 120);
    voice.name = "voice_01";
    place(ASID_TEST, plain_scene(60, {voice}, flags));
    as_start(&rec, ASID_TEST);
    pass();
    // One pass has counted the 120 frames down to 119. Without the flag 0x2 in the header the
    // voice is not started and the count stays 0.
    EXPECT_EQ(rec.voice_frame, flags ? 119 : 0) << flags;
    as_finish(&rec);
  }
}

TEST_F(AsFilePlay, TrackCloseCommandsAndChainIdsFromData) {
  // Frame 1 closes track 1 before its own record of frame 5 is due, so code 3 never shows up in
  // the hook's list. Index 40 names no track and changes nothing, and in frame 4 track 0 closes
  // itself. All four commands still reach the hook.
  fixtures::AsSceneSpec s = plain_scene(60, {as_cmd(1, ASD_SEQ_CLOSE_TRACK, {1}), as_cmd(2, ASD_SEQ_NEXT_SCENE, {77}),
                                             as_cmd(3, ASD_SEQ_CLOSE_TRACK, {40}), as_cmd(4, ASD_SEQ_CLOSE_SELF)});
  s.tracks.push_back(s.tracks[0]);
  s.tracks.back().seq = {as_cmd(5, 3)};
  place(ASID_TEST, s);
  install_hooks(ASID_TEST);
  as_start(&rec, ASID_TEST);
  pass(6);
  EXPECT_FALSE(rec.tracks[0].flag & 1);
  EXPECT_FALSE(rec.tracks[1].flag & 1);
  EXPECT_EQ(rec.next_id, 0);  // 77 names no scene
  EXPECT_EQ(hooks.codes, (std::vector<int>{10, 14, 10, 9}));  // closed track 1 never ran its record
}

// The placeholder scenes' screen filters: each fades in from black at its
// start, out to black at its end and, with a close camera, into that cut;
// nothing flashes white and no black filter comes mid-scene.
TEST(PlaceholderScenes, FadeFromAndToBlackOnlyAtTheirEndsAndTheCloseCut) {
  for (int id = 1; id < ASID_MAX; ++id) {
    const fixtures::AsSceneSpec s = fixtures::as_placeholder_scene(id);
    int fade_in = 0, fade_out = 0;
    for (const fixtures::AsTrackSpec& t : s.tracks)
      for (const fixtures::AsCommand& c : t.seq) {
        if (c.command != ASD_SEQ_FILTER) continue;
        ASSERT_FALSE(c.words.empty()) << id;
        // A filter is drawn for one frame more than its duration, so a record at frame 0 with
        // duration 30 ends at 31; that sum is compared with the scene's end.
        const int type = int(c.words[0]), end = c.frame + c.duration + 1;
        SCOPED_TRACE(testing::Message() << "scene " << id << " filter " << type << " at " << c.frame);
        EXPECT_NE(type, 1) << "white";
        EXPECT_NE(type, 7) << "a white flash";
        EXPECT_NE(type, 8) << "to white";
        EXPECT_NE(type, 3) << "black";
        if (type == 5) {
          ++fade_in;
          EXPECT_EQ(c.frame, 0) << "fades in at the start only";
        }
        if (type == 6) {
          ++fade_out;
          const bool at_end = end == s.end;
          // A fade into the close camera may be complete up to two frames before the cut but not
          // after it, or the new view would begin dark.
          const bool into_cut = end >= fixtures::kAsCloseCameraFrame - 2 && end <= fixtures::kAsCloseCameraFrame;
          EXPECT_TRUE(at_end || into_cut) << "ends at " << end << " of " << s.end;
        }
      }
    EXPECT_EQ(fade_in, 1) << id;
    EXPECT_GE(fade_out, 1) << id;
  }
}

// The object indices the hooks hand to the shadow service, with the scene
// playing at the time; the real service runs behind.
struct ShadowUse {
  int scene, object;
};
std::vector<ShadowUse> shadow_uses;
// The lambda below captures nothing, so it finds the current scene here; the play test sets it
// before as_start, since hooks may ask for shadows from then on.
int playing_scene = 0;
// A copy of the default environment in which just shadow_map is replaced; the replacement notes
// the object and then passes the call on with its result.
AsHookEnv recording_env() {
  AsHookEnv e = as_hook_default_env();
  e.shadow_map = [](ASHD h, int object, bool on, int slot) {
    shadow_uses.push_back({playing_scene, object});
    return as_hook_default_env().shadow_map(h, object, on, slot);
  };
  return e;
}

// The scenes mkrom writes load and play, and every track a hook names is an
// OBJECT track: the objects given shadows and the stage-chosen track the
// take-off scenes close.
TEST_F(AsFilePlay, PlaceholderScenesPlay) {
  reset_as_func_table();  // the scenes' own hooks
  // The take-off scenes close a track by the stage number (of the game a
  // test before may have left): they play at an early one here.
  struct EarlyStage {
    // The member is initialised before the constructor's body runs, so it holds the old stage and
    // not 0. The destructor puts that back also when an ASSERT leaves the test early.
    const int before = get_stage();
    EarlyStage() { set_stage(0); }
    ~EarlyStage() { set_stage(before); }
  } early;
  // It is static because a pointer to it is handed over, which must stay valid for as long as the
  // environment is set, even past an early return.
  static const AsHookEnv env = recording_env();
  set_as_hook_env(&env);
  shadow_uses.clear();
  std::set<int> scenes_with_shadows;
  for (int id = 1; id < ASID_MAX; ++id) {
    playing_scene = id;
    const fixtures::AsSceneSpec s = fixtures::as_placeholder_scene(id);
    std::vector<u8> b = fixtures::build_autoscene(s);
    std::string why;
    ASSERT_TRUE(check_autoscene_image(b.data(), b.size(), &why)) << id << ": " << why;
    place_image(id, b, autoscene_data_table[id].attr);
    ASSERT_TRUE(as_start(&rec, id));
    pass(3);
    EXPECT_EQ(as_check(&rec), id);
    EXPECT_EQ(rec.camera.num_of_data, fixtures::as_placeholder_crew_scene(id) ? 2 : 1) << id;
    EXPECT_NE(rec.time_track, nullptr) << id;
    for (const ShadowUse& u : shadow_uses) {
      // The list grows over all scenes and is not cleared in between, so uses noted for earlier
      // ones are passed over.
      if (u.scene != id) continue;
      scenes_with_shadows.insert(id);
      // A bad index is reported and skipped here, because the check below uses it to index the
      // tracks.
      if (u.object < 0 || size_t(u.object) >= rec.tracks.size()) {
        ADD_FAILURE() << "scene " << id << " object " << u.object << " of " << rec.tracks.size() << " tracks";
        continue;
      }
      EXPECT_EQ(rec.tracks[size_t(u.object)].kind, ASD_TRK_OBJECT) << "scene " << id << " object " << u.object;
    }
    if (id == ASID_A010A010 || id == ASID_A010A020 || id == ASID_A010A030) {
      // The early stages close one track, the aircraft of the other half.
      const size_t closed = id == ASID_A010A030 ? 7 : 6;
      ASSERT_LT(closed, rec.tracks.size()) << id;
      EXPECT_EQ(rec.tracks[closed].kind, ASD_TRK_OBJECT) << id;
      EXPECT_FALSE(rec.tracks[closed].flag & 1) << id << ": the hook's track is closed";
      EXPECT_TRUE(rec.tracks[closed - 1].flag & 1) << id << ": the other stays";
    }
    as_finish(&rec);
  }
  set_as_hook_env(nullptr);
  // The ranking boards, the carrier deck endings and the launch scenes give shadows.
  for (int id : {ASID_R010A010, ASID_R020A010}) EXPECT_EQ(scenes_with_shadows.count(id), 1u) << id;
  EXPECT_GE(scenes_with_shadows.size(), 4u);
  // The hook of this scene closes track 7, so there must be at least eight object tracks.
  EXPECT_GE(fixtures::as_placeholder_object_tracks(ASID_A010A030), 8);
  EXPECT_EQ(fixtures::as_placeholder_scene(ASID_R010A010).end, 2800);
  EXPECT_EQ(fixtures::as_placeholder_scene(ASID_Z030A060).end, 720);
  EXPECT_EQ(fixtures::as_placeholder_scene(ASID_H010A010).tracks[0].name, "ac_p_f14d_l");
}
