#include "core/filearc.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <new>

#include "core/dataimage.h"
#include "core/debug.h"
#include "core/file.h"
#include "core/memheap.h"

namespace {

const u32 kTagFarc = fourcc("FARC");

void* farc_alloc(size_t n) { return mhMalloc(n ? n : 1, kTagFarc, MH_GRP_DEFAULT); }
// For data read back from the file: should the file have shrunk since the
// index was checked, the missing tail reads as zeros, not as stale heap.
void* farc_alloc_zeroed(size_t n) { return mhCalloc(n ? n : 1, 1, kTagFarc, MH_GRP_DEFAULT); }

// Checks the header against a file of file_len bytes and resolves every index
// entry of blk (the index block, which starts at file offset h.offset) into
// out. False when any count, offset or size does not fit.
bool resolve_index(const FileArcHeader& h, const prj::DataImage& blk, u64 file_len, FileArcEntry* out) {
  for (i32 i = 0; i < h.file_num; ++i) {
    FileArcIndex ix;
    if (!blk.read(u64(i) * sizeof(FileArcIndex), &ix)) return false;
    if (ix.name < h.offset) return false;
    const char* nm = blk.cstr(u64(ix.name) - h.offset);
    if (!nm) return false;
    if (u64(ix.offset) + ix.cmp_size > file_len) return false;
    out[i] = FileArcEntry{nm, ix.offset, ix.org_size, ix.cmp_size};
  }
  return true;
}

bool header_fits(const FileArcHeader& h, u64 file_len) {
  if (h.file_num < 0 || h.size < 0) return false;
  if (u64(h.offset) + u64(h.size) > file_len) return false;
  return u64(h.file_num) * sizeof(FileArcIndex) <= u64(h.size);
}

}  // namespace

FileArc::FileArc()
    : fname(nullptr),
      m_header(nullptr),
      fileindex(nullptr),
      mode(0),
      buffers(),
      buffcnt(0),
      last_size(0),
      m_file_num(0),
      m_file_len(0),
      m_index_block(nullptr) {}

FileArc::~FileArc() { dest(); }

int FileArc::init(const char* name, int mode_) {
  dest();
  if (!name) return 0;
  mode = mode_;
  size_t n = std::strlen(name) + 1;
  fname = static_cast<char*>(farc_alloc(n));
  if (!fname) return 0;
  std::memcpy(fname, name, n);

  FileArcHeader h;
  if (mode == 0) {
    m_header = read_file(name);
    if (!m_header) return dest(), 0;
    m_file_len = get_last_file_size();
    prj::DataImage image(m_header, m_file_len);
    if (!image.read(0, &h) || !header_fits(h, m_file_len)) return dest(), 0;
    if (h.file_num > 0) {
      fileindex = static_cast<FileArcEntry*>(farc_alloc(sizeof(FileArcEntry) * size_t(h.file_num)));
      if (!fileindex) return dest(), 0;
    }
    if (!resolve_index(h, image.sub(h.offset, u64(h.size)), m_file_len, fileindex)) return dest(), 0;
    m_file_num = h.file_num;
    return 1;
  }

  // Index only: member data stays in the file and is read at its offset
  // when loaded, so the file length is needed to check the index.
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return dest(), 0;
  m_file_len = u64(st.st_size);
  if (m_file_len < sizeof(FileArcHeader)) return dest(), 0;
  m_header = farc_alloc(sizeof(FileArcHeader));
  if (!m_header || !read_file_block(name, m_header, sizeof(FileArcHeader), 0)) return dest(), 0;
  std::memcpy(&h, m_header, sizeof h);
  if (!header_fits(h, m_file_len)) return dest(), 0;
  m_index_block = static_cast<char*>(farc_alloc(size_t(h.size)));
  if (!m_index_block) return dest(), 0;
  if (h.size > 0 && !read_file_block(name, m_index_block, size_t(h.size), h.offset)) return dest(), 0;
  if (h.file_num > 0) {
    fileindex = static_cast<FileArcEntry*>(farc_alloc(sizeof(FileArcEntry) * size_t(h.file_num)));
    if (!fileindex) return dest(), 0;
  }
  if (!resolve_index(h, prj::DataImage(m_index_block, size_t(h.size)), m_file_len, fileindex))
    return dest(), 0;
  m_file_num = h.file_num;
  return m_file_num;
}

void FileArc::dest() {
  mhFree(fname);
  fname = nullptr;
  if (m_header) {
    if (mode == 0)
      free_file(m_header);
    else
      mhFree(m_header);
  }
  m_header = nullptr;
  mhFree(fileindex);
  fileindex = nullptr;
  mhFree(m_index_block);
  m_index_block = nullptr;
  m_file_num = 0;
  m_file_len = 0;
}

int FileArc::find_file(const char* name) const {
  if (!fileindex || !name) return -1;
  for (int i = 0; i < m_file_num; ++i)
    if (std::strcmp(fileindex[i].name, name) == 0) return i;
  return -1;
}

void* FileArc::load(int index) {
  if (index < 0 || index >= m_file_num || !fileindex) return nullptr;
  return load_member(fileindex[index]);
}

void* FileArc::load(const char* name) { return load(find_file(name)); }

void* FileArc::load_member(const FileArcEntry& e) {
  const bool stored = e.org_size == e.cmp_size;
  if (stored && mode == 0) {
    last_size = e.org_size;
    return static_cast<u8*>(m_header) + e.offset;
  }
  if (stored) {
    void* buf = farc_alloc_zeroed(e.org_size);
    if (!buf) return nullptr;
    if (e.org_size && !read_file_block(fname, buf, e.org_size, e.offset)) {
      mhFree(buf);
      return nullptr;
    }
    remember(buf);
    last_size = e.org_size;
    return buf;
  }

  const void* src = nullptr;
  void* tmp = nullptr;
  if (mode == 0) {
    src = static_cast<const u8*>(m_header) + e.offset;
  } else {
    tmp = farc_alloc_zeroed(e.cmp_size);
    if (!tmp) return nullptr;
    if (e.cmp_size && !read_file_block(fname, tmp, e.cmp_size, e.offset)) {
      mhFree(tmp);
      return nullptr;
    }
    src = tmp;
  }
  // Deflate expands at most 1032 to 1: a larger size is a damaged entry, and
  // allocating it would take gigabytes before the stream proves it wrong.
  if (u64(e.org_size) > u64(e.cmp_size) * 1032u + 1024u) {
    db_tracef("gzip member size %u is past what %u packed bytes can hold.\n", e.org_size, e.cmp_size);
    mhFree(tmp);
    return nullptr;
  }
  void* dst = farc_alloc(e.org_size);
  u32 got = 0;
  // The room is the member's own size, and the stream must fill it exactly.
  bool ok = dst && decode_gzip(dst, e.org_size, &got, src, e.cmp_size) && got == e.org_size;
  mhFree(tmp);
  if (!ok) {
    db_tracef("gzip decode failed.\n");
    mhFree(dst);
    return nullptr;
  }
  remember(dst);
  last_size = e.org_size;
  return dst;
}

void FileArc::remember(void* p) {
  if (buffcnt < kMaxBuffers) buffers[buffcnt++] = p;
}

void FileArc::free(void* p) {
  if (!p) return;
  for (int i = 0; i < buffcnt; ++i) {
    if (buffers[i] != p) continue;
    mhFree(p);
    for (int j = i + 1; j < buffcnt; ++j) buffers[j - 1] = buffers[j];
    buffers[--buffcnt] = nullptr;
    return;
  }
}

u32 FileArc::file_size(const char* name) const {
  int i = find_file(name);
  return i < 0 ? 0 : fileindex[i].org_size;
}

int FileArc::file_num() const { return m_file_num; }

int FileArcHandle::init(const char* name, int mode) {
  dest();
  handle = new (std::nothrow) FileArc;
  return handle ? handle->init(name, mode) : 0;
}

void FileArcHandle::dest() {
  delete handle;
  handle = nullptr;
}

int check_header(const void* src, u32 srclen) {
  const u8* p = static_cast<const u8*>(src);
  if (!p || srclen < 2 || p[0] != 0x1F || p[1] != 0x8B) return 0;
  if (srclen < 10) return -1;
  const u8 flags = p[3];
  if (p[2] != 8 || (flags & 0xC0)) return -1;
  // A header CRC would be read as deflate data; refuse it instead.
  if (flags & 0x02) return -1;
  u64 n = 10;
  if (flags & 0x04) {
    if (n + 2 > srclen) return -1;
    n += 2 + (u32(p[n]) | (u32(p[n + 1]) << 8));
    if (n > srclen) return -1;
  }
  for (u8 bit : {u8(0x08), u8(0x10)}) {
    if (!(flags & bit)) continue;
    const void* nul = n < srclen ? std::memchr(p + n, 0, srclen - n) : nullptr;
    if (!nul) return -1;
    n = u64(static_cast<const u8*>(nul) - p) + 1;
  }
  if (flags & 0x20) {
    n += 12;
    if (n > srclen) return -1;
  }
  return int(n);
}

bool decode_gzip(void* dst, u32 dstsize, u32* dstlen, const void* src, u32 srclen) {
  if (dstlen) *dstlen = 0;
  if ((!dst && dstsize) || (!src && srclen)) return false;
  int hlen = check_header(src, srclen);
  if (hlen < 0) return false;

  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  Bytef none = 0;  // zlib wants a non-null output pointer even for no room
  zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(src ? src : &none)) + hlen;
  zs.avail_in = srclen - u32(hlen);
  zs.next_out = dstsize ? static_cast<Bytef*>(dst) : &none;
  zs.avail_out = dstsize;
  // Keep going while zlib makes progress, even with the room full: the end of
  // the stream may still have to be read. No progress gives Z_BUF_ERROR.
  int ret;
  do {
    ret = inflate(&zs, Z_SYNC_FLUSH);
  } while (ret == Z_OK);
  if (dstlen) *dstlen = dstsize - u32(zs.avail_out);
  bool ok = ret == Z_STREAM_END;
  if (inflateEnd(&zs) != Z_OK) ok = false;
  return ok;
}

void filearc_test() {}
