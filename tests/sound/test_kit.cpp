// The kit layer: ADX coding, stream and cue players, the cue-sheet heap and
// the capture sink.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fixtures/bytes.h"
#include "fixtures/sound_builder.h"
#include "platform/adxcodec.h"
#include "platform/adxt.h"
#include "platform/audio.h"
#include "platform/criaudio.h"

namespace {

namespace adx = platform::adx;

// Measures the loss of the encode and decode round trip as a signal-to-noise ratio over both
// channels. A low tone and noise share the file, so a mix-up between the channels' blocks or
// predictors would ruin the ratio.
TEST(AdxCodec, EncodedSamplesDecodeCloseToTheSource) {
  auto src = fixtures::interleave(fixtures::synth_sweep(100, 4000, 0.5, 32000, 12000),
                                  fixtures::synth_noise(0.5, 32000, 6000, 7));
  auto file = fixtures::build_adx(src, 2, 32000);
  adx::Header h;
  ASSERT_TRUE(adx::parse_header(file.data(), file.size(), &h, true));
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.rate, 32000u);
  // The header counts samples per channel, while src holds both channels interleaved, hence the
  // half.
  EXPECT_EQ(h.samples, src.size() / 2);
  int c1, c2;
  adx::coefficients(h.cutoff, int(h.rate), &c1, &c2);
  // Prediction runs on from one block to the next within a channel, so each channel needs its own
  // predictor, kept across the whole loop.
  adx::Predictor p[2];
  double err = 0, sig = 0;
  const uint8_t* d = file.data() + h.data_offset;
  int16_t out[32];
  // Blocks alternate left and right, 18 bytes for 32 samples of one channel. The pointer d moves
  // on in the inner loop, so block b of channel c sits at (b * 2 + c) * 18 from the start of the
  // data.
  for (uint32_t b = 0; b * 32 < h.samples; ++b)
    for (int c = 0; c < 2; ++c, d += 18) {
      adx::decode_block(d, &p[c], c1, c2, out);
      // The second condition leaves out the padding of a last block that is not full; without it
      // the read from src would run past its end.
      for (int i = 0; i < 32 && b * 32 + i < h.samples; ++i) {
        double s = src[(b * 32 + i) * 2 + c];
        err += (out[i] - s) * (out[i] - s);
        sig += s * s;
      }
    }
  // 20 dB means that the summed squared error stays below a hundredth of the summed squared
  // signal.
  EXPECT_GT(10 * std::log10(sig / err), 20.0);  // signal to noise above 20 dB
}

// Our blocks decode the same through libavcodec's ADX decoder.
TEST(AdxCodec, BlocksMatchAnIndependentDecoder) {
  auto src = fixtures::synth_sweep(200, 3000, 0.2, 44100, 15000);
  auto file = fixtures::build_adx(src, 1, 44100);
  adx::Header h;
  ASSERT_TRUE(adx::parse_header(file.data(), file.size(), &h, true));
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_ADX);
  ASSERT_NE(codec, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // The first 24 header bytes give the decoder its coding and predictor.
  ctx->extradata = static_cast<uint8_t*>(av_mallocz(24 + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, file.data(), 24);
  // The size leaves out the zeroed padding, which libavcodec wants allocated behind the data but
  // not counted. The context owns this buffer, and avcodec_free_context releases it.
  ctx->extradata_size = 24;
  ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frm = av_frame_alloc();
  std::vector<int16_t> theirs;
  // Rounds up to whole blocks: 8,820 samples, for example, take (8820 + 31) / 32 = 276 blocks,
  // which decode to 8,832 samples.
  size_t blocks = (h.samples + 31) / 32;
  ASSERT_EQ(av_new_packet(pkt, int(blocks * 18)), 0);
  std::memcpy(pkt->data, file.data() + h.data_offset, blocks * 18);
  ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
  // One packet carries the whole stream. The loop ends when the decoder has no more frames to give
  // for it; with a single channel, the first data plane holds all the samples.
  while (avcodec_receive_frame(ctx, frm) == 0) {
    const int16_t* s = reinterpret_cast<const int16_t*>(frm->data[0]);
    theirs.insert(theirs.end(), s, s + frm->nb_samples);
  }
  int c1, c2;
  adx::coefficients(h.cutoff, int(h.rate), &c1, &c2);
  adx::Predictor p;
  std::vector<int16_t> ours(blocks * 32);
  for (size_t b = 0; b < blocks; ++b)
    adx::decode_block(file.data() + h.data_offset + b * 18, &p, c1, c2, &ours[b * 32]);
  // Checked before the comparison so that theirs[i] stays in range. Both sides may hold padding
  // from the last block, so the comparison stops at the header's sample count, and it asks for
  // equality to the bit.
  ASSERT_GE(theirs.size(), size_t(h.samples));
  for (size_t i = 0; i < h.samples; ++i) ASSERT_EQ(ours[i], theirs[i]) << i;
  av_packet_free(&pkt);
  av_frame_free(&frm);
  avcodec_free_context(&ctx);
}

// Builds one header image and patches the version and a loop into copies of it. The numbers are
// big-endian: 0xAC44 is the rate of 44100, and the bytes 0, 1, 0, 0 are 65536 samples.
TEST(AdxHeader, FieldsAndLoopPlacementByVersion) {
  uint8_t b[64] = {0x80, 0x00, 0x00, 60, 3, 18, 4, 2, 0, 0, 0xAC, 0x44, 0, 1, 0, 0, 0x01, 0xF4, 3, 0};
  struct {
    uint8_t version;
    // Where the loop fields begin: versions 3 and 6 have them at byte 20, version 4 twelve bytes
    // later.
    int loop_at;
    int fmt;
  } cases[] = {{3, 20, 1}, {4, 32, 1}, {6, 20, 2}};
  for (auto& c : cases) {
    uint8_t h[64];
    std::memcpy(h, b, sizeof h);
    h[18] = c.version;
    // Each patch sets the low byte of a four-byte big-endian field, the rest being zero in the
    // base image. The furthest write is 32 + 19 = 51, inside the 64 bytes.
    h[c.loop_at + 3] = 1;      // one loop
    h[c.loop_at + 11] = 0x20;  // start sample 32
    h[c.loop_at + 19] = 0x40;  // end sample 64
    ADXHINFO info;
    ASSERT_EQ(ADXT_GetHdrInfo(h, sizeof h, &info), 0);
    EXPECT_EQ(info.fmt, c.fmt);
    EXPECT_EQ(info.sfreq, 44100);
    EXPECT_EQ(info.nch, 2);
    EXPECT_EQ(info.bps, 4);
    EXPECT_EQ(info.nsmpl, 65536);
    EXPECT_EQ(info.lptype, 1);
    EXPECT_EQ(info.lpstart, 32) << int(c.version);
    EXPECT_EQ(info.lpend, 64);
  }
  // Four refusals, each from a single cause: a wrong first byte, a header length too small for the
  // fields, a buffer cut to 10 bytes, and no buffer.
  ADXHINFO info;
  uint8_t bad[64];
  std::memcpy(bad, b, sizeof bad);
  bad[0] = 0x81;
  EXPECT_EQ(ADXT_GetHdrInfo(bad, sizeof bad, &info), -1);
  std::memcpy(bad, b, sizeof bad);
  bad[3] = 10;  // header length too short
  EXPECT_EQ(ADXT_GetHdrInfo(bad, sizeof bad, &info), -1);
  EXPECT_EQ(ADXT_GetHdrInfo(b, 10, &info), -1);
  EXPECT_EQ(ADXT_GetHdrInfo(nullptr, 64, &info), -1);
}

TEST(CriHeap, AllocatesFreesAndCoalesces) {
  std::vector<uint8_t> block(4096);
  CriHeap h = criHeap_Create(block.data(), block.size());
  ASSERT_NE(h, nullptr);
  // The baseline is taken from the fresh heap instead of the block's 4096 bytes, so the test does
  // not depend on what the heap keeps for itself.
  size_t whole = criHeap_GetFreeSize(h);
  void* a = criHeap_Alloc(h, 1000);
  void* b = criHeap_Alloc(h, 1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  // With two blocks of 1000 taken from 4096 bytes this cannot fit, and the heap answers with null.
  EXPECT_EQ(criHeap_Alloc(h, 4096), nullptr);
  criHeap_Free(h, a);
  criHeap_Free(h, a);  // ignored
  criHeap_Free(h, b);
  // Equality also covers the repeated free above: had it counted a second time, the free size
  // would exceed the baseline.
  EXPECT_EQ(criHeap_GetFreeSize(h), whole);
  EXPECT_EQ(criHeap_Create(block.data(), 16), nullptr);
  criHeap_Destroy(h);
}

// Loads a good image first, then copies of it with one byte changed, so each refusal can be put
// down to that byte.
TEST(CueSheet, BadImagesAreRefused) {
  std::vector<uint8_t> block(1 << 20);
  CriHeap heap = criHeap_Create(block.data(), block.size());
  CriAuInitializeParameter prm;
  criAu_SetupInitializeParameter_TOLVARDEN(&prm, 0, 0, heap, 1);
  ASSERT_TRUE(criAu_Initialize(&prm));
  std::vector<fixtures::CsbCue> cues(2);
  cues[1].coding = fixtures::CsbCue::kPcm16;
  cues[1].pcm = fixtures::synth_dc(100, 64);
  auto good = fixtures::build_csb(cues);
  CriAuCueSheet sheet = criAuCueSheet_Create();
  EXPECT_TRUE(criAuCueSheet_StartLoadMemory(sheet, good.data(), good.size()));
  EXPECT_EQ(criAuCueSheet_GetNumCues(sheet), 2);
  struct {
    const char* what;
    size_t at;
    uint8_t value;
  } faults[] = {
      {"magic", 0, 'X'},          {"version", 4, 2},    {"size", 8, 0xFF},   {"count", 13, 0x10},
      {"data offset", 72, 0xF0},  {"coding", 80, 9},    {"channels", 81, 3}, {"rate", 86, 0x10},
      {"sample count", 89, 0x40}, {"loop flag", 82, 1},
  };
  for (auto& f : faults) {
    auto bad = good;
    bad[f.at] = f.value;
    EXPECT_FALSE(criAuCueSheet_StartLoadMemory(sheet, bad.data(), bad.size())) << f.what;
    // A refused load also empties the sheet: after the first fault the two cues of the good image
    // are gone.
    EXPECT_EQ(criAuCueSheet_GetNumCues(sheet), 0) << f.what;
  }
  EXPECT_FALSE(criAuCueSheet_StartLoadMemory(sheet, good.data(), 20));
  // A cue the sheet does not hold ends at once.
  CriAuPlayer p = criAuPly_Create();
  // Index 1 was a valid cue of the good image, but the loads since then were refused, so the sheet
  // has nothing to play.
  criAuPly_PlayCue(p, sheet, 1);
  EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYEND);
  criAuPly_Destroy(p);
  criAuCueSheet_Destroy(sheet);
  criAu_Finalize();
  // The heap goes last, since the library was initialised with it, and the vector behind it
  // outlives them all.
  criHeap_Destroy(heap);
}

TEST(Panpot, EqualPowerOverTheFourSpeakers) {
  struct {
    float lr, fb, fl, fr, rl, rr;
  } cases[] = {
      {0, 0, 0.5f, 0.5f, 0.5f, 0.5f},         {-1, -1, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 1},
      {1, 0, 0, 0.70710677f, 0, 0.70710677f}, {5, -9, 0, 1, 0, 0},  // clamped
  };
  for (auto& c : cases) {
    float o[4];
    criAu_Calculate3DPanpot(c.lr, c.fb, o);
    EXPECT_NEAR(o[0], c.fl, 1e-5);
    EXPECT_NEAR(o[1], c.fr, 1e-5);
    EXPECT_NEAR(o[2], c.rl, 1e-5);
    EXPECT_NEAR(o[3], c.rr, 1e-5);
  }
}

// Gives each test its own directory and a capture file as the output. Sound advances as a test
// calls capture_render, so positions and endings can be checked by frame number without waiting on
// a clock.
class KitCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("kit");
    wav_ = dir_ + "/out.wav";
    // The sink is chosen before the sound setup, as without one the output would be a device.
    // TearDown undoes the steps in reverse and removes the directory last.
    platform::audio::use_capture(wav_.c_str(), 0);
    ASSERT_TRUE(ADXLINUX_SetupSound());
  }
  void TearDown() override {
    ADXLINUX_ShutdownSound();
    platform::audio::use_capture(nullptr, 0);
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Reads the file afresh on each call, so a test sees what has been rendered up to then.
  fixtures::Wav wav() {
    fixtures::Wav w;
    EXPECT_TRUE(fixtures::read_wav(wav_, &w));
    return w;
  }
  std::string dir_, wav_;
};

TEST_F(KitCapture, TheCaptureIsAFourChannelWavOfExactlyTheRenderedFrames) {
  EXPECT_EQ(platform::audio::capture_render(1000), 1000);
  fixtures::Wav w = wav();
  EXPECT_EQ(w.channels, 4);
  EXPECT_EQ(w.rate, 48000);
  EXPECT_EQ(w.frames(), 1000u);
  for (int16_t s : w.samples) ASSERT_EQ(s, 0);
  EXPECT_TRUE(platform::audio::output_silent());
}

TEST_F(KitCapture, AStreamPlaysAtItsOutputAndSendLevelsAndEndsOnTime) {
  std::string path = dir_ + "/s.adx";
  // 24 kHz: the mixer resamples to 48 kHz.
  ASSERT_TRUE(fixtures::write_bytes(
      path,
      fixtures::build_adx(
          fixtures::interleave(fixtures::synth_dc(8000, 2400), fixtures::synth_dc(-4000, 2400)), 2, 24000)));
  alignas(16) static uint8_t work[ADXT_WORK_SIZE];
  // A work area of 100 bytes is too small for a player, and creation fails with null.
  EXPECT_EQ(ADXT_Create(2, work, 100), nullptr);
  ADXT t = ADXT_Create(2, work, sizeof work);
  ASSERT_NE(t, nullptr);
  ADXT_SetOutVol(t, -60);                // half amplitude
  ADXT_SetSendSpeakerLevel(t, 1, 3, 0);  // right also to the rear right
  ADXT_StartFname(t, path.c_str());
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYING);
  EXPECT_EQ(ADXT_GetNumSmpl(t), 2400);
  platform::audio::capture_render(6000);
  fixtures::Wav w = wav();
  // Volume is in tenths of a decibel: -60 is -6 dB, and 10^(-0.3) is about 0.501, so 8000 comes
  // out near 4010 and -4000 near -2005.
  double g = std::pow(10.0, -60 / 200.0);
  // ADPCM keeps a constant level within a fraction of a percent.
  EXPECT_NEAR(w.at(1000, 0), 8000 * g, 30);
  EXPECT_NEAR(w.at(1000, 1), -4000 * g, 15);
  EXPECT_EQ(w.at(1000, 2), 0);
  EXPECT_NEAR(w.at(1000, 3), -4000 * g, 15);
  // 2,400 samples at 24 kHz last 4,800 output frames.
  EXPECT_NE(w.at(4790, 0), 0);
  EXPECT_EQ(w.at(4810, 0), 0);
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYEND);
  int32_t n, rate;
  ADXT_GetTime(t, &n, &rate);
  EXPECT_EQ(rate, 24000);
  // The time is counted in the stream's own samples at its own rate, not in the 4,800 output
  // frames it filled.
  EXPECT_EQ(n, 2400);
  ADXT_Destroy(t);
}

TEST_F(KitCapture, AHeaderLoopKeepsAStreamPlaying) {
  std::string path = dir_ + "/l.adx";
  ASSERT_TRUE(fixtures::write_bytes(
      path, fixtures::build_adx(fixtures::synth_tone(1000, 0.05, 48000, 9000), 1, 48000, 0, 2400)));
  alignas(16) static uint8_t work[ADXT_WORK_SIZE];
  ADXT t = ADXT_Create(2, work, sizeof work);
  ADXT_StartFname(t, path.c_str());
  // 48,000 frames are 20 passes of the 2,400-sample loop, so without the loop the stream would
  // have ended long before.
  platform::audio::capture_render(48000);
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYING);
  // The tone has a period of 48 frames, and the step of 97 is two periods and one frame, so the
  // checks walk through the wave instead of meeting the same phase again.
  fixtures::Wav w = wav();
  // The second pass repeats the first.
  for (int i = 0; i < 2400; i += 97) ASSERT_EQ(w.at(i, 0), w.at(i + 2400, 0)) << i;
  ADXT_Destroy(t);
}

TEST_F(KitCapture, AMissingOrForeignFileReportsAnError) {
  alignas(16) static uint8_t work[ADXT_WORK_SIZE];
  ADXT t = ADXT_Create(2, work, sizeof work);
  ADXT_StartFname(t, (dir_ + "/none.adx").c_str());
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_ERROR);
  std::string bad = dir_ + "/bad.adx";
  // The first byte, 0x80, is the one an ADX header begins with, so the refusal has to come from
  // the bytes after it.
  fixtures::write_bytes(bad, std::vector<uint8_t>(100, 0x80));
  ADXT_StartFname(t, bad.c_str());
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_ERROR);
  ADXT_Destroy(t);
}

// An empty queue and the end of a stream are different states here: running dry leaves the player
// playing, and it ends once adxt_feed_end has been called and the output rendered again.
TEST_F(KitCapture, FeedPlayersPlayQueuedPcmAndEndWhenTold) {
  alignas(16) static uint8_t work[ADXT_WORK_SIZE];
  ADXT t = ADXT_Create(2, work, sizeof work);
  platform::adxt_feed_begin(t, 1, 48000);
  auto pcm = fixtures::synth_dc(1234, 500);
  EXPECT_EQ(platform::adxt_feed(t, pcm.data(), 500), 500);
  platform::audio::capture_render(800);  // starved after 500: silence, not the end
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYING);
  platform::adxt_feed_end(t);
  platform::audio::capture_render(10);
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYEND);
  fixtures::Wav w = wav();
  // Exact, unlike the ADX streams above: the PCM is not coded, is already at the output's 48 kHz
  // and plays at the default volume.
  EXPECT_EQ(w.at(498, 0), 1234);
  EXPECT_EQ(w.at(600, 0), 0);
  ADXT_Destroy(t);
}

}  // namespace

namespace {

// With no capture sink the output is a device; SDL's dummy driver stands for
// one here and keeps real-time pacing, so a stream cannot end early.
TEST(KitDevice, TheServerThreadPlaysAStreamAtRealTimePace) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string dir = fixtures::make_temp_dir("kitdev");
  std::string path = dir + "/s.adx";
  ASSERT_TRUE(fixtures::write_bytes(path, fixtures::build_adx(fixtures::synth_dc(1000, 19200), 1, 48000)));
  platform::audio::use_capture(nullptr, 0);
  ASSERT_TRUE(ADXLINUX_SetupSound());
  EXPECT_TRUE(platform::audio::output_silent());
  ADXM_SetupFramework();
  EXPECT_TRUE(platform::adxm_server_thread_running());
  alignas(16) static uint8_t work[ADXT_WORK_SIZE];
  ADXT t = ADXT_Create(2, work, sizeof work);
  auto t0 = std::chrono::steady_clock::now();
  ADXT_StartFname(t, path.c_str());
  // The test renders nothing itself and just polls; the ten-second limit keeps a stalled stream
  // from hanging the run, and the status check below then fails.
  while (ADXT_GetStat(t) == ADXT_STAT_PLAYING &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(ADXT_GetStat(t), ADXT_STAT_PLAYEND);
  // 0.4 s of sound, less the output's look-ahead.
  EXPECT_GT(secs, 0.25);
  ADXT_Destroy(t);
  // The server thread is stopped before the sound output it works with is shut down.
  ADXM_ShutdownFramework();
  EXPECT_FALSE(platform::adxm_server_thread_running());
  ADXLINUX_ShutdownSound();
  unsetenv("SDL_AUDIODRIVER");
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

// An exit() from anywhere while the server thread runs (an X error's
// default handler ends the game so) ends the process with its status: the
// thread is stopped before the statics it uses go, and nothing aborts.
TEST(KitDeviceDeathTest, AnExitWhileTheServerThreadRunsEndsWithItsStatus) {
  // The child starts afresh: forked from a process whose earlier tests left
  // threads running, it could wait for ever on a lock one of them held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The setup failures leave through _Exit with codes of their own, 10 and 11, which skips the
  // exit handlers and static destructors. The exit(3) under test does run them, with the thread
  // still going and no shutdown call made, so status 3 shows that they finished.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::audio::use_capture(nullptr, 0);
        if (!ADXLINUX_SetupSound()) std::_Exit(10);
        ADXM_SetupFramework();
        if (!platform::adxm_server_thread_running()) std::_Exit(11);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
