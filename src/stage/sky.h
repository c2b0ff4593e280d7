// The sky task: the stage's sky models around the moving base frame, with up
// to four texture layers each that scroll by the player's turn and speed.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/objset.h"
#include "core/prjutil.h"

constexpr int SKY_ENTRY_MAX = 35;

enum SkyScrVec { SKYV_TURN_LEFT = 0, SKYV_STRAIGHT = 1, SKYV_TURN_RIGHT = 2 };

struct SkyLayerTbl {
  bool speed_ctrl;
  Vector2f uv_vec[3];  // by SkyScrVec, texture units per frame
};
struct tag_SkyEntryTbl {
  OBJID obj;  // OBJ_NULL: a free row
  u32 flag;   // bit 0: drawn by the sky task
  float speed_ratio;
  SkyLayerTbl layer[4];
};
typedef tag_SkyEntryTbl SkyEntryTbl;

struct tag_SkyEntryWork {
  OBJID obj;
  SkyEntryTbl* tbl;
  Vector2f uv_ofs[4];
  ColorV color_scale, color_backup;
  Vector3f scale, pos;
};
typedef tag_SkyEntryWork SkyEntryWork;

struct tag_SkyWork {
  SkyEntryWork* entry;
};
typedef tag_SkyWork SkyWork;

void entry_task_sky(u32 attr);
void set_sky_object(OBJID obj);
void del_sky_object(OBJID obj);
void del_all_sky_object();
void put_sky_object(OBJID obj, float alpha);
void set_sky_scale(OBJID obj, const Vector3f* scale);
void set_sky_alpha(OBJID obj, float alpha);
void set_sky_pos(OBJID obj, const Vector3f* pos);
// The object queue's pre- and post-draw callbacks; the argument is the entry index.
void set_sky_shader_param(u32 entry);
void bak_sky_shader_param(u32 entry);
// The entry holding obj, or null (tests and the development tools).
const SkyEntryWork* get_sky_entry(OBJID obj);
const SkyEntryTbl* get_sky_entry_tbl(int row);
