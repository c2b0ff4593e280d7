/*
 * Drives the display pass of the stage objects against a fake renderer that records its draws. A
 * test writes a set file, opens the task, creates an object and displays it, then reads the
 * recorded draws. An object's tree is numbered depth first from node 1, and node 0 is the root
 * placement above it. Alpha that differs from 1 costs a slot in the shader parameter pool, which
 * the draw refers to by index.
 */
#include "camera/camera.h"
#include "oso_env.h"

namespace {

using fixtures::FcKeySpec;
using fixtures::OsoModelSpec;
using fixtures::OsoRecordSpec;
using oso_spec::model;
using oso_spec::record;

class OsoDisp : public OsoEnv {
 protected:
  // One looping model whose curve holds value v over its one second; the
  // object is created, run once and displayed.
  void show_curve(OsoModelSpec m, int32_t type, float v) {
    // Looping makes the object play from creation, so a single run is enough to evaluate the
    // curve.
    m.flag |= OSO_MDLF_LOOP;
    m.curves = {{type, {FcKeySpec{0, v, 0, 0}, FcKeySpec{1, v, 0, 0}}}};
    OsoRecordSpec r = record({m});
    // src[1] times the BEFORE tree, the one that record({m}) fills; src[0] belongs to DYN.
    r.src[1].end_sec = 1;
    write_common({r});
    open_task();
    osoCreate(common(0), nullptr, nullptr);
    run();
    display();
  }
  static std::vector<OsoDraw>& draws() { return OsoFakeObjects::get().draws; }
  static void display() {
    // The fake keeps appending, so it is emptied first and the counts concern one pass.
    draws().clear();
    disp_oso_task(nullptr);
  }
};

// At full alpha a node draws without callbacks. At 0.5 it takes one pool slot, and the draw's
// argument is the index of that slot.
TEST_F(OsoDisp, ShaderParametersOnlyForNodesThatFade) {
  write_common({record({model("box")})});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  display();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].obj, 0x160000u);
  EXPECT_FALSE(draws()[0].pre);
  EXPECT_FALSE(draws()[0].post);
  osoSetAlpha(id, 0, 0.5f);
  display();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_TRUE(draws()[0].pre);
  EXPECT_TRUE(draws()[0].post);
  const OsoShaderParam& p = oso_work()->param[draws()[0].arg];
  EXPECT_EQ(p.color_scale.a, 0.5f);
  EXPECT_EQ(p.uv_ofs[2].x, 0.0f);
  EXPECT_EQ(oso_work()->param_index, 1);
}

// A hidden node hides its subtree; the siblings after it still draw.
TEST_F(OsoDisp, HiddenSubtreesAreSkipped) {
  // Depth first the nodes are box 1, part 2, part 3 and slab 4. Hiding node 2 drops 2 and 3 and
  // leaves box and slab; hiding node 0 drops all four.
  write_common({record({model("box", {model("part", {model("part")}), model("slab")})})});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  display();
  EXPECT_EQ(draws().size(), 4u);
  osoSetDisp(id, 2, 0);
  display();
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[0].obj, 0x160000u);
  EXPECT_EQ(draws()[1].obj, 0x160002u);
  osoSetDisp(id, 0, 0);
  display();
  EXPECT_TRUE(draws().empty());
}

// Three declared children ask for the targets morph_0 to morph_2, and the draw names the first
// target with the count. Erasing one after creation already stops the next display.
TEST_F(OsoDisp, MorphModelsNeedEveryTarget) {
  OsoModelSpec m = model("Morph");
  m.nb_child = 3;
  OsoFakeObjects& f = OsoFakeObjects::get();
  f.ids.insert({{"morph", 0x160010u}, {"morph_0", 0x160011u}, {"morph_1", 0x160012u}, {"morph_2", 0x160013u}});
  show_curve(m, OSO_FC_BL0, 0.5f);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].kind, 'm');
  EXPECT_EQ(draws()[0].obj, 0x160011u);
  EXPECT_EQ(draws()[0].num, 3);
  f.ids.erase("morph_1");
  display();
  EXPECT_TRUE(draws().empty());
}

TEST_F(OsoDisp, TheParameterPoolIsPerFrame) {
  std::vector<OsoModelSpec> chain(257, model("box"));
  write_common({record(chain)});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  ASSERT_NE(id, 0u);
  // Alpha on the root reaches all 257 nodes, one more than the pool has slots.
  osoSetAlpha(id, 0, 0.5f);
  display();
  EXPECT_EQ(draws().size(), 256u) << "the 257th node needing parameters is not drawn";
  // 0.5 from the root times 2.0 gives 1, so 256 nodes share 256 slots. This passes only if the
  // pool starts afresh with each display.
  osoSetAlpha(id, 1, 2.0f);  // node 1 now draws at alpha 1, without parameters
  display();
  EXPECT_EQ(draws().size(), 257u);
}

TEST_F(OsoDisp, HiddenObjectsStillGetTheirDisplayCallback) {
  write_common({record({model("box")})});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  // Static because a lambda without captures can't reach an ordinary local; it is reset since it
  // outlives the test body.
  static int calls;
  calls = 0;
  find(id)->disp = [](int, OsoVar* v) {
    ++calls;
    v->w[0] = 7;
  };
  osoSetDisp(id, 0, 0);
  display();
  EXPECT_TRUE(draws().empty());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(osoGetUserWork(id)->w[0], 7);
}

TEST_F(OsoDisp, ATexturePatternDrawsImmediately) {
  show_curve(model("box"), OSO_FC_GP1, 3);
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].kind, 'i');
  EXPECT_FALSE(draws()[0].pre);
}

}  // namespace

namespace {

// The camera at the origin looking along -z: a node whose -Z axis points
// along the view fades to 0 in mode 1, and so do its children and the
// siblings drawn after it.
TEST_F(OsoDisp, AViewDirectionFadeReachesTheLaterSiblings) {
  // The camera has to be set and controlled before display, because the fade is measured against
  // its view direction.
  init_camera();
  open_camera(0);
  set_camera(0);
  const Vector3f eye(0, 0, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  write_common({record({model("box", {model("part")}), model("slab")})});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  ASSERT_EQ(osoSetZDirAlpha(id, 1, 1), 1);
  EXPECT_EQ(osoGetZDirAlpha(id, 1), 1);
  display();
  // Alpha 0 does not hide a node: all three still draw, each with parameters.
  ASSERT_EQ(draws().size(), 3u);
  for (const OsoDraw& d : draws()) {
    ASSERT_TRUE(d.pre);
    EXPECT_NEAR(oso_work()->param[d.arg].color_scale.a, 0.0f, 1e-6f) << std::hex << d.obj;
  }
}

}  // namespace
