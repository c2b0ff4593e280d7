// Motion files: the motion set ("rom/mot_man.bin"), the skeletons
// ("rom/mot_bone.bin") and the motion name database ("rom/motdb.bin").
// A loaded file keeps its 32-bit offsets; the loaders check every offset,
// count and size, the skeleton tree's links included, and refuse a bad file.
#pragma once
#include "core/namedb.h"
#include "core/types.h"

enum xmbset_index : int { XMB_MAN = 0, XMBSET_MAX = 1 };

typedef u32 MotionID;  // idx: bits 0..15, xmb (the set): bits 16..31

enum : int { KFORMAT_CHILDREN_MAX = 16 };

// The records as the files hold them (little-endian, offsets from the file start).
struct MotionSetHeader {
  i16 flag;
  i16 reference;  // the file's value is ignored; the loader counts references
  u32 num;
  u32 data_table;
  u32 name_table;
};
struct MotionData {
  u16 bone_id;
  u16 motflag;  // bit 0: chain goals relative to the chain root; bit 1: 16-bit channel flags
  u16 motleng;  // frames
  u16 pad;
  u32 curve_param_num;  // channel-flag entries
  u32 curve;
  u32 value_param_num;  // 16-bit value words
  u32 value;
};
struct BoneFileHeader {
  u32 flag;
  u32 num;
  u32 data_table;
  u32 name_table;
};
struct BoneData {
  i16 boneflag;
  i16 modelnum;
  i16 hara_node;
  i16 pad;
  u32 kformat;
};
struct KFORMAT {
  u32 name;
  i16 type;
  u8 ikinf;
  u8 ter;
  i16 const_no;
  i16 expression;
  float strans[3];
  float srot[3];
  float sscale[3];
  i32 nbChildren;
  u32 children;
};
static_assert(sizeof(MotionSetHeader) == 16 && sizeof(MotionData) == 24, "motion set layout");
static_assert(sizeof(BoneData) == 12 && sizeof(KFORMAT) == 56, "skeleton layout");

// Streams of one motion, checked to lie inside the motion set.
struct MotionStreams {
  const u8* curve;  // curve_param_num entries of 2 (8-bit) or 4 (16-bit) bytes
  u32 curve_num;
  const u16* value;
  u32 value_num;
};

// Image checks, for the loaders and the fuzz targets; why names the fault.
bool check_motion_set_image(const void* data, size_t size, const char** why);
bool check_bone_image(const void* data, size_t size, const char** why);

DBPTR init_motion();
void dest_motion();
bool load_motion(int set);
bool load_motion_request(int set);
bool load_motion_all();
bool free_motion(int set);
bool free_motion_all();
DBPTR init_motion_database();
void dest_motion_database();
int get_motid(const char* name);

// Motion set queries; ids out of range are clamped (set to the loaded sets,
// index to the last motion).
int get_motion_num(int xmb);
const char* get_motion_name(int mot_no);
float get_motion_length(int mot_no);
const MotionData* get_motion_data(int mot_no);
bool get_motion_streams(int mot_no, MotionStreams* out);
inline int get_motion(int xmb, int idx) { return idx + (xmb << 16); }
inline int get_motion_xmb(int mot_no) { return int(u32(mot_no) >> 16); }
inline int get_motion_index(int mot_no) { return mot_no & 0xFFFF; }
const char* get_xmb_name(int xmb);

// Skeletons: null when not loaded or out of range.
int get_bone_num();
const BoneData* get_bone_data(int bone);
const char* get_bone_name(int bone);
const KFORMAT* get_bone_node(int bone, int nid);
const char* get_bone_node_name(int bone, int nid);
// The child indices of a node (nbChildren of them), null when none.
const u16* get_bone_node_children(int bone, int nid);
