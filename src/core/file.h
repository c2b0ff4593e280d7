// File manager and queued file jobs.
//
// Buffers: a read job's buffer belongs to the job while it is being filled
// (the job frees it when it fails, is cancelled, reloaded or destroyed before
// the data is complete); once the data is complete it is the caller's, who
// frees it with free() / free_file() (or cancel()). A buffer the job allocated
// for a save belongs to the job. A caller's buffer given to save() is never
// freed here.
#pragma once
#include <cstdio>
#include <vector>

#include "core/types.h"

// The stream reader behind streamed jobs; its header stays with file.cpp.
struct ADXF_OBJ;

typedef bool (*FileCB)(void* buffer, void* work);

// Job states.
enum : i32 {
  FILE_STAT_IDLE = 0,
  FILE_STAT_REQUEST = 1,
  FILE_STAT_OPEN = 2,
  FILE_STAT_TRANSFER = 3,
  FILE_STAT_CALLBACK = 4,
  FILE_STAT_DONE = 5,
  FILE_STAT_CLOSE = 7,
  FILE_STAT_FAILED = 10,
};

enum : i32 { FILE_MODE_READ = 0, FILE_MODE_WRITE = 1 };

struct File {
  i32 stat;
  i32 mode;
  bool is_async;
  bool is_alloceted;
  bool is_adxf;
  bool release;
  char fname[128];
  void* buffer;
  size_t size;
  void* gz_buffer;
  FILE* fp;
  char* ptr;
  size_t rsize;
  ADXF_OBJ* adxf;
  i32 adxf_step;
  FileCB callback;
  void* work;
  float ratio;
  i32 retry;
  // Queue bookkeeping.
  bool queued;  // holds a slot in the queue
  bool orphan;  // its handle is gone; the queue deletes it when it leaves
  u32 serial;   // bumped on every reset, so a step notices a reload from a callback
};

class FileHandle {
 public:
  FileHandle();
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int open(const char* name);
  int close();
  void load();
  void load(const char* name);
  void* load_imm(const char* name);
  void save(void* buffer, size_t size);
  void save(const char* name, void* buffer, size_t size);
  void* save(const char* name, size_t size);
  bool is_busy() const;
  // The job ended in failure (missing file, short read, no memory, write
  // error). Loaders stop waiting on this; is_busy() stays true.
  bool is_failed() const;
  int cancel();
  int free();
  void* realloc(size_t size);
  void* buffer() const;
  size_t size() const;
  void set_cb(FileCB cb, void* work);

  File* handle;
};

struct FileManager {
  u32 flag;
  i32 opened;
  i32 readings;
  i32 counter;
  std::vector<File*> list;  // request order; null marks a slot left by a detached job
  size_t last_read_file_size;
};

void init_file_manager();
void entry_task_file_manager();
void execute_file_process();
// The file-manager task's functions.
void ctrl_file_manager(void* work);
void dest_file_manager(void* work);
void disp_file_manager(void* work);
// Jobs in the queue (tests and the debug overlay).
int get_file_queue_count();

void* read_file(const char* name);
void free_file(void* p);
void* read_file_block(const char* name, void* buf, size_t size, size_t offset);
size_t get_last_file_size();
bool is_file_exist(const char* name);
void* save_file_async(const char* name, size_t size);
