/*
 * Keeps a TCP link to the motion controller, using a small state machine that is stepped once per
 * tick. Callers leave motion values in the packet and raise request bits. While connected, a tick
 * sends one packet per raised bit, then reads whatever status bytes have arrived. Failures of the
 * connect or of a send lead to a wait state, a fresh socket and another connect. Call init with a
 * host and port before the first tick, as it sets the state that starts connecting.
 */
#include "cabinet/smcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/debug.h"
#include "core/prjutil.h"
#include "core/system.h"

// Indexed by SMCP_CMD_ number, so the order must follow the enum; both status commands share 0x90.
const u8 smcp_command_header_table[SMCP_CMD_MAX] = {0x00, 0x73, 0x86, 0x83, 0x84, 0x72, 0x90, 0x90};

namespace {

// Shifting fixes the byte order whatever the host's: 0x12345678 goes out as 78 56 34 12.
void put_u32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}
u32 get_u32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
// Copies the bits without converting the value, which the event word in extra[3] relies on to
// arrive intact.
void put_f32(u8* p, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  put_u32(p, v);
}
float get_f32(const u8* p) {
  const u32 v = get_u32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Errors and hang-ups also count as ready, so the caller goes on to the socket call that reports
// them instead of waiting.
bool poll_now(int sd, short events) {
  pollfd p{sd, events, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (events | POLLERR | POLLHUP));
}

}  // namespace

void write_smcp_packet(const SmcpPacket& p, u8 out[SMCP_PACKET_SIZE]) {
  // Bytes 1 to 3 are padding after the header that no field fills; clearing keeps stack contents
  // off the wire.
  std::memset(out, 0, SMCP_PACKET_SIZE);
  out[0] = p.header;
  put_f32(out + 4, p.timestamp);
  for (int i = 0; i < 6; ++i) put_f32(out + 8 + 4 * i, p.fdata[i]);
  for (int i = 0; i < 4; ++i) put_f32(out + 32 + 4 * i, p.extra[i]);
}

bool read_smcp_packet(const u8* in, size_t n, SmcpPacket* p) {
  if (!in || !p || n < SMCP_PACKET_SIZE) return false;
  p->header = in[0];
  p->timestamp = get_f32(in + 4);
  for (int i = 0; i < 6; ++i) p->fdata[i] = get_f32(in + 8 + 4 * i);
  for (int i = 0; i < 4; ++i) p->extra[i] = get_f32(in + 32 + 4 * i);
  return true;
}

const char* smcp_position_name(u32 position) {
  static const char* const kNames[4] = {"STOP", "MOVING", "INITIAL", "NEUTRAL"};
  // The mask keeps the index within the four names, so a whole status word may be passed: 0x0107
  // gives 3, NEUTRAL.
  return kNames[position & SMCP_POS_MASK];
}

void Smcp::init() {
  // Clearing raw memory works only while the class has no virtual functions or members with
  // constructors. An open socket must be closed beforehand, since its descriptor is overwritten.
  std::memset(this, 0, sizeof *this);
  // Zero is a valid descriptor, so without this close() would shut descriptor 0.
  sd = -1;
}

bool Smcp::new_socket() {
  close();
  sd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A new stream starts on a word boundary; leftover bytes from the old one would shift every
  // later status word.
  word_fill = 0;
  return sd >= 0;
}

int Smcp::open(const char* h, u16 p) {
  // A null host keeps the stored one; a longer name is cut to 255 characters.
  if (h) {
    std::strncpy(host, h, sizeof host - 1);
    host[sizeof host - 1] = 0;
  }
  port = p;
  return new_socket() ? 0 : 2;
}

int Smcp::init(const char* h, u16 p) {
  init();
  if (open(h, p) != 0) return 2;
  stat = 1;
  return 0;
}

int Smcp::connect(const char* h, u16 p, bool nonblocking) {
  if (sd < 0) return -1;
  if (!h || std::strlen(h) >= sizeof host) return 1;
  const int one = 1;
  ::setsockopt(sd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  reconnect_timer = 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(p);
  // Dotted text only: a name would need a lookup that can block.
  const bool addr_ok = ::inet_pton(AF_INET, h, &a.sin_addr) == 1;
  if (nonblocking) {
    ::fcntl(sd, F_SETFL, ::fcntl(sd, F_GETFL) | O_NONBLOCK);
    if (addr_ok) {
      const int r = ::connect(sd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // An immediate success takes the same path as a pending one: the socket is already writable
      // when wait_connect next looks.
      if (r == 0 || errno == EINPROGRESS) {
        stat = 2;
        timeout = sec2frm(30);
        return 0;
      }
    }
    error = SMCP_ERR_CONNECT;
    return 3;
  }
  if (!addr_ok || ::connect(sd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = SMCP_ERR_CONNECT;
    return 3;
  }
  stat = 3;
  ::fcntl(sd, F_SETFL, ::fcntl(sd, F_GETFL) | O_NONBLOCK);
  return 0;
}

// A refused connection also makes the socket writable: only a writable
// socket without a pending error is connected.
int Smcp::wait_connect() {
  if (sd < 0) return -1;
  if (poll_now(sd, POLLOUT)) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(sd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    return 0;
  }
  // Still pending gives 1 until the countdown, which ctrl lowers each tick, runs out.
  return timeout <= 0 ? -1 : 1;
}

void Smcp::close() {
  if (sd >= 0) ::close(sd);
  sd = -1;
}

int Smcp::send() {
  packet.header = cmd_req > 0 && cmd_req < SMCP_CMD_MAX ? smcp_command_header_table[cmd_req] : 0;
  // The request is used up even if the send below fails.
  cmd_req = 0;
  packet.timestamp = float(timestamp);
  if (sd < 0) return -1;
  u8 buf[SMCP_PACKET_SIZE];
  write_smcp_packet(packet, buf);
  // A short send would leave half a packet in the stream: it fails as a
  // whole, and the reconnect starts the stream afresh.
  if (!poll_now(sd, POLLOUT) || ::send(sd, buf, sizeof buf, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(sizeof buf)) {
    error = SMCP_ERR_SEND;
    return -1;
  }
  return 0;
}

void Smcp::take_bytes(const u8* b, int n) {
  for (int i = 0; i < n; ++i) {
    word[word_fill++] = b[i];
    // Bytes left over wait for the next read: after 6 bytes, status holds the first word and 2
    // bytes stay in word. When several words arrive together, the last one wins.
    if (word_fill == 4) {
      status = i32(get_u32(word));
      word_fill = 0;
    }
  }
}

// Only the connection this client made is read: the controller's address
// comes from the settings, never from received data.
int Smcp::recv() {
  if (sd < 0) return -1;
  if (!poll_now(sd, POLLIN)) return 0;
  u8 buf[255];
  const ssize_t n = ::recv(sd, buf, sizeof buf, MSG_DONTWAIT);
  if (n <= 0) return 0;
  take_bytes(buf, int(n));
  return int(n);
}

void Smcp::ctrl(int) {
  if (timeout > 0) --timeout;
  switch (stat) {
    case 1:
      // connect() has already set stat to 2 on success; this adds the move to 5 on failure.
      stat = connect(host, port, true) != 0 ? 5 : 2;
      if (stat == 5) reconnect_timer = 0;
      break;
    case 2: {
      const int r = wait_connect();
      if (r == 0) {
        stat = 3;
        error = SMCP_ERR_NONE;
        timestamp = 0;
      } else if (r < 0) {
        error = SMCP_ERR_CONNECT;
        reconnect_timer = 0;
        stat = 5;
      }
      break;
    }
    case 3: {
      const u32 now = get_cpu_timer();
      // The unsigned difference stays right when the timer wraps: from 0xFFFFFF00 to 0x100 is
      // 0x200.
      if (now - check_time_last > u32(sec2usec(0.1f))) {
        request(SMCP_CMD_STATUS);
        check_time_last = now;
      }
      bool failed = false;
      // Commands go out in ascending number, not in the order requested, and each packet carries
      // the same time stamp and motion values.
      for (int c = 0; c < SMCP_CMD_MAX; ++c) {
        if (!(cmd_req_flag & (1 << c))) continue;
        cmd_req = c;
        if (send() != 0) failed = true;
      }
      if (failed) {
        stat = 4;
        reconnect_timer = 0;
        break;
      }
      recv();
      ++timestamp;
      break;
    }
    case 4:
      if (++reconnect_timer >= sec2frm(1)) {
        new_socket();
        stat = 1;
      }
      break;
    case 5:
      // Only a connect error is retried from here.
      if (error == SMCP_ERR_CONNECT && ++reconnect_timer >= sec2frm(5)) {
        new_socket();
        stat = 1;
      }
      break;
    default: break;
  }
  // Requests last one tick: those raised while not connected are dropped, not sent late after a
  // reconnect.
  cmd_req_flag = 0;
}

void Smcp::set_airplane_param(const float* v) {
  // The values stay in the packet and go out with the next command; setting them sends nothing by
  // itself.
  if (v) std::memcpy(packet.fdata, v, sizeof packet.fdata);
}
void Smcp::set_extra_param(const float* v) {
  if (v) std::memcpy(packet.extra, v, sizeof packet.extra);
}

void Smcp::disp() const {
  db_locate(5, 10);
  db_printf("[SMCP]\n");
  db_printf("stat: %d\n", stat);
  db_printf("error: %d\n", error);
  db_printf("timestamp: %d\n", int(timestamp));
  db_printf("\n");
  db_printf("status: %04x\n", unsigned(status));
  db_printf("  position: %s\n", smcp_position_name(position()));
  db_printf("    normal: %d\n", is_normal());
  db_printf("   driving: %d\n", is_driving());
  db_printf(" servo err: %d\n", bit(SMCP_ST_SERVO_ERROR));
  db_printf("comm error: %d\n", bit(SMCP_ST_COMM_ERROR));
  db_printf("    sensor: %d\n", is_sensor_detection());
  db_printf("motionstop: %d\n", is_motion_stop());
  db_printf("  seatbelt: %d\n", is_seatbelt());
}
