// Mission event services the enemies ask. The event task is not built yet:
// no event ever starts (set_evt answers -1 and keeps only the last request).
#pragma once

bool is_evt_start();
// Starts event id (kind in the upper 16 bits) at start_count (-1: now).
int set_evt(int id, float start_count);
// The last request and how many were made (until the event task is built).
int get_evt_last_request(float* start_count, int* requests);
