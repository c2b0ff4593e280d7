// The current seat (0) and a rival record (1) in a game, the placeholder
// layout set 2 loaded in a working directory of its own, and the sound work
// whose queued requests the tests read.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/sound_queue.h"
#include "mode/game.h"
#include "player/cockpit.h"
#include "player/player.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "render/aetctrl.h"
#include "sound/sound.h"

// The world of the cockpit tests in the current working directory.
struct CockpitWorld {
  void start() {
    std::filesystem::create_directory("rom");
    ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], layouts()));
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_pause();
    init_global_time();
    init_game_mode_work();
    init_task(nullptr, nullptr);
    load_aetset(2);
    init_sound();
    init_player(0);
    p = get_player(0);
    r = get_player(1);
    p->game = PLY_GAME_IN;
    r->game = PLY_GAME_IN;
    init_player_param(p);
    init_player_param(r);
    p->stat = p->stat_last = PLY_STAT_INPUT;
    p->remains = 3;
    r->remains = 3;
    r->stat = PLY_STAT_RIVAL;
    r->rival_stat = r->rival_stat_last = -1;
  }
  void stop() {
    for (Player* q : {p, r}) {
      if (!q) continue;
      dest_player_sound(q);
      for (PlayerInfo2D& s : q->info2d) s.aeth.dest();
      for (PlayerInfo2D& s : q->r_info2d) s.aeth.dest();
      q->flag.kalder = 0;
      q->game = 0;
    }
    set_player_chaser_query(nullptr);
    dest_task();
    while (get_aetset_reference(2) > 0) free_aetset(2);
    dest_sound();
  }
  static const std::vector<uint8_t>& layouts() {
    static const std::vector<uint8_t> bytes = fixtures::build_aet_set(fixtures::placeholder_aet_set(2));
    return bytes;
  }
  // Queued requests of a code since the last clear.
  static int requests(int code) { return fixtures::queued_sound_requests(code); }
  static int handle_code(SEHD h) { return h ? h->code : -1; }
  // The start marker's name of a slot's layout, or "".
  static std::string segment(const PlayerInfo2D& s) {
    const AET_Marker* m = s.aeth.s_marker();
    const char* n = m ? aet_getMarkerName(m) : nullptr;
    return n ? n : "";
  }
  Player* p = nullptr;
  Player* r = nullptr;
};

class CockpitEnv : public ::testing::Test, protected CockpitWorld {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("cockpit");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    start();
  }
  void TearDown() override {
    stop();
    EXPECT_EQ(chdir(cwd_), 0);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  char cwd_[4096] = {};
};
