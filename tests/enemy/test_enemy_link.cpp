// The enemy side of linked play: the partner's kills and hits on enemies
// loaded or not, the damage answer, and the request machine over the link's
// single request channel.
#include <vector>

#include "enemy/enemy_damage.h"
#include "enemy/enemy_link.h"
#include "enemy/enemy_query.h"
#include "enemy_env.h"
#include "fixtures/link_peer.h"
#include "player/score.h"

namespace {

class EnemyLink : public EnemyEnv {
 protected:
  // One F4E (vital 10) and one XB70 (vital 60) in a cut at progress 10 of stage 0.
  EnemyCtrl* start_scene(float progress = 0) {
    write(one_scene({{{ENE_CUT_ABS, 10, 0}, {rec(ENE_ID_F4E), rec(ENE_ID_XB70)}}}));
    return start(0, 0, progress);
  }
  static void link_game() { linkpeer::link(0x8, 0x8); }
  const i32 f4e = make_enemy_id(0, 0, 1, 0), xb70 = make_enemy_id(0, 0, 1, 1);
};

int vital_of(int id) {
  int v = -999;
  get_enemy_vital(id, &v);
  return v;
}

TEST_F(EnemyLink, AnEnemyDestroyedOnThePartnerBeforeLoadingClosesAtLoadWithoutScore) {
  EnemyCtrl* ecw = start_scene();
  ASSERT_NE(ecw, nullptr);
  const int ids[1] = {f4e};
  set_down_enemies(ids, 1);
  EXPECT_EQ(get_enemy_damage(f4e), -1);
  frame(10);
  EXPECT_EQ(find_enemy(ecw, f4e), nullptr);
  EXPECT_NE(find_enemy(ecw, xb70), nullptr);
  EXPECT_EQ(get_score_hits(0), 0);
  EXPECT_EQ(get_score(0), 0);
}

TEST_F(EnemyLink, TwoPartnerHitsOnAnUnloadedEnemyStartItDownByTheirSum) {
  EnemyCtrl* ecw = start_scene();
  const int ids[2] = {xb70, xb70};
  const i8 factor[2] = {ENE_HIT_MISSILE, ENE_HIT_MISSILE}, damage[2] = {10, 10};
  set_hit_enemies(ids, factor, damage, 2);
  EXPECT_EQ((*ecw->map)[xb70].damage, 20);
  EXPECT_EQ(get_enemy_damage(xb70), 20);
  frame(10);
  ASSERT_NE(find_enemy(ecw, xb70), nullptr);
  EXPECT_EQ(vital_of(xb70), 60 - 20);
}

TEST_F(EnemyLink, AReceivedGunHitDealsItsDamageAndAMissileHitNothing) {
  EnemyCtrl* ecw = start_scene(10);
  Enemy* e = find_enemy(ecw, xb70);
  ASSERT_NE(e, nullptr);
  e->flag.matrix = 1;
  const struct {
    i8 factor;
    int dealt;
  } cases[] = {{ENE_HIT_GUN, 3}, {ENE_HIT_MISSILE, 0}};
  for (const auto& c : cases) {
    ecw->req_hit_count = 0;
    const int ids[1] = {xb70};
    const i8 f[1] = {c.factor}, d[1] = {3};
    set_hit_enemies(ids, f, d, 1);
    ASSERT_EQ(ecw->req_hit_count, 1);
    const int before = e->vital;
    check_enemy_damage(ecw, e);
    EXPECT_EQ(before - e->vital, c.dealt) << int(c.factor);
  }
}

TEST_F(EnemyLink, ThePartnersListsTakeFourEntriesOfTheCurrentSceneOnly) {
  EnemyCtrl* ecw = start_scene();
  const size_t before = ecw->map->size();
  const int strangers[] = {
      make_enemy_id(0, 5, 1, 0),   // another stage
      make_enemy_id(0, 0, 0, 0),   // cut 0 does not exist
      make_enemy_id(0, 0, 2, 0),   // past the scene's cuts
      make_enemy_id(0, 0, 1, 2),   // past the cut's records
      -1,
  };
  set_down_enemies(strangers, int(std::size(strangers)));
  const i8 f[5] = {1, 1, 1, 1, 1}, d[5] = {5, 5, 5, 5, 5};
  set_hit_enemies(strangers, f, d, int(std::size(strangers)));
  EXPECT_EQ(ecw->map->size(), before);
  // Of a long list only the first four are read.
  const int many[6] = {f4e, f4e, f4e, f4e, xb70, xb70};
  set_down_enemies(many, 6);
  EXPECT_EQ(get_enemy_damage(f4e), -1);
  EXPECT_EQ(get_enemy_damage(xb70), 0);
  set_hit_enemies(many, f, d, 1000);
  EXPECT_EQ(get_enemy_damage(xb70), 0);
}

TEST_F(EnemyLink, TheDamageAnswerOfLiveDestroyedAndUnknownEnemies) {
  EnemyCtrl* ecw = start_scene(10);
  Enemy* e = find_enemy(ecw, xb70);
  ASSERT_NE(e, nullptr);
  e->damage_total = 17;
  EXPECT_EQ(get_enemy_damage(xb70), 17);
  (*ecw->map)[make_enemy_id(0, 0, 1, 5)] = EnemyStat{0, true, -1};
  EXPECT_EQ(get_enemy_damage(make_enemy_id(0, 0, 1, 5)), -1);
  EXPECT_EQ(get_enemy_damage(make_enemy_id(0, 9, 9, 9)), 0);
}

// The cabinets played apart and meet again in this stage: this seat's kills
// reach the partner, four a record after the frame's own, each once; not
// what it heard of from the partner, nor anything of another stage; alone
// nothing is told.
TEST_F(EnemyLink, KillsMadeApartGoToThePartnerOnceTheLinkedGameIsBack) {
  std::vector<fixtures::EneDatDesc> six(6, rec(ENE_ID_F4E));
  write(one_scene({{{ENE_CUT_ABS, 10, 0}, six}}));
  EnemyCtrl* ecw = start(0, 0, 10);
  ASSERT_NE(ecw, nullptr);
  linkpeer::task();
  std::vector<int> downed;
  for (int k = 0; k < 5; ++k) {
    const i32 id = make_enemy_id(0, 0, 1, k);
    (*ecw->map)[id] = EnemyStat{id, true, -1, true};  // downed here, apart
    downed.push_back(id);
  }
  // One as the kill step tells it: the seat's own kill, then the vanish.
  Enemy* own = find_enemy(ecw, downed[0]);
  ASSERT_NE(own, nullptr);
  (*ecw->map)[downed[0]] = EnemyStat{downed[0], false, 0};
  countup_down_enemy(ecw, own);
  (*ecw->map)[downed[0]].vanished = true;
  const int heard[1] = {make_enemy_id(0, 0, 1, 5)};
  set_down_enemies(heard, 1);
  const i32 elsewhere = make_enemy_id(0, 3, 1, 0);
  (*ecw->map)[elsewhere] = EnemyStat{elsewhere, true, -1, true};
  frame(10);
  EXPECT_EQ(get_down_enemies(nullptr, 4), 0) << "alone";
  linkpeer::link(0x8, 0x8);
  std::vector<int> told;
  for (int f = 0; f < 4; ++f) {
    frame(10);
    int ids[4];
    const int n = get_down_enemies(ids, 4);
    ASSERT_LE(n, 4);
    told.insert(told.end(), ids, ids + n);
  }
  EXPECT_EQ(told, downed);
}

// A linked start past the cut: the enemies loaded in the skip are asked about.
class EnemySync : public EnemyLink {
 protected:
  // A start past the first cut: a skip loads only main targets, the two of it.
  EnemyCtrl* start_skipping() {
    write(one_scene({{{ENE_CUT_ABS, 10, 0},
                      {rec(ENE_ID_F4E, ENE_ATTR_MAINTARGET), rec(ENE_ID_XB70, ENE_ATTR_MAINTARGET)}},
                     {{ENE_CUT_ABS, 2000, 0}, {rec(ENE_ID_F4E)}}}));
    return start(0, 0, 1000);
  }
  EnemyCtrl* start_linked() {
    link_game();
    EnemyCtrl* ecw = start_skipping();
    EXPECT_EQ(ecw->sync_req_count, 2);
    return ecw;
  }
  // Frames until the ring is empty, the partner answering with value(id).
  template <class F>
  int run_until_done(EnemyCtrl* ecw, F value, int limit = 200) {
    for (int n = 0; n < limit; ++n) {
      if (ecw->sync_req_count == 0) return n;
      linkpeer::answer([&](i32) { return u32(value(i32(linkpeer::task()->req_param))); });
      linkpeer::task()->req_cmd = -1;
      frame(1000);
    }
    return -1;
  }
};

TEST_F(EnemySync, AnAnswerOfMinusOneKillsTheLiveEnemyWithoutScore) {
  EnemyCtrl* ecw = start_linked();
  EXPECT_TRUE(is_comm_request_busy());
  EXPECT_GE(run_until_done(ecw, [](i32) { return -1; }), 0);
  EXPECT_EQ(vital_of(f4e), 0);
  // Released by their event, they close at once.
  for (int id : {f4e, xb70}) find_enemy(ecw, id)->flag.wait_event = 0;
  frame(1000);
  frame(1000);
  EXPECT_EQ(find_enemy(ecw, f4e), nullptr);
  EXPECT_EQ(find_enemy(ecw, xb70), nullptr);
  EXPECT_TRUE((*ecw->map)[xb70].vanished);
  EXPECT_EQ(get_score_hits(0), 0);
  EXPECT_EQ(get_score(0), 0);
  EXPECT_FALSE(is_comm_request_busy());
}

TEST_F(EnemySync, APositiveAnswerIsDealtAsDamage) {
  EnemyCtrl* ecw = start_linked();
  EXPECT_GE(run_until_done(ecw, [&](i32 id) { return id == xb70 ? 25 : 0; }), 0);
  EXPECT_EQ(vital_of(xb70), 60 - 25);
  EXPECT_EQ(vital_of(f4e), 10);
}

TEST_F(EnemySync, AnUnansweredRequestIsGivenUpAndTheChannelFreed) {
  EnemyCtrl* ecw = start_linked();
  int sent = 0, frames = 0;
  while (ecw->sync_req_count == 2 && frames < 200) {
    if (linkpeer::task()->req_cmd == ENE_SYNC_REQ_CODE) ++sent;
    linkpeer::task()->req_cmd = -1;
    frame(1000);
    ++frames;
  }
  EXPECT_EQ(sent, 1 + ENE_SYNC_RESEND);
  EXPECT_EQ(frames, ENE_SYNC_WAIT * (1 + ENE_SYNC_RESEND));
  EXPECT_EQ(ecw->sync_req_count, 1);
  EXPECT_EQ(vital_of(f4e), 10) << "given up: no damage counted";
}

TEST_F(EnemySync, TheEndOfTheLinkDropsTheRingAndFreesTheChannel) {
  EnemyCtrl* ecw = start_linked();
  ASSERT_TRUE(is_comm_request_busy());
  linkpeer::task()->recv_count = 0;  // the partner fell silent
  frame(1000);
  EXPECT_EQ(ecw->sync_req_count, 0);
  EXPECT_FALSE(is_comm_request_busy());
}

TEST_F(EnemySync, ASinglePlaySkipQueuesNothingAndLeavesTheChannelAlone) {
  linkpeer::task();
  EnemyCtrl* ecw = start_skipping();
  EXPECT_NE(find_enemy(ecw, xb70), nullptr);
  EXPECT_EQ(ecw->sync_req_count, 0);
  frame(1000);
  EXPECT_FALSE(is_comm_request_busy());
}

}  // namespace
