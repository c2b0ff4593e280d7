// The board's devices are looked for under the system root, as the markers
// are: only a game with no root (the cabinet) opens the machine's own, and the
// device guard every test binary carries refuses and holds against the binary
// any open of them.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/memheap.h"
#include "device_guard.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "io/io_serial.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

// A device as its library opens it: the descriptor (-1 none) and whether the
// stand-in took the open (null: the device has none).
struct Device {
  const char* path;
  int (*open)();
  bool (*stand_in)();
  void (*close)(int fd);
};

const Device kDevices[] = {
    {"/dev/lbb", [] { return platform::lbb_open("/dev/lbb"); }, [] { return platform::lbb_standin_open(); },
     [](int fd) { platform::lbb_close(fd); }},
    {"/dev/i2c/0", [] { return platform::smbus_open("/dev/i2c/0"); },
     [] { return platform::smbus_standin().is_open; }, [](int fd) { platform::smbus_close(fd); }},
    // The port with no motor stand-in and no device setting.
    {"/dev/tts/0",
     [] {
       setenv("KZR_MOTOR_MODEL", "0", 1);
       init_io_serial();
       unsetenv("KZR_MOTOR_MODEL");
       return int(get_serial_work()->fd);
     },
     nullptr, [](int) { dest_io_serial(); }},
};

bool same_file(int fd, const std::string& path) {
  struct stat opened {};
  struct stat there {};
  return fd >= 0 && fstat(fd, &opened) == 0 && stat(path.c_str(), &there) == 0 &&
         opened.st_dev == there.st_dev && opened.st_ino == there.st_ino;
}

TEST(SystemDevices, TheNodeUnderTheRootIsWhatIsOpenedAndWithoutOneTheStandIn) {
  if (!mh_is_active()) init_heap_manager();
  unsetenv("KZR_SERIAL_DEVICE");
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.path);
    const fixtures::TempSystemRoot sysroot;
    platform::lbb_standin_reset();
    platform::smbus_standin_reset();
    const std::string node = sysroot.root + d.path;

    int fd = d.open();
    EXPECT_TRUE(d.stand_in ? d.stand_in() : fd < 0) << "nothing there: the stand-in or no port";
    d.close(fd);

    fixtures::put_text(node, "");
    fd = d.open();
    EXPECT_TRUE(same_file(fd, node)) << "the node under the root";
    if (d.stand_in) {
      EXPECT_FALSE(d.stand_in());
    }
    d.close(fd);
  }
}

// Each way of naming one of the machine's devices is refused without an open
// and noted by its resolved path; the same names under the root, and other
// devices, are opened.
TEST(DeviceGuard, RefusesEveryOpenOfTheMachinesDevicesAndNotesItsPath) {
  fixtures::OwnDeviceRefusals own;
  const fixtures::TempSystemRoot sysroot;
  fixtures::put_text(sysroot.root + "/dev/lbb", "");
  const int slash = ::open("/", O_PATH | O_DIRECTORY);
  ASSERT_GE(slash, 0);
  std::string up;  // from the working folder to "/", whatever its depth
  for (int i = 0; i < 64; ++i) up += "../";
  struct Case {
    const char* what;
    int (*call)(int dirfd, const char* path);
    int dirfd;
    std::string path;
    const char* refused;  // null: opened
  };
  const auto open_ = [](int, const char* p) { return ::open(p, O_RDWR | O_CLOEXEC); };
  const auto open64_ = [](int, const char* p) { return ::open64(p, O_RDWR | O_CLOEXEC); };
  const auto openat_ = [](int dirfd, const char* p) { return ::openat(dirfd, p, O_RDWR | O_CLOEXEC); };
  const auto openat64_ = [](int dirfd, const char* p) { return ::openat64(dirfd, p, O_RDWR | O_CLOEXEC); };
  const Case cases[] = {
      {"open", open_, AT_FDCWD, "/dev/lbb", "/dev/lbb"},
      {"open64", open64_, AT_FDCWD, "/dev/i2c/0", "/dev/i2c/0"},
      {"openat, doubled slashes and dots", openat_, AT_FDCWD, "//dev/./tts/0", "/dev/tts/0"},
      {"openat64 from a folder", openat64_, slash, "dev/i2c-0", "/dev/i2c-0"},
      {"up from the working folder", open_, AT_FDCWD, up + "dev/lbb", "/dev/lbb"},
      {"out of the root and back", open_, AT_FDCWD, sysroot.root + "/" + up + "dev/lbb", "/dev/lbb"},
      {"the node under the root", open_, AT_FDCWD, sysroot.root + "/dev/lbb", nullptr},
      {"another device", open_, AT_FDCWD, "/dev/null", nullptr},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    const int fd = c.call(c.dirfd, c.path.c_str());
    if (c.refused) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, EACCES) << "refused, not tried";
      want.push_back(c.refused);
    } else {
      EXPECT_GE(fd, 0) << errno;
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(slash);
  EXPECT_EQ(own.take(), want);
}

// A run of this binary with KZR_DEVICE_PROBE set prints all to its standard
// error (the file its parent reads), and where it is "before" or "after"
// opens the machine's /dev/lbb just before or just after each of its tests,
// outside any test's own refusals.
class OpenBesideTests : public ::testing::EmptyTestEventListener {
 public:
  explicit OpenBesideTests(std::string when) : when_(std::move(when)) {}

 private:
  static void open_lbb() {
    const int fd = ::open("/dev/lbb", O_RDWR | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (when_ == "before") open_lbb();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (when_ == "after") open_lbb();
  }
  std::string when_;
};

const bool probing = [] {
  const char* when = std::getenv("KZR_DEVICE_PROBE");
  if (!when) return false;
  ::dup2(2, 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new OpenBesideTests(when));
  return true;
}();

// The guard's own test excuses only its own refusals: a device opened before
// it or after it in the same binary still fails the binary, in either order.
TEST(DeviceGuard, ARefusalBesideItsOwnTestStillFailsTheBinary) {
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(self.empty());
  struct Case {
    const char* probe;  // "": none
    int status;
  };
  for (const Case& c : {Case{"", 0}, Case{"before", 1}, Case{"after", 1}}) {
    SCOPED_TRACE(std::string("a device opened ") + (*c.probe ? c.probe : "by no one"));
    auto p = fixtures::start_process(
        {self, "--gtest_brief=1", "--gtest_filter=DeviceGuard.RefusesEveryOpenOfTheMachinesDevicesAndNotesItsPath"}, "",
        {std::string("KZR_DEVICE_PROBE=") + c.probe});
    EXPECT_EQ(fixtures::wait_process(p, 60000), c.status) << fixtures::read_text(p.stderr_path);
  }
}

}  // namespace
