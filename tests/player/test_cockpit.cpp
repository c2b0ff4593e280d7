// The cockpit display: the slot machines, the sprites and the rival's tag
// geometry over the placeholder layout set.
#include <cmath>

#include "cockpit_env.h"
#include "mode/mode.h"
#include "player/aircraft.h"
#include "player/cockpit_sprites.h"
#include "render/sprite.h"
#include "stage/field_env.h"

namespace {

using Cockpit = CockpitEnv;

TEST(CockpitTables, TheSpeedGaugeFrame) {
  const struct {
    float s;
    int stat;
    float frame;
  } rows[] = {
      {-1.0f, PLY_STAT_INPUT, 0.0f},        {0.0f, PLY_STAT_INPUT, 50.0f},
      {0.3f, PLY_STAT_INPUT, 70.0f},        {1.0f, PLY_STAT_INPUT, 100.0f},
      {0.15f, PLY_STAT_INPUT, 60.0f},       {-0.5f, PLY_STAT_INPUT, 22.5f},  // x 0.9 when negative
      {-0.5f, PLY_STAT_CRASH, 25.0f},       {-0.5f, PLY_STAT_ENTRY, 25.0f},
      {-0.5f, PLY_STAT_AUTO, 25.0f},        {-0.5f, PLY_STAT_HIT, 22.5f},
  };
  for (const auto& c : rows)
    EXPECT_NEAR(calc_info_spd_gauge_frame(c.s, c.stat), c.frame, 1e-4f) << c.s << " in state " << c.stat;
}

TEST(CockpitTables, OutOfRangeMachinesAndColoursTakeTheClampedEntries) {
  EXPECT_STREQ(get_rival_stat_layer(0, 0), "ac_01a");
  EXPECT_STREQ(get_rival_stat_layer(1, 2), "ac_03b");
  EXPECT_STREQ(get_rival_stat_layer(2, 3), "ac_02d");
  EXPECT_STREQ(get_rival_stat_layer(2, 4), "ac_02d") << "colour 4 is stored but has no entry";
  EXPECT_STREQ(get_rival_stat_layer(9, -1), "ac_02a");
  EXPECT_STREQ(get_rival_stat_layer(-3, 7), "ac_01d");
  EXPECT_EQ(get_ac_icon_sprite(0, 1), 131476u);
  EXPECT_EQ(get_ac_icon_sprite(2, 4), 131485u);
  EXPECT_EQ(get_ac_icon_sprite(5, -2), 131482u);
}

TEST_F(Cockpit, TheVitalDisplayFallsByThreeAndRisesByFive) {
  p->vital_disp = 50;
  p->vital = 40;
  ctrl_player_information(p);
  EXPECT_EQ(p->vital_disp, 47);
  for (int i = 0; i < 5; ++i) ctrl_player_information(p);
  EXPECT_EQ(p->vital_disp, 40);
  p->vital = 52;
  ctrl_player_information(p);
  EXPECT_EQ(p->vital_disp, 45);
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(p->vital_disp, 52);
}

TEST_F(Cockpit, TheLowVitalLightPlaysItsLevelAndGoesAboveThirtyPercent) {
  const struct {
    int vital;
    int step;
    const char* segment;
  } rows[] = {{25, 11, "dam_lig01_01s"}, {15, 21, "dam_lig01_02s"}, {5, 31, "dam_lig01_03s"},
              {20, 21, "dam_lig01_02s"}, {30, 11, "dam_lig01_01s"}, {31, 0, ""}};
  p->vital_max = 100;
  PlayerInfo2D& s = p->info2d[PLY_INFO_DAM_LIGHT];
  for (const auto& c : rows) {
    p->vital = p->vital_disp = c.vital;
    ctrl_player_info_dam_light(p);
    EXPECT_EQ(s.step, c.step) << c.vital;
    EXPECT_EQ(s.aeth.is_active(), c.step != 0) << c.vital;
    EXPECT_EQ(segment(s), c.segment) << c.vital;
  }
}

TEST_F(Cockpit, AnUnchangedLevelKeepsTheRunningLayout) {
  p->vital_max = 100;
  p->vital_disp = 25;
  PlayerInfo2D& s = p->info2d[PLY_INFO_DAM_LIGHT];
  ctrl_player_info_dam_light(p);
  const u32 h = s.aeth.handle;
  p->vital_disp = 22;
  ctrl_player_info_dam_light(p);
  EXPECT_EQ(s.aeth.handle, h);
}

// Sprites of the lives row queued at priority 3.
std::vector<u32> lives_row() {
  std::vector<u32> ids;
  for (int i = 0; i < get_sprite_queue_size(3); ++i) {
    const SprArgs& a = get_sprite_queue_entry(3, i)->args;
    const Vector3f r = cockpit_raster_from_screen(a.trans);
    if (r.y > 420.0f && r.y < 430.0f) ids.push_back(a.id);
  }
  return ids;
}

TEST_F(Cockpit, LivesShowAsIconsOrAsIconCrossAndCount) {
  p->plane_id = ACID_F15E;
  p->machine_color = 2;
  const u32 icon = cockpit_spr::kAcIcon[4 + 2];
  const struct {
    int remains;
    std::vector<u32> ids;
  } rows[] = {{5, {icon, cockpit_spr::kCross, cockpit_spr::kNumB[4]}},
              {4, {icon, cockpit_spr::kCross, cockpit_spr::kNumB[3]}},
              {3, {icon, icon}},
              {2, {icon}},
              {1, {}},
              {0, {}}};
  for (const auto& c : rows) {
    reset_sprite();
    p->remains = c.remains;
    disp_player_information(p);
    EXPECT_EQ(lives_row(), c.ids) << c.remains << " lives";
  }
}

TEST_F(Cockpit, ThePlateAndTheVitalPercentageAreDrawnWithTheLayoutsUnlessDisabled) {
  reset_sprite();
  p->plane_id = ACID_FA18E;
  p->vital_max = 100;
  p->vital_disp = 72;
  disp_player_information(p);
  std::vector<u32> ids;
  for (int i = 0; i < get_sprite_queue_size(3); ++i) ids.push_back(get_sprite_queue_entry(3, i)->args.id);
  EXPECT_EQ(ids[0], 131488u);
  EXPECT_EQ(ids[1], 131488u + 310u);
  // Right-aligned: the ones first at the anchor, then the tens to the left.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[ids.size() - 2], cockpit_spr::kNumA[2]);
  EXPECT_EQ(ids[ids.size() - 1], cockpit_spr::kNumA[7]);
  reset_sprite();
  p->info_dis_level = 1;
  disp_player_information(p);
  EXPECT_EQ(get_sprite_queue_size(3), 0);
}

// The demo play (main mode 12) flies the seat without its cockpit; any other
// mode draws it with the aircraft.
TEST_F(Cockpit, TheDemoModeDrawsTheAircraftWithoutTheCockpit) {
  p->plane_id = ACID_FA18E;
  p->vital_max = 100;
  p->vital_disp = 72;
  p->flag.current = 1;
  for (int mode : {MAIN_MODE_GAME, MAIN_MODE_DEMO, MAIN_MODE_ADVERTISE}) {
    SCOPED_TRACE(mode);
    get_main_mode_work()->mode = mode;
    reset_sprite();
    disp_game_player(p);
    const bool plate = get_sprite_queue_size(3) > 0 && get_sprite_queue_entry(3, 0)->args.id == 131488u;
    EXPECT_EQ(plate, mode != MAIN_MODE_DEMO);
  }
  get_main_mode_work()->mode = 0;
}

TEST_F(Cockpit, TheKalderLightFollowsTheGaugeAndTheMode) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_KDX_LIGHT];
  p->kalder_power = 0.5f;
  for (int i = 0; i < 3; ++i) ctrl_player_information(p);
  EXPECT_EQ(s.step, 2);
  EXPECT_EQ(segment(s), "nor_neu_s");
  EXPECT_FLOAT_EQ(p->kdx_scl, 1.0f);
  get_sound_work()->se_req_count = 0;
  p->kalder_power = 1.0f;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "m_sta_s");
  EXPECT_EQ(requests(SE_PLY_KDX_READY), 1);
  float top = 1.0f;
  for (int i = 0; i < 100 && s.step != 6; ++i) {
    ctrl_player_information(p);
    top = std::max(top, p->kdx_scl);
    EXPECT_GE(p->kdx_scl, 1.0f);
    EXPECT_LE(p->kdx_scl, 3.0f);
  }
  EXPECT_EQ(s.step, 6);
  EXPECT_FLOAT_EQ(p->kdx_scl, 3.0f);
  EXPECT_EQ(segment(s), "m_neu_s");
  // The mode: its start, its loop, and its end.
  p->flag.kalder = 1;
  p->kalder_power = 0.6f;
  for (int i = 0; i < 100 && s.step != 10; ++i) ctrl_player_information(p);
  EXPECT_EQ(s.step, 10);
  EXPECT_EQ(segment(s), "c_neu_s");
  p->flag.kalder = 0;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "c_end_s");
  for (int i = 0; i < 100 && s.step != 2; ++i) ctrl_player_information(p);
  EXPECT_EQ(s.step, 2);
  EXPECT_FLOAT_EQ(p->kdx_scl, 1.0f);
}

TEST_F(Cockpit, TheKalderGaugeBarIsScaledByTheGauge) {
  PlayerInfo2D& g = p->info2d[PLY_INFO_KDX_GAUGE];
  p->kalder_power = 0.25f;
  ctrl_player_information(p);
  AETPARAM prm;
  ASSERT_TRUE(g.aeth.get_param(&prm));
  const Vector3f u = cockpit_raster_scale();
  EXPECT_NEAR(prm.args.scale.x, 0.25f * u.x, 1e-5f);
  EXPECT_NEAR(prm.args.scale.y, p->kdx_scl * u.y, 1e-5f);
  const Vector3f at = cockpit_raster_from_screen(prm.args.trans);
  EXPECT_NEAR(at.x, 86.0f, 1e-3f);
  EXPECT_NEAR(at.y, 447.0f, 1e-3f);
  EXPECT_EQ(g.step, 2);
  p->kalder_power = 1.0f;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(g.step, 4);
}

TEST_F(Cockpit, TheWingFrameRunsTheKalderSegmentsAndBack) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_WING];
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "wing_neu_s");
  p->flag.kalder = 1;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "wing_bst_sta_s");
  p->flag.kalder = 0;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "wing_bst_end_s");
  for (int i = 0; i < 60 && s.step != 2; ++i) ctrl_player_information(p);
  EXPECT_EQ(segment(s), "wing_neu_s");
}

TEST_F(Cockpit, TheSpeedGaugeShowsItsFrameOnTheLayerOfTheMode) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_SPD_GAUGE];
  p->speed_ratio = 0.3f;
  ctrl_player_information(p);
  ASSERT_NE(s.aeth.layer(), nullptr);
  EXPECT_STREQ(aet_getLayerName(s.aeth.layer()), "gauge");
  p->flag.kalder = 1;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_STREQ(aet_getLayerName(s.aeth.layer()), "gauge_f");
}

TEST_F(Cockpit, TheBoostFlashStartsLoopsAndEndsWithItsTrigger) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_SPD_LIGHT];
  ctrl_player_information(p);
  EXPECT_FALSE(s.aeth.is_active());
  p->flag.boost = 1;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "sta_s");
  for (int i = 0; i < 40 && s.step != 5; ++i) ctrl_player_information(p);
  EXPECT_EQ(segment(s), "neu_s");
  p->flag.boost = 0;
  ctrl_player_information(p);
  ctrl_player_information(p);
  EXPECT_EQ(segment(s), "end_s");
  for (int i = 0; i < 40 && s.step != 0; ++i) ctrl_player_information(p);
  EXPECT_EQ(s.step, 0);
  EXPECT_FALSE(s.aeth.is_active());
}

TEST_F(Cockpit, TheSeatBadgeShowsOnlyInALinkedGameAndOnlyOnce) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_PID_NUM];
  ctrl_player_information(p);
  EXPECT_FALSE(s.aeth.is_active());
  set_game_link_enable(true);
  ctrl_player_information(p);
  ASSERT_TRUE(s.aeth.is_active());
  EXPECT_STREQ(aet_getLayerName(s.aeth.layer()), "p1");
  const u32 h = s.aeth.handle;
  ctrl_player_information(p);
  EXPECT_EQ(s.aeth.handle, h);
  set_game_link_enable(false);
}

TEST_F(Cockpit, TheVitalGaugeStandsAtTheDisplayedPercentage) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_VITAL];
  p->vital_max = 80;
  p->vital = p->vital_disp = 20;
  for (int i = 0; i < 3; ++i) {
    ctrl_player_information(p);
    EXPECT_FLOAT_EQ(s.aeth.get_frame(), 25.0f) << "frame " << i;
  }
}

// ---- The rival's tag geometry (640 x 480 raster).

TEST(RivalTag, Geometry) {
  const float kPi = 3.14159265f;
  const struct {
    const char* what;
    Vector3f r;
    bool behind;
    float z;
    Vector3f tag;
    float rot;
    float z_rate;
  } rows[] = {
      {"inside the box", {320, 300, 0}, false, 0, {320, 270, 0}, 0, 0},
      {"past the right edge", {700, 270, 0}, false, 0, {600, 240, 0}, -std::atan2(100.0f, 30.0f), 0},
      {"past the left edge", {-60, 270, 0}, false, 0, {40, 240, 0}, std::atan2(100.0f, 30.0f), 0},
      {"past the top", {320, 20, 0}, false, 0, {320, 40, 0}, kPi, 0},
      {"past the bottom", {320, 520, 0}, false, 0, {320, 440, 0}, 0, 0},
      {"behind the camera, mirrored", {320, 700, 0}, true, 0, {320, 40, 0}, kPi, 0},
      {"50 behind", {320, 300, 0}, false, 50, {320, 440, 0}, 0, 0.5f},
      {"150 behind", {320, 300, 0}, false, 150, {320, 440, 0}, 0, 0.0f},
      {"10 behind stays free", {320, 300, 0}, false, 10, {320, 270, 0}, 0, 0.0f},
  };
  for (const auto& c : rows) {
    const RivalTagPlace t = calc_rival_tag_place(c.r, c.behind, c.z);
    EXPECT_NEAR(t.tag.x, c.tag.x, 1e-3f) << c.what;
    EXPECT_NEAR(t.tag.y, c.tag.y, 1e-3f) << c.what;
    EXPECT_NEAR(t.ar_rot, c.rot, 1e-4f) << c.what;
    EXPECT_NEAR(t.z_rate, c.z_rate, 1e-5f) << c.what;
  }
}

TEST(RivalTag, FarBehindTheRivalPointsBelowTheCentre) {
  // More than 22 behind: the raised tag goes to the screen box, the rival's
  // point to the outer box, and its x to 730 since the tag met a side edge
  // from inside.
  const RivalTagPlace t = calc_rival_tag_place(Vector3f(400, 250, 0), false, 40);
  const float raise = 30.0f + 15.0f * 0.6f;
  EXPECT_NEAR(t.z_rate, 0.6f, 1e-5f);
  // The ray from the centre through (400, 250 - raise) meets a side (x 600).
  const float k = 280.0f / 80.0f;
  EXPECT_NEAR(t.tag.x, 600.0f, 1e-3f);
  EXPECT_NEAR(t.tag.y, 240.0f + (10.0f - raise) * k, 1e-2f);
  // The rival's point on the outer box (the ray leaves through x 730), kept at x 730.
  const Vector3f rv(730.0f, 240.0f + 10.0f * 410.0f / 80.0f, 0.0f);
  EXPECT_NEAR(t.ar_rot, -std::atan2(rv.x - t.tag.x, rv.y - t.tag.y), 1e-4f);
  EXPECT_LT(t.ar_rot, 0.0f) << "the rival lies to the right of the tag";
}

// ---- The rival's layouts.

class RivalInfo : public FieldEnv, protected CockpitWorld {
 protected:
  void SetUp() override {
    FieldEnv::SetUp();
    start();
  }
  void TearDown() override {
    stop();
    FieldEnv::TearDown();
  }
};

TEST_F(RivalInfo, ARivalBehindAWallKeepsItsTagAndArrowInPlaceAtOpacityZero) {
  p->pos = Vector3f(20, 50, 0);
  r->pos = Vector3f(20, 50, -40);
  for (int i = 0; i < 3; ++i) ctrl_player_rival_information(r);
  EXPECT_EQ(r->r_info2d[PLY_RINFO_FONT].step, 2);
  EXPECT_FLOAT_EQ(r->r_info2d[PLY_RINFO_FONT].opacity, 1.0f);
  const Vector3f at = r->rival_pos2d;
  const float rot = r->rival_ar_rot;
  ASSERT_NE(enter_scene(fixtures::kFldWall), 0);
  r->pos = Vector3f(-20, 50, -40);  // the wall x = 0 lies between them
  for (int i = 0; i < 2; ++i) ctrl_player_rival_information(r);
  EXPECT_FLOAT_EQ(r->r_info2d[PLY_RINFO_FONT].opacity, 0.0f);
  EXPECT_FLOAT_EQ(r->r_info2d[PLY_RINFO_ARROW].opacity, 0.0f);
  EXPECT_EQ(r->rival_pos2d.x, at.x);
  EXPECT_EQ(r->rival_pos2d.y, at.y);
  EXPECT_EQ(r->rival_ar_rot, rot);
}

TEST_F(RivalInfo, TagAndArrowWaitWhileTheRivalIsAbsentOrOutOfLives) {
  r->rival_stat = -2;
  ctrl_player_rival_information(r);
  EXPECT_EQ(r->r_info2d[PLY_RINFO_FONT].step, 0);
  EXPECT_FALSE(r->r_info2d[PLY_RINFO_ARROW].aeth.is_active());
  r->rival_stat = -1;
  ctrl_player_rival_information(r);
  EXPECT_TRUE(r->r_info2d[PLY_RINFO_FONT].aeth.is_active());
  r->remains = 0;
  ctrl_player_rival_information(r);
  EXPECT_FALSE(r->r_info2d[PLY_RINFO_FONT].aeth.is_active());
  EXPECT_FALSE(r->r_info2d[PLY_RINFO_ARROW].aeth.is_active());
}

// Whether a layer of the banner's layout is hidden.
bool hidden(const AetHandle& h, const char* layer) {
  const AETW* w = h.get();
  for (int i = 0; w && i < w->num_of_layer; ++i)
    if (std::string(aet_getLayerName(w->aetnode[i].layer)) == layer) return w->aetnode[i].flag & AETN_HIDDEN;
  return false;
}

TEST_F(RivalInfo, TheBannerShowsTheRivalsAircraftAndItsStatusSegment) {
  const struct {
    int machine, colour;
    const char* shown;
    int stat;
    const char* segment;
  } rows[] = {{0, 0, "ac_01a", 0, "down_e_kdx_s"},
              {1, 2, "ac_03b", 1, "down_s"},
              {2, 3, "ac_02d", 2, "kdx_e_gover_s"},
              {7, 4, "ac_02d", 1, "down_s"}};  // out of range: the clamped entry
  for (const auto& c : rows) {
    PlayerInfo2D& s = r->r_info2d[PLY_RINFO_STAT];
    s.aeth.dest();
    s.step = 0;
    r->machine_id = c.machine;
    r->machine_color = c.colour;
    r->rival_stat_last = -1;
    r->rival_stat = c.stat;
    ctrl_player_rival_information(r);
    EXPECT_EQ(s.step, 2);
    EXPECT_EQ(segment(s), c.segment);
    EXPECT_FALSE(hidden(s.aeth, c.shown)) << c.shown;
    int n = 0;
    for (const char* l : {"ac_01a", "ac_01b", "ac_01c", "ac_01d", "ac_02a", "ac_02b", "ac_02c", "ac_02d", "ac_03a",
                          "ac_03b", "ac_03c", "ac_03d"})
      n += hidden(s.aeth, l);
    EXPECT_EQ(n, 11) << c.shown;
  }
}

}  // namespace
