// Stage objects of a scene: the records taken while the stage display is on,
// their object sets held from the start to the finish. The sets need GL, so
// this file sorts after the play-harness tests, which open the game's window.
#include <gtest/gtest.h>

#include <cstring>

#include "as_harness.h"
#include "render/test_objset_env.h"

namespace {

constexpr int kId = ASID_TEST;

class StageObjects : public objtest::ObjsetEnv {
 protected:
  void SetUp() override {
    ObjsetEnv::SetUp();
    if (IsSkipped()) return;
    std::memcpy(saved_, autoscene_data_table, sizeof saved_);
    for (AsFuncSet& f : as_func_table) f = AsFuncSet{};
    as_open_record(&rec, astest::cabinet_env(0));
    opened_ = true;
  }
  void TearDown() override {
    if (opened_) {
      as_close_record(&rec);
      std::memcpy(autoscene_data_table, saved_, sizeof saved_);
      reset_as_func_table();
    }
    ObjsetEnv::TearDown();
  }
  // Starts a scene with stage records of these names, the stage display on or off.
  void start(const std::vector<std::string>& names, bool display) {
    fixtures::AsSceneSpec s = astest::plain_scene(100);
    for (const std::string& n : names) s.stages.push_back(fixtures::AsStageSpec{n, {1, 2, 3}, {0, 0, 0}});
    image_ = fixtures::build_autoscene(s);
    mem_ = AsdMemImage{image_.data(), image_.size()};
    autoscene_data_table[kId] = ASDTBL{ASDTBL_MEMORY, ASD_ATTR_NORMAL, &mem_, nullptr, 0};
    ASSERT_TRUE(as_start(&rec, kId));
    if (display) rec.flag |= AS_FLAG_STAGE_DISPLAY;
    ctrl_autoscene(&rec);
    ASSERT_EQ(rec.stat, AS_STAT_PLAY);
  }
  AUTOSCN rec;
  bool opened_ = false;
  ASDTBL saved_[ASID_MAX];
  std::vector<u8> image_;
  AsdMemImage mem_{};
};

TEST_F(StageObjects, SetsHeldFromStartToFinish) {
  start({"ENM_QUAD", "no_such_model"}, true);
  ASSERT_EQ(rec.stage.size(), 2u);
  EXPECT_EQ(rec.stage[0].obj_id, get_objid("enm_quad"));
  EXPECT_NE(rec.stage[0].obj_id, OBJ_NULL);
  EXPECT_FLOAT_EQ(rec.stage[0].data->pos[2], 3);
  EXPECT_EQ(rec.stage[1].obj_id, OBJ_NULL);
  EXPECT_TRUE(is_objset_available(kSet));
  as_finish(&rec);
  EXPECT_TRUE(rec.stage.empty());
  EXPECT_FALSE(is_objset_available(kSet));
}

TEST_F(StageObjects, NothingWithoutTheStageDisplay) {
  start({"enm_quad"}, false);
  EXPECT_TRUE(rec.stage.empty());
  EXPECT_FALSE(is_objset_available(kSet));
  as_finish(&rec);
}

}  // namespace
