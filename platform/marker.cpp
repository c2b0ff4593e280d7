#include "platform/marker.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string system_path(const char* abs_path) {
  const char* root = std::getenv("KZR_SYSTEM_ROOT");
  if (!root || !*root) return abs_path;
  return std::string(root) + abs_path;
}

void say_standin(const char* abs_path, int err, const char* standin, bool* said) {
  const char* root = std::getenv("KZR_SYSTEM_ROOT");
  if (*said || (root && *root)) return;
  *said = true;
  std::fprintf(stderr, "%s: %s; the %s takes its place\n", abs_path,
               err == ENOENT ? "not found" : std::strerror(err), standin);
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool create_marker(const char* abs_path) {
  std::string path = system_path(abs_path);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) make_dirs(path.substr(0, slash));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool remove_marker(const char* abs_path) {
  std::string path = system_path(abs_path);
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
