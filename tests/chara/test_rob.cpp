// Characters and their props: slots, data, control (request mode, root
// travel, screen test), the queued part models and the props.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "camera/motion_env.h"
#include "chara/rob.h"
#include "core/matrix.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/rob_models.h"
#include "core/screen.h"

namespace {

// Indices into motion set 0, passed to get_motion by make and the tests.
constexpr int kIdle = 0, kWalk = 1;

// One recorded draw call. num tells how many entries of m count; alpha is meaningful for kTrnsl
// and is stored as 1 for the other kinds.
struct Queued {
  enum Kind { kPut, kTrnsl, kBlend } kind;
  OBJID id;
  float alpha;
  int num;
  Matrix4f m[4];
};
// The list is shared by the hook functions and the tests. Plain function pointers can't carry a
// fixture object, so the recorder has to write to something global. It is emptied before each test
// and each disp.
std::vector<Queued>& queued() {
  static std::vector<Queued> q;
  return q;
}
void rec_put(OBJID id, const Matrix4f& m) { queued().push_back({Queued::kPut, id, 1, 1, {m, m, m, m}}); }
void rec_trnsl(OBJID id, float a, bool, const Matrix4f& m) {
  queued().push_back({Queued::kTrnsl, id, a, 1, {m, m, m, m}});
}
void rec_blend(OBJID id, const Matrix4f* mtx, int num) {
  Queued q{Queued::kBlend, id, 1, num, {}};
  // The copy stops at the four matrices that fit, but num keeps the value passed in, so a test can
  // still see a count that is too large.
  for (int i = 0; i < num && i < 4; ++i) q.m[i] = mtx[i];
  queued().push_back(q);
}
const RobDrawHook kRecorder = {rec_put, rec_trnsl, rec_blend};

// Runs the character task itself, with a camera at (0, 1, 5) looking along -z and the drawing hook
// replaced by the recorder. Tests alternate pass, which controls the characters for one frame,
// with disp, which draws them into the list.
class RobTest : public MotionEnv {
 protected:
  void SetUp() override {
    MotionEnv::SetUp();
    start_playback();
    init_system_work();
    set_screen_size(640, 480);
    init_camera();
    open_camera(0);
    set_camera(0);
    look_from(Vector3f(0, 1, 5));
    init_task(nullptr, nullptr);
    entry_task_rob();
    set_rob_draw_hook(&kRecorder);
    queued().clear();
  }
  void TearDown() override {
    // The hook is taken out before the task is destroyed, so that nothing drawn afterwards lands
    // in the list.
    set_rob_draw_hook(nullptr);
    dest_task();
    MotionEnv::TearDown();
  }
  static void look_from(const Vector3f& eye) {
    // The camera function takes pointers, so the constant argument is copied first. ctrl_camera
    // then brings the view up to date before any screen test uses it.
    Vector3f e = eye, rot(0, 0, 0);
    set_camera_normal(&e, &rot);
    ctrl_camera();
  }
  // Gives a character ready to play, or null when the slots are used up. The loop is set after the
  // motion because, on a motion handle, a change of motion clears the loop.
  static ROB* make(int chara = RD_DECKCREW01, int mot = kIdle) {
    ROB* r = rob_open();
    if (!r) return nullptr;
    rob_set_chara(r, chara);
    rob_set_motion(r, get_motion(0, mot));
    rob_set_motion_loop(r, 1);
    return r;
  }
  static void pass() { ctrl_task(); }
  // Calls the task's drawing function directly, without another control step, so a test can change
  // a setting and draw the same pose again. Clearing first makes the counts those of a single
  // draw.
  static void disp() {
    queued().clear();
    disp_rob_task(get_task_work(find_task_tid(TID_ROB)));
  }
  static int count(Queued::Kind k) {
    int n = 0;
    for (const Queued& q : queued()) n += q.kind == k;
    return n;
  }
  static int count_id(Queued::Kind k, OBJID id) {
    int n = 0;
    for (const Queued& q : queued()) n += q.kind == k && q.id == id;
    return n;
  }
};

TEST_F(RobTest, OpenGivesDefaultsUntilTheSlotsRunOut) {
  ROB* r = rob_open();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flag, u32(M_ROB_DISP | M_ROB_SCREEN_CLIP));
  EXPECT_EQ(r->shadow, RST_CIRCLE);
  EXPECT_EQ(r->alpha, 1.0f);
  EXPECT_EQ(r->mot_scale.x, 1.0f);
  EXPECT_EQ(r->id, 0);
  EXPECT_EQ(rob_get_motion_no(r), -1);
  for (int i = 1; i < ROB_MAX; ++i) ASSERT_NE(rob_open(), nullptr) << i;
  EXPECT_EQ(rob_open(), nullptr);
  EXPECT_TRUE(rob_close(r));
  EXPECT_FALSE(rob_close(nullptr));
  // All other slots are taken at this point, so the only open that can succeed reuses the one just
  // closed.
  EXPECT_EQ(rob_open(), r);
}

TEST_F(RobTest, CharacterDataAndNames) {
  ROB* r = rob_open();
  ASSERT_TRUE(rob_set_chara(r, 9));
  EXPECT_EQ(r->chara_id, RD_PILOT01);
  EXPECT_STREQ(r->rob_data->name, "PILOT_01");
  // An index out of range isn't an error here: -3 selects the first deck crew character and the
  // call still returns true.
  EXPECT_TRUE(rob_set_chara(r, -3));
  EXPECT_EQ(r->chara_id, RD_DECKCREW01);
  EXPECT_EQ(r->hand_kind[HAND_L], HAND_DEFAULT);
  EXPECT_EQ(get_rob_chara_id_from_name("GCREW_02"), 4);
  EXPECT_EQ(get_rob_chara_id_from_name("NOBODY"), -1);
  EXPECT_EQ(get_rob_chara_id_from_name(nullptr), -1);
  EXPECT_EQ(get_chara_xmtset_id(7), 33);
  EXPECT_EQ(get_chara_bone_id(0), 0);
  // The named parts run from 0 to 22. An index on either side of that gives "DUMMY" rather than
  // null, so the result can be printed without a test.
  const struct {
    int pid;
    const char* name;
  } names[] = {{0, "KAO"}, {14, "KOSI"}, {22, "TOE_R"}, {23, "DUMMY"}, {-1, "DUMMY"}};
  for (const auto& n : names) EXPECT_STREQ(get_rob_parts_name(n.pid), n.name);
  // The hip's placement matrix takes away its rest height.
  EXPECT_FLOAT_EQ(get_rob_trans_matrix(0)[PID_KOSI].m13, -0.95f);
  // Bone set 1 has no matrices, and the null must be tested before indexing by part.
  EXPECT_EQ(get_rob_trans_matrix(1), nullptr);
}

TEST_F(RobTest, RequestModeControlsAndDrawsOnlyWhenAsked) {
  ROB* r = make(RD_DECKCREW01, kWalk);
  // Screen clipping is switched off so that only the requests decide whether the character is
  // drawn.
  rob_set_screen_clip(r, false);
  // One ordinary pass gets the motion running, so that a change of frame later on can only come
  // from a control request.
  pass();
  rob_set_request_mode(r, true);
  const struct { bool ctrl, disp; } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    const float before = rob_get_motion_frame(r);
    rob_req_ctrl(r, c.ctrl);
    rob_req_disp(r, c.disp);
    pass();
    EXPECT_EQ(rob_get_motion_frame(r) != before, c.ctrl) << c.ctrl << c.disp;
    EXPECT_EQ((rob_get_flag(r) & M_ROB_DISP) != 0, c.disp) << c.ctrl << c.disp;
    // The pass uses up both requests. A character in request mode has to be asked again in every
    // frame, as the last lines of this test show by asking for nothing.
    EXPECT_EQ(rob_get_flag(r) & (M_ROB_REQ_CTRL | M_ROB_REQ_DISP), 0u);
    disp();
    EXPECT_EQ(count(Queued::kBlend) > 0, c.disp) << c.ctrl << c.disp;
  }
  // Asked for nothing the frame after: neither updated nor drawn.
  const float before = rob_get_motion_frame(r);
  pass();
  EXPECT_EQ(rob_get_motion_frame(r), before);
  EXPECT_FALSE(rob_get_flag(r) & M_ROB_DISP);
}

TEST_F(RobTest, RootTravelCarriedAndScaled) {
  struct Case {
    float scale;
    bool freeze;
  } cases[] = {{1, false}, {2, false}, {1, true}};
  float travel[3];
  for (int i = 0; i < 3; ++i) {
    ROB* r = make(RD_DECKCREW01, kWalk);
    rob_set_pos(r, Vector3f(0, 0, 0));
    rob_set_motion_scale(r, cases[i].scale);
    if (cases[i].freeze) rob_set_flag(r, M_ROB_TRANS_CANCEL);
    // The first pass evaluates frame 0 and the other 30 advance to frame 30, so the hip has
    // travelled 1.2 * 30 / 60 = 0.6. The wide tolerance of 0.05 equals two and a half frames of
    // 0.02.
    for (int f = 0; f < 31; ++f) pass();
    travel[i] = r->pos.z;
    // The travel goes into the character's position as a whole, so mot_pos and pos agree when the
    // character started at the origin.
    EXPECT_EQ(r->pos.z, r->mot_pos.z);
    EXPECT_FALSE(is_rob_trans_cancel(r) != cases[i].freeze);
    rob_close(r);
  }
  // The walk's hip goes 1.2 along -z in 60 frames.
  EXPECT_NEAR(travel[0], -0.6f, 0.05f);
  EXPECT_NEAR(travel[1], 2 * travel[0], 1e-4f);
  // The flag keeps the hip's travel out of the position altogether, so the result is exactly 0 and
  // needs no tolerance.
  EXPECT_EQ(travel[2], 0.0f);
  ROB* r = make();
  rob_set_motion_scale(r, 3);
  rob_change_motion(r, get_motion(0, kWalk));
  // A motion scale belongs to the motion it was set for: changing the motion puts it back to 1.
  EXPECT_EQ(r->mot_scale.x, 1.0f);
}

TEST_F(RobTest, WalkKeepsGoingOverTheLoop) {
  ROB* r = make(RD_DECKCREW01, kWalk);
  float last = 0;
  // The 130 passes make 129 steps of 0.02, about 2.58 along -z, and wrap the 60 frame loop twice.
  // If a wrap took the hip's jump back to its start as travel, the character would leap back by
  // 1.2 and break the check inside the loop.
  for (int f = 0; f < 130; ++f) {
    pass();
    EXPECT_LE(r->pos.z, last + 1e-4f) << f;
    last = r->pos.z;
  }
  EXPECT_LT(last, -2.4f);
}

// The eye is at z = 5 looking along -z, so z = -5 is 10 units ahead and z = 20 is 15 behind.
// Switching clipping off doesn't change the result of the screen test, only whether it prevents
// drawing. Control goes on in each case.
TEST_F(RobTest, BehindTheCameraIsCulledButStillControlled) {
  const struct {
    float z;
    bool clip, in_screen, drawn;
  } cases[] = {{-5, true, true, true}, {20, true, false, false}, {20, false, false, true}};
  for (const auto& c : cases) {
    ROB* r = make(RD_DECKCREW01, kWalk);
    rob_set_pos(r, Vector3f(0, 0, c.z));
    rob_set_screen_clip(r, c.clip);
    pass();
    const float frame = rob_get_motion_frame(r);
    pass();
    EXPECT_GT(rob_get_motion_frame(r), frame);
    EXPECT_EQ(is_rob_in_screen(r), c.in_screen) << c.z;
    disp();
    EXPECT_EQ(count(Queued::kBlend) > 0, c.drawn) << c.z << c.clip;
    rob_close(r);
  }
}

TEST_F(RobTest, QueuedPiecesCarryTheirBlendMatrices) {
  ROB* r = make();
  pass();
  disp();
  int by_num[5] = {};
  const Matrix4f* T = get_rob_trans_matrix(0);
  for (const Queued& q : queued()) {
    if (q.kind != Queued::kBlend) continue;
    ASSERT_GE(q.num, 1);
    ASSERT_LE(q.num, 4);
    ++by_num[q.num];
    // The recorded object is traced back to its source: first the body pieces, whose list ends at
    // ROB_PIECE_END, then the hands, whose list ends with kind -1. The second search is skipped
    // once a piece was found.
    const RobCharaData* d = nullptr;
    for (const RobCharaData* p = r->rob_data->chara_data; p->obj_id != ROB_PIECE_END; ++p)
      if (p->obj_id == q.id) d = p;
    for (const RobHandData* h = r->rob_data->hand_data; !d && h->kind != -1; ++h)
      if (h->data.obj_id == q.id) d = &h->data;
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->env_num, q.num);
    for (int i = 0; i < q.num; ++i) {
      Matrix4f want;
      // The order matters: the placement matrix first takes away the part's rest position, then
      // the pose matrix moves it. For a hip at rest, -0.95 and the pose's height cancel out.
      want.mul(*rob_get_g_mot_mat(r, d->env_id[i]), T[d->env_id[i]]);
      EXPECT_NEAR(q.m[i].m13, want.m13, 1e-5f);
      EXPECT_NEAR(q.m[i].m00, want.m00, 1e-5f);
    }
  }
  // 16 pieces (3 alone, 5 with two, 6 with three, 2 with four) and 2 hands with two.
  EXPECT_EQ(by_num[1], 3);
  EXPECT_EQ(by_num[2], 5 + 2);
  EXPECT_EQ(by_num[3], 6);
  EXPECT_EQ(by_num[4], 2);
  EXPECT_EQ(count_id(Queued::kPut, make_objid(33, 0)), 1);  // the flat shadow
}

TEST_F(RobTest, HiddenFaceAndAlwaysVisibleHands) {
  ROB* r = make();
  pass();
  const OBJID face = r->rob_data->chara_data[0].obj_id;
  const OBJID left = r->rob_data->hand_data[0].data.obj_id;
  // The last argument works as a hide switch: 1 hides the part and 0 shows it again.
  rob_set_parts_display(r, PID_KAO, 1);
  // The bits of both hands are added to the mask, yet the left hand is still drawn. Hands don't
  // follow the hide mask as the face does.
  rob_set_hide_mask(r, rob_get_hide_mask(r) | M_PID_TE_L | M_PID_TE_R);
  disp();
  EXPECT_EQ(count_id(Queued::kBlend, face), 0);
  EXPECT_EQ(count_id(Queued::kBlend, left), 1);
  rob_set_parts_display(r, PID_KAO, 0);
  disp();
  EXPECT_EQ(count_id(Queued::kBlend, face), 1);
}

// Mirroring swaps the two hand shapes, moves a prop to the other hand's joint and negates its z
// offset. Each of these undoes itself when done twice, so it must happen only when the setting
// really changes.
TEST_F(RobTest, MirrorFlipsHandsAndProps) {
  ROB* r = make();
  rob_change_hand(r, HAND_L, HAND_POINT);
  rob_change_hand(r, 2, HAND_PUNCH);  // not a hand
  ASSERT_TRUE(rob_set_props(r, PROPS_FLAG));
  const int h = r->hProp[0];
  // Read by value before the mirror, since get_rob_props gives a pointer to the live prop, whose
  // offset is about to change sign.
  const float z = get_rob_props(h)->trans.z;
  rob_set_motion_mirror(r, true);
  EXPECT_EQ(r->hand_kind[HAND_R], HAND_POINT);
  EXPECT_EQ(r->hand_kind[HAND_L], HAND_DEFAULT);
  EXPECT_EQ(get_rob_props_joint(h), PID_TE_L);
  EXPECT_EQ(get_rob_props(h)->trans.z, -z);
  EXPECT_TRUE(get_rob_props_flip(h));
  rob_set_motion_mirror(r, true);  // no change, no flip
  EXPECT_EQ(get_rob_props_joint(h), PID_TE_L);
  rob_set_motion_mirror(r, false);
  EXPECT_EQ(r->hand_kind[HAND_L], HAND_POINT);
  EXPECT_EQ(get_rob_props_joint(h), PID_TE_R);
  EXPECT_FALSE(get_rob_props_flip(h));
}

TEST_F(RobTest, AtMostThreePropsOnePerKind) {
  ROB* r = make();
  EXPECT_TRUE(rob_set_props(r, PROPS_FLAG));
  // Asking again for a kind already held succeeds without adding a prop, so the count stays at 1.
  EXPECT_TRUE(rob_set_props(r, PROPS_FLAG));
  EXPECT_TRUE(rob_set_props(r, 5));  // any positive id is the flag
  EXPECT_EQ(r->nProp, 1);
  EXPECT_FALSE(rob_set_props(r, PROPS_NONE));
  // Two more props of the pool make three.
  for (int i = 0; i < 2; ++i) {
    // These props are put into the character's list by hand, since rob_set_props would not add a
    // second one of the same kind.
    const int h = open_rob_props(r);
    ASSERT_GE(h, 0);
    r->hProp[r->nProp++] = h;
  }
  const int third = r->hProp[2];
  // With three props the call fails even for the kind already held, which returned true above: the
  // full list is tested first.
  EXPECT_FALSE(rob_set_props(r, PROPS_FLAG));
  EXPECT_TRUE(rob_off_props(r, PROPS_FLAG));
  EXPECT_EQ(r->nProp, 2);
  // The last handle moves into the gap, so the list stays dense but doesn't keep its order. An
  // index into hProp is not valid after a removal.
  EXPECT_EQ(r->hProp[0], third);
  EXPECT_FALSE(rob_off_props(r, PROPS_FLAG));
  EXPECT_FALSE(rob_off_props_joint(r, PID_TE_R));
}

TEST_F(RobTest, PropFollowsTheHandAndDrawsWithTheOwnersAlpha) {
  ROB* r = make();
  rob_set_screen_clip(r, false);
  ASSERT_TRUE(rob_set_props(r, PROPS_FLAG));
  pass();
  const int h = r->hProp[0];
  const ROB_PROPS* p = get_rob_props(h);
  EXPECT_EQ(p->timer, 1);
  // The expected placement is built as the prop's control must build it: the hand's matrix, then
  // the offset in the hand's space, then the rotations about z, y and x, with a quarter turn about
  // x. Another order would change both position and direction.
  Matrix4f want = *rob_get_g_mot_mat(r, PID_TE_R);
  want.mul_translate(p->trans);
  want.mul_rotate_z(0), want.mul_rotate_y(0), want.mul_rotate_x(1.5707964f);
  EXPECT_NEAR(p->pos.x, want.m03, 1e-5f);
  EXPECT_NEAR(p->pos.y, want.m13, 1e-5f);
  EXPECT_NEAR(p->disp_mat.m12, want.m12, 1e-5f);
  disp();
  EXPECT_EQ(count_id(Queued::kPut, p->model), 1);
  rob_set_alpha(r, 0.5f);
  disp();
  // At full alpha the prop went through the plain call; at 0.5 it takes the translucent one and
  // carries the owner's alpha. It is the only object in this draw to do so.
  ASSERT_EQ(count(Queued::kTrnsl), 1);
  for (const Queued& q : queued())
    if (q.kind == Queued::kTrnsl) {
      EXPECT_EQ(q.alpha, 0.5f);
    }
  // A prop whose control fails is dropped.
  set_rob_props(h, PROPS_NONE);
  pass();
  EXPECT_EQ(r->nProp, 0);
}

TEST_F(RobTest, PropHandlesOutOfRangeRefused) {
  // Handles below, at and far above the pool's size, and one inside it that isn't open. The calls
  // without a result must simply return, and the others answer null, false or PROPS_NONE.
  for (int h : {-1, int(ROB_PROPS_POOL), 1000, 0}) {
    EXPECT_EQ(get_rob_props(h), nullptr) << h;  // 0 is not open yet
    set_rob_props(h, PROPS_FLAG);
    flip_rob_props(h);
    set_rob_props_alpha(h, 0.5f);
    close_rob_props(h);
    EXPECT_FALSE(ctrl_rob_props(h));
    EXPECT_FALSE(disp_rob_props(h));
    EXPECT_EQ(get_rob_props_id(h), PROPS_NONE);
  }
  EXPECT_EQ(chk_rob_props_kind(PROPS_NONE), -1);
  EXPECT_EQ(chk_rob_props_kind(3), PROPS_KIND_ITEM);
  EXPECT_EQ(get_rob_props_kind_from_id(-4), -1);
}

TEST_F(RobTest, CharacterWithoutDataDrawsNothing) {
  ROB* r = rob_open();
  rob_set_motion(r, get_motion(0, kIdle));
  pass();
  EXPECT_FALSE(is_rob_in_screen(r));
  // The first pass is culled by the screen test. With clipping off the character gets past it, and
  // the list must still be empty, without even a shadow.
  rob_set_screen_clip(r, false);
  pass();
  disp();
  EXPECT_TRUE(queued().empty());
}

TEST_F(RobTest, SleepStopsControlAndDisplay) {
  ROB* r = make(RD_DECKCREW01, kWalk);
  pass();
  // The result is 0 when done and 1 for a null character, the opposite sense of the functions here
  // that return true on success.
  EXPECT_EQ(rob_set_sleep(r, true), 0);
  const float frame = rob_get_motion_frame(r);
  pass();
  EXPECT_EQ(rob_get_motion_frame(r), frame);
  disp();
  EXPECT_TRUE(queued().empty());
  rob_set_sleep(r, false);
  pass();
  // The motion resumes from the frame where it stopped, so sleeping pauses it rather than
  // restarting it.
  EXPECT_GT(rob_get_motion_frame(r), frame);
  EXPECT_EQ(rob_set_sleep(nullptr, true), 1);
}

TEST_F(RobTest, FieldChecksShareTheirFlag) {
  ROB* r = rob_open();
  rob_set_field_drive(r, true);
  rob_chk_undulation(r, true);
  // Both settings raise the same check flag. Switching one off must leave it set while the other
  // is on, and only when both are off does it go.
  rob_set_field_drive(r, false);
  EXPECT_TRUE(rob_get_flag(r) & M_ROB_CHK_FLD);
  rob_chk_undulation(r, false);
  EXPECT_FALSE(rob_get_flag(r) & M_ROB_CHK_FLD);
  rob_set_alpha(r, 3);
  EXPECT_EQ(rob_get_alpha(r), 1.0f);
  // A type out of range falls back to the circle, just as an alpha of 3 is cut to 1.
  rob_set_shadow_type(r, 7);
  EXPECT_EQ(r->shadow, RST_CIRCLE);
  Vector3f v(1, 2, 3);
  // Without a vector the splash gets a default one whose y is 1.
  rob_set_splash(r, 4, true, true, nullptr);
  EXPECT_EQ(r->water_vector.y, 1.0f);
  EXPECT_TRUE(rob_get_flag(r) & M_ROB_SPLASH_SE);
  EXPECT_EQ(rob_get_pos(nullptr, &v), nullptr);
  // With no output vector the call returns a pointer to the character's own position, which
  // changes as the character moves.
  EXPECT_EQ(rob_get_pos(r, nullptr), &r->pos);
}

TEST(RobDataFile, PlaceholderLoadsAndDamagedFilesAreRefused) {
  const std::vector<uint8_t> good = fixtures::placeholder_rob_data_bin();
  std::vector<RobCharaData> pieces;
  Matrix4f trans[PID_MAX];
  const char* why = nullptr;
  ASSERT_TRUE(check_rob_data_image(good.data(), good.size(), &pieces, trans, &why));
  // The 16 body pieces and the end entry, which the check appends to the list as well.
  ASSERT_EQ(pieces.size(), 17u);
  EXPECT_STREQ(pieces[0].obj_name, "cha_deck_KAO");
  EXPECT_EQ(pieces[0].obj_id, get_rob_data(0)->chara_data[0].obj_id);
  EXPECT_EQ(pieces.back().obj_id, ROB_PIECE_END);
  EXPECT_FLOAT_EQ(trans[PID_KOSI].m13, -0.95f);

  std::vector<fixtures::RobBinPiece> one = {{PID_KAO, "cha_face", 0x210002, 1, {0, 0, 0, 0}}};
  const std::vector<float> mats(16 * PID_MAX, 0.0f);
  fixtures::RobBinLayout l;
  const std::vector<uint8_t> base = fixtures::build_rob_data_bin(one, mats, &l);
  // The output arguments are optional: with nulls the image is only checked and nothing is handed
  // out.
  ASSERT_TRUE(check_rob_data_image(base.data(), base.size(), nullptr, nullptr, nullptr));
  // Each case writes one word into a copy of the smallest valid image. Words 0 and 4 of the header
  // are the offsets of the piece list and the matrices; the rest are fields of the first record.
  // Two cases put an offset 16 bytes before the end: it is inside the file, but a matrix of 16
  // floats takes 64 bytes and a record doesn't fit either. Part 23 is one past the last, and a
  // piece blends at most four.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    size_t cut;  // bytes kept, 0 for all
  } cases[] = {
      {"short header", 0, 8, 6},
      {"list past the end", 0, 0x10000, 0},
      {"matrices past the end", 4, uint32_t(base.size() - 16), 0},
      {"name past the end", l.list + 4, 0x7FFFFFF0, 0},
      {"five blend parts", l.list + 12, 5, 0},
      {"blend part out of range", l.list + 16, 23, 0},
      {"record across the end", 0, uint32_t(base.size() - 16), 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = base;
    if (c.cut) bad.resize(c.cut);
    // The word is written only if it still lies inside the shortened copy. With 6 bytes kept, the
    // one at 0 does.
    if (c.at + 4 <= bad.size()) std::memcpy(&bad[c.at], &c.value, 4);
    why = nullptr;
    EXPECT_FALSE(check_rob_data_image(bad.data(), bad.size(), nullptr, nullptr, &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
  }
}

}  // namespace
