// The terrain field: a ring of up to 25 x 25 terrain units that wraps around
// the point of view, with its display window, distance fades, unit effects and
// the collision window. The scene task owns the fields and runs the per-frame
// steps; the stage controllers fill the units.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"
#include "stage/stgtbl.h"

constexpr int SCN_UNIT_MAX = 25;

enum : u32 {
  SCN_FLD_USE = 0x1,
  SCN_FLD_CTRL = 0x2,
  SCN_FLD_READY = 0x4,
  SCN_FLD_DRAW = 0x8,
  SCN_FLD_SKY_LAYER0 = 0x40,
  SCN_FLD_SKY_LAYER1 = 0x80,
  SCN_FLD_SKY_LAYER2 = 0x100,
  SCN_FLD_CONNECT = 0x200,
  SCN_FLD_NO_HDR = 0x1000,
  SCN_FLD_NO_CLIP = 0x2000,
  SCN_FLD_CONNECT_VALLEY = 0x4000,
};

// A light group's per-light state (arrays of the group's size).
struct UnitEffectParamLight {
  float* p_alpha;
  float* p_alpha_inc;
  float* p_delay;
};
union UnitEffectParam {
  UnitEffectParamLight light;
};

// A unit effect made without an effect record (a light group): not null, so
// it is not created again, and never a live handle.
constexpr EfHd UNIT_EFFECT_NO_RECORD{0xFFFFFFFFu};

struct UnitInfo {
  bool display;
  OBJID objid;
  const OBJID* lod_ptr;  // full and reduced model, or null
  OBJID layer[3];
  OBJID objid_env;
  EfHd efhd[10];
  i32 colifld;
  bool is_rotate;
  Matrix4f mat;
  float layer_alpha[3];
  float popup_alpha, popup_disp_func_alpha;
  bool conn_cloud_flag[3];
  float conn_cloud_height[3];
  const UnitEffect* ue;
  EfHd ue_efhd[UNIT_EFFECT_MAX];  // null not created, UNIT_EFFECT_NO_RECORD created without a record
  float ue_frame;
  UnitEffectParam ue_param;
};

struct SceneLayer {
  Vector3f ofs;
  i32 unit_disp_x, unit_disp_z;
};

union StageParam {
  struct {
    float vlc_dist;
  } vlc01;
};

struct tag_SceneField {
  u32 flag;
  i32 stage_id;
  Vector3f pos, ofs, mov, scl, trip, start;
  float alpha;
  i32 area_x, area_z, area_move_x, area_move_z;
  i32 base_x, base_z;
  float spd_ratio, yrot;  // yrot in radians
  UnitInfo unit[SCN_UNIT_MAX][SCN_UNIT_MAX];  // [x][z]
  float unit_size_x, unit_size_z;
  i32 unit_num_x, unit_num_z, unit_disp_x, unit_disp_z, unit_coli_x, unit_coli_z, unit_disp_func_x,
      unit_disp_func_z;
  OBJID sky_objid;
  Vector3f sky_scl;
  SceneLayer layer[3];
  void (*ctrl)(SceneField*);
  void (*dest)(SceneField*);
  void (*unit_disp)(UnitInfo*);
  EfHd efhd_oso, efhd_oso_ex[1], efhd_cld[2], efhd_shm[2];
  const StageData* sd;
  AlphaPopup popup, popup_disp_func;
  float cld_hgt, cld_randhgt;
  StageParam stgprm;
  i32 bl_ofs_unit_x, bl_ofs_unit_z;
};

void clear_field(SceneField* fld);
void init_field(SceneField* fld, const StageData* sd, bool imm);
void dest_field(SceneField* fld);
bool is_field_prepared(const SceneField* fld);
void check_area(SceneField* fld);
bool move_area(SceneField* fld);
void set_scene_lod(SceneField* fld, int lod_z);
void make_field_matrix(SceneField* fld);
void clip_field(SceneField* fld);
void ctrl_popup(SceneField* fld);
void ctrl_unit_effect(SceneField* fld);
void entry_field_collision(SceneField* fld);
void ctrl_unit_effect_sub(UnitInfo* unit, SceneField* fld);
void dest_unit_effect_sub(UnitInfo* unit);
void disp_field(SceneField* fld);
bool set_field_background_color(SceneField* fld);

const UnitDataRand* get_unit_random(const UnitDataRand* list, int num);
const UnitDataRand* get_unit_random_part(const UnitDataRand* list, int start_num, int end_num);
int get_unit_number_random_part(const UnitDataRand* list, int start_num, int end_num);

// The connect field in absolute mode draws its units at 0.08 scale; the scene
// task tells the field module which field that is.
void set_field_connect_absolute(const SceneField* fld, bool absolute);
