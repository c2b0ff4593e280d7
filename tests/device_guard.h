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

// The refusals a test makes on purpose (the guard's own test): those made
// while one lives are its own and are not held against the binary; every
// other one, made before it or after, still fails the binary. One at a time.
class OwnDeviceRefusals {
 public:
  OwnDeviceRefusals();
  ~OwnDeviceRefusals();
  OwnDeviceRefusals(const OwnDeviceRefusals&) = delete;
  OwnDeviceRefusals& operator=(const OwnDeviceRefusals&) = delete;
  // The paths refused since the making or the last take (the first 16).
  std::vector<std::string> take();
};

}  // namespace fixtures
