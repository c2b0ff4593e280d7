// Movie playback into a texture, with its sound through a stream player.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "core/task.h"
#include "fixtures/gl_window.h"
#include "sound/movie.h"
#include "sound_env.h"

namespace {

// Plays short generated movies through the movie task and checks its work struct, its texture and
// its sound. Set-up needs a GL window and writes the two files before the task starts, since
// playback opens them by path. Nothing advances by itself: each step() runs sound control, movie
// control, drawing and then one frame of captured audio. Tests therefore count time in steps, and
// state such as calced or the play status is read after stepping.
class Movies : public sndtest::SoundEnv {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_gl_window()) GTEST_SKIP() << "no display";
    SoundEnv::SetUp();
    (void)std::system("mkdir -p rom/movie");
    // Logo: red left half, a tone; test movie: no sound.
    ASSERT_TRUE(fixtures::write_movie("rom/movie/orvalogo.sfd", 320, 240, 1.0, 440, 0xFF0000));
    ASSERT_TRUE(fixtures::write_movie("rom/movie/test.sfd", 160, 120, 0.4, 0));
    init_task(nullptr, nullptr);
    entry_task_movie();
    ASSERT_NE(movie(), nullptr);
  }
  void TearDown() override {
    if (movie()) dest_task();
    SoundEnv::TearDown();
  }
  Movie* movie() { return static_cast<Movie*>(get_task_work(TID_MOVIE)); }
  void step() {
    ctrl_sound_task(nullptr);
    ctrl_movie(movie());
    disp_movie(movie());
    platform::audio::capture_render(sndtest::kFrameSamples);
  }
};

TEST_F(Movies, StartMoviePlaysTheClampedNumbersFile) {
  // Number 5 is past the end and is lowered to 2, so the logo file is the one opened.
  EXPECT_EQ(start_movie(5), 1);
  EXPECT_TRUE(is_movie_playing());
  step();
  EXPECT_STREQ(movie()->fname, "rom/movie/orvalogo.sfd");
  EXPECT_EQ(movie()->id, 2);
  EXPECT_EQ(movie()->stat, MOVIE_STAT_PLAY);
  EXPECT_EQ(mwPlyGetStat(movie()->mwply), MWSFD_STAT_PLAYING);
  // The name lookup does not clamp as the start does, so the same 5 gives null here.
  EXPECT_EQ(get_movie_name(5), nullptr);
  EXPECT_STREQ(get_movie_name(1), "kzr_adv_movie_0");
}

TEST_F(Movies, ADecodedFrameReachesTheTexture) {
  start_movie(2);
  for (int i = 0; i < 5; ++i) step();
  ASSERT_TRUE(movie()->calced);
  // glGetTexImage writes the full 1024 x 512 level at four bytes a pixel, so a smaller buffer
  // would be overrun.
  std::vector<unsigned char> px(1024 * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, movie()->texture.glid);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto at = [&](int x, int y) { return &px[(size_t(y) * 1024 + size_t(x)) * 4]; };
  // Left half red, scaled to 640 x 480; outside the movie area nothing.
  const unsigned char* p = at(100, 100);
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[1], 60);
  EXPECT_LT(p[2], 60);
  // x = 700 lies past the 640 pixels of picture but still inside the 1024-wide texture.
  const unsigned char* q = at(700, 100);
  EXPECT_EQ(q[0] + q[1] + q[2], 0);
}

TEST_F(Movies, AMovieStartedPausedStaysHiddenUntilResumed) {
  start_movie(2);
  // The pause comes before the first step, so no picture has been shown yet; pause_start remembers
  // this until the resume clears it.
  EXPECT_EQ(pause_movie(1), 1);
  step();
  EXPECT_TRUE(movie()->pause_start);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_FLOAT_EQ(get_movie_play_time(), 0.0f);  // the clock holds
  EXPECT_EQ(pause_movie(0), 0);
  EXPECT_FALSE(movie()->pause_start);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_TRUE(movie()->calced);
  EXPECT_GT(get_movie_play_time(), 0.0f);
}

TEST_F(Movies, VolumeGoesToTheSoundInTenthsOfADecibel) {
  struct {
    // The level is linear in the volume, (volume - 1) * 960: 0.5 gives -480 and 0 gives -960.
    float volume;
    int level;
  } cases[] = {{1.0f, 0}, {0.5f, -480}, {0.0f, -960}};
  start_movie(2);
  for (auto& c : cases) {
    set_movie_volume(c.volume);
    step();
    EXPECT_EQ(movie()->volume_value, c.level);
    EXPECT_EQ(ADXT_GetOutVol(mwPlyGetAdxtHn(movie()->mwply)), std::max(c.level, -999));
  }
}

TEST_F(Movies, SpeakerLevelsFollowTheCabinet) {
  struct {
    bool four;
    int front, rear;
  } cases[] = {{true, 0, calc_adx_volume(0.5f)}, {false, -9, -960}};
  for (auto& c : cases) {
    set_audio_4ch(c.four);
    // The cabinet is set before a fresh start, so the levels checked belong to the new player.
    quit_movie();
    start_movie(2);
    step();
    ADXT t = mwPlyGetAdxtHn(movie()->mwply);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 0), c.front);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 1, 1), c.front);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 2), c.rear);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 1, 3), c.rear);
  }
}

TEST_F(Movies, TheStatusReachesPlayEndAndTheSoundIsHeard) {
  start_movie(2);
  int frames = 0;
  bool heard = false;
  while (!is_movie_finished() && frames < 300) {
    step();
    ++frames;
    // Frame 30 is about the middle of the one-second tone; after the end there would be nothing to
    // hear.
    if (frames == 30) {
      auto v = last_levels();
      heard = v[0] != 0 || v[1] != 0;
    }
  }
  EXPECT_TRUE(is_movie_finished());
  EXPECT_GE(frames, 55);  // one second of movie
  EXPECT_LT(frames, 120);
  EXPECT_TRUE(heard);
  EXPECT_EQ(quit_movie(), 1);
  EXPECT_EQ(movie()->stat, MOVIE_STAT_IDLE);
  EXPECT_EQ(movie()->mwply, nullptr);
}

TEST_F(Movies, AMovieWithoutSoundEndsAndAMissingFileNeverDoes) {
  start_movie(0);
  int frames = 0;
  while (!is_movie_finished() && frames < 200) {
    step();
    ++frames;
  }
  EXPECT_TRUE(is_movie_finished());
  quit_movie();
  (void)std::remove("rom/movie/orvalogo.sfd");
  // With the file gone the player stays in the error status and never counts as finished, so code
  // that waits for the end needs its own limit.
  start_movie(2);
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(mwPlyGetStat(movie()->mwply), MWSFD_STAT_ERROR);
  EXPECT_FALSE(is_movie_finished());
}

}  // namespace
