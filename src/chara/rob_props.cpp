/*
 * Runs the pool of held props from allocation to drawing. A slot is opened for a character, given
 * a prop id that copies a table row into it, then driven by a control pass and a draw pass. The
 * control pass lets the exec callback fill base_mat, builds disp_mat from it, and the draw
 * callback reads disp_mat, so control has to run before drawing for the pose to be current.
 * init_rob_props must come first; without the pool, opening yields -1 and lookups yield null.
 */
#include "chara/rob_props.h"

#include <algorithm>

#include "chara/rob.h"
#include "core/matrix.h"
#include "core/memheap.h"

ROB_PROPS_DATA rob_props_data[PROPS_ID_MAX] = {
    {OBJ_NULL, PROPS_KIND_ITEM, PROPS_TYPE_ITEM, PID_TE_R, Vector3f(0.11f, 0.0367f, -0.0125f),
     Vector3f(1.5707964f, 0, 0)},
};

namespace {

ROB_PROPS* rob_props_work = nullptr;

// Negative ids become PROPS_NONE and ids past the table fall back to its last row: with one row, 5
// becomes 0. A result other than PROPS_NONE is therefore a valid index into rob_props_data.
int clamp_id(int id) { return id < 0 ? PROPS_NONE : std::min(id, PROPS_ID_MAX - 1); }

}  // namespace

void init_rob_props() {
  // A second call keeps the existing block but still resets the slots below, so handles opened
  // earlier stop working.
  if (!rob_props_work)
    rob_props_work =
        static_cast<ROB_PROPS*>(mhCalloc(ROB_PROPS_POOL, sizeof(ROB_PROPS), fourcc("ROBP"), MH_GRP_DEFAULT));
  if (!rob_props_work) return;
  for (int i = 0; i < ROB_PROPS_POOL; ++i) rob_props_work[i] = ROB_PROPS();
  // The flag's model is the placeholder character set's, when its name is known.
  if (rob_props_data[PROPS_FLAG].model == OBJ_NULL) rob_props_data[PROPS_FLAG].model = get_objid("cha_flag");
}

void dest_rob_props() {
  if (rob_props_work) mhFree(rob_props_work);
  rob_props_work = nullptr;
}

ROB_PROPS* get_rob_props(int h) {
  if (!rob_props_work || h < 0 || h >= ROB_PROPS_POOL) return nullptr;
  ROB_PROPS* p = &rob_props_work[h];
  return p->flag.open ? p : nullptr;
}

int open_rob_props(ROB* rob) {
  if (!rob_props_work) return -1;
  for (int i = 0; i < ROB_PROPS_POOL; ++i) {
    ROB_PROPS* p = &rob_props_work[i];
    if (p->flag.open) continue;
    *p = ROB_PROPS();
    p->base_mat.setIdentity();
    p->disp_mat.setIdentity();
    // A value-initialised slot has prop_id 0, which equals PROPS_FLAG. Without this line
    // set_rob_props would take the flag as already set and return before filling the slot.
    p->prop_id = PROPS_NONE;
    p->handle = i;
    p->flag.open = 1;
    p->rob = rob;
    return i;
  }
  return -1;
}

void close_rob_props(int h) {
  // Only the open bit is cleared; the other fields stay until open_rob_props reuses the slot. A
  // handle kept after closing will then refer to the new owner's prop.
  if (ROB_PROPS* p = get_rob_props(h)) p->flag.open = 0;
}

void set_rob_props(int h, int id) {
  ROB_PROPS* p = get_rob_props(h);
  if (!p) return;
  id = clamp_id(id);
  // Setting the same id again changes nothing: timer, flip, alpha and callbacks carry on. To
  // restart a prop, set PROPS_NONE first.
  if (id == p->prop_id) return;
  p->prop_id = id;
  if (id == PROPS_NONE) {
    p->flag.ctrl = p->flag.disp = 0;
    return;
  }
  const ROB_PROPS_DATA& d = rob_props_data[id];
  // The row is copied, so flipping or moving the prop changes this slot and not the shared table.
  p->model = d.model;
  p->kind = d.kind;
  p->type = d.type;
  p->joint = d.joint;
  p->trans = d.trans;
  p->rotate = d.rotate;
  p->rotation_order = 0;
  p->timer = 0;
  p->alpha = 1.0f;
  // Both callbacks return to the defaults and sub_func is cleared, so custom ones must be
  // installed after the id is set.
  p->exec = ctrl_default;
  p->disp = disp_default;
  p->sub_func = nullptr;
  p->flag.ctrl = p->flag.disp = 1;
  p->flag.flip = 0;
}

bool ctrl_rob_props(int h) {
  ROB_PROPS* p = get_rob_props(h);
  if (!p || !p->flag.ctrl) return false;
  // Saved before pos is recomputed, so pos minus oldpos is the movement over one control pass.
  p->oldpos = p->pos;
  if (p->exec) p->exec(p);
  prj_push_load_matrix(p->base_mat);
  prj_translate(p->trans);
  // Values other than 1 and 2 use z-y-x. The flag turns about x alone, so the order makes no
  // difference to it.
  switch (p->rotation_order) {
    case 1:
      prj_rotate_x(p->rotate.x), prj_rotate_y(p->rotate.y), prj_rotate_z(p->rotate.z);
      break;
    case 2:
      prj_rotate_y(p->rotate.y), prj_rotate_x(p->rotate.x), prj_rotate_z(p->rotate.z);
      break;
    default:
      prj_rotate_z(p->rotate.z), prj_rotate_y(p->rotate.y), prj_rotate_x(p->rotate.x);
      break;
  }
  prj_get_matrix(&p->disp_mat);
  prj_pop_matrix();
  // Runs after disp_mat is built and before pos is read from it, so a change it makes to disp_mat
  // also reaches pos. It sees the timer before this pass is counted.
  if (p->sub_func) p->sub_func(p);
  ++p->timer;
  p->disp_mat.get(&p->pos);
  return true;
}

bool disp_rob_props(int h) {
  ROB_PROPS* p = get_rob_props(h);
  if (!p || !p->flag.disp) return false;
  if (p->disp) p->disp(p);
  return true;
}

int get_rob_props_id(int h) {
  const ROB_PROPS* p = get_rob_props(h);
  return p ? p->prop_id : PROPS_NONE;
}
int get_rob_props_type(int h) {
  const ROB_PROPS* p = get_rob_props(h);
  return p ? p->type : -1;
}
int get_rob_props_kind(int h) {
  const ROB_PROPS* p = get_rob_props(h);
  return p ? p->kind : -1;
}
int get_rob_props_joint(int h) {
  const ROB_PROPS* p = get_rob_props(h);
  return p ? p->joint : PID_DUMMY;
}
bool get_rob_props_flip(int h) {
  const ROB_PROPS* p = get_rob_props(h);
  return p && p->flag.flip;
}

int get_rob_props_type_from_id(int id) {
  id = clamp_id(id);
  return id == PROPS_NONE ? -1 : rob_props_data[id].type;
}
int get_rob_props_kind_from_id(int id) {
  id = clamp_id(id);
  return id == PROPS_NONE ? -1 : rob_props_data[id].kind;
}
int chk_rob_props_kind(int id) {
  id = clamp_id(id);
  // Type goes above the low eight bits and kind into them: the flag gives (0 << 8) | 100 = 100.
  return id == PROPS_NONE ? -1 : (rob_props_data[id].type << 8) | rob_props_data[id].kind;
}

// Checks the open bit itself because it takes a slot pointer, which may outlive the slot's
// closing.
ROB* get_rob_props_rob(const ROB_PROPS* p) { return p && p->flag.open ? p->rob : nullptr; }

void flip_rob_props(int h) {
  ROB_PROPS* p = get_rob_props(h);
  if (!p) return;
  if (p->joint == PID_TE_L)
    p->joint = PID_TE_R;
  else if (p->joint == PID_TE_R)
    p->joint = PID_TE_L;
  // Mirrors the offset for the other hand, -0.0125 becoming 0.0125 for the flag. A second flip
  // restores both joint and offset.
  p->trans.z = -p->trans.z;
  p->flag.flip ^= 1;
}

void set_rob_props_flag_disp(int h, int on) {
  if (ROB_PROPS* p = get_rob_props(h)) p->flag.disp = on ? 1 : 0;
}

void set_rob_props_alpha(int h, float a) {
  if (ROB_PROPS* p = get_rob_props(h)) p->alpha = std::min(std::max(a, 0.0f), 1.0f);
}

void ctrl_default(ROB_PROPS* p) {
  const Matrix4f* m = p ? rob_get_g_mot_mat(get_rob_props_rob(p), p->joint) : nullptr;
  if (!p) return;
  // With no matrix for the joint the prop is placed relative to the world origin.
  if (m)
    p->base_mat = *m;
  else
    p->base_mat.setIdentity();
}

void disp_default(ROB_PROPS* p) {
  if (!p) return;
  ROB* rob = get_rob_props_rob(p);
  // The character's alpha replaces the slot's at each draw, so a value from set_rob_props_alpha
  // lasts here only when there is no character.
  p->alpha = rob ? rob_get_alpha(rob) : p->alpha;
  if (p->alpha < 1.0f)
    rob_draw_trnsl(p->model, p->alpha, true, p->disp_mat);
  else
    rob_draw_put(p->model, p->disp_mat);
}
