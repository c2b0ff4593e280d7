// The cabinet's serial port (used by the motion seat's motor driver): a
// non-blocking port with a send ring and a receive ring, serviced once per
// control pass.
#pragma once
#include <string>

#include "core/types.h"

// When the port took a byte: the grid frame (the video-sync count the frame
// loop waits on) and the microsecond clock of the write.
struct SerialStamp {
  u32 frame;
  u32 us;
};

typedef struct tag_SerialWork {
  i32 fd;
  bool send_enable;
  u8* send_buff;
  i32 send_buff_size;
  i32 send_count;
  i32 send_top;
  bool recv_enable;
  u8* recv_buff;
  i32 recv_buff_size;
  i32 recv_count;
  i32 recv_top;
  // When the port took the first byte since the ring was empty, and when
  // the ring last emptied.
  SerialStamp send_first;
  SerialStamp send_done;
  bool send_started;  // bytes of the present batch have gone to the port
  // Unused: the port is serviced from the main thread only.
  i32 thread_flag;
  u64 tid;
  void* mutex;
  i32 locked;
} SerialWork;

void init_io_serial();
void dest_io_serial();
void ctrl_io_serial();
void disp_io_serial();
int init_serial_buffer(SerialWork* work);
int send_serial(const void* bytes, int n);
int recv_serial(void* buffer, int n);
int get_recv_serial_size();
void send_serial_process();
const SerialWork* get_serial_work();
// When the port took the first and the last of the bytes queued since the
// ring was last empty (or dropped them, with no port to take them): false
// while any of them still waits in the ring. Either pointer may be null.
bool get_serial_sent(SerialStamp* first, SerialStamp* last);

// Device path: the KZR_SERIAL_DEVICE setting as given, or else "/dev/tts/0"
// under the system root (platform/marker).
std::string io_serial_device();
