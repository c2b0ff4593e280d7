/*
 * Checks the ADXF file reader on temporary files: opening, sizes in sectors of 2048 bytes, reads
 * that run in the background, and closing. ADXF_ReadNw starts a read and returns the number of
 * sectors it will deliver; the test then polls ADXF_GetStat until the reading state ends. The
 * buffer must stay alive until then or until ADXF_Close has returned. Pacing is a setting outside
 * the handles that stretches reads for tests needing to catch one midway, so the fixture resets it
 * before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "platform/adxf.h"

namespace {

// The i >> 8 term keeps 256-byte blocks from repeating, since 7 * 256 is a multiple of 256. With
// seed 1, byte 0 is 1 and byte 2048 is 9, so a sector read from the wrong place shows up.
std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 8));
  return v;
}

// Polls until the read has left the reading state (bounded, the reader is real).
int32_t wait_read(ADXF a) {
  // Gives up after 5000 sleeps of a millisecond and returns the reading state, which then fails
  // the caller's comparison.
  for (int i = 0; i < 5000 && ADXF_GetStat(a) == ADXF_STAT_READING; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ADXF_GetStat(a);
}

class Adxf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("adxf");
    ASSERT_FALSE(dir_.empty());
    platform::adxf_set_pacing(0, 0);
  }
  void TearDown() override {
    platform::adxf_set_pacing(0, 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Writing under a name used before replaces that file, which the size test relies on for its
  // cases.
  std::string put(const char* name, const std::vector<uint8_t>& data) {
    std::string p = dir_ + "/" + name;
    // An empty vector has no data pointer to hand to the writer.
    static const uint8_t none = 0;
    EXPECT_TRUE(fixtures::write_file(p, data.empty() ? &none : data.data(), data.size()));
    return p;
  }
  std::string dir_;
};

TEST_F(Adxf, OpenRefusesWhatIsNotARegularFile) {
  EXPECT_EQ(ADXF_Open((dir_ + "/missing.bin").c_str()), nullptr);
  EXPECT_EQ(ADXF_Open(dir_.c_str()), nullptr);
  EXPECT_EQ(ADXF_Open(nullptr), nullptr);
}

TEST_F(Adxf, SizeIsCountedInWholeSectors) {
  struct Case {
    size_t bytes;
    int32_t sectors;
  } cases[] = {{0, 0}, {1, 1}, {2047, 1}, {2048, 1}, {2049, 2}, {3 * 2048 + 5, 4}};
  // Sizes round up to whole sectors: 2049 bytes need 2, and 3 * 2048 + 5 need 4. Only an empty
  // file has none.
  for (const Case& c : cases) {
    std::string p = put("s.bin", pattern(c.bytes));
    ADXF a = ADXF_Open(p.c_str());
    ASSERT_NE(a, nullptr) << c.bytes;
    EXPECT_EQ(ADXF_GetFsizeSct(a), c.sectors) << c.bytes;
    ADXF_Close(a);
  }
}

TEST_F(Adxf, ReadFillsSectorsAndZeroPadsTheLastOne) {
  const auto data = pattern(2 * 2048 + 100);
  std::string p = put("d.bin", data);
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ADXF_GetStat(a), ADXF_STAT_STOP);
  // The 0xCD fill proves that the tail is really written: 4196 of the 6144 bytes are data, and the
  // remaining 1948 must turn to zero.
  std::vector<uint8_t> buf(3 * 2048, 0xCD);
  ASSERT_EQ(ADXF_ReadNw(a, 3, buf.data()), 3);
  ASSERT_EQ(wait_read(a), ADXF_STAT_READEND);
  EXPECT_EQ(ADXF_GetNumReadSct(a), 3);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
  for (size_t i = data.size(); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
  ADXF_Close(a);
}

TEST_F(Adxf, ReadsContinueAtThePositionAndAreCutAtTheEnd) {
  const auto data = pattern(2 * 2048, 9);
  std::string p = put("d.bin", data);
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  std::vector<uint8_t> buf(10 * 2048, 0xCD);
  ASSERT_EQ(ADXF_ReadNw(a, 1, buf.data()), 1);
  ASSERT_EQ(wait_read(a), ADXF_STAT_READEND);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2048, buf.begin()));
  // Asks for ten, only one is left.
  ASSERT_EQ(ADXF_ReadNw(a, 10, buf.data()), 1);
  ASSERT_EQ(wait_read(a), ADXF_STAT_READEND);
  EXPECT_EQ(ADXF_GetNumReadSct(a), 1);
  EXPECT_TRUE(std::equal(data.begin() + 2048, data.end(), buf.begin()));
  // Only one sector was delivered, so the byte right after it keeps its fill although ten were
  // asked for.
  EXPECT_EQ(buf[2048], 0xCD);
  ADXF_Close(a);
}

TEST_F(Adxf, BadCallsAreRefused) {
  std::string p = put("d.bin", pattern(8 * 2048));
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  std::vector<uint8_t> buf(8 * 2048);
  EXPECT_EQ(ADXF_ReadNw(nullptr, 1, buf.data()), -1);
  EXPECT_EQ(ADXF_ReadNw(a, 1, nullptr), -1);
  EXPECT_EQ(ADXF_ReadNw(a, -1, buf.data()), -1);
  EXPECT_EQ(ADXF_GetStat(nullptr), ADXF_STAT_ERROR);
  EXPECT_EQ(ADXF_GetNumReadSct(nullptr), -1);
  EXPECT_EQ(ADXF_GetFsizeSct(nullptr), -1);
  ADXF_Close(nullptr);
  // A second read while one is in flight.
  platform::adxf_set_pacing(1, 20000);
  ASSERT_EQ(ADXF_ReadNw(a, 8, buf.data()), 8);
  EXPECT_EQ(ADXF_ReadNw(a, 1, buf.data()), -1);
  ADXF_Close(a);
}

TEST_F(Adxf, ProgressRisesUntilTheEnd) {
  std::string p = put("d.bin", pattern(16 * 2048));
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  platform::adxf_set_pacing(2, 1000);
  std::vector<uint8_t> buf(16 * 2048);
  ASSERT_EQ(ADXF_ReadNw(a, 16, buf.data()), 16);
  int32_t last = 0;
  for (int i = 0; i < 5000 && ADXF_GetStat(a) == ADXF_STAT_READING; ++i) {
    int32_t n = ADXF_GetNumReadSct(a);
    // Polling may see a count twice or skip some, so only the order and the upper limit are
    // checked on the way.
    ASSERT_GE(n, last);
    ASSERT_LE(n, 16);
    last = n;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(ADXF_GetStat(a), ADXF_STAT_READEND);
  EXPECT_EQ(ADXF_GetNumReadSct(a), 16);
  ADXF_Close(a);
}

TEST_F(Adxf, CloseStopsAReadInFlightBeforeReturning) {
  const int32_t n = 64;
  std::string p = put("d.bin", pattern(size_t(n) * 2048));
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  platform::adxf_set_pacing(1, 2000);
  // A heap buffer, freed right after the close: a reader still running would
  // write into freed memory.
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(n) * 2048));
  std::memset(buf, 0xCD, size_t(n) * 2048);
  ASSERT_EQ(ADXF_ReadNw(a, n, buf), n);
  // Waits for the first sector, so that the close falls in the middle of the read and not before
  // it has begun.
  for (int i = 0; i < 5000 && ADXF_GetNumReadSct(a) < 1; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ADXF_Close(a);
  EXPECT_EQ(platform::adxf_reader_count(), 0);
  std::vector<uint8_t> snapshot(buf, buf + size_t(n) * 2048);
  // Gives a reader that outlived the close time to change the buffer before it is compared with
  // the snapshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), buf));
  // The file's pattern has 0xF9 at this position, so the fill value cannot be mistaken for data.
  EXPECT_EQ(buf[size_t(n - 1) * 2048], 0xCD);  // the last sector was never reached
  std::free(buf);
}

TEST_F(Adxf, AFileThatEndsEarlyReportsAnError) {
  std::string p = put("d.bin", pattern(3 * 2048));
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(ADXF_GetFsizeSct(a), 3);
  // The handle was opened at three sectors and the file now ends after one sector and ten bytes.
  // The read is therefore accepted for 3 and fails later, instead of being zero-padded like a
  // regular last sector.
  ASSERT_EQ(truncate(p.c_str(), 2048 + 10), 0);
  std::vector<uint8_t> buf(3 * 2048);
  ASSERT_EQ(ADXF_ReadNw(a, 3, buf.data()), 3);
  EXPECT_EQ(wait_read(a), ADXF_STAT_ERROR);
  EXPECT_LT(ADXF_GetNumReadSct(a), 3);
  ADXF_Close(a);
}

TEST_F(Adxf, AnEmptyReadEndsAtOnce) {
  std::string p = put("e.bin", {});
  ADXF a = ADXF_Open(p.c_str());
  ASSERT_NE(a, nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(ADXF_ReadNw(a, 0, &byte), 0);
  // No polling here: with nothing to read, the end state must be there as soon as the call
  // returns.
  EXPECT_EQ(ADXF_GetStat(a), ADXF_STAT_READEND);
  EXPECT_EQ(ADXF_GetNumReadSct(a), 0);
  ADXF_Close(a);
}

}  // namespace
