/*
 * Checks the particle renderer from its frame stores up to the pixels it draws, and the effect
 * manager's billboards on top of it. Vertices and indices are handed out from the front of a
 * store, and a pass of the renderer task starts the next frame with the room restored. A batch is
 * made by reserving vertices, filling them and describing them in a PtclArgs record, which is then
 * queued as an object or drawn at once by put_particle_exec. Asking for 0 vertices takes none and
 * returns the next free index, which the cases use as a probe. The drawing cases add a small
 * window and a texture of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

// Has to stand before the GL headers, as they declare the prototypes of the extension calls only
// when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "render/object.h"
#include "render/ogl_util.h"
#include "render/sprite.h"

namespace {

// The manager and the renderer in an empty working directory (no sprite set).
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(fixtures::make_temp_dir("particle").c_str()), 0);
    init_pause();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_particle(0), nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
    // The first pass lets both tasks start, so a case begins with empty stores.
    ctrl_task();
    init_object();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    dest_task();
    // Ending the tasks must also stop the renderer, or the next case would start on top of a
    // running one.
    EXPECT_FALSE(particle_is_running());
    refresh_object();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  char cwd_[4096] = {};
};

TEST_F(Particles, StoreReachesItsLastVertexAndRefusesTheNext) {
  PtclBuffer b{};
  EXPECT_EQ(particle_get_buffer(&b, 0), 0);
  // This takes PTCL_VTX_MAX - 2 vertices and the next call one more. That makes PTCL_VTX_MAX - 1,
  // the most a frame hands out, so a further single vertex is refused.
  EXPECT_EQ(particle_get_buffer(&b, PTCL_VTX_MAX - 2), 0);
  EXPECT_EQ(particle_get_buffer(&b, 1), PTCL_VTX_MAX - 2);  // 127,999 handed out
  b.vtx[0].set(1, 2, 3);                                    // the last one is writable
  testing::internal::CaptureStderr();
  EXPECT_EQ(particle_get_buffer(&b, 1), -1);
  EXPECT_EQ(particle_get_buffer(nullptr, 4), -1);
  // A negative count must be refused too; added to the index it would otherwise move the store
  // backwards.
  EXPECT_EQ(particle_get_buffer(nullptr, -200000), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "particle buffer is full!\n");  // once a frame
  EXPECT_EQ(particle_get_buffer(nullptr, 0), PTCL_VTX_MAX - 1);
  ctrl_task();  // a new frame, the other store
  PtclBuffer b2{};
  EXPECT_EQ(particle_get_buffer(&b2, 4), 0);
  // b.vtx points at vertex PTCL_VTX_MAX - 2 of the first store; subtracting that gives its start,
  // which must differ from the start of the store now in use.
  EXPECT_NE(b2.vtx, b.vtx - (PTCL_VTX_MAX - 2));
}

TEST_F(Particles, ARunCrossingTheLastVertexIsCutThereAndTheRestRefusedOnce) {
  PtclBuffer b{};
  ASSERT_EQ(particle_get_buffer(&b, PTCL_VTX_MAX - 11), 0);  // 10 of the 127,999 left
  PtclRun r;
  // The run asks for 40 with 10 left, so it begins where the store stands and its end is cut
  // rather than the whole run refused.
  ASSERT_EQ(particle_run_begin(&r, 40), PTCL_VTX_MAX - 11);
  EXPECT_EQ(r.end, PTCL_VTX_MAX - 1);  // cut at the last vertex
  testing::internal::CaptureStderr();
  EXPECT_EQ(particle_run_take(&r, 4), PTCL_VTX_MAX - 11);
  EXPECT_EQ(r.b.vtx, b.vtx + (PTCL_VTX_MAX - 11));
  EXPECT_EQ(particle_run_take(&r, 4), PTCL_VTX_MAX - 7);
  EXPECT_EQ(r.b.vtx, b.vtx + (PTCL_VTX_MAX - 7));
  EXPECT_EQ(r.b.tan, b.tan + (PTCL_VTX_MAX - 7));
  r.b.vtx[3].set(1, 2, 3);  // the run's last whole quad is writable
  // Two quads used 8 of the 10 vertices; the third needs 4 and finds 2, so it is refused whole.
  EXPECT_EQ(particle_run_take(&r, 4), -1);
  EXPECT_EQ(particle_run_take(&r, 4), -1);
  // An ordinary reservation fails as well, since the open run holds what is left; the three
  // refusals share one message.
  EXPECT_EQ(particle_get_buffer(nullptr, 4), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "particle buffer is full!\n");  // once a frame
  particle_run_end(&r);  // the two vertices no quad took go back
  EXPECT_EQ(particle_get_buffer(nullptr, 0), PTCL_VTX_MAX - 3);
  // The 2 vertices given back can be reserved again, from the index where the run's last quad
  // ended.
  EXPECT_EQ(particle_get_buffer(nullptr, 2), PTCL_VTX_MAX - 3);
}

TEST_F(Particles, ARunGrowsPastItsGuessAndGivesBackWhatItDidNotTake) {
  PtclRun r;
  // The count given to begin is a guess at the need, not a limit; the run starts at index 0 with 4
  // vertices.
  ASSERT_EQ(particle_run_begin(&r, 4), 0);
  EXPECT_EQ(particle_run_take(&r, 4), 0);
  EXPECT_EQ(particle_run_take(&r, 4), 4);  // past the guess: the run grows
  EXPECT_EQ(particle_run_take(&r, 2), 8);
  EXPECT_EQ(particle_run_take(&r, -4), -1);  // nothing taken backwards
  // A huge count must be refused without the sum overflowing into a small one that seems to fit.
  EXPECT_EQ(particle_run_take(&r, 1 << 30), -1);
  particle_run_end(&r);
  // The takes of 4, 4 and 2 come to 10; the refused ones must leave no trace in the index.
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 10);
  // A run something else reserved after keeps its vertices but cannot grow.
  ASSERT_EQ(particle_run_begin(&r, 4), 10);
  // The run holds 10 to 13, so this vertex is 14 and stands directly behind it. The run can still
  // use its own 4 but has no room to grow.
  EXPECT_EQ(particle_get_buffer(nullptr, 1), 14);
  EXPECT_EQ(particle_run_take(&r, 4), 10);
  EXPECT_EQ(particle_run_take(&r, 4), -1);
  particle_run_end(&r);
  // Ending the run must not move the index back below the vertex reserved after it: 10 + 4 + 1 =
  // 15.
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 15);
  // While the task is off there is no run.
  dest_task();
  // With the renderer off, begin and take both refuse, and ending a run that never began does no
  // harm.
  EXPECT_EQ(particle_run_begin(&r, 4), -1);
  EXPECT_EQ(particle_run_take(&r, 4), -1);
  particle_run_end(&r);
  // Started again because TearDown ends the task system once more.
  init_task(nullptr, nullptr);
}

TEST_F(Particles, TheRendererRunsWhilePausedAndEffectsFreeze) {
  Effect* e = efc_alloc_effect_buffer();
  ASSERT_NE(e, nullptr);
  // Leaves the index at 8, so that a 0 after the paused pass can only come from a new frame.
  ASSERT_EQ(particle_get_buffer(nullptr, 8), 0);
  enable_pause();
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  ctrl_task();
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 0);  // the frame start ran
  EXPECT_EQ(e->count, 0);                         // the manager did not
  set_pause(1);
  check_pause();
  ctrl_task();
  // The count goes up by one on the first pass after the pause, which shows that the effect was
  // held and not lost.
  EXPECT_EQ(e->count, 1);
}

TEST_F(Particles, IndexReservationIsBounded) {
  EXPECT_EQ(particle_index_room(), PTCL_INDEX_MAX);
  // Begin hands out the place to write but takes nothing; the count passed to end is what moves
  // the place on.
  u32* first = particle_begin_get_index_buffer();
  ASSERT_NE(first, nullptr);
  particle_end_get_index_buffer(100);
  EXPECT_EQ(particle_begin_get_index_buffer(), first + 100);
  // Reporting more indices than there is room for must stop at the end of the store: the room
  // becomes 0, not negative, and begin then returns null.
  particle_end_get_index_buffer(PTCL_INDEX_MAX * 2);
  EXPECT_EQ(particle_index_room(), 0);
  EXPECT_EQ(particle_begin_get_index_buffer(), nullptr);
  ctrl_task();
  EXPECT_EQ(particle_index_room(), PTCL_INDEX_MAX);
}

TEST_F(Particles, ProgramSlotsFollowTheFlags) {
  // Of these flag sets, a vertex program is wanted for lighting with a normal map and for shimmer
  // without lighting; a fragment program is wanted for all of them.
  const struct {
    PtclFlag flag;
    bool vs;
  } cases[] = {{0, false},
               {PTCL_FLAG_LIGHTING, false},
               {PTCL_FLAG_LIGHTING | PTCL_FLAG_NORMALMAP, true},
               {PTCL_FLAG_SHIMMER, true},
               {PTCL_FLAG_SHIMMER | PTCL_FLAG_LIGHTING, false}};
  for (const auto& c : cases) {
    PtclContext ctxt{c.flag, {nullptr, nullptr}};
    PtclArgs a{};
    ASSERT_EQ(particle_make_args(&a, &ctxt), 1);
    EXPECT_EQ(a.ctxt, &ctxt);
    EXPECT_EQ(a.vs != 0, c.vs) << c.flag;
    EXPECT_NE(a.fs, 0u) << c.flag;  // every slot compiles on Mesa
  }
  PtclArgs a{};
  EXPECT_EQ(particle_make_args(&a, nullptr), 0);
  EXPECT_EQ(particle_make_args(nullptr, nullptr), 0);
}

// The one-call form: the record of particle_make_args with the start, the
// rest cleared; a refusal takes nothing.
TEST_F(Particles, OneReservationGivesTheBatchRecordAndItsVertices) {
  PtclContext ctxt{PTCL_FLAG_LIGHTING | PTCL_FLAG_NORMALMAP, {nullptr, nullptr}};
  PtclArgs want{};
  // The record made by the two-step form is the reference for the programs that the one-call form
  // must choose.
  ASSERT_EQ(particle_make_args(&want, &ctxt), 1);
  // Moves the store to index 8, so that a start index left at 0 would be noticed.
  ASSERT_EQ(particle_get_buffer(nullptr, 8), 0);
  PtclArgs a{};
  // Fills the fields the reservation has to clear; a stale index pointer or vertex count would
  // make the batch draw with another batch's data.
  a.index = &a.vs, a.view_z = 5, a.num_vtx = 9;  // left from an earlier batch
  PtclBuffer b{};
  EXPECT_EQ(particle_reserve(&a, &ctxt, &b, 4), 8);
  EXPECT_EQ(a.ctxt, &ctxt);
  EXPECT_EQ(a.vs, want.vs);
  EXPECT_EQ(a.fs, want.fs);
  EXPECT_EQ(a.start_idx, 8);
  EXPECT_EQ(a.index, nullptr);
  EXPECT_EQ(a.view_z, 0.0f);
  EXPECT_EQ(a.num_vtx, 0);
  PtclBuffer next{};
  EXPECT_EQ(particle_get_buffer(&next, 0), 12);
  // The next free vertex lies 4 behind the batch in both arrays, so the reservation took exactly
  // what it was asked for.
  EXPECT_EQ(b.vtx + 4, next.vtx);
  EXPECT_EQ(b.tan + 4, next.tan);
  EXPECT_EQ(particle_reserve(&a, nullptr, &b, 4), -1);
  testing::internal::CaptureStderr();
  // PTCL_VTX_MAX vertices cannot fit even in an empty store, so this is refused at whatever index
  // the store stands.
  EXPECT_EQ(particle_reserve(&a, &ctxt, &b, PTCL_VTX_MAX), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "particle buffer is full!\n");
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 12) << "a refusal takes nothing";
}

TEST_F(Particles, ContextsAreInternedByFlagWordAndTextures) {
  const int none[2] = {-1, -1};
  PtclContext *a = nullptr, *b = nullptr, *c = nullptr;
  const PtclFlag f = PTCL_FLAG_ZSORT | PTCL_FLAG_ADDITIVE;
  // Equal flags and textures must give the same pointer, and a null texture list counts as two
  // entries of -1. A different z bias changes the flag word and so gives another context.
  efc_make_ptcl_context(&a, f, none);
  efc_make_ptcl_context(&b, f, nullptr);
  efc_make_ptcl_context(&c, ptcl_flag_with_zbias(f, -3), none);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(ptcl_flag_zbias(c->flag), -3);
  // Adding the bias must leave the other bits alone: the blend is still the additive one.
  EXPECT_EQ(ptcl_flag_blend(c->flag), 1);
  EXPECT_EQ(c->tex[0], nullptr);
  efc_make_ptcl_context(nullptr, f, none);
}

TEST_F(Particles, TexcoordRowOfNoTextureIsUntouched) {
  Vector2f row0[4], row1[4];
  // A marker in the row of the absent texture; it has to be still there after the call.
  row1[2].set(7, 7);
  Vector2f* uv[2] = {row0, row1};
  const int tex[2] = {(SPR_EFFECT << 16) | 1, -1};
  efc_make_ptcl_texcoord(uv, tex);
  EXPECT_EQ(row1[2].x, 7.0f);
}

TEST_F(Particles, OneFrameBillboardsQueueOneBatch) {
  const Vector3f at(0, 0, -10), end(1, 0, -12);
  const COLORV col{1, 1, 1, 1};
  const Vector2f size(2, 2);
  efc_put_billboard_particle(EFC_PTCL_TYPE_FLASH, &at, &col, &size, 0.0f, OBJ_PRIO_DEFAULT);
  efc_put_billboard_line(EFC_PTCL_TYPE_LASER, &at, &end, &col, 0.5f, OBJ_PRIO_DEFAULT);
  // The types 8 and -1 and the null position must queue nothing and take no vertices, so the two
  // calls above account for the whole result.
  efc_put_billboard_particle(EfcPtclType(8), &at, &col, &size, 0.0f, OBJ_PRIO_DEFAULT);
  efc_put_billboard_particle(EfcPtclType(-1), &at, &col, &size, 0.0f, OBJ_PRIO_DEFAULT);
  efc_put_billboard_particle(EFC_PTCL_TYPE_FLASH, nullptr, &col, &size, 0.0f, OBJ_PRIO_DEFAULT);
  const ObjectList& l = object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT];
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]->args.ptcl.num_vtx, 4);
  EXPECT_EQ(l[0]->args.ptcl.start_idx, 0);
  EXPECT_EQ(l[0]->args.ptcl.view_z, -10.0f);
  EXPECT_EQ(l[1]->args.ptcl.start_idx, 4);
  EXPECT_EQ(l[1]->args.ptcl.view_z, -12.0f);  // the farther end
  EXPECT_EQ(l[0]->args.ptcl.ctxt, efc_get_work()->ctxt[EFC_PTCL_TYPE_FLASH]);
  // Two billboards of 4 vertices each have been taken, and none for the refused calls.
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 8);
}

TEST_F(Particles, NoBillboardWithoutTheManager) {
  // Closes the effect manager but leaves the renderer running, so the vertex count can still be
  // read and shows that nothing was reserved.
  close_task(find_task_tid(TID_EFFECT));
  ctrl_task();
  const Vector3f at(0, 0, -10);
  const COLORV col{1, 1, 1, 1};
  const Vector2f size(2, 2);
  efc_put_billboard_particle(EFC_PTCL_TYPE_FLASH, &at, &col, &size, 0.0f, OBJ_PRIO_DEFAULT);
  EXPECT_TRUE(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].empty());
  EXPECT_EQ(particle_get_buffer(nullptr, 0), 0);
}

TEST_F(Particles, TheEffectSpriteSetGivesTheBuiltInTypesTheirTextures) {
  ::mkdir("rom", 0755);
  ASSERT_TRUE(fixtures::write_file("rom/spr_effect.bin",
                                   fixtures::build_sprite_set(fixtures::placeholder_sprite_set(SPR_EFFECT))));
  // The manager was started in an empty directory, so it has to be started again with the sprite
  // file in place to pick up its textures.
  close_task(find_task_tid(TID_EFFECT));
  ctrl_task();
  ASSERT_NE(entry_task_effect(0), nullptr);
  const EffectWork* w = efc_get_work();
  for (int t = 0; t < EFC_PTCL_TYPE_MAX; ++t) {
    ASSERT_NE(w->ctxt[t]->tex[0], nullptr) << t;
    EXPECT_EQ(w->ctxt[t]->tex[1], nullptr) << t;
    const SprInfo* in = get_sprite_sprinfo(efc_ptcl_data_tbl[t].tex[0]);
    ASSERT_NE(in, nullptr);
    // Corner 0 takes the sprite's start and corner 2 its end, with v turned over: a sv of 0.25
    // becomes 0.75.
    EXPECT_EQ(w->uv[t][0][0].x, in->su);
    EXPECT_EQ(w->uv[t][0][0].y, 1.0f - in->sv);
    EXPECT_EQ(w->uv[t][0][2].x, in->eu);
    EXPECT_EQ(w->uv[t][0][2].y, 1.0f - in->ev);
  }
  EXPECT_NE(w->uv[EFC_PTCL_TYPE_LIGHT_R][0][0].x, w->uv[EFC_PTCL_TYPE_LASER][0][0].x);
  EXPECT_NE(w->ctxt[EFC_PTCL_TYPE_FLARE01], w->ctxt[EFC_PTCL_TYPE_FLARE02]);  // blend differs
}

// ---- Drawing, read back from the window.

class ParticleDraw : public Particles {
 protected:
  void SetUp() override {
    Particles::SetUp();
    // A failed assertion or a skip only returns from the base SetUp, so this has to stop the GL
    // calls that follow.
    if (IsSkipped() || HasFatalFailure()) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is 2 units wide and high, so a quad of 1 by 2 centred at x = -0.5 or 0.5 covers
    // exactly one half.
    glOrtho(-1, 1, -1, 1, 0.1, 100);
    // A grey of 0.2 rather than black makes the share of the background visible in a blended
    // colour.
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A white texture of full alpha in a context of our own.
    const std::vector<unsigned char> px(4 * 4 * 4, 255);
    glGenTextures(1, &glid_);
    glBindTexture(GL_TEXTURE_2D, glid_);
    // The default minifying filter needs mipmaps, and this texture has one level; without this it
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    tex_.glid = glid_;
    tex_.target = GL_TEXTURE_2D;
    tex_.width = tex_.height = 4;
  }
  void TearDown() override {
    // The name is still 0 when SetUp stopped early, and then there is no texture to delete.
    if (glid_) glDeleteTextures(1, &glid_);
    Particles::TearDown();
  }
  // One quad over the left or right half of the window.
  PtclArgs quad(const PtclContext* c, bool left, const COLORV& col) {
    PtclArgs a{};
    PtclBuffer b{};
    EXPECT_EQ(particle_make_args(&a, c), 1);
    a.start_idx = particle_get_buffer(&b, 4);
    EXPECT_GE(a.start_idx, 0);
    const Vector3f at(left ? -0.5f : 0.5f, 0, -10);
    efc_make_billboard_particle(&b, &at, &col, 1.0f, 2.0f, 0.0f, nullptr);
    // The texture is not a sprite of the effect set, so the corners get the full 0 to 1 range by
    // hand.
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) b.uv[0][i].set(uv[i][0], uv[i][1]);
    a.view_z = -10;
    a.num_vtx = 4;
    return a;
  }
  std::vector<unsigned char> pixel(int x, int y) {
    glFinish();
    return fixtures::read_pixels(x, y, 1, 1);
  }
  static constexpr int kSize = 64;
  GLuint glid_ = 0;
  TEXTURE tex_{};
};

// Allows 3 steps of 255 for rounding in the blend: 0.6 is 153, so 150 to 156 pass.
int near(int got, double want) { return std::abs(got - int(std::lround(want * 255))) <= 3; }

TEST_F(ParticleDraw, AdditiveAndAlphaBlendedQuads) {
  const PtclContext add{PTCL_FLAG_ADDITIVE, {&tex_, nullptr}};
  const PtclContext alpha{PTCL_FLAG_ALPHA_BLEND, {&tex_, nullptr}};
  // Added to the grey, 0.5 red gives 0.7. Blended at alpha 0.5, full red gives 0.5 + 0.1 = 0.6,
  // and green keeps half of its 0.2.
  const PtclArgs a = quad(&add, true, COLORV{0.5f, 0, 0, 1});
  const PtclArgs b = quad(&alpha, false, COLORV{1, 0, 0, 0.5f});
  put_particle_exec(&a, nullptr, nullptr);
  put_particle_exec(&b, nullptr, nullptr);
  std::vector<unsigned char> l = pixel(kSize / 4, kSize / 2), r = pixel(3 * kSize / 4, kSize / 2);
  EXPECT_TRUE(near(l[0], 0.7) && near(l[1], 0.2) && near(l[2], 0.2)) << int(l[0]) << " " << int(l[1]);
  EXPECT_TRUE(near(r[0], 0.6) && near(r[1], 0.1) && near(r[2], 0.1)) << int(r[0]) << " " << int(r[1]);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // the enable state is restored
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  fixtures::write_bmp(KZR_BUILD_DIR "/effects_particles.bmp", fixtures::read_pixels(0, 0, kSize, kSize),
                      kSize, kSize);
}

TEST_F(ParticleDraw, ARunOfOneContextSetsStateOnce) {
  const PtclContext add{PTCL_FLAG_ADDITIVE, {&tex_, nullptr}};
  const PtclArgs a = quad(&add, true, COLORV{0.5f, 0, 0, 1});
  const PtclArgs b = quad(&add, false, COLORV{0.5f, 0, 0, 1});
  // The second argument is the batch before and the third the one after. A following batch of the
  // same context keeps the GL state set.
  put_particle_exec(&a, nullptr, &b);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));  // kept for the next batch of the run
  // Had the second batch set its state up again, it would blend.
  glDisable(GL_BLEND);
  // Blending was switched off by hand, and a preceding batch of the same context means no set-up.
  // The quad therefore replaces the grey with plain 0.5 red and no green, where blending would
  // give 0.7 and 0.2.
  put_particle_exec(&b, &a, nullptr);
  std::vector<unsigned char> l = pixel(kSize / 4, kSize / 2), r = pixel(3 * kSize / 4, kSize / 2);
  EXPECT_TRUE(near(l[0], 0.7)) << int(l[0]);
  EXPECT_TRUE(near(r[0], 0.5) && near(r[1], 0.0)) << int(r[0]) << " " << int(r[1]);
}

// Each stream goes up once a frame, before the first batch that reads it: a
// lit batch drawn after a plain one still finds its normals in the buffer.
TEST_F(ParticleDraw, AStreamFirstReadByALaterBatchIsUploadedThen) {
  const PtclContext plain{PTCL_FLAG_ADDITIVE, {&tex_, nullptr}};
  const PtclContext lit{PTCL_FLAG_ADDITIVE | PTCL_FLAG_LIGHTING, {&tex_, nullptr}};
  const PtclArgs a = quad(&plain, true, COLORV{0.5f, 0, 0, 1});
  PtclArgs b{};
  PtclBuffer buf{};
  ASSERT_EQ(particle_make_args(&b, &lit), 1);
  b.start_idx = particle_get_buffer(&buf, 4);
  ASSERT_GE(b.start_idx, 0);
  const Vector3f at(0.5f, 0, -10);
  const COLORV col{0.5f, 0, 0, 1};
  // This form fills in the normals as well, which the lit context needs; the plain quad left that
  // stream unread.
  efc_make_billboard_particle_nml(&buf, &at, &col, 1.0f, 2.0f, 0.0f, nullptr);
  b.view_z = -10;
  b.num_vtx = 4;
  Vector3f want[4];
  for (int i = 0; i < 4; ++i) want[i] = buf.nml[i];
  // Normals near zero could match an unfilled buffer, so they must have real length for the
  // comparison to mean something.
  ASSERT_GT(want[0].lengthSquared(), 0.5f);
  // Drawn first on purpose: it uploads the streams it reads, and the normals are not among them.
  put_particle_exec(&a, nullptr, nullptr);
  put_particle_exec(&b, nullptr, &b);  // the state stays set: its normal buffer can be read
  GLint vbo = 0;
  glGetIntegerv(GL_NORMAL_ARRAY_BUFFER_BINDING, &vbo);
  ASSERT_NE(vbo, 0);
  Vector3f got[4];
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(vbo));
  // The normals of this batch start at its first vertex, so the offset is start_idx times the size
  // of one normal.
  glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(sizeof(Vector3f) * size_t(b.start_idx)), sizeof got, got);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(got[i].z, want[i].z) << i;
  }
  put_particle_exec(&b, &b, nullptr);
  std::vector<unsigned char> l = pixel(kSize / 4, kSize / 2), r = pixel(3 * kSize / 4, kSize / 2);
  EXPECT_TRUE(near(l[0], 0.7)) << int(l[0]);
  EXPECT_TRUE(near(r[0], 0.7)) << int(r[0]);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

TEST_F(ParticleDraw, AShimmerBatchAsksForTheFrameCopyFirst) {
  const PtclContext shimmer{PTCL_FLAG_SHIMMER, {&tex_, nullptr}};
  const PtclContext plain{PTCL_FLAG_ADDITIVE, {&tex_, nullptr}};
  const PtclArgs a = quad(&plain, true, COLORV{0.5f, 0, 0, 1});
  const PtclArgs b = quad(&shimmer, false, COLORV{1, 1, 1, 1});
  // Forgets an earlier frame copy, so that the flag can tell which of the two batches asked for
  // one.
  ogl_clear_framebuffer_texture();
  put_particle_exec(&a, nullptr, nullptr);
  // A plain batch does not read the picture behind it, so it must not pay for the copy.
  EXPECT_FALSE(ogl_is_framebuffer_texture_made());
  put_particle_exec(&b, nullptr, nullptr);
  EXPECT_TRUE(ogl_is_framebuffer_texture_made());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // With no following batch the fragment program must be switched off again, or it would act on
  // whatever is drawn next.
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
}

}  // namespace
