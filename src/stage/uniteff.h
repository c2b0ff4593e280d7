// Unit effects: the create, update and display functions of each effect kind
// that a terrain unit's effect list names (lights, eruptions and their glow,
// fires, chimneys, model effects, the smoke under the connect clouds).
#pragma once
#include "stage/scnfld.h"

typedef EfHd (*UnitEffectCreate)(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam* uep,
                                 SceneField* fld);
typedef void (*UnitEffectUpdate)(EfHd h, i32 num, const void* param, const Matrix4f* mat, float alpha, float frame,
                                 UnitEffectParam* uep, SceneField* fld);
typedef void (*UnitEffectDisp)(i32 num, const void* param, const Matrix4f* mat, float alpha, float frame,
                               UnitEffectParam* uep, SceneField* fld);
struct UnitEffectFunc {
  UnitEffectCreate create;
  UnitEffectUpdate update;
  UnitEffectDisp disp;
};

// The functions of a kind (uef_tbl), null outside the kinds.
const UnitEffectFunc* get_unit_effect_func(int type);
