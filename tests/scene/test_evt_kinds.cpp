// The six mission kinds over a scripted enemy world, their trail rules,
// the linked roles over the link record, and the status words they send.
#include <gtest/gtest.h>

#include "cabinet/link_record.h"
#include "event_world.h"

using evtw::Cabinet;
using evtw::world;

namespace {

// Each test scripts the enemy world by setting fields of world(), then runs cab.frame() so that
// the event's next pass reads them. A change shows in the event only after a frame has run.
class EventKinds : public evtw::WorldTest {
 protected:
  // Frames until the slot closes (at most n); the frames run.
  int run_until_closed(EvtHd h, int n = 600) {
    // The slot is looked up before each frame, so one that is already closed gives 0. A return of
    // n means it was not seen closed within the limit, which is why callers compare against a
    // smaller number.
    for (int i = 0; i < n; ++i) {
      if (!get_evt(h)) return i;
      cab.frame();
    }
    return n;
  }
};

// ---- Pursuit emy.

struct PeCase {
  int kill_frame;  // frames after the event time starts
  EVT_RESULT_ESTIMATE es;
  u64 points;
};

TEST_F(EventKinds, PursuitEmyRatesByTheTimeOfTheKill) {
  // The two kills lie on either side of the limit between the ratings: at 294 the kill is
  // excellent and scores 50000, at 301 it is only OK and scores 30000.
  for (const PeCase& c : {PeCase{294, EVT_RE_EXCELENT, 50000}, PeCase{301, EVT_RE_OK, 30000}}) {
    // A fresh world for each case: score, opened and finished are compared with exact totals, so
    // the first case's 50000 points must not carry into the second.
    evtw::install();
    world().add(7, ENE_ID(3));
    const EvtHd h = set_evt(EVT_ID_PURSUIT_EMY);
    // This pointer is good only while the slot is open, so its last use comes before the run to
    // closing below.
    Evt* e = get_evt(h);
    while (e->step != EVT_STEP_CTRL) cab.frame();
    EXPECT_EQ(world().opened, 1);
    while (e->time < float(c.kill_frame)) cab.frame();
    EXPECT_EQ(e->time, float(c.kill_frame));
    world().down(7);
    cab.frame();
    EXPECT_EQ(e->step, EVT_STEP_RESULT);
    EXPECT_EQ(get_evt_estimate(h), c.es);
    EXPECT_EQ(world().score, c.points);
    cab.frame();
    EXPECT_GE(world().enemy(7)->downed, 1);
    EXPECT_LT(run_until_closed(h), 10);
    EXPECT_EQ(world().finished, 1);
    // The event system is taken down and started again while this case's world still stands; the
    // next case then installs its own.
    dest_event(cab.w);
    init_event(cab.w);
  }
}

TEST_F(EventKinds, PursuitEmyFailsAtPathFrame800AndTheTargetStopsTakingHits) {
  evtw::FakeEnemy& t = world().add(7, ENE_ID(3));
  const EvtHd h = set_evt(EVT_ID_PURSUIT_EMY);
  cab.frame(3);
  EXPECT_EQ(world().enemy(7)->icon, 1);
  world().enemy(7)->pmh = 799;
  cab.frame();
  EXPECT_EQ(get_evt(h)->step, EVT_STEP_CTRL);
  world().enemy(7)->pmh = 800;
  cab.frame();
  EXPECT_EQ(get_evt_result(h), EVT_RESULT_FAILED);
  EXPECT_EQ(world().enemy(7)->icon, 0);
  // The failure and the removal of the icon come in the pass that reads 800; the target's wpncoli
  // is checked one pass later, in the result step.
  cab.frame();
  EXPECT_FALSE(world().enemy(7)->wpncoli);
  EXPECT_EQ(world().score, 0u);
  run_until_closed(h);
  EXPECT_EQ(world().enemy(7)->killed, 1);
  (void)t;
}

TEST_F(EventKinds, PursuitEmyPlaysItsDistanceMessageOnlyWhenFarBehind) {
  world().add(7, ENE_ID(3)).pos = Vector3f(0, 0, -2000);
  world().plypos = Vector3f(0, 0, 0);
  set_evt(EVT_ID_PURSUIT_EMY);
  cab.frame(3);
  world().enemy(7)->pmh = 600;
  cab.frame();
  // 350 and 600 both reached: the path message, then the distance one.
  EXPECT_EQ(world().captions.back(), caption_code("M01C007"));
}

// ---- Fly and land XB70 kill.

TEST_F(EventKinds, Xb70RunsOnlyAfterMoreThanThreeSuccessfulMissions) {
  for (int kind : {EVT_ID_FLY_XB70_KILL, EVT_ID_LAND_XB70_KILL}) {
    evtw::install();
    world().trail = evtw::trail_with(5, 3);
    const EvtHd h = set_evt(kind);
    cab.frame();
    EXPECT_EQ(get_evt(h), nullptr) << "ends in its first pass";
    // An event turned away by the trail still reports its finish once, just as one that was played
    // does.
    EXPECT_EQ(world().finished, 1);

    world().trail = evtw::trail_with(5, 4);
    world().add(9, ENE_ID(5));
    const EvtHd h2 = set_evt(kind);
    cab.frame(3);
    ASSERT_NE(get_evt(h2), nullptr);
    EXPECT_EQ(get_evt(h2)->step, EVT_STEP_CTRL);
    EXPECT_EQ(world().captions.back(), caption_code("M07C003"));
    world().down(9);
    cab.frame();
    EXPECT_EQ(get_evt_estimate(h2), EVT_RE_EXCELENT);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

TEST_F(EventKinds, Xb70WaitsForItsTargetAndAnEscapeFails) {
  world().trail = evtw::trail_with(6, 6);
  const EvtHd h = set_evt(EVT_ID_LAND_XB70_KILL);
  cab.frame(20);
  EXPECT_EQ(get_evt(h)->step, EVT_STEP_START);
  // Waiting for the target costs no event time: after 20 frames without an enemy the clock still
  // stands at 0.
  EXPECT_EQ(get_evt(h)->time, 0.0f);
  world().add(9, ENE_ID(5));
  cab.frame(2);
  world().enemy(9)->alive = false;  // gone without being downed
  cab.frame();
  EXPECT_EQ(get_evt_result(h), EVT_RESULT_FAILED);
  EXPECT_EQ(world().captions.back(), caption_code("M05C016"));
}

// ---- Land emy kill.

struct LekCase {
  bool linked;
  int own, rival;
  EVT_RESULT_ESTIMATE es;
};

TEST_F(EventKinds, LandEmyKillCountsBothCabinetsAgainstItsQuota) {
  // The quota is held against the sum of both seats. Alone, 9 fails, 10 to 12 are OK and 13 is
  // excellent. Linked, the pass mark rises to 12: 6+5=11 fails, 7+5=12 is OK and 7+6=13 is
  // excellent.
  const LekCase cases[] = {
      {false, 9, 0, EVT_RE_FAILED},   {false, 10, 0, EVT_RE_OK}, {false, 12, 0, EVT_RE_OK},
      {false, 13, 0, EVT_RE_EXCELENT}, {true, 6, 5, EVT_RE_FAILED}, {true, 7, 5, EVT_RE_OK},
      {true, 7, 6, EVT_RE_EXCELENT},
  };
  for (const LekCase& c : cases) {
    evtw::install();
    world().linkmode = world().ingame = world().master = c.linked;
    world().single = !c.linked;
    const EvtHd h = set_evt(EVT_ID_LAND_EMY_KILL);
    cab.frame(2);
    EXPECT_EQ(get_evt(h)->step, EVT_STEP_CTRL);
    world().kills = c.own;
    // The partner's kills travel in the status word from bit 24 up: 5 kills give 0x05002003. The
    // event adds them to its total in kill, while achive keeps this cabinet's own count.
    const EvtMissionInfo rival{0x2000 | 0x3 | (c.rival << 24), 0};
    set_evt_comm_mission_info(&rival);
    cab.frame();
    EXPECT_EQ(static_cast<EvtLEK*>(get_evt(h)->work)->kill, c.own + c.rival);
    EXPECT_EQ(get_evt(h)->achive, c.own);
    EXPECT_EQ(world().count(0x100F3), 1);
    world().changing = true;
    cab.frame();
    EXPECT_EQ(get_evt_estimate(h), c.es) << c.own << "+" << c.rival;
    dest_event(cab.w);
    init_event(cab.w);
  }
}

// ---- Search light.

TEST_F(EventKinds, SearchLightHoldsFireUntilFoundThenFailsWithTheAlarm) {
  const EvtHd h = set_evt(EVT_ID_SEARCH_LIGHT);
  cab.frame(2);
  EXPECT_EQ(get_evt(h)->step, EVT_STEP_CTRL);
  EXPECT_TRUE(world().disable_shot);
  cab.frame(30);
  EXPECT_TRUE(world().disable_shot);
  world().player_find = true;
  cab.frame();
  EXPECT_FALSE(world().disable_shot);
  EXPECT_EQ(get_evt_result(h), EVT_RESULT_FAILED);
  EXPECT_TRUE(world().alarm_playing);
  EXPECT_TRUE(world().alarm_efct);
  EvtMissionInfo m;
  get_evt_mission_info(&m);
  EXPECT_EQ(m.status, 0x404B);
  // The alarm plays on into step 51 until the stage changes, then fades.
  cab.frame(3);
  EXPECT_EQ(get_evt(h)->step, 51);
  world().changing = true;
  cab.frame();
  const int frames = run_until_closed(h);
  // The fade sets 60 volumes, the first at full, and the slot has to close within 62 frames after
  // the pass that saw the stage change.
  EXPECT_EQ(world().alarm_volumes.size(), 60u);
  EXPECT_EQ(world().alarm_volumes.front(), 1.0f);
  EXPECT_LE(frames, 62);
  EXPECT_FALSE(world().player_find);
  EXPECT_FALSE(world().alarm_playing) << "stopped when the slot closed";
}

TEST_F(EventKinds, SearchLightUnfoundAtTheStageChangeIsExcellentBefore35Seconds) {
  const EvtHd h = set_evt(EVT_ID_SEARCH_LIGHT);
  // At 60 frames a second this is under two seconds, far inside the 35 that an excellent rating
  // allows.
  cab.frame(100);
  world().changing = true;
  cab.frame();
  EXPECT_EQ(get_evt_estimate(h), EVT_RE_EXCELENT);
  EXPECT_EQ(world().score, 50000u);
}

TEST_F(EventKinds, SearchLightOnAFailedFinishedStageReplaysTheAlarm) {
  world().trail = evtw::trail_with(0, 0);
  // The bit for success is 0x20, so a won stage would read 0xB0 here.
  world().trail.stage[0].stat = 0x90;  // opened and finished, not successful
  const EvtHd h = set_evt(EVT_ID_SEARCH_LIGHT);
  cab.frame(2);
  // The event skips its play and goes straight to the step where a failed search waits for the
  // stage change, with the player already marked as found.
  EXPECT_EQ(get_evt(h)->step, 51);
  EXPECT_TRUE(world().player_find);
  EXPECT_TRUE(world().alarm_playing);
  EXPECT_TRUE(get_evt(h)->flags.nwin);
}

// ---- Covering.

struct CovCase {
  int kills, friends_lost;
  EVT_RESULT_ESTIMATE es;
};

TEST_F(EventKinds, CoveringRatesKillsAndLostFriends) {
  // Eight kills are needed to pass, and 7 fail even with no friend lost. Eleven are excellent only
  // when every friend lives: one loss brings them down to OK.
  for (const CovCase& c : {CovCase{11, 1, EVT_RE_OK}, CovCase{11, 0, EVT_RE_EXCELENT}, CovCase{7, 0, EVT_RE_FAILED},
                           CovCase{8, 0, EVT_RE_OK}}) {
    evtw::install();
    world().add(3, ENE_ID(4)).cond = 3;
    world().add(4, ENE_ID(4)).cond = 2;
    const EvtHd h = set_evt(EVT_ID_COVERING);
    cab.frame(2);
    EXPECT_EQ(world().enemy(3)->icon, 1);
    // This differs from the 0 that is left when an icon is taken away, so it also shows that the
    // event never touched this enemy's icon.
    EXPECT_EQ(world().enemy(4)->icon, -1) << "a plain main target gets no icon";
    world().stalker_downed = c.kills;
    world().friend_downed = c.friends_lost;
    cab.frame();
    // Covering is rated when the stage connects, where land emy kill and search light are rated on
    // changing.
    world().connect = true;
    cab.frame();
    EXPECT_EQ(get_evt_estimate(h), c.es) << c.kills;
    run_until_closed(h);
    EXPECT_EQ(world().finished, 1);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

// ---- The common start.

TEST_F(EventKinds, NoStartValueStartsInTheFirstStepOnePassAndAValueWaitsForIt) {
  const EvtHd h = set_evt(EVT_ID_LAND_EMY_KILL);
  cab.frame();
  // The first pass only reaches step 1 and the second starts play, which is what the cab.frame(2)
  // openings of the tests above count on.
  EXPECT_EQ(get_evt(h)->step, 1);
  cab.frame();
  EXPECT_EQ(get_evt(h)->step, EVT_STEP_CTRL);

  const EvtHd h2 = set_evt(EVT_ID_COVERING, 500.0f);
  cab.frame(5);
  EXPECT_EQ(get_evt(h2)->step, 1);
  // Reaching the value exactly is enough, and play starts in that same pass.
  world().proceed = 500;
  cab.frame();
  EXPECT_EQ(get_evt(h2)->step, EVT_STEP_CTRL);
}

TEST_F(EventKinds, AFinishedStageDoesNotReplayItsEvent) {
  world().trail = evtw::trail_with(2, 0);
  // Finished alone, without the success bit, is enough to keep the event from running. The zero in
  // opened tells this apart from an event that opened and ended at once.
  world().trail.stage[2].stat = 0x80;
  const EvtHd h = set_evt(EVT_ID_COVERING);
  EXPECT_LT(run_until_closed(h), 5);
  EXPECT_EQ(world().opened, 0);
}

TEST_F(EventKinds, APartnerTrailPastItsEndIsReadWithinItsEntries) {
  TrailInfo t{};
  t.past = 40;  // from the partner: beyond the 32 entries
  // The ids start at 50 so that stage 1 stands in the last entry alone: 0xA0 can then come only
  // from entry 31, the one a past of 40 must be brought back to.
  for (int i = 0; i < TRAIL_STAGE_MAX; ++i) t.stage[i].id = i8(50 + i);
  t.stage[31].id = 1;
  t.stage[31].stat = 0xA0;
  world().trail = t;
  EXPECT_TRUE(check_event_finished(-1));
  EXPECT_EQ(get_trail_stat(1), 0xA0);
  EXPECT_EQ(count_trail_success(t), 1);
  // A negative past leaves no entries to search, so stage 1 is not found although entry 31 still
  // holds it.
  t.past = -3;
  world().trail = t;
  EXPECT_FALSE(check_event_finished(1));
  world().trail_ok = false;
  EXPECT_FALSE(check_event_finished(-1));
}

// ---- Two cabinets over the link record.

void exchange(Cabinet& from, Cabinet& to) {
  // The event calls work on the selected cabinet, so the sender is selected for the read and the
  // receiver for the write; the receiver stays selected afterwards. The status goes through the
  // encoded record, so whatever the wire form drops is lost here too.
  from.select();
  CommData rec{};
  EvtMissionInfo m{};
  get_evt_mission_info(&m);
  rec.mission_status = m.status;
  rec.mission_elapsed = m.elapsed;
  u8 wire[COMM_DATA_SIZE];
  encode_commdata(rec, wire);
  CommData got{};
  ASSERT_TRUE(decode_commdata(wire, COMM_DATA_SIZE, &got));
  to.select();
  const EvtMissionInfo in{got.mission_status, got.mission_elapsed};
  set_evt_comm_mission_info(&in);
}

TEST_F(EventKinds, TheMasterDecidesAndTheFollowerTakesItsRating) {
  Cabinet other;
  world().add(7, ENE_ID(3));
  world().ingame = world().linkmode = true;
  world().single = false;
  // Both cabinets run over one scripted world, so its master flag has to be set for the seat whose
  // frame comes next.
  auto frame = [&](bool master, Cabinet& c) {
    world().master = master;
    c.frame();
  };
  cab.select();
  world().master = true;
  const EvtHd hm = set_evt(EVT_ID_PURSUIT_EMY);
  frame(true, cab);
  frame(true, cab);
  // The follower opens later: it takes the partner's larger time and rewinds.
  other.select();
  world().master = false;
  for (int i = 0; i < 50; ++i) {
    frame(true, cab);
    exchange(cab, other);
  }
  other.select();
  const EvtHd hf = set_evt(EVT_ID_PURSUIT_EMY);
  for (int i = 0; i < 2; ++i) {
    frame(true, cab);
    exchange(cab, other);
    frame(false, other);
  }
  EXPECT_EQ(get_evt(hf)->step, EVT_STEP_CTRL);
  // The follower has run only two frames of its own; a count of 48 or more can come only from the
  // partner's time, and the target's path is wound on to match.
  EXPECT_GE(get_evt(hf)->frame, 48);
  EXPECT_GE(world().enemy(7)->wind, 48.0f);
  // The target's kill is seen by both; only the master rates.
  world().vanished = 1;
  frame(true, cab);
  cab.select();
  EXPECT_EQ(get_evt_estimate(hm), EVT_RE_EXCELENT);
  // No exchange comes before this frame: the follower sees the kill but not yet the master's
  // rating, so it must stay unrated until the record arrives.
  frame(false, other);
  other.select();
  EXPECT_EQ(get_evt_estimate(hf), EVT_RE_NONE) << "the follower never rates itself";
  exchange(cab, other);
  frame(false, other);
  other.select();
  EXPECT_EQ(get_evt_estimate(hf), EVT_RE_EXCELENT);
  EXPECT_EQ(get_evt_result(hf), EVT_RESULT_SUCCESS);
}

}  // namespace
