/*
 * Tests the settings record: what its default bytes are, when it counts as valid, and how setters
 * and getters move it to and from the live copy. The first four bytes hold a CRC over the other
 * 36, so a test that edits a field must recompute it or go through a setter. The fixture resets
 * the shared live record before and after its tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "core/prjutil.h"

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override { init_config(); }
  void TearDown() override { init_config(); }
};

// Filling the record with 0xEE first makes a byte that set_config_default() leaves unwritten show
// up in the byte comparison.
Configuration defaults() {
  Configuration c;
  std::memset(&c, 0xEE, sizeof c);
  set_config_default(&c);
  return c;
}

TEST_F(Config, DefaultRecordBytes) {
  Configuration c = defaults();
  const u8* b = reinterpret_cast<const u8*>(&c);
  // Bytes 0 to 3 are the CRC, which is checked separately, so their zeros here are not compared.
  // The version follows in little-endian order: E9 03 is 0x03E9, or 1001.
  const u8 expect[40] = {0, 0, 0, 0, 0xE9, 0x03, 0, 0, 2,  3,   1,   0,  0,   1,   0,  1,   0,   0,   0,  0,
                         0, 0, 0, 0, 0,    0,    0, 0, 54, 119, 180, 87, 152, 216, 82, 128, 172, 128, 24, 24};
  EXPECT_EQ(std::memcmp(b + 4, expect + 4, 36), 0);
  u32 crc;
  std::memcpy(&crc, b, 4);
  EXPECT_EQ(crc, calc_crc32(b + 4, 36));
  EXPECT_TRUE(is_config_validate(&c));
  Configuration live;
  get_config(&live);
  EXPECT_EQ(std::memcmp(&live, &c, sizeof c), 0);
}

TEST_F(Config, EveryChangedByteInvalidates) {
  const Configuration good = defaults();
  for (int off = 4; off < 40; ++off) {
    SCOPED_TRACE(off);
    Configuration c = good;
    // One flipped bit is enough, because the stored CRC no longer matches the 36 bytes behind it.
    reinterpret_cast<u8*>(&c)[off] ^= 0x01;
    EXPECT_FALSE(is_config_validate(&c));
  }
  Configuration c = good;
  c.crc ^= 0x80000000u;
  EXPECT_FALSE(is_config_validate(&c));
  EXPECT_FALSE(is_config_validate(nullptr));
}

TEST_F(Config, OtherVersionsAreRefusedEvenWithTheirCrc) {
  for (u32 v : {1000u, 1002u, 0u}) {
    SCOPED_TRACE(v);
    Configuration c = defaults();
    c.version = v;
    // With the CRC made right again, a refusal can only come from the version, which has to be
    // 1001.
    c.crc = calc_config_crc(&c);
    EXPECT_FALSE(is_config_validate(&c));
  }
}

TEST_F(Config, SetConfigClampsTheCabinetTypeAndSetGameConfigDoesNot) {
  struct Case {
    int stored;
    int via_config, via_game;
  };
  // set_config() limits the type to 0..1, so 2 becomes 1 and -128 becomes 0, while
  // set_game_config() stores both as given.
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {5, 1, 5}, {-1, 0, -1}, {-128, 0, -128}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    Configuration c = defaults();
    c.game.cabinet_type = i8(k.stored);
    u32 crc = set_config(&c);
    Configuration live;
    get_config(&live);
    EXPECT_EQ(live.game.cabinet_type, k.via_config);
    // The returned CRC belongs to the record as stored, after the limiting, not to the one passed
    // in.
    EXPECT_EQ(crc, live.crc);
    EXPECT_TRUE(is_config_validate(&live));

    GameConfig g = defaults().game;
    g.cabinet_type = i8(k.stored);
    crc = set_game_config(&g);
    get_config(&live);
    EXPECT_EQ(get_config_cabinet_type(), k.via_game);
    EXPECT_EQ(is_config_superdeluxe(), k.via_game == 2);
    EXPECT_EQ(is_config_deluxe(), k.via_game == 0);
    EXPECT_EQ(crc, live.crc);
    EXPECT_TRUE(is_config_validate(&live));
  }
}

TEST_F(Config, PartSettersRecomputeTheCrcAndIgnoreNullAndTheLivePart) {
  NetworkConfig n{1, 3, 2, 1};
  u32 crc = set_network_config(&n);
  Configuration live;
  get_config(&live);
  EXPECT_EQ(crc, live.crc);
  EXPECT_TRUE(is_config_validate(&live));
  EXPECT_TRUE(is_config_comm_enable());
  EXPECT_EQ(get_config_comm_id(), 3);
  EXPECT_EQ(get_config_comm_ifno(), 2);

  CalibrateConfig k = defaults().calibrate;
  k.stick_x_ctr = 200;
  crc = set_calibrate_config(&k);
  CalibrateConfig back;
  get_calibrate_config(&back);
  EXPECT_EQ(back.stick_x_ctr, 200);
  get_config(&live);
  EXPECT_EQ(crc, live.crc);

  // A null argument changes nothing and gives back the CRC of the last real change.
  EXPECT_EQ(set_network_config(nullptr), crc);
  EXPECT_EQ(set_calibrate_config(nullptr), crc);
  EXPECT_EQ(set_game_config(nullptr), crc);
  EXPECT_EQ(set_config(nullptr), crc);
  get_config(nullptr);
  get_game_config(nullptr);
  get_network_config(nullptr);
  get_calibrate_config(nullptr);
  set_config_default(nullptr);
}

TEST_F(Config, Accessors) {
  EXPECT_EQ(get_config_difficulty(), 2);
  EXPECT_EQ(get_config_life(), 3);
  EXPECT_EQ(get_config_language(), 0);
  EXPECT_TRUE(is_config_advertise_sound_on());
  EXPECT_TRUE(is_config_stick_vibration());
  EXPECT_TRUE(is_config_audio_4ch());
  EXPECT_FALSE(is_config_comm_enable());
  EXPECT_EQ(get_config_comm_id(), 0);

  struct Case {
    int type, moving;
    bool result;
  };
  // Types 0 and 2 follow the moving flag; type 1 reports no movement even with the flag set.
  const Case moving[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}, {2, 1, true}, {2, 0, false}};
  for (const Case& c : moving) {
    GameConfig g;
    get_game_config(&g);
    g.cabinet_type = i8(c.type);
    g.cabinet_moving = i8(c.moving);
    set_game_config(&g);
    EXPECT_EQ(is_config_cabinet_moving(), c.result) << c.type << " " << c.moving;
  }
  GameConfig g;
  get_game_config(&g);
  g.audio = 1;
  g.language = 1;
  set_game_config(&g);
  EXPECT_FALSE(is_config_audio_4ch());
  EXPECT_EQ(get_config_language(), 1);
}

TEST(ConfigLanguage, DefaultLanguageOfACountry) {
  EXPECT_EQ(get_default_language(0), 0);
  // Country 0 gives language 0; the other values tried here, -1 included, give 1.
  EXPECT_EQ(get_default_language(3), 1);
  EXPECT_EQ(get_default_language(1), 1);
  EXPECT_EQ(get_default_language(-1), 1);
}

}  // namespace
