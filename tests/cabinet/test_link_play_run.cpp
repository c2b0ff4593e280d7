// Two game processes linked over a veth pair between two network namespaces,
// each on its own X server with a scripted JVS board.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "cabinet/netns_fixture.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "platform/smbus.h"

namespace {

using netnstest::setup;

struct Cabinet {
  const char* role;
  int id;
  std::string ns, dir;
  fixtures::ChildProcess p;
  std::string log() const { return fixtures::read_text(dir + "/debug/kzr.log"); }
};

// The cabinet's data set and backup: the link switched on with its id.
void prepare(Cabinet& c) {
  c.dir = fixtures::make_temp_dir(c.role);
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, c.dir), "");
  ::mkdir((c.dir + "/debug").c_str(), 0755);
  platform::set_smbus_eeprom_file(c.dir + "/debug/eeprom.bin");
  platform::smbus_standin_reset();
  BackupDataEeprom base;
  make_default_backup_eeprom(&base);
  const NetworkConfig net{1, i8(c.id), 0, 0};
  fixtures::put_eeprom_image(fixtures::eeprom_image(base.config.game.difficulty, &net), true, true);
  std::ofstream(c.dir + "/input.txt") << "";
}

void start(Cabinet& c) {
  c.p = fixtures::start_process(
      {KZR_BINARY, "-qvga", "-log1", "-free", "-id=" + std::to_string(c.id)}, c.dir,
      {"KZR_SYSTEM_ROOT=" + c.dir, "KZR_JVS_SCRIPT=" + c.dir + "/input.txt", "KZR_NET_SETUP=1"},
      {c.ns, c.dir});
}

class LinkPlayRun : public netnstest::Namespaces {};

TEST_F(LinkPlayRun, Probe) {
  Cabinet cab[2] = {{"master", 0, ns("A"), {}, {}}, {"slave", 1, ns("B"), {}, {}}};
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(wire(cab[0].ns, "eth0", cab[1].ns, "eth0"));
  for (Cabinet& c : cab) prepare(c);
  for (Cabinet& c : cab) start(c);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  for (Cabinet& c : cab) {
    fixtures::save_screen(c.p, c.dir + "/shot.bmp");
    fixtures::signal_process(c.p, SIGINT);
    std::printf("%s: status %d\nlog:\n%s\nstderr:\n%s\n", c.role, fixtures::wait_process(c.p, 30000),
                c.log().c_str(), fixtures::read_text(c.p.stderr_path).c_str());
    std::printf("dir %s\n", c.dir.c_str());
  }
}

}  // namespace
