/*
 * Checks the system queries and the network set-up with a recording command runner and a temporary
 * system root in place of the real machine. A test queues canned command output and writes files
 * below the root, then calls the library and checks the parsed result or the command lines that
 * were run. The runner, the set-up switch and the sleep function are set through global calls, so
 * the fixture installs them before its tests and withdraws them afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "kxlib/kx_hm.h"
#include "kxlib/kx_lib.h"
#include "kxlib/kx_osinfo.h"
#include "platform/marker.h"
#include "platform/sysroot.h"

namespace {

u32 ip(u8 a, u8 b, u8 c, u8 d) {
  u8 x[4] = {a, b, c, d};
  u32 v;
  std::memcpy(&v, x, 4);
  return v;
}

// Returns at once, so waits inside the library cost the tests no time.
void no_sleep(u32) {}

class Osinfo : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_command_runner(&runner);
    // Set-up starts turned off; a test that expects network changes has to turn it on itself.
    platform::set_net_setup_enabled(0);
    kxOsinfoSetSleep(no_sleep);
  }
  void TearDown() override {
    platform::set_command_runner(nullptr);
    platform::set_net_setup_enabled(-1);
    kxOsinfoSetSleep(nullptr);
  }
  // Maps the absolute path into the temporary root and creates the parent directories first. A
  // failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void file(const char* abs, const std::string& text) {
    std::string p = platform::sys_file(abs);
    platform::make_dirs(p.substr(0, p.rfind('/')));
    ASSERT_TRUE(fixtures::write_file(p, text.data(), text.size()));
  }
  bool ran(const std::string& program) const {
    for (const auto& a : runner.ran)
      if (!a.empty() && a[0] == program) return true;
    return false;
  }
  fixtures::TempSystemRoot sysroot;
  platform::RecordingRunner runner;
};

TEST(OsinfoParse, AddressesAndPids) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"10.0.0.1", true},   {"255.255.255.255", true}, {"256.1.1.1", false}, {"1.2.3", false},
               {"1.2.3.4.5", false}, {"1..2.3", false},         {"01.2.3.4", true},   {"1.2.3.4 ", false},
               {"-1.2.3.4", false},  {"1111.2.3.4", false}};
  // The table fixes the rules: exactly four dotted numbers, each at most 255, with no empty field,
  // sign or trailing blank. A leading zero is accepted. With a null output only the verdict is
  // wanted.
  for (const Case& c : cases) EXPECT_EQ(kxOsinfoParseAddress(c.text, nullptr), c.ok) << c.text;
  u32 a;
  ASSERT_TRUE(kxOsinfoParseAddress("192.168.3.4", &a));
  EXPECT_EQ(a, ip(192, 168, 3, 4));
  int pid = 0;
  EXPECT_TRUE(kxOsinfoParsePid("1234", &pid));
  EXPECT_EQ(pid, 1234);
  // A pid must be all digits and above zero; 99999999999 does not fit a 32-bit int.
  for (const char* bad : {"", "12a", "-5", "0", "99999999999", " 12"})
    EXPECT_FALSE(kxOsinfoParsePid(bad, &pid)) << bad;
}

TEST(OsinfoText, GrepAndAwk) {
  std::string out;
  // As with the shell command, 0 means a match and 1 means none. The matching line comes back
  // whole, with its indent and newline.
  EXPECT_EQ(grep(nullptr, "inet", "lo\n  inet addr:1.2.3.4  Mask:255.0.0.0\nx\n", &out), 0);
  EXPECT_EQ(out, "  inet addr:1.2.3.4  Mask:255.0.0.0\n");
  EXPECT_EQ(grep(nullptr, "none", "a\nb\n", nullptr), 1);
  // Fields count from 1 and the leading blanks make no empty field, so "inet" is field 1. Asking
  // past the last field gives 1.
  EXPECT_EQ(awk(2, "  inet addr:1.2.3.4  Mask:255.0.0.0", &out), 0);
  EXPECT_EQ(out, "addr:1.2.3.4");
  EXPECT_EQ(awk(9, "a b", &out), 1);
}

TEST_F(Osinfo, DhcpStatus) {
  runner.answer("/usr/bin/pgrep", "-fl", 0, "77 bash\n412 /sbin/dhcpcd-bin eth0\n");
  int pid = 0;
  // Without a pid file the number comes from the process list and the result is -2. Once the file
  // exists its number wins, 415 over 412, and the result is 0.
  EXPECT_EQ(kxOsinfoGetDhcpStatusEth0Ex(&pid), -2);
  EXPECT_EQ(pid, 412);
  file("/var/run/dhcpcd-eth0.pid", "415\n");
  EXPECT_EQ(kxOsinfoGetDhcpStatusEth0Ex(&pid), 0);
  EXPECT_EQ(pid, 415);
  runner.answers.clear();
  runner.answer("/usr/bin/pgrep", "-fl", 0, "x12 dhcpcd-bin eth0\n");  // not a number: no client
  EXPECT_EQ(kxOsinfoGetDhcpStatusEth0(), -1);
}

TEST_F(Osinfo, NetworkPropertyFromTheCommands) {
  // pgrep exits with 1 when nothing matches, so this is a machine without a DHCP client and m_Flag
  // is expected to be 0.
  runner.answer("/usr/bin/pgrep", "-fl", 1, "");
  runner.answer("/sbin/ifconfig", "eth0", 0,
                "eth0 Link encap:Ethernet\n  inet addr:10.1.2.3  Bcast:10.1.2.255  Mask:255.255.255.0\n");
  runner.answer("/sbin/route", "", 0, "default 10.1.2.254 0.0.0.0 UG 0 0 0 eth0\n");
  file("/etc/resolv.conf", "nameserver 8.8.8.8\nnameserver 8.8.8.8\n");
  KX_SYSDATA_NETWORK_PROPERTY p;
  ASSERT_EQ(kxOsinfoGetNetworkPropertyEth0(&p), 0);
  EXPECT_EQ(p.m_Flag, 0u);
  EXPECT_EQ(p.m_IpAddress, ip(10, 1, 2, 3));
  EXPECT_EQ(p.m_SubnetMask, ip(255, 255, 255, 0));
  EXPECT_EQ(p.m_Gateway, ip(10, 1, 2, 254));
  EXPECT_EQ(p.m_PrimaryDns, ip(8, 8, 8, 8));
  EXPECT_EQ(p.m_SecondaryDns, 0u);  // the same server twice
  // 300 is not a valid octet. With no usable name server left the whole query fails, although the
  // address and the gateway still parse.
  file("/etc/resolv.conf", "nameserver 300.1.1.1\n");
  EXPECT_EQ(kxOsinfoGetNetworkPropertyEth0(&p), -1);
}

TEST_F(Osinfo, SetUpRunsOnlyWhenTurnedOn) {
  KX_SYSDATA_NETWORK_PROPERTY p{};
  p.m_IpAddress = ip(10, 0, 0, 9);
  p.m_SubnetMask = ip(255, 255, 255, 0);
  p.m_PrimaryDns = ip(1, 1, 1, 1);
  runner.answer("/usr/bin/pgrep", "-fl", 1, "");
  EXPECT_EQ(kxOsinfoModifyNetworkProperty(&p), -1);
  EXPECT_FALSE(ran("/sbin/ifconfig"));
  EXPECT_FALSE(ran("/sbin/route"));
  EXPECT_EQ(kxOsinfoExecDhcpEth0(), -1);
  EXPECT_TRUE(runner.spawned.empty());

  platform::set_net_setup_enabled(1);
  // Gives resolv.conf a directory to be written into.
  platform::make_dirs(platform::sys_file("/etc"));
  ASSERT_EQ(kxOsinfoModifyNetworkProperty(&p), 0);
  bool found = false;
  for (const auto& a : runner.ran)
    if (a ==
        std::vector<std::string>{"/sbin/ifconfig", "eth0", "addr", "10.0.0.9", "netmask", "255.255.255.0"})
      found = true;
  EXPECT_TRUE(found);
  // Only the length is compared: 19 characters, the single line for the primary server. The zero
  // secondary server must not add a line.
  EXPECT_EQ(fixtures::read_file(platform::sys_file("/etc/resolv.conf")).size(),
            std::string("nameserver 1.1.1.1\n").size());
  EXPECT_EQ(kxOsinfoExecDhcpEth0(), 0);
  ASSERT_EQ(runner.spawned.size(), 1u);
  EXPECT_EQ(runner.spawned[0], (std::vector<std::string>{"/sbin/dhcpcd", "eth0"}));
}

TEST_F(Osinfo, AnyFailingStatusIsAFailure) {
  platform::set_net_setup_enabled(1);
  runner.answer("/usr/bin/pgrep", "-fl", 1, "");
  for (int status : {1, 2, 255, -1}) {
    // Keeps the pgrep answer at index 0 and drops the ifconfig answer of the previous round, so
    // each round meets its own status.
    runner.answers.resize(1);
    runner.answer("/sbin/ifconfig", "eth0", status, "");
    EXPECT_EQ(kxOsinfoModifyNetworkAdr(ip(10, 0, 0, 1), ip(255, 0, 0, 0)), -1) << status;
  }
}

TEST_F(Osinfo, KillUsesTheProcessIds) {
  platform::set_net_setup_enabled(1);
  runner.answer("/bin/busybox", "ps", 0, "  90 root  dhcpcd-bin eth0\n");
  // A line counts as a process id only when all of it is a number. "90" qualifies and the second
  // line does not, so exactly one kill is expected.
  runner.answer("/usr/bin/pgrep", "dhcpcd-bin", 0, "90\n91;rm -rf /\n");
  EXPECT_EQ(kxOsinfoKillDhcpEth0(), 0);
  int kills = 0;
  for (const auto& a : runner.ran)
    if (a[0] == "/bin/kill") {
      ++kills;
      EXPECT_EQ(a, (std::vector<std::string>{"/bin/kill", "-TERM", "90"}));
    }
  EXPECT_EQ(kills, 1);
}

TEST_F(Osinfo, HardwareMonitorReadsSensorFiles) {
  const char* dir = "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/";
  // The last number on a line is the reading: 3.3 here, 2400 for the fan and 41.5 for the
  // temperature.
  file((std::string(dir) + "in1").c_str(), "1.0 2.0 3.3\n");
  file((std::string(dir) + "fan2").c_str(), "1000 2400\n");
  file((std::string(dir) + "temp3").c_str(), "60.0 55.0 41.5\n");
  file((std::string(dir) + "in2").c_str(), "garbage\n");
  float v = 0;
  int f = 0;
  EXPECT_EQ(kxHmReadVoltage(1, &v), 0);
  EXPECT_FLOAT_EQ(v, 3.3f);
  // Sensor numbers differ from file numbers: fan 6 reads fan2 and temperature 11 reads temp3.
  EXPECT_EQ(kxHmReadFan(6, &f), 0);
  EXPECT_EQ(f, 2400);
  EXPECT_EQ(kxHmReadTemperature(11, &v), 0);
  EXPECT_FLOAT_EQ(v, 41.5f);
  // -3 means that the file is missing or holds no number, -2 that the sensor number or the output
  // pointer is unusable.
  EXPECT_EQ(kxHmReadVoltage(2, &v), -3);
  EXPECT_EQ(kxHmReadVoltage(3, &v), -3);  // no such file
  EXPECT_EQ(kxHmReadVoltage(5, &v), -2);
  EXPECT_EQ(kxHmReadFan(4, &f), -2);
  EXPECT_EQ(kxHmReadTemperature(9, nullptr), -2);
}

TEST_F(Osinfo, SystemInformation) {
  file("/proc/sys/kernel/osrelease", "2.6.99-kzr-very-long-release-name\n");
  file("/proc/meminfo", "MemTotal:       524288 kB\nMemFree: 1 kB\n");
  file("/boot/version", "01020304\n");
  runner.answer("/sbin/lspci", "", 0, "00:1f.5 Multimedia audio controller:%Creative%Sound Blaster Live%\n");
  KX_SYSDATA_SYSTEMINFORMATION info;
  EXPECT_EQ(kxOsinfoGetSystemInformation(&info), 1);
  // The release name is cut to 16 characters.
  EXPECT_STREQ(info.m_strKernel, "2.6.99-kzr-very-");
  // 524288 kB divided by 1024 gives 512 MB.
  EXPECT_EQ(info.m_MemorySize, 512u);
  // "01020304" splits into 01, 02 and 0304: the first part loses its leading zero and the last
  // four digits become the build.
  EXPECT_STREQ(info.m_strBootVersion, "1.02(BUILD 0304)");
  // The model is the text between the second and third percent signs of the lspci line.
  EXPECT_STREQ(info.m_strSoundModel, "Sound Blaster Live");
  // This test never starts the board library, so the firmware version stays at its dashes.
  EXPECT_STREQ(info.m_strBasebdFirmVersion, "-.--");
}

TEST(OsinfoBaseboard, SerialAndFirmware) {
  fixtures::BoardEnv env;
  env.reset();
  char s[20];
  EXPECT_EQ(kxOsinfoGetBaseBoardSerialId(s), -1);  // library not up
  ASSERT_EQ(kxLibInit(nullptr), 0);
  EXPECT_EQ(kxOsinfoGetBaseBoardSerialId(nullptr), -2);
  ASSERT_EQ(kxOsinfoGetBaseBoardSerialId(s), 0);
  EXPECT_STREQ(s, "BBSN0123456789AB");
  char v[64];
  ASSERT_EQ(kxOsinfoGetBaseBoardFirmVersion(v), 0);
  EXPECT_STREQ(v, "1.23b");
  u32 bcd = 0;
  ASSERT_EQ(kxOsinfoGetBaseBoardFirmVersionBCD(&bcd), 0);
  // The digits of 1.23 fill the upper half as 0x0123; the letter b has no place in the BCD form.
  EXPECT_EQ(bcd, 0x01230000u);
  kxLibExit();
}

}  // namespace
