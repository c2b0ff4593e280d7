// Mixing cost: 64 playing cues and 4 streams into the four speakers at
// 48 kHz, as a share of one core (target: under 5 %). The share is the
// mixing thread's CPU time per second of sound, so that other processes of
// a shared machine do not count.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "bench_target.h"
#include "fixtures/bytes.h"
#include "fixtures/sound_builder.h"
#include "platform/adxt.h"
#include "platform/audio.h"
#include "platform/criaudio.h"

namespace {

constexpr int kCues = 64;
constexpr int kStreams = 4;
// One iteration mixes 256 frames, about 5.3 ms of sound at 48 kHz.
constexpr int kChunk = 256;

// Owns everything the mixer plays. The destructor body runs before the members are freed, so the
// players, streams and library are shut down while heap_block and works still exist.
struct Scene {
  std::vector<uint8_t> heap_block = std::vector<uint8_t>(8 << 20);
  CriHeap heap = nullptr;
  CriAuCueSheet sheet = nullptr;
  std::vector<CriAuPlayer> players;
  std::vector<std::vector<uint8_t>> works;
  std::vector<ADXT> streams;
  std::string dir;

  Scene() {
    heap = criHeap_Create(heap_block.data(), heap_block.size());
    CriAuInitializeParameter prm;
    criAu_SetupInitializeParameter_TOLVARDEN(&prm, 0, 0, heap, 1);
    criAu_Initialize(&prm);
    // Looping cues of both codings at rates the mixer has to convert.
    std::vector<fixtures::CsbCue> cues(4);
    for (int i = 0; i < 4; ++i) {
      fixtures::CsbCue& c = cues[size_t(i)];
      // With the rate below, the four cues cover each coding at each rate: 0 is PCM at 22050, 1
      // ADX at 22050, 2 PCM at 44100 and 3 ADX at 44100.
      c.coding = i % 2 ? fixtures::CsbCue::kAdx : fixtures::CsbCue::kPcm16;
      c.rate = i < 2 ? 22050 : 44100;
      c.pcm = fixtures::synth_noise(1.0, c.rate, 8000, uint32_t(i + 1));
      c.loop = true;
      c.loop_end = uint32_t(c.pcm.size());
      c.ics_range = i == 3 ? 255 : 0;
      c.pitch_hi = 700;
    }
    auto image = fixtures::build_csb(cues);
    sheet = criAuCueSheet_Create();
    criAuCueSheet_StartLoadMemory(sheet, image.data(), image.size());
    float dry[8] = {0.8f, 0.7f, 0.5f, 0.4f, 0, 0, 0, 0};
    for (int i = 0; i < kCues; ++i) {
      CriAuPlayer p = criAuPly_Create();
      criAuPly_SetDrySendLevel(p, dry);
      // The 64 players share the four cues, 16 players to each.
      criAuPly_PlayCue(p, sheet, i % 4);
      criAuPly_SetControlIcs(p, 128);
      players.push_back(p);
    }
    dir = fixtures::make_temp_dir("bench_sound");
    auto l = fixtures::synth_sweep(100, 2000, 2.0, 44100, 9000);
    auto stream = fixtures::build_adx(fixtures::interleave(l, l), 2, 44100, 0, uint32_t(l.size()));
    fixtures::write_bytes(dir + "/s.adx", stream);
    for (int i = 0; i < kStreams; ++i) {
      // The 16 spare bytes let the start be rounded up to a multiple of 16, which moves it by at
      // most 15: an address ending in 0x8 moves up 8 bytes. When works grows, the inner vectors
      // are moved and keep their buffers, so pointers given to earlier streams stay valid.
      works.emplace_back(ADXT_WORK_SIZE + 16);
      void* w =
          reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(works.back().data()) + 15) & ~uintptr_t(15));
      ADXT t = ADXT_Create(2, w, ADXT_WORK_SIZE);
      ADXT_SetSendSpeakerLevel(t, 0, 2, -60);
      ADXT_StartFname(t, (dir + "/s.adx").c_str());
      streams.push_back(t);
    }
  }
  ~Scene() {
    for (ADXT t : streams) ADXT_Destroy(t);
    for (CriAuPlayer p : players) criAuPly_Destroy(p);
    criAuCueSheet_Destroy(sheet);
    criAu_Finalize();
    criHeap_Destroy(heap);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// Counts CPU time of the calling thread only, so both readings of a difference must come from the
// same thread.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_MixCuesAndStreams(benchmark::State& state) {
  Scene scene;
  std::vector<float> out(size_t(kChunk) * platform::audio::kSpeakers);
  int64_t frames = 0;
  // Read after the scene is built, which keeps the setup out of the share.
  const double t0 = thread_seconds();
  for (auto _ : state) {
    // Clearing the buffer and taking the lock fall inside the measured span and count towards the
    // share.
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard<std::recursive_mutex> lk(platform::audio::kit_mutex());
    platform::audio::mix(out.data(), kChunk);
    benchmark::DoNotOptimize(out.data());
    frames += kChunk;
  }
  // For example, 1000 iterations give 256,000 frames or 5.33 s of sound; 0.08 s spent on them is a
  // share of 1.5 %.
  const double spent = thread_seconds() - t0;
  state.SetItemsProcessed(frames);
  // Share of one core: seconds of mixing per second of sound.
  double share = frames ? spent / (double(frames) / platform::audio::kRate) * 100.0 : 0.0;
  // main's target looks this counter up by name; if the two differ, the target is reported as
  // FAILED.
  state.counters["core_share_pct"] = share;
  std::printf("mixing %d cues and %d streams at 48 kHz: %.2f %% of one core\n", kCues, kStreams, share);
  int playing = criAu_GetNumPlayingVoice_TOLVARDEN();
  state.counters["cues_playing"] = playing;
}
BENCHMARK(BM_MixCuesAndStreams)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The limit applies to the counter, not to the time per iteration. A run name that matches no
  // run is skipped as filtered out and does not fail the process.
  return bench::run_with_targets(argc, argv,
                                 {{"BM_MixCuesAndStreams", 5.0, "%", "core_share_pct"}});
}
