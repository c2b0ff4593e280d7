// The plane test ("PLN TEST"): shows every aircraft model type in its
// colours, gear and refuelling patterns and levels of detail, turning on the
// spot, with its moving parts, shadow and effects switched on and off.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "player/aircraft.h"

enum DBPLN_MODE : i32 { DBPLN_MODE_SELECT = 0, DBPLN_MODE_DISP = 1 };
enum DBPLN_SW : i32 {
  DBPLN_SW_MOVAL = 0,
  DBPLN_SW_SHADOW = 1,
  DBPLN_SW_BOOST = 2,
  DBPLN_SW_VP = 3,
  DBPLN_SW_LIGHT = 4,
  DBPLN_SW_SHIM = 5,
  DBPLN_SW_SPD = 6,
  DBPLN_SW_BILLBOARD = 7,
  DBPLN_SW_MAX = 8,
};

enum : int { DBPLN_IDX_MAX = 81, DBPLN_LOD_MAX = 3 };

// One row of the model table.
struct DbPlnInfo {
  ACID type;
  i32 col;
  ACPTN ptn;
};

struct PlaneTest {
  bool enable;
  DBPLN_MODE mode;
  bool ac_change;
  i32 idx;  // row of the model table
  i32 lod;  // 0..2
  Vector3f pos, rot;
  bool pause;
  Matrix4f mat;
  i32 cursor;  // 0..7
  bool sw[DBPLN_SW_MAX];
  AcHd achd;
  float spd_cf;  // 0..1
  i32 backcolor_id;
  ColorV backcolor_backup;
};

void start_plntest();

// The model table's rows; row 0 for an index outside 0..80.
const DbPlnInfo& plntest_row(int idx);
int plntest_step_row(int idx, int d);
float plntest_step_speed(float spd_cf, float d);
