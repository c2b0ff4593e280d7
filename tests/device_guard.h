// Every test binary runs under a system root of its own and opens none of the
// machine's own devices.
//
// Started without KZR_SYSTEM_ROOT (by hand), a binary makes itself a root: a
// fresh temporary folder that goes when the process ends, which the game
// processes it starts inherit. A root the caller gives (scripts/test.sh's) is
// kept, and tests that move it (fixtures::TempSystemRoot) give it back.
//
// The binary's open calls are watched: an open of one of the board's devices
// of the machine ("/dev/lbb", "/dev/i2c...", "/dev/tts...", by its path with
// "." and ".." resolved), rather than of one under the root, is refused with
// EACCES, printed at once and fails the binary once its tests have run.
#pragma once
#include <string>
#include <vector>

namespace fixtures {

// The paths of the opens refused since the last call (the first 16), which
// are then no longer held against the binary (the guard's own test).
std::vector<std::string> take_refused_device_opens();

}  // namespace fixtures
