/*
 * Keeps device memory in ordinary files. The check looks at a path up front, while reads and
 * writes both go through standin_file_open(), which tests the file type again at each open. Both
 * transfer loops carry on after a short count or an interrupting signal, because one system call
 * may move fewer bytes than asked.
 */
#include "platform/standin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/marker.h"

namespace platform {

bool standin_file_check(std::string* path, const char* what) {
  if (!path || path->empty()) return true;
  struct stat st;
  // lstat reports on a link itself, where stat would describe the file behind it.
  if (::lstat(path->c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return true;
  std::fprintf(stderr, "kzr: the %s file \"%s\" is %s, not a regular file; %s is kept in memory only\n", what,
               path->c_str(), S_ISLNK(st.st_mode) ? "a symbolic link" : "something else", what);
  path->clear();
  return false;
}

int standin_file_open(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  // Tested on the descriptor, so the answer is about the file really opened, whatever the path
  // names by now.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool standin_file_write(const std::string& path, size_t size, const void* data, size_t n, size_t offset) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) make_dirs(path.substr(0, slash));
  int fd = standin_file_open(path, O_RDWR | O_CREAT);
  if (fd < 0) return false;
  // Sets the full size first, so writing a small range still leaves a file of `size` bytes.
  bool ok = ::ftruncate(fd, off_t(size)) == 0;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (ok && done < n) {
    ssize_t w = ::pwrite(fd, p + done, n - done, off_t(offset + done));
    if (w < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, or the loop could repeat without progress.
    if (w <= 0)
      ok = false;
    else
      done += size_t(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  ::close(fd);
  return ok;
}

size_t standin_file_read(const std::string& path, void* data, size_t n) {
  int fd = standin_file_open(path, O_RDONLY);
  if (fd < 0) return 0;
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += size_t(r);
  }
  ::close(fd);
  return done;
}

}  // namespace platform
