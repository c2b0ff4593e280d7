// The game side of the link record: what the own record carries of the
// player, the enemies, the weapons, the score and the ranking exchange, and
// what a kept partner record hands to the rival seat.
#include <gtest/gtest.h>

#include "cabinet/link_record.h"
#include "cabinet/network.h"
#include "fixtures/link_peer.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "mode/observer.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/score.h"
#include "player/sync_ranking.h"

namespace {

class LinkGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_game_mode_work();
    init_task(nullptr, nullptr);
    init_player(0);
    entry_task_sync_ranking();
    entry_task_score(0);
    ctrl_task();
  }
  void TearDown() override { dest_task(); }
};

TEST_F(LinkGameTest, TheOwnRecordCarriesThePlayerStateAndTheSyncWord) {
  Player* p = get_player(0);
  p->vital = 42;
  p->damage = 300;
  p->damage_stat = 2;
  p->speed_ratio = 0.5f;
  p->ofs = Vector3f(1, 2, 3);
  set_sync_ranking_value(sync_word(SYRD_TAG_REQUEST, 0, 0));
  ctrl_task();  // the request: no word yet
  ctrl_task();  // the first CRC byte
  u32 word = 0;
  ASSERT_TRUE(get_sync_ranking_value(&word));
  CommData r{};
  link_game_default().fill(&r);
  EXPECT_EQ(r.vital, 42);
  EXPECT_EQ(r.damage, 255);
  EXPECT_EQ(r.damage_factor, 2);
  EXPECT_FLOAT_EQ(r.speed_ratio, 0.5f);
  EXPECT_FLOAT_EQ(r.rival_ofs[2], 3.0f);
  EXPECT_EQ(r.sync_ranking_value, word);
  EXPECT_EQ(r.sync_ranking_value >> 24, u32(SYRD_TAG_CRC1));
  EXPECT_EQ(r.nb_down, 0) << "no enemy task, no list";
}

// The stage number, the route, the stage winner and the play time come from
// the game and its stage director, so the partner follows the route, sees the
// stage's clear on any stage and joins a running game at its stage.
TEST_F(LinkGameTest, TheOwnRecordCarriesTheStageRouteWinnerAndPlayTime) {
  set_stage(3);
  Observer* obs = const_cast<Observer*>(get_observer());
  obs->route = 1;
  obs->playtime_total = 12345;
  for (bool won : {true, false}) {
    obs->flag = won ? u32(OBSF_STAGE_WINNER) : 0u;
    CommData r{};
    link_game_default().fill(&r);
    EXPECT_EQ(r.stage, 3);
    EXPECT_EQ(r.route, 1);
    EXPECT_EQ(r.stage_winner, won ? 0 : 1) << "this cabinet is seat 0";
    EXPECT_EQ(r.playtime_total, 12345u);
  }
  init_observer_for_game();
}

TEST_F(LinkGameTest, AKeptPartnerRecordReachesTheRivalSeat) {
  CommData r{};
  r.id = 1;
  r.timestamp = 77;
  r.vital = 200;
  r.damage_factor = -3;
  r.trip[2] = -900;
  r.spd[2] = -8;
  r.rival_ofs[0] = 5;  // not read: the rival's own offset is kept here
  link_game_default().apply(&r);
  const Player* rival = get_player(1);
  EXPECT_EQ(rival->comm_state.timestamp, 77u);
  EXPECT_EQ(rival->comm_state.vital, 200);
  EXPECT_EQ(rival->comm_state.damage_factor, -3);
  EXPECT_FLOAT_EQ(rival->comm_state.trip.z, -900.0f);
  EXPECT_FLOAT_EQ(rival->comm_state.spd.z, -8.0f);
  EXPECT_FLOAT_EQ(rival->comm_state.offset.x, 0.0f);
  EXPECT_EQ(rival->comm_state_count, 1);
}

// The score fields of the record go out from this seat's record and come
// into the partner seat's whether the score task runs or not (it has closed
// at the ending, when the partner's final points still matter).
TEST_F(LinkGameTest, TheScoreFieldsGoAndComeWhetherTheScoreTaskRunsOrNot) {
  get_game_mode_work()->flag |= GMF_OPEN;
  get_game_mode_work()->entry_count = 2;
  set_game_link_enable(true);
  linkpeer::link(0x8, 0x1 | 0x8);
  ASSERT_FALSE(is_game_single());
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "score task running" : "score task closed");
    if (!running) {
      close_task(find_task_tid(TID_SCORE));
      ctrl_task();
      ASSERT_FALSE(is_score_task_active());
    }
    Score& own = get_player(0)->score_work;
    own.points = running ? 1234 : 5678;
    own.split_points = 120;
    own.total_hits = 33;
    own.enemies = 7;
    CommData r{};
    link_game_default().fill(&r);
    EXPECT_EQ(r.score_total, own.points);
    EXPECT_EQ(r.score_split, 120u);
    EXPECT_EQ(r.shootdown_total, 33u);
    EXPECT_EQ(r.enemies, 7);
    CommData in{};
    in.id = 1;
    in.score_total = running ? 4321 : 8765;
    in.shootdown_total = 21;
    link_game_default().apply(&in);
    EXPECT_EQ(get_player(1)->score_work.points, in.score_total);
    EXPECT_EQ(get_player(1)->score_work.total_hits, 21u);
  }
}

TEST_F(LinkGameTest, RequestsAreAnsweredFromTheOwnStatistics) {
  get_player(0)->score_work.vulcan_hits = 31;
  get_player(0)->score_work.playtime_rank = -1;
  UD32 v = 0;
  get_req_value(link_game_default(), 3, &v, 0);
  EXPECT_EQ(v, 31u);
  get_req_value(link_game_default(), 10, &v, 0);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  get_req_value(link_game_default(), 11, &v, 1234);
  EXPECT_EQ(v, 0u) << "no enemy task: nothing known of the enemy";
}

}  // namespace
