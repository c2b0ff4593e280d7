// The cockpit in the running application: in flight, in KALDER mode, at low
// vital, and with a partner's aircraft tagged ahead (pictures under build/).
#include <gtest/gtest.h>

#include <string>

#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/cockpit.h"
#include "player/player.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "play_env.h"

namespace {

using fixtures::PlayHarness;

// Frames with the stage observer letting play run; each() before the next frame.
void fly(int frames, const std::function<void()>& each = {}) {
  PlayHarness::run(frames, [&](int) {
    ObsState& obs = get_game_mode_work()->obs;
    obs.game_stop = false;
    obs.playable = true;
    if (each) each();
  }, true);
}

class CockpitPlay : public PlayEnv {
 protected:
  void TearDown() override {
    if (IsSkipped()) return;
    PlayHarness::end_game();
    PlayEnv::TearDown();
  }
};

TEST_F(CockpitPlay, InFlightInKalderModeAndAtLowVital) {
  PlayHarness::begin_game(0, 1);
  Player* p = get_player(-1);
  fly(240);
  ASSERT_EQ(p->stat, PLY_STAT_INPUT);
  for (int i = 0; i < PLY_INFO_MAX; ++i) {
    if (i == PLY_INFO_SPD_LIGHT || i == PLY_INFO_SPD_BLUR || i == PLY_INFO_KDX_BLUR || i == PLY_INFO_DAM_LIGHT ||
        i == PLY_INFO_PID_NUM)
      continue;
    EXPECT_TRUE(p->info2d[i].aeth.is_active()) << "slot " << i;
  }
  EXPECT_TRUE(p->sound.jet_sehd);
  keep_screenshot("cockpit_flight.bmp");

  p->kalder_power = 1.0f;
  fly(60, [&] { p->flag.kalder = 1; });
  EXPECT_TRUE(p->info2d[PLY_INFO_KDX_BLUR].aeth.is_active());
  EXPECT_TRUE(p->sound.kalder_sehd);
  EXPECT_EQ(p->sound.jet_volume, 0.0f);
  keep_screenshot("cockpit_kalder.bmp");
  fly(60, [&] { p->flag.kalder = 0; });
  EXPECT_GT(p->sound.jet_volume, 0.0f);

  fly(120, [&] { p->vital = p->vital_max / 10; });
  EXPECT_EQ(p->info2d[PLY_INFO_DAM_LIGHT].step, 31);
  EXPECT_EQ(p->sound.vital_alart_level, 2);
  keep_screenshot("cockpit_low_vital.bmp");
}

TEST_F(CockpitPlay, APartnersAircraftCarriesItsTagAndArrow) {
  PlayHarness::begin_game(0, 1);
  Player* p = get_player(-1);
  Player* r = get_player(p->id ^ 1);
  r->game = PLY_GAME_IN;
  r->machine_id = 1;
  r->machine_color = 2;
  const auto place = [&](float dx, float dz) {
    return [=] {
      Player* own = get_player(-1);
      Player* riv = get_player(own->id ^ 1);
      // What the link's rival code keeps up each frame: a linked game, in flight.
      riv->rival_stat = riv->rival_stat_last = -1;
      riv->pos = Vector3f(own->pos.x + dx, own->pos.y + 5.0f, own->pos.z + dz);
      riv->mat.setIdentity();
      riv->mat.mul_translate(riv->pos);
    };
  };
  fly(120, place(15.0f, -120.0f));
  EXPECT_EQ(r->r_info2d[PLY_RINFO_FONT].step, 2);
  EXPECT_FLOAT_EQ(r->r_info2d[PLY_RINFO_FONT].opacity, 1.0f);
  EXPECT_GE(r->rival_pos2d.x, 40.0f);
  EXPECT_LE(r->rival_pos2d.x, 600.0f);
  keep_screenshot("cockpit_rival_ahead.bmp");
  // Off to the side and behind: the tag is pinned to the screen's edge.
  fly(60, place(200.0f, 60.0f));
  EXPECT_GT(r->rival_z_rate, 0.0f);
  keep_screenshot("cockpit_rival_behind.bmp");
  r->game = 0;
}

}  // namespace
