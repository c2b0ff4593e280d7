// The enemy placement file (rom/enedat.bin), the enemy kind table, the
// display-scale curves and the enemy tuning values.
//
// The file keeps its 32-bit offsets; the loader checks every link, record
// and terminator once, and scenes are read through EneScnView, which serves
// the file image and the placement editor's pack alike.
#pragma once
#include "core/dataimage.h"
#include "core/types.h"
#include "player/aircraft.h"

// ---- File records (little-endian, offsets from the file start).

struct EneDatHeader {
  u32 magic;
  i32 version;
  u32 enescn;  // scene table, 0 none
};
struct EneScn {
  i32 flag;  // -1 ends the table
  u32 data;  // cut array, 0 none
};
struct EneCut {
  i32 flag;  // -1 ends the array; ENE_CUT_* bits
  i32 count;
  u32 data;  // record array, 0 none
};
struct EneDat {
  i32 flag;  // EneAttr bits; -1 ends the array
  float x, y, z;
  float rx, ry;
  float pmd_spd, pmd_scale;
  i32 pmd_id;
  i16 intvl, wait_time;
  u8 ene_id, idno, watch, group;
  u32 act;  // action array, 0 none
};
struct EneAct {
  i32 command;  // -1 ends the array
  float frame;
  u32 param;
};
static_assert(sizeof(EneDatHeader) == 12 && sizeof(EneScn) == 8 && sizeof(EneCut) == 12, "file layout");
static_assert(sizeof(EneDat) == 48 && sizeof(EneAct) == 12, "file layout");

enum : i32 { ENE_CUT_ABS = 0x1, ENE_CUT_OFS = 0x2, ENE_CUT_IMM = 0x4, ENE_CUT_DST = 0x8 };

enum EneAttr : u32 {
  ENE_ATTR_ABS = 0x1,
  ENE_ATTR_SCR = 0x2,
  ENE_ATTR_LOC = 0x4,
  ENE_ATTR_GLO = 0x8,
  ENE_ATTR_INDEPEND = 0x10,
  ENE_ATTR_MIRROR = 0x20,
  ENE_ATTR_ORIGINAL = 0x40,
  ENE_ATTR_LOOP = 0x80,
  ENE_ATTR_FLARE = 0x100,
  ENE_ATTR_STRONG = 0x200,
  ENE_ATTR_FRIEND = 0x400,
  ENE_ATTR_MAINTARGET = 0x800,
  ENE_ATTR_OUT_OF_CLRCND = 0x1000,
  ENE_ATTR_NO_WPN_COLI = 0x2000,
  ENE_ATTR_PURSUIT = 0x4000,
  ENE_ATTR_PURSUIT_AND_KILL = 0x10000,
  ENE_ATTR_PURSUIT_EMY = 0x20000,
  ENE_ATTR_FLY_XB70_KILL = 0x40000,
  ENE_ATTR_MISSILE_KILL = 0x80000,
  ENE_ATTR_LAND_XB70_KILL = 0x100000,
  ENE_ATTR_COVERING = 0x200000,
  ENE_ATTR_LEVEL0 = 0x1000000,
  ENE_ATTR_LEVEL1 = 0x2000000,
  ENE_ATTR_LEVEL2 = 0x4000000,
  ENE_ATTR_LEVEL3 = 0x8000000,
  ENE_ATTR_LEVEL4 = 0x10000000,
  ENE_ATTR_LEVEL5 = 0x20000000,
  ENE_ATTR_LEVEL6 = 0x40000000,
  ENE_ATTR_LEVEL_MASK = 0x7F000000,
};

enum ENE_ID : i32 {
  ENE_ID_EVENT = 0,
  ENE_ID_F5E,
  ENE_ID_F4E,
  ENE_ID_F14D,
  ENE_ID_F15E,
  ENE_ID_FA18E,
  ENE_ID_A10A,
  ENE_ID_AV8B,
  ENE_ID_B2A,
  ENE_ID_B52G,
  ENE_ID_XB70,
  ENE_ID_KC10A,
  ENE_ID_AH64D,
  ENE_ID_CH47D,
  ENE_ID_AAA,
  ENE_ID_AAA2,
  ENE_ID_AAA3,
  ENE_ID_NSAM,
  ENE_ID_ASAM,
  ENE_ID_QSAMRAD,
  ENE_ID_QSAMLAN,
  ENE_ID_SL,
  ENE_ID_LASER,
  ENE_ID_LASER_SP,
  ENE_ID_LASER_NC,
  ENE_ID_SHIP_L,
  ENE_ID_SHIP_S,
  ENE_ID_DDG,
  ENE_ID_SS,
  ENE_ID_ALARM,
  ENE_ID_AIM9,
  ENE_ID_AIMX,
  ENE_ID_SAM,
  ENE_ID_NUCLEAR,
  ENE_ID_DECOY,
  ENE_ID_CM,
  ENE_ID_F4EY,
  ENE_ID_NUM,  // 37 rows
  ENE_ID_DEFAULT = 1,
  ENE_ID_MAX = 37,
};

enum : int { ENE_STAGE_NUM = 38, ENE_SCL_POINTS = 10, ENE_CB_MAX = 10 };

// Kind class bits.
enum : u32 { ENE_INFO_AIR = 0x1, ENE_INFO_SURFACE = 0x2, ENE_INFO_PAIRED = 0x4 };

struct EneDecoyInfo {
  float timer;  // seconds between later releases
  i32 shoot;    // flares per later release
  i32 total;    // flares created
};
struct EneCbInfo {
  i32 flag;  // -1 ends the list
  float x, y, z, r;
};
struct EneInfo {
  ACID plane_id;
  i32 vital;
  i32 score;
  u32 attr;
  const EneDecoyInfo* decoy;
  const EneCbInfo* cb;
};
struct EneSclTbl {
  float distance;
  float scaling;
};

// One scene of a checked image. Every accessor stays inside the image; the
// arrays it names were walked to their terminators when the image was checked.
class EneScnView {
 public:
  EneScnView() = default;
  EneScnView(const prj::DataImage* img, u32 scn_off) : img_(img), off_(scn_off) {}
  bool valid() const { return img_ && img_->at<EneScn>(off_); }
  explicit operator bool() const { return valid(); }
  bool operator==(const EneScnView& o) const { return img_ == o.img_ && off_ == o.off_; }

  // Cut k (0-based) of the scene; the terminator at k == cut_count(); null past it.
  const EneCut* cut(int k) const;
  int cut_count() const;
  // Record j of a cut; the terminator at j == dat_count(); null past it.
  const EneDat* dat(const EneCut* c, int j) const;
  int dat_count(const EneCut* c) const;
  // The record's first action, null when act is 0; actions follow up to command -1.
  const EneAct* act(const EneDat* d) const;
  const prj::DataImage* image() const { return img_; }

 private:
  const prj::DataImage* img_ = nullptr;
  u32 off_ = 0;
};

// Checks a whole enemy data image: header, scene table, and every cut,
// record and action array it names (inside, aligned, whole, terminated).
// Returns the number of scenes, or -1 for a bad image (why names the fault).
int check_enedat_image(const prj::DataImage& img, const char** why = nullptr);
// Scene n of a checked image, or an invalid view.
EneScnView get_enedat_scene(const prj::DataImage& img, int n);

void load_enedat();
void free_enedat();
// The scene of a stage (clamped 0..37): the placement editor's when it
// supplies one for that stage, else the file's; invalid without either.
EneScnView get_ene_scn(int stage);

const EneInfo* get_ene_info(int ene_id);
bool is_eneinfo_attr(int ene_id, u32 attr);

float get_strong_relmov_cf();
void set_strong_relmov_cf(float cf);
void get_ene_plyspd_rate(float* acc, float* brk);
void set_ene_plyspd_rate(const float* acc, const float* brk);
void get_relmov_adj_frame(float* start, float* duration);
void set_relmov_adj_frame(float start, float duration);
void set_use_billboard_enemy(bool on);
bool get_use_billboard_enemy();
// Copies the vital column of the first n kinds (at most 37); returns n - 37.
int get_ene_vital(int* vital, int n);
int set_ene_vital(const int* vital, int n);

// The current stage's scale curve; copies its 10 points out or in when given.
EneSclTbl* get_enescl_tbl(EneSclTbl* dst);
EneSclTbl* set_enescl_tbl(const EneSclTbl* src);
EneSclTbl* get_enescl_dat(int idx);

// enemy_param.txt in the debug directory: the current stage's scale curve.
bool enemy_load_param();
bool enemy_save_param();
