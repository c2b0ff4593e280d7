/*
 * Runs the effect manager on records whose callbacks only write to a shared trace, so the order
 * and number of control, display and destroy calls can be compared as strings. A test makes
 * records through the Manager fixture, runs frames of a control pass followed by a display pass,
 * and checks the trace, the list counts and the handles. Closing or releasing a record only marks
 * it, and a later control pass destroys and removes it, so many checks need a frame in between.
 * The last part checks which parameter sources each effect kind accepts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/effect_env.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"

namespace {

// Shared by the callbacks and emptied in the fixture's SetUp; a test that checks only later frames
// clears it again.
std::vector<std::string> trace;

// An entry is the callback's letter and the record's kind, so "c3" is a control call of kind 3.
void note(Effect* e, const char* what) { trace.push_back(std::string(what) + std::to_string(e->kind)); }
void c_ctrl(Effect* e) { note(e, "c"); }
void c_disp(Effect* e) { note(e, "p"); }
void c_dest(Effect* e) { note(e, "d"); }
// Sets the finished flag on every control call; whether the record then ends is up to the manager
// and the record's other flags.
void c_finish(Effect* e) {
  note(e, "c");
  e->flag |= EFC_FLAG_FINISHED;
}

class Manager : public efctest::EffectEnv {
 protected:
  void SetUp() override {
    trace.clear();
    EffectEnv::SetUp();
  }
  // Fills a fresh record and returns its handle, or a null one when no buffer is left. Type 1 puts
  // the record under the 'EOSO' task instead of the effect task.
  static EfHd make(int kind, EfcFunc ctrl = c_ctrl, u32 extra = 0, int type = 0) {
    Effect* e = efc_alloc_effect_buffer();
    if (!e) return nullptr;
    e->kind = kind;
    e->type = type;
    e->ctrl = ctrl;
    e->disp = c_disp;
    e->dest = c_dest;
    // Added to the flags the allocation set; a plain assignment would drop them.
    e->flag |= extra;
    return efc_get_handle(e);
  }
  static void frame() {
    ctrl_task();
    disp_task();
  }
};

// Uses no fixture because the effect task must not be entered: every call has to cope with a
// missing work area and give null, zero or, for a null handle, finished.
TEST(ManagerOff, NothingWhileTheTaskIsOff) {
  init_pause();
  init_task(nullptr, nullptr);
  EXPECT_EQ(efc_get_work(), nullptr);
  EXPECT_EQ(efc_alloc_effect_buffer(), nullptr);
  EXPECT_EQ(efc_get_relative_matrix(0), nullptr);
  Matrix4f m;
  m.setIdentity();
  EXPECT_EQ(efc_set_relative_matrix(0, &m), 0);
  EXPECT_EQ(efc_get_base_speed(), 0.0f);
  EXPECT_TRUE(efc_is_finished(nullptr));
  PtclContext* c = nullptr;
  efc_make_ptcl_context(&c, 0, nullptr);
  // The output pointer must stay as the caller set it.
  EXPECT_EQ(c, nullptr);
  dest_task();
}

TEST_F(Manager, InitialState) {
  EffectWork* w = efc_get_work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->base_speed, 1.0f);
  Matrix4f id;
  id.setIdentity();
  for (int i = 0; i < EFC_RELMAT_MAX; ++i) {
    // A byte comparison is stricter than comparing floats: a -0.0 in a matrix would fail.
    EXPECT_EQ(std::memcmp(&w->rel_mat[i].mat, &id, sizeof id), 0);
    EXPECT_EQ(std::memcmp(&w->rel_mat[i].inv_mat, &id, sizeof id), 0);
  }
  for (int i = 0; i < EFC_PTCL_TYPE_MAX; ++i) {
    ASSERT_NE(w->ctxt[i], nullptr);
    EXPECT_EQ(w->ctxt[i]->flag, efc_ptcl_data_tbl[i].flag);
    EXPECT_EQ(w->uv[i][0], w->uv_data[i][0]);
  }
  // Without the sprite set every additive row is one context, the alpha row another.
  EXPECT_EQ(w->ctxt[0], w->ctxt[6]);
  EXPECT_NE(w->ctxt[0], w->ctxt[7]);
  EXPECT_NE(find_task_uid(EFC_OSO_TASK_UID), nullptr);
}

TEST_F(Manager, PassOrderAndDestOnce) {
  EfHd a = make(1), b = make(2), c = make(3, c_ctrl, 0, 1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(efc_get_work()->list_count, 3);
  frame();
  // 'EOSO' runs the type-1 record first, then the effect task the others; display of every record.
  EXPECT_EQ(trace, (std::vector<std::string>{"c3", "c1", "c2", "p1", "p2", "p3"}));
  trace.clear();
  // Closing clears the handle at once, but the destroy call comes with the sweep. Two frames run
  // to show that it is not repeated in the second.
  efc_close(b);
  EXPECT_FALSE(b);
  frame();
  frame();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "d2"), 1);
  EXPECT_EQ(efc_get_work()->list_count, 2);
  // Unlike list_count, this count does not drop when a record is removed.
  EXPECT_EQ(efc_get_work()->count, 3);
}

// Both records finish in the first frame. The one with the suicide flag is destroyed in that same
// frame; the other stays in the list and on display until it is closed.
TEST_F(Manager, FinishedEndsOnlyWithSuicide) {
  EfHd kept = make(1, c_finish), gone = make(2, c_finish, EFC_FLAG_SUICIDE);
  frame();
  EXPECT_TRUE(efc_is_finished(kept));
  EXPECT_EQ(efc_get_effect(gone), nullptr);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "d2"), 1);
  EXPECT_NE(efc_get_effect(kept), nullptr);
  trace.clear();
  frame();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "p1"), 1);  // still displayed
  efc_close(kept);
  frame();
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

TEST_F(Manager, SuspendSkipsControlAndDisplay) {
  EfHd h = make(1);
  efc_set_suspend(h, true);
  EXPECT_TRUE(efc_is_suspend(h));
  frame();
  frame();
  EXPECT_TRUE(trace.empty());
  // The record's own count goes on while it is suspended, although its callbacks are skipped.
  EXPECT_EQ(efc_get_effect(h)->count, 2);
  // A direct call runs the control function despite the suspension and adds one more to the count.
  efc_exec_ctrl_effect(h);
  EXPECT_EQ(trace, (std::vector<std::string>{"c1"}));
  EXPECT_EQ(efc_get_effect(h)->count, 3);
  efc_set_suspend(h, false);
  EXPECT_FALSE(efc_is_suspend(h));
  EXPECT_FALSE(efc_is_suspend(nullptr));
}

// The direct call closes the record but does not erase it, so it can still be looked up with its
// open flag cleared until a control pass sweeps it.
TEST_F(Manager, ExecCtrlEndsAFinishedSuicide) {
  EfHd h = make(1, c_finish, EFC_FLAG_SUICIDE);
  efc_exec_ctrl_effect(h);
  Effect* e = efc_get_effect(h);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->flag & EFC_FLAG_OPEN);
  trace.clear();
  efc_exec_ctrl_effect(h);  // closed: nothing
  EXPECT_TRUE(trace.empty());
}

TEST_F(Manager, StaleHandleIsIgnored) {
  EfHd old = make(1);
  // Closing clears only the handle it is given, so this copy becomes the stale one.
  EfHd copy = old;
  efc_close(old);
  frame();
  EfHd fresh = make(2);  // takes the freed slot
  ASSERT_TRUE(fresh);
  // Both handles name the same slot, so they have to differ in something else. Otherwise the
  // suspend and close through the stale copy would hit the new record.
  EXPECT_NE(fresh, copy);
  EXPECT_EQ(efc_get_effect(copy), nullptr);
  EXPECT_TRUE(efc_is_finished(copy));
  efc_set_suspend(copy, true);
  EXPECT_FALSE(efc_is_suspend(fresh));
  efc_close(copy);
  EXPECT_NE(efc_get_effect(fresh), nullptr);
  EXPECT_TRUE(efc_get_effect(fresh)->flag & EFC_FLAG_OPEN);
  EXPECT_EQ(efc_get_handle(nullptr), EfHd());
}

// The released record still gets its destroy call, once. Its kind was never set, so the entry
// reads "d0", and its missing control and display functions are not called.
TEST_F(Manager, ReleaseErasesInTheNextPass) {
  Effect* e = efc_alloc_effect_buffer();
  e->dest = c_dest;
  efc_release_effect_buffer(e);
  efc_release_effect_buffer(nullptr);
  frame();
  EXPECT_EQ(trace, (std::vector<std::string>{"d0"}));
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

TEST_F(Manager, RelativeFrames) {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(1, 2, 3);
  EXPECT_EQ(efc_set_relative_matrix(EFC_RELMAT_03, &m), 1);
  EfcRelMat* r = efc_get_relative_matrix(EFC_RELMAT_03);
  ASSERT_NE(r, nullptr);
  // The inverse is computed when the frame is set: a shift of (1, 2, 3) gives -1 and -3 in the
  // last column.
  EXPECT_EQ(r->inv_mat.m03, -1.0f);
  EXPECT_EQ(r->inv_mat.m23, -3.0f);
  EXPECT_EQ(efc_set_relative_matrix(EFC_RELMAT_MAX, &m), 0);
  EXPECT_EQ(efc_set_relative_matrix(EFC_RELMAT_NONE, &m), 0);
  EXPECT_EQ(efc_set_relative_matrix(0, nullptr), 0);
  EXPECT_EQ(efc_get_relative_matrix(EFC_RELMAT_NONE), nullptr);
  EXPECT_EQ(efc_get_relative_matrix(EFC_RELMAT_MAX), nullptr);
  efc_set_base_speed(0.5f);
  EXPECT_EQ(efc_get_base_speed(), 0.5f);
}

TEST_F(Manager, DeleteAllLeavesOtherEffects) {
  EfHd h = make(1);
  // Returns 0 and leaves this record alone, so the call cannot be used to clear arbitrary effects.
  EXPECT_EQ(delete_all_effect(-1), 0);
  frame();
  EXPECT_NE(efc_get_effect(h), nullptr);
}

// When the manager itself goes, the records' destroy functions are not called, so cleanup placed
// there does not happen on this path. The 'EOSO' task has to end as well.
TEST_F(Manager, ManagerDestroyedSkipsDestAndClosesEoso) {
  make(1);
  close_task(find_task_tid(TID_EFFECT));
  ctrl_task();
  ctrl_task();
  EXPECT_EQ(efc_get_work(), nullptr);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "d1"), 0);
  EXPECT_FALSE(is_task_active_uid(EFC_OSO_TASK_UID));
}

// Which fields each kind takes from the three sources.
struct UpdateCase {
  int kind;
  bool takes_ip, takes_fp, takes_mp;
};
class UpdateParam : public Manager, public ::testing::WithParamInterface<UpdateCase> {};

// Compares raw bytes, so it works for the fields of any kind. It sees only changed bits, which is
// why the test zeroes the parameters and offers nonzero sources.
bool param_changed(const Effect& before, const Effect& after) {
  return std::memcmp(&before.param, &after.param, sizeof before.param) != 0;
}

// Offers the integer, the floats and the matrix one at a time, with the other two null, so a
// change can be traced to a single source.
TEST_P(UpdateParam, TakesWhatItsKindReads) {
  const UpdateCase& c = GetParam();
  EfHd h = make(c.kind, nullptr);
  int ip = 1;
  float fp[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Matrix4f mp;
  mp.setIdentity();
  const struct {
    int* i;
    float* f;
    Matrix4f* m;
    bool expect;
  } sources[] = {{&ip, nullptr, nullptr, c.takes_ip},
                 {nullptr, fp, nullptr, c.takes_fp},
                 {nullptr, nullptr, &mp, c.takes_mp}};
  for (const auto& s : sources) {
    Effect* e = efc_get_effect(h);
    // Cleared before each source, so that a value left by the previous one cannot hide a write of
    // the same value.
    std::memset(static_cast<void*>(&e->param), 0, sizeof e->param);
    const Effect before = *e;
    efc_update_param(h, s.i, s.f, s.m);
    EXPECT_EQ(param_changed(before, *e), s.expect) << "kind " << c.kind;
  }
}

// Kinds 5, 16, 21 and 23 take all three sources, while 3, 7, 9, 13, 17, 18 and 24 take none. A
// kind that starts to read another source needs its row changed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UpdateParam,
    ::testing::Values(UpdateCase{0, false, true, false}, UpdateCase{2, false, true, false},
                      UpdateCase{3, false, false, false}, UpdateCase{4, false, true, false},
                      UpdateCase{5, true, true, true}, UpdateCase{6, false, false, true},
                      UpdateCase{7, false, false, false}, UpdateCase{8, false, false, true},
                      UpdateCase{9, false, false, false}, UpdateCase{10, false, false, true},
                      UpdateCase{11, false, true, true}, UpdateCase{12, false, true, false},
                      UpdateCase{13, false, false, false}, UpdateCase{14, false, true, false},
                      UpdateCase{15, false, true, false}, UpdateCase{16, true, true, true},
                      UpdateCase{17, false, false, false}, UpdateCase{18, false, false, false},
                      UpdateCase{19, false, true, false}, UpdateCase{20, false, false, true},
                      UpdateCase{21, true, true, true}, UpdateCase{22, true, true, false},
                      UpdateCase{23, true, true, true}, UpdateCase{24, false, false, false}));

TEST_F(Manager, UpdateParamValues) {
  EfHd boost = make(5, nullptr);
  int on = 1;
  // The three floats land in order in ratio, scale and boost_ratio.
  float f[3] = {0.25f, 2.0f, 0.75f};
  efc_update_param(boost, &on, f, nullptr);
  const EfcOsoBoost& b = efc_get_effect(boost)->param.oso_boost;
  EXPECT_TRUE(b.display);
  EXPECT_EQ(b.ratio, 0.25f);
  EXPECT_EQ(b.scale, 2.0f);
  EXPECT_EQ(b.boost_ratio, 0.75f);

  EfHd burst = make(23, nullptr);
  Matrix4f m;
  m.setIdentity();
  efc_update_param(burst, nullptr, nullptr, &m);
  // A matrix also sets a status flag, which records that one was given.
  EXPECT_TRUE(efc_get_effect(burst)->param.exp_burst.stat & EFC_EXP_STAT_MATRIX);

  // The pointer form: kind 4 needs all four, kinds 21 and 22 take each one given.
  EfHd fire = make(4, nullptr);
  float pos[3] = {1, 2, 3}, alpha = 0.5f;
  // The third pointer is missing, so nothing at all is written and the position stays at 0.
  void* const partial[4] = {pos, pos, nullptr, &alpha};
  efc_update_param(fire, partial);
  EXPECT_EQ(efc_get_effect(fire)->param.oso_msl_fire.pos.x, 0.0f);
  // One array serves all three vector entries, so scl.z reads its third value, 3.
  void* const full[4] = {pos, pos, pos, &alpha};
  efc_update_param(fire, full);
  EXPECT_EQ(efc_get_effect(fire)->param.oso_msl_fire.scl.z, 3.0f);
  EXPECT_EQ(efc_get_effect(fire)->param.oso_msl_fire.alpha, 0.5f);

  EfHd at = make(22, nullptr);
  float speed = 4.0f;
  // Kind 22 accepts the last pointer alone and stores its value as the speed.
  void* const some[4] = {nullptr, nullptr, nullptr, &speed};
  efc_update_param(at, some);
  EXPECT_EQ(efc_get_effect(at)->param.oso_pos.speed, 4.0f);
  // A null pointer array and a null handle must both be ignored; returning from the calls is the
  // whole check.
  efc_update_param(at, nullptr);
  efc_update_param(nullptr, full);
}

}  // namespace
