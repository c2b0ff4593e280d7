// A scripted world for the mission events: the enemies, the player, the
// stage director, the link and the voices they read, as plain fields a test
// sets frame by frame, behind the event services' table of calls.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "scene/event_sub.h"

namespace evtw {

struct FakeEnemy {
  int id = 0;
  ENE_ID kind = ENE_ID(1);
  bool alive = true, main = true, has_pos = true, wpncoli = true, info_visible = true;
  bool destroyed = false;  // the enemy map's record of its kill
  float pmh = 0, passage = 1, trnsl = 1, wind = -1, wind_depth = 0;
  Vector3f pos, screen, ofst;
  int vital = 100, cond = 3, icon = -1, killed = 0, downed = 0, damage = 0;
  AcHd achd = 0;
};

struct World {
  // Player and time.
  float passage = 1, proceed = 0, spd_ratio = 0;
  Vector3f plypos, spd_norm;
  bool kalder = false, player_find = false;
  int acid = 0;
  u64 score = 0;
  int rnd = 0;
  // Game and stage director.
  int main_mode = 7, disable_mask = 0, stage_id = 1;
  bool absolute = false, trail_ok = true;
  TrailInfo trail{};
  int opened = 0, finished = 0, success = 0, success_level = -1;
  bool changing = false, connect = false, stable = true;
  int holds = 0;
  Vector3f base_spd;
  // Link.
  bool ingame = false, linkmode = false, single = true, master = false;
  u32 others = 0;
  // Voices and sounds.
  int caption_refuse = 0;  // refuse this many requests first
  int caption_busy = 0;    // frames a started voice stays active
  int caption_left = 0;
  int active_caption = -1;
  std::vector<int> captions, sounds;
  bool alarm_playing = false;
  float alarm_volume = -1;
  std::vector<float> alarm_volumes;
  // Enemies.
  std::vector<FakeEnemy> enemies;
  int vanished = 0, kills = 0, friend_downed = 0, stalker_downed = 0, normal = 0;
  bool all_loaded = false, disable_shot = false, alarm_efct = false;
  int scn_wait = -1, endup_scene = 0;
  int dmg_marks_set = -1;
  int kind_vital = 1000;

  FakeEnemy* enemy(int id);
  FakeEnemy& add(int id, ENE_ID kind);
  // The player downs a main target: its kill is counted and recorded, and
  // it leaves the list (with `stay` it is still listed until the test takes
  // it off, as an enemy closing in the frame of its kill).
  void down(int id, bool stay = false);
  // A main target gone without a kill (flown off).
  void fly_off(int id);
  int count(int sound) const;
};

World& world();
// Resets the world and installs it behind the event services.
void install();
void uninstall();
// A trail with n passed stages of which `success` carry the success bit.
TrailInfo trail_with(int passed, int success);

// One cabinet: an event work of its own, driven without the scheduler.
struct Cabinet {
  alignas(EventCtrl) unsigned char mem[sizeof(EventCtrl)];
  EventCtrl* w = nullptr;
  Cabinet();
  ~Cabinet();
  void select();  // makes the calls use this cabinet's work
  void close();   // closes every slot (with the scripted world still in place)
  void frame(int n = 1);
};

// A test over the scripted world with one cabinet selected.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install();
    cab.select();
  }
  void TearDown() override {
    cab.close();
    uninstall();
  }
  Cabinet cab;
};

}  // namespace evtw
