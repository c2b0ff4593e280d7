// The placeholder scenes in the running application at 800 x 600, with the
// stage scenes their hooks push (sky and sea): the launch and the fuel
// supply placed at the player's aircraft as the stage director places them,
// and a scene of every other kind. Each keeps pictures under the build tree
// (shots/cutscene/) and is checked for what it must show: what the player
// drew per track kind in that frame (set-piece nodes, aircraft, character
// pieces, the overlay), pixels that a blank or sky-only frame lacks, and
// where things are drawn: each set piece and each figure where its track
// puts it, projected with the scene's camera (its own pixels, found by
// drawing the frame again without it), the figures' feet on the floor, and
// the lock-on overlay's layout, and the marker it draws, on the aircraft it
// marks. The fuel supply flies: its aircraft and tanker where they fly, and
// no floor or crew.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/coord.h"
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
#include "player/aircraft.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "scene/as_func.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "stage/oso.h"
#include "stage/scene.h"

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
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR, {"-svga"})) return;
    ready_ = true;
    init_game_mode_work();
    PlayHarness::begin_game(0, 0);
    entry_task_oso(0);
    entry_task_particle(0);
    entry_task_effect(0);
    entry_task_autoscene(0);
    entry_task_caption(0);
    entry_task_scene(0);  // the sky and the sea
    // The display lists of the resident sets, which the game's loading
    // screens build once the start-up's loads are in.
    for (int f = 0; f < 900 && !(is_objset_available(OBJSET_OBJ) && is_objset_available(OBJSET_ACF14)); ++f)
      PlayHarness::run(1);
    begin_remake_display_list();
    end_remake_display_list();
    // The main mode machine would leave the start-up for its 2D screens,
    // which cover the scenes: it sleeps while they play.
    if (THD m = find_task_tid(TID_MAINMODE)) sleep_task(m, 1 << 20);
    for (int f = 0; f < 900 && !is_scene_prepared(); ++f) PlayHarness::run(1);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    THD t = open_user_task(fourcc("CSCN"), 0, TASK_PRIO_10);
    set_task_func(t, nullptr, nullptr, nullptr, count_disp);
  }
  static void TearDownTestSuite() {
    if (!ready_) return;
    set_rob_draw_hook(nullptr);
    if (THD t = find_task_uid(fourcc("CSCN"))) close_task(t);
    for (int tid : {TID_SCENE, TID_CAPTION, TID_AUTOSCENE, TID_EFFECT, TID_PARTICLE, TID_OSO})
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
  // Plays the scene that plays on to frame `at`.
  bool play_to_frame(const Case& c, float at) {
    const Matrix4f m = player_frame();
    for (int f = 0; f < 2400 && check_autoscene() == c.id && get_autoscene_frame() < at; ++f)
      PlayHarness::run(1, [&](int) {
        if (c.placed && check_autoscene() == c.id) set_autoscene_base_matrix(&m);
      });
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

const Case kCases[] = {
    {ASID_R010A010, "ranking", false}, {ASID_S010A010, "launch", true}, {ASID_Z020A040, "ending", false}};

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
    // Those out of the camera's view are culled (where each is drawn: below).
    EXPECT_GE(d.tree_entries, 3) << "set pieces in view reach the queue";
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

// ---- where things are drawn

// Figures' pieces near one point are left out of the frame while hiding.
struct Hide {
  bool on = false;
  Vector3f at;
} hide;

bool hidden(const Matrix4f& m) {
  const float dx = m.m03 - hide.at.x, dy = m.m13 - hide.at.y, dz = m.m23 - hide.at.z;
  return hide.on && dx * dx + dz * dz < 1.5f * 1.5f && dy > -0.5f && dy < 2.5f;
}
void hiding_put(OBJID id, const Matrix4f& m) {
  if (hidden(m)) return;
  prj_apply_matrix_to_gl(m);
  put_obj(id);
}
void hiding_trnsl(OBJID id, float alpha, bool zwrite, const Matrix4f& m) {
  if (hidden(m)) return;
  prj_apply_matrix_to_gl(m);
  put_obj_trnsl(id, alpha, zwrite);
}
void hiding_blend(OBJID id, const Matrix4f* mtx, int num) {
  if (num > 0 && hidden(mtx[0])) return;
  put_obj_blend(id, mtx, num);
}
const RobDrawHook kHiding = {hiding_put, hiding_trnsl, hiding_blend};

// The same state drawn again, nothing advanced. What a control pass queues
// for one drawing only (the aircraft's lights, the shadows' casters) is in
// the frame's own drawing, not in these; the 2D queue, which only the
// control pass empties, is emptied here.
std::vector<unsigned char> redraw() {
  reset_sprite();
  draw_frame();
  glFinish();
  return fixtures::frame_pixels();
}

int pixel_change(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t i) {
  return std::max({std::abs(a[i] - b[i]), std::abs(a[i + 1] - b[i + 1]), std::abs(a[i + 2] - b[i + 2])});
}
constexpr int kChanged = 12;

// Where two pictures differ: the pixels and their box, in raster terms
// (from the top left); with again (a drawn once more), only where a and
// again agree.
struct Spot {
  int n = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Spot differ(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h,
            const std::vector<unsigned char>* again = nullptr) {
  Spot s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
      if (pixel_change(a, b, i) < kChanged || (again && pixel_change(a, *again, i) >= kChanged)) continue;
      const int ry = h - 1 - y;
      ++s.n;
      s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x);
      s.y0 = std::min(s.y0, ry), s.y1 = std::max(s.y1, ry);
    }
  return s;
}
// Differing pixels within r pixels of a raster point.
int differ_near(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h,
                const Vector3f& p, int r) {
  int n = 0;
  for (int ry = int(p.y) - r; ry <= int(p.y) + r; ++ry)
    for (int x = int(p.x) - r; x <= int(p.x) + r; ++x)
      if (x >= 0 && ry >= 0 && x < w && ry < h)
        n += pixel_change(a, b, (size_t(h - 1 - ry) * size_t(w) + size_t(x)) * 4) >= kChanged ? 1 : 0;
  return n;
}

// A world point through the scene's camera.
Vector3f raster(const AUTOSCN* a, const Vector3f& world) {
  Vector3f r(-1, -1, 0);
  if (push_camera(a->cam_id)) {
    calc_coord_world2raster(world, &r);
    pop_camera();
  }
  return r;
}
bool on_screen(const Vector3f& r, int w, int h) {
  return r.x >= 8 && r.y >= 8 && r.x <= float(w - 8) && r.y <= float(h - 8);
}
Vector3f translation(const Matrix4f& m) { return Vector3f(m.m03, m.m13, m.m23); }
float distance(const Vector3f& a, const Vector3f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The placements of the queue entries that one node of a tree adds, drawn
// alone (none when its model is out of the camera's view).
std::vector<Matrix4f> node_entries(AUTOSCN* a, int track, int node) {
  std::vector<i32> saved;
  for (AS_TRACK& t : a->tracks) {
    saved.push_back(t.flag);
    if (t.id != track) t.flag &= ~1;
  }
  AS_OBJECT* tree = as_track_object(a, track);
  std::vector<u32> flags;
  for (AS_OBJ& n : tree->nodes) {
    flags.push_back(n.file_flags);
    if (int(n.node->id) != node && n.num_of_child == 0) n.file_flags |= 0x400;
  }
  const int before = object.objdata_num;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  push_camera(8);
  disp_object_tracks(a);
  pop_camera();
  glPopMatrix();
  std::vector<Matrix4f> m;
  for (int i = before; i < object.objdata_num; ++i) m.push_back(object.objdata_buf[i].disp_matrix[0]);
  for (size_t i = 0; i < saved.size(); ++i) a->tracks[i].flag = saved[i];
  for (size_t i = 0; i < flags.size(); ++i) tree->nodes[i].file_flags = flags[i];
  refresh_object();
  return m;
}

// The overlay's layout player over the aircraft it marks (track 0's root).
void expect_overlay_on_subject(AUTOSCN* a, const char* name) {
  Matrix4f root;
  ASSERT_TRUE(get_object_matrix(0, 0, &root));
  const Vector3f r = raster(a, translation(root));
  int active = 0;
  for (const AS_TRACK& t : a->tracks) {
    const AS_SPR2D* s = as_track_spr2d(a, t.id);
    if (!s || !(s->flag & 1)) continue;
    ++active;
    const AETW* aw = s->aeth.get();
    ASSERT_NE(aw, nullptr);
    EXPECT_LT(std::hypot(aw->trans.x - r.x, aw->trans.y - r.y), 6.0f)
        << name << " frame " << get_autoscene_frame() << ": overlay at " << aw->trans.x << ", " << aw->trans.y
        << ", the aircraft at " << r.x << ", " << r.y;
  }
  EXPECT_EQ(active, 1) << name;
}

// The marker's own pixels (the frame drawn again without its track, what
// moves on its own left out): one marker's spot round the aircraft's point.
void expect_marker_drawn_on_subject(AUTOSCN* a, const std::vector<unsigned char>& full,
                                    const std::vector<unsigned char>& again, int w, int h) {
  Matrix4f root;
  ASSERT_TRUE(get_object_matrix(0, 0, &root));
  const Vector3f r = raster(a, translation(root));
  AS_TRACK* marker = nullptr;
  for (AS_TRACK& t : a->tracks)
    if (t.kind == ASD_TRK_SPR2D) marker = &t;
  ASSERT_NE(marker, nullptr);
  marker->flag &= ~1;
  const std::vector<unsigned char> without = redraw();
  marker->flag |= 1;
  const Spot spot = differ(full, without, w, h, &again);
  ASSERT_GT(spot.n, 100) << "the marker's pixels";
  EXPECT_NEAR((spot.x0 + spot.x1) / 2.0f, r.x, 4.0f)
      << "the marker over " << spot.x0 << ".." << spot.x1 << ", the aircraft at " << r.x;
  EXPECT_NEAR((spot.y0 + spot.y1) / 2.0f, r.y, 4.0f)
      << "the marker over " << spot.y0 << ".." << spot.y1 << ", the aircraft at " << r.y;
  EXPECT_LT(std::max(spot.x1 - spot.x0, spot.y1 - spot.y0), 48) << "one marker";
}

struct PlaceCase {
  int id;
  const char* name;
  bool placed;
  float floor;  // the floor's height in the world
};
const PlaceCase kPlaceCases[] = {
    {ASID_S010A010, "launch", true, 40 - 1.5f},
    {ASID_H010A010, "take-off", false, fixtures::kAsDeckHeight},
    {ASID_H010A030, "take-off-land", false, 103},
    {ASID_A000A010, "carrier", false, fixtures::kAsDeckHeight},
    {ASID_A000A050, "deck", false, fixtures::kAsDeckHeight},
    {ASID_P010P010, "flight", false, fixtures::kAsDeckHeight},
    {ASID_E010A010, "event", false, fixtures::kAsDeckHeight},
    {ASID_M010A010, "follow", false, fixtures::kAsDeckHeight},
    {ASID_TEST, "test", false, fixtures::kAsDeckHeight},
    {ASID_Z010A010, "ending-1", false, fixtures::kAsDeckHeight},
    {ASID_Z020A040, "ending-deck", false, fixtures::kAsDeckHeight},
    {ASID_Z030A060, "ending-land", false, 103},
    {ASID_R010A010, "ranking", false, fixtures::kAsDeckHeight},
};
// The sea's waves reach this high.
constexpr float kWaveTop = 8;

TEST_F(CutsceneCrew, EachSceneDrawsItsPiecesAndCrewWhereTheyStand) {
  const int w = int(get_screen_width()), h = int(get_screen_height());
  ASSERT_GE(w, 640);
  ASSERT_GE(h, 480);
  for (const PlaceCase& pc : kPlaceCases) {
    SCOPED_TRACE(pc.name);
    const Case c{pc.id, pc.name, pc.placed};
    ASSERT_TRUE(play_to(c, 40)) << "scene " << c.id << " plays to frame 40";
    AUTOSCN* a = get_autoscene_work();
    ASSERT_NE(a, nullptr);
    set_rob_draw_hook(&kHiding);
    PlayHarness::run(1, {}, true);
    ASSERT_TRUE(fixtures::write_bmp(shot_dir() + "/" + c.name + "-placed.bmp", fixtures::frame_pixels(), w, h));
    // Particles (smoke, steam, sprays) are left out of the drawings that
    // follow: they change from one drawing to the next.
    for (int tid : {TID_PARTICLE, TID_EFFECT})
      if (THD t = find_task_tid(tid)) sleep_task(t, 1 << 20);
    redraw();
    const std::vector<unsigned char> full = redraw(), again = redraw();
    expect_marker_drawn_on_subject(a, full, again, w, h);
    // What changes from one drawing of the same state to the next (the
    // sky's and the sea's own motion) is no piece's.
    auto own = [&](const std::vector<unsigned char>& without, const Vector3f& r) {
      return differ_near(full, without, w, h, r, 3) - differ_near(full, again, w, h, r, 3);
    };
    EXPECT_GT(pc.floor, kWaveTop) << "the floor stands above the sea";
    // Set pieces: queued at their nodes' places, each its own, drawn there.
    const int set = fixtures::as_placeholder_set_track(c.id);
    AS_OBJECT* tree = as_track_object(a, set);
    ASSERT_NE(tree, nullptr);
    std::vector<Vector3f> queued;
    int seen = 0;
    for (size_t i = 1; i < tree->nodes.size(); ++i) {
      const int node = int(tree->nodes[i].node->id);
      Matrix4f m;
      ASSERT_TRUE(get_object_matrix(set, node, &m));
      const Vector3f at = translation(m);
      EXPECT_NEAR(at.y, pc.floor, 0.01f) << "piece " << node << " on the floor";
      const Vector3f r = raster(a, Vector3f(at.x, at.y + 0.3f, at.z));
      const std::vector<Matrix4f> entries = node_entries(a, set, node);
      if (!on_screen(r, w, h)) continue;
      ++seen;
      EXPECT_EQ(entries.size(), 1u) << "piece " << node << " in view is queued";
      if (entries.size() == 1) {
        const Vector3f q = translation(entries[0]);
        EXPECT_LT(distance(q, at), 0.01f) << "piece " << node << " queued at " << q.x << ", " << q.y << ", "
                                          << q.z << ", its node at " << at.x << ", " << at.y << ", " << at.z;
        for (const Vector3f& o : queued) EXPECT_GT(distance(o, q), 0.5f) << "two pieces share one matrix";
        queued.push_back(q);
      }
      set_object_node_display(set * 65536 + node, 0);
      const std::vector<unsigned char> without = redraw();
      set_object_node_display(set * 65536 + node, 1);
      const Spot spot = differ(full, without, w, h);
      EXPECT_GT(own(without, r), 0) << "piece " << node << " projected at " << r.x << ", " << r.y << ": drawn over "
                                    << spot.x0 << ".." << spot.x1 << ", " << spot.y0 << ".." << spot.y1 << " ("
                                    << spot.n << " pixels)";
    }
    EXPECT_GE(seen, 3) << "set pieces in view";
    // Crew: feet on the floor, drawn from the feet up where they stand.
    ASSERT_EQ(a->charas.size(), 3u);
    for (const AS_CHARA& ch : a->charas) {
      // Where the figure stands: its motion's ground position in its base matrix.
      Vector3f pos;
      rob_get_pos(ch.robot, &pos);
      Point3f at;
      ch.matrix.transform(Point3f(pos.x, 0, pos.z), &at);
      const Vector3f feet(at.x, at.y, at.z);
      EXPECT_NEAR(feet.y, pc.floor, 0.01f) << "a figure's feet on the floor";
      const Vector3f rf = raster(a, Vector3f(feet.x, feet.y + 0.15f, feet.z)),
                     rh = raster(a, Vector3f(feet.x, feet.y + 1.5f, feet.z));
      ASSERT_TRUE(on_screen(rf, w, h) && on_screen(rh, w, h)) << "figure at " << feet.x << ", " << feet.z;
      hide.on = true;
      hide.at = feet;
      const std::vector<unsigned char> without = redraw();
      hide.on = false;
      const Spot spot = differ(full, without, w, h);
      EXPECT_GT(own(without, rf), 0) << "a figure's feet drawn at " << rf.x << ", " << rf.y << ": it is drawn over "
                                     << spot.x0 << ".." << spot.x1 << ", " << spot.y0 << ".." << spot.y1;
      EXPECT_GT(own(without, rh), 0) << "its body at " << rh.x << ", " << rh.y;
    }
    set_rob_draw_hook(nullptr);
    for (int tid : {TID_PARTICLE, TID_EFFECT})
      if (THD t = find_task_tid(tid)) awake_task(t);
    // The marker over its aircraft under the circling camera, then under the
    // close one.
    expect_overlay_on_subject(a, c.name);
    ASSERT_TRUE(play_to_frame(c, 120));
    expect_overlay_on_subject(a, c.name);
    PlayHarness::run(1, {}, true);
    ASSERT_TRUE(fixtures::write_bmp(shot_dir() + "/" + c.name + "-close.bmp", fixtures::frame_pixels(), w, h));
    finish(c);
  }
}

// The fuel supply in the air: the player's aircraft with its probe out at
// the player's flying height, where the director places the scene, and the
// tanker ahead of it and above, each drawn where it flies; no floor, no set
// pieces, no crew; the marker over the refuelling aircraft.
TEST_F(CutsceneCrew, TheFuelSupplyFliesBehindItsTanker) {
  const int w = int(get_screen_width()), h = int(get_screen_height());
  const Case c{ASID_A010A010, "fuel-supply", true};
  ASSERT_TRUE(play_to(c, 40)) << "scene " << c.id << " plays to frame 40";
  AUTOSCN* a = get_autoscene_work();
  ASSERT_NE(a, nullptr);
  PlayHarness::run(1, {}, true);
  ASSERT_TRUE(fixtures::write_bmp(shot_dir() + "/" + c.name + "-air.bmp", fixtures::frame_pixels(), w, h));
  EXPECT_TRUE(a->charas.empty()) << "no crew in the air";
  std::vector<int> flying;
  for (const AS_TRACK& t : a->tracks) {
    const AS_OBJECT* o = t.kind == ASD_TRK_OBJECT && (t.flag & 1) ? as_track_object(a, t.id) : nullptr;
    if (!o) continue;
    if (o->flags & AS_OBJ_HAS_AIRCRAFT)
      flying.push_back(t.id);
    else
      EXPECT_EQ(model_nodes_of(*o, 0), 0) << "track " << t.id << " draws a floor or a set piece";
  }
  ASSERT_EQ(flying.size(), 2u) << "the refuelling aircraft and the tanker that its stage shows";
  const AirCraft* refuel = get_aircraft(as_track_object(a, flying[0])->achd);
  const AirCraft* tanker = get_aircraft(as_track_object(a, flying[1])->achd);
  ASSERT_TRUE(refuel && tanker);
  EXPECT_EQ(refuel->acid, ACID_F14D) << "machine 0's aircraft";
  EXPECT_EQ(refuel->acptn, ACPTN_REFUEL) << "its probe out";
  EXPECT_EQ(tanker->acid, ACID_KC10A);
  Matrix4f mr, mt;
  ASSERT_TRUE(get_object_matrix(flying[0], 0, &mr));
  ASSERT_TRUE(get_object_matrix(flying[1], 0, &mt));
  EXPECT_NEAR(mr.m13, player_frame().m13, 0.01f) << "at the player's flying height";
  // The tanker in the refuelling aircraft's own axes: ahead (-z) and above.
  Vector3f d = translation(mt);
  d -= translation(mr);
  const float ax = mr.m00 * d.x + mr.m10 * d.y + mr.m20 * d.z,
              ay = mr.m01 * d.x + mr.m11 * d.y + mr.m21 * d.z,
              az = mr.m02 * d.x + mr.m12 * d.y + mr.m22 * d.z;
  EXPECT_GT(ay, 5.0f) << "above";
  EXPECT_LT(az, -20.0f) << "ahead";
  EXPECT_LT(std::fabs(ax), 1.0f);
  // Each drawn where it flies: its own pixels around its projected root,
  // beyond the marker's disc over the refuelling aircraft.
  for (int tid : {TID_PARTICLE, TID_EFFECT})
    if (THD t = find_task_tid(tid)) sleep_task(t, 1 << 20);
  redraw();
  const std::vector<unsigned char> full = redraw(), again = redraw();
  for (int track : flying) {
    Matrix4f m;
    ASSERT_TRUE(get_object_matrix(track, 0, &m));
    const Vector3f r = raster(a, translation(m));
    ASSERT_TRUE(on_screen(r, w, h)) << "track " << track << " at " << r.x << ", " << r.y;
    a->tracks[size_t(track)].flag &= ~1;
    const std::vector<unsigned char> without = redraw();
    a->tracks[size_t(track)].flag |= 1;
    EXPECT_GT(differ_near(full, without, w, h, r, 24) - differ_near(full, again, w, h, r, 24), 20)
        << "track " << track << " drawn at " << r.x << ", " << r.y;
  }
  for (int tid : {TID_PARTICLE, TID_EFFECT})
    if (THD t = find_task_tid(tid)) awake_task(t);
  expect_overlay_on_subject(a, c.name);
  ASSERT_TRUE(play_to_frame(c, 120));
  expect_overlay_on_subject(a, c.name);
  finish(c);
}

// The ending's hook model is queued at the hook's own matrix (the scene's
// origin), whatever GL's model-view held before the hook drew (it is seen
// from a view of its own: the scene's close camera has it just off screen).
TEST_F(CutsceneCrew, TheEndingHooksModelIsQueuedAtItsOwnMatrix) {
  const Case c{ASID_Z020A010, "ending-hook", false};
  ASSERT_TRUE(play_to(c, 400)) << "the hook draws from frame 361";
  AUTOSCN* a = get_autoscene_work();
  ASSERT_NE(a, nullptr);
  const AsHookFunc disp = find_as_func(c.id, AS_FUNC_DISP);
  ASSERT_NE(disp, nullptr);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Matrix4f left;  // what a drawing before the hook left in GL
  left.setIdentity();
  left.mul_translate(3, 2, 1);
  prj_apply_matrix_to_gl(left);
  // A view 20 in front of the scene's origin, so the model is not culled.
  const Matrix4f view = *get_disp_camera_matrix(nullptr);
  get_disp_camera_matrix(nullptr)->setIdentity();
  get_disp_camera_matrix(nullptr)->mul_translate(0, 0, -20);
  const int before = object.objdata_num;
  disp(a->handle);
  *get_disp_camera_matrix(nullptr) = view;
  glPopMatrix();
  ASSERT_EQ(object.objdata_num - before, 1) << "the hook queues its model";
  const Matrix4f& m = object.objdata_buf[before].disp_matrix[0];
  Matrix4f id;
  id.setIdentity();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR((&m.m00)[r * 4 + k], (&id.m00)[r * 4 + k], 1e-5f) << "row " << r << " column " << k;
  refresh_object();
  finish(c);
}

}  // namespace
