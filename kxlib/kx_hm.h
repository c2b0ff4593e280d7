// Hardware monitor: voltages, fans and temperatures from the sensor chip's
// driver files.
#pragma once
#include "core/types.h"

int kxHmInit();
void kxHmExit();
int kxHmReadVoltage(int kind, float* value);
int kxHmReadFan(int kind, int* value);
int kxHmReadTemperature(int kind, float* value);
int readSensorFloat3(const char* file, float* value);
int readSensorInt2(const char* file, int* value);
