#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/memheap.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "fixtures/fake_clock.h"
#include "io/io_serial.h"
#include "platform/clock.h"

namespace {

// The port over a pseudo-terminal pair: the module opens the terminal side
// (through the device setting), the test plays the motor driver on the master.
class SerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* name = ptsname(master_);
    ASSERT_NE(name, nullptr);
    slave_path_ = name;
    // Raw on the master side too, so the test sees the bytes unchanged.
    termios t;
    ASSERT_EQ(tcgetattr(master_, &t), 0);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    setenv("KZR_SERIAL_DEVICE", slave_path_.c_str(), 1);
    init_io_serial();
    ASSERT_GE(get_serial_work()->fd, 0);
  }
  void TearDown() override {
    dest_io_serial();
    unsetenv("KZR_SERIAL_DEVICE");
    if (master_ >= 0) close(master_);
  }

  // Everything the port has sent so far (waits briefly for the terminal layer).
  std::vector<uint8_t> drain(size_t want) {
    std::vector<uint8_t> out;
    for (int tries = 0; tries < 200 && out.size() < want; ++tries) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[512];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  // Feeds bytes from the driver and lets the port read them in over passes.
  void feed(const std::vector<uint8_t>& bytes, int passes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    tcdrain(master_);
    usleep(20000);
    for (int i = 0; i < passes; ++i) ctrl_io_serial();
  }

  int master_ = -1;
  std::string slave_path_;
};

std::vector<uint8_t> counting(size_t n, uint8_t from = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(from + i);
  return v;
}

TEST_F(SerialPort, IsRawAt38400Baud) {
  termios t;
  ASSERT_EQ(tcgetattr(get_serial_work()->fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B38400));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_iflag & IGNPAR);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_TRUE(fcntl(get_serial_work()->fd, F_GETFL) & O_NONBLOCK);
}

TEST_F(SerialPort, QueuedBytesGoOutInOrder) {
  // Bytes that a line discipline would touch (CR, LF, ^C, DEL) pass unchanged.
  std::vector<uint8_t> frame1 = {0x02, 0x0D, 0x0A, 0x03, 0x7F, 0xFF, 0x00};
  std::vector<uint8_t> frame2 = counting(100, 0x40);
  EXPECT_EQ(send_serial(frame1.data(), int(frame1.size())), int(frame1.size()));
  EXPECT_EQ(send_serial(frame2.data(), int(frame2.size())), int(frame2.size()));
  ctrl_io_serial();
  std::vector<uint8_t> want = frame1;
  want.insert(want.end(), frame2.begin(), frame2.end());
  EXPECT_EQ(drain(want.size()), want);
  EXPECT_EQ(get_serial_work()->send_count, 0);
  // send_serial_process sends at once, as the pass does; the ring wraps.
  std::vector<uint8_t> frame3 = counting(200, 7);
  EXPECT_EQ(send_serial(frame3.data(), int(frame3.size())), 200);
  send_serial_process();
  EXPECT_EQ(drain(200), frame3);
}

// When the line got what was queued (the motor driver's answer window runs
// from it): not while bytes wait for the pass; then the grid frames (the
// vertical blanks' count) and the clock of the passes that wrote the first
// and the last of them, kept through passes with nothing to write, and a new
// batch's own.
TEST_F(SerialPort, TheSentStampsAreTheGridFramesAndTimesOfThePassesThatWroteTheFirstAndLastByte) {
  platform::set_clock(fixtures::fake_clock);
  fixtures::fake_step() = 0;
  fixtures::fake_now() = 5000000;
  const u32 origin = get_video_sync_count();  // the blanks count from here
  const uint8_t frame[4] = {0x87, 0x01, 0x00, 0x06};
  ASSERT_EQ(send_serial(frame, 4), 4);
  SerialStamp first{}, last{};
  EXPECT_FALSE(get_serial_sent(&first, &last)) << "queued, not written";
  fixtures::fake_now() = 5049999;  // the last microsecond of the third frame after
  ctrl_io_serial();
  EXPECT_TRUE(get_serial_sent(&first, &last));
  EXPECT_EQ(first.frame, origin + 2);
  EXPECT_EQ(last.frame, origin + 2);
  EXPECT_EQ(first.us, 5049999u);
  EXPECT_EQ(last.us, 5049999u);
  fixtures::fake_now() = 5050000;  // the fourth frame: blanks 16,666.67 us apart
  ctrl_io_serial();
  EXPECT_TRUE(get_serial_sent(&first, &last));
  EXPECT_EQ(last.frame, origin + 2) << "nothing written since";
  EXPECT_EQ(last.us, 5049999u) << "nothing written since";
  ASSERT_EQ(send_serial(frame, 4), 4);
  fixtures::fake_now() = 5051234;
  ctrl_io_serial();
  EXPECT_TRUE(get_serial_sent(&first, nullptr));
  EXPECT_EQ(first.frame, origin + 3) << "the new batch's";
  EXPECT_EQ(first.us, 5051234u) << "the new batch's";
  // Each stamp is one reading: on a clock that every reading moves on, the
  // first byte's in the last microsecond of a grid frame, the last byte's in
  // the next.
  ASSERT_EQ(send_serial(frame, 4), 4);
  fixtures::fake_now() = 5066666;
  fixtures::fake_step() = 1;
  ctrl_io_serial();
  fixtures::fake_step() = 0;
  EXPECT_TRUE(get_serial_sent(&first, &last));
  EXPECT_EQ(first.frame, origin + 3);
  EXPECT_EQ(first.us, 5066666u);
  EXPECT_EQ(last.frame, origin + 4);
  EXPECT_EQ(last.us, 5066667u);
  platform::set_clock(nullptr);
  EXPECT_EQ(drain(12), std::vector<uint8_t>({0x87, 0x01, 0x00, 0x06, 0x87, 0x01, 0x00, 0x06, 0x87, 0x01, 0x00, 0x06}));
}

TEST_F(SerialPort, SendRingHolds256) {
  std::vector<uint8_t> bytes = counting(300);
  EXPECT_EQ(send_serial(bytes.data(), 300), 256);
  EXPECT_EQ(send_serial(bytes.data(), 1), 0);
  EXPECT_EQ(send_serial(nullptr, 5), 0);
  ctrl_io_serial();
  EXPECT_EQ(drain(256), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256));
}

TEST_F(SerialPort, BytesThePortRefusesStayQueuedInOrder) {
  // Fill the terminal's output buffers so that the port refuses bytes (the
  // terminal layer moves data on behind our back: fill until it stays full).
  int extra = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(extra, 0);
  std::vector<uint8_t> filler(4096, 0xAA);
  size_t filled = 0;
  for (int quiet = 0, rounds = 0; quiet < 10 && rounds < 5000; ++rounds) {
    ssize_t n = write(extra, filler.data(), filler.size());
    if (n > 0) {
      filled += size_t(n);
      quiet = 0;
    } else {
      ASSERT_EQ(errno, EAGAIN);
      ++quiet;
      usleep(2000);
    }
  }
  std::vector<uint8_t> frame = counting(256, 1);
  ASSERT_EQ(send_serial(frame.data(), 256), 256);
  // Each pass a frame on the clock, to tell the passes apart.
  platform::set_clock(fixtures::fake_clock);
  fixtures::fake_step() = 0;
  fixtures::fake_now() = 7000000;
  const u32 origin = get_video_sync_count();
  auto pass = [] {
    fixtures::fake_now() += 16667;
    ctrl_io_serial();
  };
  pass();
  pass();
  EXPECT_GT(get_serial_work()->send_count, 0) << "refused bytes stay queued";
  EXPECT_FALSE(get_serial_sent(nullptr, nullptr)) << "not on the line yet";
  // The driver reads; the next passes send the rest, in order, nothing lost.
  std::vector<uint8_t> got;
  for (int i = 0; i < 2000 && got.size() < filled + 256; ++i) {
    std::vector<uint8_t> part = drain(1);
    got.insert(got.end(), part.begin(), part.end());
    pass();
  }
  SerialStamp first{}, last{};
  EXPECT_TRUE(get_serial_sent(&first, &last));
  EXPECT_GT(first.frame, origin) << "a pass that wrote some of it";
  EXPECT_GE(last.frame, first.frame);
  EXPECT_LE(last.frame, get_video_sync_count());
  // One record: each stamp's frame is that of its own clock reading.
  EXPECT_LE(first.us, last.us);
  EXPECT_LE(last.us, uint32_t(fixtures::fake_now()));
  EXPECT_EQ(first.frame - origin, u32(uint64_t(first.us - 7000000) * 60 / 1000000));
  EXPECT_EQ(last.frame - origin, u32(uint64_t(last.us - 7000000) * 60 / 1000000));
  platform::set_clock(nullptr);
  close(extra);
  ASSERT_EQ(got.size(), filled + 256);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(filled)),
            std::vector<uint8_t>(filled, 0xAA));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(filled), got.end()), frame);
  EXPECT_EQ(get_serial_work()->send_count, 0);
}

TEST_F(SerialPort, ReceivedBytesReachTheRing) {
  feed(counting(10, 0x30), 1);
  EXPECT_EQ(get_recv_serial_size(), 10);
  uint8_t buf[16] = {};
  EXPECT_EQ(recv_serial(buf, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), counting(4, 0x30));
  EXPECT_EQ(get_recv_serial_size(), 6);
  EXPECT_EQ(recv_serial(buf, 16), 6);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), counting(6, 0x34));
  EXPECT_EQ(recv_serial(buf, 16), 0);
  EXPECT_EQ(recv_serial(nullptr, 16), 0);
}

TEST_F(SerialPort, AFullReceiveRingKeepsTheNewest256) {
  std::vector<uint8_t> bytes = counting(300);
  feed(bytes, 3);  // up to 256 bytes per pass
  EXPECT_EQ(get_recv_serial_size(), 256);
  std::vector<uint8_t> got(256);
  EXPECT_EQ(recv_serial(got.data(), 300), 256);
  EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + 44, bytes.end()));
  // The ring keeps working after wrapping.
  feed({9, 8, 7}, 1);
  uint8_t buf[3];
  EXPECT_EQ(recv_serial(buf, 3), 3);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{9, 8, 7}));
}

// With no port the bytes are dropped at the pass, and the pass stamps them
// as a port would have taken them: the seat's window and pace run from it.
TEST(SerialNoDevice, StaysQuietAndDropsWhatCannotGoOutStampedWithThePass) {
  if (!mh_is_active()) init_heap_manager();
  setenv("KZR_SERIAL_DEVICE", "/nonexistent/tty", 1);
  init_io_serial();
  unsetenv("KZR_SERIAL_DEVICE");
  EXPECT_EQ(get_serial_work()->fd, -1);
  platform::set_clock(fixtures::fake_clock);
  fixtures::fake_step() = 0;
  fixtures::fake_now() = 3000000;
  const u32 origin = get_video_sync_count();
  uint8_t b[4] = {1, 2, 3, 4};
  for (const uint64_t at : {3100000u, 3250000u}) {
    EXPECT_EQ(send_serial(b, 4), 4);
    EXPECT_FALSE(get_serial_sent(nullptr, nullptr));
    fixtures::fake_now() = at;
    ctrl_io_serial();
    EXPECT_EQ(get_serial_work()->send_count, 0);
    SerialStamp first{}, last{};
    EXPECT_TRUE(get_serial_sent(&first, &last)) << "dropped: nothing waits";
    const u32 frame = origin + u32((at - 3000000) * 60 / 1000000);
    EXPECT_EQ(first.frame, frame) << at;
    EXPECT_EQ(last.frame, frame) << at;
    EXPECT_EQ(first.us, u32(at));
    EXPECT_EQ(last.us, u32(at));
  }
  platform::set_clock(nullptr);
  EXPECT_EQ(get_recv_serial_size(), 0);
  EXPECT_EQ(recv_serial(b, 4), 0);
  dest_io_serial();
  EXPECT_EQ(get_serial_work()->send_buff, nullptr);
  EXPECT_EQ(send_serial(b, 4), 0);
}

// The cabinet's port is under the system root; the setting is taken as given.
TEST(SerialDevice, DefaultPathAndSetting) {
  const fixtures::TempSystemRoot sysroot;
  unsetenv("KZR_SERIAL_DEVICE");
  EXPECT_EQ(io_serial_device(), sysroot.root + "/dev/tts/0");
  setenv("KZR_SERIAL_DEVICE", "/tmp/x", 1);
  EXPECT_EQ(io_serial_device(), "/tmp/x");
  unsetenv("KZR_SERIAL_DEVICE");
}

}  // namespace
