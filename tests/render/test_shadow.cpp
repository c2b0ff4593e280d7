// Shadow maps: slot assignment, sizes, the shadow stack, the depth pass and
// the object queue's shadow slot.
#include <algorithm>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <string>

#include "core/task.h"
#include "fixtures/game_window.h"
#include "mode/game.h"
#include "player/player.h"
#include "platform/glext.h"
#include "render/light.h"
#include "render/ogl_util.h"
#include "render/shadow.h"
#include "test_objset_env.h"

using namespace objtest;

namespace {

class ShadowMaps : public ObjsetEnv {
 protected:
  void SetUp() override {
    ObjsetEnv::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(load_objset(kSet));
    refresh_object();
    init_shadow();
    sh_ = get_shadow_instance();
    ASSERT_NE(sh_, nullptr);
  }
  void TearDown() override {
    if (sh_) {
      unbind_shadow();
      init_shadow();  // a fresh instance for the tests that follow
    }
    ObjsetEnv::TearDown();
  }
  // Draws the map of slot 0 with a square caster above the origin.
  void draw_caster_map() {
    LightParam lp{};
    get_light_param(LIGHT_ID_DEFAULT, &lp);
    lp.direction = Vector3f(0.3f, 1.0f, 0.2f);
    set_light_param(LIGHT_ID_DEFAULT, &lp, 0);
    const Point3f origin(0, 0, 0);
    set_shadow(SHADOW_ID_MAP1, &origin);
    assign_shadowmap();
    ASSERT_TRUE(bgn_make_shadowmap(SHADOW_ID_MAP1));
    glDisable(GL_CULL_FACE);
    // A plain black caster, whatever an earlier test left enabled.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glBegin(GL_QUADS);
    glVertex3f(-3, 2, -3);
    glVertex3f(3, 2, -3);
    glVertex3f(3, 2, 3);
    glVertex3f(-3, 2, 3);
    glEnd();
    glPopAttrib();
    ASSERT_TRUE(end_make_shadowmap(SHADOW_ID_MAP1));
  }
  Shadow* sh_ = nullptr;
  // Draws a ground square through the shadow map of slot 0 with a program
  // that outputs the shadow lookup; returns the W x W pixels.
  std::vector<unsigned char> draw_receiver(int W) {
    const std::string vp = std::string(platform::program_header(platform::PROGRAM_VERTEX)) +
                           "PARAM mvp[4] = { state.matrix.mvp };\n"
                           "PARAM tm[4] = { state.matrix.program[2] };\n"
                           "DP4 result.position.x, mvp[0], vertex.position;\n"
                           "DP4 result.position.y, mvp[1], vertex.position;\n"
                           "DP4 result.position.z, mvp[2], vertex.position;\n"
                           "DP4 result.position.w, mvp[3], vertex.position;\n"
                           "DP4 result.texcoord[0].x, tm[0], vertex.position;\n"
                           "DP4 result.texcoord[0].y, tm[1], vertex.position;\n"
                           "DP4 result.texcoord[0].z, tm[2], vertex.position;\n"
                           "DP4 result.texcoord[0].w, tm[3], vertex.position;\n"
                           "END\n";
    const std::string fp = std::string(platform::program_header(platform::PROGRAM_FRAGMENT)) +
                           "OPTION ARB_fragment_program_shadow;\n"
                           "TEMP s;\n"
                           "TXP s, fragment.texcoord[0], texture[7], SHADOW2D;\n"
                           "MOV result.color, s;\n"
                           "END\n";
    u32 v = 0, f = 0;
    EXPECT_TRUE(ogl_create_shader(vp.c_str(), &v, GL_VERTEX_PROGRAM_ARB));
    EXPECT_TRUE(ogl_create_shader(fp.c_str(), &f, GL_FRAGMENT_PROGRAM_ARB));
    bind_shadow();
    // The window's viewport and switches are the game's: the post-process
    // draws later tests' screens through them.
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, W, W);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0, 50, 0, 0, 0, 0, 0, 0, -1);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, v);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, f);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glDrawBuffer(GL_BACK);
    glBegin(GL_QUADS);
    glVertex3f(-10, 0, -10);
    glVertex3f(-10, 0, 10);
    glVertex3f(10, 0, 10);
    glVertex3f(10, 0, -10);
    glEnd();
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    unbind_shadow();
    glFinish();
    glReadBuffer(GL_BACK);
    auto px = fixtures::read_pixels(0, 0, W, W);
    glPopAttrib();
    ogl_delete_shader(v);
    ogl_delete_shader(f);
    return px;
  }
};

TEST_F(ShadowMaps, TheNearerSlotGetsTheLargeMap) {
  const Point3f near_pos(0, 0, -20), far_pos(0, 0, -60);
  set_shadow(SHADOW_ID_MAP2, &near_pos);
  set_shadow(SHADOW_ID_MAP1, &far_pos);
  assign_shadowmap();
  EXPECT_EQ(sh_->m_self[1].map_id, 0u);
  EXPECT_EQ(sh_->m_self[0].map_id, 1u);
  EXPECT_EQ(sh_->m_self[2].map_id, 2u);
  // Sizes: the request (512) within the texture's size.
  EXPECT_EQ(sh_->m_self[1].size, 512u);
  EXPECT_FLOAT_EQ(sh_->m_self[1].map_scale, 0.5f);
  EXPECT_FLOAT_EQ(sh_->m_self[0].map_scale, 1.0f);
  set_shadow_map_size(SHADOW_ID_MAP2, 256);
  set_shadow_map_size(SHADOW_ID_MAP1, 4096);
  assign_shadowmap();
  EXPECT_FLOAT_EQ(sh_->m_self[1].map_scale, 0.25f);
  EXPECT_EQ(sh_->m_self[0].size, 512u);
  // The soft-edge slot is the nearest and is drawn at the soft-edge size.
  set_shadow_softedge(true);
  set_shadow_softedge_id(SHADOW_ID_MAP3);
  assign_shadowmap();
  EXPECT_EQ(sh_->m_self[2].map_id, 0u);
  EXPECT_EQ(sh_->m_self[2].size, 1024u);
  set_shadow_softedge_id(SHADOW_ID_NON);
  EXPECT_FALSE(sh_->m_soft.enable);
}

TEST_F(ShadowMaps, WithoutSetShadowNoMapIsDrawn) {
  assign_shadowmap();
  for (int id = 0; id < 3; ++id) EXPECT_FALSE(bgn_make_shadowmap(id)) << id;
  EXPECT_FALSE(bgn_make_shadowmap(3));
  EXPECT_FALSE(end_make_shadowmap(7));
}

TEST_F(ShadowMaps, SetShadowSelectsTheDrawTypeOfItsSlot) {
  set_obj_state(1u << OBJPUT_NORMAL);
  set_shadow(SHADOW_ID_MAP3);
  EXPECT_EQ(get_shadow(), SHADOW_ID_MAP3);
  EXPECT_EQ(get_obj_state(), (1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP3));
  set_shadow(SHADOW_ID_NON);
  EXPECT_EQ(get_obj_state(), 1u << OBJPUT_NORMAL);
  EXPECT_EQ(get_shadow(), SHADOW_ID_NON);
}

TEST_F(ShadowMaps, TheStackOverflowsIntoItsLastEntryAndUnderflowsToTheFirst) {
  // Seventeen pushes: the last one overwrites entry 15.
  for (int i = 0; i < 17; ++i) {
    const Point3f p(float(i), 0, 0);
    set_shadow(u8(i % 3), &p);
    push_shadow();
  }
  EXPECT_EQ(sh_->state_stack_cnt, 17);
  EXPECT_FLOAT_EQ(sh_->state_stack[15].tag_pos.x, 16.0f);
  pop_shadow();  // counter 16: entry 15
  EXPECT_FLOAT_EQ(sh_->m_self[16 % 3].tag_pos.x, 16.0f);
  EXPECT_TRUE(sh_->m_self[16 % 3].is_tag_assign);
  pop_shadow();  // counter 15: entry 15 again
  EXPECT_EQ(get_shadow(), 16 % 3);
  pop_shadow();  // counter 14: entry 14
  EXPECT_FLOAT_EQ(sh_->m_self[14 % 3].tag_pos.x, 14.0f);
  while (sh_->state_stack_cnt > 0) pop_shadow();
  pop_shadow();  // empty: entry 0, counter -1
  EXPECT_EQ(sh_->state_stack_cnt, -1);
  EXPECT_EQ(get_shadow(), 0);
  // No slot selected: an empty target is saved.
  sh_->state_stack_cnt = 0;
  set_shadow(SHADOW_ID_NON);
  push_shadow();
  EXPECT_EQ(sh_->state_stack[0].id, SHADOW_ID_NON);
  EXPECT_FLOAT_EQ(sh_->state_stack[0].tag_pos.x, 0.0f);
  pop_shadow();
  EXPECT_EQ(get_shadow(), SHADOW_ID_NON);
}

TEST_F(ShadowMaps, ACasterLeavesDepthInItsMap) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  draw_caster_map();
  const Point3f origin(0, 0, 0);
  const u32 size = sh_->m_map[sh_->m_self[0].map_id].size;
  std::vector<float> depth(size_t(size) * size);
  glBindTexture(GL_TEXTURE_2D, sh_->m_map[sh_->m_self[0].map_id].glid);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const u32 drawn = sh_->m_self[0].size;
  size_t near = 0, clear = 0;
  for (u32 y = 0; y < drawn; ++y)
    for (u32 x = 0; x < drawn; ++x) {
      float d = depth[size_t(y) * size + x];
      if (d < 0.99f) ++near;
      if (d >= 0.999f) ++clear;
    }
  EXPECT_GT(near, size_t(drawn) * drawn / 20);  // the caster
  EXPECT_GT(clear, size_t(drawn) * drawn / 4);  // and the open ground around it
  // The texture matrix takes the target into the middle of the map.
  Point3f t = origin;
  sh_->m_self[0].tex_mtx.transform(t, &t);
  EXPECT_NEAR(t.x, sh_->m_self[0].map_scale / 2, 1e-3);
  EXPECT_NEAR(t.y, sh_->m_self[0].map_scale / 2, 1e-3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The clear covers the square the map draws: a 512 map made after a
// full-size one that was covered by a caster starts clear, and the caller's
// scissor state is left as it was.
TEST_F(ShadowMaps, ASmallerMapAfterALargeOneStartsClearAndKeepsTheScissor) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  glScissor(3, 4, 50, 60);
  glDisable(GL_SCISSOR_TEST);
  const Point3f origin(0, 0, 0);
  set_shadow_map_size(SHADOW_ID_MAP1, 1024);
  set_shadow(SHADOW_ID_MAP1, &origin);
  assign_shadowmap();
  ASSERT_EQ(sh_->m_self[0].size, 1024u);
  ASSERT_TRUE(bgn_make_shadowmap(SHADOW_ID_MAP1));
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);  // a caster over the whole map
  glVertex3f(-100, 2, -100);
  glVertex3f(100, 2, -100);
  glVertex3f(100, 2, 100);
  glVertex3f(-100, 2, 100);
  glEnd();
  ASSERT_TRUE(end_make_shadowmap(SHADOW_ID_MAP1));
  set_shadow_map_size(SHADOW_ID_MAP1, 512);
  set_shadow(SHADOW_ID_MAP1, &origin);
  assign_shadowmap();
  ASSERT_EQ(sh_->m_self[0].size, 512u);
  ASSERT_TRUE(bgn_make_shadowmap(SHADOW_ID_MAP1));
  ASSERT_TRUE(end_make_shadowmap(SHADOW_ID_MAP1));
  const u32 full = sh_->m_map[sh_->m_self[0].map_id].size;
  std::vector<float> depth(size_t(full) * full);
  glBindTexture(GL_TEXTURE_2D, sh_->m_map[sh_->m_self[0].map_id].glid);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  size_t clear = 0;
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) clear += depth[size_t(y) * full + x] >= 0.999f;
  EXPECT_EQ(clear, size_t(512) * 512);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{3, 4, 50, 60}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowMaps, TheSoftEdgeIsMadeFromTheCasterImage) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  set_shadow_softedge(true);
  set_shadow_softedge_id(SHADOW_ID_MAP1);
  draw_caster_map();
  EXPECT_EQ(sh_->id_making, SHADOW_ID_NON);
  const u32 n = sh_->m_soft.size_reduce;
  std::vector<unsigned char> px(size_t(n) * n * 4);
  glBindTexture(GL_TEXTURE_2D, sh_->m_soft.shdmap_reduce);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  size_t dark = 0, with_distance = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    dark += px[i] < 128;          // the caster's black
    with_distance += px[i + 1] > 0;  // at least the 0.1 floor
  }
  EXPECT_GT(dark, 0u);
  EXPECT_EQ(with_distance, size_t(n) * n);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A receiver drawn with a shadow-comparing program is darker under the caster.
TEST_F(ShadowMaps, AReceiverIsDarkerUnderTheCaster) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  draw_caster_map();
  const int W = 64;
  auto px = draw_receiver(W);
  auto at = [&](int x, int y) { return int(px[(size_t(y) * W + size_t(x)) * 4]); };
  EXPECT_LT(at(W / 2, W / 2), 64);  // under the caster
  // Open ground inside the shadowed area (half a side of 10.75 units).
  EXPECT_GT(at(W / 2 + 16, W / 2 + 16), 192);
  EXPECT_GT(at(W / 2 - 16, W / 2 - 16), 192);
}

// Receivers sample their slot's map in every frame; before any map was made
// that reads as open ground, not as one shadow over everything.
TEST_F(ShadowMaps, AReceiverIsLitBeforeAnyMapIsMade) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  const int W = 32;
  auto px = draw_receiver(W);
  int dark = 0;
  for (size_t i = 0; i < px.size(); i += 4) dark += px[i] < 192;
  EXPECT_EQ(dark, 0);
}

TEST_F(ShadowMaps, BindingFollowsTheSlotsOfTheDrawnObjects) {
  if (!sh_->valid()) GTEST_SKIP() << "no pixel buffer";
  bind_shadow();
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_MAP1);
  rebind_shadow(SHADOW_ID_NON);
  rebind_shadow(5);
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_MAP1);
  sh_->id_making = SHADOW_ID_MAP1;
  rebind_shadow(SHADOW_ID_MAP2);
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_MAP1);  // not while a soft edge is made
  sh_->id_making = SHADOW_ID_NON;
  rebind_shadow(SHADOW_ID_MAP2);
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_MAP2);
  unbind_shadow();
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_NON);
  EXPECT_FALSE(sh_->m_self[0].is_active);
}

TEST_F(ShadowMaps, QueuedObjectsCarryTheShadowSlotAndTheDrawingRebindsIt) {
  set_obj_state(1u << OBJPUT_NORMAL);
  set_shadow(SHADOW_ID_MAP3);
  place(0, 0, -10);
  put_obj(id(kQuad));
  set_shadow(SHADOW_ID_NON);
  place(0, 0, -12);
  put_obj(id(kQuad));
  ObjectList& normal = object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT];
  ASSERT_EQ(normal.size(), 2u);
  std::vector<u8> ids{normal[0]->shadow_id, normal[1]->shadow_id};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<u8>{SHADOW_ID_MAP3, SHADOW_ID_NON}));
  EXPECT_EQ(object.obj_list[OBJPUT_SHADOWMAP3][OBJ_PRIO_DEFAULT].size(), 1u);
  if (!sh_->valid()) return;
  bind_shadow();
  disp_object(OBJPUT_NORMAL);
  EXPECT_EQ(sh_->id_binding, SHADOW_ID_MAP3);
  unbind_shadow();
}

}  // namespace

TEST_F(ShadowMaps, TheFirstMapFollowsTheSectionLightWhileThePlayerFlies) {
  // Stage 16's player light turns to light 6 at 1340 flown.
  get_game_mode_work()->stage_id = 16;
  LightParam l6{};
  l6.type = LIGHTTYPE_DIRECTIONAL;
  l6.direction = Vector3f(1, 0, 0);
  l6.diffuse = {0.2f, 0.4f, 0.6f, 1};
  set_light_param(6, &l6, 0);
  set_shadow_light(SHADOW_ID_MAP1, LIGHT_ID_PLAYER);
  EXPECT_EQ(get_shadow_light(), LIGHT_ID_PLAYER) << "no player task: the light itself";

  init_task(nullptr, nullptr);
  init_player(0);
  entry_task_player();
  get_player(-1)->trip = Vector3f(0, 0, -1340);
  set_shadow_light(SHADOW_ID_MAP1, LIGHT_ID_PLAYER);
  EXPECT_EQ(get_shadow_light(), 6);
  set_shadow_light(SHADOW_ID_MAP2, LIGHT_ID_PLAYER);
  EXPECT_EQ(sh_->m_self[SHADOW_ID_MAP2].light_id, LIGHT_ID_PLAYER) << "only the first map follows";
  dest_task();
  reset_free_light();
  get_game_mode_work()->stage_id = 0;
}
