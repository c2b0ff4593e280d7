// The cockpit display: the current seat's twelve layouts (wing frame, speed
// gauge, flash and blur, KALDER light, base, gauge and blur, vital gauge,
// damage frame, low-vital light, seat badge) with the plate, lives and vital
// sprites, and the rival record's status banner, name tag and arrow.
#pragma once
#include "player/player.h"

// Cockpit positions are laid out on a 640 x 480 raster; these two turn them
// into the sprite space queued 2D is placed in (the 2D frame, core/screen)
// and back. Everything the display places goes through them, so the choice
// of space lives here alone.
Vector3f cockpit_raster_to_screen(const Vector3f& raster);
Vector3f cockpit_raster_from_screen(const Vector3f& screen);
// The per-axis size of one raster unit in the sprite space.
Vector3f cockpit_raster_scale();

// Slots of info2d.
enum : int {
  PLY_INFO_WING = 0,
  PLY_INFO_SPD_GAUGE = 1,
  PLY_INFO_SPD_LIGHT = 2,
  PLY_INFO_SPD_BLUR = 3,
  PLY_INFO_KDX_LIGHT = 4,
  PLY_INFO_KDX_BASE = 5,
  PLY_INFO_KDX_GAUGE = 6,
  PLY_INFO_KDX_BLUR = 7,
  PLY_INFO_VITAL = 8,
  PLY_INFO_DAM_FRAME = 9,
  PLY_INFO_DAM_LIGHT = 10,
  PLY_INFO_PID_NUM = 11,
  PLY_INFO_MAX = 12,
};
// Slots of r_info2d.
enum : int { PLY_RINFO_STAT = 0, PLY_RINFO_FONT = 1, PLY_RINFO_ARROW = 2 };

enum : i32 { SE_PLY_KDX_READY = 65602 };

// The speed gauge's frame for a speed ratio s in machine state stat.
float calc_info_spd_gauge_frame(float s, int stat);
// The low-vital light's level for vital_disp / vital_max: 0 off, 1..3.
int calc_info_dam_light_level(float x);
// Table rows, with machine clamped to 0..2 and colour to 0..3.
const char* get_rival_stat_layer(int machine, int colour);
u32 get_ac_icon_sprite(int plane, int colour);

// The rival's tag geometry. raster: the rival's point in the 640 x 480 raster,
// behind: it lies behind the camera, z: its z from the own aircraft (positive
// behind). Fills the tag point, the arrow angle and the raise rate.
struct RivalTagPlace {
  Vector3f tag;
  float ar_rot;
  float z_rate;
};
RivalTagPlace calc_rival_tag_place(Vector3f raster, bool behind, float z);

void ctrl_player_information(Player* p);
void disp_player_information(Player* p);
void ctrl_player_rival_information(Player* p);

// The slot controls.
void ctrl_player_info_wing(Player* p);
void ctrl_player_info_spd_gauge(Player* p);
void ctrl_player_info_spd_light(Player* p);
void ctrl_player_info_spd_blur(Player* p);
void ctrl_player_info_kdx_light(Player* p);
void ctrl_player_info_kdx_base(Player* p);
void ctrl_player_info_kdx_gauge(Player* p);
void ctrl_player_info_kdx_blur(Player* p);
void ctrl_player_info_vital(Player* p);
void ctrl_player_info_dam_frame(Player* p);
void ctrl_player_info_dam_light(Player* p);
void ctrl_player_info_pid_num(Player* p);
void ctrl_player_info_rival_stat(Player* p);
void ctrl_player_info_rival_font(Player* p);
void ctrl_player_info_rival_arrow(Player* p);
