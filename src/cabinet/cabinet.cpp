#include "cabinet/cabinet.h"

#include <cstring>

#include "core/task.h"

namespace {
SmcpPacket smcp_packet;
bool running() { return is_task_active_tid(TID_CABINET); }
}  // namespace

void entry_task_cabinet() {
  open_task(TID_CABINET, 1640, TASK_PRIO_07);
  smcp_packet = SmcpPacket{};
}

const SmcpPacket* get_smcp_packet() { return &smcp_packet; }

void set_smcp_airplane_param(const float* v) {
  if (!running() || !v) return;
  std::memcpy(smcp_packet.airplane, v, sizeof(smcp_packet.airplane));
  ++smcp_packet.frames;
}
void set_smcp_extra_param(const float* v) {
  if (!running() || !v) return;
  std::memcpy(smcp_packet.extra, v, sizeof(smcp_packet.extra));
}
void set_cabinet_gradient(float, float) {}
void set_cabinet_vibration(i32, i32) {}

// Until the seat exists it has no sensors and is ready at once.
bool is_cabinet_sensor_respond(bool) { return false; }
void start_cabinet() {}
void abort_cabinet() {}
bool is_cabinet_error() { return false; }
bool is_cabinet_initialized() { return true; }
