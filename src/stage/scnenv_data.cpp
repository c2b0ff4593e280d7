/*
 * Chooses the constant environment record for a main mode and stage. The mode table is searched
 * first, and its row gives either a record directly or a stage table to search. An id set through
 * set_scnenv_data overrides that search until unset_scnenv_data or init_scnenv_data clears it, and
 * the timezone follows the same choice.
 */
#include "stage/scnenv_data.h"

#include "stage/scene.h"

namespace {

// The id is not checked here, so callers must pass one inside the table.
const ScnEnvTbl* rec(ScnEnvID id) { return &scnenv_data_id_table[id]; }

// Stages by id; the -1 row catches every other stage (or, in the debug mode,
// only ends the table).
const ScnEnvStageTbl scnenv_data_stage_table[] = {
    {0, rec(SCNENV_ID_SEA01)},      {1, rec(SCNENV_ID_MOUNT)},       {2, rec(SCNENV_ID_CYN01)},
    {3, rec(SCNENV_ID_ICE02)},      {4, rec(SCNENV_ID_VLC01)},       {5, rec(SCNENV_ID_IND01)},
    {6, rec(SCNENV_ID_VLY01)},      {7, rec(SCNENV_ID_VLY02)},       {8, rec(SCNENV_ID_DESERT)},
    {9, rec(SCNENV_ID_ICE01)},      {10, rec(SCNENV_ID_EUR01)},      {11, rec(SCNENV_ID_CLD01)},
    {12, rec(SCNENV_ID_MCH01)},     {13, rec(SCNENV_ID_SEA02)},      {14, rec(SCNENV_ID_CLD02)},
    {15, rec(SCNENV_ID_CTY01)},     {16, rec(SCNENV_ID_BSE02)},      {17, rec(SCNENV_ID_CYN02)},
    {18, rec(SCNENV_ID_VLY01)},     {19, rec(SCNENV_ID_PRL01)},      {20, rec(SCNENV_ID_CLD01)},
    {21, rec(SCNENV_ID_SNW01)},     {22, rec(SCNENV_ID_SEA01)},      {23, rec(SCNENV_ID_ADV_SEA00)},
    {24, rec(SCNENV_ID_BSE01)},     {25, rec(SCNENV_ID_SEA01)},      {26, rec(SCNENV_ID_SEA01)},
    {27, rec(SCNENV_ID_BSE03)},     {28, rec(SCNENV_ID_KUB03)},      {29, rec(SCNENV_ID_SNW01)},
    {-1, rec(SCNENV_ID_OTHER_STAGE)},
};

// The advertise screens: the stage rows 0..23, then every other stage.
struct AdvStageRows {
  ScnEnvStageTbl t[25];
};
// Copies by position, so the first 24 rows of the stage table must stay stages 0 to 23. Stage 24
// therefore gets the other-stage record in mode 4 but its own in mode 7.
AdvStageRows make_adv_stage_table() {
  AdvStageRows r{};
  for (int i = 0; i < 24; ++i) r.t[i] = scnenv_data_stage_table[i];
  r.t[24] = ScnEnvStageTbl{-1, rec(SCNENV_ID_OTHER_STAGE)};
  return r;
}
const AdvStageRows scnenv_data_adv_stage_table = make_adv_stage_table();

// Tried from the top; mode -1 applies to every mode.
const ScnEnvModeTbl scnenv_data_mmode_table[] = {
    {7, EACH_STAGE_TBL, nullptr, scnenv_data_stage_table},
    {12, EACH_STAGE_TBL, nullptr, scnenv_data_stage_table},
    {4, EACH_STAGE_TBL, nullptr, scnenv_data_adv_stage_table.t},
    {11, DEBUG_ONLY_TBL, nullptr, scnenv_data_stage_table},
    {-1, EACH_MMODE_TBL, rec(SCNENV_ID_DEFAULT), nullptr},
};

ScnEnvDataWork scnenv_data_work{false, SCNENV_ID_DEFAULT};

}  // namespace

void init_scnenv_data() { scnenv_data_work = ScnEnvDataWork{false, SCNENV_ID_DEFAULT}; }

void set_scnenv_data(ScnEnvID id) {
  // A negative id would index before the table, so it is ignored like one above 28.
  if (id < 0 || id >= SCNENV_ID_MAX) return;
  scnenv_data_work = ScnEnvDataWork{true, id};
}

// env_id keeps its old value, which is not read while specified is false.
void unset_scnenv_data() { scnenv_data_work.specified = false; }

// scene tells whether the scene task reports a stage, and matters only to the debug row. Mode 7
// with stage 18 gives the same record as stage 6, while a mode without a row, such as 5, reaches
// the -1 row and gets the default.
const ScnEnvTbl* select_scnenv_tbl(int mmode, int stage, bool scene) {
  const ScnEnvTbl* const fallback = rec(SCNENV_ID_DEFAULT);
  for (const ScnEnvModeTbl& m : scnenv_data_mmode_table) {
    if (m.mode != mmode && m.mode != -1) continue;
    switch (m.type) {
      case EACH_MMODE_TBL:
        return m.rec;
      case EACH_STAGE_TBL: {
        // The search has no other bound, so a stage table must end with a -1 row.
        const ScnEnvStageTbl* s = m.stage;
        while (s->stage_id != stage && s->stage_id != -1) ++s;
        return s->tbl;
      }
      case DEBUG_ONLY_TBL:
        if (!scene) return fallback;
        for (const ScnEnvStageTbl* s = m.stage; s->stage_id != -1; ++s)
          if (s->stage_id == stage) return s->tbl;
        // Unlike the game mode, an unlisted stage gets the default record here, not the one in the
        // -1 row.
        return fallback;
      default:  // a row of any other type is passed over
        break;
    }
  }
  return fallback;
}

const ScnEnvTbl* get_scnenv_tbl(int mmode, int stage) {
  return select_scnenv_tbl(mmode, stage, get_scene_stage_id() != -1);
}

namespace {
const ScnEnvTbl* chosen(int mmode, int stage) {
  return scnenv_data_work.specified ? rec(scnenv_data_work.env_id) : get_scnenv_tbl(mmode, stage);
}
}  // namespace

// The result points into the constant table and is never null; callers copy it before changing
// values.
const ScnEnv* get_scnenv_data(int mmode, int stage, ScnEnvID* id) {
  const ScnEnvTbl* t = chosen(mmode, stage);
  if (id) *id = t->env_id;
  return &t->param;
}

// The low two bits of the flag hold the timezone, so a flag of 6 gives 2.
ScnEnvTimezone get_scnenv_timezone(int mmode, int stage) { return ScnEnvTimezone(chosen(mmode, stage)->flag & 3); }
