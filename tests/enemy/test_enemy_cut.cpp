// The cut scheduler under the task scheduler alone.
#include <vector>

#include "core/pause.h"
#include "debug/eneset.h"
#include "effect/shockwave.h"
#include "enemy/enemy_query.h"
#include "enemy_env.h"
#include "fixtures/link_peer.h"
#include "player/score.h"

namespace {

using fixtures::EneCutDesc;

class EneCutTest : public EnemyEnv {};

// The progress at which the second cut loads, stepping the progress by 1
// from 100 to 220 (the first cut loads at 100); -1 when it never does.
int second_cut_at(EnemyCtrl* ecw) {
  for (int p = 101; p <= 220; ++p) {
    EnemyEnv::frame(float(p));
    int no = 0;
    get_enecut(&no);
    if (no == 2) return p;
  }
  (void)ecw;
  return -1;
}

TEST_F(EneCutTest, TheNextCutLoadsAtItsAbsoluteOrAddedCount) {
  const struct {
    int32_t flag;
    int at;
  } cases[] = {{ENE_CUT_OFS, 150}, {ENE_CUT_ABS, 101}, {0, 101}, {ENE_CUT_ABS | ENE_CUT_OFS, 101}};
  for (auto c : cases) {
    write(one_scene({{{ENE_CUT_ABS, 100, 0}, {rec(ENE_ID_F5E, ENE_ATTR_INDEPEND)}},
                     {{c.flag, 50, 0}, {rec(ENE_ID_F4E)}}}));
    EnemyCtrl* ecw = start(0, 0, 100);
    ASSERT_NE(ecw, nullptr);
    int no = 0;
    ASSERT_NE(get_enecut(&no), nullptr);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(second_cut_at(ecw), c.at) << c.flag;
    EXPECT_NE(ecw->stat & ENE_STAT_ALL_LOADED, 0);
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(EneCutTest, AHoldingEnemyKeepsTheNextCutBackUntilItCloses) {
  write(one_scene({{{ENE_CUT_ABS, 100, 0}, {rec(ENE_ID_F5E), rec(ENE_ID_F4E, ENE_ATTR_OUT_OF_CLRCND)}},
                   {{ENE_CUT_ABS, 50, 0}, {rec(ENE_ID_F4E)}}}));
  EnemyCtrl* ecw = start(0, 0, 100);
  for (int p = 101; p < 140; ++p) frame(float(p));
  int no = 0;
  get_enecut(&no);
  EXPECT_EQ(no, 1);
  EXPECT_FALSE(is_enemy_cut_clear());
  ASSERT_TRUE(kill_enemy(make_enemy_id(0, 0, 1, 0)));
  frame(140);  // still counted in the frame it closes, then erased
  EXPECT_FALSE(is_enemy_cut_clear());
  frame(141);
  EXPECT_TRUE(is_enemy_cut_clear());
  get_enecut(&no);
  EXPECT_EQ(no, 1);
  frame(142);
  get_enecut(&no);
  EXPECT_EQ(no, 2);
  EXPECT_EQ(ecw->ene_num, 2);
}

TEST_F(EneCutTest, LevelBitsChooseTheGameLevel) {
  for (int level : {0, 2, 3}) {
    write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E, ENE_ATTR_LEVEL2), rec(ENE_ID_F4E)}}}));
    start(0, level, 0);
    EXPECT_EQ(get_enemy_ene_id(make_enemy_id(0, 0, 1, 0)), level == 2 ? ENE_ID_F5E : ENE_ID_DEFAULT);
    EXPECT_EQ(get_enemy_ene_id(make_enemy_id(0, 0, 1, 1)), ENE_ID_F4E);
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(EneCutTest, AStartPastSeveralCutsLoadsOnlyMarkersAndMainTargetsAndAsksTheLink) {
  std::vector<std::pair<EneCutDesc, std::vector<fixtures::EneDatDesc>>> cuts;
  for (int k = 0; k < 3; ++k)
    cuts.push_back({{ENE_CUT_ABS, 10 * (k + 1), 0},
                    {rec(ENE_ID_F5E), rec(ENE_ID_EVENT), rec(ENE_ID_B2A, ENE_ATTR_MAINTARGET)}});
  cuts.push_back({{ENE_CUT_ABS, 2000, 0}, {rec(ENE_ID_F4E)}});
  write(one_scene(cuts));
  linkpeer::link(0x8, 0x8);  // a linked game: the partner is asked
  EnemyCtrl* ecw = start(3, 0, 1000);
  ASSERT_NE(ecw, nullptr);
  EXPECT_EQ(ecw->enecut_index, 3);
  EXPECT_EQ(ecw->enecut_count, 2000);
  EXPECT_EQ(ecw->ene_num, 3);
  EXPECT_EQ(get_enemy_maintarget_loaded(), 3);
  int ids[8];
  ASSERT_EQ(get_maintarget_enemy(8, ids), 3);
  ASSERT_EQ(ecw->sync_req_count, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ids[k], make_enemy_id(0, 3, k + 1, 2));
    EXPECT_EQ(ecw->sync_req[k], ids[k]);
  }
  EXPECT_EQ(ecw->flag & ENE_CTRL_SKIP, 0);
  EXPECT_EQ(get_score_enemies(0), 0);  // main targets count when released
}

// Main targets waiting for their event: one whose watch names a friend is
// that friend's chaser (condition 3) already, so the covering event can
// release it with its friend; one watching an enemy that is no friend, or
// nothing, stays a plain main target (2). Released and downed by this seat
// (a wave of its watch group), only the chaser counts as a stalker.
TEST_F(EneCutTest, OnlyAMainTargetWatchingAFriendIsAChaserAndCountsAsAStalker) {
  const struct {
    i32 watch;
    int cond, stalkers;
  } cases[] = {{50, 3, 1}, {7, 2, 0}, {9, 2, 0}};
  fixtures::EneDatDesc friend_rec =
      rec(ENE_ID_KC10A, ENE_ATTR_MAINTARGET | ENE_ATTR_FRIEND | ENE_ATTR_COVERING);
  friend_rec.idno = 50;
  fixtures::EneDatDesc foe = rec(ENE_ID_F4E, ENE_ATTR_MAINTARGET | ENE_ATTR_COVERING);
  foe.idno = 7;  // no friend: its watchers are no chasers
  for (auto c : cases) {
    fixtures::EneDatDesc watcher = rec(ENE_ID_F5E, ENE_ATTR_MAINTARGET | ENE_ATTR_COVERING);
    watcher.watch = c.watch;
    write(one_scene({{{ENE_CUT_ABS, 0, 0}, {friend_rec, foe, watcher}}}));
    EnemyCtrl* ecw = start(0, 0, 0);
    ASSERT_NE(ecw, nullptr);
    frame(1);
    const i32 w = make_enemy_id(0, 0, 1, 2);
    EXPECT_EQ(check_enemy_cond(make_enemy_id(0, 0, 1, 0)), 1);
    EXPECT_EQ(check_enemy_cond(make_enemy_id(0, 0, 1, 1)), 2);
    EXPECT_EQ(check_enemy_cond(w), c.cond) << "watch " << c.watch;
    ASSERT_FALSE(find_enemy(ecw, w)->flag.action) << "still waiting for its event";

    clr_enemy_wait_event(w, 1);
    frame(2);
    const Enemy* e = find_enemy(ecw, w);
    ASSERT_TRUE(e && e->flag.action);
    EXPECT_EQ(check_enemy_cond(w), c.cond) << "watch " << c.watch << ", flying";
    set_shockwave(e->pos, c.watch, true, 1, get_current_player());
    for (int p = 3; p < 10 && ecw->nb_maintarget_vanished == 0; ++p) frame(float(p));
    ASSERT_EQ(ecw->nb_maintarget_vanished, 1) << "watch " << c.watch;
    EXPECT_EQ(ecw->nb_maintarget_kill, 1) << "downed by this seat";
    EXPECT_EQ(ecw->nb_stalker_downed, c.stalkers) << "watch " << c.watch;
    EXPECT_EQ(ecw->nb_stalker_vanished, c.stalkers) << "watch " << c.watch;
    EXPECT_EQ(ecw->nb_friend_downed, 0);
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(EneCutTest, AFlareRecordBringsItsDecoyChildren) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E), rec(ENE_ID_F15E, ENE_ATTR_FLARE)}}}));
  EnemyCtrl* ecw = start(5, 0, 0);
  const i32 parent = make_enemy_id(0, 5, 1, 1);
  const Enemy* p = find_enemy(ecw, parent);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flare_num, 3);
  for (int c = 1; c <= 3; ++c) {
    const Enemy* d = find_enemy(ecw, make_enemy_id(c, 5, 1, 1));
    ASSERT_NE(d, nullptr) << c;
    EXPECT_EQ(d->ene_id, ENE_ID_DECOY);
    EXPECT_EQ(d->watch, parent);
    EXPECT_EQ(d->decoy_used, c - 1);
    // The first becomes the parent's one lockable part once the parent runs.
    if (c > 1) {
      EXPECT_TRUE(d->flag.lockon_disable);
    }
    EXPECT_FALSE(d->flag.disp);
  }
  EXPECT_EQ(find_enemy(ecw, make_enemy_id(4, 5, 1, 1)), nullptr);
  EXPECT_EQ(ecw->ene_num, 5);
  EXPECT_EQ(ecw->nb_decoy, 3);
  EXPECT_EQ(ecw->nb_remain, 2);
}

TEST_F(EneCutTest, EnemiesActivateAfterTheirIntervalUnlessTheSceneEnded) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E, 0, 3), rec(ENE_ID_AAA, 0, 0)}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  const i32 a = make_enemy_id(0, 0, 1, 0), b = make_enemy_id(0, 0, 1, 1);
  EXPECT_TRUE(find_enemy(ecw, b)->flag.action);
  EXPECT_EQ(find_enemy(ecw, b)->gun_type, ENEWP_TP_GUN);
  EXPECT_FALSE(find_enemy(ecw, a)->flag.action);
  frame(0);
  frame(0);  // the interval has run out; activation comes in the next frame
  EXPECT_FALSE(find_enemy(ecw, a)->flag.action);
  frame(0);
  EXPECT_TRUE(find_enemy(ecw, a)->flag.action);
  EXPECT_EQ(ecw->appear_count, 2);
  EXPECT_EQ(ecw->nb_active, 2);

  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E, 0, 2)}}}));
  dest_task();
  init_task(nullptr, nullptr);
  ecw = start(0, 0, 0);
  endup_enemy_scene();
  for (int i = 0; i < 5; ++i) frame(0);
  EXPECT_FALSE(find_enemy(ecw, a)->flag.action);
  EXPECT_TRUE(is_enemy_scn_clear());
}

TEST_F(EneCutTest, TheSceneClearsOnceEveryCutLoadedAndNothingActiveRemains) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  start(0, 0, 0);
  EXPECT_FALSE(is_enemy_scn_clear());
  ASSERT_TRUE(wait_enemy_scn_clear(true));
  kill_enemy(make_enemy_id(0, 0, 1, 0));
  frame(0);
  frame(0);
  EXPECT_TRUE(is_enemy_cut_clear());
  EXPECT_FALSE(is_enemy_scn_clear());  // held
  wait_enemy_scn_clear(false);
  frame(0);
  EXPECT_TRUE(is_enemy_scn_clear());
}

TEST_F(EneCutTest, ASceneWithoutCutsIsClearAtOnce) {
  write(one_scene({}));
  EnemyCtrl* ecw = start(0, 0, 0);
  ASSERT_NE(ecw, nullptr);
  frame(0);
  EXPECT_NE(ecw->stat & ENE_STAT_ALL_LOADED, 0);
  EXPECT_TRUE(is_enemy_scn_clear());
}

TEST_F(EneCutTest, AVanishedEntryClosesAtLoadWithoutScore) {
  write(one_scene({{{ENE_CUT_ABS, 10, 0}, {rec(ENE_ID_F5E), rec(ENE_ID_F4E)}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  const i32 id = make_enemy_id(0, 0, 1, 0), other = make_enemy_id(0, 0, 1, 1);
  (*ecw->map)[id] = EnemyStat{id, true, -1};
  (*ecw->map)[other] = EnemyStat{other, false, 4};
  frame(10);
  EXPECT_EQ(find_enemy(ecw, id), nullptr);
  int v = 0;
  ASSERT_TRUE(get_enemy_vital(other, &v));
  EXPECT_EQ(v, 10 - 4);
  EXPECT_EQ(get_score_enemies(0), 2);  // counted before the map is read
  EXPECT_EQ(ecw->ene_num, 1);
  refresh_enemy(true);
  EXPECT_FALSE((*ecw->map)[id].vanished);
  EXPECT_EQ((*ecw->map)[other].damage, 0);
}

TEST_F(EneCutTest, APairedPostAimsAtItsPartner) {
  fixtures::EneDatDesc l = rec(ENE_ID_LASER), r = rec(ENE_ID_LASER);
  l.x = -30;
  l.idno = 1;
  r.x = 50;
  r.idno = 2;
  r.watch = 1;
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {l, r}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  EXPECT_EQ(find_enemy(ecw, make_enemy_id(0, 0, 1, 1))->tgt_p.x, -80.0f);
  EXPECT_EQ(find_enemy(ecw, make_enemy_id(0, 0, 1, 0))->tgt_p.x, 80.0f);
  EXPECT_TRUE(find_enemy(ecw, make_enemy_id(0, 0, 1, 0))->flag.no_wpn_coli);
}

TEST_F(EneCutTest, RecordsBeyondTheIdsRangeAreNotLoaded) {
  std::vector<fixtures::EneDatDesc> many(300, rec(ENE_ID_EVENT));
  many[255] = rec(ENE_ID_F5E, ENE_ATTR_INDEPEND);
  many[256] = rec(ENE_ID_F4E, ENE_ATTR_INDEPEND);
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, many}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  EXPECT_EQ(get_enemy_ene_id(make_enemy_id(0, 0, 1, 255)), ENE_ID_F5E);
  EXPECT_EQ(ecw->ene_num, 1);  // record 256 would have taken record 0's id
  EXPECT_TRUE(ecw->index_overflow_traced);
}

TEST_F(EneCutTest, AStageChangeRestartsTheScene) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  get_game_mode_work()->stage_id = 4;
  frame(0);  // the old enemies close; their count holds the first cut two frames
  EXPECT_EQ(ecw->stage_id, 4);
  EXPECT_EQ(find_enemy(ecw, make_enemy_id(0, 0, 1, 0)), nullptr);
  frame(0);
  EXPECT_EQ(ecw->enecut_index, 0);
  frame(0);
  EXPECT_NE(find_enemy(ecw, make_enemy_id(0, 4, 1, 0)), nullptr);
}

TEST_F(EneCutTest, TheEditorRestartRefusesACutPastTheEnd) {
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E)}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  const EneScnView file = ecw->enescn;
  set_enecut_for_eneset(0);  // the pack has no cut 0
  EXPECT_TRUE(ecw->enescn == file);
  EXPECT_NE(find_enemy(ecw, make_enemy_id(0, 0, 1, 0)), nullptr);
  // An empty pack: one scene without cuts.
  enepack_Init();
  enepack_open_scn(0, 1);
  enepack_open_cut(0);
  enepack_close_cut();
  ASSERT_TRUE(enepack_close_scn());
  set_enecut_for_eneset(-1);
  EXPECT_TRUE(ecw->enescn == enepack_get_scn());
  EXPECT_EQ(ecw->counter, 0.0f);
  EXPECT_TRUE(find_enemy(ecw, make_enemy_id(0, 0, 1, 0)) == nullptr);
  enepack_Init();  // no stage takes the pack after this test
}

}  // namespace

// The placeholder's covering group (stage 5, cut 1) through the enemy code:
// a friend of ten points whose four chasers turn on it one after another,
// each attack four points; it falls at the third attack and counts as a
// friend lost, unless two of its chasers are downed before their turn.
TEST_F(EneCutTest, TheCoveringFriendIsSavedByTwoChasersDownedAndLostOtherwise) {
  const struct {
    int downed;  // chasers downed as they come in (the first ones to attack)
    bool saved;
  } cases[] = {{0, false}, {1, false}, {2, true}};
  init_global_time(nullptr);  // the enemies' clock: one frame a frame
  get_player(-1)->speed_ratio = 0;
  for (const auto& c : cases) {
    write(fixtures::enedat_placeholder_cut(5, 1));
    EnemyCtrl* ecw = start(5, 2, 0);
    ASSERT_NE(ecw, nullptr);
    int no = 0;
    for (int p = 1; p < 20000 && no != 2; p += 10) {
      frame(float(p));
      get_enecut(&no);
    }
    ASSERT_EQ(no, 2) << "the covering cut loads";
    const Enemy* fr = nullptr;
    std::vector<i32> chasers;
    for (const Enemy& e : *ecw->list) {
      if (!(u32(e.data_flag) & ENE_ATTR_MAINTARGET)) continue;
      if (u32(e.data_flag) & ENE_ATTR_FRIEND)
        fr = &e;
      else
        chasers.push_back(e.id);
    }
    ASSERT_NE(fr, nullptr);
    ASSERT_EQ(chasers.size(), 4u);
    const i32 friend_id = fr->id;
    EXPECT_EQ(fr->vital, 10);
    // The covering event lets the group in.
    clr_enemy_wait_event(friend_id, 1);
    for (i32 id : chasers) clr_enemy_wait_event(id, 1);
    frame(20000);
    for (int k = 0; k < c.downed; ++k) set_enemy_damage(chasers[size_t(k)], 1000);
    int fell = -1;
    for (int f = 0; f < 60 * 13 && fell < 0; ++f) {
      frame(20000);
      if (!find_enemy(ecw, friend_id)) fell = f;
    }
    EXPECT_EQ(ecw->nb_stalker_vanished, c.downed);
    if (c.saved) {
      EXPECT_EQ(fell, -1) << c.downed << " chasers downed";
      const Enemy* e = find_enemy(ecw, friend_id);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->vital, 2) << "two attacks of four points";
      EXPECT_EQ(get_enemy_num_friend_downed(), 0);
    } else {
      // Two attacks held, the third downs it: the friend's own kill counts
      // it lost, and no seat downed it.
      EXPECT_GE(fell, 60 * 9) << c.downed << " chasers downed";
      EXPECT_EQ(get_enemy_num_friend_downed(), 1) << c.downed << " chasers downed";
    }
    dest_task();
    init_task(nullptr, nullptr);
  }
}
