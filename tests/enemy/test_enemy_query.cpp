// The enemy queries: defaults without the task or the enemy, and the rules.
#include "enemy/enemy_query.h"
#include "enemy/enemy_link.h"
#include "enemy_env.h"
#include "player/score.h"
#include "player/sight.h"

namespace {

// The task list is empty here, so each query has to answer without an enemy task. The out
// parameters start at values no default uses (5, 6 and the vector 1, 2, 3), which tells an output
// left alone from one that was written.
TEST(EneQueryNoTask, EveryQueryAnswersItsDefault) {
  init_task(nullptr, nullptr);
  Vector3f v(1, 2, 3);
  int a = 5, b = 6;
  EXPECT_FALSE(get_enescene());
  EXPECT_EQ(get_enecut(&a), nullptr);
  EXPECT_EQ(get_next_enecut(&a, &b), nullptr);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(get_enemy_trip(&v), nullptr);
  EXPECT_FALSE(is_enemy_cut_clear());
  EXPECT_FALSE(is_enemy_scn_clear());
  EXPECT_FALSE(wait_enemy_scn_clear(true));
  endup_enemy_scene();
  // Unlike the cut queries above, which leave a at 5, this one writes both counts as 0 and answers
  // true: with no task nothing remains.
  EXPECT_TRUE(get_enemy_remains(&a, &b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  const int counters[] = {
      get_enemy_lockon_available(),   get_enemy_lockon_count(),         get_kill_maintarget(),
      get_vanished_maintarget(),      get_enemy_maintarget_loaded(),    get_enemy_num_friend_downed(),
      get_enemy_num_stalker_downed(), get_enemy_num_stalker_vanished(), get_maintarget_enemy(4, &a)};
  for (int c : counters) EXPECT_EQ(c, 0);
  EXPECT_EQ(get_enemy_relmove_adjust_x(), 1.0f);
  EXPECT_FALSE(get_enemy_position(1, &v));
  EXPECT_FALSE(is_enemy_vanished(1));
  EXPECT_FALSE(get_enemy_lockon_position(1, &v));
  EXPECT_FALSE(get_enemy_screen_position(1, &v));
  EXPECT_FALSE(get_enemy_speed(1, &v, &v));
  EXPECT_FALSE(get_enemy_speed(1, &v));
  EXPECT_FALSE(get_enemy_rotation(1, &v));
  EXPECT_FALSE(get_enemy_pathmotion_offset(1, &v));
  EXPECT_FALSE(set_enemy_pathmotion_offset(1, v));
  // Still 1 after the failed reads, so a query that answers false here has not overwritten the
  // caller's vector.
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(get_enemy_passage(1), -1.0f);
  EXPECT_EQ(get_enemy_pmh_frame(1), 0.0f);
  EXPECT_FALSE(get_enemy_flag_world(1));
  EXPECT_EQ(get_enemy_ene_id(1), ENE_ID_DEFAULT);
  EXPECT_EQ(get_enemy_achd(1), ACHD_NULL);
  EXPECT_FALSE(is_enemy_friend(1));
  EXPECT_FALSE(is_enemy_info_visible(1));
  EXPECT_EQ(check_enemy_cond(1), -1);
  EXPECT_FALSE(get_enemy_vital(1, &a));
  EXPECT_FALSE(set_enemy_vital(1, 3));
  EXPECT_FALSE(set_enemy_damage(1, 3));
  EXPECT_FALSE(kill_enemy(1));
  EXPECT_EQ(set_enemy_disp_trnsl(1, 0.5f), -1.0f);
  // These calls return nothing to compare; the check is that each one comes back without a task to
  // work on.
  clr_enemy_action_state(1);
  clr_enemy_wait_event(1, 2);
  set_enemy_wpncoli_enable(1, false);
  set_enemy_disable_shot(true);
  set_enemy_alarm_efct(true);
  close_all_enemies();
  dest_task();
}

// Runs the enemy task on a small scene written for each test. The tests reach the enemies of the
// first cut through id(n), where n is the record's place in that cut counted from 0.
class EneQuery : public EnemyEnv {
 protected:
  EnemyCtrl* open(std::vector<fixtures::EneDatDesc> recs) {
    // The second cut lies 40 counts after the first. The tests keep the progress well below that,
    // so only the records passed in recs are in the list.
    write(one_scene({{{ENE_CUT_ABS, 0, 0}, recs}, {{ENE_CUT_OFS, 40, 0}, {rec(ENE_ID_F5E)}}}));
    return start(1, 0, 0);
  }
  static i32 id(int rec) { return make_enemy_id(0, 1, 1, rec); }
};

TEST_F(EneQuery, AnUnknownIdAnswersTheDefaultsWhileTheTaskRuns) {
  open({rec(ENE_ID_AAA2)});
  EXPECT_EQ(get_enemy_ene_id(id(0)), ENE_ID_AAA2);
  EXPECT_EQ(get_enemy_ene_id(id(7)), ENE_ID_DEFAULT);
  EXPECT_EQ(get_enemy_ene_id(-1), ENE_ID_DEFAULT);
  EXPECT_FALSE(kill_enemy(-1));
  EXPECT_EQ(get_enemy_passage(id(7)), -1.0f);
}

TEST_F(EneQuery, SceneStateAndCounts) {
  fixtures::EneDatDesc f = rec(ENE_ID_KC10A, ENE_ATTR_FRIEND | ENE_ATTR_MAINTARGET);
  open({rec(ENE_ID_F5E), rec(ENE_ID_B2A, ENE_ATTR_MAINTARGET), f});
  int no = 0, count = 0, counter = 0;
  ASSERT_NE(get_enecut(&no), nullptr);
  EXPECT_EQ(no, 1);
  frame(12.7f);
  // The counter is reported as a whole number with the fraction dropped: progress 12.7 reads as
  // 12. The count is the one at which the second cut loads, 0 + 40.
  get_next_enecut(&count, &counter);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(counter, 12);
  int n = 0, m = 0;
  EXPECT_FALSE(get_enemy_remains(&n, &m));
  // The two remains add up to all three records, so the friend is included here although the
  // loaded main targets below leave it out.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(get_enemy_maintarget_loaded(), 1);  // the friend is not counted
  EXPECT_EQ(check_enemy_cond(id(0)), 0);
  // The plain enemy gives 0 and the main target 2. The third record is both friend and main target
  // and gives 1, so being a friend decides first.
  EXPECT_EQ(check_enemy_cond(id(1)), 2);
  EXPECT_EQ(check_enemy_cond(id(2)), 1);
  EXPECT_TRUE(is_enemy_friend(id(2)));
  EXPECT_EQ(get_enemy_lockon_available(), 1);  // only the active, lockable one
}

TEST_F(EneQuery, ReleasingAMainTargetCountsItOnceAndShowsTheChaseIcon) {
  open({rec(ENE_ID_B2A, ENE_ATTR_MAINTARGET)});
  EnemyCtrl* ecw = get_enemy_ctrl();
  EXPECT_EQ(get_score_enemies(0), 0);
  frame(0);
  EXPECT_FALSE(find_enemy(ecw, id(0))->flag.action);  // waits for the event
  // The release itself adds the main target to the score and sets the icons; the action flag is
  // looked at only after the next frame has run the task.
  clr_enemy_wait_event(id(0), 2);
  EXPECT_EQ(get_score_enemies(0), 1);
  const Enemy* e = find_enemy(ecw, id(0));
  EXPECT_TRUE(e->flag.event_icon);
  EXPECT_TRUE(e->flag.chase_icon);
  // A second release, this time with 0, would show if it were applied: the score would reach 2 or
  // the icon would change.
  clr_enemy_wait_event(id(0), 0);
  EXPECT_EQ(get_score_enemies(0), 1);
  EXPECT_TRUE(e->flag.event_icon);  // no longer waiting: nothing changes
  frame(0);
  EXPECT_TRUE(e->flag.action);
}

// A mission tells a target destroyed from one flown off by the enemy map's
// record, read once the enemy has left the list: destroyed on the linked
// cabinet, or by a damage that took its last vital, it is recorded; one
// taken off with vital left is not.
TEST_F(EneQuery, TheMapRecordsEachDestroyedEnemyAfterItLeftTheList) {
  open({rec(ENE_ID_F5E, ENE_ATTR_MAINTARGET), rec(ENE_ID_F5E, ENE_ATTR_MAINTARGET),
        rec(ENE_ID_F5E, ENE_ATTR_MAINTARGET)});
  EnemyCtrl* ecw = get_enemy_ctrl();
  for (int r = 0; r < 3; ++r) clr_enemy_wait_event(id(r), 1);  // the event lets them in
  frame(0);
  for (int r = 0; r < 3; ++r) ASSERT_NE(find_enemy(ecw, id(r)), nullptr);
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(is_enemy_vanished(id(r)));
  // The three targets are alike and differ only in how they go: reported down by id, damaged to
  // the end, or simply killed.
  const int partner_down = id(0);
  set_down_enemies(&partner_down, 1);
  set_enemy_damage(id(1), 1000);
  kill_enemy(id(2));
  // The map is asked only after the enemies have left the list, so frames have to run between the
  // calls above and the checks.
  frame(0);
  frame(0);
  for (int r = 0; r < 3; ++r) ASSERT_EQ(find_enemy(ecw, id(r)), nullptr) << r;
  EXPECT_TRUE(is_enemy_vanished(id(0))) << "destroyed on the linked cabinet";
  EXPECT_TRUE(is_enemy_vanished(id(1))) << "its last vital taken";
  EXPECT_FALSE(is_enemy_vanished(id(2))) << "taken off with vital left";
  // Two of the three main targets were destroyed, and the one taken off is not counted. Record 7
  // was never placed and answers false as well.
  EXPECT_EQ(get_vanished_maintarget(), 2);
  EXPECT_FALSE(is_enemy_vanished(id(7)));
}

TEST_F(EneQuery, PerEnemyValuesAndSetters) {
  fixtures::EneDatDesc r = rec(ENE_ID_F15E, ENE_ATTR_ABS);
  r.x = 4;
  r.y = 5;
  r.z = -6;
  open({r, rec(ENE_ID_ALARM)});
  Vector3f v;
  ASSERT_TRUE(get_enemy_position(id(0), &v));
  EXPECT_EQ(v.z, -6.0f);
  EXPECT_TRUE(get_enemy_flag_world(id(0)));
  // Reset to 1 so that the 4 below proves the position is written even though the answer is false.
  v = Vector3f(1, 1, 1);
  EXPECT_FALSE(get_enemy_lockon_position(id(0), &v));  // not locked on: position, false
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_TRUE(set_enemy_pathmotion_offset(id(0), Vector3f(0, 9, 0)));
  ASSERT_TRUE(get_enemy_pathmotion_offset(id(0), &v));
  EXPECT_EQ(v.y, 9.0f);
  EXPECT_FALSE(get_enemy_speed(id(0), &v));  // no path
  int vital = 0;
  // The vital reads 0 after this, not a negative number, while damage_total keeps the full 25.
  EXPECT_TRUE(set_enemy_damage(id(0), 25));
  get_enemy_vital(id(0), &vital);
  EXPECT_EQ(vital, 0);
  EXPECT_EQ(find_enemy(get_enemy_ctrl(), id(0))->damage_total, 25);
  // The vital has to be above 0 again before the next frame: an enemy with none left would be
  // taken off the list and e would no longer be valid.
  EXPECT_TRUE(set_enemy_vital(id(0), 8));
  get_enemy_vital(id(0), &vital);
  EXPECT_EQ(vital, 8);
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = find_enemy(ecw, id(0));
  // The lock is set by hand so that turning weapon collision off has a flag and a timer to clear.
  e->flag.lockon = 1;
  e->lockon_timer = 5;
  set_enemy_wpncoli_enable(id(0), false);
  EXPECT_TRUE(e->flag.no_wpn_coli);
  EXPECT_FALSE(e->flag.lockon);
  EXPECT_EQ(e->lockon_timer, 0);
  // Only the ALARM enemy reacts; the fighter's gun flag stays down.
  set_enemy_alarm_efct(true);
  EXPECT_TRUE(find_enemy(ecw, id(1))->flag.shot_vulcan);
  EXPECT_FALSE(e->flag.shot_vulcan);
  set_enemy_disable_shot(true);
  EXPECT_TRUE(e->flag.disable_shot);
  // This enemy waits for no event, so the next frame activates it again.
  clr_enemy_action_state(id(0));
  EXPECT_FALSE(e->flag.action);
  frame(0);
  EXPECT_TRUE(e->flag.action);
  close_all_enemies();
  frame(0);
  EXPECT_EQ(ecw->ene_num, 0);
}

TEST_F(EneQuery, AnEnemyMadeImmuneLosesItsLockOnSight) {
  entry_task_sight(0);
  open({rec(ENE_ID_F5E)});
  Enemy* e = find_enemy(get_enemy_ctrl(), id(0));
  e->flag.lockon = 1;
  e->sihd = set_sight_lockon(nullptr);
  // The handle is copied because the call resets the enemy's own to 0; through the copy the sight
  // itself can be seen closing.
  const SiHd sight = e->sihd;
  ASSERT_TRUE(get_sight(sight));
  set_enemy_wpncoli_enable(id(0), false);
  EXPECT_EQ(e->sihd, 0u);
  EXPECT_TRUE(get_sight(sight)->close);
}

TEST_F(EneQuery, AReactivationReplacesTheModelAndTheLight) {
  open({rec(ENE_ID_F5E)});
  Enemy* e = find_enemy(get_enemy_ctrl(), id(0));
  ASSERT_TRUE(e->flag.action);
  const AcHd first = e->achd;
  ASSERT_TRUE(get_aircraft(first));
  // More re-activations than there are free lights.
  for (int i = 0; i < 300; ++i) {
    clr_enemy_action_state(id(0));
    frame(0);
    ASSERT_TRUE(e->flag.action);
  }
  // The first handle no longer finds a model, so re-activation gave the old one up. Were the old
  // lights kept, 300 rounds would use them up and the last light would be LIGHT_ID_NON.
  EXPECT_FALSE(get_aircraft(first));
  EXPECT_TRUE(get_aircraft(e->achd));
  EXPECT_NE(e->light_id, LIGHT_ID_NON);
}

TEST_F(EneQuery, TheLockOnListHoldsAtMost32) {
  open(std::vector<fixtures::EneDatDesc>(40, rec(ENE_ID_F5E)));
  EnemyCtrl* ecw = get_enemy_ctrl();
  // Set by hand; with lock-on disabled the lock-on step leaves them so.
  for (Enemy& e : *ecw->list) e.flag.lockon = e.flag.lockon_disable = 1;
  frame(0);
  // With 40 enemies locked the list stops at 32 while the query still answers 40, so that answer
  // must not be used as a bound for lockon_enemy. Slot 31 holds record 31: the list fills in
  // record order.
  EXPECT_EQ(ecw->lockon_count, ENE_LOCKON_MAX);
  EXPECT_EQ(get_enemy_lockon_count(), 40);
  EXPECT_EQ(ecw->lockon_enemy[31], find_enemy(ecw, id(31)));
}

}  // namespace
