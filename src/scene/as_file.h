// The cut-scene file image ("rom/as/as_*.bin"). The image keeps its 32-bit
// offsets; check_autoscene_image walks every offset, count, tree and command
// record once at load, and the player reads records through AsFile, which
// never follows an offset out of the image.
#pragma once
#include <cstring>
#include <string>

#include "core/dataimage.h"
#include "core/spline.h"
#include "core/types.h"

enum ASD_TRK_DEF : i32 {
  ASD_TRK_END = -1,
  ASD_TRK_CAMERA = 0,
  ASD_TRK_OBJECT = 1,
  ASD_TRK_CHARA = 2,
  ASD_TRK_SOUND = 3,
  ASD_TRK_NULL = 4,
  ASD_TRK_TIME = 5,
  ASD_TRK_FILTER = 6,
  ASD_TRK_PROGRAM = 7,
  ASD_TRK_CTRL = 8,
  ASD_TRK_SKIP = 9,
  ASD_TRK_CAMCTRL = 10,
  ASD_TRK_SPR2D = 11,
};

enum : u32 { ASD_FLAG_MOTION_NAME = 0x1, ASD_FLAG_SOUND_NAME = 0x2 };
enum : i32 { ASD_CAM_FCD_AIM = 8, ASD_CAM_FCD_AIMUP = 10 };
enum : int { ASD_ANIME_CURVES = 11, ASD_ORIGIN_CURVES = 6 };

enum ASD_SEQ_CODE : i32 {
  ASD_SEQ_MOTION = 1,
  ASD_SEQ_SOUND = 2,
  ASD_SEQ_VOICE = 4,
  ASD_SEQ_HAND = 7,
  ASD_SEQ_EFFECT = 8,
  ASD_SEQ_CLOSE_SELF = 9,
  ASD_SEQ_CLOSE_TRACK = 10,
  ASD_SEQ_CAPTION = 12,
  ASD_SEQ_NEXT_SCENE = 14,
  ASD_SEQ_AIRCRAFT = 15,
  ASD_SEQ_ACTION = 16,
  ASD_SEQ_FILTER = 17,
  ASD_SEQ_SPR2D = 19,
};

struct ASD_DATA {
  u32 flags;
  i32 version;
  i32 start, end;
  float fps;
  i32 num_of_tracks;
  u32 tracks, common, name, extend;
};
struct ASD_TRACK_DAT {
  i32 kind;
  u32 data, seqdat, name;
};
struct ASD_CAM_DAT {
  i32 id;
  float hfa;
  i32 type;
  u32 fcdata;
  float clip_plane[2];
};
struct ASD_OBJ_DAT {
  u32 flags;
  u32 rootnode;
  i32 num_of_node;
};
struct ASD_OBJ_NODE {
  u32 flags, id;
  i32 object;
  u32 name;
  float translation[3], rotation[3], scale[3];
  i32 matrix;
  u32 animation;
  i32 num_of_child;
  u32 children;
};
struct ASD_CHARA_DAT {
  u32 flags, name, node;
};
struct ASD_NODE {
  u32 flags;
  float translation[3], rotation[3], scale[3];
  i32 matrix;
  u32 constraint, animation;
  i32 num_of_child;
  u32 children;
};
struct ASD_FILTER_DAT {
  i32 kind;
  u32 animation;
};
struct ASD_SPR2D_DAT {
  u32 flags, name, node;
};
struct ASD_COMMON_DAT {
  i32 num_of_stage;
  u32 stage;
  i32 num_of_points;
  u32 points;
  u32 origin;
};
struct ASD_STAGE_DAT {
  u32 objname;
  float pos[3], rot[3];
};
struct ASD_POINT_DAT {
  i16 kind, num_of_data;
  u32 data;
};
struct SEQHEAD {
  i32 frame, command, duration, size;
};
static_assert(sizeof(ASD_DATA) == 40 && sizeof(ASD_TRACK_DAT) == 16 && sizeof(ASD_CAM_DAT) == 24, "layout");
static_assert(sizeof(ASD_OBJ_NODE) == 68 && sizeof(ASD_NODE) == 60 && sizeof(ASD_COMMON_DAT) == 20, "layout");
static_assert(sizeof(ASD_STAGE_DAT) == 28 && sizeof(ASD_POINT_DAT) == 8 && sizeof(SEQHEAD) == 16, "layout");

// Word n of a command record's payload, as an integer or a float.
inline i32 asd_word(const u8* payload, int n) {
  i32 v;
  std::memcpy(&v, payload + 4 * n, 4);
  return v;
}
inline float asd_float(const u8* payload, int n) {
  float v;
  std::memcpy(&v, payload + 4 * n, 4);
  return v;
}

// Payload words the player reads of a command record; -1 for a code whose
// payload is not read.
int asd_seq_payload_words(const SEQHEAD& head, const u8* payload);

// True when the image is a scene file whose every record lies inside it;
// why (when not null) gets the first fault found.
bool check_autoscene_image(const void* image, size_t size, std::string* why = nullptr);

// A checked scene image; every accessor answers null (or a keyless curve) for
// what is not there.
class AsFile {
 public:
  AsFile() = default;
  AsFile(const void* image, size_t size) : img_(image, size) {}
  bool valid() const { return img_.valid(); }
  const prj::DataImage& image() const { return img_; }

  const ASD_DATA* header() const { return img_.at<ASD_DATA>(0); }
  const char* name() const;
  int num_tracks() const;
  const ASD_TRACK_DAT* track(int i) const;
  const ASD_COMMON_DAT* common() const;
  // Stage record index of the common data, or null.
  const ASD_STAGE_DAT* stage(int index) const;
  template <class T>
  const T* at(u32 off) const {
    return off ? img_.at<T>(off) : nullptr;
  }
  const char* cstr(u32 off) const { return off ? img_.cstr(off) : nullptr; }
  // Curve i of the consecutive curve records at off.
  FCDATA curve(u32 off, int i) const;
  // The command record at off and its payload, or null at the list end or
  // outside the image.
  const SEQHEAD* seq(u32 off) const;
  const u8* payload(u32 off) const { return img_.base() + off + sizeof(SEQHEAD); }
  // Offset of the record after the one at off.
  u32 next_seq(u32 off) const;
  const ASD_POINT_DAT* point(int index) const;

 private:
  prj::DataImage img_;
};
