/*
 * Validates a cut-scene image held in memory and gives typed access to its parts by offset. The
 * checker starts at the header, goes through the track table with each track's commands and data,
 * and ends with the common block, stopping at the first failure. For optional parts an offset of 0
 * means absent. The AsFile accessors do not depend on that pass: they repeat the range checks they
 * need and give null, 0 or an empty curve when a part cannot be read.
 */
#include "scene/as_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

i32 word(const u8* p, int n) {
  i32 v;
  std::memcpy(&v, p + 4 * n, 4);
  return v;
}

class Checker {
 public:
  Checker(const void* image, size_t size, std::string* why) : img_(image, size), why_(why) {}

  // Returns false so that a check can end with it. Only the first message is kept, and a string
  // that is not empty on entry is left as it is.
  bool fail(const char* what, u64 off) {
    if (why_ && why_->empty()) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s at 0x%llx", what, static_cast<unsigned long long>(off));
      *why_ = buf;
    }
    return false;
  }

  bool run() {
    const ASD_DATA* h = img_.at<ASD_DATA>(0);
    if (!h) return fail("no header", 0);
    if (!(h->fps > 0) || h->end < 0) return fail("bad frame range", 12);
    if (h->name && !img_.cstr(h->name)) return fail("bad name", 32);
    if (h->num_of_tracks < 0) return fail("bad track count", 20);
    const ASD_TRACK_DAT* tr = nullptr;
    if (h->num_of_tracks > 0 && !(tr = img_.array<ASD_TRACK_DAT>(h->tracks, u64(h->num_of_tracks))))
      return fail("bad track table", h->tracks);
    for (i32 i = 0; i < h->num_of_tracks; ++i) {
      if (!track(tr[i], h->flags)) return false;
    }
    return common(h->common);
  }

 private:
  bool name(u32 off) { return !off || img_.cstr(off) || fail("bad name", off); }

  bool curves(u32 off, u64 n) {
    const FCDATA_FILE* c = img_.array<FCDATA_FILE>(off, n);
    if (!c) return fail("bad curve table", off);
    for (u64 i = 0; i < n; ++i) {
      // Curves with a keynum of 0 or less hold no keys, so their key offset is ignored;
      // place_chain skips them in the same way.
      if (c[i].keynum > 0 && !img_.check(c[i].fckey, u64(c[i].keynum), sizeof(FCKEY), alignof(FCKEY)))
        return fail("bad curve keys", off);
    }
    return true;
  }
  bool anime(u32 off) { return !off || curves(off, ASD_ANIME_CURVES); }

  bool seqdat(u32 off, u32 flags) {
    if (!off) return true;
    while (true) {
      const SEQHEAD* s = img_.at<SEQHEAD>(off);
      // The closing -1 may be the last word of the image, where a whole SEQHEAD no longer fits, so
      // it is read alone.
      if (!s) {
        i32 frame;
        if (img_.check(off, 1, 4, 4) && img_.read(off, &frame) && frame == -1) return true;
        return fail("bad command record", off);
      }
      if (s->frame == -1) return true;
      // The size counts 4-byte words including the four of the header: 7 means 28 bytes with three
      // payload words. A size of 0 would keep the walk on the same record.
      if (s->size < 4) return fail("command record size below 4", off);
      const u64 bytes = u64(s->size) * 4;
      if (!img_.check(off, 1, bytes)) return fail("command record past the end", off);
      const u8* pay = img_.base() + off + sizeof(SEQHEAD);
      const int need = asd_seq_payload_words(*s, pay);
      // For an unknown command need is -1, which passes: the record is stepped over by its size.
      if (need > s->size - 4) return fail("command payload too short", off);
      const bool named = (s->command == ASD_SEQ_MOTION && (flags & ASD_FLAG_MOTION_NAME)) ||
                         ((s->command == ASD_SEQ_SOUND || s->command == ASD_SEQ_VOICE) &&
                          (flags & ASD_FLAG_SOUND_NAME));
      if (named && !img_.cstr(u32(word(pay, 0)))) return fail("bad command name", off);
      // Without this, the 32-bit offset could wrap round to an earlier record.
      if (off + bytes > 0xFFFFFFFFull) return fail("command list past the end", off);
      off = u32(off + bytes);
    }
  }

  bool object(const ASD_OBJ_DAT* o) {
    if (o->num_of_node <= 0) return true;
    if (u64(o->num_of_node) > img_.size() / sizeof(ASD_OBJ_NODE)) return fail("bad node count", o->rootnode);
    // An explicit stack keeps a deep tree from using up the call stack.
    std::vector<u32> todo{o->rootnode};
    i32 seen = 0;
    while (!todo.empty()) {
      const u32 off = todo.back();
      todo.pop_back();
      const ASD_OBJ_NODE* n = img_.at<ASD_OBJ_NODE>(off);
      if (!n || !off) return fail("bad node", off);
      // A cycle keeps raising the count, so the walk is sure to end: with a node count of 3, the
      // fourth visit fails. A tree smaller than its count passes.
      if (++seen > o->num_of_node) return fail("node tree larger than its count", off);
      if (!name(n->name) || !anime(n->animation)) return false;
      if (n->num_of_child < 0) return fail("bad child count", off);
      if (n->num_of_child > 0) {
        if (!img_.array<ASD_OBJ_NODE>(n->children, u64(n->num_of_child))) return fail("bad children", off);
        for (i32 c = 0; c < n->num_of_child; ++c) todo.push_back(u32(n->children + c * sizeof(ASD_OBJ_NODE)));
      }
    }
    return true;
  }

  bool chain(u32 off) {
    // A chain longer than the number of nodes the image has room for is taken as cyclic: with room
    // for 10, the eleventh node fails. place_chain has its own limit of 64.
    u64 left = img_.size() / sizeof(ASD_NODE);
    for (; off; --left) {
      const ASD_NODE* n = img_.at<ASD_NODE>(off);
      if (!n) return fail("bad chain node", off);
      if (left == 0) return fail("cyclic node chain", off);
      if (n->constraint && !img_.at<ASD_OBJ_NODE>(n->constraint)) return fail("bad constraint", off);
      if (!anime(n->animation)) return false;
      off = n->children;
    }
    return true;
  }

  bool track(const ASD_TRACK_DAT& t, u32 flags) {
    if (!name(t.name) || !seqdat(t.seqdat, flags)) return false;
    switch (t.kind) {
      case ASD_TRK_CAMERA: {
        const ASD_CAM_DAT* c = img_.at<ASD_CAM_DAT>(t.data);
        if (!c) return fail("bad camera", t.data);
        // For a camera the type is its number of curves, 0 to 16.
        if (c->type < 0 || c->type > 16) return fail("bad camera curve count", t.data);
        return curves(c->fcdata, u64(c->type));
      }
      case ASD_TRK_OBJECT: {
        if (!t.data) return true;
        const ASD_OBJ_DAT* o = img_.at<ASD_OBJ_DAT>(t.data);
        return o ? object(o) : fail("bad object", t.data);
      }
      case ASD_TRK_CHARA:
      case ASD_TRK_SPR2D: {
        if (!t.data) return true;
        const ASD_CHARA_DAT* c = img_.at<ASD_CHARA_DAT>(t.data);  // same layout as ASD_SPR2D_DAT
        if (!c) return fail("bad character", t.data);
        return name(c->name) && chain(c->node);
      }
      case ASD_TRK_TIME:
        return !t.data || curves(t.data, 2);
      case ASD_TRK_CAMCTRL:
        return !t.data || curves(t.data, 1);
      case ASD_TRK_FILTER: {
        if (!t.data) return true;
        // The list ends at kind -1. An entry that no longer fits ends the loop as an error, so a
        // missing end mark cannot carry the walk past the image.
        for (u64 off = t.data;; off += sizeof(ASD_FILTER_DAT)) {
          const ASD_FILTER_DAT* f = img_.at<ASD_FILTER_DAT>(off);
          if (!f) return fail("bad filter list", off);
          if (f->kind == -1) return true;
          if (!curves(f->animation, 2)) return false;
        }
      }
      default:
        return true;
    }
  }

  bool common(u32 off) {
    const ASD_COMMON_DAT* c = off ? img_.at<ASD_COMMON_DAT>(off) : nullptr;
    if (!c) return fail("bad common data", off);
    if (c->num_of_stage > 0) {
      const ASD_STAGE_DAT* s = img_.array<ASD_STAGE_DAT>(c->stage, u64(c->num_of_stage));
      if (!s) return fail("bad stage objects", c->stage);
      for (i32 i = 0; i < c->num_of_stage; ++i) {
        if (!img_.cstr(s[i].objname)) return fail("bad stage object name", c->stage);
      }
    }
    if (c->num_of_points > 0) {
      const ASD_POINT_DAT* p = img_.array<ASD_POINT_DAT>(c->points, u64(c->num_of_points));
      if (!p) return fail("bad points", c->points);
      for (i32 i = 0; i < c->num_of_points; ++i) {
        // Kind 0 points at three floats and kind 1 at num_of_data curves; other kinds pass without
        // a look at their data.
        if (p[i].kind == 0 && !img_.array<float>(p[i].data, 3)) return fail("bad fixed point", p[i].data);
        if (p[i].kind == 1 && (p[i].num_of_data < 0 || !curves(p[i].data, u64(p[i].num_of_data)))) return false;
      }
    }
    return !c->origin || curves(c->origin, ASD_ORIGIN_CURVES);
  }

  prj::DataImage img_;
  std::string* why_;
};

}  // namespace

// Gives the number of payload words a command needs, or -1 for one it does not know.
int asd_seq_payload_words(const SEQHEAD& head, const u8* payload) {
  switch (head.command) {
    case ASD_SEQ_MOTION: return 5;
    case ASD_SEQ_SOUND:
    case ASD_SEQ_VOICE:
    case ASD_SEQ_HAND:
    case ASD_SEQ_CLOSE_TRACK:
    case ASD_SEQ_NEXT_SCENE:
    case ASD_SEQ_AIRCRAFT: return 1;
    case ASD_SEQ_EFFECT:
    case ASD_SEQ_CAPTION: return 2;
    case ASD_SEQ_FILTER: return 5;
    case ASD_SEQ_ACTION: {
      // Without a payload word the kind cannot be read; returning 1 makes the checker reject a
      // record of size 4, since 1 is more than size - 4.
      if (head.size < 5) return 1;
      i16 kind;
      std::memcpy(&kind, payload, 2);
      return kind == 1 ? 7 : (kind == 5 || kind == 6) ? 3 : 1;
    }
    case ASD_SEQ_CLOSE_SELF:
    case ASD_SEQ_SPR2D: return 0;
    default: return -1;
  }
}

bool check_autoscene_image(const void* image, size_t size, std::string* why) {
  // Offsets are 32-bit, so a larger image could not be addressed in full. This path writes no
  // reason to why.
  if (!image || size > 0xFFFFFFFFull) return false;
  return Checker(image, size, why).run();
}

const char* AsFile::name() const {
  const ASD_DATA* h = header();
  return h ? cstr(h->name) : nullptr;
}

int AsFile::num_tracks() const {
  const ASD_DATA* h = header();
  // The count is reported only if the whole table fits, which track() relies on for its index
  // check.
  return h && h->num_of_tracks > 0 && img_.array<ASD_TRACK_DAT>(h->tracks, u64(h->num_of_tracks))
             ? h->num_of_tracks
             : 0;
}

const ASD_TRACK_DAT* AsFile::track(int i) const {
  const ASD_DATA* h = header();
  if (!h || i < 0 || i >= num_tracks()) return nullptr;
  return img_.at<ASD_TRACK_DAT>(u64(h->tracks) + u64(i) * sizeof(ASD_TRACK_DAT));
}

const ASD_COMMON_DAT* AsFile::common() const {
  const ASD_DATA* h = header();
  return h ? at<ASD_COMMON_DAT>(h->common) : nullptr;
}

FCDATA AsFile::curve(u32 off, int i) const {
  FCDATA d{0, nullptr};
  // d stays empty for offset 0 or a negative index, so callers can skip it by its keynum.
  if (off && i >= 0) fcdata_from_image(img_, u64(off) + u64(i) * sizeof(FCDATA_FILE), &d);
  return d;
}

const SEQHEAD* AsFile::seq(u32 off) const {
  const SEQHEAD* s = at<SEQHEAD>(off);
  if (!s || s->frame == -1 || s->size < 4 || !img_.check(off, 1, u64(s->size) * 4)) return nullptr;
  return s;
}

u32 AsFile::next_seq(u32 off) const {
  const SEQHEAD* s = seq(off);
  // At the end mark or a bad record the offset comes back unchanged, so a loop must stop when
  // seq() gives null.
  return s ? u32(off + u64(s->size) * 4) : off;
}

const ASD_STAGE_DAT* AsFile::stage(int index) const {
  const ASD_COMMON_DAT* c = common();
  if (!c || index < 0 || index >= c->num_of_stage) return nullptr;
  // Computed in 64 bits so that a large index cannot wrap round to a valid offset.
  return img_.at<ASD_STAGE_DAT>(u64(c->stage) + u64(index) * sizeof(ASD_STAGE_DAT));
}

const ASD_POINT_DAT* AsFile::point(int index) const {
  const ASD_COMMON_DAT* c = common();
  if (!c || index < 0 || index >= c->num_of_points) return nullptr;
  return img_.at<ASD_POINT_DAT>(u64(c->points) + u64(index) * sizeof(ASD_POINT_DAT));
}
