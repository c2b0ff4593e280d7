// Packed archives: one file of named members, each stored as is or deflated
// (optionally behind a gzip header). The whole archive or only its index is
// loaded; members are looked up by name.
#pragma once
#include "core/types.h"

// On-disk records (little-endian, offsets from the file start).
struct FileArcHeader {
  u32 magic;  // not checked
  i32 file_num;
  u32 offset;  // of the index block
  i32 size;    // bytes of the index block, names included
};

struct FileArcIndex {
  u32 name;  // file offset of the zero-terminated name, inside the index block
  u32 offset;
  u32 org_size;
  u32 cmp_size;  // == org_size for a stored member
};

// One member after validation: its name resolved into our own copy of the
// index block or the loaded archive (never written into the image itself).
struct FileArcEntry {
  const char* name;
  u32 offset;
  u32 org_size;
  u32 cmp_size;
};

class FileArc {
 public:
  static constexpr int kMaxBuffers = 8;

  FileArc();
  ~FileArc();
  FileArc(const FileArc&) = delete;
  FileArc& operator=(const FileArc&) = delete;

  // mode 0: the whole archive is read; returns non-zero. Any other mode: only
  // the header and index are read; returns file_num. 0 on failure, also for
  // an archive whose offsets or sizes do not fit the file.
  int init(const char* name, int mode);
  // Frees the name and the archive; members handed out stay allocated.
  void dest();
  int find_file(const char* name) const;
  // Stored members of a fully loaded archive point into it; every other
  // member is a fresh buffer (tag "FARC") the caller returns through free().
  void* load(int index);
  void* load(const char* name);
  void free(void* p);
  u32 file_size(const char* name) const;
  u32 file_size() const { return last_size; }
  int file_num() const;

  char* fname;
  void* m_header;  // the loaded archive, or in index-only mode the 16-byte header
  FileArcEntry* fileindex;
  int mode;
  void* buffers[kMaxBuffers];
  int buffcnt;
  u32 last_size;

 private:
  void* load_member(const FileArcEntry& e);
  void remember(void* p);

  int m_file_num;
  u64 m_file_len;       // archive length, to check members in index-only mode
  char* m_index_block;  // index-only mode: the index block with the names
};

class FileArcHandle {
 public:
  FileArcHandle() : handle(nullptr) {}
  ~FileArcHandle() { dest(); }
  FileArcHandle(const FileArcHandle&) = delete;
  FileArcHandle& operator=(const FileArcHandle&) = delete;

  int init(const char* name, int mode);
  void dest();
  void* load(const char* name) { return handle ? handle->load(name) : nullptr; }
  void* load(int index) { return handle ? handle->load(index) : nullptr; }
  void free(void* p) {
    if (handle) handle->free(p);
  }
  u32 file_size() const { return handle ? handle->file_size() : 0; }

  FileArc* handle;
};

// Length of a gzip header at src: 0 when there is none, -1 when it is bad,
// unsupported or runs past srclen.
int check_header(const void* src, u32 srclen);
// Inflates raw deflate data (after an optional gzip header) into at most
// dstsize bytes at dst; *dstlen gets the bytes produced. True only when the
// deflate stream ended inside that room.
bool decode_gzip(void* dst, u32 dstsize, u32* dstlen, const void* src, u32 srclen);

void filearc_test();
