/*
 * Loads one field set at a time, keeps one of its fields entered, and tests a short segment ahead
 * of the debug camera against it. Control reads the camera, then applies changes of selection,
 * then probes, so the hit results belong to the current view and field. Drawing only reads the
 * work. The enter and leave helpers pair each field entry with its deletion through fldid, where 0
 * means none; a field has to be left before another is entered or its set is freed.
 */
#include "debug/dbg_fldtest.h"

#include "camera/camera.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "render/object.h"
#include "render/objput.h"

namespace {

// Indexed by attribute number, with ALL last at FLDTEST_ATTR_ALL.
const char* const st_attr_str[] = {"ENABLE", "VERTICAL", "HORIZON", "GROUND", "ROCK", "WATER",
                                   "SAND",   "METAL",    "ICE",     "MISC",   "ALL"};
const char* const st_data_attr_str[] = {"FLD", "PLN"};
const char* const st_param_misc_str[] = {"NONE",       "FEATHER",   "LEAF",   "BLOW_SMOKE", "BLOW_SPARK",
                                         "BLOW_WATER", "SIGNBOARD", "SHIELD", "LEAF_BROWN", "WINE",
                                         "DANBALL",    "LIGHTNING", "WOOL"};
constexpr int kMiscNames = int(sizeof st_param_misc_str / sizeof *st_param_misc_str);

const Vector3f kCamPos(0, 50, 50);
const Vector3f kCamRot(-0.6981317f, 0, 0);  // 40 degrees down

// The set must be loaded before its data can be counted or entered. Ids run in blocks of 64 per
// set, so set 2 with index 5 is 133, and an index of 64 would reach into the next set.
void enter(FldTest* w) {
  fldLoadSet(w->set);
  w->max_idx = fldGetNbDataInSet(w->set);
  w->fldid = fldEntry(w->set * 64 + w->idx, 1, 1);
}

// Clearing fldid makes a second call harmless, so the destroy callback can call this whether or
// not a field is entered.
void leave(FldTest* w) {
  if (w->fldid) fldDelete(w->fldid);
  w->fldid = 0;
}

// The position and rotation calls take no camera argument and read the selected one. The debug
// camera is selected just for them, and the previous camera is then put back for the rest of the
// frame.
void read_camera(FldTest* w) {
  const int prev = get_camera();
  set_camera(CAMERA_ID_DEBUG);
  get_camera_position(&w->cam_pos);
  get_camera_rotation(&w->cam_rot);
  set_camera(prev);
}

void ctrl_set(FldTest* w) {
  const int set = fldtest_step_set(w->set, dbg_rep(SW_GUN) ? 1 : dbg_rep(SW_PUSH4) ? -1 : 0);
  // The old field and set are released while w->set still holds the old number. The index goes
  // back to 0 because the new set may hold fewer fields.
  if (set != w->set) {
    leave(w);
    fldFreeSet(w->set);
    w->set = set;
    w->idx = 0;
    enter(w);
  }
  int idx = w->idx + (dbg_rep(SW_MISSILE) ? 1 : dbg_rep(SW_KALDER) ? -1 : 0);
  // The step is already added, so the call with step 0 only limits the result: with 5 fields, 4 +
  // 1 comes back as 4 and nothing is entered again. An empty set would give an upper bound of -1,
  // so it is skipped.
  if (w->max_idx > 0) idx = dbg_step_clamp(idx, 0, 0, w->max_idx - 1);
  if (idx != w->idx) {
    leave(w);
    w->idx = idx;
    w->fldid = fldEntry(w->set * 64 + w->idx, 1, 1);
  }
  if (dbg_rep(SW_PUSH7)) w->attr = fldtest_step_attr(w->attr);
  if (dbg_rep(SW_PUSH5)) {
    w->data_attr = dbg_step_wrap(w->data_attr, 1, 2);
    // The group number becomes a bit mask: 0 gives 1 for FLD and 1 gives 2 for PLN.
    fldSwitchData(1 << w->data_attr);
  }
  if (dbg_trg(SW_START)) w->help = !w->help;
}

// The segment from the camera to the point 20 units ahead of it.
void probe(FldTest* w) {
  // The order of the steps matters: the last offset is applied in the camera's own axes, where
  // negative z is ahead. Without rotation, a camera at (0, 50, 50) gives the point (0, 50, 30).
  prj_push_unit_matrix();
  prj_translate(w->cam_pos);
  prj_rotate_zyx(w->cam_rot);
  prj_translate(0, 0, -float(FLDTEST_PROBE));
  prj_get_translate(&w->hit_pos);
  prj_pop_matrix();
  w->hit_flag = fldFieldHitCheckNew(&w->hit_pos, &w->hit_pos, &w->cam_pos) ? 1 : 0;
  if (!w->hit_flag) {
    // Vertices and edges keep the values of the last hit, so readers must test hit_flag first, as
    // disp_hit does.
    w->hit_id = 0;
    return;
  }
  // These queries are not given the segment; they answer for the check just made, so no other hit
  // check may come between.
  w->hit_id = fldGetHitFaceId();
  w->vertex_num = fldGetHitVertexInfo(w->vertex);
  fldGetHitEdgeInfo(w->edge_pos, w->edge_vec, w->edge_length);
  w->hit_param = fldGetFaceParam(w->hit_id, w->attr);
}

void init_fldtest(void* p) {
  FldTest* w = static_cast<FldTest*>(p);
  *w = FldTest{};
  fldInit();
  open_dbg_test_camera(kCamPos, kCamRot);
  w->set = FLDTEST_SET_MIN;
  w->attr = FLDTEST_ATTR_ALL;
  w->mode = FLDT_MODE_OPEN;
}

void ctrl_fldtest(void* p) {
  FldTest* w = static_cast<FldTest*>(p);
  read_camera(w);
  if (dbg_trg(SW_DEV_F2)) open_dbg_test_camera(kCamPos, kCamRot);
  // The first control call loads the set, as init only prepares the work. Changes of selection are
  // read from the second call on.
  if (w->mode == FLDT_MODE_OPEN) {
    w->mode = FLDT_MODE_SET;
    enter(w);
  } else {
    ctrl_set(w);
  }
  probe(w);
  check_dbg_test_exit();
}

void dest_fldtest(void* p) {
  FldTest* w = static_cast<FldTest*>(p);
  end_dbg_test();
  leave(w);
  fldFreeSet(w->set);
  close_debug_camera();
}

void put_poly(const FldFaceView& f, u32 color) {
  EtcObjArgs q(ETC_OBJ_POLY);
  q.color = color;
  const Vector3f* v = f.vtx;
  q.data.poly = {v[0].x, v[0].y, v[0].z, v[1].x, v[1].y,     v[1].z,     v[2].x,    v[2].y,
                 v[2].z, v[3].x, v[3].y, v[3].z, f.normal.x, f.normal.y, f.normal.z};
  put_obj_etc(&q);
}

void disp_fields(const FldTest* w) {
  const FIELD* work = fldGetFieldWork();
  for (int i = 0; i < fldGetNbField() && i < FLD_ENTRY_MAX; ++i) {
    const FIELD& f = work[i];
    // Slots with cflag clear are passed over, not taken as the end of the list, so fields after a
    // gap are still drawn.
    if (!f.cflag) continue;
    prj_push_unit_matrix();
    // Without tflag the unit matrix stays, and the faces are drawn at their stored coordinates.
    if (f.tflag) prj_multi_matrix(f.mat);
    prj_apply_matrix_to_gl();
    FldFaceView v;
    // The loop has no face count; it ends when fldGetFieldFace returns false. The view is filled
    // before its colour is worked out.
    for (int k = 0; fldGetFieldFace(f, k, &v); ++k) put_poly(v, fldtest_face_color(v, w->attr));
    prj_pop_matrix();
  }
}

void disp_hit(const FldTest* w) {
  put_dbg_test_sphere(w->hit_pos, 0.05f, fldtest_probe_color(w->hit_flag));
  if (!w->hit_flag) return;
  for (int i = 0; i < w->vertex_num && i < 4; ++i) {
    put_dbg_test_sphere(w->vertex[i], 0.03f, 0xFFFF00FF);
    put_dbg_test_sphere(w->edge_pos[i], 0.03f, 0xFFFFFF00);
  }
}

void disp_text(const FldTest* w) {
  db_locate(1, 1);
  db_printf("FLDTEST [DISP HELP -> START]\n");
  db_printf("\n");
  db_printf("[SET]\n");
  db_printf("\n");
  db_printf("SET:  %d/%d\n", w->set - 1, FLDTEST_SET_MAX - 1);
  db_printf("IDX:  %d/%d\n", w->idx, w->max_idx - 1);
  // With no field entered the name stays null and its line is left out.
  const char* name = fldGetNbField() > 0 ? fldGetFieldName(fldGetFieldWork()[0]) : nullptr;
  if (name) db_printf("NAME: %s\n", name);
  db_printf("\n");
  db_printf("attr  %s \n", fldtest_attr_name(w->attr));
  db_printf("data  %s \n", st_data_attr_str[w->data_attr & 1]);
  db_printf("hit   %d 0x%x \n", w->hit_flag, unsigned(w->hit_id));
  // The names fit only the parameter of the MISC attribute. Other attributes, and values beyond
  // the list, are printed as numbers.
  if (w->attr == FLDTEST_ATTR_MISC && w->hit_param >= 0 && w->hit_param < kMiscNames)
    db_printf("param %s \n", st_param_misc_str[w->hit_param]);
  else
    db_printf("param %d \n", w->hit_param);
  db_locate(1, 33);
  db_printf("CAM POS : %0.1f, %0.1f, %0.1f\n", double(w->cam_pos.x), double(w->cam_pos.y),
            double(w->cam_pos.z));
  db_printf("CAM ROT : %0.1f, %0.1f, %0.1f\n", double(w->cam_rot.x), double(w->cam_rot.y),
            double(w->cam_rot.z));
  db_printf("HIT POS : %0.1f, %0.1f, %0.1f\n", double(w->hit_pos.x), double(w->hit_pos.y),
            double(w->hit_pos.z));
  if (!w->help) return;
  db_locate_p(155, 150);
  db_printf("CHANGE SET              : [SHIKAKU  or SANKAKU]\n");
  db_printf("CHANGE ID               : [BATSU or MARU]\n");
  db_printf("XZ TRANS CAM            : [LEFT STICK]\n");
  db_printf("Y TRANS CAM             : [R1 + LEFT STICK]\n");
  db_printf("ROT CAM                 : [RIGHT STICK]\n");
  db_printf("RESET CAM               : [SELECT]\n");
  db_printf("CHANGE ATTR             : [L1]\n");
  db_printf("CHANGE DATA GROUP       : [L2]\n");
}

void disp_fldtest(void* p) {
  const FldTest* w = static_cast<const FldTest*>(p);
  disp_hit(w);
  disp_fields(w);
  put_dbg_test_grid(0xFFFFFFFF, 4000);
  disp_text(w);
}

}  // namespace

void start_fldtest() {
  start_dbg_test<FldTest>(fourcc("FLDT"), TASK_PRIO_06, DBGTEST_SINGLE, init_fldtest, ctrl_fldtest,
                          dest_fldtest, disp_fldtest);
}

int fldtest_step_set(int set, int d) { return set <= 0 ? FLDTEST_SET_MIN : dbg_step_clamp(set, d, 1, 9); }

// ALL is itself a choice, hence the + 1: the step after ALL is 0.
int fldtest_step_attr(int attr) { return dbg_step_wrap(attr, 1, FLDTEST_ATTR_ALL + 1); }

const char* fldtest_attr_name(int attr) {
  return attr >= 0 && attr <= FLDTEST_ATTR_ALL ? st_attr_str[attr] : "";
}

// Shades each face by its vertex indices so that neighbours can be told apart. The u16 cast keeps
// the remainder from going negative, and k runs from 0 to 0.8.
u32 fldtest_face_color(const FldFaceView& f, int attr) {
  float k[3];
  for (int i = 0; i < 3; ++i) k[i] = float(u16(f.index[i]) % 5) / 5.0f;
  if (attr == FLDTEST_ATTR_ALL) {
    u32 c = 0xFF000000;
    // Index 7 gives k = 0.4, then 0.62 * 255, stored as 158. The largest result is 188, so no
    // channel spills into the next one.
    for (int i = 0; i < 3; ++i) c |= u32((k[i] * 0.3f + 0.5f) * 255.0f) << (16 - 8 * i);
    return c;
  }
  // Faces with the chosen attribute bit vary in bits 16 to 23, the others in the lowest byte. The
  // range test keeps the shift within the 16 attribute bits.
  if (attr >= 0 && attr < 16 && (u16(f.attribute) >> attr) & 1)
    return 0xFF004C4Cu | u32((k[0] * 0.3f + 0.6f) * 255.0f) << 16;
  return 0xFF4C4C00u | u32((k[2] * 0.3f + 0.6f) * 255.0f);
}

u32 fldtest_probe_color(bool hit) { return hit ? 0xFF0000FF : 0xFF00FF00; }
