#include <gtest/gtest.h>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/memheap.h"
#include "core/task.h"

namespace {

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_task(nullptr, nullptr);
    reset_comm_link_state();
  }
  void TearDown() override { dest_task(); }
  static void open_link() {
    entry_task_network();
    entry_task_cabinet();
  }
};

TEST_F(Link, EveryCallAnswersEmptyWhileTheTasksAreNotRunning) {
  CommLinkState* s = get_comm_link_state();
  s->available = true;
  s->others = 1;
  s->partner.timestamp = 77;
  s->partner.pos[0] = 5.0f;
  s->partner.analog[1] = 0.5f;
  Vector3f v(1, 1, 1);
  float f = 3.0f;
  UD32 u = 9;
  EXPECT_FALSE(is_link_available());
  EXPECT_FALSE(is_comm_game());
  EXPECT_EQ(get_comm_timestamp(), 0u);
  EXPECT_EQ(get_comm_apply_count(), 0);
  EXPECT_FALSE(get_comm_player_position(&v));
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_FALSE(get_comm_player_proceed(&f));
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(get_comm_switch_analog(0, 7), 0.0f);
  EXPECT_TRUE(is_comm_request_busy());
  EXPECT_FALSE(set_comm_request_busy(false));
  EXPECT_FALSE(req_comm_data(3));
  EXPECT_FALSE(get_comm_data(&u, -1));
  EXPECT_EQ(u, 9u);
  set_comm_stat(0x100);
  EXPECT_EQ(s->stat, 0u);
  const float six[6] = {1, 2, 3, 4, 5, 6};
  set_smcp_airplane_param(six);
  EXPECT_EQ(get_smcp_packet()->frames, 0u);
}

TEST_F(Link, APartnerRecordIsReadWhileTheLinkRuns) {
  open_link();
  CommLinkState* s = get_comm_link_state();
  s->partner.machine_id = i8(0x32);
  s->partner.analog[0] = 0.25f;
  s->partner.analog[2] = -1.0f;
  s->partner.trip[2] = -40.0f;
  s->partner.cam_pos[1] = 8.0f;
  s->partner.stage_id = 12;
  EXPECT_FALSE(is_link_available());
  EXPECT_EQ(get_comm_machine_id(), 2);
  EXPECT_EQ(get_comm_machine_color(), 3);
  EXPECT_EQ(get_comm_stage_id(), 12);
  const struct {
    int action;
    float v;
  } analog[] = {{6, 0.25f}, {7, 0.0f}, {8, -1.0f}, {5, 0.0f}, {9, 0.0f}};
  for (auto c : analog) EXPECT_EQ(get_comm_switch_analog(3, c.action), c.v) << c.action;
  Vector3f v;
  EXPECT_TRUE(get_comm_player_trip(&v));
  EXPECT_EQ(v.z, -40.0f);
  EXPECT_TRUE(get_comm_player_trip(nullptr));
  Vector3f rot(7, 7, 7);
  EXPECT_TRUE(get_comm_player_camera(&v, &rot));
  EXPECT_EQ(v.y, 8.0f);
  EXPECT_EQ(rot.x, 7.0f);  // not written
}

TEST_F(Link, StatusWordsAndTheLinkedGame) {
  open_link();
  CommLinkState* s = get_comm_link_state();
  set_comm_stat(0x8 | 0x100);
  clr_comm_stat(0x100);
  EXPECT_EQ(s->stat, 0x8u);
  EXPECT_FALSE(is_comm_game());
  s->available = true;
  s->others = 1;
  s->others_stat = 0x28;
  EXPECT_TRUE(is_comm_game());
  EXPECT_TRUE(is_comm_stat_others(0x20 | 0x1));
  EXPECT_FALSE(is_comm_stat_others(0x1));
  set_comm_stat(0);
  EXPECT_EQ(s->stat, 0u);
  EXPECT_FALSE(is_comm_game());
}

TEST_F(Link, RequestChannel) {
  open_link();
  CommLinkState* s = get_comm_link_state();
  EXPECT_FALSE(is_comm_request_busy());
  EXPECT_TRUE(set_comm_request_busy(true));
  EXPECT_TRUE(is_comm_request_busy());
  EXPECT_TRUE(req_comm_data(11, 0x2A));
  EXPECT_EQ(s->req, 11);
  EXPECT_EQ(s->req_param, 0x2Au);
  UD32 v = 0;
  EXPECT_FALSE(get_comm_data(&v, 11));
  s->answer_req = 11;  // the partner answers
  s->answer_param = 0x2A;
  s->answer_value = 500;
  EXPECT_TRUE(get_comm_data(&v, 11));
  EXPECT_EQ(v, 500u);
  EXPECT_FALSE(get_comm_data(&v, 11, 0x2B));
  EXPECT_TRUE(get_comm_data(&v, 11, 0x2A));
  EXPECT_TRUE(req_comm_data(-1));  // forget the answer
  EXPECT_FALSE(get_comm_data(&v, 11));
  EXPECT_TRUE(get_comm_data(&v, -1));
  EXPECT_EQ(v, 0u);
}

}  // namespace
