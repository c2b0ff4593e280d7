/*
 * Drives the two seats directly, first through their plain functions and then as tasks stepped by
 * hand with ctrl_task, with no display or play harness. The tests share state that belongs to the
 * process: the seats, the game mode work and the main mode work. The fixtures therefore set these
 * up again before each test, with seat 0 current. A test writes fields straight into a Player,
 * calls a query or a step, and reads the result back from the seat, the base frame, the light or
 * the simulator packet.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/config.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/player.h"
#include "render/light.h"

namespace {

// Leaves seat 0 current, so in these tests -1 means seat 0 until a test calls init_player or
// set_current_player itself, and seat 1 serves as the other seat.
class Seats : public ::testing::Test {
 protected:
  void SetUp() override {
    init_system_work();
    init_game_mode_work();
    init_player(0);
    // Out of a game, whatever mode a game played before in the process left.
    get_main_mode_work()->mode = MAIN_MODE_STARTUP;
  }
};

// Zero gives seat 0 and the nonzero ids tried give seat 1, negative ones included: -7 is not
// clamped to 0. The mid values are seat masks, 1 and 2, and stay with their seats whichever one is
// current.
TEST_F(Seats, TheConfiguredLinkIdChoosesTheCurrentSeat) {
  const struct { int id, seat; } cases[] = {{0, 0}, {1, 1}, {5, 1}, {-7, 1}};
  for (auto c : cases) {
    EXPECT_EQ(init_player(c.id), c.seat) << c.id;
    EXPECT_EQ(get_current_player(), c.seat);
    EXPECT_TRUE(get_player(c.seat)->flag.current);
    EXPECT_FALSE(get_player(1 - c.seat)->flag.current);
    EXPECT_EQ(get_player(1)->mid, 2);
    EXPECT_EQ(get_player(0)->mid, 1);
  }
  // -1 takes the configured link id.
  EXPECT_EQ(init_player(-1), get_config_comm_id() != 0 ? 1 : 0);
}

// Out-of-range arguments go to the nearest seat, so 7 becomes 1. The exception is -1, which stands
// for the current seat: once seat 1 is current it gives seat 1, where clamping would give seat 0.
TEST_F(Seats, SeatArgumentsAreClamped) {
  const struct { int pid, seat; } cases[] = {{7, 1}, {-5, 0}, {2, 1}, {0, 0}, {1, 1}};
  for (auto c : cases) EXPECT_EQ(get_player(c.pid), get_player(c.seat)) << c.pid;
  init_player(1);
  EXPECT_EQ(get_player(-1), get_player(1));
  EXPECT_TRUE(is_current_player(-1));
  EXPECT_TRUE(is_current_player(1));
  EXPECT_FALSE(is_current_player(0));
  // The pointer moves, the flags do not.
  EXPECT_EQ(set_current_player(0), 1);
  EXPECT_EQ(get_current_player(), 0);
  EXPECT_FALSE(get_player(0)->flag.current);
  // The setter clamps as well: 9 ends up as seat 1.
  set_current_player(9);
  EXPECT_EQ(get_current_player(), 1);
}

// Both lookups wrap, negatives too, so an index never keeps the sign that % would leave. With
// three machines, 4 reads entry 1 (plane 3) and -1 reads entry 2 (plane 2). With five colours, 6
// gives 1 and -1 gives 4.
TEST_F(Seats, MachineTableAndColoursWrapAtTheirTables) {
  const struct { int machine, plane; } planes[] = {{0, 1}, {1, 3}, {2, 2}, {4, 3}, {-1, 2}, {-3, 1}};
  for (auto c : planes) EXPECT_EQ(get_machine_plane(c.machine), c.plane) << c.machine;
  const struct { int color, out; } colours[] = {{0, 0}, {4, 4}, {6, 1}, {-1, 4}};
  for (auto c : colours) EXPECT_EQ(get_machine_color(c.color), c.out) << c.color;
  EXPECT_EQ(ply_machine_info[1].scale, 1.1f);
  set_player_machine(-1, 2);
  EXPECT_EQ(get_player_acid(), 2);
  EXPECT_EQ(get_player_machine(0), 2);
}

// The setters store what they are given and init_player_param bounds the index when it reads the
// table. It clamps where get_machine_plane wraps: 7 takes entry 2, not 7 mod 3 = 1, and -4 takes
// entry 0, not 2.
TEST_F(Seats, OutOfRangeMachinesKeepTheirValueButIndexInsideTheTable) {
  Player* p = get_player(-1);
  set_player_machine(-1, 7);
  set_player_machine_color(-1, 9);
  EXPECT_EQ(get_player_machine(-1), 7);
  EXPECT_EQ(get_player_machine_color(-1), 9);
  init_player_param(p);
  EXPECT_EQ(p->plane_id, ply_machine_info[2].plane_id);
  EXPECT_EQ(p->scale, ply_machine_info[2].scale);
  set_player_machine(-1, -4);
  init_player_param(p);
  EXPECT_EQ(p->plane_id, ply_machine_info[0].plane_id);
}

// A name has seven characters and a terminator at index 7, so longer input is cut there. A shorter
// name must leave nothing of the previous one behind, and null empties it.
TEST_F(Seats, NamesKeepSevenCharacters) {
  set_player_name(1, "ABCDEFGHIJ");
  EXPECT_STREQ(get_player_name(1), "ABCDEFG");
  set_player_name(1, "XY");
  EXPECT_STREQ(get_player_name(1), "XY");
  EXPECT_EQ(get_player_name(1)[7], '\0');
  set_player_name(1, nullptr);
  EXPECT_STREQ(get_player_name(1), "");
}

TEST_F(Seats, StatusQueriesAndContinueResult) {
  Player* p = get_player(-1);
  // The game field is a set of bits. Bit 0x2 marks the continue, during which the seat still
  // counts as in the game; 0x40 alone, the advertise value, does not count as in a game.
  const struct {
    u32 game;
    bool in_game, cont, entering;
  } cases[] = {{0, false, false, false},
               {0x21, true, false, true},
               {0x03, true, true, true},
               {0x40, false, false, false},
               {0x08, true, false, true}};
  for (auto c : cases) {
    p->game = c.game;
    EXPECT_EQ(get_player_game_status(-1), c.game);
    EXPECT_EQ(is_player_in_game(-1), c.in_game) << c.game;
    EXPECT_EQ(is_player_in_continue(-1), c.cont) << c.game;
    EXPECT_EQ(is_player_entering_gamemode(), c.entering) << c.game;
  }
  // The answer is 1 for accepted and -1 for declined. A running countdown (2) and the all-clear
  // state (5) both read as 0, so 0 alone does not tell that a countdown is running.
  const struct { int stat, result; } results[] = {{2, 0}, {3, 1}, {4, -1}, {5, 0}};
  for (auto c : results) {
    p->continue_stat = c.stat;
    EXPECT_EQ(get_continue_result(), c.result);
  }
  suspend_player_continue(true);
  EXPECT_TRUE(get_player(0)->flag.suspend_continue && get_player(1)->flag.suspend_continue);
}

TEST_F(Seats, PlayableOnlyOutsideTheStatesThatForbidIt) {
  Player* p = get_player(-1);
  p->flag.playable = 1;
  p->game = 1;
  for (int s = 0; s < 8; ++s) {
    p->stat = s;
    // States 2, 3 and 7 allow play, provided the playable flag is set and the seat is in a game.
    const bool expect = s == 2 || s == 3 || s == 7;
    EXPECT_EQ(is_player_playable(), expect) << s;
  }
  p->stat = 2;
  // The continue bit forbids play even in state 2, which passed in the loop above.
  p->game = 3;
  EXPECT_FALSE(is_player_playable());
  EXPECT_FALSE(is_playable_internal(nullptr));
}

// The start of a game overwrites what was chosen before it: machine 2 goes back to 0, and the
// plane follows. In game_time_start, 0xFFFFFFFF means that no play time is being counted, which is
// why the seat outside the game holds it and why leaving the game puts it back.
TEST_F(Seats, GameAndAdvertiseInitAndExit) {
  Player* p = get_player(-1);
  Player* o = get_player(1);
  p->machine_id = 2;
  p->proceed = 5;
  p->flag.kalder = 1;
  init_player_for_game();
  EXPECT_EQ(p->game, 1u);
  EXPECT_EQ(p->machine_id, 0);
  EXPECT_EQ(p->plane_id, 1);
  EXPECT_EQ(p->game_time_start, 0u);
  EXPECT_EQ(o->game_time_start, 0xFFFFFFFFu);
  EXPECT_EQ(p->proceed, 0.0f);
  EXPECT_FALSE(p->flag.kalder);
  p->info_dis_level = 3;
  exit_player_for_game();
  EXPECT_EQ(p->game, 0u);
  EXPECT_EQ(p->info_dis_level, 0);
  EXPECT_EQ(p->game_time_start, 0xFFFFFFFFu);

  p->score_work.points = 40;
  init_player_for_advertise();
  EXPECT_EQ(p->game, 0x40u);
  EXPECT_EQ(p->score_work.points, 0u);
  EXPECT_FALSE(is_player_in_game(-1));
  set_player_advertise_playable(true);
  EXPECT_TRUE(p->flag.advplay);
  exit_player_for_advertise();
  EXPECT_EQ(p->game, 0u);
  EXPECT_FALSE(p->flag.advplay);
  // The flag is already clear here, so its staying clear shows that the request is refused while
  // the main mode is the game.
  get_main_mode_work()->mode = MAIN_MODE_GAME;
  set_player_advertise_playable(true);
  EXPECT_FALSE(p->flag.advplay);
  get_main_mode_work()->mode = MAIN_MODE_STARTUP;
}

// The configured lives are raised to at least one, so a setting of 0 cannot start a seat that is
// already out. With game at 0x40 the count is 3 whatever the configuration says. The continue
// timer of 1200 frames is 20 seconds at 60 frames a second.
TEST_F(Seats, LivesAfterTheFlightValuesAreSet) {
  Player* p = get_player(-1);
  init_player_param(p);
  EXPECT_EQ(p->remains, std::max(1, get_config_life()));
  EXPECT_EQ(p->continue_stat, 0);
  EXPECT_EQ(p->continue_timer, 1200);
  EXPECT_EQ(p->stat, 0);
  p->game = 0x40;
  init_player_param(p);
  EXPECT_EQ(p->remains, 3);
  p->game = 0x03;
  init_player_param(p);
  EXPECT_EQ(p->stat, 1);
}

TEST_F(Seats, OutOfLivesOffersAContinueOrClearsTheGame) {
  Player* p = get_player(-1);
  p->game = 1;
  p->remains = 1;
  check_player_is_outofgame(p);
  EXPECT_EQ(p->game, 1u);
  // Running out adds bit 0x2 to the game bits, 1 becoming 3, and requests the next game mode; with
  // one life left, the call above changed nothing.
  p->remains = 0;
  get_game_mode_work()->mode = 8;
  check_player_is_outofgame(p);
  EXPECT_EQ(p->game, 3u);
  EXPECT_EQ(p->continue_stat, 0);
  EXPECT_EQ(get_game_mode_work()->mode_req, 10);

  // Starting the work afresh drops the request made above, so the last check can tell that the
  // all-clear path makes none. The seat still has no lives, so the same call now takes that path.
  init_game_mode_work();
  get_game_mode_work()->flag = GMW_FLAG_CLEAR_ALL;
  p->game = 1;
  check_player_is_outofgame(p);
  EXPECT_EQ(p->continue_stat, 5);
  EXPECT_EQ(get_game_mode_work()->mode_req, GAME_MODE_INIT) << "nothing requested after the start";
  check_player_is_outofgame(nullptr);
}

// Queries with null outputs are skipped; values come from the current seat.
TEST_F(Seats, QueriesReadTheCurrentSeatAndSkipNullOutputs) {
  Player* p = get_player(-1);
  p->pos = Vector3f(1, 2, 3);
  p->spd = Vector3f(0, 0, -4);
  p->spd_sc = 4;
  p->prm.speed_nrm = 4;
  p->prm.climb_cf = 0.5f;
  p->prm.speed_min = 2;
  p->prm.speed_max = 8;
  p->yaw = 0.1f;
  p->pitch = 0.2f;
  p->aimx = 0.5f;
  p->stat = 2;
  Vector3f v;
  get_player_position(&v);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(get_player_altitude(), 2.0f);
  EXPECT_EQ(get_player_speed(&v), 4.0f);
  EXPECT_EQ(get_player_speed(nullptr), 4.0f);
  // Forward is negative z. At -4, the normal speed, the ratio is 0; at -6, halfway from the normal
  // 4 to the maximum 8, it is 0.5.
  get_player_speed_normalize_ratio(&v);
  EXPECT_FLOAT_EQ(v.z, 0.0f);
  p->spd = Vector3f(2, 1, -6);
  get_player_speed_normalize_ratio(&v);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.5f);
  EXPECT_FLOAT_EQ(v.z, 0.5f);
  float a = 0, b = 0, c = 0;
  get_player_yaw_pitch_roll(&a, &b, &c);
  EXPECT_EQ(a, 0.1f);
  EXPECT_EQ(b, 0.2f);
  EXPECT_EQ(c, 0.1f);
  get_player_spd_limit(&a, &c);
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(c, 8.0f);
  get_player_spd_limit(nullptr, &b, nullptr);
  EXPECT_EQ(b, 4.0f);
  Vector2f aim;
  EXPECT_TRUE(get_player_aim_point(&aim));
  EXPECT_EQ(aim.x, 0.5f);
  p->stat = 3;
  EXPECT_FALSE(get_player_aim_point(nullptr));
  EXPECT_TRUE(is_player_damage(-1) && is_player_muteki(-1));
  reset_player_counter(12.0f);
  EXPECT_EQ(get_player_counter(), 12.0f);
  // These calls have no expectation of their own: getting past them is the check.
  get_player_position(nullptr);
  get_player_trip(nullptr);
  get_player_alt_limit(nullptr, nullptr, nullptr);
  get_ply_mnv_condition(nullptr, nullptr, nullptr);
  get_player_camera(nullptr, nullptr);
  get_player_matrix(nullptr);
  EXPECT_TRUE(is_player_aim_enable());
  // Without flight values the ratio is zero instead of a division by zero.
  p->prm = PlayerPrm{};
  get_player_speed_normalize_ratio(&v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
}

// The in-game tasks under the scheduler alone.
class GameTasks : public Seats {
 protected:
  // An override replaces the base SetUp, so it has to be called here or the seats would keep the
  // last test's state. The heap is made once and kept for later tests, while the task system is
  // started and ended around each one.
  void SetUp() override {
    Seats::SetUp();
    if (!mh_is_active()) init_heap_manager();
    init_task(nullptr, nullptr);
    entry_task_cabinet();
    entry_task_network();
  }
  void TearDown() override { dest_task(); }
};

bool allocated(LightID id) { return (get_light_status(id) & LIGHT_STAT_ALLOCATED) != 0; }

TEST_F(GameTasks, PlctOpensWithTheGameFeedsTheBaseFrameAndReleasesItsLight) {
  init_player_for_game();
  entry_task_game_player(0);
  ctrl_task();  // init and the first control
  EXPECT_TRUE(is_task_active_uid(fourcc("PLCT")));
  EXPECT_TRUE(is_task_active_uid(fourcc("PLET")));
  Player* p = get_player(-1);
  EXPECT_EQ(p->pos.x, 10.0f);
  ASSERT_NE(p->light_id, LIGHT_ID_NON);
  EXPECT_TRUE(allocated(p->light_id));
  EXPECT_EQ((get_light_status(p->light_id) >> LIGHT_STAT_KEY_SHIFT) & 0xFF, 4);
  EXPECT_EQ(get_player(1)->light_id, LIGHT_ID_NON);  // the rival's seat is not in the game

  p->pos = Vector3f(3, 40, -100);
  ASSERT_NE(get_smcp(), nullptr);
  // A marker value: finding it gone after the next step proves that the packet was written again.
  get_smcp()->packet.fdata[5] = 12345.0f;  // the seat's step feeds the simulator every frame
  ctrl_task();
  Vector3f v;
  get_base_position(&v);
  EXPECT_EQ(v.z, -100.0f);
  // The flying step's move feeds the base frame.
  get_base_speed(&v);
  ASSERT_LT(p->spd.z, 0.0f);
  EXPECT_EQ(v.z, p->spd.z);
  EXPECT_NE(get_smcp()->packet.fdata[5], 12345.0f);

  get_game_mode_work()->obs.all_clear = true;
  ctrl_task();
  get_base_speed(&v);
  EXPECT_EQ(v.z, 0.0f);

  // Kept aside because closing the task resets the seat's light_id, and the light's release can
  // then be checked only through this copy.
  const LightID light = p->light_id;
  close_task(find_task_uid(fourcc("PLCT")));
  close_task(find_task_uid(fourcc("PLET")));
  ctrl_task();
  EXPECT_FALSE(is_task_active_uid(fourcc("PLCT")));
  EXPECT_EQ(p->light_id, LIGHT_ID_NON);
  EXPECT_FALSE(allocated(light));
}

TEST_F(GameTasks, TheResidentTaskRunsWhilePaused) {
  entry_task_player();
  THD t = find_task_tid(TID_PLAYER);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(get_task_entry(t)->priority, 5);
  EXPECT_TRUE(get_task_entry(t)->flag & TASK_FLAG_IGNORE_PAUSE);
  // The task's work is the seat storage itself, beginning at seat 0, not a copy.
  EXPECT_EQ(get_task_work(t), static_cast<void*>(get_player(0)));
  EXPECT_EQ(get_player(1)->passage, 1.0f);
}

TEST_F(GameTasks, SimulatorStatusBits) {
  Player* p = get_player(-1);
  p->game = 1;
  p->trip = Vector3f(1, 2, 3);
  p->airplane_rot = Vector3f(1.0f, 0.5f, 0.25f);
  p->axis_x = 0.5f;
  p->power = -1.0f;
  const struct {
    int main_mode;
    void (*set)(Player*);
    u32 bits;
  } cases[] = {
      {0, [](Player* q) { q->flag.kalder = 1; }, 0x1},
      {0, [](Player* q) { q->flag.boost = 1; }, 0x2},
      {0, [](Player* q) { q->flag.damaged = 1, q->damage_dir = 2; }, 0x104},
      {0, [](Player* q) { q->flag.damaged = 1, q->damage_dir = 6, q->damage_stat = 2; }, 0x604},
      {7, [](Player* q) { q->stat = 2, q->flag.playable = 1; }, 0x60},
      {7, [](Player* q) { q->stat = 4; }, 0x1040},
      {0, [](Player* q) { q->mnv = 2; }, 0x2000},
  };
  for (auto c : cases) {
    // The rows share one seat, so whatever a row may set is cleared first, or its bits would show
    // up in the next row. Clearing the flags also drops the current mark, which is set again.
    p->flag = PlayerFlag{};
    p->flag.current = 1;
    p->stat = 0;
    p->mnv = 0;
    p->damage_stat = 0;
    get_main_mode_work()->mode = c.main_mode;
    c.set(p);
    feed_simulator(p);
    ASSERT_NE(get_smcp(), nullptr);
    const SmcpPacket* s = &get_smcp()->packet;
    // The status bits travel in a float slot. Copying the bytes recovers them, where a conversion
    // from float would change the value.
    u32 bits;
    std::memcpy(&bits, &s->extra[3], sizeof bits);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(s->fdata[2], 3.0f);
    // The packet takes angles in degrees, with the rotation's z before its x: 0.25 radians is
    // about 14.3 degrees and 1 radian about 57.3.
    EXPECT_NEAR(s->fdata[3], 0.25f * 57.295776f, 1e-4f);
    EXPECT_NEAR(s->fdata[4], 57.295776f, 1e-4f);
    EXPECT_EQ(s->extra[0], 0.5f);
    EXPECT_EQ(s->extra[2], -1.0f);
  }
  get_main_mode_work()->mode = 0;
}

}  // namespace
