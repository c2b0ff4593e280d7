// The attract's recorded flights: "smpdat1.bin" for the how-to-play
// presentation (55 s) and one file per demo-flight row (30 s), each a stick
// sweep with gun bursts and missiles, a little different per file.
#include <cmath>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/replay_builder.h"
#include "mkrom.h"

namespace {

constexpr int kFps = 60;
constexpr uint32_t kRawGun = 0x200, kRawMissile = 0x400;  // raw bits of the gun and missile buttons
const int kDemoFiles[] = {100, 101, 103, 107, 109, 115};

fixtures::ReplayBuilder recorded_flight(int seconds, int seed) {
  fixtures::ReplayBuilder b;
  // A few frames past the step's end so the replay never runs dry inside it.
  const int frames = (seconds + 2) * kFps;
  for (int f = 0; f < frames; ++f) {
    const float t = float(f) / kFps;
    const float x = 0.8f * std::sin(t * (0.7f + 0.05f * float(seed % 5)) + float(seed));
    const float y = 0.4f * std::sin(t * 0.45f + float(seed) * 0.5f);
    uint32_t sw = 0;
    if ((f + seed * 17) % 120 < 45) sw |= kRawGun;            // bursts of three quarters of a second
    if ((f + seed * 31) % 240 < 3) sw |= kRawMissile;          // a missile every four seconds
    b.frame(sw, x, y, 0.2f + 0.3f * std::sin(t * 0.2f));
  }
  return b;
}

bool write_adv_replays(const std::string& root) {
  const std::string rom = root + "/rom/";
  if (!fixtures::write_file(rom + fixtures::replay_file_name(1), recorded_flight(55, 1).bytes())) return false;
  for (int no : kDemoFiles)
    if (!fixtures::write_file(rom + fixtures::replay_file_name(no), recorded_flight(30, no).bytes())) return false;
  return true;
}

}  // namespace

MKROM_STEP(62, adv_replays, write_adv_replays);
