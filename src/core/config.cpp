/*
 * Holds the current configuration in memory and keeps its checksum in step with its contents. Each
 * setter copies a whole record or one section in, recomputes the checksum and returns it; getters
 * copy sections out or answer single questions. init_config has to run first to supply defaults.
 * Setters do not check what they receive, so a loaded record should pass is_config_validate
 * beforehand.
 */
#include "core/config.h"

#include <cstddef>
#include <cstring>

#include "core/prjutil.h"

// The checksum runs over raw bytes, so a field that moved would change how stored records are
// read. These checks stop the build instead.
static_assert(offsetof(Configuration, game) == 8 && offsetof(Configuration, network) == 24 &&
                  offsetof(Configuration, calibrate) == 28,
              "stored field offsets");
static_assert(offsetof(Configuration, game.audio) == 17 && offsetof(Configuration, game.debug_flag) == 20,
              "stored game field offsets");

namespace {
Configuration config;

void recompute() { config.crc = calc_config_crc(&config); }
}  // namespace

u32 calc_config_crc(const Configuration* cfg) {
  if (!cfg) return 0;
  // The first four bytes are left out because the checksum cannot cover itself. Any padding after
  // them is included, so it must hold settled values.
  return calc_crc32(reinterpret_cast<const u8*>(cfg) + 4, int(sizeof(Configuration) - 4));
}

void init_config() {
  std::memset(&config, 0, sizeof config);
  set_config_default(&config);
}

void set_config_default(Configuration* cfg) {
  if (!cfg) return;
  // Zeroes padding as well as fields, so that two default records get the same checksum.
  std::memset(cfg, 0, sizeof *cfg);
  cfg->version = CONFIG_VERSION;
  GameConfig& g = cfg->game;
  g.difficulty = 2;
  g.life = 3;
  g.advertise_sound = 1;
  g.country = 0;
  g.language = 0;
  g.cabinet_moving = 1;
  g.cabinet_type = 0;
  g.stick_vibration = 1;
  g.quick_start = 0;
  g.audio = 0;
  g.debug_flag.w = 0;
  cfg->network = NetworkConfig{0, 0, 0, 0};
  cfg->calibrate = CalibrateConfig{54, 119, 180, 87, 152, 216, 82, 128, 172, 128, 24, 24};
  // Must stay last, since a field assigned afterwards would make the record fail validation.
  cfg->crc = calc_config_crc(cfg);
}

bool is_config_validate(const Configuration* cfg) {
  return cfg && cfg->version == CONFIG_VERSION && cfg->crc == calc_config_crc(cfg);
}

u32 set_config(const Configuration* cfg) {
  // Null keeps the current contents but still clamps and recomputes. Passing the live record
  // itself skips the copy, as memcpy must not overlap.
  if (cfg && cfg != &config) std::memcpy(&config, cfg, sizeof config);
  // Limits the type to 0 or 1, so 2 is stored as 1. The returned checksum can then differ from the
  // one in the caller's record.
  if (config.game.cabinet_type > 1) config.game.cabinet_type = 1;
  if (config.game.cabinet_type < 0) config.game.cabinet_type = 0;
  recompute();
  return config.crc;
}

void get_config(Configuration* out) {
  if (out) std::memcpy(out, &config, sizeof config);
}

u32 set_game_config(const GameConfig* g) {
  // Replaces the whole section, so to change one field, fetch it with get_game_config, edit it and
  // pass it back.
  if (g && g != &config.game) std::memcpy(&config.game, g, sizeof *g);
  recompute();
  return config.crc;
}

u32 set_network_config(const NetworkConfig* n) {
  if (n && n != &config.network) std::memcpy(&config.network, n, sizeof *n);
  recompute();
  return config.crc;
}

u32 set_calibrate_config(const CalibrateConfig* c) {
  if (c && c != &config.calibrate) std::memcpy(&config.calibrate, c, sizeof *c);
  recompute();
  return config.crc;
}

void get_game_config(GameConfig* out) {
  if (out) *out = config.game;
}
void get_network_config(NetworkConfig* out) {
  if (out) *out = config.network;
}
void get_calibrate_config(CalibrateConfig* out) {
  if (out) *out = config.calibrate;
}

bool is_config_comm_enable() { return config.network.comm_mode != 0; }
int get_config_comm_id() { return config.network.comm_id; }
int get_config_comm_ifno() { return config.network.comm_ifno; }
// Cabinet type 1 reports no movement whatever cabinet_moving says.
bool is_config_cabinet_moving() { return config.game.cabinet_type != 1 && config.game.cabinet_moving != 0; }
bool is_config_advertise_sound_on() { return config.game.advertise_sound != 0; }
int get_config_language() { return config.game.language; }
int get_config_difficulty() { return config.game.difficulty; }
int get_config_life() { return config.game.life; }
// Country 0 maps to language 0 and all others to 1; the stored language is not consulted.
int get_default_language(int country) { return country == 0 ? 0 : 1; }
bool is_config_stick_vibration() { return config.game.stick_vibration != 0; }
bool is_config_deluxe() { return config.game.cabinet_type == 0; }
bool is_config_superdeluxe() { return config.game.cabinet_type == 2; }
int get_config_cabinet_type() { return config.game.cabinet_type; }
bool is_config_audio_4ch() { return config.game.audio == 0; }
