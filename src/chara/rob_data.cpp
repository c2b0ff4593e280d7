// The character tables: the six characters, their pieces and hand poses,
// the culling and fit spheres, the part placement matrices, and the
// development table "rom/rob_data.bin".
#include <algorithm>
#include <cstring>
#include <vector>

#include "chara/rob.h"
#include "core/dataimage.h"
#include "core/prjutil.h"
#include "core/file.h"

namespace {

// Object set 33: 0 the flat shadow, 1 the flag prop, then 16 pieces per look
// (deck crew, ground crew, pilot) and 16 hand poses per look with hands.
constexpr int kPieceBase = 2, kHandBase = kPieceBase + 3 * 16;

// The object index is kPieceBase + look * 16 + k, so look 1, k 3 gives 2 + 16 + 3 = 21. The part
// itself goes first in env_id. Entries past n are filler zeros, and zero is also a real part id,
// so a reader has to stop at env_num.
constexpr RobCharaData piece(int look, int k, int pid, int n, int a = 0, int b = 0, int c = 0) {
  return {pid, nullptr, rob_objid(kPieceBase + look * 16 + k), n, {pid, a, b, c}};
}
// The last two pieces: the crews' armpits, or the pilot's own hands.
constexpr RobCharaData side_piece(int look, int k, int pid) {
  // The last branch takes whatever is not one of the three parts tested, so this may be called
  // only with the four side parts.
  return pid == PID_WAKI_L   ? piece(look, k, pid, 4, PID_MUNE_B, PID_KATA_L, PID_UDE_L)
         : pid == PID_WAKI_R ? piece(look, k, pid, 4, PID_MUNE_B, PID_KATA_R, PID_UDE_R)
         : pid == PID_TE_L   ? piece(look, k, pid, 2, PID_UDE_L)
                             : piece(look, k, pid, 2, PID_UDE_R);
}
// The second argument is the piece's place in the object set, so the order of the models and these
// numbers must change together. A list has to fill its 16 places, because the next look starts
// right behind it: look 0 uses objects 2 to 17, look 1 18 to 33, look 2 34 to 49. The closing
// record carries ROB_PIECE_END, which is what stops a walk over the list.
#define ROB_PIECES(look, side_l, side_r)                                                            \
  {                                                                                                 \
    piece(look, 0, PID_KAO, 1), piece(look, 1, PID_KATA_L, 1), piece(look, 2, PID_KATA_R, 1),       \
        piece(look, 3, PID_MUNE_B, 2, PID_MUNE_A), piece(look, 4, PID_UDE_L, 2, PID_KATA_L),        \
        piece(look, 5, PID_UDE_R, 2, PID_KATA_R), piece(look, 6, PID_ASI_L, 2, PID_SUNE_L),         \
        piece(look, 7, PID_ASI_R, 2, PID_SUNE_R), piece(look, 8, PID_KUBI, 3, PID_KAO, PID_MUNE_B), \
        piece(look, 9, PID_KOSI, 3, PID_MUNE_A, PID_MUNE_B),                                        \
        piece(look, 10, PID_MOMO_L, 3, PID_KOSI, PID_MUNE_A),                                       \
        piece(look, 11, PID_MOMO_R, 3, PID_KOSI, PID_MUNE_A),                                       \
        piece(look, 12, PID_SUNE_L, 3, PID_MOMO_L, PID_KOSI),                                       \
        piece(look, 13, PID_SUNE_R, 3, PID_MOMO_R, PID_KOSI), side_piece(look, 14, side_l),         \
        side_piece(look, 15, side_r), {PID_DUMMY, nullptr, ROB_PIECE_END, 0, {0, 0, 0, 0}},         \
  }
const RobCharaData deck_crew_pieces[] = ROB_PIECES(0, PID_WAKI_L, PID_WAKI_R);
const RobCharaData ground_crew_pieces[] = ROB_PIECES(1, PID_WAKI_L, PID_WAKI_R);
const RobCharaData pilot_list[] = ROB_PIECES(2, PID_TE_L, PID_TE_R);
#undef ROB_PIECES

// Left and right models alternate within a kind, so look 1, kind 3, right hand is object 50 + 16 +
// 3 * 2 + 1 = 73. Each hand blends with the PID_UDE part of its own side, which keeps the joint
// closed when the hand turns.
constexpr RobHandData hand_pose(int look, int kind, int hand) {
  return {i16(hand),
          i16(kind),
          {hand == HAND_L ? PID_TE_L : PID_TE_R,
           nullptr,
           rob_objid(kHandBase + look * 16 + kind * 2 + hand),
           2,
           {hand == HAND_L ? PID_TE_L : PID_TE_R, hand == HAND_L ? PID_UDE_L : PID_UDE_R, 0, 0}}};
}
// Eight kinds times two hands fill the 16 objects of a look exactly. A ninth kind would run into
// the next look's poses unless the stride in hand_pose grows too.
#define ROB_HANDS(look)                                                                             \
  {                                                                                                 \
    hand_pose(look, 0, 0), hand_pose(look, 0, 1), hand_pose(look, 1, 0), hand_pose(look, 1, 1),     \
        hand_pose(look, 2, 0), hand_pose(look, 2, 1), hand_pose(look, 3, 0), hand_pose(look, 3, 1), \
        hand_pose(look, 4, 0), hand_pose(look, 4, 1), hand_pose(look, 5, 0), hand_pose(look, 5, 1), \
        hand_pose(look, 6, 0), hand_pose(look, 6, 1), hand_pose(look, 7, 0), hand_pose(look, 7, 1), \
        {0, -1, {PID_DUMMY, nullptr, ROB_PIECE_END, 0, {0, 0, 0, 0}}},                              \
  }
const RobHandData deck_crew_hands[] = ROB_HANDS(0);
const RobHandData ground_crew_hands[] = ROB_HANDS(1);
#undef ROB_HANDS

// One wide sphere stands for the whole figure here, while the fit list below follows the limbs
// with many small ones. Both end at pid -1, and their offsets are relative to the part named.
const RobColi rc_man_culling[] = {{PID_KOSI, Vector3f(0.15f, -0.15f, 0), 1.0f}, {-1, Vector3f(), 0}};
// A part may appear more than once: the long limb parts carry two spheres along their length. The
// arms run along x, so the offsets of the right side have the opposite sign, while the legs run
// down y and use the same offsets on both sides.
const RobColi rc_man_fit[] = {
    {PID_KAO, Vector3f(0.02f, 0, 0.09f), 0.12f},
    {PID_MUNE_A, Vector3f(0, 0.05f, 0), 0.16f},
    {PID_MUNE_B, Vector3f(0, 0.02f, 0), 0.17f},
    {PID_WAKI_L, Vector3f(0, 0, 0), 0.06f},
    {PID_WAKI_R, Vector3f(0, 0, 0), 0.06f},
    {PID_KATA_L, Vector3f(0.07f, 0, 0), 0.06f},
    {PID_KATA_L, Vector3f(0.21f, 0, 0), 0.06f},
    {PID_KATA_R, Vector3f(-0.07f, 0, 0), 0.06f},
    {PID_KATA_R, Vector3f(-0.21f, 0, 0), 0.06f},
    {PID_UDE_L, Vector3f(0.07f, 0, 0), 0.05f},
    {PID_UDE_L, Vector3f(0.19f, 0, 0), 0.05f},
    {PID_UDE_R, Vector3f(-0.07f, 0, 0), 0.05f},
    {PID_UDE_R, Vector3f(-0.19f, 0, 0), 0.05f},
    {PID_TE_L, Vector3f(0.04f, 0, 0), 0.05f},
    {PID_TE_R, Vector3f(-0.04f, 0, 0), 0.05f},
    {PID_KOSI, Vector3f(0.01f, -0.08f, 0), 0.18f},
    {PID_MOMO_L, Vector3f(0, -0.1f, 0), 0.08f},
    {PID_MOMO_L, Vector3f(0, -0.32f, 0), 0.07f},
    {PID_MOMO_R, Vector3f(0, -0.1f, 0), 0.08f},
    {PID_MOMO_R, Vector3f(0, -0.32f, 0), 0.07f},
    {PID_SUNE_L, Vector3f(0, -0.1f, 0), 0.06f},
    {PID_SUNE_L, Vector3f(0, -0.32f, 0), 0.055f},
    {PID_SUNE_R, Vector3f(0, -0.1f, 0), 0.06f},
    {PID_SUNE_R, Vector3f(0, -0.32f, 0), 0.055f},
    {PID_ASI_L, Vector3f(0, 0.04f, -0.05f), 0.06f},
    {PID_ASI_R, Vector3f(0, 0.04f, -0.05f), 0.06f},
    {-1, Vector3f(), 0},
};
const RobColiData rc_man = {rc_man_culling, rc_man_fit};
const ROB_SHADOW_DATA rr_shadow[] = {{-1, -1, -1}};

const char* const parts_name[PID_MAX] = {"KAO",    "KUBI",   "MUNE_A", "MUNE_B", "BUS_L",  "BUS_R",
                                         "WAKI_L", "WAKI_R", "KATA_L", "KATA_R", "UDE_L",  "UDE_R",
                                         "TE_L",   "TE_R",   "KOSI",   "MOMO_L", "MOMO_R", "SUNE_L",
                                         "SUNE_R", "ASI_L",  "ASI_R",  "TOE_L",  "TOE_R"};

// Where each part rests in the placeholder figure's rest pose (the skeleton's
// node offsets summed; no node turns at rest). The part models are made in
// that pose, so a part's placement matrix takes its rest position away.
const float part_rest[PID_MAX][3] = {
    {0, 1.53f, 0},     {0, 1.25f, 0.12f},  {0, 1.25f, 0},      {0, 1.37f, 0},      {0, 0, 0},
    {0, 0, 0},         {0.89f, 1.25f, 0},  {-0.89f, 1.25f, 0}, {0.25f, 1.25f, 0},  {-0.25f, 1.25f, 0},
    {0.53f, 1.25f, 0}, {-0.53f, 1.25f, 0}, {0.81f, 1.25f, 0},  {-0.81f, 1.25f, 0}, {0, 0.95f, 0},
    {0.1f, 0.93f, 0},  {-0.1f, 0.93f, 0},  {0.1f, 0.48f, 0},   {-0.1f, 0.48f, 0},  {0.1f, 0, 0},
    {-0.1f, 0, 0},     {0, 0, 0},          {0, 0, 0},
};

// Each matrix is a pure translation by the negated rest position. A vertex modelled at y 1.60 on
// PID_KAO, which rests at y 1.53, comes out at 0.07 from the part's origin, and the part's motion
// matrix can then place it. Changing part_rest without remaking the models would shift the pieces
// off their joints.
struct TransTable {
  Matrix4f m[PID_MAX];
  TransTable() {
    for (int i = 0; i < PID_MAX; ++i) {
      m[i].setIdentity();
      m[i].setTranslation(Vector3f(-part_rest[i][0], -part_rest[i][1], -part_rest[i][2]));
    }
  }
};
const TransTable trans_matrix_table[1];

// Out-of-range ids land on the nearest character, so -1 gives 0 and 9 gives 5. This is why
// get_rob_data has no null result for its callers to test.
int clamp_chara(int id) { return std::min(std::max(id, 0), ROB_CHARA_MAX - 1); }

}  // namespace

// Indexed by rob_chara_id, so the rows must keep the order of that enum. Characters of one crew
// share their lists and differ only in name. The pilot has no hand list, since its hands are
// ordinary pieces of pilot_list, and code that walks hand_data must allow for null.
const RobData rob_data[ROB_CHARA_MAX] = {
    {ROB_OBJSET, RS_MALE, 0, deck_crew_pieces, deck_crew_hands, &rc_man, rr_shadow, nullptr, 1.0f,
     "DECKCREW_01"},
    {ROB_OBJSET, RS_MALE, 0, deck_crew_pieces, deck_crew_hands, &rc_man, rr_shadow, nullptr, 1.0f,
     "DECKCREW_02"},
    {ROB_OBJSET, RS_MALE, 0, deck_crew_pieces, deck_crew_hands, &rc_man, rr_shadow, nullptr, 1.0f,
     "DECKCREW_03"},
    {ROB_OBJSET, RS_MALE, 0, ground_crew_pieces, ground_crew_hands, &rc_man, rr_shadow, nullptr, 1.0f,
     "GCREW_01"},
    {ROB_OBJSET, RS_MALE, 0, ground_crew_pieces, ground_crew_hands, &rc_man, rr_shadow, nullptr, 1.0f,
     "GCREW_02"},
    {ROB_OBJSET, RS_MALE, 0, pilot_list, nullptr, &rc_man, rr_shadow, nullptr, 1.0f, "PILOT_01"},
};

const Matrix4f* get_rob_trans_matrix(int bone) { return bone == 0 ? trans_matrix_table[0].m : nullptr; }

const RobData* get_rob_data(int id) { return &rob_data[clamp_chara(id)]; }
int get_chara_xmtset_id(int id) { return get_rob_data(id)->xmtset; }
int get_chara_bone_id(int id) { return get_rob_data(id)->bone; }

// The match is exact, including case. Test the -1 before passing the result on, because
// get_rob_data would clamp it to character 0.
int get_rob_chara_id_from_name(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < ROB_CHARA_MAX; ++i)
    if (std::strcmp(rob_data[i].name, name) == 0) return i;
  return -1;
}

const char* get_rob_parts_name(int pid) { return pid >= 0 && pid < PID_MAX ? parts_name[pid] : "DUMMY"; }

// ---- The development table, "rom/rob_data.bin".

namespace {

constexpr const char* kRobDataFile = "rom/rob_data.bin";
// The file's form of RobCharaData. The name is a 32-bit offset from the start of the file instead
// of a pointer, so the two structures cannot be overlaid where pointers are wider.
struct RobBinRecord {
  i32 parts_id;
  u32 obj_name;
  u32 obj_id;
  i32 env_num;
  i32 env_id[4];
};
static_assert(sizeof(RobBinRecord) == 32, "rob_data.bin record");

// Doubles as the loaded flag. The buffer must live as long as rob_bin_pieces, whose names point
// into it.
void* rob_bin = nullptr;
std::vector<RobCharaData> rob_bin_pieces;
Matrix4f rob_bin_trans[PID_MAX];

}  // namespace

// Everything is checked before anything is handed out, so on a fault pieces and trans keep their
// old contents. Each output pointer may be null. The names returned point into data, which the
// caller must keep.
bool check_rob_data_image(const void* data, size_t size, std::vector<RobCharaData>* pieces, Matrix4f* trans,
                          const char** why) {
  const prj::DataImage img(data, size);
  u32 list = 0, mats = 0;
  const char* fault = nullptr;
  std::vector<RobCharaData> out;
  if (!img.read(0, &list) || !img.read(4, &mats)) {
    fault = "header past the end";
  } else if (!img.array<float>(mats, 16u * PID_MAX)) {
    fault = "placement matrices past the end";
  } else {
    // The 64-bit offset keeps the steps of 32 bytes from wrapping round, so a list without an end
    // record runs off the data and is refused instead of looping.
    for (u64 off = list;; off += sizeof(RobBinRecord)) {
      const RobBinRecord* r = img.at<RobBinRecord>(off);
      if (!r) {
        fault = "piece list past the end";
        break;
      }
      // Tested before the other fields, so the end record may hold anything in them.
      if (r->obj_name == 0) break;
      const char* name = img.cstr(r->obj_name);
      // The count is checked first because it bounds the loop over env_id. With env_num 2 only the
      // first two ids are tested; the rest are copied as they are and must not be used as indices.
      bool env_ok = r->env_num >= 1 && r->env_num <= 4;
      for (int i = 0; env_ok && i < r->env_num; ++i) env_ok = r->env_id[i] >= 0 && r->env_id[i] < PID_MAX;
      if (!name || !env_ok || r->parts_id < PID_DUMMY || r->parts_id >= PID_MAX) {
        fault = "bad piece record";
        break;
      }
      out.push_back({r->parts_id,
                     name,
                     r->obj_id,
                     r->env_num,
                     {r->env_id[0], r->env_id[1], r->env_id[2], r->env_id[3]}});
    }
  }
  if (fault) {
    if (why) *why = fault;
    return false;
  }
  const float* m = img.array<float>(mats, 16u * PID_MAX);
  // Copies 16 floats in one go, which relies on Matrix4f holding its elements together in the
  // file's order from m00 on.
  for (int i = 0; trans && i < PID_MAX; ++i) std::memcpy(&trans[i].m00, m + 16 * i, 16 * sizeof(float));
  // Gives the loaded list the same ending as the built-in ones, and makes sure that even an empty
  // list has one record to point at.
  out.push_back({PID_DUMMY, nullptr, ROB_PIECE_END, 0, {0, 0, 0, 0}});
  if (pieces) pieces->swap(out);
  return true;
}

// A second call returns at once and does not read the file again. A refused file is freed and
// leaves rob_bin null, so both getters go on returning null.
bool rob_load_bin() {
  if (rob_bin) return true;
  void* buf = read_file(kRobDataFile);
  if (!buf) return false;
  const char* why = "";
  if (!check_rob_data_image(buf, get_last_file_size(), &rob_bin_pieces, rob_bin_trans, &why)) {
    prj_tracef("rob_load_bin: %s refused: %s\n", kRobDataFile, why);
    free_file(buf);
    return false;
  }
  rob_bin = buf;
  return true;
}

// Pointers got earlier from get_rob_bin_chara_data, and the names in them, are dead after this.
// Calling it with nothing loaded does no harm.
void rob_free_bin() {
  if (rob_bin) free_file(rob_bin);
  rob_bin = nullptr;
  rob_bin_pieces.clear();
}

const RobCharaData* get_rob_bin_chara_data() { return rob_bin ? rob_bin_pieces.data() : nullptr; }
const Matrix4f* get_rob_bin_trans_matrix() { return rob_bin ? rob_bin_trans : nullptr; }
