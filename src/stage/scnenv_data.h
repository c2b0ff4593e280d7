// The scene environment records: the 29 constant environments (lights, fog,
// scattering, exposure, shadow, lens flare, cloud shadow, rendering switches)
// and the tables that choose one from the main mode and the stage id.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/light.h"
#include "render/scnenv_record.h"

typedef int ScnEnvID;
enum tag_ScnEnvID {
  SCNENV_ID_DEFAULT = 0,
  SCNENV_ID_SEA01,
  SCNENV_ID_VLY01,
  SCNENV_ID_VLY02,
  SCNENV_ID_CLD01,
  SCNENV_ID_MOUNT,
  SCNENV_ID_ICE01,
  SCNENV_ID_DESERT,
  SCNENV_ID_CYN01,
  SCNENV_ID_CYN02,
  SCNENV_ID_ICE02,
  SCNENV_ID_IND01,
  SCNENV_ID_VLC01,
  SCNENV_ID_CTY01,
  SCNENV_ID_EUR01,
  SCNENV_ID_CLD02,
  SCNENV_ID_SEA02,
  SCNENV_ID_MCH01,
  SCNENV_ID_PRL01,
  SCNENV_ID_SNW01,
  SCNENV_ID_BSE01,
  SCNENV_ID_BSE02,
  SCNENV_ID_BSE03,
  SCNENV_ID_KUB03,
  SCNENV_ID_OTHER_STAGE,
  SCNENV_ID_ADV_SEA00,
  SCNENV_ID_ADV_SEA01,
  SCNENV_ID_ADV_RANKING,
  SCNENV_ID_SELECTOR,
  SCNENV_ID_MAX,
};

typedef int ScnEnvTimezone;
enum tag_ScnEnvTimezone {
  SCN_ENV_TIMEZONE_DAY = 0,
  SCN_ENV_TIMEZONE_NIGHT = 1,
  SCN_ENV_TIMEZONE_TWILIGHT = 2,
  SCN_ENV_TIMEZONE_MORNING = 3,
};
// Low 2 bits: the time zone; the other bits are zero.
typedef u32 ScnEnvFlag;

typedef struct tag_ScnEnvTbl {
  ScnEnvID env_id;
  ScnEnvFlag flag;
  ScnEnv param;
} ScnEnvTbl;

enum ScnEnvAccess {
  EACH_MMODE_TBL = 0,  // the row names one record
  EACH_STAGE_TBL = 1,  // a stage table whose -1 row catches every other stage
  DEBUG_ONLY_TBL = 2,  // a stage table used only with a stage scene; -1 only ends it
};

typedef struct tag_ScnEnvStageTbl {
  i32 stage_id;  // -1 ends the table
  const ScnEnvTbl* tbl;
} ScnEnvStageTbl;

typedef struct tag_ScnEnvModeTbl {
  i32 mode;  // main mode, -1 any
  ScnEnvAccess type;
  const ScnEnvTbl* rec;         // EACH_MMODE_TBL
  const ScnEnvStageTbl* stage;  // the stage table types
} ScnEnvModeTbl;

struct ScnEnvDataWork {
  bool specified;  // an id is forced
  ScnEnvID env_id;
};

// The 29 records by environment id, built before main and constant after.
extern const ScnEnvTbl (&scnenv_data_id_table)[SCNENV_ID_MAX];

void init_scnenv_data();
// Forces environment id for every later choice; ids outside 0..28 are ignored.
void set_scnenv_data(ScnEnvID id);
void unset_scnenv_data();
// The chosen record (never null); its environment id through id when given.
const ScnEnv* get_scnenv_data(int mmode, int stage, ScnEnvID* id = nullptr);
ScnEnvTimezone get_scnenv_timezone(int mmode, int stage);
// The choice by the mode and stage tables (a forced id is not looked at).
const ScnEnvTbl* get_scnenv_tbl(int mmode, int stage);
// The same choice with the presence of a stage scene given.
const ScnEnvTbl* select_scnenv_tbl(int mmode, int stage, bool scene);
