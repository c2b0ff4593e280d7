// The lock-on sight markers: the animations a changing count selects, the
// placement in whole pixels, removal at the end of the control pass and
// handles that outlive their marker or the task.
#include <gtest/gtest.h>

#include <string>

#include "camera/coord.h"
#include "player/arms_env.h"

namespace {

class SightTest : public ArmsEnv {
 protected:
  // A missing marker, layer or name gives an empty string, so a wrong state shows up as a failed
  // comparison and not as a null dereference.
  static std::string layer_of(const Sight* s) {
    const AET_Layer* l = s ? s->aeth.layer() : nullptr;
    const char* n = l ? get_aet_layer_name(l) : nullptr;
    return n ? n : "";
  }
  static std::string start_marker(const Sight* s) {
    const AET_Marker* m = s ? s->aeth.s_marker() : nullptr;
    const char* n = m ? get_aet_marker_name(m) : nullptr;
    return n ? n : "";
  }
  // Frames until the marker's animation settles (flag 0), at most max.
  void settle(SiHd h, int max = 2000) {
    // The handle is looked up again each round because a frame can remove the marker. Running out
    // of frames reports nothing, so the caller has to check the state afterwards.
    for (int i = 0; i < max && get_sight(h) && get_sight(h)->flag != 0; ++i) frame();
  }
};

TEST_F(SightTest, CountsOneTwoOneGiveTheIntroTheEndThenTheLoop) {
  const SiHd h = set_sight_lockon(nullptr);
  ASSERT_NE(h, 0u);
  update_sight_param(h, Vector3f(0, 0, -100), 1);
  frame();
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_01");
  EXPECT_EQ(start_marker(get_sight(h)), "sta_s");
  // A rising count goes straight to the new count's layer and plays its intro from sta_s.
  update_sight_param(h, Vector3f(0, 0, -100), 2);
  frame();
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_02");
  EXPECT_EQ(start_marker(get_sight(h)), "sta_s");
  // A falling count first plays the old layer from end_s with flag 3. Only when that is over does
  // the new layer start, at its loop neu_s and without the intro.
  update_sight_param(h, Vector3f(0, 0, -100), 1);
  frame();
  EXPECT_EQ(get_sight(h)->flag, 3);
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_02") << "the end of the count it came from";
  EXPECT_EQ(start_marker(get_sight(h)), "end_s");
  settle(h);
  EXPECT_EQ(get_sight(h)->flag, 0);
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_01");
  EXPECT_EQ(start_marker(get_sight(h)), "neu_s");
}

TEST_F(SightTest, DroppingToZeroEndsOnTheXPose) {
  const SiHd h = set_sight_lockon(nullptr);
  update_sight_param(h, Vector3f(0, 0, -100), 1);
  frame();
  update_sight_param(h, Vector3f(0, 0, -100), 0);
  frame();
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_01");
  settle(h);
  // The pose for zero has a layer of its own, and its loop marker is x_neu_s instead of neu_s.
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_x");
  EXPECT_EQ(start_marker(get_sight(h)), "x_neu_s");
}

TEST_F(SightTest, AFirstCountOfZeroWaitsForOne) {
  const SiHd h = set_sight_lockon(nullptr);
  frame();
  // Flag 1 is the waiting state: the marker exists but has no layer until a count above zero
  // arrives.
  EXPECT_EQ(get_sight(h)->flag, 1);
  EXPECT_EQ(layer_of(get_sight(h)), "");
  update_sight_param(h, Vector3f(0, 0, -100), 1);
  frame();
  EXPECT_EQ(layer_of(get_sight(h)), "lock_on_01");
}

TEST_F(SightTest, TheMarkerSitsOnWholePixels) {
  const SiHd h = set_sight_lockon(nullptr);
  // A point at pixel (100.7, 52.2) of the 640 x 480 raster, 100 in front.
  Vector3f w;
  calc_coord_raster2world(Vector3f(100.7f, 52.2f, -100), &w);
  update_sight_param(h, w, 1);
  frame();
  // The fraction is cut, not rounded: 100.7 becomes 100, where rounding would give 101.
  EXPECT_FLOAT_EQ(get_sight(h)->pos2d.x, 100);
  EXPECT_FLOAT_EQ(get_sight(h)->pos2d.y, 52);
  EXPECT_FLOAT_EQ(get_sight(h)->pos2d.z, 0);
}

TEST_F(SightTest, NewMarkersGoToTheFrontAndClosedOnesGoAtTheEndOfThePass) {
  const SiHd a = set_sight_lockon(nullptr);
  const SiHd b = set_sight_lockon(nullptr);
  // Index 0 is the newest marker, so b comes before a.
  EXPECT_EQ(get_sight_at(0), get_sight(b));
  // The 0 returned is the null handle, which a caller can store over the closed one.
  EXPECT_EQ(close_sight(a), 0u);
  const SiHd c = set_sight_lockon(nullptr);
  EXPECT_EQ(get_sight_count(), 3) << "closed, still there until the pass ends";
  frame();
  EXPECT_EQ(get_sight_count(), 2);
  EXPECT_EQ(get_sight(a), nullptr);
  EXPECT_EQ(get_sight_at(0), get_sight(c));
  update_sight_param(a, Vector3f(), 2);  // stale: ignored
  close_sight(a);
  EXPECT_EQ(get_sight_count(), 2);
}

TEST_F(SightTest, AHandleUsedAfterTheTaskClosedIsRefused) {
  const SiHd h = set_sight_lockon(nullptr);
  ASSERT_NE(get_sight(h), nullptr);
  close_task(find_task_tid(TID_SIGHT));
  // The close takes effect in a frame, so the task is only checked as gone after one has run.
  frame();
  ASSERT_FALSE(is_task_active_tid(TID_SIGHT));
  EXPECT_EQ(set_sight_lockon(nullptr), 0u);
  update_sight_param(h, Vector3f(1, 2, 3), 2);
  EXPECT_EQ(close_sight(h), 0u);
  EXPECT_EQ(get_sight(h), nullptr);
  // A new task does not bring the old handle back.
  entry_task_sight(0);
  const SiHd n = set_sight_lockon(nullptr);
  EXPECT_NE(n, 0u);
  // If the new task gave out the same value again, the stale h would reach a marker that is not
  // its own.
  EXPECT_NE(n, h);
  EXPECT_EQ(get_sight(h), nullptr);
}

// 0 is also what set_sight_lockon returns on failure, so callers may pass its result on unchecked.
TEST_F(SightTest, UpdatesAndClosesWithANullHandleDoNothing) {
  update_sight_param(0, Vector3f(), 1);
  EXPECT_EQ(close_sight(0), 0u);
  EXPECT_EQ(get_sight_count(), 0);
}

}  // namespace
