// Placeholder sound data, all synthesized: the two cue sheets, the sound
// names, music and voice streams and one short movie per movie name.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "fixtures/namedb_builder.h"
#include "fixtures/sound_builder.h"
#include "mkrom.h"
#include "sound/movie.h"
#include "sound/stream.h"

namespace {

constexpr int kSeCues = 282;    // sheet 1: cues 0..281 (280, 281: the how-to-play title's sounds)
constexpr int kIcsFirst = 300;  // sheet 0: engine loops 300..302
constexpr int kIcsCount = 3;
constexpr int kEffectRate = 22050;
constexpr int kBurstHum = 0x83;  // sheet 1: the burst missiles' looping hum
constexpr int kCannonLoop = 0x0E;  // sheet 1: the cannon's loop while the gun fires
// Sheet 1: the player's held cues: the KALDER loop and mode sound, the
// low-vital and chaser alarms, the crash's fall and the chaser's gun.
constexpr int kPlayerLoops[] = {0x70, 0xB8, 0x6B, 0x6C, 0x9E, 0x7A, 0xD0, 0x117};

bool is_loop(int i) {
  if (i == kBurstHum || i == kCannonLoop) return true;
  for (int c : kPlayerLoops)
    if (c == i) return true;
  return false;
}
constexpr int kStreamRate = 16000;
constexpr int kVoiceRate = 11025;
// The maker logo's movie runs past the board ids' window (7.75 to 10.75 s).
constexpr int kLogoMovie = 2;
constexpr double kLogoSeconds = 12.0;

std::vector<int16_t> effect(int i) {
  double len = 0.15 + 0.05 * (i % 6);
  switch (i % 3) {
    case 0: {
      auto v = fixtures::synth_tone(220.0 + 37.0 * (i % 40), len, kEffectRate, 9000);
      for (size_t k = 0; k < v.size(); ++k) v[k] = int16_t(v[k] * (1.0 - double(k) / double(v.size())));
      return v;
    }
    case 1:
      return fixtures::synth_noise(len, kEffectRate, 9000, uint32_t(i + 1));
    default:
      return fixtures::synth_sweep(1500.0 - 10.0 * (i % 50), 200.0, len, kEffectRate, 9000);
  }
}

bool write_cue_sheets(const std::string& rom) {
  std::vector<fixtures::DbEntry> names;
  std::vector<fixtures::CsbCue> se(kSeCues);
  char name[32];
  for (int i = 0; i < kSeCues; ++i) {
    se[size_t(i)].coding = fixtures::CsbCue::kAdx;
    se[size_t(i)].rate = kEffectRate;
    se[size_t(i)].pcm = effect(i);
    if (is_loop(i)) {
      se[size_t(i)].loop = true;
      se[size_t(i)].loop_end = uint32_t(se[size_t(i)].pcm.size());
    }
    std::snprintf(name, sizeof name, "SE_%03d", i);
    names.push_back({name, 0x10000 | i});
  }
  std::vector<fixtures::CsbCue> ics(kIcsFirst + kIcsCount);
  for (int i = 0; i < kIcsCount; ++i) {
    fixtures::CsbCue& c = ics[size_t(kIcsFirst + i)];
    c.coding = fixtures::CsbCue::kAdx;
    c.rate = kEffectRate;
    // An engine hum whose pitch follows the interactive control value.
    auto a = fixtures::synth_tone(110.0 + 20 * i, 0.5, kEffectRate, 6000);
    auto b = fixtures::synth_noise(0.5, kEffectRate, 1500, uint32_t(77 + i));
    c.pcm.resize(a.size());
    for (size_t k = 0; k < a.size(); ++k) c.pcm[k] = int16_t(a[k] + b[k] * (k % 64 < 32 ? 1 : 0));
    c.loop = true;
    c.loop_start = 0;
    c.loop_end = uint32_t(c.pcm.size());
    c.ics_range = 255;
    c.pitch_lo = -600;
    c.pitch_hi = 900;
    c.vol_lo = 600;
    c.vol_hi = 1000;
    std::snprintf(name, sizeof name, "ICS_%03d", kIcsFirst + i);
    names.push_back({name, kIcsFirst + i});
  }
  return fixtures::write_bytes(rom + "/KZR_SE.csb", fixtures::build_csb(se)) &&
         fixtures::write_bytes(rom + "/KZR_ICS.csb", fixtures::build_csb(ics)) &&
         fixtures::add_namedb_names(rom + "/snddb.bin", names);
}

// Two seconds of a chord, looped by the stream header.
std::vector<uint8_t> music(int index, double seconds) {
  double root = 110.0 * std::pow(2.0, (index % 12) / 12.0);
  int n = int(seconds * kStreamRate);
  std::vector<int16_t> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    double t = double(k) / kStreamRate;
    double beat = 0.6 + 0.4 * std::cos(2 * M_PI * 2 * t);
    l[size_t(k)] =
        int16_t(3000 * beat * (std::sin(2 * M_PI * root * t) + std::sin(2 * M_PI * root * 1.25 * t)));
    r[size_t(k)] =
        int16_t(3000 * beat * (std::sin(2 * M_PI * root * t) + std::sin(2 * M_PI * root * 1.5 * t)));
  }
  return fixtures::build_adx(fixtures::interleave(l, r), 2, kStreamRate, 0, uint32_t(n));
}

bool write_streams(const std::string& rom) {
  std::string adx = rom + "/adx";
  ::mkdir(adx.c_str(), 0755);
  ::mkdir((adx + "/voice").c_str(), 0755);
  for (int i = 0; i < ADX_MAX; ++i) {
    std::string path = adx + "/" + adx_name_table[i];
    bool ok = i == AIX_Surround
                  ? fixtures::write_bytes(path, fixtures::build_aix({music(i, 2.0), music(i + 5, 2.0)}))
                  : fixtures::write_bytes(path, music(i, 2.0));
    if (!ok) return false;
  }
  const u32* codes = nullptr;
  int count = get_voice_code_list(&codes);
  for (int i = 0; i < count; ++i) {
    char name[16];
    get_voice_code_str(int(codes[i]), name, sizeof name);
    // A short two-tone chirp, different for every voice.
    double f = 300.0 + 5.0 * (codes[i] & 0xFF) + 40.0 * ((codes[i] >> 16) & 0xF);
    auto v = fixtures::synth_sweep(f, f * 1.5, 0.3, kVoiceRate, 7000);
    if (!fixtures::write_bytes(adx + "/voice/" + name + ".adx", fixtures::build_adx(v, 1, kVoiceRate)))
      return false;
  }
  return true;
}

bool write_movies(const std::string& rom) {
  std::string dir = rom + "/movie";
  ::mkdir(dir.c_str(), 0755);
  for (int i = 0; i < MOVIE_MAX; ++i)
    if (!fixtures::write_movie(dir + "/" + movie_filename[i] + ".sfd", 320, 240, i == kLogoMovie ? kLogoSeconds : 2.0,
                                 330.0 + 110.0 * i))
      return false;
  return true;
}

bool write_sound(const std::string& root) {
  std::string rom = root + "/rom";
  return write_cue_sheets(rom) && write_streams(rom) && write_movies(rom);
}

}  // namespace

MKROM_STEP(40, sound, write_sound);
