// Stand-in for the cabinet's system files and the shell commands that the
// board utilities run (sensor files, "/proc" entries, "lspci", the network
// set-up).
//
// System files are opened under the root of platform/marker
// (KZR_SYSTEM_ROOT), so tests redirect them. Commands are run from an
// argument vector by absolute path, never through a shell. Commands that
// reconfigure the machine run only when the operator setting turns the
// network set-up on (set_net_setup_enabled or KZR_NET_SETUP=1); otherwise they
// fail without running. Tests install a recording runner.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The path of a system file under the configured root.
std::string sys_file(const char* abs_path);

struct CommandResult {
  bool started = false;  // the program could be run
  bool exited = false;   // it ended normally (not by a signal)
  int status = -1;       // its exit status when exited
  std::string out;       // what it wrote on standard output
  bool ok() const { return started && exited && status == 0; }
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv (argv[0] an absolute path) and waits for it.
  virtual CommandResult run(const std::vector<std::string>& argv) = 0;
  // Starts argv in the background with every inherited descriptor closed;
  // false when it could not be started.
  virtual bool spawn(const std::vector<std::string>& argv) = 0;
};

// The runner in use (the real one unless a test installed another).
CommandRunner& command_runner();
void set_command_runner(CommandRunner* r);  // null restores the real one

// Runs a read-only query command.
CommandResult run_query(const std::vector<std::string>& argv);
// Runs a command that reconfigures the machine: refused (not started)
// unless the network set-up is enabled.
CommandResult run_setup(const std::vector<std::string>& argv);
bool spawn_setup(const std::vector<std::string>& argv);

void set_net_setup_enabled(int on);  // -1 back to the environment
bool is_net_setup_enabled();

// A runner that records every command and answers from a table (tests).
class RecordingRunner : public CommandRunner {
 public:
  struct Answer {
    std::string program;  // argv[0]
    std::string arg1;     // empty: any
    CommandResult result;
  };
  std::vector<std::vector<std::string>> ran;
  std::vector<std::vector<std::string>> spawned;
  std::vector<Answer> answers;
  bool spawn_ok = true;
  void answer(const std::string& program, const std::string& arg1, int status, const std::string& out);
  CommandResult run(const std::vector<std::string>& argv) override;
  bool spawn(const std::vector<std::string>& argv) override;
};

}  // namespace platform
