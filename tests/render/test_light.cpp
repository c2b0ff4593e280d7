/*
 * Checks the light table frame by frame: parameters, fades, allocation by owner key, the packed
 * selection word and its stack, effect lights, section blends and the values that reach OpenGL.
 * The base fixture installs an environment with one directional light, then calls init_light;
 * after that a test changes lights through the set calls and advances time with frames(), since
 * fades progress in ctrl_light. The effect fixture adds a pool taken from the free lights, where
 * requests come first and ctrl_light_efc then switches and ranks the lights. The OpenGL fixture
 * needs a window first and reads back what store_light_param sent.
 */
#include <gtest/gtest.h>

#include "platform/glx_env.h"

// Must stand before the GL headers: glext.h declares prototypes for the ARB program calls used
// below only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/game_window.h"
#include "fixtures/gl_window.h"
#include "mode/game.h"
#include "player/player.h"
#include "render/light.h"
#include "stage/scnenv.h"

// The player and the game sequence as the lights see them.
namespace {
// Returned by reference so that a test can assign through it and move the live player; the stage
// accessor below works the same way.
Vector3f& test_player_pos() { return get_player(-1)->pos; }
i32& test_stage() { return get_game_mode_work()->stage_id; }
}  // namespace

namespace {

LightParam point_light(Point3f pos, ColorV diffuse, float falloff, float range) {
  LightParam p{};
  p.type = LIGHTTYPE_POINT;
  p.position = pos;
  p.diffuse = diffuse;
  p.specular = {0.5f, 0.5f, 0.5f, 0};
  p.falloff = falloff;
  p.range = range;
  return p;
}

LightParam directional(Vector3f dir, ColorV diffuse, ColorV sky, ColorV ground) {
  LightParam p{};
  p.type = LIGHTTYPE_DIRECTIONAL;
  p.direction = dir;
  p.diffuse = diffuse;
  p.specular = {0.25f, 0.5f, 0.75f, 0};
  p.sky_color = sky;
  p.ground_color = ground;
  return p;
}

class Lights : public ::testing::Test {
 protected:
  // The environment goes in before init_light, and a known player position and stage are set first
  // because both outlive a single test.
  void SetUp() override {
    test_player_pos() = Vector3f(0, 0, 0);
    test_stage() = -1;
    env_ = get_scnenv_default();
    env_.lit[0].id = LIGHT_ID_DEFAULT;
    env_.lit[0].param = directional({0, -1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // LIGHT_ID_END closes the list, so a test that adds a light in slot 1 has to write the
    // terminator into slot 2.
    env_.lit[1].id = LIGHT_ID_END;
    set_scnenv_param(&env_, 0);
    init_light();
  }
  void TearDown() override { set_scnenv_param(nullptr); }
  // One ctrl_light call counts as one frame.
  void frames(int n) {
    for (int i = 0; i < n; ++i) ctrl_light();
  }
  // 256 entries are enough for any result, as valid ids run from 0 to 255.
  std::vector<LightID> on_list() {
    LightID ids[256];
    int n = get_light_on_list(ids, 256);
    return std::vector<LightID>(ids, ids + n);
  }
  ScnEnv env_;
};

TEST_F(Lights, InitialTable) {
  EXPECT_EQ(on_list(), std::vector<LightID>{0});
  for (LightID id : {1, 27, 48, 254, 255}) EXPECT_FALSE(get_light_switch(id)) << id;
  LightParam p;
  get_light_param(200, &p);
  EXPECT_EQ(p.type, LIGHTTYPE_DIRECTIONAL);
  EXPECT_EQ(p.direction.x, -0.5f);
  EXPECT_EQ(p.direction.z, -1.0f);
  EXPECT_EQ(p.diffuse.a, 1.0f);
  EXPECT_EQ(p.specular.a, 0.0f);
  // The main light is 0 in the low byte, and 0xFF in the next two bytes means that no additional
  // light is selected.
  EXPECT_EQ(get_light() & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(get_light_info()->lightdata, nullptr);
  EXPECT_EQ(get_light_param(256, nullptr), nullptr);
  EXPECT_EQ(get_light_param(-1, nullptr), nullptr);
}

// Compares each frame with the straight line between start and target. For the point light at
// frame 10 of 30, t is 1/3: red 0 to 0.9 gives 0.3, y 0 to -60 gives -20 and range 20 to 80 gives
// 40.
TEST_F(Lights, FadeReachesTargetLinearly) {
  struct Case {
    LightParam from, to;
    int frames;
  } cases[] = {
      {point_light({0, 0, 0}, {0, 0, 0, 1}, 10, 20),
       point_light({30, -60, 90}, {0.9f, 0.6f, 0.3f, 1}, 40, 80), 30},
      {directional({1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 0}),
       directional({0, 1, 0}, {1, 0.5f, 0.25f, 1}, {0.3f, 0.6f, 0.9f, 0}, {0, 0, 0, 0}), 12},
  };
  for (const Case& c : cases) {
    LightID id = get_free_light(7);
    ASSERT_NE(id, LIGHT_ID_NON);
    set_light_param(id, &c.from, 0);
    // The light must be on before the fade is set going, because ctrl_light leaves the fade of a
    // switched-off light where it is.
    set_light_switch(id, true);
    set_light_param(id, &c.to, c.frames);
    for (int k = 1; k <= c.frames; ++k) {
      frames(1);
      LightParam p;
      get_light_param(id, &p);
      float t = float(k) / c.frames;
      EXPECT_NEAR(p.diffuse.r, c.from.diffuse.r + (c.to.diffuse.r - c.from.diffuse.r) * t, 1e-5) << k;
      if (c.to.type == LIGHTTYPE_POINT) {
        EXPECT_NEAR(p.position.y, c.from.position.y + (c.to.position.y - c.from.position.y) * t, 1e-4) << k;
        EXPECT_NEAR(p.range, c.from.range + (c.to.range - c.from.range) * t, 1e-4) << k;
      } else {
        EXPECT_NEAR(p.sky_color.b, c.from.sky_color.b + (c.to.sky_color.b - c.from.sky_color.b) * t, 1e-5)
            << k;
        // Directions are interpolated by component and not normalised: halfway from (1,0,0) to
        // (0,1,0) the value is (0.5,0.5,0).
        EXPECT_NEAR(p.direction.x, c.from.direction.x + (c.to.direction.x - c.from.direction.x) * t, 1e-5)
            << k;
      }
    }
    LightParam p;
    get_light_param(id, &p);
    // The bytes must match, not just lie close: the last frame has to store the target itself, or
    // rounding from the steps would remain.
    EXPECT_EQ(std::memcmp(&p, &c.to, sizeof p), 0) << "exactly the target";
    EXPECT_EQ(get_light_frame(id), 0);
    EXPECT_TRUE(get_light_switch(id));
  }
}

TEST_F(Lights, FadeMovesOnlyTheTypesQuantities) {
  // A directional light fades no position; a point light no sky colour.
  LightID id = get_free_light(7);
  LightParam a = directional({1, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
  LightParam b = a;
  b.position = Point3f(100, 100, 100);
  b.diffuse = {0, 0, 0, 1};
  set_light_param(id, &a, 0);
  set_light_switch(id, true);
  set_light_param(id, &b, 4);
  // Two of four frames take red from 1 to 0.5, while the position, which a directional light does
  // not fade, still has its old value.
  frames(2);
  LightParam p;
  get_light_param(id, &p);
  EXPECT_EQ(p.position.x, 0.0f);
  EXPECT_NEAR(p.diffuse.r, 0.5f, 1e-6);
  frames(2);
  get_light_param(id, &p);
  EXPECT_EQ(p.position.x, 100.0f);  // the whole target at the end
}

// The fade is held, not dropped: after ten frames its count still reads the full 5 and the
// position has not moved.
TEST_F(Lights, SwitchedOffLightsDoNotFade) {
  LightID id = get_free_light(7);
  LightParam a = point_light({0, 0, 0}, {1, 1, 1, 1}, 1, 2), b = point_light({9, 9, 9}, {0, 0, 0, 1}, 1, 2);
  set_light_param(id, &a, 0);
  set_light_param(id, &b, 5);
  frames(10);
  LightParam p;
  get_light_param(id, &p);
  EXPECT_EQ(p.position.x, 0.0f);
  EXPECT_EQ(get_light_frame(id), 5);
}

// A fixed light that the environment does not list loses 1/30 of its colour per frame. After 120
// frames about 0.017 of the red is left, yet the switch stays on and alpha stays 1.
TEST_F(Lights, UnlistedFixedLightDimsButStaysOn) {
  LightParam p = directional({0, 0, -1}, {1, 0.5f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0});
  set_light_param(LIGHT_ID_PLAYER, &p, 0);
  set_light_switch(LIGHT_ID_PLAYER, true);
  for (int n = 1; n <= 120; ++n) {
    frames(1);
    LightParam q;
    get_light_param(LIGHT_ID_PLAYER, &q);
    float k = std::pow(29.0f / 30.0f, float(n));
    ASSERT_NEAR(q.diffuse.r, k, 1e-4) << n;
    ASSERT_NEAR(q.diffuse.a, 1.0f, 1e-6);
    // ASSERT ends the test at the first wrong frame; otherwise one error would be reported again
    // for each later frame.
    ASSERT_TRUE(get_light_switch(LIGHT_ID_PLAYER)) << n;
  }
  // Listed again, it is set at once.
  env_.lit[1].id = LIGHT_ID_PLAYER;
  env_.lit[1].param = p;
  env_.lit[2].id = LIGHT_ID_END;
  set_scnenv_param(&env_, 0);
  frames(1);
  LightParam q;
  get_light_param(LIGHT_ID_PLAYER, &q);
  // Exactly 1 after a single frame, so a listed light takes its parameters without fading up from
  // the dimmed value.
  EXPECT_EQ(q.diffuse.r, 1.0f);
  EXPECT_EQ(get_light_frame(LIGHT_ID_PLAYER), 0);
}

// No switch call is made here; being in the environment's list is enough for ctrl_light to set the
// parameters and turn the light on.
TEST_F(Lights, EnvironmentSwitchesItsLightsOn) {
  env_.lit[1].id = LIGHT_ID_CHARACTER;
  env_.lit[1].param = point_light({1, 2, 3}, {1, 0, 0, 1}, 5, 10);
  env_.lit[2].id = LIGHT_ID_END;
  set_scnenv_param(&env_, 0);
  frames(1);
  EXPECT_TRUE(get_light_switch(LIGHT_ID_CHARACTER));
  LightParam q;
  get_light_param(LIGHT_ID_CHARACTER, &q);
  EXPECT_EQ(q.type, LIGHTTYPE_POINT);
  EXPECT_EQ(q.position.z, 3.0f);
  EXPECT_EQ(on_list(), (std::vector<LightID>{0, LIGHT_ID_CHARACTER}));
}

TEST_F(Lights, FadeOutSwitchesOffFadeInRestores) {
  LightID id = get_free_light(7);
  LightParam p = point_light({5, 5, 5}, {0.8f, 0.4f, 0.2f, 1}, 10, 50);
  set_light_param(id, &p, 0);
  set_light_switch(id, true);
  set_light_fading(id, false, 10);
  EXPECT_TRUE(get_light_status(id) & LIGHT_STAT_FADEOUT);
  // The light has to stay on through frame 9 and go off on frame 10, so both sides of the boundary
  // are checked.
  frames(9);
  EXPECT_TRUE(get_light_switch(id));
  frames(1);
  EXPECT_FALSE(get_light_switch(id));
  EXPECT_EQ(get_light_status(id) & (LIGHT_STAT_FADEIN | LIGHT_STAT_FADEOUT), 0);
  LightParam q;
  get_light_param(id, &q);
  EXPECT_EQ(q.diffuse.r, 0.0f);
  EXPECT_EQ(q.diffuse.a, 1.0f);

  // The fade-out left the diffuse colour black, so the parameters are set again to give the
  // fade-in a colour to reach.
  set_light_param(id, &p, 0);
  set_light_fading(id, true, 8);
  EXPECT_TRUE(get_light_switch(id));
  get_light_param(id, &q);
  // Fading in switches the light on at once but starts from black. After 4 of 8 frames red is 0.8
  // * 4 / 8 = 0.4.
  EXPECT_EQ(q.diffuse.r, 0.0f);
  frames(4);
  get_light_param(id, &q);
  EXPECT_NEAR(q.diffuse.r, 0.4f, 1e-6);
  frames(4);
  get_light_param(id, &q);
  EXPECT_EQ(q.diffuse.g, 0.4f);
  EXPECT_EQ(get_light_status(id) & LIGHT_STAT_FADEIN, 0);

  // Without frames the switch changes at once.
  set_light_fading(id, false, 0);
  EXPECT_FALSE(get_light_switch(id));
}

// Free ids start at 48 and the lowest unused one is handed out. The argument is an owner key: a
// release needs the matching key, and reset_free_light gives back key 0 but leaves key 3.
TEST_F(Lights, FreeLightsByOwner) {
  EXPECT_EQ(get_free_light(5), 48);
  EXPECT_EQ(get_free_light(3), 49);
  EXPECT_EQ(get_free_light(0), 50);
  // The shift binds tighter than the mask, so this reads the 8-bit owner key out of the status
  // word.
  EXPECT_EQ(get_light_status(48) >> LIGHT_STAT_KEY_SHIFT & 0xFF, 5);
  set_light_switch(48, true);
  set_light_switch(49, true);
  set_light_switch(50, true);
  set_light_switch(100, true);  // never allocated
  release_free_light(4, 48);    // not its owner
  EXPECT_TRUE(get_light_switch(48));
  release_free_light(5, 48);
  EXPECT_FALSE(get_light_switch(48));
  EXPECT_EQ(get_light_status(48), 0);
  // Switches off 50, whose key is 0, and also 100, which was turned on without being allocated; 49
  // has key 3 and survives.
  reset_free_light();
  EXPECT_TRUE(get_light_switch(49)) << "effect lights stay";
  EXPECT_FALSE(get_light_switch(50));
  EXPECT_FALSE(get_light_switch(100));
  // Id 48 is available again since its owner released it above, so it comes before 50.
  EXPECT_EQ(get_free_light(9), 48);
  // Fixed ids are not free lights.
  set_light_switch(5, true);
  release_free_light(0, 5);
  EXPECT_TRUE(get_light_switch(5));
}

TEST_F(Lights, AllocationExhaustsAt207) {
  int n = 0;
  while (get_free_light(6) != LIGHT_ID_NON) ++n;
  // Ids 48 to 254 make 254 - 48 + 1 = 207 lights; 255 is left out because the selection word uses
  // it for no light.
  EXPECT_EQ(n, 207);
  EXPECT_EQ(get_free_light(6), LIGHT_ID_NON);
  // Gives back the whole range by key, which the next request shows by starting at 48 again.
  release_free_light_all(6);
  EXPECT_EQ(get_free_light(6), 48);
}

TEST_F(Lights, OneFrameLightsNeverRunOut) {
  // A light taken every frame with the default key is given back at the frame's end.
  for (int frame = 0; frame < 300; ++frame) {
    // 300 rounds exceed the 207 free lights, so a light that was not given back would make this
    // fail before the loop ends.
    LightID id = get_free_light();
    ASSERT_EQ(id, 48) << frame;
    set_light_switch(id, true);
    reset_free_light();
  }
}

// add_light fills the two additional slots in order and returns 1, then returns 0 and changes
// nothing once both are taken.
TEST_F(Lights, SelectionWord) {
  set_light(7);
  EXPECT_EQ(add_light(60), 1);
  EXPECT_EQ(add_light(61), 1);
  EXPECT_EQ(add_light(62), 0);
  CurrentLight c;
  c.w = get_light();
  EXPECT_EQ(c.m.main, 7);
  EXPECT_EQ(c.m.add[0], 60);
  EXPECT_EQ(c.m.add[1], 61);
  // The main light takes bits 0-7 and the additional ones bits 8-15 and 16-23: 7, 60 and 61 give
  // 0x3D3C07.
  EXPECT_EQ(c.w & 0xFFFFFF, 7u | 60u << 8 | 61u << 16);

  u32 saved = push_light();
  EXPECT_EQ(saved, c.w);
  set_light(3);
  // Saves the current word, with main light 3, before selecting 9. The first pop therefore brings
  // back 3 and the second the word saved earlier.
  push_set_light(9);
  EXPECT_EQ(get_light() & 0xFF, 9u);
  pop_light();
  EXPECT_EQ(get_light() & 0xFF, 3u);
  pop_light();
  EXPECT_EQ(get_light(), saved);
}

// The depth keeps counting past 16 although the slot is clamped. After 18 pushes slot 15 holds 17,
// so the pops at depths 17, 16 and 15 all read 17, and the next one reads slot 14.
TEST_F(Lights, SelectionStackBounds) {
  // Pushes beyond 16 overwrite the last slot; pops below 0 read slot 0.
  for (int i = 0; i < 18; ++i) {
    set_light(i);
    push_light();
  }
  set_light(200);
  pop_light();
  EXPECT_EQ(get_light() & 0xFF, 17u);
  pop_light();
  EXPECT_EQ(get_light() & 0xFF, 17u);
  pop_light();
  EXPECT_EQ(get_light() & 0xFF, 17u);
  pop_light();
  EXPECT_EQ(get_light() & 0xFF, 14u);
  // Twenty pops are more than the 14 entries left, so the last ones go below the bottom and must
  // keep returning slot 0.
  for (int i = 0; i < 20; ++i) pop_light();
  EXPECT_EQ(get_light() & 0xFF, 0u);
}

// Luminance weighs red, green and blue by 0.299, 0.587 and 0.114 and adds up the light's colours;
// a point light is also scaled by distance.
TEST_F(Lights, Luminance) {
  LightID id = get_free_light(7);
  LightParam p = point_light({0, 0, 0}, {1, 1, 1, 1}, 50, 100);
  p.specular = {1, 0, 0, 0};
  set_light_param(id, &p, 0);
  Point3f at(0, 0, 50);
  EXPECT_EQ(calc_light_luminance(id, &at), 0.0f) << "switched off";
  set_light_switch(id, true);
  // White diffuse gives 1 and red specular 0.299. At 50 of a range of 100 the factor is 0.5, so
  // the result is 0.6495.
  EXPECT_NEAR(calc_light_luminance(id, &at), (1.0f + 0.299f) * 0.5f, 1e-5);
  Point3f far(0, 300, 0);
  EXPECT_EQ(calc_light_luminance(id, &far), 0.0f);
  // Diffuse, specular and sky are counted and distance is not. The white ground colour is there to
  // show that it adds nothing.
  LightParam d = directional({0, 0, 1}, {1, 1, 1, 1}, {0, 1, 0, 0}, {1, 1, 1, 0});
  set_light_param(id, &d, 0);
  EXPECT_NEAR(calc_light_luminance(id, &far),
              1.0f + (0.25f * 0.299f + 0.5f * 0.587f + 0.75f * 0.114f) + 0.587f, 1e-5);
}

// Light effects: the player is object 0.
class LightEffects : public Lights {
 protected:
  // The effect pool takes its ids from the free lights, so init_light has to have set up the table
  // first; TearDown undoes the two in reverse order.
  void SetUp() override {
    Lights::SetUp();
    init_light_efc();
  }
  void TearDown() override {
    dest_light_efc();
    Lights::TearDown();
  }
  // Buffer index of light i of a type for an object.
  static const LightBuff& buff(int obj, int type, int i) {
    // The pool is flat: light[obj][type] is the index of the first buffer and i counts on from it.
    // A type without lights has index -1 and must not be passed.
    return *get_light_buff(get_light_efc()->light[obj][type] + i);
  }
};

// Each of the 14 objects owns three consecutive buffers, two missile lights and one vulcan light,
// which makes 42. Object 13's vulcan light is buffer 3 * 13 + 2 = 41 and so has id 89.
TEST_F(LightEffects, Pool) {
  const LightEfc* e = get_light_efc();
  EXPECT_EQ(e->total_lights, 42);
  for (int o = 0; o < LEOBJ_MAX; ++o) {
    EXPECT_EQ(e->light[o][LETYPE_MISSILE], 3 * o);
    EXPECT_EQ(e->light[o][LETYPE_VULCAN], 3 * o + 2);
    EXPECT_EQ(e->light[o][LETYPE_DAMAGE], -1);
  }
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 0).id, 48);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 0).fadeout, 40);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 1).fadeout, 0);
  EXPECT_EQ(buff(0, LETYPE_VULCAN, 0).fadeout, 2);
  EXPECT_EQ(buff(0, LETYPE_VULCAN, 0).priority, 1);
  EXPECT_EQ(buff(13, LETYPE_VULCAN, 0).id, 48 + 41);
  EXPECT_EQ(buff(5, LETYPE_MISSILE, 0).param.range, 140.0f);
  // The pool is allocated with key 3, the one that reset_free_light passes over.
  EXPECT_EQ(get_light_status(48) >> LIGHT_STAT_KEY_SHIFT & 0xFF, 3);
  // The one-frame release leaves them allocated.
  reset_free_light();
  EXPECT_EQ(get_free_light(0), 48 + 42);
}

// The player stands at x = 1000, so the flashes lie 50, 100, 120 and 20 units away. The first two
// fill the slots, the third is dropped and the fourth takes the slot of the one at 100.
TEST_F(LightEffects, TwoMissileFlashesAndAThird) {
  test_player_pos() = Vector3f(1000, 0, 0);
  ctrl_light_efc();
  Point3f a(1050, 0, 0), b(1100, 0, 0);
  set_light_effect_point(LETYPE_MISSILE, &a);
  set_light_effect_point(LETYPE_MISSILE, &b);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 0).param.position.x, 1050.0f);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 1).param.position.x, 1100.0f);
  // Farther than both: dropped.
  Point3f c(1120, 0, 0);
  set_light_effect_point(LETYPE_MISSILE, &c);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 1).param.position.x, 1100.0f);
  // Nearer than the farther one: replaces it.
  Point3f d(1020, 0, 0);
  set_light_effect_point(LETYPE_MISSILE, &d);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 0).param.position.x, 1050.0f);
  EXPECT_EQ(buff(0, LETYPE_MISSILE, 1).param.position.x, 1020.0f);
  ctrl_light_efc();
  EXPECT_TRUE(get_light_switch(buff(0, LETYPE_MISSILE, 0).id));
  EXPECT_TRUE(get_light_switch(buff(0, LETYPE_MISSILE, 1).id));
  EXPECT_EQ(get_light_efc()->num_lights[0], 2);
  // Out of reach (10 + 140): nothing for the player.
  Point3f e(1000, 151, 0);
  set_light_effect_point(LETYPE_MISSILE, &e);
  // ctrl_light_efc has consumed the earlier requests, so the flag would be set again only if this
  // flash, 151 units away, were accepted.
  EXPECT_FALSE(buff(0, LETYPE_MISSILE, 0).update);
}

// The vulcan light leads through its priority although the nearer missile is closer; the two
// missiles have equal priority and are ordered by luminance.
TEST_F(LightEffects, RankingByPriorityThenBrightness) {
  Point3f near_m(0, 0, 20), far_m(0, 0, 90), gun(0, 0, 50);
  set_light_effect_point(LETYPE_MISSILE, &far_m);
  set_light_effect_point(LETYPE_MISSILE, &near_m);
  set_light_effect_point(LETYPE_VULCAN, &gun);
  ctrl_light_efc();
  ASSERT_EQ(get_light_efc()->num_lights[0], 3);
  EXPECT_EQ(get_light_effect(LEOBJ_PLAYER, 0), buff(0, LETYPE_VULCAN, 0).id);
  EXPECT_EQ(get_light_effect(LEOBJ_PLAYER, 1), buff(0, LETYPE_MISSILE, 1).id) << "the nearer missile";
  EXPECT_EQ(get_light_effect(LEOBJ_PLAYER, 2), buff(0, LETYPE_MISSILE, 0).id);
  EXPECT_GT(buff(0, LETYPE_MISSILE, 1).luminance, buff(0, LETYPE_MISSILE, 0).luminance);
  // Order 3 is the first past the three active lights. Indices out of range on either side have to
  // return LIGHT_ID_NON.
  struct Bad {
    int obj, order;
  } bad[] = {{LEOBJ_PLAYER, 3}, {LEOBJ_PLAYER, -1}, {14, 0}, {-1, 0}, {1000, 0}};
  for (const Bad& b : bad)
    EXPECT_EQ(get_light_effect(b.obj, b.order), LIGHT_ID_NON) << b.obj << " " << b.order;
}

// Two requests at one point fill both missile slots, whose fade-outs differ: 40 frames for the
// first and 0 for the second.
TEST_F(LightEffects, LitForAFrameThenFade) {
  Point3f p(0, 0, 10);
  set_light_effect_point(LETYPE_MISSILE, &p);
  set_light_effect_point(LETYPE_MISSILE, &p);
  ctrl_light_efc();
  LightID first = buff(0, LETYPE_MISSILE, 0).id, second = buff(0, LETYPE_MISSILE, 1).id;
  EXPECT_TRUE(get_light_switch(first));
  EXPECT_TRUE(get_light_switch(second));
  ctrl_light_efc();  // no request this frame
  EXPECT_FALSE(get_light_switch(second)) << "fade-out 0: off at once";
  EXPECT_TRUE(get_light_switch(first));
  EXPECT_EQ(get_light_frame(first), 40);
  // ctrl_light_efc only starts the fade; the ctrl_light calls made here run it down and switch the
  // light off.
  frames(40);
  EXPECT_FALSE(get_light_switch(first));
}

TEST_F(LightEffects, TrackedObjects) {
  // The flash is 30 units from the tracked object but 5030 from the player, so only the object may
  // receive a light.
  Point3f obj(5000, 0, 0), flash(5030, 0, 0), ignored(0, 0, 0);
  set_light_target_anyobj(LEOBJ_ANYOBJ_00 + 2, &obj);
  set_light_target_anyobj(0, &ignored);   // the player is not set this way
  set_light_target_anyobj(14, &ignored);  // no such object
  set_light_effect_point(LETYPE_VULCAN, &flash);
  ctrl_light_efc();
  EXPECT_EQ(get_light_efc()->num_lights[3], 1);
  EXPECT_EQ(get_light_efc()->num_lights[0], 0);
  EXPECT_EQ(get_light_effect(3, 0), buff(3, LETYPE_VULCAN, 0).id);
  // No object takes damage lights.
  set_light_effect_point(LETYPE_DAMAGE, &flash);
  set_light_effect_point(99, &flash);
  ctrl_light_efc();
  // Neither the damage type nor type 99 adds a light. The one counted is the earlier vulcan light,
  // still in its 2-frame fade-out as no ctrl_light has run.
  EXPECT_EQ(get_light_efc()->num_lights[3], 1);
}

TEST_F(LightEffects, DestReleasesEffectLights) {
  dest_light_efc();
  EXPECT_EQ(get_free_light(1), 48);
  // TearDown destroys the pool again, so one has to exist by then.
  init_light_efc();
}

// Section lights.
TEST_F(Lights, SectionLightBlend) {
  LightParam l1 = directional({0, 0, -1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
  LightParam l6 = directional({1, 0, 0}, {0.2f, 0.4f, 0.6f, 1}, {1, 0, 0, 0}, {0, 1, 0, 0});
  LightParam l7 = directional({0, 1, 0}, {0.6f, 0.0f, 0.2f, 1}, {0, 0, 1, 0}, {0, 0, 0, 0});
  set_light_param(1, &l1, 0);
  set_light_param(6, &l6, 0);
  set_light_param(7, &l7, 0);
  LightID out = get_free_light(7);
  // A point light with its own position, so that members the blend must leave alone can be told
  // from those it writes.
  LightParam pre = point_light({7, 8, 9}, {0, 0, 0, 1}, 1, 2);
  set_light_param(out, &pre, 0);

  test_stage() = 16;
  // At 15450 the blend between lights 6 and 7 is halfway: red (0.2 + 0.6) / 2 = 0.4, green (0.4 +
  // 0) / 2 = 0.2 and direction (0.5, 0.5, 0).
  EXPECT_EQ(set_section_light_param(out, LIGHT_ID_PLAYER, 15450), out);
  LightParam p;
  get_light_param(out, &p);
  EXPECT_NEAR(p.diffuse.r, 0.4f, 1e-6);
  EXPECT_NEAR(p.diffuse.g, 0.2f, 1e-6);
  EXPECT_NEAR(p.direction.x, 0.5f, 1e-6);
  EXPECT_NEAR(p.direction.y, 0.5f, 1e-6);
  EXPECT_NEAR(p.sky_color.r, 0.5f, 1e-6);
  EXPECT_NEAR(p.ground_color.g, 0.5f, 1e-6);
  EXPECT_EQ(p.position.x, 7.0f) << "other members stay";
  EXPECT_EQ(p.type, LIGHTTYPE_POINT);

  // At 15300 the blend has just begun, so out is returned but still equals light 6. Past the last
  // section and before the first, light 1 applies.
  struct Case {
    int stage;
    LightID base;
    float trip;
    LightID result;  // the light drawn with (out: a blend)
    LightID copied;  // whose parameters out holds
  } cases[] = {
      {16, LIGHT_ID_PLAYER, 0, 1, 1},       {16, LIGHT_ID_PLAYER, 1000, 1, 1},
      {16, LIGHT_ID_PLAYER, 1340, 6, 6},    {16, LIGHT_ID_PLAYER, 15300, -1, 6},
      {16, LIGHT_ID_PLAYER, 30000, 1, 1},   {16, LIGHT_ID_PLAYER, -50, 1, 1},
      {9, LIGHT_ID_PLAYER, 5000, 6, 6},     {3, LIGHT_ID_PLAYER, 5000, 1, 1},
      {16, LIGHT_ID_CHARACTER, 5000, 5, 5},
  };
  for (const Case& c : cases) {
    test_stage() = c.stage;
    LightID r = set_section_light_param(out, c.base, c.trip);
    EXPECT_EQ(r, c.result < 0 ? out : c.result) << c.stage << " " << c.trip;
    LightParam got, want;
    // The returned id and the contents of out are separate results: out receives a copy even when
    // the caller is told to draw with another light.
    get_light_param(out, &got);
    get_light_param(c.copied, &want);
    EXPECT_NEAR(got.diffuse.r, want.diffuse.r, 1e-6) << c.stage << " " << c.trip;
    EXPECT_NEAR(got.diffuse.b, want.diffuse.b, 1e-6) << c.stage << " " << c.trip;
  }
  // No light to set: the base, nothing changed.
  test_stage() = 16;
  EXPECT_EQ(set_section_light_param(LIGHT_ID_NON, LIGHT_ID_PLAYER, 15450), LIGHT_ID_PLAYER);
  EXPECT_NE(search_section_light_tbl(LIGHT_ID_ENEMY), nullptr);
  EXPECT_EQ(search_section_light_tbl(LIGHT_ID_ENEMY)[8].id, 12);
  EXPECT_EQ(search_section_light_tbl(LIGHT_ID_SHADOW), nullptr);
  test_stage() = 9;
  EXPECT_EQ(search_section_light_tbl(LIGHT_ID_PLAYER)[2].trip, 3300.0f);
  test_stage() = 10;
  EXPECT_EQ(search_section_light_tbl(LIGHT_ID_PLAYER), nullptr);
}

// What reaches OpenGL and the programs.
class LightsGL : public Lights {
 protected:
  // GL calls need a current context, so the window comes first; a failed ASSERT leaves SetUp
  // before any of them runs.
  void SetUp() override {
    ASSERT_TRUE(fixtures::ensure_game_window());
    platform::pin_gl_driver();
    Lights::SetUp();
    // glLight transforms a position by the current modelview matrix, so identity keeps the values
    // read back equal to those sent.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Environment parameters belong to the program target and not to one program, so they can be
  // read without binding any.
  static std::vector<float> vp(int i) {
    std::vector<float> v(4);
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, i, v.data());
    return v;
  }
  static std::vector<float> fp(int i) {
    std::vector<float> v(4);
    glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, i, v.data());
    return v;
  }
  static std::vector<float> light(GLenum l, GLenum what) {
    std::vector<float> v(4);
    glGetLightfv(l, what, v.data());
    return v;
  }
  static void expect4(const std::vector<float>& got, std::vector<float> want, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " [" << i << "]";
  }
};

TEST_F(LightsGL, EnvironmentValuesReadBack) {
  LightParam m = directional({0, 3, 4}, {0.9f, 0.8f, 0.7f, 1}, {0.6f, 0.4f, 0.2f, 0}, {0.2f, 0.2f, 0.1f, 0});
  set_light_param(10, &m, 0);
  LightID a = get_free_light(7), b = get_free_light(7);
  LightParam pa = point_light({10, 20, 30}, {1, 0.5f, 0.25f, 1}, 50, 150);
  set_light_param(a, &pa, 0);
  set_light_switch(a, true);
  LightParam pb = point_light({1, 1, 1}, {1, 1, 1, 1}, 1, 2);
  set_light_param(b, &pb, 0);  // switched off
  // Light 10 was never switched on, yet its values are expected below: the switch matters for
  // additional lights, not for the main one.
  set_light(10);
  add_light(a);
  add_light(b);
  store_light_param(get_light());

  // The direction (0,3,4) has length 5 and is sent normalised as (0, 0.6, 0.8).
  expect4(vp(1), {0, 0.6f, 0.8f, 0}, "main direction, vertex");
  expect4(fp(2), {0, 0.6f, 0.8f, 0}, "main direction, fragment");
  // Red of sky and ground is 0.6 and 0.2: half the difference is 0.2 and the mean 0.4, so mean
  // plus or minus half difference gives back either colour.
  expect4(vp(4), {0.2f, 0.1f, 0.05f, 0}, "hemisphere half difference");
  expect4(vp(5), {0.4f, 0.3f, 0.15f, 0}, "hemisphere mean");
  expect4(light(GL_LIGHT0, GL_POSITION), {0, 0.6f, 0.8f, 0}, "GL light 0 position");
  expect4(light(GL_LIGHT0, GL_DIFFUSE), {0.9f, 0.8f, 0.7f, 1}, "GL light 0 diffuse");
  expect4(light(GL_LIGHT0, GL_SPECULAR), {0.25f, 0.5f, 0.75f, 0}, "GL light 0 specular");
  expect4(light(GL_LIGHT0, GL_AMBIENT), {0.2f, 0.2f, 0.1f, 0}, "GL light 0 ambient");
  expect4(vp(6), {10, 20, 30, 0}, "point light position");
  // Slope and offset of a line over distance: -1 / (150 - 50) = -0.01 and 150 / 100 = 1.5, which
  // is 1 at the falloff distance 50 and 0 at the range 150.
  expect4(vp(8), {1, -0.01f, 1.5f, 0}, "point light attenuation");
  expect4(light(GL_LIGHT1, GL_DIFFUSE), {1, 0.5f, 0.25f, 1}, "GL light 1 diffuse");
  expect4(vp(9), {0, 0, 0, 0}, "switched-off point light");

  // A directional additional light, and the slot 255.
  set_light(10);
  add_light(10);
  store_light_param(get_light());
  expect4(vp(8), {0, 0, 0, 0}, "directional additional light");
  expect4(vp(9), {0, 0, 0, 0}, "no light");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With falloff equal to range the slope 1 / (range - falloff) is not finite; zeros are expected in
// its place, so no infinity or NaN reaches the programs.
TEST_F(LightsGL, PointLightWithoutSpanSendsNothing) {
  LightID a = get_free_light(7);
  LightParam pa = point_light({1, 2, 3}, {1, 1, 1, 1}, 0, 0);
  set_light_param(a, &pa, 0);
  set_light_switch(a, true);
  set_light(0);
  add_light(a);
  store_light_param(get_light());
  expect4(vp(8), {0, 0, 0, 0}, "no finite attenuation");
}

}  // namespace
