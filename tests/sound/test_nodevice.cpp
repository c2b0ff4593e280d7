// The whole game without any sound device: it runs, and says so once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

std::string game_dir() {
  std::string d = std::string(KZR_BUILD_DIR) + "/game";
  struct stat st;
  return stat(d.c_str(), &st) == 0 ? d : fixtures::make_temp_dir("game");
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(NoSoundDevice, TheGameRunsAndSaysOnceThatSoundIsOff) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  std::string root = fixtures::make_temp_dir("sysroot");
  // A driver that does not exist stands for a machine without sound.
  auto p = fixtures::start_process({KZR_BINARY, "-qvga"}, game_dir(),
                                   {"KZR_SYSTEM_ROOT=" + root, "SDL_AUDIODRIVER=kzr_no_such_driver"});
  // Start-up takes a few seconds under the sanitizers: wait for the sound
  // output to come up, then let the frame loop run a little.
  for (int i = 0; i < 300 && fixtures::read_text(p.stderr_path).find("sound is off") == std::string::npos;
       ++i) {
    timespec ts{0, 100000000};
    nanosleep(&ts, nullptr);
  }
  timespec ts{2, 0};
  nanosleep(&ts, nullptr);
  fixtures::signal_process(p, SIGINT);
  int status = fixtures::wait_process(p, 60000);
  std::string err = fixtures::read_text(p.stderr_path);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(count(err, "sound is off"), 1u) << err;
}

}  // namespace
