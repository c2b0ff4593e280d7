/*
 * Builds the static tables in which a cut scene is looked up by its id: the scene's file row and
 * its depth-of-field windows, along with small maps for command values. File names are generated
 * first, because the rows written by TableInit point into them. The window tables are constant
 * arrays searched by frame, and the first match wins. Rows and names must follow the order of
 * AutoSceneID, since the id is the index. Scene lookups reject or redirect an id out of range,
 * while the command maps clamp theirs.
 */
#include "scene/as_data.h"

#include <algorithm>
#include <cstdio>

namespace {

// Shared by scenes without windows of their own: the negative start ends the search at once, so
// the lookup returns false.
constexpr AsFltDofData kNoWindow[] = {{-1, -1, false, 0, 0}};

// The trailing 0..0 rows can match only frame 0, which the first row already takes, so frame 3300
// finds nothing.
constexpr AsFltDofData kA000A010[32] = {
    {0, 120, false, 1, 1},          {121, 200, false, 1000, 1000}, {201, 320, true, 1, 1000},
    {321, 720, true, 1000, 400},    {721, 930, true, 200, 800},    {931, 1100, true, 1000, 500},
    {1101, 1260, true, 200, 400},   {1261, 1620, true, 1, 500},    {1621, 1800, true, 1000, 300},
    {1801, 1890, true, 200, 300},   {1891, 2010, true, 200, 300},  {2011, 2250, true, 200, 500},
    {2251, 2310, true, 200, 500},   {2311, 2370, true, 1, 600},    {2371, 2820, true, 200, 400},
    {2821, 2910, true, 200, 400},   {2911, 2945, true, 200, 400},  {2946, 2980, true, 200, 400},
    {2981, 3130, true, 200, 300},   {3131, 3270, false, 1, 1},     {0, 0, false, 1, 1},
    {0, 0, false, 1, 1},            {0, 0, false, 1, 1},           {0, 0, false, 1, 1},
    {0, 0, false, 1, 1},            {0, 0, false, 1, 1},           {0, 0, false, 1, 1},
    {0, 0, false, 1, 1},            {0, 0, false, 1, 1},           {0, 0, false, 1, 1},
    {0, 0, false, 1, 1},            {0, 0, false, 1, 1},
};

constexpr AsFltDofData kH010A010[32] = {
    {0, 85, true, 1000, 600},    {86, 170, true, 1000, 200},  {171, 290, true, 1000, 600},
    {291, 380, true, 1000, 300}, {381, 450, true, 1000, 200}, {451, 600, true, 1000, 700},
    {-1, -1, false, 0, 0},
};

constexpr AsFltDofData kH010A020[32] = {
    {0, 60, true, 1000, 600},    {61, 160, true, 1000, 400},  {161, 340, true, 127, 600},
    {341, 420, true, 1000, 300}, {421, 450, true, 1000, 600}, {451, 600, true, 1000, 600},
    {451, 590, true, 1000, 600}, {-1, -1, false, 0, 0},
};

constexpr AsFltDofData kH010A030[16] = {
    {0, 90, true, 500, 1000},     {91, 150, true, 500, 600},    {151, 240, true, 500, 150},
    {241, 300, true, 1000, 1000}, {301, 460, true, 1000, 1000}, {461, 600, true, 1000, 1000},
    {-1, -1, false, 0, 0},
};

// Used for two scenes by make_dof_row. The windows start at 1, so frame 0 gets none.
constexpr AsFltDofData kZ020A040[32] = {
    {1, 180, false, 1, 1},           {181, 420, false, 1000, 500},   {421, 600, false, 1000, 500},
    {601, 805, true, 1000, 500},     {806, 860, false, 1, 1},        {861, 950, true, 1000, 800},
    {951, 1010, false, 1000, 900},   {1011, 1120, true, 1000, 800},  {1121, 1160, false, 1000, 900},
    {1161, 1240, false, 1000, 400},  {1241, 1300, false, 1000, 800}, {1301, 1330, false, 1000, 400},
    {1331, 1460, true, 1000, 900},   {1461, 1520, true, 1000, 900},  {1521, 1730, true, 1000, 900},
    {1731, 1880, false, 1000, 700},  {1881, 2450, false, 1000, 900}, {2451, 3000, true, 1000, 900},
    {-1, -1, false, 0, 0},
};

constexpr AsFltDofData kZ020A060[32] = {
    {1, 250, true, 1, 700},          {251, 500, false, 1000, 900},   {501, 800, true, 1000, 500},
    {801, 1050, false, 1000, 900},   {1051, 1300, true, 1000, 500},  {1301, 1650, true, 1000, 500},
    {1651, 1800, true, 1000, 100},   {1801, 1900, true, 1000, 600},  {1901, 2400, true, 100, 300},
    {2401, 3000, true, 1, 400},      {-1, -1, false, 0, 0},
};

constexpr AsFltDofData kZ030A060[32] = {
    {1, 250, true, 1, 700},          {251, 500, false, 1, 1},        {501, 800, true, 1000, 900},
    {801, 1050, false, 1, 1},        {1051, 1300, true, 200, 600},   {1301, 1650, true, 80, 700},
    {1651, 1800, false, 1000, 1},    {1801, 1900, true, 1000, 600},  {1901, 2200, true, 100, 300},
    {2201, 2600, true, 1000, 800},   {2601, 3000, true, 10, 300},    {-1, -1, false, 0, 0},
};

// Indexed by scene id, so the order must follow AutoSceneID. A new id without an entry here would
// pass a null string to snprintf.
constexpr const char* kSuffix[ASID_MAX] = {
    nullptr,    "test",     "p010p010", "p010p020", "p010p030", "p010p040", "e010a010", "e010a020",
    "e010a030", "a000a010", "a000a020", "a000a030", "a000a040", "a000a050", "a000a060", "a000a070",
    "a000a080", "a000a090", "a000a100", "a000a110", "a000a120", "a000a130", "a000a140", "a000a150",
    "a010a010", "a010a020", "a010a030", "a010a040", "h010a010", "h010a020", "h010a030", "s010a010",
    "s010a020", "s010a030", "s020a010", "s020a020", "s020a030", "m010a010", "m010a020", "m010a030",
    "z010a010", "z010a020", "z010a030", "z010a040", "z010a050", "z010a060", "z020a010", "z020a020",
    "z020a030", "z020a040", "z020a050", "z020a060", "z030a010", "z030a020", "z030a030", "z030a040",
    "z030a050", "z030a060", "r010a010", "r020a010",
};

struct FileNames {
  char name[ASID_MAX][20] = {};
  FileNames() {
    for (int i = 1; i < ASID_MAX; ++i) {
      std::snprintf(name[i], sizeof name[i], "as_%s.bin", kSuffix[i]);
    }
  }
};
const FileNames& file_names() {
  // Built on first use, so the names exist even when a static constructor such as table_init's
  // asks for them, and pointers into them stay valid afterwards.
  static const FileNames names;
  return names;
}

i16 row_attr(int id) {
  // The three ranges share the skip and group bits (0x81) and differ above them: 0x100, 0x200 and
  // 0x300.
  if (id >= ASID_H010A010 && id <= ASID_H010A030) return 0x181;
  if (id >= ASID_M010A010 && id <= ASID_M010A030) return 0x281;
  if ((id >= ASID_Z010A040 && id <= ASID_Z010A060) || (id >= ASID_Z020A040 && id <= ASID_Z020A060) ||
      (id >= ASID_Z030A040 && id <= ASID_Z030A060))
    return 0x381;
  return ASD_ATTR_NORMAL;
}

struct TableInit {
  TableInit(ASDTBL* t) {
    t[0] = ASDTBL{};
    for (int i = 1; i < ASID_MAX; ++i) {
      t[i] = ASDTBL{ASDTBL_FILE, row_attr(i), file_names().name[i], nullptr, 0};
    }
  }
};

template <size_t N>
constexpr AsFltDofDataTbl windows(const AsFltDofData (&w)[N]) {
  // N is the array's full size, unused tail included, so a table with six windows still reports
  // 32; a row with a negative start is what stops the search early.
  return {i32(N), w};
}

constexpr AsFltDofDataTbl make_dof_row(int id) {
  return id == ASID_A000A010   ? windows(kA000A010)
         : id == ASID_H010A010 ? windows(kH010A010)
         : id == ASID_H010A020 ? windows(kH010A020)
         : id == ASID_H010A030 ? windows(kH010A030)
         : id == ASID_Z020A040 || id == ASID_Z020A050 ? windows(kZ020A040)
         : id == ASID_Z020A060 ? windows(kZ020A060)
         : id == ASID_Z030A060 ? windows(kZ030A060)
                               : windows(kNoWindow);
}

constexpr i32 kFaceLook[5] = {};
constexpr i32 kFaceMouth[9] = {};
constexpr i32 kWeapon[32] = {};
constexpr i32 kProperty[11] = {};
constexpr i32 kArmsHand[2] = {};
// Indexed by the form from the hand command: form 2 gives 5 and form 11 gives 4.
constexpr i32 kHandKind[12] = {0, 0, 5, 1, 0, 0, 0, 3, 2, 7, 6, 4};

template <size_t N>
i32 clamped(const i32 (&t)[N], int i) {
  // An index past either end takes the nearest entry: form 15 reads kHandKind[11], which is 4, and
  // -3 reads entry 0.
  return t[std::clamp(i, 0, int(N) - 1)];
}

}  // namespace

ASDTBL autoscene_data_table[ASID_MAX];
// Fills the table during static initialisation. Until then the rows are zeroed, so another static
// initialiser that runs earlier would see no scenes.
static TableInit table_init(autoscene_data_table);

#define DOF_ROWS(a) make_dof_row(a), make_dof_row(a + 1), make_dof_row(a + 2), make_dof_row(a + 3), \
                    make_dof_row(a + 4), make_dof_row(a + 5), make_dof_row(a + 6), make_dof_row(a + 7), \
                    make_dof_row(a + 8), make_dof_row(a + 9)
// Six blocks of ten make 60 rows, the value of ASID_MAX. New ids need more rows here, or theirs
// would have num 0 and find nothing.
const AsFltDofDataTbl as_flt_dof_data_tbl[ASID_MAX] = {DOF_ROWS(0),  DOF_ROWS(10), DOF_ROWS(20),
                                                       DOF_ROWS(30), DOF_ROWS(40), DOF_ROWS(50)};
#undef DOF_ROWS

ASDTBL get_autoscene_data(int asid) {
  return autoscene_data_table[is_valid_asid(asid) ? asid : 0];
}

const char* get_autoscene_file_name(int asid) {
  return is_valid_asid(asid) ? file_names().name[asid] : nullptr;
}

bool get_as_flt_dof_data_by_frame(int asid, float frame, AsFltDofData* data) {
  // Id 0 is accepted here, unlike in is_valid_asid; its row holds kNoWindow, so the result is
  // still false.
  if (asid < 0 || asid >= ASID_MAX || !data) return false;
  const AsFltDofDataTbl& t = as_flt_dof_data_tbl[asid];
  for (int i = 0; i < t.num; ++i) {
    const AsFltDofData& w = t.data[i];
    if (w.start < 0) break;
    // Both ends are included. With whole-number bounds, a frame such as 120.5 between 120 and 121
    // lies in no window.
    if (w.start <= frame && frame <= w.end) {
      *data = w;
      return true;
    }
  }
  return false;
}

i32 asd_get_face_look(int look) { return clamped(kFaceLook, look); }
i32 asd_get_face_mouth(int mouth) { return clamped(kFaceMouth, mouth); }
i32 asd_get_weapon(int wid) { return clamped(kWeapon, wid); }
i32 asd_get_property(int id) { return clamped(kProperty, id); }
i32 asd_get_arms_hand(int hid) { return clamped(kArmsHand, hid); }
i32 asd_get_hand_kind(int form) { return clamped(kHandKind, form); }
