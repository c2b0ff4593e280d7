// The rival record: its link state and ring, the join and leave rules, its
// status, and its motion by dead reckoning from the partner's records.
#include <gtest/gtest.h>

#include <cmath>

#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/link_peer.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_rival.h"
#include "player/player_state.h"

namespace {

constexpr u32 kInGame = RIVAL_LINK_GAME | RIVAL_LINK_JOINABLE;

class Rival : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_game_mode_work();
    init_task(nullptr, nullptr);
    init_player(0);
    own = get_player(0);
    rival = get_player(1);
    own->game = PLY_GAME_IN;
    init_player_param(own);
    own->trip = Vector3f(0, 0, -1000);
    own->pos = Vector3f(0, 50, 0);
    own->spd = Vector3f(0, 0, -10);
    linkpeer::link(0x8, kInGame);
  }
  void TearDown() override { dest_task(); }
  static CommData& peer() { return linkpeer::peer(); }
  // The stage is set before the check that lets the rival in. A failed ASSERT in here returns from
  // this helper alone, so the calling test goes on.
  void joined_on(int stage) {
    get_game_mode_work()->stage_id = stage;
    check_player_rival_condition(rival);
    ASSERT_NE(rival->game, 0u);
  }
  // The partner reports trip t at speed v with stamp h.
  static void report(Vector3f t, Vector3f v, u32 h) {
    t.get(peer().trip);
    v.get(peer().spd);
    peer().timestamp = h;
  }
  Player* own = nullptr;
  Player* rival = nullptr;
};

TEST_F(Rival, JoinsOnlyWhenThePartnerIsInAJoinableGameAndNotAllIsCleared) {
  // The rows after the first spoil one join condition at a time, so a wrong join points to the
  // rule that broke.
  const struct {
    const char* what;
    u32 peer_stat;
    bool link, cleared, joins;
  } cases[] = {
      {"joinable game", kInGame, true, false, true},
      {"not joinable", RIVAL_LINK_GAME, true, false, false},
      {"not in a linked game", RIVAL_LINK_JOINABLE, true, false, false},
      {"join refused", kInGame | RIVAL_LINK_REFUSED, true, false, false},
      {"no link", kInGame, false, false, false},
      {"all cleared", kInGame, true, true, false},
  };
  for (const auto& c : cases) {
    init_game_mode_work();
    if (c.cleared) set_game_clear_all(0);
    NetworkTask* w = linkpeer::link(0x8, c.peer_stat);
    // A receive count of 0 stands for a lost link even though the peer's status bits still allow a
    // join.
    w->recv_count = c.link ? 1 : 0;
    // The seat is emptied by hand, or a rival that joined in an earlier row would still be in.
    rival->game = 0;
    rival->rival_stat = RIVAL_STAT_ABSENT;
    check_player_rival_condition(rival);
    EXPECT_EQ(rival->game != 0, c.joins) << c.what;
    if (!c.joins) continue;
    EXPECT_EQ(rival->stat, PLY_STAT_RIVAL) << c.what;
    EXPECT_EQ(rival->rival_stat, RIVAL_STAT_FLYING) << c.what;
    // Flight runs toward negative z, so a positive offset lies behind the own aircraft.
    EXPECT_FLOAT_EQ(rival->ofs.z, 40.0f) << "starts 40 behind";
  }
}

TEST_F(Rival, TheMachineAndColourComeFromTheLinkWithinTheTables) {
  const struct {
    // The low four bits are the machine and the high four the colour: 0x32 gives machine 2, colour
    // 3. Machines 3 and 7 are outside the table and give 0, 0, colour included. 0xF7 is negative
    // as an i8, so the high half must not be used sign-extended.
    i8 byte;
    int machine, colour;
  } cases[] = {{0x32, 2, 3}, {0x01, 1, 0}, {i8(0xF7), 0, 0}, {0x43, 0, 0}, {0x03, 0, 0}};
  for (const auto& c : cases) {
    peer().machine_id = c.byte;
    // Emptying the seat makes the new byte go through a fresh join.
    rival->game = 0;
    check_player_rival_condition(rival);
    ASSERT_NE(rival->game, 0u);
    EXPECT_EQ(rival->machine_id, c.machine) << std::hex << int(u8(c.byte));
    EXPECT_EQ(rival->machine_color, c.colour) << std::hex << int(u8(c.byte));
  }
}

TEST_F(Rival, TheStatusFollowsThePartnersBitsAndGameOverWins) {
  joined_on(0);
  // Game over beats crash, and crash beats kalder, whatever other bits are set with them.
  const struct {
    u32 bits;
    i32 stat;
  } cases[] = {{0, RIVAL_STAT_FLYING},
               {RIVAL_LINK_KALDER, RIVAL_STAT_KALDER},
               {RIVAL_LINK_CRASH, RIVAL_STAT_CRASH},
               {RIVAL_LINK_KALDER | RIVAL_LINK_CRASH, RIVAL_STAT_CRASH},
               {RIVAL_LINK_CRASH | RIVAL_LINK_GAMEOVER, RIVAL_STAT_GAMEOVER}};
  i32 last = rival->rival_stat;
  for (const auto& c : cases) {
    // The join bits stay set in every row; without the game bit the rival would be removed instead
    // of changing status.
    peer().stat = kInGame | c.bits;
    check_player_rival_condition(rival);
    EXPECT_EQ(rival->rival_stat, c.stat) << std::hex << c.bits;
    // The last status is the one before this call, even when nothing changed: the fourth row
    // follows a crash with a crash and expects crash in both fields.
    EXPECT_EQ(rival->rival_stat_last, last);
    last = rival->rival_stat;
  }
}

TEST_F(Rival, ALostLinkOrLinkedGameRemovesTheRival) {
  // The first round clears the partner's game bit, the second the receive count. Linking again at
  // the top undoes what the round before broke.
  for (int lost_link = 0; lost_link < 2; ++lost_link) {
    linkpeer::link(0x8, kInGame);
    rival->game = 0;
    joined_on(0);
    if (lost_link)
      linkpeer::task()->recv_count = 0;
    else
      peer().stat = RIVAL_LINK_JOINABLE;
    check_player_rival_condition(rival);
    EXPECT_EQ(rival->game, 0u);
    EXPECT_EQ(rival->flag.display, 0u);
    // Leaving also raises the request to remove the rival's effects, besides hiding it and
    // emptying the seat.
    EXPECT_EQ(rival->flag.dest_effect, 1u);
    EXPECT_EQ(rival->rival_stat, RIVAL_STAT_ABSENT);
  }
}

TEST_F(Rival, AMidGameJoinerSlidesInFromFortyBehindAtFivePercentAFrame) {
  joined_on(2);  // an absolute stage of the same kind on both sides
  peer().stage_id = 2;
  // The report is level with the own aircraft along z and has no speed, so the z gap comes from
  // the sliding offset alone.
  report(Vector3f(own->trip.x + 20, own->trip.y, own->trip.z), Vector3f(0, 0, 0), 100);
  float z = rival->ofs.z;
  for (int f = 0; f < 30; ++f) {
    ctrl_player_machine_rival(rival);
    // 40 becomes 38, then 36.1, and about 8.6 after the 30 frames.
    EXPECT_NEAR(rival->ofs.z, z * 0.95f, 1e-3f) << f;
    z = rival->ofs.z;
  }
  EXPECT_NEAR(rival->pos.z, own->pos.z + z, 1e-3f);
}

TEST_F(Rival, WithoutNewStampsTheRivalKeepsItsLastSpeed) {
  joined_on(0);
  const Vector3f v(0, 0, -8);
  report(Vector3f(0, 0, -500), v, 100);
  ctrl_player_machine_rival(rival);
  float z = rival->trip.z;
  for (int f = 0; f < 20; ++f) {
    ctrl_player_machine_rival(rival);
    // The stamp stays at 100, so each call adds the reported speed once: 8 units further toward
    // negative z.
    EXPECT_NEAR(rival->trip.z - z, v.z, 1e-3f) << f;
    z = rival->trip.z;
  }
  // The call before the loop took the report; the 20 calls since then found no new stamp, and each
  // counted as a fault.
  EXPECT_EQ(rival->fault, 20u);
}

TEST_F(Rival, AReportBehindTheEstimateSnapsItBack) {
  joined_on(0);
  const Vector3f v(0, 0, -8);
  report(Vector3f(0, 0, -500), v, 100);
  for (int f = 0; f < 10; ++f) ctrl_player_machine_rival(rival);
  // The first call takes the report at -500 and nine more steps of 8 lead to about -572. The
  // assertion makes sure the estimate has overrun, since otherwise the next report would not lie
  // behind it.
  ASSERT_LT(rival->trip.z, -550.0f);
  report(Vector3f(0, 0, -505), v, 101);
  ctrl_player_machine_rival(rival);
  // The estimate goes straight to -505, about 67 units back, with no easing and no step of speed
  // added. The new stamp also clears the fault count.
  EXPECT_NEAR(rival->trip.z, -505.0f, 1e-3f);
  EXPECT_EQ(rival->fault, 0u);
}

TEST_F(Rival, AStampThatWentBackOrJumpedPastTheRingIsTakenAsTheReport) {
  joined_on(0);
  const Vector3f v(0, 0, -8);
  // From stamp 1000, 5 is a step back and 100000 is 99000 ahead, far more than the 64 states the
  // ring holds. Neither gap can be used to work out motion, so the reported place is taken as it
  // is.
  for (u32 next : {5u, 100000u}) {
    report(Vector3f(0, 0, -500), v, 1000);
    for (int f = 0; f < 3; ++f) ctrl_player_machine_rival(rival);
    report(Vector3f(0, 0, -900), v, next);
    ctrl_player_machine_rival(rival);
    EXPECT_TRUE(std::isfinite(rival->trip.z)) << next;
    EXPECT_NEAR(rival->trip.z, -900.0f, 1e-3f) << next;
  }
}

TEST_F(Rival, TwoAircraftOfRadiusTenStayTwentyApart) {
  joined_on(0);
  own->prm.coli_size = rival->prm.coli_size = 10;
  // Starts the two overlapping: (3, 0, 2) is about 3.6 long against the 20 they must keep.
  rival->ofs = Vector3f(3, 0, 2);
  // The same trip and speed as the own aircraft, so no relative motion pulls the two apart.
  report(Vector3f(0, 0, -1000), own->spd, 100);
  peer().cam_pos[2] = 100;  // the rival's camera well behind: only the bodies meet
  for (int f = 0; f < 30; ++f) {
    ctrl_player_machine_rival(rival);
    const Vector3f d(rival->pos.x - own->pos.x, rival->pos.y - own->pos.y, rival->pos.z - own->pos.z);
    // The distance must hold from the first frame on, so the overlap is resolved at once and not
    // over several frames.
    EXPECT_GE(d.length(), 20.0f - 1e-3f) << f;
    // The drawn aircraft position has to follow the push as well, not just pos.
    EXPECT_FLOAT_EQ(rival->airplane_pos.x, rival->pos.x);
  }
}

TEST_F(Rival, TheRingHoldsSixtyFourStatesAndDropsTheOldest) {
  EXPECT_FALSE(set_player_comm_state(1, nullptr));
  PlyCommState s{};
  // Stamps 0 to 64 are one more than fits: the last goes into slot 0 over stamp 0.
  for (u32 i = 0; i < 65; ++i) {
    s.timestamp = i;
    ASSERT_TRUE(set_player_comm_state(1, &s));
  }
  EXPECT_EQ(rival->comm_state_count, PLY_COMM_RING);
  // The index points at the oldest state, which is also the next slot to be overwritten; the
  // newest is kept apart in comm_state.
  EXPECT_EQ(rival->comm_state_index, 1);
  EXPECT_EQ(rival->comm_state_buffer[rival->comm_state_index].timestamp, 1u);
  EXPECT_EQ(rival->comm_state.timestamp, 64u);
}

TEST_F(Rival, TheOwnStateCarriesTheDamageClampedToAByte) {
  EXPECT_FALSE(get_player_comm_state(-1, nullptr));
  // 300 is held at 255 and -4 at 0; a plain cut to eight bits would send 44 and 252.
  for (const auto& c : {std::pair<int, int>{300, 255}, {-4, 0}, {17, 17}}) {
    own->damage = c.first;
    own->vital = 42;
    own->damage_stat = 3;
    PlyCommState s{};
    s.timestamp = 9;
    ASSERT_TRUE(get_player_comm_state(-1, &s));
    EXPECT_EQ(s.damage, c.second);
    EXPECT_EQ(s.vital, 42);
    // The own damage_stat travels under the name damage_factor.
    EXPECT_EQ(s.damage_factor, 3);
    EXPECT_EQ(s.timestamp, 9u) << "the link's words are left";
  }
}

}  // namespace
