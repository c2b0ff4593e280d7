// The operator configuration record: one live copy, read through typed
// accessors and changed through setters that keep its CRC current.
#pragma once
#include "core/types.h"

constexpr u32 CONFIG_VERSION = 1001;

typedef union tag_CfgDebugFlag {
  u32 w;
  struct {
    u32 screen_saver : 1;
    u32 barrack : 1;
    u32 motor_reverse : 1;
    u32 sound2ch : 1;
    u32 : 28;
  } f;
} CfgDebugFlag;

struct GameConfig {
  i8 difficulty;
  i8 life;
  i8 advertise_sound;
  i8 country;
  i8 language;  // 0 Japanese, else English
  i8 cabinet_moving;
  i8 cabinet_type;  // 0 deluxe, 1 standard, 2 super deluxe
  i8 stick_vibration;
  i8 quick_start;
  i8 audio;   // 0 four-channel, else two-channel
  u8 pad[2];  // covered by the CRC: always written as zero
  CfgDebugFlag debug_flag;
};

struct NetworkConfig {
  i8 comm_mode;
  i8 comm_id;
  i8 comm_ifno;
  i8 simrig;
};

struct CalibrateConfig {
  u8 stick_x_min, stick_x_ctr, stick_x_max;
  u8 stick_y_min, stick_y_ctr, stick_y_max;
  u8 throttle_min, throttle_ctr, throttle_max;
  u8 moving_center;
  u8 motor_ofs_lmt_l, motor_ofs_lmt_r;
};

// Stored as it is in the backup images (little-endian).
struct Configuration {
  u32 crc;  // calc_crc32 of the bytes after it
  u32 version;
  GameConfig game;
  NetworkConfig network;
  CalibrateConfig calibrate;
};
static_assert(sizeof(GameConfig) == 16 && sizeof(NetworkConfig) == 4 && sizeof(CalibrateConfig) == 12,
              "configuration part sizes");
static_assert(sizeof(Configuration) == 40, "the stored record is 40 bytes");

// A closing-time schedule declared with the record; not part of it.
struct CloseConfig {
  i32 schedule_type;
  i16 schedule_everyday;
  i16 schedule_week[7];
};

void init_config();
void set_config_default(Configuration* cfg);
bool is_config_validate(const Configuration* cfg);
u32 set_config(const Configuration* cfg);
void get_config(Configuration* out);
u32 set_game_config(const GameConfig* g);
u32 set_network_config(const NetworkConfig* n);
u32 set_calibrate_config(const CalibrateConfig* c);
void get_game_config(GameConfig* out);
void get_network_config(NetworkConfig* out);
void get_calibrate_config(CalibrateConfig* out);
// The CRC of a record's bytes after its crc field.
u32 calc_config_crc(const Configuration* cfg);

bool is_config_comm_enable();
int get_config_comm_id();
int get_config_comm_ifno();
bool is_config_cabinet_moving();
bool is_config_advertise_sound_on();
int get_config_language();
int get_config_difficulty();
int get_config_life();
int get_default_language(int country);
bool is_config_stick_vibration();
bool is_config_deluxe();
bool is_config_superdeluxe();
int get_config_cabinet_type();
bool is_config_audio_4ch();
