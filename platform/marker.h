// Stand-in for the cabinet's fixed file-system locations.
//
// The game leaves marker files for the boot system in "/tmp" and "/var/tmp",
// and opens the board's devices under "/dev" (platform/lbb, platform/smbus,
// the serial port). KZR_SYSTEM_ROOT (environment) moves that root, so tests
// and development runs touch neither the real directories nor the machine's
// devices.
#pragma once
#include <string>

namespace platform {

// The path of an absolute system path under the configured root.
std::string system_path(const char* abs_path);
// Creates an empty marker file: parent folders 0755, file 0644, never
// following a symlink. Returns false on failure.
bool create_marker(const char* abs_path);
// Removes a marker file; a missing file is no error.
bool remove_marker(const char* abs_path);
// mkdir -p with mode 0755.
bool make_dirs(const std::string& path);
// A board's device that a game with no system root (the cabinet) did not
// find at abs_path (errno `err`), whose stand-in `standin` takes its place:
// says so once (`*said` keeps it) on standard error. Under a root the
// stand-in is what the root is for (scripts/run.sh, the tests): nothing is
// said.
void say_standin(const char* abs_path, int err, const char* standin, bool* said);

}  // namespace platform
