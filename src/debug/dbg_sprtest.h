// The sprite test ("SPR TEST"): shows one sprite, one texture of a sprite
// set, or one 2D layout played by a layout player, chosen on its start
// screen; steps through sets and items, moves, scales and turns the item,
// and in layout mode plays it at a chosen speed, steps its frames and picks
// its layer and markers.
#pragma once
#include "core/types.h"
#include "render/aet.h"
#include "render/sprite.h"

enum SPRT_MODE : i32 {
  SPRT_MODE_OPEN = -2,
  SPRT_MODE_START = -1,
  SPRT_MODE_SPR = 0,
  SPRT_MODE_TEX = 1,
  SPRT_MODE_AET = 2,
};
enum SPRT_INFO : i32 { SPRT_INFO_DEFAULT = 0, SPRT_INFO_HELP = 1, SPRT_INFO_NONE = 2 };

enum : int { SPRT_SPR_SET_MAX = 9, SPRT_AET_SET_MAX = 7 };

struct SprTestFlag {
  SPRT_INFO disp_info;
  bool disp_aet;  // the layout player started
  bool disp_center;
  bool fit_flag;
  bool pause_flag;
  bool ch_layer, ch_s_marker, ch_e_marker;  // pending changes
};

struct tag_SprTest {
  SPRT_MODE mode;
  i32 select_mode;
  i32 set;
  i32 id;
  i32 width, height;
  i32 attr;  // the sprite's resolution attribute
  SprArgs sprargs;
  SprTestFlag flag;
  const char* name;
  const char* layer_name;
  i32 layer_idx;
  const char* s_name;
  const char* e_name;
  i32 s_idx, e_idx;
  AetHandle aeth;
  AetArgs aetargs;
  AETPARAM aetparam;
  i32 spr_max, aet_max;
  i32 backcolor_id;
  i32 held_sprset;  // the sets this test holds, -1 none
  i32 held_aetset;
};
typedef tag_SprTest SprTest;

extern const char* const spr_name_table[SPRSET_MAX];

void start_sprtest();

// One rotation step of d radians: above 2 pi gives 0, below 0 gives 2 pi.
float sprtest_step_rot(float rot, float d);
// The scale of the fit toggle: 400 over the larger side when fitting, else 1.
float sprtest_fit_scale(bool fit, int width, int height);
// The printed name of a resolution attribute.
const char* sprtest_attr_name(int attr);
