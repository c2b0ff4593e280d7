#include "device_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>

namespace {

// The machine's devices the game opens: the name itself or one under it
// ("/dev/i2c/0", and the kernel's "/dev/i2c-0").
const char* const kDevices[] = {"/dev/lbb", "/dev/i2c", "/dev/tts"};

constexpr size_t kPathMax = 1024;
constexpr int kKept = 16;
// The refusals held against the binary, and those a test makes on purpose
// while its OwnDeviceRefusals lives; of each the first kKept are kept (all
// are printed).
char g_refused[kKept][kPathMax];
std::atomic<int> g_refusals{0};
char g_own[kKept][kPathMax];
std::atomic<int> g_own_refusals{0};  // since the last take
std::atomic<bool> g_own_scope{false};

// The open calls below run in any thread and between fork and exec, so
// nothing here allocates or takes a lock.
bool add_path(char* out, size_t* len, const char* path) {
  for (const char* p = path; *p;) {
    while (*p == '/') ++p;
    const char* end = p;
    while (*end && *end != '/') ++end;
    const size_t n = size_t(end - p);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      while (*len > 0 && out[*len - 1] != '/') --*len;
      if (*len > 0) --*len;
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      if (*len + 1 + n >= kPathMax) return false;
      out[(*len)++] = '/';
      std::memcpy(out + *len, p, n);
      *len += n;
    }
    p = end;
  }
  out[*len] = 0;
  return true;
}

// The folder a relative path is opened from.
bool add_base(int dirfd, char* out, size_t* len) {
  char dir[kPathMax];
  if (dirfd == AT_FDCWD) return ::getcwd(dir, sizeof dir) && add_path(out, len, dir);
  char link[32] = "/proc/self/fd/";
  *std::to_chars(link + std::strlen(link), link + sizeof link - 1, dirfd).ptr = 0;
  const ssize_t got = ::readlink(link, dir, sizeof dir - 1);
  if (got < 0) return false;
  dir[got] = 0;
  return add_path(out, len, dir);
}

bool is_machine_device(const char* path) {
  for (const char* d : kDevices) {
    const size_t n = std::strlen(d);
    if (std::strncmp(path, d, n) == 0 && (path[n] == 0 || path[n] == '/' || path[n] == '-')) return true;
  }
  return false;
}

void say(const char* text) {
  const ssize_t written = ::write(2, text, std::strlen(text));
  (void)written;  // with no standard error there is nothing more to do
}

void note(const char* path) {
  const bool own = g_own_scope.load();
  const int i = (own ? g_own_refusals : g_refusals).fetch_add(1);
  if (i < kKept) std::memcpy((own ? g_own : g_refused)[i], path, std::strlen(path) + 1);
  say("device_guard: refused to open the machine's ");
  say(path);
  say("\n");
}

int guarded_open(int dirfd, const char* path, int flags, mode_t mode) {
  if (path) {
    char full[kPathMax];
    size_t len = 0;
    if ((path[0] == '/' || add_base(dirfd, full, &len)) && add_path(full, &len, path) &&
        is_machine_device(full)) {
      note(full);
      errno = EACCES;
      return -1;
    }
  }
  return int(::syscall(SYS_openat, dirfd, path, flags, mode));
}

bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

class DeviceGuard : public ::testing::Environment {
 public:
  void TearDown() override {
    const int n = g_refusals.load();
    if (n == 0) return;
    std::string paths;
    for (int i = 0; i < n && i < kKept; ++i) paths += "\n  " + std::string(g_refused[i]);
    if (n > kKept) paths += "\n  and " + std::to_string(n - kKept) + " more";
    ADD_FAILURE() << "tests opened the machine's devices, not those under their system root:" << paths;
  }
};

const bool guarded = (::testing::AddGlobalTestEnvironment(new DeviceGuard), true);

}  // namespace

namespace fixtures {

OwnDeviceRefusals::OwnDeviceRefusals() {
  const bool nested = g_own_scope.exchange(true);
  assert(!nested);
  (void)nested;
  g_own_refusals = 0;
}

OwnDeviceRefusals::~OwnDeviceRefusals() { g_own_scope = false; }

std::vector<std::string> OwnDeviceRefusals::take() {
  const int n = g_own_refusals.exchange(0);
  std::vector<std::string> out;
  for (int i = 0; i < n && i < kKept; ++i) out.emplace_back(g_own[i]);
  return out;
}

}  // namespace fixtures

// The open calls of the binary and of the libraries it loads come here first.
extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = takes_mode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return guarded_open(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = takes_mode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return guarded_open(dirfd, path, flags, mode);
}

// The same calls on this 64-bit system, as the C library has them.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
