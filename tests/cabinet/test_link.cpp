/*
 * Checks the link's queries, countdowns and request channel on a single network task, with no
 * partner cabinet present. Most tests start the task through open_link, then play the partner
 * themselves, either by writing into the rival slot or by handing a hand-built CommData to
 * apply_commdata. Results are read back through the global calls, which find the running task on
 * their own, while role, latency and clock are set through the task pointer. The last two tests
 * need no task, since get_req_value takes its game callbacks as an argument.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "core/task.h"
#include "io/backup.h"

namespace {

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap manager may still be active from an earlier test in the same process, so it is
    // started only once.
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_task(nullptr, nullptr);
  }
  void TearDown() override { dest_task(); }
  // The task with the link configured off: it runs, nothing is sent.
  static NetworkTask* open_link() {
    // Both tasks are entered before the single ctrl_task pass, so the pointer returned belongs to
    // a task that has already run one frame.
    entry_task_network();
    entry_task_cabinet();
    ctrl_task();
    return get_network_task();
  }
};

// Without a task the calls must still be harmless: queries that fail leave the caller's variable
// as it was, which is why v, f and u start with recognisable values. The role reads as slave and
// the request channel as busy.
TEST_F(Link, EveryCallAnswersEmptyWhileTheTaskIsNotRunning) {
  Vector3f v(1, 2, 3);
  float f = 4.0f;
  UD32 u = 9;
  EXPECT_EQ(get_network_task(), nullptr);
  EXPECT_FALSE(is_link_available());
  EXPECT_FALSE(is_network_enable());
  EXPECT_FALSE(is_comm_game());
  EXPECT_FALSE(is_comm_master());
  EXPECT_TRUE(is_comm_slave());
  EXPECT_EQ(get_comm_timestamp(), 0u);
  EXPECT_EQ(get_comm_apply_count(), 0);
  EXPECT_EQ(get_comm_main_mode(), -1);
  EXPECT_EQ(get_comm_adv_count(), -1);
  EXPECT_FALSE(get_comm_player_position(&v));
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_FALSE(get_comm_player_proceed(&f));
  EXPECT_EQ(f, 4.0f);
  EXPECT_EQ(get_comm_switch_analog(0, 7), 0.0f);
  EXPECT_TRUE(is_comm_request_busy());
  EXPECT_FALSE(set_comm_request_busy(false));
  EXPECT_FALSE(req_comm_data(3));
  EXPECT_FALSE(get_comm_data(&u, -1));
  EXPECT_EQ(get_comm_data(&u), -1);
  EXPECT_EQ(u, 9u);
  EXPECT_FALSE(set_comm_timing(5));
  EXPECT_FALSE(set_comm_timing2(5));
  set_comm_stat(0x100);
  EXPECT_FALSE(is_comm_stat(0x100));
}

TEST_F(Link, TheRivalSlotReadsThroughTheQueries) {
  NetworkTask* w = open_link();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->enable);  // configured off
  CommData& r = w->comm_data[w->rival];
  // One byte holds two answers: 0x53 gives id 3 from the low four bits and color 5 from the high
  // four.
  r.machine_id = 0x53;
  r.stage_id = -3;
  r.main_mode = 8;
  r.adv_count = 200;
  r.analog[0] = 0.25f;
  r.analog[1] = -0.5f;
  r.analog[2] = 1.0f;
  r.trip[1] = 7.0f;
  r.cam_pos[2] = 9.0f;
  r.timestamp = 1234;
  EXPECT_EQ(get_comm_machine_id(), 3);
  EXPECT_EQ(get_comm_machine_color(), 5);
  EXPECT_EQ(get_comm_stage_id(), -3);
  EXPECT_EQ(get_comm_main_mode(), 8);
  EXPECT_EQ(get_comm_adv_count(), 200);
  EXPECT_EQ(get_comm_timestamp(), 1234u);
  const struct {
    int action;
    float v;
  } analog[] = {{6, 0.25f}, {7, -0.5f}, {8, 1.0f}, {5, 0.0f}, {9, 0.0f}};
  // Actions 6 to 8 map to analog[0] to analog[2]; 5 and 9 lie just outside that range and must
  // read 0.
  for (auto c : analog) EXPECT_EQ(get_comm_switch_analog(3, c.action), c.v) << c.action;
  Vector3f v, rot(5, 5, 5);
  EXPECT_TRUE(get_comm_player_trip(&v));
  EXPECT_EQ(v.y, 7.0f);
  EXPECT_TRUE(get_comm_player_trip(nullptr));
  EXPECT_TRUE(get_comm_player_camera(&v, &rot));
  EXPECT_EQ(v.z, 9.0f);
  EXPECT_EQ(rot.x, 5.0f);  // the rotation is not written
}

TEST_F(Link, TimeTargetCountsDownAndAPassedTargetReadsNegative) {
  NetworkTask* w = open_link();
  // At 60 frames a second, 45 frames are 750,000 us. The target is held against synctime, so
  // moving the clock by 10,000 and then 800,000 leaves -60,000.
  ASSERT_TRUE(set_comm_timing2(45));
  EXPECT_EQ(get_comm_timing2(), 750000);
  w->synctime += 10000;
  EXPECT_EQ(get_comm_timing2(), 740000);
  w->synctime += 800000;
  EXPECT_EQ(get_comm_timing2(), -60000);
  // Across the wrap of the clock.
  w->synctime = 0xFFFFFF00u;
  ASSERT_TRUE(set_comm_timing2(1));
  EXPECT_EQ(get_comm_timing2(), sec2usec(frm2sec(1)));
  // Adding 0x200 carries the 32-bit clock past zero to 0x100. The remaining time must still come
  // out as a small positive number, about 16,155 us, which needs wrapping subtraction.
  w->synctime += 0x200;
  EXPECT_LE(get_comm_timing2(), sec2usec(frm2sec(1)));
  EXPECT_GT(get_comm_timing2(), 0);
  // The slave refuses a new target while one adopted from the master waits.
  w->master = false;
  w->timing_update_intvl = 10;
  EXPECT_FALSE(set_comm_timing2(3));
}

TEST_F(Link, StatusWordsAndCountdown) {
  NetworkTask* w = open_link();
  set_comm_stat(0x8 | 0x100);
  EXPECT_TRUE(is_comm_stat(0x100));
  clr_comm_stat(0x100);
  EXPECT_FALSE(is_comm_stat(0x100));
  // Bit 0x8 is still set here, so this shows that passing 0 clears the whole word instead of
  // adding no bits.
  set_comm_stat(0);
  EXPECT_EQ(w->comm_stat, 0u);
  set_comm_sync_stat(0x4 | 0x8);
  clr_comm_sync_stat(0x8);
  EXPECT_EQ(w->sync_stat, 0x4u);
  EXPECT_FALSE(is_comm_sync_stat_others(0x4));  // no link
  w->master = true;
  EXPECT_TRUE(set_comm_timing(-1));
  EXPECT_EQ(get_comm_timing(), 0);
  w->master = false;
  w->latency = 1;
  set_comm_timing(-1);
  EXPECT_EQ(get_comm_timing(), 0);
  // A slave adds its latency to the count, so 4 becomes 5 with a latency of 1, and one control
  // pass then takes it down to 4.
  set_comm_timing(4);
  EXPECT_EQ(get_comm_timing(), 5);
  ctrl_task();
  EXPECT_EQ(get_comm_timing(), 4);
}

// Each record is applied by hand, so no control pass counts the timing down between the checks.
TEST_F(Link, TheSlaveTakesTheMastersCountdownLessItsLatency) {
  NetworkTask* w = open_link();
  w->master = false;
  w->latency = 1;
  CommData rec{};
  rec.id = 0;
  rec.req_cmd = rec.ack_cmd = -1;
  rec.timing = 3;
  apply_commdata(w, &rec);
  EXPECT_EQ(w->timing, 2);
  // A zero countdown in the record means there is none to take, so the 2 from before stays.
  rec.timing = 0;
  apply_commdata(w, &rec);
  EXPECT_EQ(w->timing, 2);
  // The latency exceeds the countdown here: 1 less 4 is held at 0 and does not go negative.
  rec.timing = 1;
  w->latency = 4;
  apply_commdata(w, &rec);
  EXPECT_EQ(w->timing, 0);
  // The master's time target is adopted once, with its 180-frame guard.
  rec.timing2 = 5000;
  apply_commdata(w, &rec);
  EXPECT_EQ(w->timing2, 5000u);
  EXPECT_EQ(w->timing_update_intvl, 180);
  // The marker 77 survives the second apply because the guard is still running, although the
  // record carries the same target again.
  w->timing2 = 77;
  apply_commdata(w, &rec);
  EXPECT_EQ(w->timing2, 77u);
  // Every apply_commdata call above counts, including those that changed no timing.
  EXPECT_EQ(w->apply_count, 5);
}

TEST_F(Link, RequestChannelOneRequestOneAnswer) {
  NetworkTask* w = open_link();
  EXPECT_FALSE(is_comm_request_busy());
  EXPECT_TRUE(set_comm_request_busy(true));
  EXPECT_TRUE(is_comm_request_busy());
  ASSERT_TRUE(req_comm_data(11, 0x2A));
  EXPECT_EQ(w->req_cmd, 11);
  EXPECT_EQ(w->req_param, 0x2Au);
  UD32 v = 0;
  EXPECT_FALSE(get_comm_data(&v, 11));
  CommData rec{};
  rec.id = 1;
  rec.req_cmd = -1;
  rec.ack_cmd = 11;
  rec.ack_value = 99;
  rec.ack_param = 0x2A;
  apply_commdata(w, &rec);
  EXPECT_TRUE(get_comm_data(&v, 11));
  EXPECT_EQ(v, 99u);
  // When a parameter is given it must match the one echoed in the answer; without it, the command
  // number alone decides.
  EXPECT_FALSE(get_comm_data(&v, 11, 0x2B));
  EXPECT_TRUE(get_comm_data(&v, 11, 0x2A));
  EXPECT_EQ(get_comm_data(&v), 11);
  // A record without an answer keeps the last one; forgetting it clears it.
  rec.ack_cmd = -1;
  apply_commdata(w, &rec);
  EXPECT_TRUE(get_comm_data(&v, 11));
  // Requesting -1 drops the stored answer, after which asking for command -1 succeeds with the
  // value 0.
  req_comm_data(-1);
  EXPECT_FALSE(get_comm_data(&v, 11));
  EXPECT_TRUE(get_comm_data(&v, -1));
  EXPECT_EQ(v, 0u);
}

// The answers: the own score words, enemy damage, the team ranking's words.
TEST(LinkRequest, AnswersFollowTheCommandTable) {
  // Only the callbacks that get_req_value needs for these commands are filled in; the rest stay
  // null.
  LinkGame g{};
  g.score_word = [](i32 cmd, u32* v) {
    *v = u32(100 + cmd);
    return true;
  };
  g.enemy_damage = [](i32 id) { return u32(id * 2); };
  g.ranking_word = [](i32 i, u32* v) {
    *v = u32(0xA000 + i);
    return true;
  };
  const struct {
    i32 cmd;
    UD32 param, answer;
  } table[] = {{1, 0, 101}, {10, 0, 110}, {11, 21, 42}, {12, 5, 0xA005},
               {12, 199, 0xA000 + 199}, {12, 200, 0}, {99, 5, 0}, {-1, 0, 0}, {0, 0, 0}};
  // v starts at 1 so that an answer of 0 proves it was written. Command 11 with parameter 21 gives
  // 42 through enemy_damage. For command 12, index 199 is the last accepted: 200 answers 0 even
  // though the callback here would have supplied a word.
  for (auto c : table) {
    UD32 v = 1;
    EXPECT_EQ(get_req_value(g, c.cmd, &v, c.param), c.answer) << c.cmd << " " << c.param;
    EXPECT_EQ(v, c.answer);
  }
}

TEST(LinkRequest, TeamRankingWordsComeFromTheStoredRanking) {
  Ranking rk;
  get_backup_ranking(&rk);
  u32 word5;
  // Word 5 starts 5 * 4 = 20 bytes into the team scores; memcpy reads it without relying on the
  // type or alignment of that table.
  std::memcpy(&word5, reinterpret_cast<const u8*>(rk.score_team) + 20, 4);
  UD32 v = 7;
  get_req_value(link_game_default(), 12, &v, 5);
  EXPECT_EQ(v, word5);
}

}  // namespace
