/*
 * Runs external programs through a replaceable runner. Queries go straight to the runner in use,
 * while setup commands first pass the network setup switch and do nothing when it is off. The real
 * runner forks and executes, either collecting output and exit status or leaving the child to
 * itself; the recording one notes the command lines and gives prepared answers.
 */
#include "platform/sysroot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/marker.h"

namespace platform {

namespace {

// The pointers lead into the strings of argv, which must outlive the result; the closing null is
// the end mark execv needs.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (const std::string& s : argv) v.push_back(const_cast<char*>(s.c_str()));
  v.push_back(nullptr);
  return v;
}

void close_from(int first) {
  for (int fd = first; fd < 1024; ++fd) ::close(fd);
}

class RealRunner : public CommandRunner {
 public:
  CommandResult run(const std::vector<std::string>& argv) override {
    CommandResult r;
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return r;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return r;
    std::vector<char*> args = c_argv(argv);
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(pipefd[0]);
      ::close(pipefd[1]);
      return r;
    }
    // dup2 does not copy the close-on-exec flag, so descriptor 1 stays open across execv.
    if (pid == 0) {
      ::dup2(pipefd[1], 1);
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::dup2(devnull, 2);
      }
      close_from(3);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(pipefd[1]);
    // The output is read to its end before waitpid, since a child facing a full pipe would block
    // while the parent waited for it. The end comes only once the parent's own write end is
    // closed, as above.
    char buf[512];
    for (;;) {
      ssize_t n = ::read(pipefd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Past 1 MiB the output is still read but dropped, so the child can finish. The size is
      // tested before the append, so the last piece may overshoot by up to 511 bytes.
      if (r.out.size() < (1u << 20)) r.out.append(buf, size_t(n));
    }
    ::close(pipefd[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.started = true;
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : -1;
    // 127 is what the child exits with when execv fails; a program that itself returns 127 is
    // reported the same way.
    if (r.exited && r.status == 127) r.started = false;
    return r;
  }
  bool spawn(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return false;
    std::vector<char*> args = c_argv(argv);
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close_from(0);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    // True means the fork worked; a failing execv in the child is not seen here.
    return true;
  }
};

RealRunner g_real;
CommandRunner* g_runner = nullptr;
int g_net_setting = -1;

}  // namespace

std::string sys_file(const char* abs_path) { return system_path(abs_path); }

CommandRunner& command_runner() { return g_runner ? *g_runner : g_real; }
void set_command_runner(CommandRunner* r) { g_runner = r; }

void set_net_setup_enabled(int on) { g_net_setting = on; }
bool is_net_setup_enabled() {
  // A negative setting leaves the choice to the environment, where just the exact text "1" enables
  // setup.
  if (g_net_setting >= 0) return g_net_setting != 0;
  const char* e = std::getenv("KZR_NET_SETUP");
  return e && std::strcmp(e, "1") == 0;
}

CommandResult run_query(const std::vector<std::string>& argv) { return command_runner().run(argv); }

CommandResult run_setup(const std::vector<std::string>& argv) {
  if (!is_net_setup_enabled()) return CommandResult();
  return command_runner().run(argv);
}

bool spawn_setup(const std::vector<std::string>& argv) {
  if (!is_net_setup_enabled()) return false;
  return command_runner().spawn(argv);
}

void RecordingRunner::answer(const std::string& program, const std::string& arg1, int status,
                             const std::string& out) {
  CommandResult r;
  r.started = true;
  // A negative status stands for a program that did not exit normally.
  r.exited = status >= 0;
  r.status = status;
  r.out = out;
  answers.push_back({program, arg1, r});
}

CommandResult RecordingRunner::run(const std::vector<std::string>& argv) {
  ran.push_back(argv);
  // The first match wins, so a specific answer must be added before one with an empty arg1, which
  // fits whatever arguments follow the program.
  for (const Answer& a : answers) {
    if (argv.empty() || a.program != argv[0]) continue;
    if (!a.arg1.empty() && (argv.size() < 2 || argv[1] != a.arg1)) continue;
    return a.result;
  }
  CommandResult ok;
  ok.started = ok.exited = true;
  ok.status = 0;
  return ok;
}

bool RecordingRunner::spawn(const std::vector<std::string>& argv) {
  spawned.push_back(argv);
  return spawn_ok;
}

}  // namespace platform
