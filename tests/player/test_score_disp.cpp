// The score display: digits, stage labels, the combo counter, the stars and
// the hit marks over the placeholder layout set.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "render/aetctrl.h"
#include "score_env.h"
#include "sound/sound.h"

namespace {

// Runs the score task with its layouts loaded, from a temporary working directory, because the
// layout set is read by a path relative to it.
class ScoreDisp : public ScoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("score");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::filesystem::create_directory("rom");
    // The file must exist before load_aetset(2) looks for it under rom.
    ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], layouts()));
    ScoreTest::SetUp();
    load_aetset(2);
    init_sound();
  }
  void TearDown() override {
    // The score side comes down before the layouts it draws with are freed, one reference at a
    // time.
    ScoreTest::TearDown();
    while (get_aetset_reference(2) > 0) free_aetset(2);
    dest_sound();
    // The old working directory is restored before the temporary one is deleted.
    EXPECT_EQ(chdir(cwd_), 0);
    std::filesystem::remove_all(dir_);
  }
  // The placeholder layout set 2, built once for the suite.
  static const std::vector<uint8_t>& layouts() {
    // Built on the first call and then shared, since building the set again for each test would
    // give the same bytes.
    static const std::vector<uint8_t> bytes = fixtures::build_aet_set(fixtures::placeholder_aet_set(2));
    return bytes;
  }
  // Counts matching entries in the sound request queue. Requests stay queued over a frame, so a
  // test clears the queue first to see just the new ones.
  static int requests(int code) {
    const SoundWork* w = get_sound_work();
    int n = 0;
    for (int i = 0; i < w->se_req_count; ++i) n += w->se_req_buf[i].code == code;
    return n;
  }
  static void clear_requests() { get_sound_work()->se_req_count = 0; }
  static Combo2D& combo() { return work()->current->combo2d; }
  std::string dir_;
  char cwd_[4096] = {};
};

TEST_F(ScoreDisp, ACounterShowsFromTwoAndFadesOverTheLastSecond) {
  add_score_combo(0, true);
  frames(1);
  EXPECT_EQ(combo().step, 0);
  EXPECT_FALSE(combo().combo_aeth.is_active());
  add_score_combo(0, true);
  frames(1);
  // The first hit left the counter closed at step 0; the second opens it, and one frame later it
  // is at step 2.
  EXPECT_EQ(combo().step, 2);
  EXPECT_EQ(combo().combo_disp, 2u);
  EXPECT_TRUE(combo().combo_aeth.is_active());
  EXPECT_TRUE(combo().cnum01_aeth.is_active());
  EXPECT_FLOAT_EQ(combo().cnum01_aeth.get_opacity(), 1.0f);
  frames(89);  // 30 frames left
  // The opacity falls over the last 60 frames of the 120-frame window, so 30 left gives 30 / 60 =
  // 0.5.
  EXPECT_NEAR(combo().cnum01_aeth.get_opacity(), 0.5f, 0.02f);
  frames(31);
  EXPECT_EQ(combo().step, 4);  // the end animations play
  frames(400);
  // After the end animations the counter returns to step 0 and drops its shown number, ready to
  // open again.
  EXPECT_EQ(combo().step, 0);
  EXPECT_EQ(combo().combo_disp, 0u);
  EXPECT_FALSE(combo().combo_aeth.is_active());
}

TEST_F(ScoreDisp, TheTenCallPlaysOncePerRise) {
  for (int i = 0; i < 9; ++i) add_score_combo(0, true);
  frames(1);
  clear_requests();
  add_score_combo(0, true);
  frames(1);
  EXPECT_EQ(requests(0x10044), 1);
  clear_requests();
  add_score_combo(0, true);
  frames(1);
  // The eleventh hit is still in the same ten, so there is no second call.
  EXPECT_EQ(requests(0x10044), 0);
  frames(500);  // the combo ends and its counter closes
  ASSERT_EQ(combo().step, 0);
  // Ten hits without a frame between them: the display sees the count go from 0 to 10 at once and
  // must still make one call.
  for (int i = 0; i < 10; ++i) add_score_combo(0, true);
  clear_requests();
  frames(1);
  EXPECT_EQ(requests(0x10044), 1);
}

TEST_F(ScoreDisp, DigitsTakeTheirPlacesByCount) {
  const struct { u32 count; bool hundreds, tens; } cases[] = {{5, false, false}, {42, false, true}, {123, true, true}};
  for (auto c : cases) {
    // One below the wanted count, since the hit that follows adds the last one.
    rec(0).combo = c.count - 1;
    add_score_combo(0, true);
    frames(1);
    EXPECT_EQ(combo().cnum100_aeth.is_active(), c.hundreds) << c.count;
    EXPECT_EQ(combo().cnum10_aeth.is_active(), c.tens) << c.count;
    EXPECT_TRUE(combo().cnum01_aeth.is_active());
    // Long enough for the combo to run out and the counter to close, so digits from one row cannot
    // linger into the next.
    frames(500);
  }
}

TEST_F(ScoreDisp, LevelThreeLightsTheFirstThreeStars) {
  frames(2);
  for (const AetBlock& b : work()->current->star2d.aetblk) EXPECT_EQ(b.step, 0);
  set_game_level(3);
  frames(1);
  const Star2D& st = work()->current->star2d;
  // The field holds the index of the last lit star, so level 3 gives 2.
  EXPECT_EQ(st.star, 2);
  // A star goes from step 0 to 2 while it appears, 3 once it is lit, 4 while it goes out, and back
  // to 0.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(st.aetblk[k].step, k < 3 ? 2 : 0) << k;
  frames(40);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(st.aetblk[k].step, 3) << k;
  set_game_level(1);
  frames(1);
  // Dropping to level 1 leaves star 0 lit without restarting it; star 1 begins its end animation.
  EXPECT_EQ(st.aetblk[0].step, 3);
  EXPECT_EQ(st.aetblk[1].step, 4);
  frames(400);
  EXPECT_EQ(st.aetblk[1].step, 0);
  EXPECT_FALSE(st.aetblk[1].aeth.is_active());
}

TEST_F(ScoreDisp, HitMarksAreRefusedPastFortyAndForBadSeats) {
  // A bad seat is refused here, whereas the score adders clamp it to a valid one.
  EXPECT_FALSE(set_scorew_hit2d(2, Vector3f{0, 0, -100}, false));
  EXPECT_FALSE(set_scorew_hit2d(-1, Vector3f{0, 0, -100}, false));
  // Both seats draw on the same table of marks, so filling it from the two in turn blocks both.
  for (int i = 0; i < SCORE_HIT2D_MAX; ++i) ASSERT_TRUE(set_scorew_hit2d(i % 2, Vector3f{0, 0, -100}, false));
  EXPECT_FALSE(set_scorew_hit2d(0, Vector3f{0, 0, -100}, false));
  frames(1);
  EXPECT_TRUE(work()->hit2d[0].aetblk.aeth.is_active());
  EXPECT_FALSE(set_scorew_hit2d(1, Vector3f{0, 0, -100}, false));
  // A mark lives as long as its animation: the placeholder's whole scene.
  for (int i = 0; i < 20000 && work()->hit2d[0].aetblk.flag; ++i) frames(1);
  // The loop's limit of 20000 frames keeps a mark that never ends from hanging the test; this line
  // then reports it.
  EXPECT_EQ(work()->hit2d[0].aetblk.flag, 0);
  // The slot set free by the finished animation can be used again, here by the other seat.
  EXPECT_TRUE(set_scorew_hit2d(1, Vector3f{0, 0, -100}, false));
}

TEST_F(ScoreDisp, AFarMarkIsHidden) {
  // The distant mark is accepted and takes a slot; it is its opacity that hides it.
  ASSERT_TRUE(set_scorew_hit2d(0, Vector3f{0, 0, -4000}, false));
  frames(1);
  EXPECT_EQ(work()->hit2d[0].aetblk.aeth.get_opacity(), 0.0f);
}

TEST(ScoreLabel, RowsByStageId) {
  // The ids for the digits do not run in order (d2 and d9 lie apart from the rest), so labels need
  // a table and cannot add a digit to a base id.
  const i32 d0 = 131895, d1 = 131896, d2 = 131498, d3 = 131897, d4 = 131898, d5 = 131899, d6 = 131900,
            d7 = 131901, d8 = 131902, d9 = 131799, g1 = 131800, g2 = 131801, g3 = 131903;
  const i32 rows[23][3] = {{-1, d0, d1}, {-1, d0, d2}, {-1, d0, d3}, {d0, d4, g1}, {d0, d4, g2}, {-1, d0, d5},
                           {d0, d6, g3}, {-1, d0, d6}, {-1, d0, d7}, {d0, d9, g1}, {d0, d8, g1}, {d0, d9, g2},
                           {d0, d8, g2}, {-1, d1, d0}, {d1, d0, g3}, {-1, d1, d2}, {d1, d3, g2}, {-1, d1, d1},
                           {-1, d1, d8}, {d1, d3, g1}, {-1, d2, d0}, {-1, d1, d4}, {-1, d1, d5}};
  const i32 digit[10] = {d0, d1, d2, d3, d4, d5, d6, d7, d8, d9};
  for (int id = 0; id < 38; ++id) {
    i32 got[3];
    get_score_stage_label(id, got);
    // Stage 26 shares the label of stage 0.
    const int row = id == 26 ? 0 : id;
    // From 23 on, apart from 26, the label is a zero followed by the two digits of the id: 31
    // gives d0, d3, d1.
    const i32 want[3] = {row < 23 ? rows[row][0] : d0, row < 23 ? rows[row][1] : digit[id / 10],
                         row < 23 ? rows[row][2] : digit[id % 10]};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << id << " " << k;
  }
  i32 got[3];
  // 38 is the first id past the end, and it fills all three places with -1.
  get_score_stage_label(38, got);
  for (i32 g : got) EXPECT_EQ(g, -1);
}

}  // namespace
