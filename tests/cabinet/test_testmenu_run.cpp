// The test menu in the game process, end to end: the cabinet's TEST switch
// ends a game process and leaves the test marker; the process started with
// "-t" is walked through every screen with the keyboard (F11 SERVICE, F10
// TEST, F8 a screenshot) and left by EXIT.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/test.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "platform/lbb.h"

namespace {

// The menu's cursor as the operator moves it: the script is written from
// this model (item 5 stays hidden until the gesture).
struct MenuModel {
  int cursor = 8;
  bool info_shown = false;
  int next(int i) const {
    do i = (i + 1) % 9;
    while (i == 5 && !info_shown);
    return i;
  }
};

class Script {
 public:
  Script(unsigned start, bool shots) : frame_(start), take_shots_(shots) {}
  void key(const char* name, bool down) { text_ += std::to_string(frame_) + " key " + name + (down ? " down\n" : " up\n"); }
  // A press: down for three frames, then a pause.
  void tap(const char* name, unsigned pause = 8) {
    key(name, true);
    frame_ += 3;
    key(name, false);
    frame_ += pause;
  }
  void wait(unsigned frames) { frame_ += frames; }
  void shot(const std::string& name) {
    if (!take_shots_) return;
    wait(6);
    tap("F8");
    shots.push_back(name);
  }
  // SERVICE presses until the menu's cursor is on item.
  void menu_to(MenuModel& m, int item) {
    while (m.cursor != item) {
      tap("F11");
      m.cursor = m.next(m.cursor);
    }
  }
  void open(MenuModel& m, int item, const std::string& shot_name) {
    menu_to(m, item);
    tap("F10", 12);
    shot(shot_name);
  }
  const std::string& text() const { return text_; }
  std::vector<std::string> shots;

 private:
  unsigned frame_;
  bool take_shots_;
  std::string text_;
};

// The screenshots in the order they were taken.
std::vector<std::string> capture_files(const std::string& dir) {
  std::vector<std::pair<timespec, std::string>> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "screenshot", 10) != 0) continue;
      struct stat st;
      if (stat((dir + "/" + e->d_name).c_str(), &st) == 0) found.push_back({st.st_mtim, e->d_name});
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
  });
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The SRAM file with a full ranking of our own, so that the clear of ranks
// 11 to 20 shows in it.
void seed_sram(const std::string& dir) {
  BackupDataSram s = fixtures::sram_image(77);
  for (int i = 0; i < 20; ++i) {
    s.ranking.score[i].points = 900000 - u32(i) * 1000;
    s.ranking.score[i].state = 1;
    s.ranking.score_team[i].points = 800000 - u32(i) * 1000;
    s.ranking.score_team[i].state = 2;
  }
  finish_backup_sram(&s);
  mkdir((dir + "/debug").c_str(), 0755);
  ASSERT_TRUE(fixtures::write_sram_file(dir + "/debug/lbb_sram.bin", s));
}

BackupDataSram read_sram(const std::string& dir) { return fixtures::read_sram_file(dir + "/debug/lbb_sram.bin"); }

// Screenshots read the front buffer, which llvmpipe leaves black after a
// swap: the screenshot run uses softpipe.
int run(const std::string& dir, const std::string& script, const std::vector<std::string>& args, int limit_ms,
        std::string* err, bool softpipe = false) {
  const char* size = softpipe ? "-s11" : "-qvga";
  std::ofstream(dir + "/input.txt") << script;
  // The screens are laid out for a screen of 720 x 480 or more.
  std::vector<std::string> argv = {KZR_BINARY, size, "-log1"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"KZR_SYSTEM_ROOT=" + dir, "KZR_JVS_SCRIPT=" + dir + "/input.txt",
                                  "KZR_CLOCK_BACK_TO_BACK=1", "KZR_MOTOR_MODEL=0"};
  if (softpipe) env.push_back("GALLIUM_DRIVER=softpipe");
  auto p = fixtures::start_process(argv, dir, env);
  int status = fixtures::wait_process(p, limit_ms);
  *err = fixtures::read_text(p.stderr_path);
  return status;
}

// Every screen in turn, from the menu's first frame; DIFFICULTY goes one
// step up and ranks 11 to 20 are cleared.
Script walk_every_screen(bool shots) {
  MenuModel m;
  Script s(60, shots);
  s.shot("menu");
  // INPUT TEST, left with TEST held and SERVICE pressed; TEST stays held
  // for the gesture that shows GAME INFORMATION.
  s.open(m, 0, "input_test");
  s.key("F10", true);
  s.wait(4);
  s.tap("F11");
  for (int i = 0; i <= TEST_MENU_GAME_INFO_PRESSES; ++i) {
    s.tap("F11");
    m.cursor = m.next(m.cursor);
    if (i == TEST_MENU_GAME_INFO_PRESSES - 1) m.info_shown = true;
  }
  s.key("F10", false);
  s.wait(8);
  s.shot("menu_with_game_information");
  s.open(m, 5, "game_information");
  s.tap("F10");
  s.open(m, 1, "output_test");
  s.wait(200);  // a seat that reports its start-up shows the result for two seconds
  s.shot("output_test_menu");
  s.tap("F10");
  // GAME ASSIGNMENTS: DIFFICULTY one step up, then EXIT (seven visible items on).
  s.open(m, 2, "game_assignments");
  s.tap("F11");
  s.tap("F10");
  s.shot("game_assignments_changed");
  for (int i = 0; i < 7; ++i) s.tap("F11");
  s.tap("F10");
  s.open(m, 3, "network_setting");
  s.tap("F10");
  s.open(m, 4, "calibration");
  s.tap("F11");  // CHECK
  s.tap("F10", 12);
  s.shot("calibration_check");
  s.tap("F10");
  s.tap("F11");
  s.tap("F11");
  s.tap("F10");
  s.open(m, 6, "bookkeeping_1");
  for (int page = 2; page <= 4; ++page) {
    s.tap("F10");
    s.shot("bookkeeping_" + std::to_string(page));
  }
  s.tap("F10");
  // BACKUP DATA CLEAR: ranks 11 to 20.
  s.open(m, 7, "backup_clear");
  for (int i = 0; i < 3; ++i) s.tap("F11");
  s.tap("F10");
  s.shot("backup_clear_confirm");
  s.tap("F11");
  s.tap("F10");
  s.wait(90);
  s.shot("backup_clear_completed");
  s.tap("F10");
  s.menu_to(m, 8);
  s.tap("F10");
  s.wait(60);

  return s;
}

TEST(TestMenuRun, TestSwitchEndsTheGameAndTheTestProcessWalksEveryScreen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string dir = fixtures::make_temp_dir("testmenu");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  seed_sram(dir);
  std::string err;

  // The game process: the JVS board's TEST switch hands over to test mode.
  ASSERT_EQ(run(dir, "30 system 80\n40 system 00\n", {}, 120000, &err), 0) << err;
  EXPECT_TRUE(exists(dir + "/tmp/orvaboot/test")) << "the test marker for the boot system";

  const Script s = walk_every_screen(false);
  const int status = run(dir, s.text(), {"-t"}, 240000, &err);
  EXPECT_EQ(status, 0) << "the process ends by EXIT\n" << err << "\nscript:\n" << s.text();

  const BackupDataSram sram = read_sram(dir);
  EXPECT_EQ(sram.config.game.difficulty, 3) << "DIFFICULTY from NORMAL to HARD";
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(sram.ranking.score[i].points, 900000 - u32(i) * 1000) << "rank " << i + 1 << " stays";
    EXPECT_EQ(sram.ranking.score_team[i].points, 800000 - u32(i) * 1000) << "team rank " << i + 1;
  }
  for (int i = 10; i < 20; ++i) {
    EXPECT_TRUE(sram.ranking.score[i].state & 0x80) << "rank " << i + 1 << " is a default entry again";
    EXPECT_TRUE(sram.ranking.score_team[i].state & 0x80) << "team rank " << i + 1;
  }
}

// The same walk with a screenshot of every screen (F8) at 720 x 480 on
// softpipe, named by screen under the build directory. Slow (minutes):
// runs only when KZR_SCREENSHOTS is set.
TEST(TestMenuRun, ScreenshotsOfEveryScreen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  if (!getenv("KZR_SCREENSHOTS")) GTEST_SKIP() << "set KZR_SCREENSHOTS=1 for the screenshots";
  const std::string dir = fixtures::make_temp_dir("testmenu_shots");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  seed_sram(dir);
  std::string err;
  const Script s = walk_every_screen(true);
  EXPECT_EQ(run(dir, s.text(), {"-t", "-c1"}, 1800000, &err, true), 0) << err;
  // The screenshots, named by screen, under the build directory.
  const std::string out = std::string(KZR_BUILD_DIR) + "/screenshots/testmenu";
  mkdir((std::string(KZR_BUILD_DIR) + "/screenshots").c_str(), 0755);
  mkdir(out.c_str(), 0755);
  std::vector<std::string> files = capture_files(dir + "/debug/capture");
  EXPECT_EQ(files.size(), s.shots.size());
  for (size_t i = 0; i < files.size() && i < s.shots.size(); ++i) {
    std::ifstream src(dir + "/debug/capture/" + files[i], std::ios::binary);
    std::ofstream(out + "/" + s.shots[i] + ".bmp", std::ios::binary) << src.rdbuf();
  }
}

}  // namespace
