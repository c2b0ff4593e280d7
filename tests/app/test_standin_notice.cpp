// A game with no system root (the cabinet) looks for the board's devices at
// the machine's own paths; where one is not there its stand-in takes its
// place, and the game says so once on standard error. Under a root
// (scripts/run.sh, the tests) the stand-in is what the root is for, and
// nothing is said. No machine path is tried here: without a root the drivers
// are handed paths under a folder of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "platform/lbb.h"
#include "platform/marker.h"
#include "platform/smbus.h"

namespace {

// KZR_SYSTEM_ROOT unset while the object lives; then the value before.
class NoSystemRoot {
 public:
  NoSystemRoot() {
    const char* root = std::getenv("KZR_SYSTEM_ROOT");
    had_ = root != nullptr;
    if (root) saved_ = root;
    unsetenv("KZR_SYSTEM_ROOT");
  }
  ~NoSystemRoot() {
    if (had_) setenv("KZR_SYSTEM_ROOT", saved_.c_str(), 1);
  }
  NoSystemRoot(const NoSystemRoot&) = delete;
  NoSystemRoot& operator=(const NoSystemRoot&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

struct Device {
  const char* name;
  int (*open)(const char* path);
  int (*close)(int fd);
  void (*reset)();
  const char* standin;
};

const Device kDevices[] = {
    {"lbb", platform::lbb_open, platform::lbb_close, platform::lbb_standin_reset, "the baseboard stand-in"},
    {"i2c", platform::smbus_open, platform::smbus_close, platform::smbus_standin_reset,
     "the EEPROM stand-in"},
};

// What opening the device twice (closed between), from a fresh stand-in,
// says on standard error.
std::string said_opening_twice(const Device& d, const std::string& path) {
  d.reset();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) d.close(d.open(path.c_str()));
  return testing::internal::GetCapturedStderr();
}

TEST(StandInNotice, AGameWithNoRootSaysOnceWhichStandInTakesAMissingDevicesPlace) {
  const std::string dir = fixtures::make_temp_dir("standin_notice");
  ASSERT_FALSE(dir.empty());
  // The stand-ins' memory in files of the test's own.
  platform::set_lbb_sram_file(dir + "/sram.bin");
  platform::set_smbus_eeprom_file(dir + "/eeprom.bin");
  enum There { kNothing, kFolder, kNode };
  struct Case {
    const char* what;
    bool root;
    There there;
    const char* why;  // null: nothing said
  };
  const Case cases[] = {
      {"no root, nothing there", false, kNothing, "not found"},
      {"no root, a folder there", false, kFolder, "Is a directory"},
      {"no root, the device there", false, kNode, nullptr},
      {"a root, nothing there", true, kNothing, nullptr},
  };
  int n = 0;
  for (const Device& d : kDevices)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.what);
      // Under a root, the device's place under it; without one, a place of
      // the test's own.
      const std::string place = "/dev/" + std::string(d.name) + std::to_string(n++);
      std::unique_ptr<fixtures::TempSystemRoot> root;
      std::unique_ptr<NoSystemRoot> no_root;
      if (c.root)
        root = std::make_unique<fixtures::TempSystemRoot>();
      else
        no_root = std::make_unique<NoSystemRoot>();
      const std::string path = c.root ? place : dir + place;
      const std::string there = c.root ? root->root + place : path;
      if (c.there == kFolder) ASSERT_TRUE(platform::make_dirs(there));
      if (c.there == kNode) fixtures::put_text(there, "");
      const std::string said = said_opening_twice(d, path);
      EXPECT_EQ(said, c.why ? path + ": " + c.why + "; " + d.standin + " takes its place\n" : "");
    }
  platform::set_lbb_sram_file("");
  platform::set_smbus_eeprom_file("");
  platform::lbb_standin_reset();
  platform::smbus_standin_reset();
}

}  // namespace
