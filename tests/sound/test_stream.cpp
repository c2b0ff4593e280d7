// Streamed music and voices on the four stream channels.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_env.h"

namespace {

// Drives the four stream channels through starts, fades, pauses and ends, one frame() at a time. A
// start claims a channel and returns its number; later calls name that number, or -1 for the most
// recent start. Fades and ends are worked off in the frame handler, so a channel is often freed a
// frame after its sound has stopped. Levels are checked both on the player and in the captured
// output.
class Streams : public sndtest::SoundEnv {};

int out_vol(int ch) {
  // A channel plays through either a single ADXT or an AIXP; for the latter the level is read from
  // its first stream.
  AdxWork* w = get_adx_work(ch);
  return w->adxt ? ADXT_GetOutVol(w->adxt) : ADXT_GetOutVol(AIXP_GetAdxt(w->aixp, 0));
}

TEST_F(Streams, FourStartsTakeChannelsZeroToThreeAndAFifthFails) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(play_adx_bgm(-1, ADX_KZR_BGM01), i);
  EXPECT_EQ(play_adx_bgm(-1, ADX_KZR_BGM01), -1);
  // A channel given by number is taken over even when busy, so this replaces the music on channel
  // 3 where the automatic choice failed.
  EXPECT_EQ(play_adx(7, ADX_KZR_ADV), 3);  // above 3 means 3
  EXPECT_EQ(get_adx_id(3), ADX_KZR_ADV);
  EXPECT_EQ(quit_adx_all(), 4);
  EXPECT_EQ(get_adx_id(0), -1);
}

TEST_F(Streams, NegativeChannelsNameTheMostRecentStart) {
  play_adx(-1, ADX_KZR_BGM01);
  frame();
  play_adx(-1, ADX_KZR_ADV);
  EXPECT_EQ(get_adx_id(-1), ADX_KZR_ADV);
  // The result is the channel that was ended: first 1, then 0, which had become the most recent,
  // then -1 because none is left.
  EXPECT_EQ(quit_adx(-1), 1);
  EXPECT_EQ(quit_adx(-1), 0);
  EXPECT_EQ(quit_adx(-1), -1);
  EXPECT_EQ(adx_get_stat(-1), 0);
}

TEST_F(Streams, FadeInAfterAWaitStartsSilentAndRisesLinearly) {
  int ch = play_adx_bgm(-1, ADX_KZR_BGM01);
  // The fade lasts 30 frames after a wait of 10. Volume after k fading frames is k / 30, so frame
  // 15 gives 0.5.
  ASSERT_EQ(set_adx_fade(ch, 30, 10, 1), 1);
  // Silent at once, also through the wait.
  EXPECT_EQ(out_vol(ch), -999);
  for (int i = 0; i < 10; ++i) {
    frame();
    EXPECT_EQ(out_vol(ch), -999) << i;
  }
  for (int k = 1; k <= 30; ++k) {
    frame();
    EXPECT_NEAR(get_adx_volume(ch), k / 30.0f, 1e-4) << k;
  }
  EXPECT_EQ(out_vol(ch), 0);
  frame();
  EXPECT_FALSE(get_adx_work(ch)->flag & ADX_FLAG_FADE);
}

TEST_F(Streams, AFadeOutThatEndsTheChannelFreesItAFrameAfterSilence) {
  int ch = play_adx_bgm(-1, ADX_KZR_BGM01);
  // Mode 6 fades out and then ends the channel. The fifth frame reaches silence with the channel
  // still taken; the sixth frees it.
  ASSERT_EQ(set_adx_fade(ch, 5, 0, 6), 1);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FLOAT_EQ(get_adx_volume(ch), 0.0f);
  EXPECT_NE(get_adx_id(ch), -1);
  frame();
  EXPECT_EQ(get_adx_id(ch), -1);
}

TEST_F(Streams, FadeModesWithoutDirectionAreRefused) {
  int ch = play_adx(-1, ADX_KZR_BGM01);
  // Mode 4 asks for the end without a fade direction, unlike 6, which is 4 + 2, so it is refused.
  EXPECT_EQ(set_adx_fade(ch, 10, 0, 4), 0);
  EXPECT_EQ(set_adx_fade(2, 10, 0, 1), 0);  // idle channel
}

TEST_F(Streams, AOneShotVoiceFreesItsChannelAFrameAfterItsEnd) {
  int ch = play_adx_voice(-1, sndtest::kVoiceCode);
  ASSERT_EQ(ch, 0);
  int frames = 0;
  while (adx_get_stat(ch) != ADXT_STAT_PLAYEND && frames < 100) {
    frame();
    ++frames;
  }
  ASSERT_LT(frames, 100);
  EXPECT_EQ(frames, 24000 / sndtest::kFrameSamples);  // 0.5 s of sound
  frame();                                            // the handler sees the end
  // Ending takes two frames: the first only sets the end request and leaves the channel in use,
  // the second clears its flags.
  EXPECT_EQ(get_adx_work(ch)->flag & ADX_FLAG_USE, ADX_FLAG_USE);
  EXPECT_TRUE(get_adx_work(ch)->flag & ADX_FLAG_END_REQ);
  frame();
  EXPECT_EQ(get_adx_work(ch)->flag, 0u);
}

TEST_F(Streams, VoiceNamesAndCodesConvertBothWays) {
  // A code packs four bytes: letter, two-digit number, character, three-digit number. M02C018
  // becomes 4D 02 43 12. The last number keeps only its low byte, so 300 becomes 300 - 256 = 44
  // and the name does not come back unchanged.
  struct {
    const char* name;
    int code;
    const char* back;
  } cases[] = {
      {"M02C018", 0x4D024312, "M02C018"},
      {"U012135", 0x55013287, "U012135"},
      {"S99C300", 0x53634300 | 44, "S99C044"},
      {"A01C000", 0x41014300, "A01C000"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(get_voice_code(c.name), c.code) << c.name;
    char text[16];
    EXPECT_EQ(get_voice_code_str(c.code, text, sizeof text), 1);
    EXPECT_STREQ(text, c.back);
  }
  EXPECT_EQ(get_voice_code(nullptr), -1);
  EXPECT_EQ(get_voice_code("M02"), -1);
  EXPECT_EQ(get_voice_code_str(0x4D024312, nullptr, 8), 0);
  const u32* list = nullptr;
  EXPECT_EQ(get_voice_code_list(&list), 942);
  EXPECT_EQ(list[0], u32(get_voice_code("A01C000")));
}

TEST_F(Streams, TheLengthTableComesFromTheHeaders) {
  EXPECT_EQ(get_adx_voice_frame(sndtest::kVoiceCode), 30);
  EXPECT_EQ(get_sound_voice_length(sndtest::kVoiceCode), 30);
  // The code is in the voice list but has no file here, so its length is 0 and not an error.
  EXPECT_EQ(get_adx_voice_frame(get_voice_code("A01C000")), 0);  // no file
  int ch = play_adx(-1, ADX_KZR_BGM01);
  EXPECT_EQ(get_adx_total_frame(ch), 60);
  EXPECT_EQ(get_adx_total_frame(2), 0);
}

TEST_F(Streams, StreamLevelsDependOnChannelsAndCabinet) {
  struct {
    bool four;
    int index;
    int front, rear;
  } cases[] = {
      {true, ADX_KZR_BGM01, 0, calc_adx_volume(0.5f)},  // stereo
      {true, ADX_KZR_ADV, 0, calc_adx_volume(0.4f)},    // mono music
      {true, ADX_KZR_BGM02, 0, 0},                      // not listed
      {false, ADX_KZR_BGM01, -9, -960},                 // 1.0*0.5 + 0.5*0.8 = 0.9
  };
  for (auto& c : cases) {
    // The speaker levels are worked out when the stream starts, so the cabinet must be set before
    // play_adx.
    set_audio_4ch(c.four);
    int ch = play_adx(0, c.index);
    ADXT t = get_adx_work(ch)->adxt;
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 0), c.front) << c.index;
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 1), c.front);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 2), c.rear);
    EXPECT_EQ(ADXT_GetSendSpeakerLevel(t, 0, 3), c.rear);
  }
}

TEST_F(Streams, AStereoStreamOnATwoSpeakerCabinetLeavesTheRearSilent) {
  set_audio_4ch(false);
  play_music_stream(ADX_KZR_BGM01);
  frame();
  frame();
  auto v = last_levels();
  // -9 tenths of a decibel is a factor of about 0.90, so channel 0 reaches both front speakers at
  // about 7213. Output 1 also carries channel 1 at 4000, about 11213 in total.
  double g = std::pow(10.0, -9 / 200.0);
  EXPECT_NEAR(v[0], 8000 * g, 30);
  EXPECT_NEAR(v[1], 8000 * g + 4000, 45);  // channel 1 keeps its own speaker
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 0);
}

TEST_F(Streams, TheSurroundTrackFeedsTheRearSpeakers) {
  int ch = play_adx_bgm(-1, AIX_Surround);
  ASSERT_GE(ch, 0);
  EXPECT_TRUE(get_adx_work(ch)->flag & ADX_FLAG_AIX);
  frame();
  frame();
  auto v = last_levels();
  EXPECT_NEAR(v[0], 8000, 30);
  EXPECT_NEAR(v[1], 8000, 30);
  EXPECT_NEAR(v[2], 4000, 15);
  EXPECT_NEAR(v[3], 4000, 15);
  EXPECT_EQ(adx_get_stat(ch), AIXP_STAT_PLAYING);
}

TEST_F(Streams, VolumeLevelsInTenthsOfADecibel) {
  EXPECT_EQ(calc_adx_volume(0.0f), -960);
  EXPECT_EQ(calc_adx_volume(-1.0f), -960);
  EXPECT_EQ(calc_adx_volume(1.0f), 0);
  EXPECT_EQ(calc_adx_volume(0.9f), -9);
  // The level is 200 * log10(volume): 0.5 gives -60.2, cut to -60. Zero and below have no
  // logarithm and get the floor of -960.
  EXPECT_EQ(calc_adx_volume(0.5f), -60);
  int ch = play_adx(-1, ADX_KZR_BGM01);
  set_adx_volume(ch, 0.5f);
  // The channel volume follows a different curve from calc_adx_volume: 0.5 is -200 here, not -60,
  // and zero is -999.
  EXPECT_EQ(out_vol(ch), -200);
  set_adx_volume(ch, 0.0f);
  EXPECT_EQ(out_vol(ch), -999);
}

TEST_F(Streams, PauseHoldsTheStreamAndToggles) {
  int ch = play_adx(-1, ADX_KZR_BGM01);
  frame();
  EXPECT_EQ(pause_adx(ch, 1), ch);
  int32_t before = 0, after = 0, rate;
  frame();
  ADXT_GetTime(get_adx_work(ch)->adxt, &before, &rate);
  frame();
  ADXT_GetTime(get_adx_work(ch)->adxt, &after, &rate);
  EXPECT_EQ(before, after);
  EXPECT_EQ(last_levels()[0], 0);
  // An argument of -1 toggles, so the paused stream runs again and its clock moves on.
  pause_adx(ch, -1);
  EXPECT_FALSE(get_adx_work(ch)->flag & ADX_FLAG_PAUSE);
  frame();
  ADXT_GetTime(get_adx_work(ch)->adxt, &after, &rate);
  EXPECT_GT(after, before);
}

TEST_F(Streams, MusicFrontEnds) {
  EXPECT_EQ(play_music_stream(ADX_KZR_BGM01), 1);
  EXPECT_EQ(get_music_stream_id(), ADX_KZR_BGM01);
  // The same track is already playing, so it carries on where it is and no second channel is
  // taken.
  EXPECT_EQ(continue_music_stream(ADX_KZR_BGM01), 1);
  EXPECT_EQ(get_adx_work(1)->flag, 0u);  // nothing restarted elsewhere
  // The id names the new track at once, although it starts silent and has yet to fade in.
  change_music_stream(ADX_KZR_ADV, 10, 0, 20, 0);
  EXPECT_EQ(get_music_stream_id(), ADX_KZR_ADV);
  EXPECT_EQ(out_vol(get_sound_work()->adx_channel), -999);
  set_music_stream_volume(2.0f);
  EXPECT_FLOAT_EQ(get_sound_work()->adx_volume, 1.0f);
  stop_music_stream(0);
  EXPECT_EQ(get_music_stream_id(), -1);
  set_sound_prohibit(true);
  EXPECT_EQ(play_music_stream(ADX_KZR_BGM01), 0);
  EXPECT_EQ(request_sound_voice(sndtest::kVoiceCode), 0);
}

TEST_F(Streams, AMissingFileEndsAOneShotChannel) {
  // The start still returns a channel, because the missing file is noticed later: one frame shows
  // the error status, and the next frees the channel.
  int ch = play_adx_oneshot(-1, ADX_KZR_BGM05);
  ASSERT_GE(ch, 0);
  frame();
  EXPECT_EQ(adx_get_stat(ch), ADXT_STAT_ERROR);
  frame();
  EXPECT_EQ(get_adx_id(ch), -1);
}

}  // namespace
