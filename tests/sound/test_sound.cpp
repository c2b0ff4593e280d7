// Sound effects: requests, handles, levels and switches, heard through the
// capture sink.
#include <gtest/gtest.h>

#include <set>

#include "sound_env.h"

namespace {

using sndtest::code;
using sndtest::kDc;

// Follows sound effects from request to audible output. A request waits in se_req_buf until
// frame() gives it a player, and its level is measured from the captured output after a further
// frame. Handles tie a holder to a queued request or a playing cue, and return to the free list
// once neither a holder nor a cue needs them. The tests read queue, players and handle counts
// straight from get_sound_work(), so the number of frame() calls between steps matters.
class SoundEffects : public sndtest::SoundEnv {};

constexpr int kRealCuesInUse = 20;  // distinct codes in one frame

struct LevelCase {
  int cue;
  bool four;
  float volume;
  // Each is a multiple of kDc, compared with output channels 0 to 3 in this order.
  float fl, fr, rl, rr;  // expected gains
};

TEST_F(SoundEffects, RequestedCuePlaysAtItsTableLevelsOnItsSpeakers) {
  const LevelCase cases[] = {
      {26, true, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},    // listed 1.0 / 0.5
      {12, true, 0.5f, 0.4f, 0.4f, 0.25f, 0.25f},  // 0.8 / 0.5 at half volume
      {7, true, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},     // not listed
      {12, false, 1.0f, 0.8f, 0.8f, 0.0f, 0.0f},   // two speakers: 0.8*0.5 + 0.5*0.8
      {3, false, 1.0f, 0.72f, 0.72f, 0.0f, 0.0f},  // 0.8*0.5 + 0.4*0.8
      {7, false, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},    // 0.5 + 0.8 clamped to 1
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cue " << c.cue << (c.four ? " four" : " two") << " speakers");
    set_audio_4ch(c.four);
    ASSERT_TRUE(request_sound(code(c.cue), c.volume));
    // The first frame takes the request off the queue and starts the cue; the levels are read
    // after the second.
    frame();
    frame();
    auto v = last_levels();
    EXPECT_NEAR(v[0], kDc * c.fl, 1.0);
    EXPECT_NEAR(v[1], kDc * c.fr, 1.0);
    EXPECT_NEAR(v[2], kDc * c.rl, 1.0);
    EXPECT_NEAR(v[3], kDc * c.rr, 1.0);
    // Without the stop, this cue would still sound and add to the levels of the next case.
    stop_se_sound(1);
    frame();
    EXPECT_EQ(last_levels(), (std::array<int, 4>{0, 0, 0, 0}));
  }
}

TEST_F(SoundEffects, TenRequestsOfOneSoundStartOneCueAtTheLastVolume) {
  // Plain requests for one code merge into a single queue entry, and each overwrites its volume,
  // so the tenth leaves 0.05 * 10 = 0.5.
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(request_sound(code(7), 0.05f * i));
  frame();
  EXPECT_EQ(get_sound_voice_num(), 1);
  EXPECT_EQ(get_sound_work()->audio_count, 1);
  frame();
  EXPECT_NEAR(last_levels()[0], kDc * 0.5, 1.0);
}

TEST_F(SoundEffects, TenHandleRequestsStartTenCues) {
  SEHD h[10];
  // Unlike plain requests, these do not collapse into one cue: each handle gets its own, and ten
  // at 0.1 add up to the full level.
  for (SEHD& x : h) {
    x = request_sound_handle(code(7), 0.1f);
    ASSERT_NE(x, nullptr);
  }
  frame();
  frame();
  EXPECT_EQ(get_sound_voice_num(), 10);
  EXPECT_NEAR(last_levels()[0], kDc * 1.0, 2.0);  // ten cues at 0.1
  for (SEHD& x : h) {
    EXPECT_EQ(get_sound_requested(x), code(7));
    EXPECT_EQ(release_sound_handle(x), 1);
  }
}

TEST_F(SoundEffects, TheRequestLimitRefusesANewCodeButStillMerges) {
  for (int i = 0; i < SE_REQ_MAX; ++i) ASSERT_TRUE(request_sound(code(i))) << i;
  EXPECT_FALSE(request_sound(code(SE_REQ_MAX)));
  EXPECT_FALSE(request_sound_handle(code(SE_REQ_MAX + 1)));
  // Code 5 is already queued, so a full queue does not matter: entry 5 takes the new volume and
  // the count stays the same.
  EXPECT_TRUE(request_sound(code(5), 0.25f));
  EXPECT_EQ(get_sound_work()->se_req_count, SE_REQ_MAX);
  EXPECT_FLOAT_EQ(get_sound_work()->se_req_buf[5].volume, 0.25f);
}

TEST_F(SoundEffects, WithAllOrdinaryPlayersBusyOnlyAForcedRequestPlays) {
  std::vector<SEHD> hs;
  // Handle requests are used because plain ones for a repeated code would merge and leave players
  // unused.
  for (int i = 0; i < SE_AUDIO_NORMAL; ++i) hs.push_back(request_sound_handle(code(i % sndtest::kRealCues)));
  frame();
  ASSERT_EQ(get_sound_voice_num(), SE_AUDIO_NORMAL);
  EXPECT_TRUE(request_sound(code(1)));  // queued, then dropped for want of a player
  frame();
  EXPECT_EQ(get_sound_voice_num(), SE_AUDIO_NORMAL);
  // A forced request may take a player beyond the ordinary ones, here the first of them, at index
  // SE_AUDIO_NORMAL.
  EXPECT_EQ(request_sound_force(code(2)), 1);
  frame();
  EXPECT_EQ(get_sound_voice_num(), SE_AUDIO_NORMAL + 1);
  EXPECT_TRUE(get_sound_work()->audio[SE_AUDIO_NORMAL].open);
  EXPECT_TRUE(get_sound_work()->audio[SE_AUDIO_NORMAL].force);
  for (SEHD h : hs) release_sound_handle(h);
}

TEST_F(SoundEffects, ForcedRequestsPassProhibitButNotDisable) {
  // Prohibit turns away plain requests but lets forced ones through; disable, further down,
  // refuses both.
  set_sound_prohibit(true);
  EXPECT_FALSE(request_sound(code(1)));
  EXPECT_EQ(request_sound_force(code(1)), 1);
  EXPECT_TRUE(get_sound_work()->flag & SOUND_FLAG_PROHIBITED);
  set_sound_disable();
  EXPECT_EQ(request_sound_force(code(1)), 0);
}

TEST_F(SoundEffects, ProhibitOffTakesEffectAFrameLater) {
  set_sound_prohibit(true);
  frame();
  // Switching prohibit on works at once, but switching it off waits for the next frame, so a
  // request made in the same frame is still refused.
  EXPECT_TRUE(set_sound_prohibit(false));
  EXPECT_FALSE(request_sound(code(1)));
  frame();
  EXPECT_TRUE(request_sound(code(1)));
  frame();
  EXPECT_EQ(get_sound_voice_num(), 1);
}

TEST_F(SoundEffects, EnableTakesEffectAFrameLater) {
  // Both switches return whether sound was disabled before the call: false here, true for the
  // enable below.
  EXPECT_FALSE(set_sound_disable());
  EXPECT_FALSE(request_sound(code(1)));
  EXPECT_TRUE(set_sound_enable());
  EXPECT_FALSE(request_sound(code(1)));
  frame();
  EXPECT_TRUE(request_sound(code(1)));
}

TEST_F(SoundEffects, ContinueSoundOneStopsTheCueAtTheNextRun) {
  SEHD h = request_sound_handle(code(4));
  frame();
  // Despite the name, an argument of 1 ends the cue. The handle then reports code -1 but stays
  // taken until its holder releases it.
  ASSERT_EQ(continue_sound(h, 1), 1);
  frame();  // the player is stopped
  frame();  // and found stopped
  EXPECT_EQ(get_sound_voice_num(), 0);
  EXPECT_EQ(get_sound_requested(h), -1);
  EXPECT_EQ(release_sound_handle(h), 1);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
}

TEST_F(SoundEffects, AReleasedQueuedHandleLivesUntilItsCueEnds) {
  SEHD h = request_sound_handle(code(4));
  // The release succeeds, yet the queued request still links the handle, so freeing it now would
  // let another sound take it over.
  EXPECT_EQ(release_sound_handle(h), 1);
  EXPECT_NE(h->state, SE_HANDLE_FREE);
  frame();
  EXPECT_NE(h->state, SE_HANDLE_FREE);
  EXPECT_EQ(get_sound_requested(h), code(4));
  // The division gives the length of the cue in frames; the two extra leave room for its start and
  // for noticing its end.
  run(sndtest::kCueFrames / sndtest::kFrameSamples + 2);
  EXPECT_EQ(h->state, SE_HANDLE_FREE);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
}

TEST_F(SoundEffects, StopSoundLeavesAnotherHoldersHandleAlone) {
  SEHD a = request_sound_handle(code(4));
  // Fetching the last handle counts as a second hold, so b needs a release of its own even though
  // it is the same pointer.
  SEHD b = get_sound_handle_last();  // a second holder of the same handle
  ASSERT_EQ(a, b);
  frame();
  // Stopping by handle gives up this holder's claim and sets the caller's variable to null; b
  // keeps its pointer and sees code -1.
  ASSERT_EQ(stop_sound(a), 1);
  EXPECT_EQ(a, nullptr);
  EXPECT_NE(b->state, SE_HANDLE_FREE);
  EXPECT_EQ(get_sound_requested(b), -1);
  // A new sound never gets the held handle, so b cannot steer it.
  SEHD c = request_sound_handle(code(7));
  EXPECT_NE(c, b);
  frame();
  // The cue behind b is gone, so the call returns 0 and the new sound keeps its full level.
  EXPECT_EQ(set_sound_volume(b, 0.0f), 0);
  frame();
  EXPECT_NEAR(last_levels()[0], kDc, 1.0);
  EXPECT_EQ(release_sound_handle(b), 1);
  EXPECT_EQ(b->state, SE_HANDLE_FREE);
  stop_sound(c);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
}

TEST_F(SoundEffects, AQueuedHandleStoppedByOneHolderWaitsForTheOther) {
  SEHD a = request_sound_handle(code(4));
  SEHD b = get_sound_handle_last();
  // The handle is still queued here: the stop cancels the request, but b's hold keeps the handle
  // from being freed.
  stop_sound(a);
  EXPECT_NE(b->state, SE_HANDLE_FREE);
  frame();
  EXPECT_EQ(get_sound_voice_num(), 0);  // the request was cancelled
  EXPECT_EQ(release_sound_handle(b), 1);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
}

TEST_F(SoundEffects, ADoubleReleaseIsRefusedAndTheFreeListStaysWhole) {
  SEHD h = request_sound_handle(code(4));
  frame();
  stop_sound(code(4));
  SEHD keep = h;
  EXPECT_EQ(release_sound_handle(keep), 1);
  // If a second release went through, the handle would be on the free list twice and the loop
  // below would hand it out twice.
  EXPECT_EQ(release_sound_handle(keep), 0);
  EXPECT_EQ(release_sound_handle(nullptr), 0);
  // All 256 handles can still be taken, each once.
  std::set<SEHD> seen;
  for (int i = 0; i < SE_HANDLE_MAX; ++i) {
    SEHD x = request_sound_handle(code(1));
    ASSERT_NE(x, nullptr) << i;
    EXPECT_TRUE(seen.insert(x).second);
    // The queue has to be emptied in time; otherwise a null could mean a full queue and not that
    // the handles had run out.
    if ((i + 1) % SE_REQ_MAX == 0) frame();
  }
  EXPECT_EQ(request_sound_handle(code(1)), nullptr);
}

// A merged request links every handle to its one cue; no holder may free a
// handle that the cue still links, however the two are interleaved.
TEST_F(SoundEffects, MergedRequestsReleasedOrStoppedNeverLoseHandles) {
  // 40 handles a round for 250 rounds makes 10000, far above the pool of 256. A leak of two a
  // round would fail the null check partway; a smaller one shows in the final counts.
  constexpr int kPerFrame = 40;
  for (int n = 0; n < 10000; n += kPerFrame) {
    SEHD h[kPerFrame];
    for (int i = 0; i < kPerFrame; ++i) {
      h[i] = request_sound_handle(code(i % kRealCuesInUse));
      ASSERT_NE(h[i], nullptr) << n + i;
      ASSERT_TRUE(request_sound(code(i % kRealCuesInUse)));
    }
    frame();
    for (int i = 0; i < kPerFrame; ++i) {
      if (i % 2)
        EXPECT_EQ(release_sound_handle(h[i]), 1);
      else
        EXPECT_EQ(stop_sound(h[i]), 1);
    }
    frame();
  }
  run(sndtest::kCueFrames / sndtest::kFrameSamples + 2);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
  int free_handles = 0;
  // The bound ends the walk if the list has become a ring; the count would then be SE_HANDLE_MAX +
  // 1 and the check would fail.
  for (SoundHandle* f = get_sound_work()->handle_free; f && free_handles <= SE_HANDLE_MAX; f = f->next)
    ++free_handles;
  EXPECT_EQ(free_handles, SE_HANDLE_MAX);
}

TEST_F(SoundEffects, StoppingAQueuedHandleKeepsTheLargestRemainingVolume) {
  ASSERT_TRUE(request_sound(code(6), 0.3f));
  SEHD a = get_sound_handle_last();
  ASSERT_TRUE(request_sound(code(6), 0.9f));
  SEHD b = get_sound_handle_last();
  ASSERT_TRUE(request_sound(code(6), 0.6f));
  // The three requests share one entry. Stopping b withdraws its 0.9, and the larger of the
  // remaining 0.3 and 0.6 is kept.
  stop_sound(b);
  EXPECT_FLOAT_EQ(get_sound_work()->se_req_buf[0].volume, 0.6f);
  release_sound_handle(a);
}

TEST_F(SoundEffects, StopByCodeStopsCuesAndCancelsRequests) {
  request_sound(code(8));
  request_sound(code(9));
  frame();
  // One cue of code 8 is now playing and another request for it is queued. The stop must catch
  // both, or two voices would be left instead of the one of code 9.
  request_sound(code(8));
  EXPECT_EQ(stop_sound(code(8)), 1);
  frame();
  EXPECT_EQ(get_sound_voice_num(), 1);
}

TEST_F(SoundEffects, QuietSilencesPlayingCuesAndRestoresThem) {
  SEHD h = request_sound_handle(code(7), 0.5f);
  frame();
  frame();
  EXPECT_NEAR(last_levels()[0], kDc * 0.5, 1.0);
  EXPECT_FALSE(set_sound_quiet(true));
  frame();
  EXPECT_EQ(last_levels()[0], 0);
  // The volume is accepted while quiet is on but not heard; it becomes audible once quiet is
  // lifted, at 0.8 and not the earlier 0.5.
  EXPECT_EQ(set_sound_volume(h, 0.8f), 1);  // stored only
  frame();
  EXPECT_EQ(last_levels()[0], 0);
  set_sound_quiet(false);
  frame();
  EXPECT_NEAR(last_levels()[0], kDc * 0.8, 1.0);
  release_sound_handle(h);
}

TEST_F(SoundEffects, SendLevelsAndPanFollowTheHandle) {
  SEHD h = request_sound_handle(code(7));
  frame();
  EXPECT_EQ(set_sound_dry_send_level(h, 0.0f, 0.25f, 0.5f, 0.75f), 1);
  frame();
  auto v = last_levels();
  EXPECT_NEAR(v[0], 0, 1);
  EXPECT_NEAR(v[1], kDc * 0.25, 1);
  EXPECT_NEAR(v[2], kDc * 0.5, 1);
  EXPECT_NEAR(v[3], kDc * 0.75, 1);
  // The pan replaces the four send levels set above: output 1 goes to full and the others fall to
  // about zero.
  EXPECT_EQ(set_sound_3d_panpot(h, 1.0f, -1.0f), 1);  // hard right, front
  frame();
  v = last_levels();
  EXPECT_NEAR(v[1], kDc, 1);
  EXPECT_NEAR(v[0] + v[2] + v[3], 0, 2);
  release_sound_handle(h);
}

TEST_F(SoundEffects, SoundNamesAndTables) {
  EXPECT_EQ(get_sound_code("SE_026"), code(26));
  EXPECT_EQ(get_sound_code("NOPE"), -1);
  EXPECT_STREQ(get_sound_code_name(code(12)), "SE_012");
  float f = 0, r = 0;
  EXPECT_TRUE(get_se_balance(code(242), &f, &r));
  EXPECT_FLOAT_EQ(f, 0.9f);
  EXPECT_FLOAT_EQ(r, 0.4f);
  EXPECT_FALSE(get_se_balance(code(7), &f, &r));
  int rows = 0;
  // The table ends with a row of code -1, which is not counted.
  for (const SeInfo* s = se_info_table; s->code != -1; ++s) ++rows;
  EXPECT_EQ(rows, SE_INFO_ROWS);
  // Two-speaker mixing is front * 0.5 + rear * 0.8: 0.4 + 0.4 = 0.8 here, while 1.0 and 1.0 give
  // 1.3, cut to 1.
  EXPECT_FLOAT_EQ(calc_audio_mix_level(0.8f, 0.5f), 0.8f);
  EXPECT_FLOAT_EQ(calc_audio_mix_level(1.0f, 1.0f), 1.0f);
}

TEST_F(SoundEffects, AutosceneRequestsUseCutSceneLevels) {
  // Cue 12 normally plays at 0.8 front; a cut scene raises that to 1.0 and leaves the rear at 0.5.
  ASSERT_TRUE(request_sound_autoscene(code(12)));
  frame();
  frame();
  auto v = last_levels();
  EXPECT_NEAR(v[0], kDc, 1);
  EXPECT_NEAR(v[3], kDc * 0.5, 1);
}

TEST_F(SoundEffects, ClearAllSoundFreesEveryHandle) {
  SEHD h = request_sound_handle(code(4));
  frame();
  request_sound_handle(code(5));
  // The result is the size of the pool, not the number of handles in use. Handles are freed
  // without their holders' releases, so pointers kept from before no longer own anything.
  EXPECT_EQ(clear_all_sound(1), SE_HANDLE_MAX);
  frame();
  EXPECT_EQ(get_sound_voice_num(), 0);
  EXPECT_EQ(get_sound_work()->handle_count, 0);
  EXPECT_EQ(h->state, SE_HANDLE_FREE);
}

TEST_F(SoundEffects, AForcedCueOutlivesStopSeSoundModeZero) {
  request_sound_force(code(4));
  request_sound(code(5));
  frame();
  // Mode 0 spares forced cues, so of the two playing the one of code 4 is left.
  stop_se_sound(0);
  frame();
  EXPECT_EQ(get_sound_voice_num(), 1);
  EXPECT_EQ(get_sound_work()->handle_count, 0);  // nobody held them
}

}  // namespace
