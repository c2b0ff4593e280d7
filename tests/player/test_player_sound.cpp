// The seat's sounds: the jet and the KALDER loop, its pitch, the overspeed
// latch, the chaser and low-vital alarms, and the sound state of a start.
#include "cockpit_env.h"

namespace {

using PlayerSoundTest = CockpitEnv;

// Only the count goes back to zero, which is enough for the next frame's requests to be counted
// alone.
void clear_requests() { get_sound_work()->se_req_count = 0; }

TEST_F(PlayerSoundTest, EnteringKalderSilencesTheJetAtOnceAndLeavingFadesItBack) {
  // Starts at the full flying level, so the drop to zero in the mode's first frame is a cut and
  // not the end of a fade.
  p->sound.jet_volume = 0.2625f;
  ctrl_player_sound(p);
  EXPECT_EQ(handle_code(p->sound.jet_sehd), SE_PLY_JET);
  p->flag.kalder = 1;
  ctrl_player_sound(p);
  EXPECT_EQ(p->sound.jet_volume, 0.0f);
  EXPECT_EQ(handle_code(p->sound.kalder_sehd), SE_PLY_KALDER);
  const SEHD loop = p->sound.kalder_sehd;
  ctrl_player_sound(p);
  EXPECT_EQ(p->sound.kalder_sehd, loop) << "started once";
  p->flag.kalder = 0;
  // Each frame closes 5 percent of the gap to the target. From 0 toward 0.2625 that gives
  // 0.013125, then about 0.0256, then about 0.0374.
  const float target = 1.0f * 0.26250002f;
  float v = 0.0f;
  for (int i = 0; i < 3; ++i) {
    ctrl_player_sound(p);
    v += 0.05f * (target - v);
    EXPECT_NEAR(p->sound.jet_volume, v, 1e-6f) << "frame " << i;
  }
  EXPECT_EQ(p->sound.kalder_sehd, nullptr);
}

TEST_F(PlayerSoundTest, TheJetRunsByMachineStateAndTheRivalsIsItsOwnCue) {
  const struct {
    int stat, continue_stat;
    bool on;
    float level;
  } rows[] = {{PLY_STAT_INPUT, 0, true, 1.0f},  {PLY_STAT_HIT, 0, true, 1.0f},   {PLY_STAT_CRASH, 0, true, 0.4f},
              {PLY_STAT_ENTRY, 0, false, 0.0f}, {PLY_STAT_AUTO, 0, false, 0.0f}, {PLY_STAT_INPUT, 4, false, 0.0f}};
  // The handle carries over from row to row, so a silent row after a sounding one also shows that
  // the jet is stopped. The volume restarts at 0, and one frame in the crash gives 0.05 * 0.4 *
  // 0.2625 = 0.00525.
  for (const auto& c : rows) {
    p->stat = c.stat;
    p->continue_stat = c.continue_stat;
    p->sound.jet_volume = 0.0f;
    ctrl_player_sound(p);
    EXPECT_EQ(p->sound.jet_sehd != nullptr, c.on) << c.stat;
    EXPECT_NEAR(p->sound.jet_volume, 0.05f * c.level * 0.26250002f, 1e-6f) << c.stat;
  }
  r->stat = PLY_STAT_INPUT;
  ctrl_player_sound(r);
  EXPECT_EQ(handle_code(r->sound.jet_sehd), SE_PLY_JET_RIVAL);
}

// The two halves differ in width: from 126 at rest the pitch has 129 steps up and 126 down, so
// +0.5 gives 190 and -0.5 gives 63. Ratios beyond either end stay at 255 or 0.
TEST(PlayerJet, ThePitchBySpeedRatio) {
  const struct {
    float s;
    int pitch;
  } rows[] = {{-1.0f, 0}, {-0.5f, 63}, {0.0f, 126}, {0.5f, 190}, {1.0f, 255}, {1.5f, 255}, {-2.0f, 0}};
  for (const auto& c : rows) EXPECT_EQ(calc_player_jet_pitch(c.s), c.pitch) << c.s;
}

// The rows run in order on one seat, since each depends on the latch left by the row before.
// Easing to 0.8 does not re-arm the cue, 0.75 does, and the downward cue likewise stays silent at
// -1 after only -0.9.
TEST_F(PlayerSoundTest, TheOverspeedLatchReArmsAtThreeQuarters) {
  const struct {
    float ratio;
    int up, down;
  } rows[] = {{1.0f, 1, 0}, {1.0f, 0, 0}, {0.8f, 0, 0}, {1.0f, 0, 0}, {0.75f, 0, 0},
              {1.0f, 1, 0}, {0.5f, 0, 0}, {-1.0f, 0, 1}, {-0.9f, 0, 0}, {-1.0f, 0, 0}};
  int i = 0;
  for (const auto& c : rows) {
    // Cleared for each row, so the counts below belong to this row's single frame.
    clear_requests();
    p->speed_ratio = c.ratio;
    ctrl_player_sound(p);
    EXPECT_EQ(requests(SE_PLY_OVERSPEED_UP), c.up) << "row " << i;
    EXPECT_EQ(requests(SE_PLY_OVERSPEED_DOWN), c.down) << "row " << i;
    ++i;
  }
}

struct Chaser {
  static int code;
  static float dz;
  static int query(Vector3f* pos) {
    const Player* p = get_player(-1);
    *pos = Vector3f(p->pos.x, p->pos.y, p->pos.z + dz);
    return code;
  }
};
int Chaser::code = 0;
float Chaser::dz = 0.0f;

TEST_F(PlayerSoundTest, TheChaserAlarmByTheChasersState) {
  set_player_chaser_query(Chaser::query);
  // Gives the even codes their reach: 1 unit ahead is within 10 and sounds the alarm, 11 units
  // ahead is not and stops it.
  p->prm.coli_size = 10.0f;
  const struct {
    int code;
    float dz;
    int alarm;
  } rows[] = {{10, 5, SE_PLY_CHASER},          {11, 5, SE_PLY_CHASER},  {11, -1, -1},  // odd codes: behind only
              {10, -1, SE_PLY_CHASER},         {10, -11, -1},                          // even: within the size
              {20, 5, SE_PLY_CHASER_MISSILE},  {21, 5, SE_PLY_CHASER_MISSILE},
              {0, 5, -1},                      {10, 5, SE_PLY_CHASER}};
  for (const auto& c : rows) {
    Chaser::code = c.code;
    Chaser::dz = c.dz;
    ctrl_player_sound(p);
    EXPECT_EQ(p->sound.pst_alart_secode, c.alarm) << c.code << " at " << c.dz;
    EXPECT_EQ(handle_code(p->sound.pst_alart_sehd), c.alarm) << c.code << " at " << c.dz;
  }
  // The last row left a chaser that sounds the alarm, so the silence here comes from the jet being
  // off.
  p->continue_stat = PLY_CONTINUE_DECLINED;  // the jet is off
  ctrl_player_sound(p);
  EXPECT_EQ(p->sound.pst_alart_sehd, nullptr);
}

TEST_F(PlayerSoundTest, TheLowVitalAlarmByLevelOffInACrashAndWhileTheJetIsOff) {
  // With a full vital of 100 the rows read as percentages. The alarm goes by the displayed vital,
  // which the rows set directly.
  p->vital_max = 100;
  const struct {
    int vital, stat, continue_stat;
    int level, code;
  } rows[] = {{70, PLY_STAT_INPUT, 0, 0, -1},
              {60, PLY_STAT_INPUT, 0, 1, SE_PLY_VITAL_ALARM_1},
              {30, PLY_STAT_INPUT, 0, 2, SE_PLY_VITAL_ALARM_2},
              {10, PLY_STAT_CRASH, 0, 0, -1},
              {10, PLY_STAT_HIT, 0, 2, SE_PLY_VITAL_ALARM_2},
              {10, PLY_STAT_ENTRY, 0, 0, -1},
              {10, PLY_STAT_INPUT, PLY_CONTINUE_DECLINED, 0, -1}};
  // The rows follow each other on one seat, so the crash after the 30 percent row shows a running
  // alarm being stopped, and the hit state after it shows the alarm starting again.
  for (const auto& c : rows) {
    p->vital_disp = c.vital;
    p->stat = c.stat;
    p->continue_stat = c.continue_stat;
    ctrl_player_sound(p);
    EXPECT_EQ(p->sound.vital_alart_level, c.level) << c.vital << " in " << c.stat;
    EXPECT_EQ(handle_code(p->sound.vital_alart_sehd), c.code) << c.vital << " in " << c.stat;
  }
}

TEST_F(PlayerSoundTest, TheHitIntervalsCountDownToZero) {
  PlayerSound& s = p->sound;
  s.hit_field_intvl = 2;
  s.hit_bullet_intvl = 1;
  s.hit_msl_voice_intvl = 3;
  s.hit_vul_voice_intvl = 0;
  s.hit_fld_voice_intvl = 5;
  // Three frames are more than two of the counters need, which shows that they stop at zero
  // instead of going below; the one set to 5 still has 2 left.
  for (int i = 0; i < 3; ++i) ctrl_player_sound(p);
  EXPECT_EQ(s.hit_field_intvl, 0);
  EXPECT_EQ(s.hit_bullet_intvl, 0);
  EXPECT_EQ(s.hit_msl_voice_intvl, 0);
  EXPECT_EQ(s.hit_vul_voice_intvl, 0);
  EXPECT_EQ(s.hit_fld_voice_intvl, 2);
}

TEST_F(PlayerSoundTest, DestroyStopsEveryHandle) {
  p->flag.kalder = 1;
  p->vital_max = 100;
  p->vital_disp = 10;
  ctrl_player_sound(p);
  // Filled by hand, so that the fall sound too has a live handle for the cleanup to stop.
  p->sound.falldwn_sehd = request_sound_handle(65744);
  ASSERT_NE(p->sound.jet_sehd, nullptr);
  ASSERT_NE(p->sound.kalder_sehd, nullptr);
  dest_player_sound(p);
  EXPECT_EQ(p->sound.jet_sehd, nullptr);
  EXPECT_EQ(p->sound.kalder_sehd, nullptr);
  EXPECT_EQ(p->sound.vital_alart_sehd, nullptr);
  EXPECT_EQ(p->sound.falldwn_sehd, nullptr);
  EXPECT_EQ(p->sound.pst_alart_sehd, nullptr);
}

// The same seat is started twice, first with the continue bit and then without. The first start
// keeps the jet and the speed ratio but still clears the alarm level and the acceleration flag;
// the second drops the jet and the speed as well.
TEST_F(PlayerSoundTest, TheStartKeepsTheJetThroughAContinueOnly) {
  ctrl_player_sound(p);
  p->speed_ratio = 0.5f;
  p->sound.flag.acc = 1;
  p->sound.vital_alart_level = 2;
  p->game |= PLY_GAME_CONTINUE;
  init_player_sound(p);
  EXPECT_NE(p->sound.jet_sehd, nullptr);
  EXPECT_EQ(p->speed_ratio, 0.5f);
  EXPECT_EQ(p->sound.jet_volume, 1.0f);
  EXPECT_EQ(p->sound.flag.acc, 0u);
  EXPECT_EQ(p->sound.vital_alart_level, 0);
  p->game &= ~PLY_GAME_CONTINUE;
  init_player_sound(p);
  EXPECT_EQ(p->sound.jet_sehd, nullptr);
  EXPECT_EQ(p->speed_ratio, 0.0f);
  EXPECT_EQ(p->sound.pst_alart_secode, -1);
}

}  // namespace
