// The weapons and the lock-on sight outside the game: the scheduler with the
// bullet, enemy, sight and weapons tasks, seat 0 playable, port 0's buttons
// set by hand, the sounds read back from the request buffer, and stand-in
// lock-on targets in the enemy task's list.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/camera.h"
#include "core/pause.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_damage.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "player/sight.h"
#include "render/aetctrl.h"
#include "core/screen.h"
#include "sound/sound.h"
#include "sound/sound_env.h"

class ArmsEnv : public sndtest::SoundEnv {
 protected:
  void SetUp() override {
    sndtest::SoundEnv::SetUp();
    // The placeholder layout set 2 holds the magazine's and the markers' layouts.
    static const std::vector<uint8_t> layouts = fixtures::build_aet_set(fixtures::placeholder_aet_set(2));
    ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], layouts));
    load_aetset(2);
    init_game_mode_work();
    init_player(0);
    init_global_time(nullptr);
    set_screen_size(640, 480);
    init_camera();
    Vector3f eye(0, 0, 0), rot(0, 0, 0);
    set_camera_normal(&eye, &rot);
    ctrl_camera();
    init_task(nullptr, nullptr);
    entry_task_bullet(0);
    entry_task_enemy(0);
    entry_task_score(0);
    entry_task_sight(0);
    entry_task_arms(0);
    Player* p = get_player(0);
    p->stat = 2;
    p->flag.playable = 1;
    p->pos = Vector3f(0, 100, 0);
    p->aim_pos3d = Vector3f(0, 100, -500);
    armsOpen(0);
    buttons(0, 0);
    ctrl_task();  // the tasks' open
    clear_sounds();
  }
  void TearDown() override {
    buttons(0, 0);
    dest_task();
    free_enedat();
    while (get_aetset_reference(2) > 0) free_aetset(2);
    sndtest::SoundEnv::TearDown();
  }

  // Port 0's gun and missile buttons: trg pressed this frame, now held.
  static void buttons(u32 trg, u32 now) {
    get_switch(0)->trg = trg;
    get_switch(0)->now = now | trg;
  }
  // One frame with the buttons; the sounds requested in it are kept.
  void frame(u32 trg = 0, u32 now = 0) {
    buttons(trg, now);
    ctrl_task();
    SoundWork* w = get_sound_work();
    last_.clear();
    for (int i = 0; i < w->se_req_count; ++i)
      if (!w->se_req_buf[i].cancel) last_.push_back(w->se_req_buf[i].code);
    w->se_req_count = 0;
  }
  void clear_sounds() { get_sound_work()->se_req_count = 0; }
  bool played(int code) const { return std::count(last_.begin(), last_.end(), code) > 0; }
  int count(int code) const { return int(std::count(last_.begin(), last_.end(), code)); }

  static void set_kalder(bool on) { get_player(0)->flag.kalder = on ? 1 : 0; }

  // A lock-on target in the enemy list, not controlled by the task: caught
  // with `slots` slots (it joins the lock-on list at the end of a frame).
  static Enemy* add_target(i32 id, int slots, int timer = 360) {
    EnemyCtrl* ecw = get_enemy_ctrl();
    if (!ecw) return nullptr;
    ecw->list->emplace_back();
    Enemy& e = ecw->list->back();
    e.id = id;
    e.info = get_ene_info(ENE_ID_F15E);
    e.vital = e.info->vital;
    e.flag.lockon = 1;
    e.nb_lockon = slots;
    e.lockon_timer = timer;
    ++ecw->ene_num;
    check_enemy(ecw);
    return &e;
  }

  static const BltArgs* last_shot(int type, int pid = 0) {
    const Bullet* b = get_bullet_record(get_arms_work(pid)->work[type].blth);
    return b ? &b->args : nullptr;
  }

  static int live_player_shots() {
    BLTH h = 0;
    return get_bullet_list(&h, BLT_MASK_PLAYER);
  }

  std::vector<int> last_;
};
