/*
 * Reads voltages, fan speeds and temperatures by parsing one line of text from a driver file on
 * each call, with nothing cached. The three kxHmRead functions share one numbering, 0 to 4, 5 to 8
 * and 9 to 11, and turn a kind into a file name for the two readSensor helpers.
 */
#include "kxlib/kx_hm.h"

#include <cstdio>
#include <string>

#include "platform/sysroot.h"

namespace {
const char kDir[] = "/proc/sys/dev/sensors/emc6d102-i2c-0-2e/";

bool read_line(const char* file, char* line, int n) {
  std::string path = platform::sys_file((std::string(kDir) + file).c_str());
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  bool ok = std::fgets(line, n, f) != nullptr;
  std::fclose(f);
  return ok;
}
}  // namespace

int kxHmInit() { return 0; }
void kxHmExit() {}

// The line must hold three numbers, of which the last is the result. On failure it returns -3 and
// leaves *value untouched.
int readSensorFloat3(const char* file, float* value) {
  char line[65];
  float a, b, c;
  if (!read_line(file, line, sizeof line) || std::sscanf(line, "%f %f %f", &a, &b, &c) != 3) return -3;
  *value = c;
  return 0;
}

int readSensorInt2(const char* file, int* value) {
  char line[65];
  int a, b;
  if (!read_line(file, line, sizeof line) || std::sscanf(line, "%d %d", &a, &b) != 2) return -3;
  *value = b;
  return 0;
}

int kxHmReadVoltage(int kind, float* value) {
  static const char* files[] = {"in0", "in1", "in2", "in3", "in4"};
  if (!value || kind < 0 || kind > 4) return -2;
  return readSensorFloat3(files[kind], value);
}

int kxHmReadFan(int kind, int* value) {
  static const char* files[] = {"fan1", "fan2", "fan3", "fan4"};
  if (!value || kind < 5 || kind > 8) return -2;
  // Kinds 5 to 8 map to indexes 0 to 3, so kind 6 reads fan2.
  return readSensorInt2(files[kind - 5], value);
}

int kxHmReadTemperature(int kind, float* value) {
  static const char* files[] = {"temp1", "temp2", "temp3"};
  if (!value || kind < 9 || kind > 11) return -2;
  return readSensorFloat3(files[kind - 9], value);
}
