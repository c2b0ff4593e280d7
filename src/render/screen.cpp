/*
 * Keeps the current screen mode as an index into a fixed size table; init_screen turns an index
 * outside 0..12 into 1 (1920x1080), which keeps the getters' lookups in range.
 */
#include "render/screen.h"

namespace {
struct ScreenData {
  int width, height;
};
const ScreenData screen_data_table[13] = {
    {320, 240},  {1920, 1080}, {800, 600},  {1024, 768}, {1280, 1024}, {1400, 1050}, {1600, 1200},
    {800, 480},  {1024, 600},  {1280, 768}, {1366, 768}, {720, 480},   {1280, 720}};
int mode_ = 1;
}  // namespace

void init_screen(int mode) { mode_ = (mode >= 0 && mode < 13) ? mode : 1; }
int get_screen_mode() { return mode_; }
int get_screen_width() { return screen_data_table[mode_].width; }
int get_screen_height() { return screen_data_table[mode_].height; }
