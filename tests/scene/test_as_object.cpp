// OBJECT tracks with the real aircraft model: the name table, the aircraft
// switches, the boost node, the part list and node matrices of hidden nodes.
#include <gtest/gtest.h>

#include "as_harness.h"
#include "player/aircraft.h"

namespace {

using namespace astest;
using fixtures::as_cmd;
using fixtures::as_const;
using fixtures::AsCurve;
using fixtures::AsObjNode;

constexpr int kId = ASID_TEST;

uint32_t fourcc_word(const char* c) {
  return uint32_t(u8(c[0])) | uint32_t(u8(c[1])) << 8 | uint32_t(u8(c[2])) << 16 | uint32_t(u8(c[3])) << 24;
}

AsObjNode node(const std::string& name, uint32_t id, uint32_t flags = 0) {
  AsObjNode n;
  n.name = name;
  n.id = id;
  n.flags = flags;
  return n;
}

fixtures::AsTrackSpec object_track(const std::string& name, AsObjNode root) {
  fixtures::AsTrackSpec t;
  t.kind = ASD_TRK_OBJECT;
  t.name = name;
  t.has_object = true;
  t.root = std::move(root);
  return t;
}

class Objects : public SceneTest {
 protected:
  void start(const fixtures::AsSceneSpec& s) {
    place(kId, s);
    ASSERT_TRUE(as_start(&rec, kId));
    pass();
  }
  AS_OBJECT* object(int track = 0) { return as_track_object(&rec, track); }
};

TEST(ObjectNames, Table) {
  const struct {
    const char* name;
    u32 flags;
    ACID acid;
    ACPTN acptn;
    u32 attr;
    bool player_color;
  } cases[] = {
      {"ac_p_fa18e_l", 0x118000, ACID_FA18E, ACPTN_FLIGHT, ACATTR_PLAYER, true},
      {"ac_p_f14d_au_l", 0x118000, ACID_F14D, ACPTN_GEAR, ACATTR_PLAYER, true},
      {"ac_p2_f15e_qu_l", 0x108000, ACID_F15E_LV, ACPTN_REFUEL, ACATTR_PLAYER, false},
      {"ac_e_b2a_au", 0x108000, ACID_B2A_AU, ACPTN_FLIGHT, ACATTR_ENEMY | ACATTR_EFCT_LIGHT, false},
      {"kub01_cvn65", 0x100000, ACID_NON, ACPTN_FLIGHT, 0, false},
  };
  for (const auto& c : cases) {
    u32 flags = 0, attr = 0;
    ACID acid = ACID_NON;
    ACPTN acptn = ACPTN_FLIGHT;
    bool pc = false;
    ASSERT_TRUE(as_object_name_info(c.name, &flags, &acid, &acptn, &attr, &pc)) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(acid, c.acid) << c.name;
    EXPECT_EQ(acptn, c.acptn) << c.name;
    EXPECT_EQ(attr, c.attr) << c.name;
    EXPECT_EQ(pc, c.player_color) << c.name;
  }
  EXPECT_FALSE(as_object_name_info("ac_p_fa18e", nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(as_object_name_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Objects, AircraftFromTheTrackName) {
  fixtures::AsSceneSpec s = plain_scene(200);
  AsObjNode root = node("ac_p_fa18e_l", 1);
  root.children.push_back(node("body", 2));
  s.tracks.insert(s.tracks.begin(), object_track("ac_p_fa18e_l", root));
  start(s);
  AS_OBJECT* o = object();
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(o->flags & AS_OBJ_HAS_AIRCRAFT);
  EXPECT_TRUE(o->flags & AS_OBJ_AC_SELF);
  EXPECT_TRUE(o->flags & AS_OBJ_SHADOW);
  EXPECT_EQ(get_acid(o->achd), ACID_FA18E);
  EXPECT_TRUE(get_aircraft_attr(o->achd) & ACATTR_EFCT_LIGHT_B);
  EXPECT_EQ(o->leo, 1);
  EXPECT_EQ(as_sub_get_object_aircraft(rec.handle, 0), &o->achd);
  EXPECT_EQ(as_sub_get_object_aircraft(rec.handle, 1), nullptr);  // not an OBJECT track
  const AcHd h = o->achd;
  as_finish(&rec);
  EXPECT_EQ(get_acid(h), ACID_NON);  // destroyed with the scene
}

TEST_F(Objects, AircraftSwitches) {
  fixtures::AsSceneSpec s = plain_scene(200);
  fixtures::AsTrackSpec t = object_track("ac_p_f14d_l", node("ac_p_f14d_l", 1));
  t.seq = {
      as_cmd(2, ASD_SEQ_AIRCRAFT, {fourcc_word("ACOF")}), as_cmd(4, ASD_SEQ_AIRCRAFT, {fourcc_word("ACVD")}),
      as_cmd(6, ASD_SEQ_AIRCRAFT, {fourcc_word("ACOM")}), as_cmd(8, ASD_SEQ_AIRCRAFT, {fourcc_word("ACON")})};
  s.tracks.insert(s.tracks.begin(), t);
  start(s);
  AS_OBJECT* o = object();
  ASSERT_TRUE(o && (o->flags & AS_OBJ_HAS_AIRCRAFT));
  pass(2);
  EXPECT_FALSE(o->flags & AS_OBJ_AC_SELF);
  EXPECT_TRUE(get_aircraft_attr(o->achd) & ACATTR_ACT_DIRECT);  // the file's nodes drive the surfaces
  pass(2);
  EXPECT_TRUE(o->flags & AS_OBJ_VAPOUR_OFF);
  EXPECT_FALSE(get_aircraft_attr(o->achd) & ACATTR_EFCT_VP);
  pass(2);
  EXPECT_TRUE(o->flags & AS_OBJ_LOD_M);
  pass(2);
  EXPECT_TRUE(o->flags & AS_OBJ_AC_SELF);
  EXPECT_FALSE(get_aircraft_attr(o->achd) & ACATTR_ACT_DIRECT);
}

TEST_F(Objects, BoostNodeScale) {
  const struct {
    float scale_y;
    bool boost;
  } cases[] = {{0.5f, true}, {0.51f, false}};
  for (const auto& c : cases) {
    fixtures::AsSceneSpec s = plain_scene(200);
    AsObjNode root = node("ac_p_f15e_l", 1);
    AsObjNode flare = node("FLAREN", 2, 0x2);
    flare.s[0] = 0.8f;
    flare.s[1] = c.scale_y;
    root.children.push_back(flare);
    s.tracks.insert(s.tracks.begin(), object_track("ac_p_f15e_l", root));
    start(s);
    AS_OBJECT* o = object();
    ASSERT_TRUE(o && o->achd);
    const u32 attr = get_aircraft_attr(o->achd);
    EXPECT_TRUE(attr & ACATTR_EFCT_BOOST_DIRECT);
    EXPECT_EQ((attr & ACATTR_EFCT_BOOST) != 0, c.boost) << c.scale_y;
    as_finish(&rec);
  }
}

TEST_F(Objects, PartListFromNodeNames) {
  fixtures::AsSceneSpec s = plain_scene(200);
  AsObjNode root = node("ac_p_fa18e_l", 1);
  AsObjNode wing = node("fa18_WL", 2);
  wing.r[1] = 0.5f;
  wing.r[2] = 0.25f;
  AsObjNode gear = node("fa18_GEAR_F", 3);
  gear.r[0] = 1;
  gear.anime = std::vector<AsCurve>(11);
  gear.anime[9] = as_const(0);  // hidden
  AsObjNode tire = node("fa18_SUS_F", 4);
  tire.t[1] = -0.3f;
  tire.r[1] = 0.1f;
  root.children = {wing, gear, tire, node("fa18_BOOST", 5), node("fa18_PILOT01", 6)};
  s.tracks.insert(s.tracks.begin(), object_track("ac_p_fa18e_l", root));
  start(s);
  AcActPrts parts[66];
  const int n = as_build_part_list(&rec, object(), parts, 65);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(parts[5].id, -1);
  EXPECT_EQ(parts[0].id, ACPRTS_WL);
  EXPECT_EQ(parts[0].attr, u32(ACPRTS_ATTR_ROTY | ACPRTS_ATTR_ROTZ));
  EXPECT_NEAR(parts[0].rotate.y, 0.5f * 57.295776f, 1e-3);
  EXPECT_NEAR(parts[0].rotate.z, 0.25f * 57.295776f, 1e-3);
  // Table order: the suspension's row comes before the gear's.
  EXPECT_EQ(parts[1].id, ACPRTS_SUS_F);
  EXPECT_EQ(parts[1].attr, 5u);
  EXPECT_FLOAT_EQ(parts[1].move.y, -0.3f);
  EXPECT_NEAR(parts[1].rotate.y, 0.1f * 57.295776f, 1e-3);
  EXPECT_EQ(parts[2].id, ACPRTS_GEAR_F);
  EXPECT_EQ(parts[2].attr, u32(ACPRTS_ATTR_ROTX | ACPRTS_ATTR_NOVISIBLE));
  EXPECT_EQ(parts[3].id, ACPRTS_NON);  // the boost node's empty entry
  EXPECT_EQ(parts[4].id, ACPRTS_NON);  // a visible pilot
}

TEST_F(Objects, HiddenSubtreeKeepsItsNodeMatrices) {
  fixtures::AsSceneSpec s = plain_scene(200);
  AsObjNode root = node("model", 1);
  root.anime = std::vector<AsCurve>(11);
  root.anime[0] = fixtures::as_line(0, 0, 2, 20);                  // moves along x
  root.anime[9] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {1.01f, 0, 0, 0}};  // gone after one second
  AsObjNode child = node("part", 2);
  child.matrix = 0;
  root.children.push_back(child);
  s.tracks.insert(s.tracks.begin(), object_track("plain_model", root));
  start(s);
  ASSERT_EQ(rec.matrices.size(), 1u);
  pass(59);
  const float x_at_one = rec.matrices[0].m03;
  EXPECT_NEAR(x_at_one, 10, 0.5);
  pass(30);
  EXPECT_FLOAT_EQ(rec.matrices[0].m03, x_at_one);
  EXPECT_FALSE(object()->flags & AS_OBJ_HAS_AIRCRAFT);  // a name outside the table: a plain tree
}

}  // namespace

namespace {

TEST_F(Objects, HookTakesOverTheDrawing) {
  fixtures::AsSceneSpec s = plain_scene(100);
  s.tracks.insert(s.tracks.begin(), object_track("box", node("root", 0)));
  start(s);
  ASSERT_NE(object(), nullptr);
  // A non-zero disp means the hook draws the object, so the track pass leaves it.
  const struct {
    int disp;
    bool track_draws;
  } cases[] = {{1, false}, {0, true}, {-1, false}, {0, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(as_sub_set_object_disp_in_scene(rec.handle, 0, c.disp), 1);
    EXPECT_EQ((object()->flags & AS_OBJ_NO_DISP) == 0, c.track_draws) << c.disp;
  }
}

}  // namespace
