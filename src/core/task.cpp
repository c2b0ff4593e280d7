/*
 * Runs cooperative tasks out of a fixed table, linked into one list in priority order. Opening a
 * task claims a free slot, links it in as pending and returns a token; control passes then run its
 * init and ctrl, and display_task runs its disp. close_task just sets a flag, and the dest call
 * and the freeing follow when a pass reaches the entry. The shared state is tw, with entry_gen to
 * tell old handles from current ones. init_task has to come before any open. Task functions may
 * open or free tasks in mid-walk, so the walks find their place again after a call.
 */
#include "core/task.h"

#include <cstdint>
#include <cstring>

#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"

namespace {

struct TaskWork {
  bool wait_flag;
  task_t task[TASK_MAX];
  task_t* root;
  task_t* current;
  // Entry p is the last task in the list with priority p or lower, after which a new task of
  // priority p is linked. With just the root and one priority 6 task, entries 0 to 5 name the root
  // and 6 to 15 that task.
  task_t* prio_last[TASK_PRIO_MAX];
  int count;
  bool executed;
  // Passes completed in the current or latest ctrl_task, so during a pass it is that pass's index,
  // from 0.
  int loop_count;
  int passes;  // control passes of this frame's ctrl_task
  int open_count;
};
TaskWork tw;

// Work areas of tasks deleted while some task function is running are freed
// only once that call has returned: a task that re-opens its own id must not
// lose the memory it is still running on.
int call_depth = 0;
void* deferred_free[TASK_MAX * 2];
int deferred_count = 0;
// Bumped whenever an entry is freed, so a caller can tell that the entry it
// holds was freed (and maybe reused) during a task function.
u32 entry_gen[TASK_MAX];

void free_work(void* p) {
  if (call_depth > 0 && deferred_count < int(sizeof deferred_free / sizeof deferred_free[0])) {
    deferred_free[deferred_count++] = p;
    return;
  }
  mhFree(p);
}

// A handle is a token, never an address: slot + 1 in the low byte, the
// entry's generation above. An entry freed or reused since the handle was
// made fails the generation test, so a stale handle does nothing.
constexpr int kSlotBits = 8;
static_assert(TASK_MAX < (1 << kSlotBits), "slot + 1 must fit the low byte");

// Slot 3 at generation 2 becomes (2 << 8) | 4 = 0x204. The + 1 keeps slot 0 at generation 0 from
// turning into a null handle.
THD as_thd(const task_t* t) {
  if (!t) return nullptr;
  uintptr_t slot = uintptr_t(t - tw.task);
  return reinterpret_cast<THD>((uintptr_t(entry_gen[slot]) << kSlotBits) | (slot + 1));
}

task_t* as_task(THD thd) {
  uintptr_t v = reinterpret_cast<uintptr_t>(thd);
  uintptr_t low = v & ((1u << kSlotBits) - 1);
  // Low bytes 1 to 128 name slots 0 to 127; null and out-of-range tokens stop here, before
  // entry_gen is indexed.
  if (low == 0 || low > uintptr_t(TASK_MAX)) return nullptr;
  uintptr_t slot = low - 1;
  if ((v >> kSlotBits) != uintptr_t(entry_gen[slot])) return nullptr;
  task_t* t = &tw.task[slot];
  return t->flag != 0 ? t : nullptr;
}
bool is_dead(const task_t* t) { return !t || t->flag == 0; }

int clamp_prio(int prio) { return prio < 0 ? 0 : prio > TASK_PRIO_15 ? TASK_PRIO_15 : prio; }

// Runs one task function with the task as current; returns microseconds spent.
float call_task(task_t* t, TaskFunc fn) {
  u32 start = get_cpu_timer();
  // Task functions can nest, as when a ctrl opens an id whose old task has a dest to run; the
  // outer task must be current again afterwards.
  task_t* saved = tw.current;
  tw.current = t;
  ++call_depth;
  fn(t->work);
  --call_depth;
  tw.current = saved;
  // Frees wait for the outermost call to return, since an outer function may still be running on
  // one of these blocks.
  if (call_depth == 0) {
    for (int i = 0; i < deferred_count; ++i) mhFree(deferred_free[i]);
    deferred_count = 0;
  }
  return float(get_cpu_elapsed(start));
}

// A task without an init passes through here too, because disp and basic stay off until the
// pending bit is cleared.
void run_init(task_t* t) {
  if (t->init) call_task(t, t->init);
  t->flag &= ~TASK_FLAG_INIT_PENDING;
  if (tw.open_count > 0) --tw.open_count;
}

// Needs t->priority within range and a root in the list, so that there is an entry to link after.
void add_task(task_t* t) {
  task_t* after = tw.prio_last[t->priority];
  t->prev = after;
  t->next = after->next;
  if (after->next) after->next->prev = t;
  after->next = t;
  // Moves just the entries that shared the old tail. Adding priority 1 to a root and a priority 6
  // task changes entries 1 to 5; 6 to 15 still name the later task.
  for (int p = t->priority; p < TASK_PRIO_MAX; ++p)
    if (tw.prio_last[p] == after) tw.prio_last[p] = t;
  if (task_t* parent = t->parent) {
    t->before = parent->lastchild;
    t->sibling = nullptr;
    if (parent->lastchild) parent->lastchild->sibling = t;
    else parent->child = t;
    parent->lastchild = t;
  }
  ++tw.count;
}

void delete_task(task_t* t) {
  // List.
  if (t == tw.root) {
    tw.root = t->next;
    // The head's prev points to itself, which the prio_last loop below reads as "nothing before
    // it".
    if (tw.root) tw.root->prev = tw.root;
  } else {
    if (t->prev) t->prev->next = t->next;
    if (t->next) t->next->prev = t->prev;
  }
  for (int p = t->priority; p < TASK_PRIO_MAX; ++p)
    if (tw.prio_last[p] == t) tw.prio_last[p] = (t == t->prev) ? nullptr : t->prev;
  // Tree: unlink from the parent, orphan the children (they keep running).
  if (task_t* parent = t->parent) {
    if (t->before) t->before->sibling = t->sibling;
    else parent->child = t->sibling;
    if (t->sibling) t->sibling->before = t->before;
    else parent->lastchild = t->before;
  }
  for (task_t* c = t->child; c;) {
    task_t* next = c->sibling;
    c->parent = c->sibling = c->before = nullptr;
    c = next;
  }
  // A positive worksize marks memory allocated by open_task_internal; a pointer given through
  // set_task_work has worksize 0 and stays its owner's to free.
  if (t->worksize > 0) free_work(t->work);
  // Zeroing flag is what makes the slot free. It also wipes next, so a walk standing here needs
  // the pointer it saved.
  std::memset(t, 0, sizeof *t);
  ++entry_gen[t - tw.task];
  --tw.count;
}

void destroy_and_delete(task_t* t) {
  // The dest function may itself free this entry by opening the same id again. The generation then
  // differs, and whatever now occupies the slot is left alone.
  u32 gen = entry_gen[t - tw.task];
  // A task whose init has not run has set nothing up, so its dest is skipped.
  if (t->dest && !(t->flag & TASK_FLAG_INIT_PENDING)) call_task(t, t->dest);
  if (entry_gen[t - tw.task] == gen) delete_task(t);
}

// The entry to continue a walk with after t's functions ran.
task_t* next_after(task_t* t, task_t* saved_next) {
  // Reading next afresh picks up tasks that were linked in right behind t during its call.
  if (t->flag != 0) return t->next;
  return (saved_next && saved_next->flag != 0) ? saved_next : nullptr;
}

THD open_task_internal(int id, u32 uid, int size, int prio) {
  // A closed scheduler (before init_task, after dest_task) has no list to
  // link into: the open is refused.
  if (!tw.root) return nullptr;
  prio = clamp_prio(prio);
  for (task_t* t = tw.root; t; t = t->next) {
    // One live task per id and uid pair: the old one is torn down at once, not at the next pass.
    // The root's slot is exempt.
    if (t->id == id && t->uid == uid && t != &tw.task[0]) {
      t->flag |= TASK_FLAG_CLOSE;
      TaskFunc dest = t->dest;
      // Taken out before the call, so a dest that opens the same id and uid again is not entered a
      // second time.
      t->dest = nullptr;
      if (dest && !(t->flag & TASK_FLAG_INIT_PENDING)) call_task(t, dest);
      if (t->flag != 0) delete_task(t);
      break;
    }
  }
  task_t* t = nullptr;
  for (int i = 0; i < TASK_MAX; ++i) {
    if (tw.task[i].flag == 0) {
      t = &tw.task[i];
      break;
    }
  }
  if (!t) return nullptr;
  std::memset(t, 0, sizeof *t);
  if (size > 0) {
    int n = id < 0 ? 0 : id % 100;
    // The block's tag carries the last two decimal digits of the id: 7 gives "T 07", 123 gives "T
    // 23", and a negative id "T 00".
    u32 tag = fourcc('T', ' ', char('0' + n / 10), char('0' + n % 10));
    t->work = mhCalloc(1, size_t(size), tag, MH_GRP_DEFAULT);
    // flag is still 0 here, so the slot stays free. A task replaced above is already gone even
    // though the open fails.
    if (!t->work) return nullptr;
    t->worksize = size;
  }
  t->id = id;
  t->uid = uid;
  t->flag = TASK_FLAG_ALIVE | TASK_FLAG_INIT_PENDING;
  t->priority = prio;
  // A task opened from inside a task function becomes its child; outside one, current is null and
  // it has no parent.
  t->parent = tw.current;
  ++tw.open_count;
  add_task(t);
  return as_thd(t);
}

void execute_task() {
  bool sys_pause = is_sys_pause();
  bool any_pause = sys_pause || is_pause();
  auto stopped = [&](const task_t* t) { return any_pause && !(t->flag & TASK_FLAG_IGNORE_PAUSE); };

  // Closing comes first and ignores pauses, so work areas are released even while the game stands
  // still.
  for (task_t *t = tw.root, *next; t; t = next_after(t, next)) {
    next = t->next;
    if (t->flag & TASK_FLAG_CLOSE) destroy_and_delete(t);
  }
  // Pending inits run before the ctrl walk, so a ctrl finds tasks opened earlier already set up,
  // unless a pause holds them back.
  for (task_t *t = tw.root, *next; t; t = next_after(t, next)) {
    next = t->next;
    if (!stopped(t) && (t->flag & TASK_FLAG_INIT_PENDING)) run_init(t);
  }
  for (task_t *t = tw.root, *next; t; t = next_after(t, next)) {
    next = t->next;
    if (t->flag == 0) continue;
    // The count drops before the pause tests, so sleep runs on through a pause. With sleep at 2,
    // two passes are skipped and the third clears the bit and runs ctrl.
    if (t->flag & TASK_FLAG_SLEEP) {
      if (t->sleep != 0) --t->sleep;
      else t->flag &= ~TASK_FLAG_SLEEP;
    }
    bool alive_init = (t->flag & TASK_FLAG_ALIVE) && !(t->flag & TASK_FLAG_INIT_PENDING);
    // basic runs even for a paused, sleeping or held task; it needs just a finished init.
    if (alive_init && t->basic) call_task(t, t->basic);
    if (t->flag == 0) continue;
    if (stopped(t)) continue;
    // A system pause stops tasks that ignore ordinary pauses as well; the root alone goes on.
    if (sys_pause && t != &tw.task[0]) continue;
    if (tw.wait_flag && (t->flag & TASK_FLAG_HOLD)) continue;
    if (t->flag & TASK_FLAG_CLOSE) {
      destroy_and_delete(t);
      continue;
    }
    if (t->flag & TASK_FLAG_SLEEP) continue;
    // Catches tasks opened during this walk behind the running one: they get init and ctrl in the
    // same pass. Those linked in ahead of it wait for the next.
    if (t->flag & TASK_FLAG_INIT_PENDING) run_init(t);
    // The alive bit is tested again because init may have freed the entry.
    if ((t->flag & TASK_FLAG_ALIVE) && t->ctrl) t->exec_time += call_task(t, t->ctrl);
  }
  tw.current = nullptr;
  ++tw.loop_count;
}

// Goes depth first, so descendants are handled before their parent; t itself is neither marked nor
// counted.
void mark_children(task_t* t, int* count, bool close, void (*fn)(THD)) {
  for (task_t* c = t->child; c;) {
    task_t* next = c->sibling;
    mark_children(c, count, close, fn);
    if (close) c->flag |= TASK_FLAG_CLOSE;
    if (fn) fn(as_thd(c));
    ++*count;
    c = next;
  }
}

}  // namespace

void init_task(TaskFunc ctrl, TaskFunc disp) {
  // A scheduler set up again over open tasks closes them first: their tear-
  // downs free what they hold, and handles to them go stale.
  if (tw.root) dest_task();
  std::memset(&tw, 0, sizeof tw);
  call_depth = 0;
  deferred_count = 0;
  task_t* r = &tw.task[0];
  r->id = TID_ROOT;
  r->uid = 0;
  r->priority = 0;
  // Includes the alive and ignore-pause bits without init-pending, so the root's ctrl runs from
  // the first pass and through both kinds of pause.
  r->flag = 0x40010011u;
  r->vpflag = 1;
  r->ctrl = ctrl;
  r->disp = disp;
  r->prev = r;
  r->next = nullptr;
  tw.root = r;
  for (auto& p : tw.prio_last) p = r;
  tw.count = 1;
}

void ctrl_task() {
  tw.loop_count = 0;
  int extra = get_over_count();
  // A slow frame is caught up with at most 4 extra passes, 5 in all; overruns beyond that are
  // dropped and game time slips.
  if (extra > 4) extra = 4;
  tw.passes = extra + 1;
  for (int i = 0; i < extra; ++i) execute_task();
  execute_task();
  for (auto& t : tw.task) t.exec_time = t.disp_time = 0;
  tw.executed = true;
}

// Pauses are not tested here, so paused tasks keep drawing, while sleeping, closing and
// uninitialized ones do not.
void display_task() {
  for (task_t *t = tw.root, *next; t; t = next_after(t, next)) {
    next = t->next;
    u32 f = t->flag;
    if (!(f & TASK_FLAG_ALIVE) || (f & (TASK_FLAG_SLEEP | TASK_FLAG_CLOSE | TASK_FLAG_INIT_PENDING)))
      continue;
    if (tw.wait_flag && (f & TASK_FLAG_HOLD)) continue;
    if (t->disp) t->disp_time += call_task(t, t->disp);
  }
  tw.current = nullptr;
}

void disp_task() { display_task(); }

void dest_task() {
  for (task_t *t = tw.root, *next; t; t = next_after(t, next)) {
    next = t->next;
    destroy_and_delete(t);
  }
  // With no root, further opens are refused and lookups find nothing until init_task runs again.
  tw.root = nullptr;
  tw.current = nullptr;
}

THD open_task(int id, int size, int prio) { return open_task_internal(id, u32(id), size, prio); }
THD open_task(int id, u32 uid, int size, int prio) { return open_task_internal(id, uid, size, prio); }

// User tasks share one id and are told apart by uid, so opening a uid again replaces just that
// task.
THD open_user_task(EVUID uid, int size, int prio) {
  THD thd = open_task_internal(TID_USER, uid, size, prio);
  if (thd) as_task(thd)->flag |= TASK_FLAG_USER;
  return thd;
}

// Init waits for a later pass or exec_task_initialize, so functions set right after open_task are
// in time for it.
int set_task_func(THD thd, TaskFunc init, TaskFunc ctrl, TaskFunc dest, TaskFunc disp) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return 0;
  t->init = init;
  t->ctrl = ctrl;
  t->dest = dest;
  t->disp = disp;
  return 1;
}

// Null comes back both for a dead handle and when no function was set before.
static TaskFunc swap_func(THD thd, TaskFunc task_t::*member, TaskFunc fn) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return nullptr;
  TaskFunc old = t->*member;
  t->*member = fn;
  return old;
}
TaskFunc set_task_func_init(THD thd, TaskFunc fn) { return swap_func(thd, &task_t::init, fn); }
TaskFunc set_task_func_ctrl(THD thd, TaskFunc fn) { return swap_func(thd, &task_t::ctrl, fn); }
TaskFunc set_task_func_dest(THD thd, TaskFunc fn) { return swap_func(thd, &task_t::dest, fn); }
TaskFunc set_task_func_disp(THD thd, TaskFunc fn) { return swap_func(thd, &task_t::disp, fn); }
TaskFunc set_task_func_basic(THD thd, TaskFunc fn) { return swap_func(thd, &task_t::basic, fn); }

void set_task_attribute(THD thd, u32 attr) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return;
  if (attr & 2) t->flag |= TASK_FLAG_HOLD;
  if (attr & 1) t->flag |= TASK_FLAG_ATTR1;
}

void clr_task_attribute(THD thd, u32 attr) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return;
  if (attr & 2) t->flag &= ~TASK_FLAG_HOLD;
  if (attr & 1) t->flag &= ~TASK_FLAG_ATTR1;
}

// Runs like every other task function: as the current task, with frees
// deferred, and at most once.
void exec_task_initialize(THD thd) {
  task_t* t = as_task(thd);
  if (is_dead(t) || !(t->flag & TASK_FLAG_INIT_PENDING)) return;
  run_init(t);
}

// The work area stays valid until a pass runs dest and frees it.
int close_task(THD thd) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return 0;
  t->flag |= TASK_FLAG_CLOSE;
  return 1;
}

int close_task_myself() { return tw.current ? close_task(as_thd(tw.current)) : 0; }

int close_task_child(THD thd) {
  // A null handle means the running task; a stale one does not fall back to it and yields 0.
  task_t* t = thd ? as_task(thd) : tw.current;
  if (!t) return 0;
  int count = 0;
  mark_children(t, &count, true, nullptr);
  return count;
}

int access_task_child(THD thd, void (*fn)(THD)) {
  task_t* t = thd ? as_task(thd) : tw.current;
  if (!t || !fn) return 0;
  int count = 0;
  mark_children(t, &count, false, fn);
  return count;
}

static task_t* find_entry(bool by_id, int tid, u32 uid, bool flag_test) {
  for (task_t* t = tw.root; t; t = t->next) {
    // Lookup by id also needs uid equal to the id, as the open_task without a uid sets it. Lookup
    // by uid ignores the id and takes the first match in list order.
    bool match = by_id ? (t->id == tid && t->uid == u32(tid)) : t->uid == uid;
    if (match && (!flag_test || (t->flag & (TASK_FLAG_ALIVE | TASK_FLAG_INIT_PENDING)))) return t;
  }
  return nullptr;
}

THD get_task_tid(int tid) { return as_thd(find_entry(true, tid, 0, true)); }
THD get_task_uid(u32 uid) { return as_thd(find_entry(false, 0, uid, true)); }
THD find_task_tid(int tid) { return as_thd(find_entry(true, tid, 0, false)); }
THD find_task_uid(u32 uid) { return as_thd(find_entry(false, 0, uid, false)); }
void* get_task_work(THD thd) {
  task_t* t = as_task(thd);
  return t ? t->work : nullptr;
}
const task_t* get_task_entry(THD thd) { return as_task(thd); }
void* get_task_work(int tid) {
  task_t* t = find_entry(true, tid, 0, false);
  return t ? t->work : nullptr;
}

int set_task_work(THD thd, void* work) {
  task_t* t = as_task(thd);
  // Memory the scheduler allocated cannot be swapped out, or the later free would hit the wrong
  // block.
  if (is_dead(t) || t->worksize > 0) return 0;
  t->work = work;
  return 1;
}

namespace {
// A task marked for closing counts as inactive although it is still linked and find_entry still
// returns it.
bool is_entry_active(const task_t* t) {
  return t && !(t->flag & TASK_FLAG_CLOSE) && (t->flag & (TASK_FLAG_ALIVE | TASK_FLAG_INIT_PENDING));
}
}  // namespace

bool is_task_active(THD thd) { return is_entry_active(as_task(thd)); }
bool is_task_active_tid(int tid) { return is_entry_active(find_entry(true, tid, 0, false)); }
bool is_task_active_uid(u32 uid) { return is_entry_active(find_entry(false, 0, uid, false)); }
bool is_child_task_active(THD thd) {
  task_t* t = thd ? as_task(thd) : tw.current;
  return t && is_entry_active(t->child);
}

THD get_task_current() { return as_thd(tw.current); }
THD get_task_parent(THD thd) {
  task_t* t = thd ? as_task(thd) : tw.current;
  return t ? as_thd(t->parent) : nullptr;
}
bool is_task_executed() { return tw.executed; }
bool is_task_init_completed() { return tw.open_count <= 0; }
int get_task_loop_count() { return tw.loop_count; }
// With 2 extra passes, passes is 3 and the result runs 2, 1, 0; after the last pass the difference
// is -1 and is raised to 0.
int get_task_passes_left() { return tw.passes - 1 - tw.loop_count > 0 ? tw.passes - 1 - tw.loop_count : 0; }
int get_task_count() { return tw.count; }
// While on, tasks with the hold bit skip ctrl and disp; their basic still runs.
void wait_task(bool on) { tw.wait_flag = on; }

int sleep_task(THD thd, int frames) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return 0;
  t->flag |= TASK_FLAG_SLEEP;
  // Counted in control passes, so catch-up passes use it up too. Zero or less gives the largest
  // count, in practice a sleep until awake_task.
  t->sleep = frames <= 0 ? 0xFFFFFFFFu : u32(frames);
  return 1;
}

int awake_task(THD thd) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return 0;
  t->sleep = 0;
  t->flag &= ~TASK_FLAG_SLEEP;
  return 1;
}

THD ignore_task_pause(THD thd, bool on) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return nullptr;
  if (on) t->flag |= TASK_FLAG_IGNORE_PAUSE;
  else t->flag &= ~TASK_FLAG_IGNORE_PAUSE;
  return thd;
}

int pause_task(THD thd, int mode) {
  task_t* t = as_task(thd);
  if (is_dead(t)) return 0;
  if (mode > 0) t->flag |= TASK_FLAG_PAUSED;
  else if (mode == 0) t->flag &= ~TASK_FLAG_PAUSED;
  else t->flag ^= TASK_FLAG_PAUSED;
  // Set on each call, even when the paused bit already had the wanted value.
  t->flag |= TASK_FLAG_PAUSE_CHANGED;
  return 1;
}

int thd_pause_on(THD thd) { return pause_task(thd, 1); }
