// The cabinet's serial port (used by the motion seat's motor driver): a
// non-blocking port with a send ring and a receive ring, serviced once per
// control pass.
#pragma once
#include <string>

#include "core/types.h"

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
  // Grid frames (the video-sync count) in which the port took the first
  // byte since the ring was empty and in which the ring last emptied.
  u32 send_first_frame;
  u32 send_done_frame;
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
// The grid frames in which the port took the first and the last of the
// bytes queued since the ring was last empty (or dropped them, with no port
// to take them): false while any of them still waits in the ring. Either
// pointer may be null.
bool get_serial_sent_frame(u32* first, u32* last);

// Device path: the KZR_SERIAL_DEVICE setting as given, or else "/dev/tts/0"
// under the system root (platform/marker).
std::string io_serial_device();
