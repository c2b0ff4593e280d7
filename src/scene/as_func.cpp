/*
 * Maps scene ids to their hooks and carries out the services that those hooks call. The hook table
 * is filled from as_func_tbl during static initialisation and can be refilled later, which
 * discards replaced entries. Services take a handle and resolve it to the scene on every call, so
 * a hook need not hold a scene pointer between steps. Scene points are evaluated at the scene's
 * time and placed by the matrix current at the call, so the caller must set that matrix first;
 * effect matrices are built on the same lookup.
 */
#include "scene/as_func.h"

#include <cstdlib>

#include "core/matrix.h"

AsFuncSet as_func_table[ASID_MAX];

void reset_as_func_table() {
  for (AsFuncSet& f : as_func_table) f = AsFuncSet{};
  // The first row of an id counts, as a scan from the top would find it.
  for (int i = AS_FUNC_TBL_ROWS - 1; i >= 0; --i) {
    // The closing row lies at index AS_FUNC_TBL_ROWS and is not visited. The id check also guards
    // the array index below.
    const AS_FUNC_TBL& r = as_func_tbl[i];
    if (is_valid_asid(r.asid))
      as_func_table[r.asid] = AsFuncSet{r.initfunc, r.ctrlfunc, r.dispfunc, r.exitfunc, r.xcmdfunc};
  }
}

namespace {
// Filling the table is a side effect of this initialiser. The order of dynamic initialisation
// between source files is not fixed, so as_func_tbl has to remain constant data.
[[maybe_unused]] const bool kTableFilled = (reset_as_func_table(), true);
}  // namespace

AsHookFunc find_as_func(int id, int kind) {
  if (!is_valid_asid(id)) return nullptr;
  const AsFuncSet& f = as_func_table[id];
  switch (kind) {
    case AS_FUNC_INIT:
      return f.init;
    case AS_FUNC_CTRL:
      return f.ctrl;
    case AS_FUNC_DISP:
      return f.disp;
    case AS_FUNC_DEST:
      return f.dest;
    // AS_FUNC_XCMD ends here too, because the command hook has a different type.
    default:
      return nullptr;
  }
}

AsCmdFunc find_as_xcmd_func(int id) { return is_valid_asid(id) ? as_func_table[id].xcmd : nullptr; }

// Kind 0 is three fixed floats; kind 1 is curves, the first three for position and the next three
// for rotation. rot is written only for kind 1 with six or more curves, so the caller must preset
// it. The current matrix moves the position but leaves rot as read.
int get_point(const AUTOSCN* asw, int index, Vector3f* pos, Vector3f* rot) {
  if (!asw || !pos) return 0;
  const ASD_POINT_DAT* p = asw->data.point(index);
  if (!p) return 0;
  Point3f at;
  if (p->kind == 0) {
    const float* v = asw->data.image().array<float>(p->data, 3);
    if (!v) return 0;
    at.set(v[0], v[1], v[2]);
  } else if (p->kind == 1 && p->num_of_data >= 3) {
    FCDATA c[3];
    for (int i = 0; i < 3; ++i) c[i] = asw->data.curve(p->data, i);
    at.set(calc_fc_spline(&c[0], asw->time), calc_fc_spline(&c[1], asw->time),
           calc_fc_spline(&c[2], asw->time));
    if (rot && p->num_of_data >= 6) {
      for (int i = 0; i < 3; ++i) c[i] = asw->data.curve(p->data, 3 + i);
      rot->set(calc_fc_spline(&c[0], asw->time), calc_fc_spline(&c[1], asw->time),
               calc_fc_spline(&c[2], asw->time));
    }
  } else {
    return 0;
  }
  Matrix4f m;
  prj_get_matrix(&m);
  m.transform(at, &at);
  pos->set(at.x, at.y, at.z);
  return 1;
}

Matrix4f* as_effect_matrix(const AUTOSCN* asw, int id, Matrix4f* mat) {
  // The id packs 8 in bits 16 to 23, a mode in bits 8 to 15 and the point in the low byte. For
  // example, 0x080403 is mode 4 on point 3, which applies rotation, while 0x080703 uses the
  // position alone.
  if (!asw || !(asw->flag & AS_FLAG_ACTIVE) || !mat || id < 0 || id >= 0x1000000 || ((id >> 16) & 0xFF) != 8)
    return nullptr;
  const int sub = (id >> 8) & 0xFF, point = id & 0xFF;
  if (sub != 4 && sub != 7) return nullptr;
  Vector3f pos, rot(0, 0, 0);
  if (!get_point(asw, point, &pos, &rot)) return nullptr;
  mat->setIdentity();
  mat->mul_translate(pos);
  if (sub == 4) {
    mat->mul_rotate_z(rot.z);
    mat->mul_rotate_y(rot.y);
    mat->mul_rotate_x(rot.x);
  }
  return mat;
}

Matrix4f* get_autoscene_effect_matrix(int id, Matrix4f* mat) {
  return as_effect_matrix(get_autoscene_work(), id, mat);
}

float check_past_frame(const AUTOSCN* asw, float f) {
  // The interval excludes frame_last and includes frame, so adjoining steps do not both report the
  // same f. Going from 10 to 12, f = 11 gives 1, f = 12 gives 0 and f = 10 gives -1.
  if (!asw || !(asw->frame_last < f && f <= asw->frame)) return -1;
  return asw->frame - f;
}

namespace {

AS_TRACK* track_of(AUTOSCN* a, int track_id) {
  return a && track_id >= 0 && track_id < int(a->tracks.size()) ? &a->tracks[size_t(track_id)] : nullptr;
}

int set_flag(ASHD h, u32 bit, bool on) {
  AUTOSCN* a = as_resolve(h);
  if (!a) return 0;
  a->flag = on ? (a->flag | bit) : (a->flag & ~bit);
  return 1;
}

AS_OBJECT* object_of(ASHD h, int track_id) { return as_track_object(as_resolve(h), track_id); }

int set_object_flag(ASHD h, int track_id, u32 bit, bool on) {
  AS_OBJECT* o = object_of(h, track_id);
  if (!o) return 0;
  o->flags = on ? (o->flags | bit) : (o->flags & ~bit);
  return 1;
}

}  // namespace

i32 as_sub_get_intframe(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a ? a->intframe : 0;
}

i32 as_sub_get_maxframe(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  // time_max is scaled by 60 and the fraction is cut, so 2.5 becomes 150.
  return a ? i32(60 * a->time_max) : 0;
}

float as_sub_get_time(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a ? a->time : 0;
}

i32 as_sub_get_track_id(AsTrackRef track) {
  AS_TRACK* t = track_of(as_resolve(track.h), track.index);
  return t ? t->id : -1;
}

int as_sub_calc_object_matrix_by_name(AsTrackRef track, const char* name, Matrix4f* mat) {
  AUTOSCN* a = as_resolve(track.h);
  return calc_object_matrix_by_name(a, as_track_object(a, track.index), name, mat) ? 1 : 0;
}

int as_sub_set_vistaframe(ASHD h, int flag) { return set_flag(h, AS_FLAG_VISTA_IN, flag != 0); }

bool as_sub_is_first(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a && (a->flag & AS_FLAG_FIRST);
}

bool as_sub_is_last(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a && (a->flag & AS_FLAG_END_EDGE);
}

bool as_sub_is_skip(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a && (a->flag & AS_FLAG_SKIPPED);
}

int as_sub_set_object_sortlight(ASHD h, int track_id, int flag) {
  return set_object_flag(h, track_id, AS_OBJ_SORTLIGHT, flag != 0);
}
int as_sub_set_object_disp_in_scene(ASHD h, int track_id, int disp) {
  return set_object_flag(h, track_id, AS_OBJ_NO_DISP, disp != 0);  // the hook draws it itself
}
int as_sub_set_object_use_viewmat(ASHD h, int track_id, int flag) {
  AS_OBJECT* o = object_of(h, track_id);
  if (!o) return 0;
  if (o->nodes.empty()) return 0;
  // The root carries the correction; the subtree follows it.
  AS_OBJ& root = o->nodes[0];
  root.flags = flag ? (root.flags | AS_OBJ_NODE_VIEWMAT) : (root.flags & ~AS_OBJ_NODE_VIEWMAT);
  return 1;
}
int as_sub_set_object_shadow_map(ASHD h, int track_id, bool enable, int shadow_id) {
  AS_OBJECT* o = object_of(h, track_id);
  if (!o) return 0;
  o->flags = enable ? (o->flags | AS_OBJ_SHADOW) : (o->flags & ~AS_OBJ_SHADOW);
  // The slot is stored even when the shadow is switched off.
  o->shadow_id = shadow_id;
  return 1;
}
void* as_sub_get_object_aircraft(ASHD h, int track_id) {
  AS_OBJECT* o = object_of(h, track_id);
  return o && (o->flags & AS_OBJ_HAS_AIRCRAFT) ? &o->achd : nullptr;
}

float as_sub_check_past_frame(ASHD h, float frame) { return check_past_frame(as_resolve(h), frame); }

int as_sub_enable_autoscene_cancel(ASHD h, int enable) { return set_flag(h, AS_FLAG_SKIPPABLE, enable != 0); }

int as_sub_set_skip_id(ASHD h, int id) {
  AUTOSCN* a = as_resolve(h);
  // An id of 0 is let through without the validity check; other ids must be valid.
  if (!a || (id != 0 && !is_valid_asid(id))) return 0;
  a->skip_id = id;
  return 1;
}

int as_sub_close_track(ASHD h, int trax, bool stat) {
  AS_TRACK* t = track_of(as_resolve(h), trax);
  if (!t) return 0;
  // Bit 0 means open, so a true stat clears it. disp_spr2d_tracks tests the same bit.
  t->flag = stat ? (t->flag & ~1) : (t->flag | 1);
  return 1;
}

int as_sub_set_camera_ofs_id(ASHD h, int id) {
  AUTOSCN* a = as_resolve(h);
  if (!a) return 0;
  a->cam_ofs_id = id;
  return 1;
}

int as_sub_use_camera_vpoint(ASHD h) {
  AUTOSCN* a = as_resolve(h);
  if (!a) return 0;
  a->cam_use_fvp = true;
  return 1;
}

void* as_sub_alloc_work(ASHD h, size_t size) {
  AUTOSCN* a = as_resolve(h);
  if (!a) return nullptr;
  // Size 0 is a query and leaves the area alone.
  if (size == 0) return a->work;
  std::free(a->work);  // a repeat's init hook asks again: the old area goes first
  // The area is zeroed raw memory, and free runs no destructor. Objects built in it must release
  // what they own before the area is replaced, and pointers to the old area become invalid.
  a->work = std::calloc(1, size);
  return a->work;
}

void* as_sub_work(ASHD h) {
  const AUTOSCN* a = as_resolve(h);
  return a ? a->work : nullptr;
}
