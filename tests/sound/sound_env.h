// A data root with small sound files and the sound module on the capture
// sink, for the sound tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"
#include "fixtures/sound_builder.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/stream.h"

namespace sndtest {

constexpr int kDc = 10000;              // level of the test cues
constexpr int kCueFrames = 12000;       // 0.25 s at 48 kHz
constexpr int kFrameSamples = 800;      // one 60 Hz frame at 48 kHz
constexpr int kRealCues = 31;           // cues 0..30 of the effect sheet hold sound
constexpr int kVoiceCode = 0x4D024312;  // M02C018

inline int code(int cue) { return 0x10000 | cue; }

// Writes the data set under `root`.
inline void write_sound_data(const std::string& root) {
  std::string rom = root + "/rom";
  (void)std::system(("mkdir -p '" + rom + "/adx/voice'").c_str());
  std::vector<fixtures::CsbCue> se(280);
  for (int i = 0; i < kRealCues; ++i) {
    se[i].coding = fixtures::CsbCue::kPcm16;
    se[i].pcm = fixtures::synth_dc(kDc, kCueFrames);
  }
  fixtures::write_bytes(rom + "/KZR_SE.csb", fixtures::build_csb(se));
  std::vector<fixtures::CsbCue> ics(1);
  ics[0].coding = fixtures::CsbCue::kPcm16;
  ics[0].pcm = fixtures::synth_dc(kDc, 4800);
  ics[0].loop = true;
  ics[0].loop_end = 4800;
  fixtures::write_bytes(rom + "/KZR_ICS.csb", fixtures::build_csb(ics));
  fixtures::write_namedb(rom + "/snddb.bin", {{"SE_026", code(26)}, {"SE_012", code(12)}},
                         fixtures::DbForm::kDictionary);
  // Stereo music (left 8000, right 4000, 1 s), mono music, a voice.
  auto l = fixtures::synth_dc(8000, 48000), r = fixtures::synth_dc(4000, 48000);
  fixtures::write_bytes(rom + "/adx/KZR_BGM01.adx",
                        fixtures::build_adx(fixtures::interleave(l, r), 2, 48000));
  fixtures::write_bytes(rom + "/adx/KZR_ADV.adx",
                        fixtures::build_adx(fixtures::synth_dc(8000, 24000), 1, 48000));
  fixtures::write_bytes(rom + "/adx/voice/M02C018.adx",
                        fixtures::build_adx(fixtures::synth_dc(6000, 24000), 1, 48000));
  auto front = fixtures::build_adx(fixtures::interleave(l, l), 2, 48000);
  auto rear = fixtures::build_adx(fixtures::interleave(r, r), 2, 48000);
  fixtures::write_bytes(rom + "/adx/Surround.aix", fixtures::build_aix({front, rear}));
}

class SoundEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("sound");
    ASSERT_FALSE(dir_.empty());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    write_sound_data(dir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    init_config();
    set_audio_4ch(true);
    init_heap_manager();
    init_file_manager();
    init_system_work();
    wav_ = dir_ + "/out.wav";
    platform::audio::use_capture(wav_.c_str(), 0);
    init_sound();
  }
  void TearDown() override {
    dest_sound();
    platform::audio::use_capture(nullptr, 0);
    dest_system_work();
    // The heap stays up, as a process has it once anything allocated: a
    // closed heap refuses every block to the tests after this one.
    init_config();
    if (!old_cwd_.empty()) (void)chdir(old_cwd_.c_str());
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  static void set_audio_4ch(bool four) {
    GameConfig g;
    get_game_config(&g);
    g.audio = four ? 0 : 1;
    set_game_config(&g);
  }

  // One sound task run, then one frame of output.
  void frame(int samples = kFrameSamples) {
    ctrl_sound_task(nullptr);
    platform::audio::capture_render(samples);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) frame();
  }

  // The capture so far; `from` frames skipped.
  fixtures::Wav capture() {
    fixtures::Wav w;
    EXPECT_TRUE(fixtures::read_wav(wav_, &w));
    return w;
  }
  // The last output frame of the capture, speaker by speaker.
  std::array<int, 4> last_levels() {
    fixtures::Wav w = capture();
    std::array<int, 4> v{};
    if (w.frames() == 0) return v;
    for (int s = 0; s < 4; ++s) v[s] = w.at(w.frames() - 1, s);
    return v;
  }

  std::string dir_, old_cwd_, wav_;
};

}  // namespace sndtest
