/*
 * Runs a task that holds a set of sky models and scrolls up to four texture layers on them from
 * the player's yaw and speed. The static table and the work entries share one index: a model goes
 * into the entry whose number is its table row, and that number is what the draw callbacks
 * receive. The control step adds to the texture offsets, the display step puts the flagged models,
 * and the callbacks load offsets and tint before a draw and undo them after it. entry_task_sky has
 * to come first, since the other calls do nothing while the entry array is missing.
 */
#include "stage/sky.h"

// Has to stand before the GL headers, or glext.h does not declare glProgramEnvParameter4fARB.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "core/matrix.h"
#include "core/pause.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "render/graphics.h"
#include "render/object.h"
#include "stage/stgtbl.h"

namespace {

constexpr u32 kObjStateNormal = 1u << OBJPUT_NORMAL;
constexpr u32 kObjStateBackground = 1u << OBJPUT_BACKGROUND;

// One layer: speed_ctrl, then the turn-left, straight and turn-right vectors.
struct L {
  bool sc;
  // Three x, y pairs: v[2 * k] and v[2 * k + 1] become uv_vec[k].
  float v[6];
};
// Z1 and Z0 are still layers: their vectors are zero, so speed_ctrl makes no difference to the
// result.
constexpr L Z1{true, {}};
constexpr L Z0{false, {}};
struct Row {
  const char* sky;  // sky set model, or a valley light-shaft block
  u32 flag;
  float speed_ratio;
  L layer[4];
};

// The rows of the sky table; 22..30 are the valley's light shafts, drawn by
// the field through put_sky_object; 31..34 are free.
const Row kRows[31] = {
    {"sea01", 1, 3, {Z1, {1, {0.001f, 0.002f, 0.0015f, 0.0001f, 0.00100064f, -0.00200056f}},
                     {1, {-0.002f, 0.001f, 0.0001f, 0.0015f, 0.00200004f, 0.00100066f}},
                     {1, {0.0005f, 0, 6e-05f, 0, -0.0005f, 0}}}},
    {"vly01", 1, 1.4f, {{1, {-0.0004f, 0.00025f, 0.00015f, 0.0003f, 0.00044f, -0.00017f}},
                        {1, {-0.0003f, 0.00025f, 0.00015f, 0.0003f, 0.00038f, -9e-05f}},
                        {1, {3.5e-05f, 0, -2.5e-05f, 0, -8.5e-05f, 0}}, Z1}},
    {"cld01", 1, 5, {Z1, {1, {-0.0015f, -0.0015f, -0.0018f, 0, -0.0015f, 0.0015f}},
                     {1, {-0.0015f, -0.0015f, -0.0018f, 0, -0.0015f, 0.0015f}}, Z1}},
    {"mts01", 1, 5, {{1, {0.0005f, 0, 0, 0, -0.0005f, 0}}, Z1, Z1, Z1}},
    {"ice01", 1, 5, {Z1, Z1, Z1, Z1}},
    {"dst01", 1, 5, {{0, {-0.002f, -0.00600005f, -0.00400099f, -0.00600001f, -0.00800002f, -0.00600001f}},
                     {0, {-0.0005f, 0, -0.001f, 0, -0.002f, 0}}, Z0, Z0}},
    {"cyn01", 1, 5, {Z1, Z1, Z1, Z1}},
    {"ice02", 1, 5, {{1, {-0.002f, 0, 0, 0, 0.002f, 0}}, Z1, {1, {0, 0.001f, 0, 0.001f, 0, 0.001f}}, Z1}},
    {"ind01", 1, 5, {Z1, {1, {0.0015f, -0.0015f, 0, -0.0017f, -0.0015f, -0.0015f}},
                     {1, {0.0015f, -0.0015f, 0, -0.002f, -0.0015f, -0.0015f}}, Z1}},
    {"vlc01", 1, 5, {{1, {0.0006f, 0.0007f, 0.0007f, 0, 0.0006f, -0.0007f}},
                     {1, {-0.0007f, 0.0006f, 0, 0.0007f, 0.0007f, 0.0006f}}, Z1,
                     {1, {0.00025f, 0, 0.00025f, 0, 0.00025f, 0}}}},
    {"vly02", 1, 3, {Z1, {1, {0.001f, 0.001f, 0.0015f, 0.0001f, 0.00112389f, -0.00085841f}},
                     {1, {-0.001f, 0.001f, 0.0001f, 0.0015f, 0.00112389f, 0.00085841f}},
                     {1, {7e-05f, 0, 6.1e-05f, 0, -0.0001f, 0}}}},
    {"cty01", 1, 3, {Z0, {0, {0.00048f, 0.0003f, 0.00048f, 0.0003f, 0.00048f, 0.0003f}}, Z0,
                     {0, {0.00012f, 0, 6e-05f, 0, -4e-05f, 0}}}},
    {"eur01", 1, 3, {Z1, {1, {-0.0003f, 0.002f, 0.0015f, 0.0007f, 0.00300014f, -0.0004006f}},
                     {1, {-0.0013f, 0.0013f, 0, 0.0015f, 0.0013f, 0.0013f}},
                     {1, {0.00012f, 0, 4e-05f, 0, -4e-05f, 0}}}},
    {"cld02", 1, 5, {{1, {-0.0015f, -0.0015f, -0.0018f, 0, -0.0015f, 0.0015f}},
                     {1, {-0.0015f, -0.0015f, -0.0018f, 0, -0.0015f, 0.0015f}}, Z1, Z1}},
    {"sea02", 1, 3, {Z1, {1, {0.0014f, 0.0014f, 0.0015f, 0.0001f, 0.0014f, -0.0014f}},
                     {1, {-0.0014f, 0.0014f, 0.0001f, 0.0015f, 0.0014f, 0.0014f}}, Z1}},
    {"mch01", 1, 3, {{1, {0.0006f, 0.0006f, 0.0007f, 0, 0.0006f, -0.0006f}},
                     {1, {-0.0006f, 0.0006f, 0, 0.0007f, 0.0006f, 0.0006f}},
                     {1, {6e-05f, 0, 0, 0, -6e-05f, 0}}, Z1}},
    {"cyn02", 1, 0, {Z0, {0, {-0.0007f, -0.0007f, 0, -0.0008f, 0.0007f, -0.0007f}},
                     {0, {-0.0007f, -0.0007f, 0, -0.0008f, 0.0007f, -0.0007f}}, Z0}},
    {"prl01", 1, 1.5f, {{1, {0.0005f, 0.0005f, 0, 0.0007f, -0.0005f, 0.0005f}},
                        {1, {0.0006f, 0.0006f, 0, 0.0008f, -0.0006f, 0.0006f}}, Z1, Z1}},
    {"bse01", 1, 3, {Z1, Z1, Z1, Z1}},
    {"bse02", 1, 2, {{1, {0.0007f, -0.0007f, 0, -0.0008f, -0.0007f, -0.0007f}}, Z1,
                     {1, {0.00084f, -0.00084f, 0, -0.001f, -0.00084f, -0.00084f}}, Z1}},
    {"bse03", 1, 2, {{1, {0.0007f, -0.0007f, 0, -0.0008f, -0.0007f, -0.0007f}}, Z1,
                     {1, {0.00084f, -0.00084f, 0, -0.001f, -0.00084f, -0.00084f}}, Z1}},
    {"snw01", 1, 2, {{1, {0.0007f, 0.0007f, 0.0008f, 0, 0.0007f, -0.0007f}},
                     {1, {-0.0006f, 0.0006f, 0, 0.0007f, 0.0006f, 0.0006f}}, Z1, Z1}},
};
// Valley block numbers for table rows 22 to 30. They are taken modulo 11, so the last one, 11,
// selects block 0 for row 30.
const int kGodrayBlocks[9] = {1, 2, 3, 4, 5, 8, 9, 10, 11};
// The three vectors of a layer are equal here, so yaw cancels out of the blend, and with
// speed_ctrl off the shafts drift at a constant rate.
const L kGodrayLayers[4] = {Z0, {0, {0, 0.0005f, 0, 0.0005f, 0, 0.0005f}}, {0, {-0.0005f, 0, -0.0005f, 0, -0.0005f, 0}},
                            {0, {-0.001f, 0, -0.001f, 0, -0.001f, 0}}};

// Unpacks the compact literals into a table row; layers has to point to four L records.
SkyEntryTbl make_row(OBJID obj, u32 flag, float ratio, const L* layers) {
  SkyEntryTbl t{};
  t.obj = obj;
  t.flag = flag;
  t.speed_ratio = ratio;
  for (int j = 0; j < 4; ++j) {
    t.layer[j].speed_ctrl = layers[j].sc;
    for (int k = 0; k < 3; ++k) t.layer[j].uv_vec[k] = Vector2f(layers[j].v[2 * k], layers[j].v[2 * k + 1]);
  }
  return t;
}

// Filled once per process; rows taken over at run time keep their object.
SkyEntryTbl* sky_entry_tbl() {
  // The initialiser of the static flag below fills the table on the first call, so the object ids
  // are looked up then and not during static initialisation.
  static SkyEntryTbl tbl[SKY_ENTRY_MAX];
  static const bool filled = [] {
    for (int i = 0; i < 22; ++i) tbl[i] = make_row(sky_objid(kRows[i].sky), kRows[i].flag, kRows[i].speed_ratio, kRows[i].layer);
    const UnitTables& ut = unit_tables();
    for (int i = 0; i < 9; ++i)
      tbl[22 + i] = make_row(ut.vallay[kGodrayBlocks[i] % 11].objid_godray, 0, 0, kGodrayLayers);
    for (int i = 31; i < SKY_ENTRY_MAX; ++i) tbl[i] = SkyEntryTbl{OBJ_NULL, 0, 0, {}};
    return true;
  }();
  (void)filled;
  return tbl;
}

SkyWork sky_work{nullptr};

// Also used to free an entry, by passing OBJ_NULL and a null row. The defaults leave the colour,
// size and position of the model unchanged.
void reset_entry(SkyEntryWork* e, OBJID obj, SkyEntryTbl* tbl) {
  e->obj = obj;
  e->tbl = tbl;
  for (Vector2f& v : e->uv_ofs) v = Vector2f(0, 0);
  e->color_scale = ColorV{1, 1, 1, 1};
  e->color_backup = ColorV{1, 1, 1, 1};
  e->scale = Vector3f(1, 1, 1);
  e->pos = Vector3f(0, 0, 0);
}

// OBJ_NULL is refused up front because free entries hold that value and would match it.
SkyEntryWork* find_entry(OBJID obj) {
  if (!is_task_active_tid(TID_SKY) || !sky_work.entry || obj == OBJ_NULL) return nullptr;
  for (int i = 0; i < SKY_ENTRY_MAX; ++i)
    if (sky_work.entry[i].obj == obj) return &sky_work.entry[i];
  return nullptr;
}

void init_sky(void*) {
  // An array that already exists is reused; the loop then frees its entries, so old offsets do not
  // carry over.
  if (!sky_work.entry) sky_work.entry = new SkyEntryWork[SKY_ENTRY_MAX];
  for (int i = 0; i < SKY_ENTRY_MAX; ++i) reset_entry(&sky_work.entry[i], OBJ_NULL, nullptr);
}

void dest_sky(void*) {
  delete[] sky_work.entry;
  // The null pointer is what the other functions test, so calls after the task has ended return
  // early.
  sky_work.entry = nullptr;
}

// Blends the straight vector with one turn vector by the size of yaw. For yaw -0.25 on the second
// sea01 layer, x is 0.75 * 0.0015 + 0.25 * 0.001 = 0.001375. The weights need yaw within -1 to 1;
// beyond that the straight part turns negative.
void ctrl_sky(void*) {
  if (!sky_work.entry) return;
  // Without a player both stay 0, so the layers scroll by their straight vectors at the plain
  // rate.
  float speed = 0.0f, yaw = 0.0f;
  if (is_task_active_tid(TID_PLAYER)) {
    speed = get_player_speed_ratio();
    get_player_yaw_pitch_roll(&yaw, nullptr, nullptr);
  }
  const float t = get_global_time_passage();
  for (int i = 0; i < SKY_ENTRY_MAX; ++i) {
    SkyEntryWork& e = sky_work.entry[i];
    if (e.obj == OBJ_NULL || !e.tbl) continue;
    // The layer is later multiplied by ratio + 1. With speed_ratio 3, speed 0.5 gives 1 and so
    // doubles the scroll, and speed 1 triples it. A negative speed skips speed_ratio: -0.5 halves
    // the scroll and -1 stops it.
    const float ratio = speed <= 0.0f ? speed : (e.tbl->speed_ratio - 1.0f) * speed;
    for (int j = 0; j < 4; ++j) {
      const SkyLayerTbl& l = e.tbl->layer[j];
      const float a = std::fabs(yaw);
      const Vector2f& side = yaw <= 0.0f ? l.uv_vec[SKYV_TURN_LEFT] : l.uv_vec[SKYV_TURN_RIGHT];
      Vector2f v((1 - a) * l.uv_vec[SKYV_STRAIGHT].x + a * side.x, (1 - a) * l.uv_vec[SKYV_STRAIGHT].y + a * side.y);
      if (l.speed_ctrl) v = Vector2f(v.x * (ratio + 1), v.y * (ratio + 1));
      e.uv_ofs[j] = Vector2f(e.uv_ofs[j].x + v.x * t, e.uv_ofs[j].y + v.y * t);
    }
  }
}

void disp_sky(void*) {
  if (!sky_work.entry) return;
  Vector3f b;
  get_base_position(&b);
  for (int i = 0; i < SKY_ENTRY_MAX; ++i) {
    const SkyEntryWork& e = sky_work.entry[i];
    // Light shafts and rows claimed at run time have flag 0, so they appear only when a caller
    // uses put_sky_object.
    if (e.obj == OBJ_NULL || !e.tbl || !(e.tbl->flag & 1)) continue;
    prj_push_unit_matrix();
    prj_translate(e.pos);
    prj_translate(b.x, 0, b.z);  // the sky does not follow the base frame's height
    prj_scale(e.scale);
    prj_apply_matrix_to_gl();
    set_obj_state(kObjStateBackground);
    // The callbacks get the entry index and not a pointer, so they can check again that the array
    // exists when the object queue runs them.
    set_obj_pre_process(set_sky_shader_param, UD32(i));
    set_obj_post_process(bak_sky_shader_param, UD32(i));
    put_obj_trnsl(e.obj, 1.0f, true);
    // Puts the state back, or objects put later by other code would go to the background too.
    set_obj_state(kObjStateNormal);
    prj_pop_matrix();
  }
}

}  // namespace

void entry_task_sky(u32 attr) {
  // A running sky task is replaced by the open: its dest frees the entries.
  THD t = open_task(TID_SKY, 0, TASK_PRIO_NORMAL);
  if (!t) return;
  set_task_func(t, init_sky, ctrl_sky, dest_sky, disp_sky);
  set_task_work(t, &sky_work);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
}

// Walks the rows until one holds obj or is free, and uses the work entry of the same number. A
// model already held returns early and keeps its offsets. When no row matches and none is free,
// nothing happens.
void set_sky_object(OBJID obj) {
  if (!is_task_active_tid(TID_SKY) || !sky_work.entry || obj == OBJ_NULL || find_entry(obj)) return;
  SkyEntryTbl* tbl = sky_entry_tbl();
  for (int i = 0; i < SKY_ENTRY_MAX; ++i) {
    // A claimed row has flag 0 and zero vectors: the model neither scrolls nor is drawn by
    // disp_sky. The claim outlives the task, as the table is static.
    if (tbl[i].obj == OBJ_NULL) tbl[i] = SkyEntryTbl{obj, 0, 0, {}};
    if (tbl[i].obj == obj) {
      reset_entry(&sky_work.entry[i], obj, &tbl[i]);
      return;
    }
  }
}

// Clears the work entry but not the table row, so adding the same model again lands on the same
// index.
void del_sky_object(OBJID obj) {
  if (SkyEntryWork* e = find_entry(obj)) {
    e->obj = OBJ_NULL;
    e->tbl = nullptr;
  }
}

void del_all_sky_object() {
  if (!is_task_active_tid(TID_SKY) || !sky_work.entry) return;
  for (int i = 0; i < SKY_ENTRY_MAX; ++i) sky_work.entry[i].obj = OBJ_NULL, sky_work.entry[i].tbl = nullptr;
}

// Applies neither pos nor scale, which only disp_sky uses. The alpha is stored in the entry and
// stays until it is set again.
void put_sky_object(OBJID obj, float alpha) {
  SkyEntryWork* e = find_entry(obj);
  if (!e) return;
  e->color_scale.a = alpha;
  set_obj_pre_process(set_sky_shader_param, UD32(e - sky_work.entry));
  set_obj_post_process(bak_sky_shader_param, UD32(e - sky_work.entry));
  put_obj(obj);
}

void set_sky_scale(OBJID obj, const Vector3f* scale) {
  SkyEntryWork* e = find_entry(obj);
  if (e && scale) e->scale = *scale;
}
void set_sky_alpha(OBJID obj, float alpha) {
  if (SkyEntryWork* e = find_entry(obj)) e->color_scale.a = alpha;
}
// The position is an offset from the base frame in x and z, but absolute in y.
void set_sky_pos(OBJID obj, const Vector3f* pos) {
  SkyEntryWork* e = find_entry(obj);
  if (e && pos) e->pos = *pos;
}

// Must be paired with bak_sky_shader_param: the colour saved here, before the multiplication, is
// what that call restores.
void set_sky_shader_param(u32 entry) {
  if (!sky_work.entry || entry >= u32(SKY_ENTRY_MAX)) return;
  SkyEntryWork& e = sky_work.entry[entry];
  // Environment parameters 10 to 13 carry the offsets of layers 0 to 3.
  for (int j = 0; j < 4; ++j) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 10 + j, e.uv_ofs[j].x, e.uv_ofs[j].y, 0, 0);
  get_color_operation(&e.color_backup);
  mul_color_operation(&e.color_scale);
}

void bak_sky_shader_param(u32 entry) {
  if (!sky_work.entry || entry >= u32(SKY_ENTRY_MAX)) return;
  // Zeroes the shared parameters so that an object drawn next does not inherit this sky's scroll.
  for (int j = 0; j < 4; ++j) glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 10 + j, 0, 0, 0, 0);
  set_color_operation(&sky_work.entry[entry].color_backup);
}

const SkyEntryWork* get_sky_entry(OBJID obj) { return find_entry(obj); }
// The row number equals the entry index. A valid row fills the table if nothing has used it yet; a
// row out of range gives null.
const SkyEntryTbl* get_sky_entry_tbl(int row) {
  return (row >= 0 && row < SKY_ENTRY_MAX) ? &sky_entry_tbl()[row] : nullptr;
}
