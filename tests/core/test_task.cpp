/*
 * Drives the task scheduler through passes of ctrl_task and disp_task and checks which callbacks
 * ran, in what order and for which task. Tasks opened by open_named carry a name in their work
 * area, the t_ callbacks append "what:name" to the shared calls log, and only() picks one kind of
 * entry out of it. The fixture sets up the scheduler before each test and closes it afterwards. A
 * new task's init waits for a ctrl_task pass unless exec_task_initialize runs it earlier, so most
 * checks of the log follow a pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pause.h"
#include "core/task.h"

namespace {

std::vector<std::string> calls;

struct Work {
  char name[8];
};

void rec(const char* what, void* w) {
  calls.push_back(std::string(what) + ":" + static_cast<Work*>(w)->name);
}
void t_init(void* w) { rec("init", w); }
void t_ctrl(void* w) { rec("ctrl", w); }
void t_dest(void* w) { rec("dest", w); }
void t_disp(void* w) { rec("disp", w); }

// A uid of 0 picks the overload without one. The name is cut to 7 characters plus the terminator,
// and it is written before the callbacks are set, so each of them finds a name to log.
THD open_named(int id, int prio, const char* name, u32 uid = 0) {
  THD t = uid ? open_task(id, uid, int(sizeof(Work)), prio) : open_task(id, int(sizeof(Work)), prio);
  if (!t) return nullptr;
  snprintf(static_cast<Work*>(get_task_work(t))->name, 8, "%s", name);
  set_task_func(t, t_init, t_ctrl, t_dest, t_disp);
  return t;
}

std::vector<std::string> only(const char* prefix) {
  std::vector<std::string> out;
  for (auto& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(c.find(':') + 1));
  return out;
}

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    init_pause();
    init_task(nullptr, nullptr);
    // Clearing comes last because init_task closes tasks that are still open, and their dest
    // callbacks write to the log.
    calls.clear();
  }
  void TearDown() override { dest_task(); }
};

TEST_F(Scheduler, AClosedSchedulerRefusesOpensUntilItIsSetUpAgain) {
  ASSERT_NE(open_named(TID_PLAYER, TASK_PRIO_NORMAL, "a"), nullptr);
  dest_task();
  EXPECT_EQ(open_named(TID_ENEMY, TASK_PRIO_NORMAL, "b"), nullptr);
  EXPECT_EQ(open_user_task(fourcc("PLCT"), 16, TASK_PRIO_NORMAL), nullptr);
  EXPECT_FALSE(is_task_active_tid(TID_ENEMY));
  init_task(nullptr, nullptr);
  const THD c = open_named(TID_ENEMY, TASK_PRIO_NORMAL, "c");
  ASSERT_NE(c, nullptr);
  ctrl_task();
  EXPECT_EQ(only("init"), (std::vector<std::string>{"c"}));
}

TEST_F(Scheduler, SettingUpAgainOverOpenTasksClosesThemFirst) {
  const THD a = open_named(TID_PLAYER, TASK_PRIO_NORMAL, "a");
  const THD b = open_named(TID_ENEMY, TASK_PRIO_NORMAL, "b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ctrl_task();
  // Not yet run: a task whose init is pending has nothing to tear down.
  ASSERT_NE(open_named(TID_CAMERA, TASK_PRIO_NORMAL, "c"), nullptr);
  calls.clear();
  init_task(nullptr, nullptr);
  EXPECT_EQ(only("dest"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(is_task_active(a));
  EXPECT_FALSE(is_task_active(b));
  EXPECT_FALSE(is_task_active_tid(TID_CAMERA));
  // The new scheduler runs only what opens on it.
  ASSERT_NE(open_named(TID_ENEMY, TASK_PRIO_NORMAL, "d"), nullptr);
  calls.clear();
  ctrl_task();
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"d"}));
}

TEST_F(Scheduler, PriorityOrderIsFifoWithinALevel) {
  open_named(TID_ENEMY, 6, "a");
  open_named(TID_SCENE, 10, "b");
  open_named(TID_SKY, 6, "c");
  ctrl_task();
  // Lower numbers run first: a and c at 6 keep the order they were opened in, then comes b at 10.
  // In the next pass d, opened last but at 1, goes ahead of them all.
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"a", "c", "b"}));
  open_named(TID_EFFECT, 1, "d");
  calls.clear();
  ctrl_task();
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"d", "a", "c", "b"}));
}

TEST_F(Scheduler, ReopeningAnIdReplacesTheOldTaskAtOnce) {
  THD first = open_named(TID_FILTER, 6, "old");
  ctrl_task();
  calls.clear();
  THD second = open_named(TID_FILTER, 6, "new");
  // The replaced task's dest runs inside the open call, with no pass in between. The count of 2
  // below is the root and the new task.
  EXPECT_EQ(only("dest"), (std::vector<std::string>{"old"}));
  EXPECT_NE(first, second);  // same entry, new generation
  EXPECT_FALSE(is_task_active(first));
  EXPECT_EQ(get_task_work(first), nullptr);
  EXPECT_EQ(get_task_count(), 2);
}

TEST_F(Scheduler, PriorityOutsideTheTableIsClamped) {
  open_named(TID_ENEMY, 99, "hi");
  open_named(TID_SCENE, -5, "lo");
  open_named(TID_SKY, 15, "last");
  ctrl_task();
  // hi asks for 99 yet runs before last at 15, so it cannot sit on a later level than 15; lo asks
  // for -5 and runs first although it was opened second.
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"lo", "hi", "last"}));
}

void close_self(void*) { close_task_myself(); }

TEST_F(Scheduler, SelfCloseDestroysAtTheNextPass) {
  THD t = open_named(TID_ENEMY, 6, "s");
  set_task_func_ctrl(t, close_self);
  ctrl_task();
  // Closing takes two steps: the handle is inactive as soon as this pass ends, but dest waits for
  // the next pass, after which only the root is counted.
  EXPECT_TRUE(only("dest").empty());
  EXPECT_FALSE(is_task_active(t));
  ctrl_task();
  EXPECT_EQ(only("dest"), (std::vector<std::string>{"s"}));
  EXPECT_EQ(get_task_count(), 1);
}

// Re-opening its own id from inside its control function must not free the
// work area the function is still using.
void reopen_self(void* w) {
  Work* me = static_cast<Work*>(w);
  // The replacement gets t_ctrl from open_named, not reopen_self, so the id is reopened once and
  // the next pass simply logs "next".
  open_named(TID_ENEMY, 6, "next");
  // Still readable: ASan reports a use after free otherwise.
  calls.push_back(std::string("after:") + me->name);
}

TEST_F(Scheduler, ReopenOwnIdInsideItsFunctionKeepsWorkAlive) {
  THD t = open_named(TID_ENEMY, 6, "self");
  set_task_func_ctrl(t, reopen_self);
  ctrl_task();
  EXPECT_EQ(only("after"), (std::vector<std::string>{"self"}));
  EXPECT_EQ(only("dest"), (std::vector<std::string>{"self"}));
  calls.clear();
  ctrl_task();
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"next"}));
}

TEST_F(Scheduler, GamePauseStopsAllButPauseIgnoringTasks) {
  THD a = open_named(TID_ENEMY, 6, "a");
  THD b = open_named(TID_SCENE, 6, "b");
  ignore_task_pause(b, true);
  enable_pause();
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  ctrl_task();
  // A game pause holds back even the init of a, whereas the hold set by wait_task lets init run.
  EXPECT_EQ(only("init"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"b"}));
  calls.clear();
  disp_task();
  EXPECT_EQ(only("disp"), (std::vector<std::string>{"b"}));  // a is still waiting for its init
  (void)a;
}

TEST_F(Scheduler, SleepSkipsThreePassesThenRunsOnTheFourth) {
  THD t = open_named(TID_ENEMY, 6, "z");
  ctrl_task();
  sleep_task(t, 3);
  std::vector<size_t> ctrl_counts;
  for (int i = 0; i < 4; ++i) {
    calls.clear();
    ctrl_task();
    disp_task();
    ctrl_counts.push_back(only("ctrl").size() + only("disp").size());
  }
  // Each figure adds ctrl and disp calls, so 2 is one of each: a sleep of 3 skips both for three
  // passes and the fourth runs them.
  EXPECT_EQ(ctrl_counts, (std::vector<size_t>{0, 0, 0, 2}));
  // A sleep of 0 has no end of its own: the task still does not run after ten passes and needs
  // awake_task.
  sleep_task(t, 0);
  for (int i = 0; i < 10; ++i) ctrl_task();
  calls.clear();
  ctrl_task();
  EXPECT_TRUE(only("ctrl").empty());
  awake_task(t);
  ctrl_task();
  EXPECT_EQ(only("ctrl").size(), 1u);
}

TEST_F(Scheduler, WaitFlagHoldsAttributeTwoTasksButInitStillRuns) {
  THD t = open_named(TID_ENEMY, 6, "h");
  set_task_attribute(t, 2);
  wait_task(true);
  ctrl_task();
  disp_task();
  EXPECT_EQ(only("init"), (std::vector<std::string>{"h"}));
  EXPECT_TRUE(only("ctrl").empty());
  EXPECT_TRUE(only("disp").empty());
  wait_task(false);
  ctrl_task();
  EXPECT_EQ(only("ctrl"), (std::vector<std::string>{"h"}));
}

THD parent_thd;
void open_children(void*) {
  THD c1 = open_user_task(fourcc("CHL1"), 8, 6);
  open_user_task(fourcc("CHL2"), 8, 6);
  parent_thd = get_task_current();
  (void)c1;
}
void open_grandchild(void*) { open_user_task(fourcc("GRND"), 8, 7); }

TEST_F(Scheduler, ChildrenSurviveTheirParentAndCloseTaskChildCountsAll) {
  THD p = open_task(TID_GAME_MODE, 8, 5);
  set_task_func_ctrl(p, open_children);
  ctrl_task();
  // The control function is taken away after one pass; otherwise the next ctrl_task would call
  // open_children again and open the same uids a second time.
  set_task_func_ctrl(p, nullptr);
  THD c1 = get_task_uid(fourcc("CHL1"));
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(get_task_parent(c1), p);
  set_task_func_ctrl(c1, open_grandchild);
  ctrl_task();
  set_task_func_ctrl(c1, nullptr);
  ASSERT_NE(get_task_uid(fourcc("GRND")), nullptr);
  // The three are CHL1, CHL2 and GRND: the count goes down through grandchildren, not just direct
  // children.
  EXPECT_EQ(close_task_child(p), 3);

  // A closed parent leaves its children running.
  dest_task();
  init_task(nullptr, nullptr);
  p = open_task(TID_GAME_MODE, 8, 5);
  set_task_func_ctrl(p, open_children);
  ctrl_task();
  close_task(p);
  ctrl_task();
  EXPECT_TRUE(is_task_active_uid(fourcc("CHL1")));
  EXPECT_EQ(get_task_parent(get_task_uid(fourcc("CHL1"))), nullptr);
}

TEST_F(Scheduler, HoldsAtMost127TasksBesideTheRoot) {
  int opened = 0;
  for (int i = 0; i < 200; ++i)
    if (open_user_task(0x1000 + u32(i), 4, 6)) ++opened;
  // The uids all differ, so no open replaces an earlier task. With the root this makes 128 entries
  // in use.
  EXPECT_EQ(opened, 127);
  EXPECT_EQ(open_user_task(0x9999, 4, 6), nullptr);
}

TEST_F(Scheduler, NullAndDeadHandlesAreRefused) {
  EXPECT_EQ(set_task_func(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(close_task(nullptr), 0);
  EXPECT_EQ(close_task_myself(), 0);
  EXPECT_EQ(sleep_task(nullptr, 3), 0);
  EXPECT_EQ(get_task_work(static_cast<THD>(nullptr)), nullptr);
  EXPECT_EQ(get_task_work(TID_ENEMY), nullptr);
  THD t = open_task(TID_ENEMY, 0, 6);
  int caller_work = 0;
  // A task opened with size 0 may be given the caller's memory as its work area; one that has its
  // own 16 bytes refuses it.
  EXPECT_EQ(set_task_work(t, &caller_work), 1);
  THD u = open_task(TID_SCENE, 16, 6);
  EXPECT_EQ(set_task_work(u, &caller_work), 0);
}

// A handle kept after its task was freed does nothing, whether the entry
// lies free or was taken by another task.
TEST_F(Scheduler, StaleHandlesDoNothing) {
  THD old = open_named(TID_ENEMY, 6, "old");
  close_task(old);
  ctrl_task();
  ASSERT_FALSE(is_task_active(old));
  // The entry lies free: nothing may mark it.
  EXPECT_EQ(close_task(old), 0);
  set_task_attribute(old, 3);
  clr_task_attribute(old, 3);
  EXPECT_EQ(ignore_task_pause(old, true), nullptr);
  exec_task_initialize(old);
  EXPECT_EQ(get_task_work(old), nullptr);
  EXPECT_EQ(get_task_entry(old), nullptr);
  int opened = 0;
  for (int i = 0; i < 200; ++i)
    if (open_user_task(0x1000 + u32(i), 4, 6)) ++opened;
  // Reaching the full 127 again shows that the stale calls above left the freed entry fit for use.
  EXPECT_EQ(opened, 127);
  dest_task();
  init_task(nullptr, nullptr);
  // The entry was reused: the new task is left alone.
  THD gone = open_named(TID_ENEMY, 6, "gone");
  close_task(gone);
  ctrl_task();
  THD now = open_named(TID_SCENE, 6, "now");
  ASSERT_NE(now, nullptr);
  calls.clear();
  EXPECT_EQ(close_task(gone), 0);
  set_task_attribute(gone, 2);
  EXPECT_EQ(ignore_task_pause(gone, true), nullptr);
  EXPECT_EQ(set_task_func(gone, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(sleep_task(gone, 5), 0);
  // The wait holds tasks with attribute 2. Had the stale set_task_attribute call reached the new
  // task, "now" would be missing from the ctrl log below.
  wait_task(true);
  ctrl_task();
  wait_task(false);
  EXPECT_EQ(get_task_entry(now)->flag & (TASK_FLAG_CLOSE | TASK_FLAG_HOLD | TASK_FLAG_IGNORE_PAUSE | TASK_FLAG_SLEEP), 0u);
  EXPECT_EQ(only("ctrl"), std::vector<std::string>{"now"});
}

// Initialising at once runs as the task itself, and only once.
TEST_F(Scheduler, ExecTaskInitializeRunsAsTheCurrentTaskOnce) {
  // Statics spare the lambda a capture, so it can convert to a plain function pointer. They are
  // reset below because they keep their values if the test is repeated in one run.
  static THD seen;
  static int runs;
  seen = nullptr;
  runs = 0;
  THD t = open_task(TID_ENEMY, 8, 6);
  set_task_func(t, [](void*) { seen = get_task_current(); ++runs; }, nullptr, nullptr, nullptr);
  exec_task_initialize(t);
  exec_task_initialize(t);
  EXPECT_EQ(seen, t);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(get_task_current(), nullptr);
  ctrl_task();
  EXPECT_EQ(runs, 1);
}

TEST_F(Scheduler, WorkIsZeroedAndTaggedPerTask) {
  THD t = open_task(TID_ENEMY, 64, 6);
  const unsigned char* w = static_cast<const unsigned char*>(get_task_work(t));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(w[i], 0);
  EXPECT_TRUE(is_task_active_tid(TID_ENEMY));
  // The query takes no handle: it is false while this task's init is pending and turns true once
  // it is initialised, even though no init callback was set.
  EXPECT_FALSE(is_task_init_completed());
  exec_task_initialize(t);
  EXPECT_TRUE(is_task_init_completed());
}

}  // namespace
