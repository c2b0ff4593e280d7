#include "core/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/debug.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "platform/adxf.h"

static FileManager file_manager;

namespace {

constexpr u32 kFileTag = fourcc("FILE");
constexpr size_t kChunk = 256;
constexpr int kStdioTries = 3;
constexpr i32 kOpenAttempts = 3;

// The job being stepped while its callback runs: a handle destroyed from
// inside that callback leaves the deletion to the step.
File* g_stepping = nullptr;

void report_failure(const File* f, const char* why) {
  std::fprintf(stderr, "file error: %s: %s\n", f->fname, why);
}

void* alloc_buffer(size_t size) { return mhMalloc(size ? size : 1, kFileTag, MH_GRP_DEFAULT); }

bool in_flight(const File* f) { return f->stat == FILE_STAT_OPEN || f->stat == FILE_STAT_TRANSFER; }

// Closes the stream and the kit file. A kit read in flight is stopped before
// ADXF_Close returns, so the buffer is free of writers afterwards.
bool close_streams(File* f) {
  bool ok = true;
  if (f->fp) {
    ok = std::fclose(f->fp) == 0;
    f->fp = nullptr;
  }
  if (f->adxf) {
    ADXF_Close(f->adxf);
    f->adxf = nullptr;
  }
  f->adxf_step = 0;
  return ok;
}

// Frees the buffer when the job owns it: always for a save buffer it
// allocated, and for a read buffer only while it is still being filled.
void drop_own_buffer(File* f) {
  if (!f->is_alloceted || !f->buffer) return;
  if (f->mode == FILE_MODE_WRITE || in_flight(f)) {
    mhFree(f->buffer);
    f->buffer = nullptr;
    f->ptr = nullptr;
    f->is_alloceted = false;
  }
}

void unqueue(File* f) {
  if (!f->queued) return;
  for (File*& slot : file_manager.list)
    if (slot == f) slot = nullptr;
  f->queued = false;
}

void enqueue(File* f) {
  unqueue(f);
  file_manager.list.push_back(f);
  f->queued = true;
}

// Stops what the job is doing and lets go of what it owns; the job is then
// ready to be reset or deleted.
void withdraw(File* f) {
  close_streams(f);
  drop_own_buffer(f);
}

void reset_transfer(File* f) {
  f->rsize = 0;
  f->ratio = 0.0f;
  f->ptr = static_cast<char*>(f->buffer);
  f->adxf_step = 0;
  f->release = false;
  f->gz_buffer = nullptr;
  ++f->serial;
}

// Failed jobs stay in state 10; queued ones say so on standard error, since
// their loaders only see the state.
void fail(File* f, const char* why, bool loud = true) {
  close_streams(f);
  if (f->mode == FILE_MODE_READ && f->is_alloceted && f->buffer) {
    mhFree(f->buffer);
    f->buffer = nullptr;
    f->ptr = nullptr;
    f->is_alloceted = false;
  }
  f->stat = FILE_STAT_FAILED;
  if (loud) report_failure(f, why);
}

FILE* open_for_write(const char* name) {
  // Never through a symbolic link: development files are written where others can plant them.
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "wb");
  if (!fp) ::close(fd);
  return fp;
}

FILE* open_stdio(const File* f) {
  FILE* fp = nullptr;
  for (int i = 0; i < kStdioTries && !fp; ++i)
    fp = f->mode == FILE_MODE_WRITE ? open_for_write(f->fname) : std::fopen(f->fname, "rb");
  return fp;
}

bool stream_length(FILE* fp, size_t* out) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return false;
  long len = std::ftell(fp);
  if (len < 0 || std::fseek(fp, 0, SEEK_SET) != 0) return false;
  *out = size_t(len);
  return true;
}

bool open_file_internal(File* f) {
  if (f->mode == FILE_MODE_WRITE) {
    if (!f->buffer && f->size) return false;
    if (!f->fp) f->fp = open_stdio(f);
    if (!f->fp) {
      db_tracef("cannot open file %s\n", f->fname);
      return false;
    }
  } else if (f->is_adxf) {
    f->adxf = ADXF_Open(f->fname);
    if (!f->adxf) {
      db_tracef("cannot open file %s\n", f->fname);
      close_streams(f);
      return false;
    }
    f->size = size_t(ADXF_GetFsizeSct(f->adxf)) * ADXF_SCT_SIZE;
  } else {
    if (!f->fp) f->fp = open_stdio(f);
    if (!f->fp || !stream_length(f->fp, &f->size)) {
      db_tracef("cannot open file %s\n", f->fname);
      close_streams(f);
      return false;
    }
  }
  if (f->mode == FILE_MODE_READ && !f->buffer) {
    f->buffer = alloc_buffer(f->size);
    if (!f->buffer) {
      db_tracef("cannot malloc file buffer %s (%08x)\n", f->fname, unsigned(f->size));
      f->is_alloceted = false;
      close_streams(f);
      return false;
    }
    f->is_alloceted = true;
  }
  f->rsize = 0;
  f->ratio = 0.0f;
  f->ptr = static_cast<char*>(f->buffer);
  f->adxf_step = 0;
  return true;
}

void update_ratio(File* f) { f->ratio = f->size ? float(double(f->rsize) / double(f->size)) : 1.0f; }

// One chunk of a standard I/O transfer; false when the file ends early or a
// write fails.
bool access_file_internal(File* f) {
  size_t chunk = f->is_async ? kChunk : f->size;
  size_t n = std::min(chunk, f->size - f->rsize);
  if (n == 0) return true;
  size_t got =
      f->mode == FILE_MODE_WRITE ? std::fwrite(f->ptr, 1, n, f->fp) : std::fread(f->ptr, 1, n, f->fp);
  f->ptr += got;
  f->rsize += got;
  update_ratio(f);
  return got == n;
}

// Transfers chunks until the vertical-blank deadline of this frame.
bool access_file_slightly(File* f) {
  const u32 intvl = get_vblank_intvl();
  const u32 elapsed = get_vblank_elapsed();
  // Right at the blank the interval in progress has barely begun: keep a margin.
  const u32 deadline = elapsed > 1 ? intvl * (elapsed / intvl + 1) : u32(intvl * 0.9);
  do {
    if (!access_file_internal(f)) return false;
  } while (get_vblank_elapsed() < deadline);
  return true;
}

// One transfer step; *done when the whole file is in (or out).
bool transfer_step(File* f, bool* done, const char** why) {
  *done = false;
  if (f->is_adxf && f->mode == FILE_MODE_READ) {
    const i32 nsct = i32(f->size / ADXF_SCT_SIZE);
    if (f->adxf_step == 0) {
      if (ADXF_ReadNw(f->adxf, nsct, f->buffer) != nsct) {
        *why = "cannot read";
        return false;
      }
      f->adxf_step = 1;
    }
    i32 st = ADXF_GetStat(f->adxf);
    f->rsize = size_t(std::max(0, ADXF_GetNumReadSct(f->adxf))) * ADXF_SCT_SIZE;
    update_ratio(f);
    if (st == ADXF_STAT_ERROR || (st == ADXF_STAT_READEND && f->rsize < f->size)) {
      *why = "file ended early";
      return false;
    }
    *done = st == ADXF_STAT_READEND;
    return true;
  }
  if (!access_file_slightly(f)) {
    *why = f->mode == FILE_MODE_WRITE ? "cannot write" : "file ended early";
    return false;
  }
  *done = f->rsize >= f->size;
  return true;
}

void ctrl_file_internal(File* f) {
  const char* why = nullptr;
  bool done = false;
  switch (f->stat) {
    case FILE_STAT_REQUEST:
      f->stat = FILE_STAT_OPEN;
      f->retry = kOpenAttempts;
      [[fallthrough]];
    case FILE_STAT_OPEN:
      if (open_file_internal(f)) {
        f->stat = FILE_STAT_TRANSFER;
      } else if (f->retry == 0) {
        db_tracef("file open error\n");
        fail(f, "cannot open");
      } else {
        --f->retry;
      }
      return;
    case FILE_STAT_TRANSFER:
      if (!transfer_step(f, &done, &why)) {
        fail(f, why);
        return;
      }
      if (!done) return;
      f->stat = FILE_STAT_CALLBACK;
      [[fallthrough]];
    case FILE_STAT_CALLBACK:
      if (f->callback) {
        const u32 serial = f->serial;
        File* outer = g_stepping;
        g_stepping = f;
        bool again = f->callback(f->buffer, f->work);
        g_stepping = outer;
        if (f->orphan) {
          // Its handle was destroyed inside the callback.
          if (!f->queued) delete f;
          return;
        }
        // Reloaded, cancelled or closed from inside the callback.
        if (f->serial != serial || f->stat != FILE_STAT_CALLBACK) return;
        if (again) return;
      }
      f->stat = FILE_STAT_CLOSE;
      [[fallthrough]];
    case FILE_STAT_CLOSE:
      // Data still in the stream's buffer is written out by the close.
      if (!close_streams(f) && f->mode == FILE_MODE_WRITE) {
        fail(f, "cannot write");
        return;
      }
      f->release = true;
      f->stat = FILE_STAT_DONE;
      return;
    default:
      return;
  }
}

// Deletes a job whose handle is gone.
void delete_orphan(File* f) {
  withdraw(f);
  delete f;
}

void clear_queue() {
  std::vector<File*> list;
  list.swap(file_manager.list);
  for (File* f : list) {
    if (!f) continue;
    f->queued = false;
    if (f->orphan) delete_orphan(f);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// FileHandle

FileHandle::FileHandle() : handle(nullptr) {}

FileHandle::~FileHandle() { close(); }

int FileHandle::open(const char* name) {
  if (!handle) {
    handle = new (std::nothrow) File();
    if (!handle) return 0;
    handle->stat = FILE_STAT_IDLE;
    handle->mode = FILE_MODE_READ;
    handle->is_async = true;
  }
  std::snprintf(handle->fname, sizeof handle->fname, "%s", name ? name : "");
  return 1;
}

int FileHandle::close() {
  File* f = handle;
  if (!f) return 1;
  handle = nullptr;
  f->callback = nullptr;
  f->work = nullptr;
  if (f->queued && f->mode == FILE_MODE_WRITE && f->is_alloceted &&
      (f->stat == FILE_STAT_REQUEST || in_flight(f))) {
    // A save into a buffer of its own finishes without its handle.
    f->orphan = true;
    return 1;
  }
  withdraw(f);
  unqueue(f);
  if (f == g_stepping) {
    f->orphan = true;
    f->stat = FILE_STAT_IDLE;
  } else {
    delete f;
  }
  return 1;
}

void FileHandle::load() {
  File* f = handle;
  if (!f) return;
  withdraw(f);
  f->buffer = nullptr;
  f->size = 0;
  f->is_alloceted = false;
  reset_transfer(f);
  f->callback = nullptr;
  f->work = nullptr;
  f->mode = FILE_MODE_READ;
  f->is_async = true;
  f->is_adxf = true;
  f->stat = FILE_STAT_REQUEST;
  enqueue(f);
}

void FileHandle::load(const char* name) {
  if (!handle && !open(name)) return;
  load();
}

void* FileHandle::load_imm(const char* name) {
  if (!handle && !open(name)) return nullptr;
  File* f = handle;
  withdraw(f);
  unqueue(f);
  f->buffer = nullptr;
  f->size = 0;
  f->is_alloceted = false;
  reset_transfer(f);
  f->stat = FILE_STAT_REQUEST;
  f->mode = FILE_MODE_READ;
  f->is_async = false;
  f->is_adxf = false;
  // The caller sees the null; nothing waits on this job.
  if (!open_file_internal(f)) {
    fail(f, "cannot open", false);
    return nullptr;
  }
  f->stat = FILE_STAT_TRANSFER;
  if (!access_file_internal(f)) {
    fail(f, "file ended early", false);
    return nullptr;
  }
  file_manager.last_read_file_size = f->size;
  close_streams(f);
  f->release = true;
  f->stat = FILE_STAT_DONE;
  return f->buffer;
}

void FileHandle::save(void* buffer, size_t size) {
  File* f = handle;
  if (!f) return;
  // The job's own save buffer handed back to it stays the job's.
  const bool keep_own = f->mode == FILE_MODE_WRITE && f->is_alloceted && f->buffer == buffer;
  close_streams(f);
  if (!keep_own) {
    drop_own_buffer(f);
    f->is_alloceted = false;
  }
  f->buffer = buffer;
  f->size = size;
  reset_transfer(f);
  f->mode = FILE_MODE_WRITE;
  f->is_async = true;
  f->is_adxf = false;
  f->stat = FILE_STAT_REQUEST;
  enqueue(f);
}

void FileHandle::save(const char* name, void* buffer, size_t size) {
  if (!handle && !open(name)) return;
  save(buffer, size);
}

void* FileHandle::save(const char* name, size_t size) {
  if (!handle && !open(name)) return nullptr;
  void* p = alloc_buffer(size);
  if (!p) return nullptr;
  save(p, size);
  handle->is_alloceted = true;
  return p;
}

bool FileHandle::is_busy() const { return handle && handle->stat != FILE_STAT_DONE; }

bool FileHandle::is_failed() const { return handle && handle->stat == FILE_STAT_FAILED; }

int FileHandle::cancel() {
  File* f = handle;
  if (!f) return 0;
  // Stops a kit read before its buffer goes.
  close_streams(f);
  f->release = true;
  f->stat = FILE_STAT_IDLE;
  free();
  return 1;
}

int FileHandle::free() {
  File* f = handle;
  if (!f || f->mode != FILE_MODE_READ) return 0;
  if (in_flight(f) && f->buffer) {
    // Nothing may write into the buffer once it is gone: the job is withdrawn.
    close_streams(f);
    f->release = true;
    f->stat = FILE_STAT_IDLE;
  }
  mhFree(f->buffer);
  f->buffer = nullptr;
  f->ptr = nullptr;
  f->is_alloceted = false;
  return 1;
}

void* FileHandle::realloc(size_t size) {
  File* f = handle;
  if (!f || f->mode != FILE_MODE_READ || !f->buffer || in_flight(f)) return nullptr;
  // Never to 0 bytes: that would free the block and leave the job pointing at it.
  void* p = mhRealloc(f->buffer, size ? size : 1);
  if (!p) return nullptr;
  f->buffer = p;
  f->ptr = static_cast<char*>(p) + std::min(f->rsize, size);
  f->size = size;
  return p;
}

void* FileHandle::buffer() const { return handle ? handle->buffer : nullptr; }

size_t FileHandle::size() const { return handle ? handle->size : 0; }

void FileHandle::set_cb(FileCB cb, void* work) {
  if (!handle) return;
  handle->callback = cb;
  handle->work = work;
}

// ---------------------------------------------------------------------------
// File manager

void init_file_manager() {
  clear_queue();
  file_manager.flag = 0;
  file_manager.opened = 0;
  file_manager.readings = 0;
  file_manager.counter = 0;
  file_manager.last_read_file_size = 0;
}

void ctrl_file_manager(void*) {
  auto& list = file_manager.list;
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    File* f = list[i];
    if (!f) continue;
    // A detached save that failed has nobody left to look at it.
    if (f->release || (f->orphan && f->stat == FILE_STAT_FAILED)) {
      f->queued = false;
      f->release = false;
      if (f->orphan) delete_orphan(f);
      continue;
    }
    f->release = false;
    list[out++] = f;
  }
  list.resize(out);
}

void dest_file_manager(void*) { clear_queue(); }

void disp_file_manager(void*) {}

void entry_task_file_manager() {
  THD t = open_task(TID_FILE, 0, TASK_PRIO_15);
  if (!t) return;
  set_task_work(t, &file_manager);
  set_task_func(t, nullptr, ctrl_file_manager, dest_file_manager, disp_file_manager);
  ignore_task_pause(t, true);
}

void execute_file_process() {
  // Jobs queued by a callback are stepped in the same pass.
  for (size_t i = 0; i < file_manager.list.size(); ++i) {
    File* f = file_manager.list[i];
    if (f) ctrl_file_internal(f);
  }
}

int get_file_queue_count() {
  int n = 0;
  for (File* f : file_manager.list)
    if (f) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Free functions

void* read_file(const char* name) {
  FileHandle fh;
  return fh.load_imm(name);
}

void free_file(void* p) {
  if (p) mhFree(p);
}

void* read_file_block(const char* name, void* buf, size_t size, size_t offset) {
  if (!name) return nullptr;
  FILE* fp = std::fopen(name, "rb");
  if (!fp) return nullptr;
  size_t length = 0;
  if (!stream_length(fp, &length) || offset >= length || (buf && size == 0)) {
    std::fclose(fp);
    return nullptr;
  }
  // Size 0 asks for the rest of the file (the whole file from offset 0).
  size_t count = length - offset;
  if (size) count = std::min(count, size);
  void* out = buf ? buf : alloc_buffer(count);
  if (!out) {
    std::fclose(fp);
    return nullptr;
  }
  // offset < length, which came from ftell, so it fits a long.
  bool ok = std::fseek(fp, long(offset), SEEK_SET) == 0 && std::fread(out, count, 1, fp) == 1;
  std::fclose(fp);
  if (!ok) {
    if (!buf) mhFree(out);
    return nullptr;
  }
  return out;
}

size_t get_last_file_size() { return file_manager.last_read_file_size; }

bool is_file_exist(const char* name) {
  if (!name) return false;
  FILE* fp = std::fopen(name, "rb");
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

void* save_file_async(const char* name, size_t size) {
  FileHandle fh;
  fh.open(name);
  return fh.save(name, size);
}
