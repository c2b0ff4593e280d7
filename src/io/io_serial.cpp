/*
 * Carries bytes between the serial port and two rings in one shared work area, so callers never
 * touch the descriptor. init_io_serial has to run first, as it opens the port and allocates the
 * rings. Each ctrl_io_serial pass then reads the port into the receive ring and writes the send
 * ring out. send_serial only queues: its bytes leave on the next pass or send_serial_process call.
 * Each ring keeps the index of its oldest byte and a count, and the free slot follows from the
 * two.
 */
#include "io/io_serial.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memheap.h"
#include "core/system.h"
#include "platform/marker.h"
#include "platform/motor.h"

namespace {

SerialWork serial_work;
constexpr int kRingSize = 256;

int open_serial_port(const char* path) {
  // O_NONBLOCK keeps a quiet or full port from stalling the control pass; O_NOCTTY keeps the port
  // from becoming the controlling terminal.
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio;
  std::memset(&tio, 0, sizeof tio);
  // Eight data bits, no parity, one stop bit. CLOCAL ignores the modem lines, and the zero output
  // and local flags let binary bytes through unaltered.
  tio.c_cflag = CS8 | CREAD | CLOCAL;
  tio.c_iflag = IGNPAR;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B38400);
  cfsetospeed(&tio, B38400);
  // Input that arrived before now is dropped, so the ring starts without stale bytes.
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

void recv_push(SerialWork* w, u8 b) {
  if (!w->recv_buff || w->recv_buff_size <= 0) return;
  if (w->recv_count >= w->recv_buff_size) {
    // Full: the oldest byte gives way.
    w->recv_top = (w->recv_top + 1) % w->recv_buff_size;
    --w->recv_count;
  }
  // The free slot wraps: with size 256, top 250 and count 10 the byte goes to index 4.
  w->recv_buff[(w->recv_top + w->recv_count) % w->recv_buff_size] = b;
  ++w->recv_count;
}

void recv_process(SerialWork* w) {
  if (w->fd < 0 || !w->recv_enable) return;
  u8 buf[kRingSize];
  // At most 256 bytes are taken a pass. With nothing waiting the result is negative and the loop
  // below does not run.
  ssize_t n = ::read(w->fd, buf, sizeof buf);
  for (ssize_t i = 0; i < n; ++i) recv_push(w, buf[i]);
}

// The grid frame and the clock from one reading of the counter.
SerialStamp stamp_now() {
  SerialStamp s;
  s.frame = get_video_sync_count_at(&s.us);
  return s;
}

void send_process(SerialWork* w) {
  if (!w->send_buff || w->send_buff_size <= 0 || w->send_count == 0) return;
  if (w->fd < 0) {
    // No port: nothing will ever take the bytes.
    w->send_count = 0;
    w->send_top = 0;
    // The dropped batch is stamped as if sent, so get_serial_sent answers true instead of waiting
    // for good.
    w->send_first = w->send_done = stamp_now();
    w->send_started = false;
    return;
  }
  // Bytes the port refuses stay queued, in order, for the next pass; a motor
  // frame must never lose a byte in the middle.
  while (w->send_count > 0) {
    // A write cannot run past the end of the buffer. With size 256, top 250 and count 10, six
    // bytes go first and four follow from index 0.
    int chunk = w->send_buff_size - w->send_top;
    if (chunk > w->send_count) chunk = w->send_count;
    ssize_t n = ::write(w->fd, w->send_buff + w->send_top, size_t(chunk));
    if (n <= 0) return;
    // Only the batch's first accepted write sets this stamp; send_started survives the early
    // returns, so a batch spread over several passes keeps it.
    if (!w->send_started) w->send_first = stamp_now();
    w->send_started = true;
    w->send_top = (w->send_top + int(n)) % w->send_buff_size;
    w->send_count -= int(n);
    if (n < chunk) return;
  }
  w->send_top = 0;
  w->send_done = stamp_now();
  w->send_started = false;
}

}  // namespace

std::string io_serial_device() {
  const char* s = std::getenv("KZR_SERIAL_DEVICE");
  if (s && *s) return s;
  // The cabinet's port, under the system root as the board's devices are.
  return platform::system_path("/dev/tts/0");
}

// Returns 1 when both rings exist, else 0. The sizes stay set after a failed allocation, so the
// other functions test the buffer pointers too.
int init_serial_buffer(SerialWork* work) {
  if (!work) return 0;
  work->send_enable = work->recv_enable = true;
  work->send_buff_size = work->recv_buff_size = kRingSize;
  work->send_count = work->send_top = work->recv_count = work->recv_top = 0;
  work->send_buff = static_cast<u8*>(mhMalloc(kRingSize, fourcc("SERS"), 0));
  work->recv_buff = static_cast<u8*>(mhMalloc(kRingSize, fourcc("SERR"), 0));
  if (!work->send_buff || !work->recv_buff) {
    mhFree(work->send_buff);
    mhFree(work->recv_buff);
    work->send_buff = work->recv_buff = nullptr;
    return 0;
  }
  return 1;
}

// Without a device setting a PC has no driver on the port: the seat's
// motor-driver stand-in takes its place unless KZR_MOTOR_MODEL is 0.
static bool use_motor_model() {
  const char* dev = std::getenv("KZR_SERIAL_DEVICE");
  const char* model = std::getenv("KZR_MOTOR_MODEL");
  return !(dev && *dev) && !(model && std::strcmp(model, "0") == 0);
}

void init_io_serial() {
  std::memset(&serial_work, 0, sizeof serial_work);
  const std::string model = use_motor_model() ? platform::motor_pty_start() : std::string();
  serial_work.fd = open_serial_port((model.empty() ? io_serial_device() : model).c_str());
  init_serial_buffer(&serial_work);
}

void dest_io_serial() {
  if (serial_work.fd >= 0) ::close(serial_work.fd);
  // Zero would be a valid descriptor, so -1 marks the closed port.
  serial_work.fd = -1;
  platform::motor_pty_stop();
  mhFree(serial_work.send_buff);
  mhFree(serial_work.recv_buff);
  serial_work.send_buff = serial_work.recv_buff = nullptr;
  serial_work.send_count = serial_work.send_top = 0;
  serial_work.recv_count = serial_work.recv_top = 0;
}

void ctrl_io_serial() {
  platform::motor_pty_tick();
  // Reading comes before writing, so an answer to bytes written in this pass is picked up in a
  // later one.
  recv_process(&serial_work);
  send_process(&serial_work);
}

void disp_io_serial() {}

void send_serial_process() { send_process(&serial_work); }

// Queues what fits and returns that count: with 250 of 256 bytes waiting, a request for 10 queues
// 6. Unlike the receive ring, a full send ring refuses new bytes and keeps the old.
int send_serial(const void* bytes, int n) {
  SerialWork* w = &serial_work;
  if (!bytes || n <= 0 || !w->send_buff || !w->send_enable) return 0;
  const u8* b = static_cast<const u8*>(bytes);
  int queued = 0;
  while (queued < n && w->send_count < w->send_buff_size) {
    w->send_buff[(w->send_top + w->send_count) % w->send_buff_size] = b[queued++];
    ++w->send_count;
  }
  return queued;
}

// Hands over up to n bytes, oldest first, and returns 0 at once when none are waiting.
int recv_serial(void* buffer, int n) {
  SerialWork* w = &serial_work;
  if (!buffer || n <= 0 || !w->recv_buff || w->recv_count <= 0) return 0;
  u8* out = static_cast<u8*>(buffer);
  int taken = 0;
  while (taken < n && w->recv_count > 0) {
    out[taken++] = w->recv_buff[w->recv_top];
    w->recv_top = (w->recv_top + 1) % w->recv_buff_size;
    --w->recv_count;
  }
  return taken;
}

int get_recv_serial_size() { return serial_work.recv_count; }

// On false neither stamp is written, so the caller must check the result before using them.
bool get_serial_sent(SerialStamp* first, SerialStamp* last) {
  if (serial_work.send_count > 0) return false;
  if (first) *first = serial_work.send_first;
  if (last) *last = serial_work.send_done;
  return true;
}

const SerialWork* get_serial_work() { return &serial_work; }
