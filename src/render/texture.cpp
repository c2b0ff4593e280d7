/*
 * Turns packed texture sets in memory into OpenGL textures that callers share by id. A load first
 * checks the set's tables and records, then allocates a handle list, then passes each record to
 * the uploader for its layout. Both uploaders ask the hash table in texture_manager_work for a
 * slot; an id that is already live gains a reference and its record is not uploaded again.
 * Releasing the last reference deletes the GL texture and frees the slot. The manager has no
 * locking and the upload and release paths issue GL calls, so they need a current GL context.
 */
#include "render/texture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memheap.h"
#include "platform/glext.h"
#include "render/graphics.h"

TXTMGR texture_manager_work;

namespace {

using prj::DataImage;

TXTMGR& mgr = texture_manager_work;

// Largest side an image may have (the handle keeps sizes as int16).
constexpr u32 kMaxSide = 0x7FFF;

// For compressed rows internal stays 0, because set_texture_sub passes format as the internal
// format instead.
struct PixelFormat {
  GLint internal;
  GLenum format;  // data format, or the compressed format
  GLenum type;
  u32 bytes_per_pixel;  // 0 for compressed formats
  u32 block_bytes;      // bytes per 4x4 block of a compressed format
};

// The format code stored in a TXP image is the index into this table, so the order of rows is part
// of the data format.
const PixelFormat kTxpFormats[] = {
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 0},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 0},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV, 2, 0},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0},
    {0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 8},
    {0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8},
    {0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16},
    {0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16},
};

// Indexed like kTxpFormats but without the 16-bit formats, so codes differ from 3 on: code 3 is
// DXT1 here and 5-6-5 RGB there.
const PixelFormat kOldFormats[] = {
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 0},   {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 0},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0},     {0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 8},
    {0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8},  {0, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16},
    {0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16},
};

// A code past the end gives null, which the uploaders turn into a null handle. With ten rows, code
// 9 is the last one accepted.
const PixelFormat* txp_format(u32 code) {
  return code < sizeof kTxpFormats / sizeof kTxpFormats[0] ? &kTxpFormats[code] : nullptr;
}
const PixelFormat* old_format(u32 code) {
  return code < sizeof kOldFormats / sizeof kOldFormats[0] ? &kOldFormats[code] : nullptr;
}

bool is_compressed(GLenum format) {
  return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
         format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// Uncompressed data must hold every pixel GL reads (unpack alignment 1).
bool data_large_enough(const PixelFormat& f, u32 w, u32 h, u32 size) {
  // The size of compressed data is passed to glCompressedTexImage2D, which raises GL_INVALID_VALUE
  // if it does not match the dimensions.
  if (f.bytes_per_pixel == 0) return true;
  // A 256x128 RGB8 image needs 256 * 128 * 3 = 98304 bytes. Widening before the multiplication
  // keeps the product from wrapping.
  return u64(w) * h * f.bytes_per_pixel <= size;
}

// One image of a TXP record, read from a record checked by check_txp_record.
struct TxpImage {
  u32 width, height, format, size;
  // Points into the caller's set rather than to a copy, so it is good only while that buffer
  // lives.
  const void* data;
};

// The offset table starts at byte 12 with four bytes per image, so image 2 has its entry at byte
// 20. The offset counts from the start of the record and leads to a 24-byte header with the pixel
// data right behind it. Checking those 24 bytes first is what lets the four field reads go without
// a test.
bool read_txp_image(const DataImage& rec, u32 index, TxpImage* out) {
  u32 off = 0;
  if (!rec.read(12 + u64(index) * 4, &off)) return false;
  if (!rec.check(off, 1, 24)) return false;
  rec.read(off + 4, &out->width);
  rec.read(off + 8, &out->height);
  rec.read(off + 12, &out->format);
  rec.read(off + 20, &out->size);
  if (!rec.check(u64(off) + 24, out->size, 1)) return false;
  out->data = rec.base() + off + 24;
  return true;
}

struct TxpInfo {
  u32 images;
  bool cube;
  const PixelFormat* format;  // null for an unknown code
};

// Structure of a TXP record: every image header and its data lie inside the
// record, sizes fit the handle and uncompressed data covers its pixels.
bool check_txp_record(const DataImage& rec, TxpInfo* info) {
  u32 tag = 0, m = 0;
  if (!rec.read(0, &tag) || !rec.read(4, &m)) return false;
  // Bounds the image count by the record's size before the loop relies on it.
  if (!rec.check(12, m, 4)) return false;
  info->images = m;
  info->cube = tag == TXP_TAG_CUBE;
  info->format = nullptr;
  for (u32 i = 0; i < m; ++i) {
    TxpImage im{};
    if (!read_txp_image(rec, i, &im)) return false;
    if (im.width > kMaxSide || im.height > kMaxSide) return false;
    // The first image decides the format for the whole record; later images are measured and
    // uploaded with it whatever code they carry. An unknown code does not fail the check, so one
    // such texture becomes a null entry instead of sinking the entire set.
    if (i == 0) info->format = txp_format(im.format);
    if (info->format && !data_large_enough(*info->format, im.width, im.height, im.size)) return false;
  }
  return true;
}

struct OldInfo {
  u32 width, height, levels;
  const PixelFormat* format;
};

// The older layout has one format and size for the record, then a table of offset and size pairs
// from byte 20, eight bytes per level. Level 2 therefore has its pair at byte 36.
bool check_old_record(const DataImage& rec, OldInfo* info) {
  u32 code = 0;
  if (!rec.read(4, &code) || !rec.read(8, &info->width) || !rec.read(12, &info->height) ||
      !rec.read(16, &info->levels))
    return false;
  if (info->width > kMaxSide || info->height > kMaxSide) return false;
  if (!rec.check(20, info->levels, 8)) return false;
  info->format = old_format(code);
  for (u32 l = 0; l < info->levels; ++l) {
    u32 off = 0, size = 0;
    rec.read(20 + u64(l) * 8, &off);
    rec.read(24 + u64(l) * 8, &size);
    if (!rec.check(off, size, 1)) return false;
    // Each level halves the sides by shifting. Shifting a u32 by 32 or more is undefined, hence
    // the cap at 31; sides of at most 0x7FFF are already 0 from level 15 on, so the cap changes no
    // result.
    if (info->format && !data_large_enough(*info->format, info->width >> (l < 32 ? l : 31),
                                           info->height >> (l < 32 ? l : 31), size))
      return false;
  }
  return true;
}

// Sets state on the texture bound to target, so the caller must bind it first.
void set_common_parameters(GLenum target, u32 levels_minus_one, bool mipmapped, bool wrap_r) {
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
  if (wrap_r) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // Without this limit GL expects mipmaps down to 1x1, and a texture with a shorter chain would be
  // incomplete under a mipmap filter.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels_minus_one));
}

// The array has one more element than the hash table; that last element does not count as a slot.
bool is_table_slot(const TEXTURE* h) { return h >= &mgr.textures[0] && h < &mgr.textures[TEXTURE_SLOT_MAX]; }

bool is_live(const TEXTURE& t) { return t.id != 0; }

// A handle list remembers its length, so null entries do not hide the rest.
struct ListHead {
  u32 magic;
  u32 count;
  // Brings the header to 16 bytes, so the pointers that follow it stay aligned.
  u64 pad;
};
constexpr u32 kListMagic = fourcc("TXHS");

// Steps back from the list pointer to the header in front of it. The pointer must come from
// alloc_list, since the bytes before it are read to find the magic.
ListHead* list_head(TEXTURE** list) {
  ListHead* head = reinterpret_cast<ListHead*>(reinterpret_cast<u8*>(list) - sizeof(ListHead));
  return head->magic == kListMagic ? head : nullptr;
}

// Callers get a pointer just past the header, not the start of the allocation, so the list has to
// be freed through free_textures. One extra pointer is reserved as the terminator. Nothing here
// writes the entries, so unfilled ones and the terminator rely on zeroed memory.
TEXTURE** alloc_list(u32 n) {
  size_t bytes = sizeof(ListHead) + (size_t(n) + 1) * sizeof(TEXTURE*);
  void* p = mhCalloc(1, bytes, fourcc("TXHS"), MH_GRP_TEXTURE);
  if (!p) return nullptr;
  ListHead* head = static_cast<ListHead*>(p);
  head->magic = kListMagic;
  head->count = n;
  return reinterpret_cast<TEXTURE**>(static_cast<u8*>(p) + sizeof(ListHead));
}

struct SetInfo {
  u32 count;
  bool txp;  // TXP layout (else the older layout)
};

// TXP sets keep four bytes per texture from byte 12, older sets 16 bytes from byte 8 with the
// offset first. For texture 2 that means byte 20 or byte 40.
bool record_offset(const DataImage& set, const SetInfo& info, u32 i, u32* off) {
  return set.read(info.txp ? 12 + u64(i) * 4 : 8 + u64(i) * 16, off);
}

// The record runs to the end of the set because the set's table gives no length for it. An offset
// at or past the end yields an empty image, which check_set refuses.
DataImage record_image(const DataImage& set, u32 off) {
  return off < set.size() ? set.sub(off, set.size() - off) : DataImage();
}

// Checks the whole set before anything is uploaded.
bool check_set(const DataImage& set, SetInfo* info) {
  u32 tag = 0, n = 0;
  if (!set.read(0, &tag) || !set.read(4, &n)) return false;
  // Any tag other than these two selects the older layout.
  info->txp = tag == TXP_TAG_SET || tag == TXP_TAG_SET_IDS;
  info->count = n;
  // Once the whole offset table is known to fit, record_offset can be called for every i below n
  // without testing its result.
  if (info->txp ? !set.check(12, n, 4) : !set.check(8, n, 16)) return false;
  for (u32 i = 0; i < n; ++i) {
    u32 off = 0;
    record_offset(set, *info, i, &off);
    DataImage rec = record_image(set, off);
    if (!rec.valid()) return false;
    if (info->txp) {
      TxpInfo t;
      if (!check_txp_record(rec, &t)) return false;
    } else {
      OldInfo o;
      if (!check_old_record(rec, &o)) return false;
    }
  }
  return true;
}

u32 texture_id_for(u32 i, const u32* id_list, size_t id_count) {
  // An id of 0 in the list is passed on and ends as a null entry, because alloc_texture_handle
  // refuses it.
  if (id_list && i < id_count && id_list[i] != 0xFFFFFFFFu) return id_list[i];
  return make_tmp_seiral_code();
}

// Loads texture i of a checked set into list[i] and counts its memory.
void load_one(const DataImage& set, const SetInfo& info, u32 i, TEXTURE** list, const u32* id_list,
              size_t id_count) {
  u32 off = 0;
  record_offset(set, info, i, &off);
  DataImage rec = record_image(set, off);
  u32 id = texture_id_for(i, id_list, id_count);
  TEXTURE* h = info.txp ? set_texture2(rec, id) : set_texture(rec, id);
  list[i] = h;
  // A count of 1 means the texture was made just now. A higher count means it was already live,
  // and its memory must not be added twice.
  if (h && h->ref_count == 1) mgr.texmem_now_size += h->size_texmem;
  if (mgr.texmem_peak_size < mgr.texmem_now_size) mgr.texmem_peak_size = mgr.texmem_now_size;
}

}  // namespace

bool check_texture_set(const void* set, size_t set_size) {
  SetInfo info;
  return set && check_set(DataImage(set, set_size), &info);
}

// Zeroing makes every slot free and restarts the generated ids. GL textures still held would be
// forgotten without being deleted, so call it while none are live.
void init_texture_manager() { std::memset(&mgr, 0, sizeof mgr); }
void dest_texture_manager() {}

// The unsigned arithmetic wraps and the remainder lies in 0..1999. Id 1 gives 10111 + 5146499 =
// 5156610, so slot 610.
int texture_hash_slot(u32 id) { return int((id * (id * 10111u + 5146499u)) % u32(TEXTURE_SLOT_MAX)); }

// Finds the texture with this id and adds a reference, or claims a free slot for it. The caller
// tells the cases apart by ref_count: 1 means a blank handle that it must fill, more means a
// texture already in use. Null means id 0 or a table with no free slot.
TEXTURE* alloc_texture_handle(int id) {
  if (id == 0) return nullptr;  // 0 marks a free slot
  int home = texture_hash_slot(u32(id));
  TEXTURE* free_slot = nullptr;
  TEXTURE* found = nullptr;
  int live_seen = 0;
  // Released slots leave gaps in a probe chain: look past free slots, and
  // stop once every live texture has been seen.
  for (int k = 0; k < TEXTURE_SLOT_MAX; ++k) {
    // Probing is linear and wraps, so slot 1999 is followed by slot 0.
    TEXTURE& t = mgr.textures[(home + k) % TEXTURE_SLOT_MAX];
    if (t.id == id) {
      found = &t;
      break;
    }
    if (t.id == 0) {
      if (!free_slot) free_slot = &t;
    } else {
      ++live_seen;
    }
    // When as many other ids have been passed as there are live textures, this id cannot be
    // further on. In an empty table the search ends at the first slot.
    if (free_slot && live_seen >= mgr.alloc_count) break;
  }
  if (found) {
    found->ref_count++;
  } else if (free_slot) {
    // Clears the size and dimensions that a released texture leaves in its slot.
    std::memset(free_slot, 0, sizeof *free_slot);
    free_slot->ref_count = 1;
    free_slot->id = id;
    mgr.alloc_count++;
    found = free_slot;
  } else {
    return nullptr;
  }
  mgr.entry_count++;
  return found;
}

// Generated ids run from 0x1000000 to 0x1FFFFFF and then start over, so they are never 0, the free
// mark.
u32 make_tmp_seiral_code() {
  u32 id = 0x1000000u + mgr.serial_code;
  mgr.serial_code = (mgr.serial_code + 1) % 0x1000000u;
  return id;
}

// Uploads one level of the texture bound by the caller. Size matters only for compressed data, as
// GL works out the length of raw pixels itself. A GL error is printed but not returned, so the
// caller carries on with the next level.
void set_texture_sub(GLenum target, GLint level, GLenum format, GLint internal, GLenum type, GLsizei width,
                     GLsizei height, GLsizei size, const void* data) {
  if (is_compressed(format)) {
    ogl_error_trace("src/texture", 276);
    glCompressedTexImage2D(target, level, format, width, height, 0, size, data);
  } else {
    ogl_error_trace("src/texture", 295);
    glTexImage2D(target, level, internal, width, height, 0, format, type, data);
  }
  GLenum e = glGetError();
  if (e != GL_NO_ERROR) {
    std::fprintf(stderr, "GL ERROR:%s\n", reinterpret_cast<const char*>(gluErrorString(e)));
    // EUC-JP: the formats of a cube map's faces may not agree.
    std::fputs(
        "        :\xa5\xad\xa5\xe5\xa1\xbc\xa5\xd6\xa5\xde\xa5\xc3\xa5\xd7\xa4\xce\xb3\xc6\xcc\xcc\xa4\xce"
        "\xa5\xd5\xa5\xa9\xa1\xbc\xa5\xde\xa5\xc3\xa5\xc8\xa4\xac\xb0\xec\xc3\xd7\xa4\xb7\xa4\xc6\xa4"
        "\xa4\xa4\xca\xa4\xa4\xb2\xc4\xc7\xbd\xc0\xad\xa4\xac\xa4\xa2\xa4\xea\xa4\xde\xa4\xb9\n",
        stderr);
  }
}

TEXTURE* set_texture2(const DataImage& rec, u32 id) {
  TxpInfo info;
  // A bad or unusable record takes no slot.
  if (!check_txp_record(rec, &info) || info.images == 0 || !info.format) return nullptr;
  // A cube map stores an equal number of levels for each face: 12 images give 2 levels. Fewer than
  // 6 images give 0 and no texture.
  u32 levels = info.cube ? info.images / 6 : info.images;
  if (levels == 0) return nullptr;
  TEXTURE* h = alloc_texture_handle(int(id));
  // With more than one reference the texture is already uploaded, so the record's contents are
  // ignored and the shared handle is returned.
  if (!h || h->ref_count > 1) return h;

  GLenum target = info.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  GLuint glid = 0;
  glGenTextures(1, &glid);
  glBindTexture(target, glid);
  // Rows are packed without padding. With GL's default alignment of 4, a row of five RGB8 pixels
  // would be read as 16 bytes instead of 15. The setting stays in force after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  set_common_parameters(target, levels - 1, info.images != 1, true);
  if (!info.cube) glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, platform::texture_anisotropy(2.0f));

  TxpImage first;
  read_txp_image(rec, 0, &first);
  h->width = i16(first.width);
  h->height = i16(first.height);
  h->glid = glid;
  h->target = i32(target);
  const PixelFormat& f = *info.format;
  i64 total = 0;
  if (!info.cube) {
    for (u32 i = 0; i < info.images; ++i) {
      TxpImage im;
      read_txp_image(rec, i, &im);
      set_texture_sub(GL_TEXTURE_2D, GLint(i), f.format, f.internal, f.type, GLsizei(im.width),
                      GLsizei(im.height), GLsizei(im.size), im.data);
      total += im.size;
    }
  } else {
    // Image order of the faces: +X, -X, +Y, -Y, -Z, +Z.
    static const GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                     GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
    // Runs on across the faces, since all levels of one face are stored before the next. With 2
    // levels, face 3 starts at image 6.
    u32 i = 0;
    for (int face = 0; face < 6; ++face) {
      for (u32 l = 0; l < levels; ++l, ++i) {
        TxpImage im;
        read_txp_image(rec, i, &im);
        set_texture_sub(kFaces[face], GLint(l), f.format, f.internal, f.type, GLsizei(im.width),
                        GLsizei(im.height), GLsizei(im.size), im.data);
        total += im.size;
      }
    }
  }
  h->size_texmem = i32(total);
  glBindTexture(target, 0);
  return h;
}

// Follows the same steps as set_texture2 for the older layout, where level sizes are derived by
// shifting: level 2 of a 64x32 texture is uploaded as 16x8.
TEXTURE* set_texture(const DataImage& rec, u32 id) {
  OldInfo info;
  if (!check_old_record(rec, &info) || info.levels == 0 || !info.format) return nullptr;
  TEXTURE* h = alloc_texture_handle(int(id));
  if (!h || h->ref_count > 1) return h;

  GLuint glid = 0;
  glGenTextures(1, &glid);
  glBindTexture(GL_TEXTURE_2D, glid);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  set_common_parameters(GL_TEXTURE_2D, info.levels - 1, info.levels != 1, false);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, platform::texture_anisotropy(2.0f));
  h->width = i16(info.width);
  h->height = i16(info.height);
  h->glid = glid;
  h->target = GL_TEXTURE_2D;
  const PixelFormat& f = *info.format;
  i64 total = 0;
  for (u32 l = 0; l < info.levels; ++l) {
    u32 off = 0, size = 0;
    rec.read(20 + u64(l) * 8, &off);
    rec.read(24 + u64(l) * 8, &size);
    u32 shift = l < 32 ? l : 31;
    set_texture_sub(GL_TEXTURE_2D, GLint(l), f.format, f.internal, f.type, GLsizei(info.width >> shift),
                    GLsizei(info.height >> shift), GLsizei(size), rec.base() + off);
    total += size;
  }
  h->size_texmem = i32(total);
  glBindTexture(GL_TEXTURE_2D, 0);
  return h;
}

// True means the set passed its checks and a list was made; single entries may still be null. On
// failure *out is left untouched.
bool load_textures(const void* set, size_t set_size, TEXTURE*** out, const u32* id_list, size_t id_count) {
  if (!set || !out) return false;
  DataImage img(set, set_size);
  SetInfo info;
  if (!check_set(img, &info)) return false;
  TEXTURE** list = alloc_list(info.count);
  if (!list) return false;
  for (u32 i = 0; i < info.count; ++i) load_one(img, info, i, list, id_list, id_count);
  *out = list;
  return true;
}

bool load_textures_index(const void* set, size_t set_size, TEXTURE*** out, const u32* id_list,
                         size_t id_count, int index) {
  if (!set || !out) return false;
  DataImage img(set, set_size);
  SetInfo info;
  // The complete set is checked again on each call, whichever texture is asked for.
  if (!check_set(img, &info)) return false;
  TEXTURE** list;
  if (index <= 0) {
    list = alloc_list(info.count);
    if (!list) return false;
    *out = list;
    index = 0;
  } else {
    list = *out;
    // The list must be one made for this set.
    ListHead* head = list ? list_head(list) : nullptr;
    if (!head || head->count != info.count) return false;
  }
  // An index past the end returns false, so a caller can count upward until that happens. Index 0
  // of an empty set still succeeds, as its empty list has been handed out.
  if (u32(index) >= info.count) return index == 0;
  load_one(img, info, u32(index), list, id_list, id_count);
  return true;
}

// A null list counts as freed. A list without the expected header is left alone and reported as
// false.
bool free_textures(TEXTURE** list) {
  if (!list) return true;
  ListHead* head = list_head(list);
  if (!head) return false;
  for (u32 i = 0; i < head->count; ++i)
    if (list[i]) release_texture(list[i]);
  head->magic = 0;
  mhFree(head);
  return true;
}

void release_texture(TEXTURE* h) {
  // Null, pointers outside the table and slots with no holders are ignored.
  if (!h || !is_table_slot(h) || h->ref_count <= 0) return;
  h->ref_count--;
  mgr.entry_count--;
  if (h->ref_count == 0) {
    glDeleteTextures(1, &h->glid);
    mgr.alloc_count--;
    // Opens the slot for reuse. A holder must drop its pointer after releasing it, because the
    // same slot may later carry another texture.
    h->id = 0;
    h->glid = 0;
    mgr.texmem_now_size -= h->size_texmem;
  }
}

int get_texture_count() { return mgr.alloc_count; }

// Gives the 1-based position among live textures in slot order. With slots 5, 9 and 40 live, slot
// 9 gives 2. A null or free handle gives the number of live textures, here 3.
int get_texture_order(const TEXTURE* h) {
  int order = 0;
  if (h && is_table_slot(h)) {
    for (int s = 0; s < TEXTURE_SLOT_MAX; ++s) {
      const TEXTURE& t = mgr.textures[s];
      if (!is_live(t)) continue;
      ++order;
      if (&t == h) return order;
    }
  }
  return mgr.alloc_count;
}

bool is_texture_available(const TEXTURE* h) { return h && h->id != 0; }

// Walks from h's slot in the direction of offset, wrapping around and counting only live textures.
// With slots 5, 9 and 40 live and h at 9, offset 1 gives 40, -1 gives 5 and 2 wraps to 5. If
// offset exceeds the live textures, the last one met is returned; with none live the result is
// null. Without a valid h the first live slot is returned.
TEXTURE* get_texture_handle_next(const TEXTURE* h, int offset) {
  int start = 0;
  if (h && is_table_slot(h)) {
    start = int(h - mgr.textures);
  } else {
    offset = 0;
  }
  int dir = offset >= 0 ? 1 : -1;
  long want = offset >= 0 ? long(offset) : -long(offset);
  TEXTURE* last = nullptr;
  long met = 0;
  for (int k = 0; k < TEXTURE_SLOT_MAX; ++k) {
    // The remainder of a negative number is negative in C++, so the size is added and reduced
    // again: -1 becomes 1999.
    int s = ((start + dir * k) % TEXTURE_SLOT_MAX + TEXTURE_SLOT_MAX) % TEXTURE_SLOT_MAX;
    TEXTURE& t = mgr.textures[s];
    if (!is_live(t)) continue;
    if (last) ++met;
    last = &t;
    if (met == want) return last;
  }
  return last;
}

void get_texture_memory_info(i32* now_size, i32* peak_size) {
  if (now_size) *now_size = mgr.texmem_now_size;
  if (peak_size) *peak_size = mgr.texmem_peak_size;
}
