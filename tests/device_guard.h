// No test binary opens the machine's own devices: the binary's open calls are
// watched, and an open of one of the board's devices of the machine
// ("/dev/lbb", "/dev/i2c...", "/dev/tts...", by its path with "." and ".."
// resolved), rather than of one under the system root (own_root.cpp), is
// refused with EACCES, printed at once and fails the binary once its tests
// have run.
#pragma once
#include <string>
#include <vector>

namespace fixtures {

// The paths of the opens refused since the last call (the first 16), which
// are then no longer held against the binary (the guard's own test).
std::vector<std::string> take_refused_device_opens();

}  // namespace fixtures
