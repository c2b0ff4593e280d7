// OBJECT tracks: node trees animated by curves, node matrices, drawing, and
// the aircraft objects that the known aircraft model names create and drive.
#include <cctype>
#include <cstring>
#include <string>

#include "core/matrix.h"
#include "player/player_query.h"
#include "render/light.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/shadow.h"
#include "scene/autoscene.h"

namespace {

// All four are bits of AS_OBJ::file_flags. kFileVisible is driven by an animation curve and
// kFileHidden by set_object_node_display, so neither undoes the other. Clearing kFileVisible stops
// a whole subtree from drawing; kFileHidden drops just the node's own model.
constexpr u32 kFileNoObject = 0x2, kFileModel = 0x100, kFileVisible = 0x200, kFileHidden = 0x400;
// Node rotations are in radians, while part entries take degrees: 1.5 becomes about 85.9.
constexpr float kRadToDeg = 57.295776f;
// Highest light number that gets a target in draw_object; numbering starts at 1.
constexpr int kLightTargets = 13;
// Room for the part entries without their terminator. The 58 rows of kParts and the two pilots
// need at most 60, so check this when adding rows.
constexpr int kPartRoom = 65;

// What a known model name brings: flags are merged into the object's flags, and acid, acptn and
// attr go to create_aircraft. ACID_NON means flags alone, with no aircraft. player_color takes the
// colour from the player's machine instead of 0.
struct NameRow {
  const char* name;
  u32 flags;
  ACID acid;
  ACPTN acptn;
  u32 attr;
  bool player_color;
};

// kPlayerFlags is kOtherFlags plus 0x10000.
constexpr u32 kPlayerFlags = 0x118000, kOtherFlags = 0x108000;
// Compared with strcmp, so a track name must match in full and in case.
const NameRow kNames[] = {
    {"ac_p_f14d_l", kPlayerFlags, ACID_F14D, ACPTN_FLIGHT, ACATTR_PLAYER, true},
    {"ac_p_f14d_au_l", kPlayerFlags, ACID_F14D, ACPTN_GEAR, ACATTR_PLAYER, true},
    {"ac_p_f14d_qu_l", kPlayerFlags, ACID_F14D, ACPTN_REFUEL, ACATTR_PLAYER, true},
    {"ac_p2_f14d_l", kOtherFlags, ACID_F14D_LV, ACPTN_FLIGHT, ACATTR_PLAYER, false},
    {"ac_p2_f14d_au_l", kOtherFlags, ACID_F14D_LV, ACPTN_GEAR, ACATTR_PLAYER, false},
    {"ac_p2_f14d_qu_l", kOtherFlags, ACID_F14D_LV, ACPTN_REFUEL, ACATTR_PLAYER, false},
    {"ac_p_fa18e_l", kPlayerFlags, ACID_FA18E, ACPTN_FLIGHT, ACATTR_PLAYER, true},
    {"ac_p_fa18e_au_l", kPlayerFlags, ACID_FA18E, ACPTN_GEAR, ACATTR_PLAYER, true},
    {"ac_p_fa18e_qu_l", kPlayerFlags, ACID_FA18E, ACPTN_REFUEL, ACATTR_PLAYER, true},
    {"ac_p2_fa18e_l", kOtherFlags, ACID_FA18E_LV, ACPTN_FLIGHT, ACATTR_PLAYER, false},
    {"ac_p2_fa18e_au_l", kOtherFlags, ACID_FA18E_LV, ACPTN_GEAR, ACATTR_PLAYER, false},
    {"ac_p2_fa18e_qu_l", kOtherFlags, ACID_FA18E_LV, ACPTN_REFUEL, ACATTR_PLAYER, false},
    {"ac_p_f15e_l", kPlayerFlags, ACID_F15E, ACPTN_FLIGHT, ACATTR_PLAYER, true},
    {"ac_p_f15e_au_l", kPlayerFlags, ACID_F15E, ACPTN_GEAR, ACATTR_PLAYER, true},
    {"ac_p_f15e_qu_l", kPlayerFlags, ACID_F15E, ACPTN_REFUEL, ACATTR_PLAYER, true},
    {"ac_p2_f15e_l", kOtherFlags, ACID_F15E_LV, ACPTN_FLIGHT, ACATTR_PLAYER, false},
    {"ac_p2_f15e_au_l", kOtherFlags, ACID_F15E_LV, ACPTN_GEAR, ACATTR_PLAYER, false},
    {"ac_p2_f15e_qu_l", kOtherFlags, ACID_F15E_LV, ACPTN_REFUEL, ACATTR_PLAYER, false},
    {"ac_e_f5e_l", kOtherFlags, ACID_F5E, ACPTN_FLIGHT, ACATTR_ENEMY, false},
    {"ac_e_a10a_l", kOtherFlags, ACID_A10A, ACPTN_FLIGHT, ACATTR_ENEMY, false},
    {"ac_p_kc10a_l", kOtherFlags, ACID_KC10A, ACPTN_FLIGHT, ACATTR_PLAYER, false},
    {"ac_e_b2a_au", kOtherFlags, ACID_B2A_AU, ACPTN_FLIGHT, ACATTR_ENEMY | ACATTR_EFCT_LIGHT, false},
    {"ac_z_f14d_au_l", kOtherFlags, ACID_NON, ACPTN_FLIGHT, 0, false},
    {"ac_z_fa18e_au_l", kOtherFlags, ACID_NON, ACPTN_FLIGHT, 0, false},
    {"kub01_cvn65", 0x100000, ACID_NON, ACPTN_FLIGHT, 0, false},
};

// Suffix, part, attribute; rotations and moves taken by the attribute bits.
struct PartRow {
  // Compared in exact case with the end of a node name.
  const char* suffix;
  ACPRTS_ID id;
  // The low six bits are handed on to the part entry; the high bits steer as_build_part_list alone
  // and are masked off there.
  u32 attr;
};
// The rotation bits also choose which angles are copied. TR just marks the entry as moving; the
// value itself is copied under kMoveY or kMoveZ, so a moving row needs one of those too.
constexpr u32 RX = ACPRTS_ATTR_ROTX, RY = ACPRTS_ATTR_ROTY, RZ = ACPRTS_ATTR_ROTZ, TR = ACPRTS_ATTR_TRNS;
// Parts whose entry carries the invisible bit when their node is hidden.
constexpr u32 kVis = 0x80000000u;
// Entries that move along one axis only: 0x40000000 y, 0x20000000 z.
constexpr u32 kMoveY = 0x40000000u, kMoveZ = 0x20000000u;
// Entries come out in the order of these rows, one for each suffix found in the tree. The
// ACPRTS_NON row yields an entry with no values from its node.
const PartRow kParts[] = {
    {"_WL", ACPRTS_WL, RY | RZ},
    {"_WR", ACPRTS_WR, RY | RZ},
    {"_EL", ACPRTS_EL, RX},
    {"_ER", ACPRTS_ER, RX},
    {"_ABU", ACPRTS_ABU, RX},
    {"_ABD", ACPRTS_ABD, RX},
    {"_F1L", ACPRTS_FL1L, RX},
    {"_F2L", ACPRTS_FL2L, RX},
    {"_F3L", ACPRTS_FL3L, RX},
    {"_F1R", ACPRTS_FL1R, RX},
    {"_F2R", ACPRTS_FL2R, RX},
    {"_F3R", ACPRTS_FL3R, RX},
    {"_SLL", ACPRTS_SLL, RX},
    {"_SL1L", ACPRTS_SL1L, RX},
    {"_SL2L", ACPRTS_SL2L, RX},
    {"_SLR", ACPRTS_SLR, RX},
    {"_SL1R", ACPRTS_SL1R, RX},
    {"_SL2R", ACPRTS_SL2R, RX},
    {"_SPL", ACPRTS_SPL, RX},
    {"_SPR", ACPRTS_SPR, RX},
    {"_AIL", ACPRTS_AIL, RX},
    {"_AIR", ACPRTS_AIR, RX},
    {"_DUMP_FD", ACPRTS_DUMP_FD, RX},
    {"_TIER_F", ACPRTS_TIRE_F, RX},
    {"_DUMP_FU", ACPRTS_DUMP_FU, RX},
    {"_RAUNCHBAR", ACPRTS_LAUNCHBAR, RX},
    {"_BOOM", ACPRTS_BOOM, RX},
    {"_RL", ACPRTS_RL, RY},
    {"_RR", ACPRTS_RR, RY},
    {"_ARL", ACPRTS_ARL, RY},
    {"_ARR", ACPRTS_ARR, RY},
    {"_MR", ACPRTS_MR, RY},
    {"_TR", ACPRTS_TR, RY},
    {"_STER_F", ACPRTS_STER_F, RY},
    {"_DUMP_RUL", ACPRTS_DUMP_RUL, RX | RY | RZ},
    {"_DUMP_RUR", ACPRTS_DUMP_RUR, RX | RY | RZ},
    {"_SUS_RL", ACPRTS_SUS_RL, TR | RX | RY | RZ | kMoveY},
    {"_SUS_RR", ACPRTS_SUS_RR, TR | RX | RY | RZ | kMoveY},
    {"_SUS_F", ACPRTS_SUS_F, TR | RY | kMoveY},
    {"_TIER_RL", ACPRTS_TIRE_RL, TR | RX | kMoveY},
    {"_TIER_RR", ACPRTS_TIRE_RR, TR | RX | kMoveY},
    {"_DUMP_RDL", ACPRTS_DUMP_RDL, TR | RX | kMoveZ},
    {"_DUMP_RDR", ACPRTS_DUMP_RDR, TR | RX | kMoveZ},
    {"_GEAR_F", ACPRTS_GEAR_F, RX | kVis},
    {"_GEAR_RL", ACPRTS_GEAR_RL, RX | kVis},
    {"_GEAR_RR", ACPRTS_GEAR_RR, RX | kVis},
    {"_DROGUE", ACPRTS_DROGUE, RX | kVis},
    {"_CANO", ACPRTS_CANO, RX | kVis},
    {"_HOOK", ACPRTS_HOOK, RX | kVis},
    {"_FUN_B", ACPRTS_FUN_B, RZ},
    {"_FUN_L", ACPRTS_FUN_L, RZ},
    {"_FUN_R", ACPRTS_FUN_R, RZ},
    {"_WBAY_LL", ACPRTS_WBAY_LL, RZ},
    {"_WBAY_LR", ACPRTS_WBAY_LR, RZ},
    {"_WBAY_RL", ACPRTS_WBAY_RL, RZ},
    {"_WBAY_RR", ACPRTS_WBAY_RR, RZ},
    {"_PIPE", ACPRTS_PIPE, TR | kMoveZ},
    {"_BOOST", ACPRTS_NON, 0},
};

// Looks at the curve-driven bit alone; draw_tree checks kFileHidden separately.
bool visible(const AS_OBJ& n) { return n.file_flags & kFileVisible; }

// The result can be null, which both name searches allow for.
const char* node_name(const AUTOSCN* asw, const AS_OBJ& n) { return asw->data.cstr(n.node->name); }

bool ends_with(const char* s, const char* suffix) {
  if (!s) return false;
  const size_t a = std::strlen(s), b = std::strlen(suffix);
  // The length test comes first so that the pointer can't start before the string. With "ac_WL"
  // and "_WL" the comparison starts at index 5 - 3 = 2.
  return a >= b && std::strcmp(s + a - b, suffix) == 0;
}

// The model id of a node or stage name, looked up in lower case.
OBJID objid_of(const char* name) {
  std::string lower(name);
  // The cast to u8 matters because tolower is undefined for negative char values other than EOF.
  for (char& c : lower) c = char(std::tolower(u8(c)));
  return get_objid(lower.c_str());
}

// Resets a node to its file pose and resolves its model. n->node must already be set. slots
// gathers the matrix count over the nodes of all tracks.
void set_up_node(AUTOSCN* asw, AS_OBJ* n, int* slots) {
  const ASD_OBJ_NODE* f = n->node;
  n->flags = 0;
  // A node starts out visible whatever the file says; a visibility curve may clear the bit later.
  n->file_flags = f->flags | kFileModel | kFileVisible;
  n->t.set(f->translation[0], f->translation[1], f->translation[2]);
  n->r.set(f->rotation[0], f->rotation[1], f->rotation[2]);
  n->s.set(f->scale[0], f->scale[1], f->scale[2]);
  n->alpha = 1;
  n->num_of_child = f->num_of_child;
  n->children = -1;
  n->object = -1;
  // Keeps the highest slot index plus one: a node with matrix 4 raises a count of 3 to 5.
  if (f->matrix != -1 && f->matrix >= 0 && f->matrix + 1 > *slots) *slots = f->matrix + 1;
  const char* name = asw->data.cstr(f->name);
  // A node without a name, or flagged kFileNoObject, keeps object at -1 and draws nothing, but
  // still carries its children.
  if (name && *name && !(f->flags & kFileNoObject)) n->object = i32(objid_of(name));
}

// Node i and its subtree: the children of a node are one run after the
// nodes placed so far, then the subtrees of those children in order.
bool place(AUTOSCN* asw, AS_OBJECT* obj, size_t i, size_t* next, int* slots) {
  set_up_node(asw, &obj->nodes[i], slots);
  const i32 count = obj->nodes[i].num_of_child;
  if (count <= 0) return true;
  // nodes has the size the file declared. Child counts that add up to more fail the whole tree,
  // which also ends the recursion if child offsets loop back.
  if (*next + size_t(count) > obj->nodes.size()) return false;
  // The run is reserved before any recursion so that siblings stay adjacent and children + c finds
  // them. For a root with children A and B, where A has two of its own: root 0, A 1, B 2, A's
  // children 3 and 4, then B's.
  const size_t first = *next;
  obj->nodes[i].children = i32(first);
  *next += size_t(count);
  const u32 at = obj->nodes[i].node->children;
  for (i32 c = 0; c < count; ++c) {
    obj->nodes[first + size_t(c)].node = asw->data.at<ASD_OBJ_NODE>(u32(at + u32(c) * sizeof(ASD_OBJ_NODE)));
    if (!obj->nodes[first + size_t(c)].node) return false;
  }
  for (i32 c = 0; c < count; ++c)
    if (!place(asw, obj, first + size_t(c), next, slots)) return false;
  return true;
}

// Needs num_of_node above zero, since nodes[0] is used at once; init_object_tracks checks this.
// The vector gets its full size up front, so place never reallocates it while node pointers are in
// use.
bool build_tree(AUTOSCN* asw, AS_OBJECT* obj, const ASD_OBJ_DAT* d, int* slots) {
  obj->nodes.assign(size_t(d->num_of_node), AS_OBJ{});
  obj->nodes[0].node = asw->data.at<ASD_OBJ_NODE>(d->rootnode);
  if (!obj->nodes[0].node) return false;
  size_t next = 1;
  if (!place(asw, obj, 0, &next, slots)) return false;
  // Drops entries the tree never reached. Their node pointer was not set, and the searches over
  // nodes read through it without a check.
  obj->nodes.resize(next);
  return true;
}

// Multiplies onto the current matrix, so the parent's matrix must be current. animate, place_node
// and path_matrix share it and therefore agree on a node's pose.
void node_transform(const AS_OBJ& n) {
  prj_translate(n.t);
  prj_rotate_zyx(n.r);
  prj_scale(n.s);
}

// Evaluates the curves of node i at asw->time, stores its matrix slot, then does the same for its
// children. The matrices build on whatever matrix the caller left current.
void animate(AUTOSCN* asw, AS_OBJECT* obj, size_t i) {
  AS_OBJ& n = obj->nodes[i];
  if (n.node->animation) {
    // The order must match the curve numbers in the data: curve 4, for example, writes r.y.
    float* dst[9] = {&n.t.x, &n.t.y, &n.t.z, &n.r.x, &n.r.y, &n.r.z, &n.s.x, &n.s.y, &n.s.z};
    // Curves 0 to 8 write the pose. Curve 9 is a switch: 0.5 hides the node, anything above shows
    // it. A later curve gives transparency, so 0.25 leaves alpha at 0.75.
    for (int c = 0; c < ASD_ANIME_CURVES; ++c) {
      const FCDATA fc = asw->data.curve(n.node->animation, c);
      // A curve without keys leaves its value as it was, at first the one from the file.
      if (fc.keynum <= 0) continue;
      const float v = calc_fc_spline(&fc, asw->time);
      if (c < 9)
        *dst[c] = v;
      else if (c == 9)
        n.file_flags = v > 0.5f ? (n.file_flags | kFileVisible) : (n.file_flags & ~kFileVisible);
      else
        n.alpha = 1 - v;
    }
  }
  // An invisible node keeps its subtree's values and node matrices as they were.
  if (!visible(n)) return;
  prj_push_matrix();
  // The stored matrix holds the animated pose alone; overrides set through set_object_node_matrix
  // are applied in place_node and don't reach asw->matrices.
  node_transform(n);
  if (n.node->matrix >= 0 && size_t(n.node->matrix) < asw->matrices.size())
    prj_get_matrix(&asw->matrices[size_t(n.node->matrix)]);
  for (i32 c = 0; c < n.num_of_child; ++c) animate(asw, obj, size_t(n.children + c));
  prj_pop_matrix();
}

// The node's own transform, replaced by its override, kept on screen when flagged.
void place_node(const AUTOSCN* asw, const AS_OBJ& n) {
  node_transform(n);
  // Loading replaces the entire current matrix, parents and base included, so an override is
  // absolute. The children then build on it.
  if (n.has_load_matrix) prj_load_matrix(n.load_matrix);
  // Tested after the override, so both can apply to one node.
  if (n.flags & AS_OBJ_NODE_VIEWMAT) {
    prj_multi_matrix(asw->camera.imat);
    prj_multi_matrix(asw->camera.vmat);
  }
}

// Expects the base matrix to be current, as disp_object_tracks leaves it. The push and pop around
// each node keep its transform from its siblings.
void draw_tree(const AUTOSCN* asw, const AS_OBJECT* obj, size_t i) {
  const AS_OBJ& n = obj->nodes[i];
  prj_push_matrix();
  place_node(asw, n);
  if (visible(n)) {
    // A hidden node skips just its own model; the loop below still draws its children.
    if (n.object != -1 && !(n.file_flags & kFileHidden)) {
      prj_apply_matrix_to_gl();  // the queue takes its placement from GL
      put_obj(OBJID(n.object));
    }
    for (i32 c = 0; c < n.num_of_child; ++c) draw_tree(asw, obj, size_t(n.children + c));
  }
  prj_pop_matrix();
}

// The root as drawn, override included, on top of the current matrix. The stack is left as it was
// found.
Matrix4f root_matrix(const AUTOSCN* asw, const AS_OBJECT* obj) {
  Matrix4f m;
  prj_push_matrix();
  place_node(asw, obj->nodes[0]);
  prj_get_matrix(&m);
  prj_pop_matrix();
  return m;
}

// Exact name, first hit in storage order rather than depth first. attr 0 accepts any node;
// otherwise one of its bits must be set in the flags from the file, not in the run-time
// file_flags.
const AS_OBJ* find_by_name(const AUTOSCN* asw, const AS_OBJECT* obj, const char* name, u32 attr) {
  for (const AS_OBJ& n : obj->nodes) {
    const char* s = node_name(asw, n);
    if (s && std::strcmp(s, name) == 0 && (!attr || (n.node->flags & attr))) return &n;
  }
  return nullptr;
}

// Depth first from node i: the first node whose name ends with suffix.
const AS_OBJ* find_suffix(const AUTOSCN* asw, const AS_OBJECT* obj, size_t i, const char* suffix) {
  const AS_OBJ& n = obj->nodes[i];
  if (ends_with(node_name(asw, n), suffix)) return &n;
  for (i32 c = 0; c < n.num_of_child; ++c)
    if (const AS_OBJ* f = find_suffix(asw, obj, size_t(n.children + c), suffix)) return f;
  return nullptr;
}

// Depth first from node i to the node with path; the matrix built on the way.
bool path_matrix(const AS_OBJECT* obj, size_t i, const AS_OBJ* target, bool overrides, const AUTOSCN* asw) {
  // On success one extra matrix stays pushed, the target's, and the caller must pop it. On failure
  // the stack is as before.
  const AS_OBJ& n = obj->nodes[i];
  prj_push_matrix();
  if (overrides)
    place_node(asw, n);
  else
    node_transform(n);
  if (&n == target) return true;  // leaves the matrix pushed
  for (i32 c = 0; c < n.num_of_child; ++c)
    if (path_matrix(obj, size_t(n.children + c), target, overrides, asw)) {
      // The child left its matrix pushed: take it, drop that level and load it into this one. For
      // a target two levels below the root, three pushes shrink to two and then one on the way
      // back.
      Matrix4f m;
      prj_get_matrix(&m);
      prj_pop_matrix();
      prj_load_matrix(m);
      return true;
    }
  prj_pop_matrix();
  return false;
}

// Pops only after success, because a failed search has already cleaned up. With overrides the
// result is the node as drawn, without them its animated pose. Visibility plays no part.
bool node_world(const AUTOSCN* asw, const AS_OBJECT* obj, const AS_OBJ* node, bool overrides, Matrix4f* mat) {
  if (!path_matrix(obj, 0, node, overrides, asw)) return false;
  prj_get_matrix(mat);
  prj_pop_matrix();
  return true;
}

// Compares the low 16 bits alone, so a full public id can be passed without removing its track
// part.
const AS_OBJ* node_by_id(const AS_OBJECT* obj, u32 id) {
  for (const AS_OBJ& n : obj->nodes)
    if ((n.node->id & 0xFFFF) == (id & 0xFFFF)) return &n;
  return nullptr;
}

// Turns the animated nodes into an AcState and passes it to the aircraft. It has to run after
// animate, since the root pose, the part nodes and FLAREN are read here.
void control_aircraft(AUTOSCN* asw, AS_OBJECT* obj) {
  const AS_OBJ& root = obj->nodes[0];
  AcState st;
  st.mat = root_matrix(asw, obj);
  st.flag = visible(root) ? (st.flag | ACST_DISPLAY) : (st.flag & ~ACST_DISPLAY);
  st.speed_ratio = st.power = 0.4f;
  st.axis_x = st.axis_y = 0;
  st.wing_cnt = 1;
  st.vital_ratio = 1;
  st.splash_ratio = 0;
  // Position and angles are taken from the root's own t and r on top of base_matrix. The angles
  // are solved back out of the combined matrix because the base may itself be rotated.
  PrjMatrix(asw->base_matrix).calc_point(root.t, &st.pos);
  PrjMatrix rot(asw->base_matrix);
  rot.rotate_zyx(root.r);
  prj_solve_matrix_rotation_zyx(&rot, &st.rot);
  // Declared outside the branch because st.act_prts points into it until ctrl_aircraft is called.
  // The extra entry holds the terminator.
  AcActPrts parts[kPartRoom + 1];
  // With AS_OBJ_AC_SELF set no part list is handed over and direct control is off; otherwise the
  // scene's nodes dictate the parts. Objects start with the flag set, and the ACON and ACOF codes
  // switch it.
  if (obj->flags & AS_OBJ_AC_SELF) {
    clr_aircraft_attr(obj->achd, ACATTR_ACT_DIRECT);
  } else {
    as_build_part_list(asw, obj, parts, kPartRoom);
    st.act_prts = parts;
    set_aircraft_attr(obj->achd, ACATTR_ACT_DIRECT);
  }
  // FLAREN is a model-less node whose scale serves as control values: x is the boost scale, and y
  // above 0.5 turns the normal boost effect off. Without the node, speed_ratio stays at 0.4 and
  // ACATTR_EFCT_BOOST is left alone.
  if (const AS_OBJ* flare = find_by_name(asw, obj, "FLAREN", kFileNoObject)) {
    st.speed_ratio = 1;
    st.boost_scl = flare->s.x;
    set_aircraft_attr(obj->achd, ACATTR_EFCT_BOOST_DIRECT);
    if (flare->s.y > 0.5f)
      clr_aircraft_attr(obj->achd, ACATTR_EFCT_BOOST);
    else
      set_aircraft_attr(obj->achd, ACATTR_EFCT_BOOST);
  } else {
    clr_aircraft_attr(obj->achd, ACATTR_EFCT_BOOST_DIRECT);
  }
  if (obj->flags & AS_OBJ_VAPOUR_OFF)
    clr_aircraft_attr(obj->achd, ACATTR_EFCT_VP);
  else
    set_aircraft_attr(obj->achd, ACATTR_EFCT_VP);
  // Withheld while the camera reports a cut and set again on the next call without one.
  if (asw->camera.flag & AS_CAM_FLAG_CUT_CHANGE)
    clr_aircraft_attr(obj->achd, ACATTR_EFCT_LIGHT_B);
  else
    set_aircraft_attr(obj->achd, ACATTR_EFCT_LIGHT_B);
  // Comes last so that the attributes changed above are in place for this step.
  ctrl_aircraft(obj->achd, &st);
}

// Sends the origin through root_matrix, so an override of the root moves the result too.
Vector3f translation_of_root(const AUTOSCN* asw, const AS_OBJECT* obj) {
  const Matrix4f m = root_matrix(asw, obj);
  Point3f p(0, 0, 0);
  m.transform(p, &p);
  return Vector3f(p.x, p.y, p.z);
}

// Sets up light and shadow, draws either the aircraft or the node tree, then undoes the setup. The
// base matrix must be current.
void draw_object(AUTOSCN* asw, AS_OBJECT* obj) {
  const AS_OBJ& root = obj->nodes[0];
  const bool ac_model = obj->flags & AS_OBJ_AIRCRAFT_MODEL;
  if (ac_model) push_set_light(LightID(1));
  const bool shadow = (obj->flags & AS_OBJ_SHADOW) && visible(root);
  if (shadow) {
    Vector3f at;
    prj_calc_point(&at, root.t);
    const Point3f p(at.x, at.y, at.z);
    push_set_shadow(u8(obj->shadow_id), &p);
  }
  const bool lights = obj->flags & AS_OBJ_LIGHT_EFFECT;
  if (lights) {
    push_light();
    // Objects numbered above 13 still push and pop a light level but get no target or effect
    // lights.
    if (obj->leo > 0 && obj->leo <= kLightTargets) {
      Vector3f at = translation_of_root(asw, obj);
      const Point3f p(at.x, at.y, at.z);
      set_light_target_anyobj(obj->leo, &p);
      add_light(get_light_effect(obj->leo, 0));
      add_light(get_light_effect(obj->leo, 1));
    }
  }
  // An aircraft replaces the node tree: the nodes' own models are not drawn, and just the root
  // supplies the placement.
  if (obj->flags & AS_OBJ_HAS_AIRCRAFT) {
    if (visible(root)) {
      prj_push_matrix();
      place_node(asw, root);
      disp_aircraft(obj->achd, (obj->flags & AS_OBJ_LOD_M) ? ACLOD_M : ACLOD_NONE);
      prj_pop_matrix();
    }
  } else {
    draw_tree(asw, obj, 0);
  }
  // The reverse of the order above. pop_light closes both push_light and push_set_light, so each
  // has to find its own level on top.
  if (lights) pop_light();
  if (shadow) pop_shadow();
  if (ac_model) pop_light();
}

}  // namespace

// Any output pointer may be null. An unknown name returns false and leaves the outputs untouched,
// so init_object_tracks can rely on the defaults it set beforehand.
bool as_object_name_info(const char* name, u32* flags, ACID* acid, ACPTN* acptn, u32* attr,
                         bool* player_color) {
  if (!name) return false;
  for (const NameRow& r : kNames) {
    if (std::strcmp(r.name, name) != 0) continue;
    if (flags) *flags = r.flags;
    if (acid) *acid = r.acid;
    if (acptn) *acptn = r.acptn;
    if (attr) *attr = r.attr;
    if (player_color) *player_color = r.player_color;
    return true;
  }
  return false;
}

// Fills out from the current node values and returns the count without the terminator. out needs
// max + 1 entries. A null scene or object, or an empty tree, gives the terminator alone.
int as_build_part_list(const AUTOSCN* asw, const AS_OBJECT* obj, AcActPrts* out, int max) {
  int n = 0;
  auto add = [&](ACPRTS_ID id, u32 attr, const AS_OBJ* node, u32 how) {
    // Once max is reached further parts are dropped, which keeps out[max] free for the terminator.
    if (n >= max) return;
    AcActPrts& e = out[n++];
    e = AcActPrts{};
    e.id = id;
    e.attr = attr;
    if (!node) return;
    if (how & RX) e.rotate.x = node->r.x * kRadToDeg;
    if (how & RY) e.rotate.y = node->r.y * kRadToDeg;
    if (how & RZ) e.rotate.z = node->r.z * kRadToDeg;
    if (how & kMoveY) e.move.y = node->t.y;
    if (how & kMoveZ) e.move.z = node->t.z;
  };
  if (asw && obj && !obj->nodes.empty()) {
    for (const PartRow& row : kParts) {
      const AS_OBJ* node = find_suffix(asw, obj, 0, row.suffix);
      if (!node) continue;
      u32 attr = row.attr & 0x3F;
      // Looks at the node's own bit; a hidden ancestor is not taken into account.
      if ((row.attr & kVis) && !visible(*node)) attr |= ACPRTS_ATTR_NOVISIBLE;
      add(row.id, attr, row.id == ACPRTS_NON ? nullptr : node, row.attr);
    }
    const char* pilots[2] = {"_PILOT01", "_PILOT02"};
    for (int p = 0; p < 2; ++p) {
      const AS_OBJ* node = find_suffix(asw, obj, 0, pilots[p]);
      if (!node) continue;
      // A visible pilot adds a blank entry; a hidden one adds an entry that marks that pilot
      // invisible.
      if (visible(*node))
        add(ACPRTS_NON, 0, nullptr, 0);
      else
        add(p == 0 ? ACPRTS_PILOT1 : ACPRTS_PILOT2, ACPRTS_ATTR_NOVISIBLE, nullptr, 0);
    }
  }
  // The id of -1 ends the list.
  out[n] = AcActPrts{};
  out[n].id = -1;
  return n;
}

// Builds an object for each usable OBJECT track, creates the aircraft and sizes the shared matrix
// slots. Aircraft are destroyed in release_object_tracks, not here.
void init_object_tracks(AUTOSCN* asw) {
  asw->objects.clear();
  asw->num_leo = 0;
  int slots = 0;
  for (AS_TRACK& t : asw->tracks) {
    if (t.kind != ASD_TRK_OBJECT || !t.trax) continue;
    t.object = -1;
    const ASD_OBJ_DAT* d = asw->data.at<ASD_OBJ_DAT>(t.data);
    // A track skipped here, or whose tree can't be built, keeps object at -1. as_track_object then
    // returns null for it, so it is neither controlled nor drawn.
    if (!d || d->num_of_node <= 0) continue;
    AS_OBJECT obj{};
    if (!build_tree(asw, &obj, d, &slots)) continue;
    u32 flags = 0, attr = 0;
    ACID acid = ACID_NON;
    ACPTN acptn = ACPTN_FLIGHT;
    bool player_color = false;
    if (as_object_name_info(asw->data.cstr(t.trax->name), &flags, &acid, &acptn, &attr, &player_color))
      obj.flags |= flags;
    // Counts from 1 in track order, leaving 0 for objects without the light effect.
    if (obj.flags & AS_OBJ_LIGHT_EFFECT) obj.leo = ++asw->num_leo;
    if (acid != ACID_NON) {
      const int color = player_color ? get_player_machine_color(-1) : 0;
      obj.achd = create_aircraft(acid, color, acptn, attr | ACATTR_EFCT_LIGHT | ACATTR_EFCT_LIGHT_B, -1);
      // If no aircraft was created the flags stay off, and the object is drawn as a plain node
      // tree.
      if (obj.achd) obj.flags |= AS_OBJ_HAS_AIRCRAFT | AS_OBJ_AC_SELF;
    }
    // An index rather than a pointer, because push_back may move the objects already stored.
    t.object = i32(asw->objects.size());
    asw->objects.push_back(std::move(obj));
  }
  // Done after all tracks, when the highest slot is known. Identity gives a slot a defined value
  // until animate first reaches its node, which may be late if the node starts hidden.
  Matrix4f unit;
  unit.setIdentity();
  asw->matrices.assign(size_t(slots), unit);
}

// Maps a track index to its object and accepts a null scene or an index out of range. The pointer
// holds only as long as asw->objects is not changed.
AS_OBJECT* as_track_object(AUTOSCN* asw, int track) {
  if (!asw || track < 0 || track >= int(asw->tracks.size())) return nullptr;
  const AS_TRACK& t = asw->tracks[size_t(track)];
  if (t.kind != ASD_TRK_OBJECT || t.object < 0 || t.object >= int(asw->objects.size())) return nullptr;
  return &asw->objects[size_t(t.object)];
}

void ctrl_object_track(AUTOSCN* asw, AS_TRACK* track) {
  AS_OBJECT* obj = as_track_object(asw, track->id);
  if (!obj) return;
  // Must come first: control_aircraft reads the values this writes.
  animate(asw, obj, 0);
  if (obj->flags & AS_OBJ_HAS_AIRCRAFT) control_aircraft(asw, obj);
}

void disp_object_tracks(AUTOSCN* asw) {
  // Loads rather than multiplies, so drawing doesn't depend on the matrix the caller had current.
  prj_push_load_matrix(asw->base_matrix);
  for (const AS_TRACK& t : asw->tracks) {
    // Bit 0 of the track flag gates drawing, as it does in get_object_matrix.
    if (!(t.flag & 1)) continue;
    AS_OBJECT* obj = as_track_object(asw, t.id);
    if (obj && !(obj->flags & AS_OBJ_NO_DISP)) draw_object(asw, obj);
  }
  prj_pop_matrix();
}

void release_object_tracks(AUTOSCN* asw) {
  // The handles are stored in the objects, so the aircraft have to go before the list is cleared.
  for (AS_OBJECT& o : asw->objects)
    if (o.achd) destroy_aircraft(o.achd);
  asw->objects.clear();
  asw->matrices.clear();
  asw->num_leo = 0;
  for (AS_TRACK& t : asw->tracks)
    if (t.kind == ASD_TRK_OBJECT) t.object = -1;
}

// Takes effect the next time the object is controlled or drawn. An unknown code changes nothing.
void set_object_aircraft_switch(AUTOSCN* asw, AS_TRACK* track, u32 code) {
  AS_OBJECT* obj = as_track_object(asw, track->id);
  if (!obj || !(obj->flags & AS_OBJ_HAS_AIRCRAFT)) return;
  // The first letter sits in the lowest byte: 0x4E4F4341 unpacks to "ACON". The trailing zero
  // makes it a string for strcmp.
  char c[5] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0};
  const struct {
    const char* code;
    u32 bit;
    bool on;
  } switches[] = {{"ACON", AS_OBJ_AC_SELF, true},    {"ACOF", AS_OBJ_AC_SELF, false},
                  {"ACVD", AS_OBJ_VAPOUR_OFF, true}, {"ACVE", AS_OBJ_VAPOUR_OFF, false},
                  {"ACOM", AS_OBJ_LOD_M, true},      {"ACOL", AS_OBJ_LOD_M, false}};
  for (const auto& s : switches)
    if (std::strcmp(c, s.code) == 0) obj->flags = s.on ? (obj->flags | s.bit) : (obj->flags & ~s.bit);
}

// Gives the animated pose on top of the caller's current matrix, without overrides, unlike the
// getters by id. On failure it returns null and mat is not written.
const AS_OBJ* calc_object_matrix_by_name(AUTOSCN* asw, const AS_OBJECT* obj, const char* name,
                                         Matrix4f* mat) {
  if (!asw || !obj || !name || !mat || obj->nodes.empty()) return nullptr;
  const AS_OBJ* n = find_by_name(asw, obj, name, 0);
  if (!n || !node_world(asw, obj, n, false, mat)) return nullptr;
  return n;
}

namespace {

// The node of a public id (track * 65536 + node id) of the task's scene.
AS_OBJ* public_node(int id, AUTOSCN** asw_out, AS_OBJECT** obj_out) {
  AUTOSCN* asw = get_autoscene_work();
  // Id 131077, for example, is track 2 and node 5. A null scene is handled by as_track_object.
  AS_OBJECT* obj = as_track_object(asw, id / 65536);
  if (!obj) return nullptr;
  AS_OBJ* n = const_cast<AS_OBJ*>(node_by_id(obj, u32(id)));
  if (n) {
    *asw_out = asw;
    *obj_out = obj;
  }
  return n;
}

}  // namespace

// Returns the node's matrix as drawn, overrides included, from the values animate last wrote. A
// track with bit 0 clear gives 0.
int get_object_matrix(int trax, int id, Matrix4f* mat) {
  AUTOSCN* asw = get_autoscene_work();
  AS_OBJECT* obj = as_track_object(asw, trax);
  // obj is tested first because a non-null result proves trax is a valid index for the lookup that
  // follows.
  if (!obj || !mat || !(asw->tracks[size_t(trax)].flag & 1)) return 0;
  const AS_OBJ* n = node_by_id(obj, u32(id));
  if (!n) return 0;
  prj_push_load_matrix(asw->base_matrix);
  const bool ok = node_world(asw, obj, n, true, mat);
  prj_pop_matrix();
  return ok ? 1 : 0;
}

// The same result as get_object_matrix from a single public id, but without the test of the
// track's flag.
int get_object_node_matrix(int id, Matrix4f* mat) {
  AUTOSCN* asw = nullptr;
  AS_OBJECT* obj = nullptr;
  const AS_OBJ* n = public_node(id, &asw, &obj);
  if (!n || !mat) return 0;
  prj_push_load_matrix(asw->base_matrix);
  const bool ok = node_world(asw, obj, n, true, mat);
  prj_pop_matrix();
  return ok ? 1 : 0;
}

// The override stays from frame to frame, since animate doesn't touch it. Passing null removes it
// and the node returns to its animated pose.
int set_object_node_matrix(int id, const Matrix4f* mat) {
  AUTOSCN* asw = nullptr;
  AS_OBJECT* obj = nullptr;
  AS_OBJ* n = public_node(id, &asw, &obj);
  if (!n) return 0;
  n->has_load_matrix = mat != nullptr;
  if (mat) n->load_matrix = *mat;
  return 1;
}

// Zero or less hides the node's model, a positive value shows it. The result is 0 whether or not
// the node was found.
int set_object_node_display(int id, int disp) {
  AUTOSCN* asw = nullptr;
  AS_OBJECT* obj = nullptr;
  if (AS_OBJ* n = public_node(id, &asw, &obj))
    n->file_flags = disp <= 0 ? (n->file_flags | kFileHidden) : (n->file_flags & ~kFileHidden);
  return 0;
}

// Lists the stage models without loading them; load_stage_object does that. With the display flag
// off the list stays empty.
void init_stage_object(AUTOSCN* asw) {
  asw->stage.clear();
  if (!(asw->flag & AS_FLAG_STAGE_DISPLAY)) return;
  const ASD_COMMON_DAT* c = asw->data.common();
  for (int i = 0; c && i < c->num_of_stage; ++i) {
    const ASD_STAGE_DAT* d = asw->data.stage(i);
    if (!d) break;
    const char* name = asw->data.cstr(d->objname);
    // An entry without a name is kept as OBJ_NULL, so positions in the list match those in the
    // data.
    asw->stage.push_back(AS_STAGE{name && *name ? objid_of(name) : OBJ_NULL, d, false});
  }
}

// The set index is the upper 16 bits of the model id: 0x00120003 belongs to set 0x12. loaded
// prevents a second load, and an entry whose load returned false is tried again on the next call.
void load_stage_object(AUTOSCN* asw) {
  for (AS_STAGE& st : asw->stage)
    if (st.obj_id != OBJ_NULL && !st.loaded) st.loaded = load_objset(OBJSET_INDEX(st.obj_id >> 16));
}

// Frees once for each entry that loaded, so two entries sharing a set release it twice, matching
// their two loads.
void free_stage_object(AUTOSCN* asw) {
  for (AS_STAGE& st : asw->stage)
    if (st.loaded) free_objset(OBJSET_INDEX(st.obj_id >> 16));
  asw->stage.clear();
}
