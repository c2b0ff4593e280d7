// The crew scenes of the placeholder data in the running application: the
// launch and the fuel supply placed at the player's aircraft as the stage
// director places them, an ending and the ranking scene. Each keeps a
// picture under the build tree (shots/cutscene/) and is checked for what it
// must show: what the player drew per track kind in that frame (set-piece
// nodes, aircraft, character pieces, the overlay), the characters standing
// in the placed frame, and pixels that a blank or sky-only frame lacks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/motion.h"
#include "camera/motion_handle.h"
#include "chara/rob.h"
#include "core/matrix.h"
#include "core/screen.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "fixtures/as_builder.h"
#include "fixtures/as_models.h"
#include "fixtures/game_window.h"
#include "fixtures/motion_builder.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "stage/oso.h"

namespace {

using fixtures::PlayHarness;

// ---- what the characters queued, through the draw hook, still drawn

struct RobCount {
  int pieces = 0;  // body pieces and hands of set 33, the flat shadow apart
} rob_count;

void count_put(OBJID id, const Matrix4f& m) {
  if ((u32(id) & 0xFFFF) != 0) ++rob_count.pieces;
  prj_apply_matrix_to_gl(m);
  put_obj(id);
}
void count_trnsl(OBJID id, float alpha, bool zwrite, const Matrix4f& m) {
  ++rob_count.pieces;
  prj_apply_matrix_to_gl(m);
  put_obj_trnsl(id, alpha, zwrite);
}
void count_blend(OBJID id, const Matrix4f* mtx, int num) {
  ++rob_count.pieces;
  put_obj_blend(id, mtx, num);
}
const RobDrawHook kCounting = {count_put, count_trnsl, count_blend};

// ---- per track kind, what the scene's display pass queues

struct Drawn {
  int tree_entries = 0;      // queue entries of the OBJECT tracks drawn as node trees
  int model_nodes = 0;       // visible, shown nodes of those trees with a model
  int aircraft_entries = 0;  // queue entries of the OBJECT tracks drawn as aircraft
  int aircraft = 0;
  int chara_pieces = 0;  // pieces the characters queued in the frame just drawn
  int charas_shown = 0;
  int overlay_sprites = 0;  // sprites of the SPR2D tracks
  int overlays_active = 0;
};

int model_nodes_of(const AS_OBJECT& o, size_t i) {
  const AS_OBJ& n = o.nodes[i];
  if (!(n.file_flags & 0x200)) return 0;
  int c = n.object != -1 && !(n.file_flags & 0x400) ? 1 : 0;
  for (i32 k = 0; k < n.num_of_child; ++k) c += model_nodes_of(o, size_t(n.children + k));
  return c;
}

// Queue entries the OBJECT tracks of one sort (aircraft or trees) add when
// drawn again in the display phase, the camera of the frame in place.
int entries_of(AUTOSCN* a, bool aircraft) {
  std::vector<i32> saved;
  for (AS_TRACK& t : a->tracks) {
    saved.push_back(t.flag);
    const AS_OBJECT* o = t.kind == ASD_TRK_OBJECT ? as_track_object(a, t.id) : nullptr;
    if (o && ((o->flags & AS_OBJ_HAS_AIRCRAFT) != 0) != aircraft) t.flag &= ~1;
  }
  const int before = object.objdata_num;
  disp_object_tracks(a);
  const int n = object.objdata_num - before;
  for (size_t i = 0; i < saved.size(); ++i) a->tracks[i].flag = saved[i];
  return n;
}

Drawn count_drawn(AUTOSCN* a) {
  Drawn d;
  d.tree_entries = entries_of(a, false);
  d.aircraft_entries = entries_of(a, true);
  for (const AS_TRACK& t : a->tracks) {
    if (!(t.flag & 1)) continue;
    if (const AS_OBJECT* o = t.kind == ASD_TRK_OBJECT ? as_track_object(a, t.id) : nullptr) {
      if (o->flags & AS_OBJ_HAS_AIRCRAFT) ++d.aircraft;
      else if (!(o->flags & AS_OBJ_NO_DISP)) d.model_nodes += model_nodes_of(*o, 0);
    }
    if (t.kind == ASD_TRK_SPR2D) {
      const AS_SPR2D* s = as_track_spr2d(a, t.id);
      if (s && (s->flag & 1)) ++d.overlays_active;
    }
  }
  for (const AS_CHARA& c : a->charas) d.charas_shown += (c.flags & 1) && c.robot ? 1 : 0;
  const int before = get_sprite_count();
  disp_spr2d_tracks(a);
  d.overlay_sprites = get_sprite_count() - before;
  return d;
}

// A task drawing after the player counts in the frame when asked.
bool count_now = false;
Drawn drawn;
void count_disp(void*) {
  if (!count_now) return;
  if (AUTOSCN* a = get_autoscene_work()) drawn = count_drawn(a);
  count_now = false;
}

// ---- pixels

struct Look {
  int warm = 0;     // red well above blue: crew, skin, tractor, cart, cones
  int sky = 0;      // blue well above red
  int colours = 0;  // distinct colours at 4 bits a channel
  int total = 0;
};

Look look_at(const std::vector<unsigned char>& px) {
  Look l;
  std::vector<bool> seen(4096, false);
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const int r = px[i], g = px[i + 1], b = px[i + 2];
    ++l.total;
    if (r > b + 60 && r > 110) ++l.warm;
    if (b > r + 30) ++l.sky;
    const int key = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    if (!seen[size_t(key)]) {
      seen[size_t(key)] = true;
      ++l.colours;
    }
  }
  return l;
}

// What a frame must show to pass as a crew scene: a blank frame has one
// colour and no warm pixel, a sky-only frame is blue over most of it.
void expect_shows_crew(const Look& l, const char* name) {
  EXPECT_GE(l.warm, l.total / 800) << name << ": crew and set pieces in warm colours";
  EXPECT_LT(double(l.sky), 0.9 * double(l.total)) << name << ": not only sky";
  EXPECT_GE(l.colours, 40) << name << ": not a blank frame";
}

TEST(CutsceneCrewLooks, BlankAndSkyOnlyFramesFail) {
  const int n = 640 * 360;
  std::vector<unsigned char> blank(size_t(n) * 4, 0), sky(size_t(n) * 4, 0);
  for (int i = 0; i < n; ++i) {
    sky[size_t(i) * 4 + 0] = u8(80 + i % 40);
    sky[size_t(i) * 4 + 1] = u8(130 + i % 50);
    sky[size_t(i) * 4 + 2] = u8(200 + i % 55);
  }
  for (const auto* px : {&blank, &sky}) {
    const Look l = look_at(*px);
    EXPECT_TRUE(l.warm < l.total / 800 || double(l.sky) >= 0.9 * double(l.total) || l.colours < 40);
  }
}

// ---- the run

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/cutscene"; }

// Where the director places the launch and fuel-supply scenes: at the
// player's aircraft, turned to its heading.
Matrix4f player_frame() {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(320, 40, -540);
  m.mul_rotate_y(0.7f);
  return m;
}

struct Case {
  int id;
  const char* name;
  bool placed;  // placed at the player's aircraft every frame
};

class CutsceneCrew : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) return;
    ready_ = true;
    init_game_mode_work();
    PlayHarness::begin_game(0, 0);
    entry_task_oso(0);
    entry_task_particle(0);
    entry_task_effect(0);
    entry_task_autoscene(0);
    entry_task_caption(0);
    // The display lists of the resident sets, which the game's loading
    // screens build once the start-up's loads are in.
    for (int f = 0; f < 900 && !(is_objset_available(OBJSET_OBJ) && is_objset_available(OBJSET_ACF14)); ++f)
      PlayHarness::run(1);
    begin_remake_display_list();
    end_remake_display_list();
    // The main mode machine would leave the start-up for its 2D screens,
    // which cover the scenes: it sleeps while they play.
    if (THD m = find_task_tid(TID_MAINMODE)) sleep_task(m, 1 << 20);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    THD t = open_user_task(fourcc("CSCN"), 0, TASK_PRIO_10);
    set_task_func(t, nullptr, nullptr, nullptr, count_disp);
  }
  static void TearDownTestSuite() {
    if (!ready_) return;
    set_rob_draw_hook(nullptr);
    if (THD t = find_task_uid(fourcc("CSCN"))) close_task(t);
    for (int tid : {TID_CAPTION, TID_AUTOSCENE, TID_EFFECT, TID_PARTICLE, TID_OSO})
      if (THD t = find_task_tid(tid)) close_task(t);
    PlayHarness::end_game();
    if (THD m = find_task_tid(TID_MAINMODE)) awake_task(m);
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs a display (xvfb-run)";
  }
  // Plays the scene to frame `at`, the placement kept every frame when asked.
  bool play_to(const Case& c, float at, bool stage_display = false) {
    if (!start_autoscene(c.id)) return false;
    if (stage_display) enable_autoscene_stage_display(1);
    const Matrix4f m = player_frame();
    auto place = [&](int) {
      if (c.placed && check_autoscene() == c.id) set_autoscene_base_matrix(&m);
    };
    for (int f = 0; f < 2400 && get_autoscene_frame() < at; ++f) PlayHarness::run(1, place);
    return check_autoscene() == c.id && get_autoscene_frame() >= at;
  }
  void finish(const Case& c) {
    finish_autoscene();
    PlayHarness::run(2);
    EXPECT_NE(check_autoscene(), c.id);
  }
  static bool ready_;
};
bool CutsceneCrew::ready_ = false;

const Case kCases[] = {{ASID_R010A010, "ranking", false},
                       {ASID_S010A010, "launch", true},
                       {ASID_A010A010, "fuel-supply", true},
                       {ASID_Z020A040, "ending", false}};

TEST_F(CutsceneCrew, EachSceneShowsCrewSetPiecesAndOverlay) {
  set_rob_draw_hook(&kCounting);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(play_to(c, 200)) << "scene " << c.id << " plays to frame 200";
    AUTOSCN* a = get_autoscene_work();
    ASSERT_NE(a, nullptr);
    // One drawn frame counts, the next is kept.
    rob_count = RobCount{};
    count_now = true;
    PlayHarness::run(1, {}, true);
    ASSERT_FALSE(count_now) << "the counting task drew";
    Drawn d = drawn;
    d.chara_pieces = rob_count.pieces;
    const std::string path = shot_dir() + "/" + c.name + ".bmp";
    ASSERT_TRUE(PlayHarness::screenshot(path)) << path;
    const Look l = look_at(fixtures::frame_pixels());
    std::printf("%-12s trees %d entries for %d model nodes, aircraft %d (%d entries), characters %d (%d pieces), "
                "overlays %d (%d sprites); warm %d sky %d colours %d of %d\n",
                c.name, d.tree_entries, d.model_nodes, d.aircraft, d.aircraft_entries, d.charas_shown,
                d.chara_pieces, d.overlays_active, d.overlay_sprites, l.warm, l.sky, l.colours, l.total);
    EXPECT_GE(d.model_nodes, 3) << "set pieces";
    EXPECT_GE(d.tree_entries, d.model_nodes) << "every set piece reaches the queue";
    EXPECT_GE(d.aircraft, 1) << "the subject aircraft";
    EXPECT_GT(d.aircraft_entries, 0);
    EXPECT_EQ(d.charas_shown, 3);
    EXPECT_GE(d.chara_pieces, 3 * 16) << "three figures of sixteen pieces at least";
    EXPECT_EQ(d.overlays_active, 1);
    EXPECT_GT(d.overlay_sprites, 0) << "the lock-on overlay";
    // Light: a cut-scene adds no more than a few hundred queue entries.
    EXPECT_LT(d.tree_entries + d.aircraft_entries + d.chara_pieces, 600);
    expect_shows_crew(l, c.name);
    if (c.placed) {
      // The crew stand in the player's frame: within a few units of its origin.
      const Matrix4f m = player_frame();
      for (const AS_CHARA& ch : a->charas) {
        const float dx = ch.matrix.m03 - m.m03, dy = ch.matrix.m13 - m.m13, dz = ch.matrix.m23 - m.m23;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 20.f) << "a character beside the player's aircraft";
      }
    }
    finish(c);
  }
  set_rob_draw_hook(nullptr);
}

// Stage-object records load their sets at the start and free them at the
// finish when the stage display is switched on with the request.
TEST_F(CutsceneCrew, StageObjectSetsHeldWhileTheScenePlays) {
  const Case& c = kCases[0];
  const int before = get_objset_info(OBJSET_OBJ)->reference;
  ASSERT_TRUE(play_to(c, 10, true));
  AUTOSCN* a = get_autoscene_work();
  ASSERT_EQ(a->stage.size(), 2u);
  for (const AS_STAGE& s : a->stage) {
    EXPECT_EQ(int(s.obj_id >> 16), OBJSET_OBJ);
    EXPECT_TRUE(s.loaded);
  }
  EXPECT_EQ(get_objset_info(OBJSET_OBJ)->reference, before + 2);
  finish(c);
  EXPECT_EQ(get_objset_info(OBJSET_OBJ)->reference, before);
}

// The characters' motions with the placeholder figure's motion heads
// installed: both layers play the track's motion, the heads' sound cues come
// at their frames and an end-up request stops the wave at its end-up frame.
TEST_F(CutsceneCrew, CharactersRunTheirMotionHeads) {
  set_mothead_list(fixtures::mot_man_motheads());
  const Case& c = kCases[1];  // the launch: a wave and a walk
  ASSERT_TRUE(play_to(c, 2));
  AUTOSCN* a = get_autoscene_work();
  ROB* wave = nullptr;
  ROB* walk = nullptr;
  for (const AS_CHARA& ch : a->charas) {
    if (ch.mot_id == get_motid("wave")) wave = ch.robot;
    if (ch.mot_id == get_motid("walk")) walk = ch.robot;
  }
  ASSERT_NE(wave, nullptr);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(rob_get_motion_no_lower(wave), get_motid("wave"));
  EXPECT_EQ(rob_get_motion_no_upper(wave), get_motid("wave"));
  rob_req_mot_endup(wave);
  std::vector<int> wave_se, walk_se;
  const Matrix4f m = player_frame();
  for (int f = 0; f < 600 && get_autoscene_frame() < 100; ++f)
    PlayHarness::run(1, [&](int) {
      set_autoscene_base_matrix(&m);
      if (rob_get_motd_se(wave) >= 0) wave_se.push_back(rob_get_motd_se(wave));
      if (rob_get_motd_se(walk) >= 0) walk_se.push_back(rob_get_motd_se(walk));
    });
  EXPECT_EQ(wave_se, std::vector<int>{fixtures::kMotManWaveSe}) << "the wave's cue, once";
  ASSERT_FALSE(walk_se.empty()) << "the walk's step cues";
  EXPECT_EQ(walk_se[0], fixtures::kMotManStepSe);
  EXPECT_NEAR(rob_get_motion_frame(wave), float(fixtures::kMotManWaveEndup), 1.0f)
      << "held at its end-up frame, short of the track's last frame 59";
  finish(c);
  set_mothead_list(nullptr);
}

}  // namespace
