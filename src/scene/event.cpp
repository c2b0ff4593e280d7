#include "scene/event.h"

bool is_evt_start() { return false; }

namespace {
int last_id = -1, nb_requests = 0;
float last_count = -1;
}  // namespace

int set_evt(int id, float start_count) {
  last_id = id;
  last_count = start_count;
  ++nb_requests;
  return -1;
}

int get_evt_last_request(float* start_count, int* requests) {
  if (start_count) *start_count = last_count;
  if (requests) *requests = nb_requests;
  return last_id;
}
