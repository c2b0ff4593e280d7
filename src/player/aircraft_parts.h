// Moving surfaces and part drawing of the aircraft model: the per-frame
// commands, each type's surface steps, the rest pose, overrides taken from
// the state, the part-list walk onto the matrix stack, the laser beam and
// the viewer's demonstration animation.
#pragma once
#include "player/aircraft.h"

void calc_ac_parts_ang(AirCraft* ac, const AcState* st);
void calc_ac_parts_ang_default(AirCraft* ac);
void set_ac_parts_ang(AirCraft* ac, const AcState* st);
void calc_ac_moval_parts(AirCraft* ac, const AcState* st);
void calc_ac_moval_parts_f14d(AirCraft* ac, const AcState* st);
void calc_ac_moval_parts_f15e(AirCraft* ac, const AcState* st);
void calc_ac_moval_parts_fa18e(AirCraft* ac, const AcState* st);

// Set the type's overrides from its surface state (unless ACATTR_ACT_DIRECT)
// and draw the level's list.
void ac_disp_f14(AirCraft* ac, ACLOD lod);
void ac_disp_f15(AirCraft* ac, ACLOD lod);
void ac_disp_fa18_common(AirCraft* ac, const AcInfo* info);
// The overrides of the rotor, XB70 and F14D_E types from their state.
void ac_set_parts_other(AirCraft* ac);
// Draws one part list under the current matrix; act_prm may be null.
void ac_disp_one(const AcParts* prts, const AcActPrts* act_prm, float trnsl);
void disp_effect_laser(AirCraft* ac);

void auto_action_parts(AcHd h, bool sw, float spd_cf);
void inc_cnt(float* val, float* inc, float min, float max, float inc_val);

// Sets one override's rotation about one axis (degrees) and its ROT bit.
void ac_set_rot(AirCraft* ac, ACPRTS_ID pid, int axis, float deg);

// Where ac_disp_one hands its models (tests record them; null restores the
// object queue). The matrix is the current one of the matrix stack.
struct AcDrawHook {
  void (*put)(OBJID id, const Matrix4f& m);
  void (*trnsl)(OBJID id, float alpha, const Matrix4f& m);
  void (*morph)(const OBJID* ids, int num, float weight, const Matrix4f& m);
};
void set_ac_draw_hook(const AcDrawHook* hook);
const AcDrawHook* get_ac_draw_hook();
