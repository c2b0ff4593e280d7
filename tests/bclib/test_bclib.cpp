#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bclib/bclib.h"
#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "platform/lbb.h"

namespace {

class BcLib : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    ASSERT_EQ(bcLibInit(), 1);
  }
  void TearDown() override {
    // One test lowers the timeout to 50000, so it is put back before the next test. GoogleTest
    // runs TearDown even after a fatal failure in the test or in SetUp, so the exit is not
    // skipped.
    bcSetAckTimeout(10u * 1000 * 1000);
    bcLibExit();
  }
  fixtures::BoardEnv env;
};

// An offset shows the size taken by the block before it: 4096 + 272 = 4368, 4368 + 272 = 4640, and
// 4640 + 256 = 4896 for the request of 250.
TEST_F(BcLib, ShmAllocRoundsUpAndFirstFits) {
  EXPECT_EQ(bcShmAlloc(256), 4096u);
  EXPECT_EQ(bcShmAlloc(256), 4368u);  // 256 takes 272
  EXPECT_EQ(bcShmAlloc(250), 4640u);  // 250 takes 256
  EXPECT_EQ(bcShmAlloc(16), 4896u);
  EXPECT_EQ(bcShmAlloc(0x7F000), 0u);  // no block that large is left
}

TEST_F(BcLib, ShmFreeMergesNeighbours) {
  u32 a = bcShmAlloc(100), b = bcShmAlloc(100), c = bcShmAlloc(100);
  ASSERT_TRUE(a && b && c);
  const int used = bcShmBlockCount();  // a, b, c, the free rest, the end marker
  EXPECT_TRUE(bcShmFree(a));
  EXPECT_TRUE(bcShmFree(c));  // c merges with the free rest
  // Freeing a leaves the count at five, as its neighbour b is still taken; c joins the free rest,
  // which makes four.
  EXPECT_EQ(bcShmBlockCount(), used - 1);
  EXPECT_TRUE(bcShmFree(b));  // between two free blocks: one block covers all
  EXPECT_EQ(bcShmBlockCount(), 2);
  EXPECT_FALSE(bcShmFree(b));
  EXPECT_FALSE(bcShmFree(12345));
  EXPECT_EQ(bcShmAlloc(0x7F000 - 16), 4096u);  // the whole window is back
}

TEST_F(BcLib, ShmCopiesThroughTheWindow) {
  u32 off = bcShmAlloc(64);
  const char msg[] = "window";
  EXPECT_EQ(bcShmCopyTo(off, msg, sizeof msg), long(sizeof msg));
  char back[sizeof msg] = {};
  EXPECT_EQ(bcShmCopyFrom(back, off, sizeof back), long(sizeof back));
  EXPECT_STREQ(back, msg);
  EXPECT_EQ(bcShmWritel(off, 0x11223344u), 4);
  EXPECT_EQ(bcShmReadl(off), 0x11223344u);
  EXPECT_EQ(bcShmReadw(off), 0x3344u);
  EXPECT_EQ(bcShmReadb(off + 3), 0x11u);
}

TEST_F(BcLib, SramCopiesRefuseMisalignedArguments) {
  // The base is aligned, so only src_off can misalign the pointer. The cases break the address,
  // the size and the pointer in turn, then address and size together.
  alignas(4) u8 data[16];
  std::memset(data, 0xAB, sizeof data);
  struct Case {
    u32 adr, size;
    int src_off;
  } cases[] = {{2, 8, 0}, {0, 6, 0}, {4, 8, 1}, {1, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(bcSramCopyTo(c.adr, data + c.src_off, c.size), -1) << c.adr << " " << c.size;
    EXPECT_EQ(bcSramCopyFrom(data + c.src_off, c.adr, c.size), -1);
  }
  for (u8 b : platform::lbb_standin().sram) ASSERT_EQ(b, 0);  // nothing touched
  EXPECT_EQ(platform::lbb_standin().sram_bytes_written, 0u);
  EXPECT_EQ(bcSramSet(2, 0x55, 8), -1);
}

TEST_F(BcLib, SramCopyReportsDriverFailure) {
  alignas(4) u8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(bcSramCopyTo(0x100, data, 8), 8);
  platform::lbb_standin().fail_sram = true;
  EXPECT_LT(bcSramCopyTo(0x100, data, 8), 0);
  EXPECT_LT(bcSramCopyFrom(data, 0x100, 8), 0);
  platform::lbb_standin().fail_sram = false;
  // Eight bytes from here would run four past the end, though the start itself is in range.
  EXPECT_LT(bcSramCopyTo(0x40000 - 4, data, 8), 0);  // past the end of the SRAM
}

TEST_F(BcLib, SramSurvivesARestart) {
  alignas(4) u8 data[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0xEE};
  ASSERT_EQ(bcSramCopyTo(0x2000, data, 12), 12);
  EXPECT_EQ(bcSramSet(0x3000, 0x5A, 8192), 8192);
  bcLibExit();
  platform::lbb_standin_reset();  // a fresh board, SRAM only in the file
  ASSERT_EQ(bcLibInit(), 1);
  alignas(4) u8 back[12] = {};
  ASSERT_EQ(bcSramCopyFrom(back, 0x2000, 12), 12);
  EXPECT_EQ(0, std::memcmp(back, data, 12));
  EXPECT_EQ(platform::lbb_standin().sram[0x3000 + 8191], 0x5A);
  EXPECT_EQ(fixtures::read_file(env.sram_file).size(), size_t(0x40000));
}

TEST(BcVersion, TextForms) {
  // The second byte prints as two hex digits (0x23 gives 23), and a lower-case letter is kept
  // where 'X' is dropped.
  struct Case {
    u8 b[4];
    const char* text;
  } cases[] = {
      {{1, 0x23, 'b', 0}, "1.23b"},      {{2, 0x10, 'X', 0}, "2.10"}, {{0, 0x16, 0, 0}, "0.16"},
      {{0, 5, 1, 2}, "0.05 (00050102)"}, {{0, 0, 3, 4}, "0.0.3-4"},   {{0, 0, 3, 0}, "0.0.3"},
  };
  for (const Case& c : cases) {
    char t[64] = {};
    bcGetVersionString(c.b, t);
    EXPECT_STREQ(t, c.text);
  }
  char t[32];
  const u8 d[4] = {0x20, 0x04, 0x1, 0x15};
  bcGetBasefirmDateString(d, t);
  EXPECT_STREQ(t, "2004/1/15");
  // The same last byte, 0x15, reads as day 15 in the date but as plain binary here: 21.
  bcGetRevisionString(d, t);
  EXPECT_STREQ(t, "21");
}

TEST_F(BcLib, WaitAckHandlesBadHandlesAndDelays) {
  EXPECT_EQ(bcWaitAck(-1, nullptr, 0), BC_ERR_POLL);
  platform::lbb_standin().poll_delay = 3;
  int h = bcCmdSysInitReq();
  ASSERT_GE(h, 0);
  // With a delay of three polls, the single poll of the Ret call finds no answer and leaves the
  // handle valid, so bcWaitAck can still collect it.
  EXPECT_EQ(bcCmdSysInitRet(h), 0);  // one poll: not yet
  EXPECT_EQ(bcWaitAck(h, nullptr, 0), 1);
  EXPECT_EQ(bcWaitAck(h, nullptr, 0x100), BC_ERR_POLL);  // gone once answered
  platform::lbb_standin().fail_send = true;
  EXPECT_EQ(bcCmdSysInitReq(), BC_ERR_SEND);
}

TEST_F(BcLib, WaitAckGivesUpOnABoardThatNeverAnswers) {
  platform::lbb_standin().hang_code = 0x210;
  bcSetAckTimeout(50000);
  u32 sense = 0;
  EXPECT_EQ(bcCmdJvsSense(&sense), BC_ERR_TIMEOUT);
}

TEST_F(BcLib, SystemInformationConvertsVersionWords) {
  BC_SYSTEM_INFO info;
  ASSERT_TRUE(bcCmdSysInfoGet(&info));
  EXPECT_EQ(0, std::memcmp(info.raw + BC_SYSINFO_SERIAL, "BBSN0123456789AB", 16));
  const u8* v = info.raw + BC_SYSINFO_FIRM1;
  EXPECT_EQ(v[0], 0x01);
  EXPECT_EQ(v[1], 0x23);
  EXPECT_EQ(v[2], 'b');
  EXPECT_EQ(v[3], 0x07);
  EXPECT_EQ(bcShmBlockCount(), 2);  // its shared memory was given back
  platform::lbb_standin().fail_code = 0x120;
  EXPECT_FALSE(bcCmdSysInfoGet(&info));
  // The failed request must give its block back too; two is the count of an empty window, one free
  // block and the end marker.
  EXPECT_EQ(bcShmBlockCount(), 2);
}

// The length is capped at 256 because the MAC address starts right there in the block, so a full
// line may have no terminator.
std::string boot_line() {
  const auto& f = platform::lbb_standin().flash_block;
  return std::string(reinterpret_cast<const char*>(f.data()),
                     strnlen(reinterpret_cast<const char*>(f.data()), 256));
}

TEST_F(BcLib, NetworkPropertyWriteKeepsTheBoardsOwnFields) {
  std::string before = boot_line();
  BC_NETWORK_PROPERTY p{};
  p.m_Flag = 0;
  const u8 ip[4] = {192, 168, 1, 23}, mask[4] = {255, 255, 254, 0};
  std::memcpy(&p.m_IpAddress, ip, 4);
  std::memcpy(&p.m_SubnetMask, mask, 4);
  EXPECT_EQ(bcCmdSysNetworkPropertyWrite(&p), 1);
  std::string after = boot_line();
  EXPECT_NE(after.find("e=192.168.1.23:fffffe00"), std::string::npos) << after;
  // Every other field is kept byte for byte from the board's own line.
  for (const char* field :
       {"u=kzrboot", "pw=kzrboot", "h=192.168.0.10", "tn=basebd", "host:/basebd/firmware"})
    EXPECT_NE(after.find(field), std::string::npos) << field;
  EXPECT_EQ(after.size(), before.size() + 4);  // 10.0.0.1 became 192.168.1.23
  BC_NETWORK_PROPERTY back{};
  ASSERT_TRUE(bcCmdSysNetworkPropertyRead(&back));
  EXPECT_EQ(0, std::memcmp(&back, &p, sizeof p));
}

TEST_F(BcLib, FlashWritesReportFailedSteps) {
  BC_NETWORK_PROPERTY p{};
  platform::lbb_standin().fail_flash_write = true;
  EXPECT_EQ(bcCmdSysNetworkPropertyWrite(&p), 0);
  const u8 mac[6] = {0, 0xD0, 0xF1, 1, 2, 3};
  EXPECT_EQ(bcCmdSysMacWrite(mac), 0);
  EXPECT_EQ(bcCmdSysProductSerialWrite("SERIAL"), 0);
  platform::lbb_standin().fail_flash_write = false;
  // Writes work again here, so this failure shows that the MAC write reads the block first and
  // stops if it can't.
  platform::lbb_standin().fail_code = 0xF60;  // the block cannot be read
  EXPECT_EQ(bcCmdSysMacWrite(mac), 0);
  platform::lbb_standin().fail_code = 0;
  EXPECT_EQ(bcCmdSysMacWrite(mac), 1);
  EXPECT_EQ(0, std::memcmp(&platform::lbb_standin().flash_block[256], mac, 6));
}

TEST_F(BcLib, BaseboardPropertyRead) {
  // Byte 3 of the text comes out as 0, not as 0x05: the whole character goes, not just its top
  // bit.
  platform::lbb_standin().flash_block[272 + 3] = 0x85;  // bit 7 set: dropped
  u8 out[56];
  ASSERT_TRUE(bcCmdSysBaseboardPropertyRead(out));
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[31], 0);
  EXPECT_EQ(out[32], 0x00);
  EXPECT_EQ(out[33], 0xD0);
  u32 w;
  std::memcpy(&w, out + 40, 4);
  EXPECT_EQ(w, 0x20040115u);
  std::memcpy(&w, out + 48, 4);
  EXPECT_EQ(w, 0x20040301u);
}

TEST_F(BcLib, SdramTestThroughTheSram) {
  EXPECT_EQ(bcCmdTestSdramSetup(), 12);
  const auto& s = platform::lbb_standin().sram;
  const u8 want[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&s[64], want, 12));
  // The result is read high byte first as a signed 16-bit value: FF FE is -2, where low byte first
  // would give -257.
  platform::lbb_standin().sram[68] = 0xFF;
  platform::lbb_standin().sram[69] = 0xFE;
  EXPECT_EQ(bcCmdTestSdramResult(), -2);
}

TEST(BcOldInterface, SlotsAndAnswers) {
  fixtures::BoardEnv env;
  env.reset();
  // Set after the reset and before bcLibInit(), which picks the interface from the driver's
  // version.
  platform::lbb_standin().version[1] = 0x14;  // a driver below 0x150000
  ASSERT_EQ(bcLibInit(), 1);
  EXPECT_FALSE(bcIsNewInterface());
  u32 sense = 0;
  EXPECT_EQ(bcCmdJvsSense(&sense), 1);
  EXPECT_EQ(sense, 3u);  // one node without an address
  int h = bcCmdSysInitReq();
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 64);
  EXPECT_EQ(bcWaitAck(h, nullptr, 0), 1);
  EXPECT_EQ(bcWaitAckOld(128, nullptr, 0), BC_ERR_SLOT);
  // Every slot of the kind taken: the sender fails instead of waiting forever.
  platform::lbb_standin().hang_code = 0x110;
  // All 64 slots are free at this point only because the earlier request was waited for, which
  // released its slot. The requests made here are not answered, so the next one finds no room.
  for (int i = 0; i < 64; ++i) ASSERT_GE(bcCmdSysInitReq(), 0);
  EXPECT_EQ(bcCmdSysInitReq(), BC_ERR_ROOM);
  platform::lbb_standin().old_room_never = true;
  EXPECT_EQ(bcCmdTestUsbReq(), BC_ERR_ROOM);
  bcLibExit();
}

TEST(BcLibStartUp, FailsWithoutADriver) {
  fixtures::BoardEnv env;
  env.reset();
  platform::lbb_standin().fail_open = true;
  EXPECT_EQ(bcLibInit(), 0);
  platform::lbb_standin().fail_open = false;
  platform::lbb_standin().fail_reset = true;
  EXPECT_EQ(bcLibInit(), 0);
  // A start that fails after the open must close the driver again.
  EXPECT_FALSE(platform::lbb_standin().is_open);
  platform::lbb_standin().fail_reset = false;
  platform::lbb_standin().fail_version = true;
  // An unreadable version does not stop the start: it counts as 0, which selects the old
  // interface.
  ASSERT_EQ(bcLibInit(), 1);
  EXPECT_EQ(bcGetDriverVersion(), 0u);
  EXPECT_FALSE(bcIsNewInterface());
  bcLibExit();
  EXPECT_TRUE(bcCheckDriverVersion(0x00160000, 0x00150000));
  EXPECT_FALSE(bcCheckDriverVersion(0x0014FFFF, 0x00150000));
}

}  // namespace
