/*
 * Reads files in sectors on a background thread while the caller polls for progress. ADXF_ReadNw
 * fixes the range, marks the handle as reading and starts one thread, which fills the caller's
 * buffer chunk by chunk and ends by storing a final state. The two threads communicate through the
 * handle's atomics: stat and nread flow to the caller, stop flows to the reader. A finished thread
 * stays joinable until the next read or the close joins it.
 */
#include "platform/adxf.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

struct ADXF_OBJ {
  int fd = -1;
  int64_t fsize = 0;
  int32_t fsize_sct = 0;
  int32_t pos_sct = 0;  // next sector to read; main thread only
  std::thread reader;
  std::atomic<int32_t> stat{ADXF_STAT_STOP};
  std::atomic<int32_t> nread{0};
  std::atomic<bool> stop{false};
};

namespace {

constexpr int32_t kDefaultChunk = 32;
std::atomic<int32_t> g_chunk{kDefaultChunk};
std::atomic<uint32_t> g_pause_us{0};
std::atomic<int32_t> g_readers{0};  // reader threads not yet finished

// Sleeps up to `us`, waking early when asked to stop.
void pause_reader(ADXF a, uint32_t us) {
  while (us > 0 && !a->stop.load()) {
    // Steps of at most 500 microseconds keep a close from waiting out a long pause.
    uint32_t step = std::min<uint32_t>(us, 500);
    timespec ts{0, long(step) * 1000};
    nanosleep(&ts, nullptr);
    us -= step;
  }
}

// Reads exactly `len` bytes at `off`; false when the file ends first or fails.
bool read_fully(int fd, uint8_t* dst, size_t len, int64_t off) {
  while (len > 0) {
    // pread takes its own offset, so the descriptor's file position is never involved. A signal
    // restarts the call; a return of 0 means the file ended early.
    ssize_t n = pread(fd, dst, len, off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dst += n;
    len -= size_t(n);
    off += n;
  }
  return true;
}

// Runs on the reader thread. The stop request is checked once per chunk, so a read stops between
// chunks, not inside one.
void read_sectors(ADXF a, int32_t first, int32_t nsct, uint8_t* buf, int32_t chunk, uint32_t pause_us) {
  const int64_t start = int64_t(first) * ADXF_SCT_SIZE;
  int32_t done = 0;
  while (done < nsct) {
    if (a->stop.load()) {
      a->stat.store(ADXF_STAT_STOP);
      return;
    }
    int32_t n = std::min(chunk, nsct - done);
    int64_t off = start + int64_t(done) * ADXF_SCT_SIZE;
    size_t want = size_t(n) * ADXF_SCT_SIZE;
    // Bytes this chunk can take from the file; the rest is zeroed. A 3000-byte file read as two
    // sectors gets 3000 bytes and 1096 zeros.
    size_t from_file = size_t(std::clamp<int64_t>(a->fsize - off, 0, int64_t(want)));
    uint8_t* dst = buf + size_t(done) * ADXF_SCT_SIZE;
    if (!read_fully(a->fd, dst, from_file, off)) {
      a->stat.store(ADXF_STAT_ERROR);
      return;
    }
    std::memset(dst + from_file, 0, want - from_file);
    done += n;
    // Published only after the data and zeros are in place, so a poller may use every sector it
    // counts.
    a->nread.store(done);
    if (done < nsct && pause_us) pause_reader(a, pause_us);
  }
  a->stat.store(ADXF_STAT_READEND);
}

void run_reader(ADXF a, int32_t first, int32_t nsct, uint8_t* buf, int32_t chunk, uint32_t pause_us) {
  read_sectors(a, first, nsct, buf, chunk, pause_us);
  g_readers.fetch_sub(1);
}

// Stops a read in flight (if any) and waits for the reader to leave.
void join_reader(ADXF a) {
  if (!a->reader.joinable()) return;
  a->stop.store(true);
  a->reader.join();
  // Cleared only after the join; otherwise the next read would stop at once.
  a->stop.store(false);
}

}  // namespace

ADXF ADXF_Open(const char* path) {
  if (!path) return nullptr;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Besides refusing anything but regular files, this makes sure the sector count fits 32 bits.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (int64_t(st.st_size) + ADXF_SCT_SIZE - 1) / ADXF_SCT_SIZE > INT32_MAX) {
    close(fd);
    return nullptr;
  }
  ADXF a = new (std::nothrow) ADXF_OBJ;
  if (!a) {
    close(fd);
    return nullptr;
  }
  a->fd = fd;
  a->fsize = int64_t(st.st_size);
  a->fsize_sct = int32_t((a->fsize + ADXF_SCT_SIZE - 1) / ADXF_SCT_SIZE);
  return a;
}

void ADXF_Close(ADXF adxf) {
  if (!adxf) return;
  // Must come first: the reader uses both the descriptor and the object.
  join_reader(adxf);
  close(adxf->fd);
  delete adxf;
}

int32_t ADXF_GetFsizeSct(ADXF adxf) { return adxf ? adxf->fsize_sct : -1; }

int32_t ADXF_ReadNw(ADXF adxf, int32_t nsct, void* buf) {
  if (!adxf || nsct < 0 || (!buf && nsct > 0)) return -1;
  if (adxf->stat.load() == ADXF_STAT_READING) return -1;
  // The previous thread may have finished but still be joinable, and assigning over a joinable
  // std::thread terminates the program.
  join_reader(adxf);
  nsct = std::min(nsct, std::max(0, adxf->fsize_sct - adxf->pos_sct));
  adxf->nread.store(0);
  if (nsct == 0) {
    adxf->stat.store(ADXF_STAT_READEND);
    return 0;
  }
  // Pacing is copied here, so a later adxf_set_pacing affects only reads started after it.
  int32_t chunk = g_chunk.load();
  uint32_t pause_us = g_pause_us.load();
  // Set before the thread starts; afterwards it could overwrite the final state of a quick read.
  // The reader count is raised early for the same reason.
  adxf->stat.store(ADXF_STAT_READING);
  g_readers.fetch_add(1);
  try {
    adxf->reader =
        std::thread(run_reader, adxf, adxf->pos_sct, nsct, static_cast<uint8_t*>(buf), chunk, pause_us);
  } catch (const std::system_error&) {
    // No thread exists to lower the count, so it is undone here, and the position stays where it
    // was.
    g_readers.fetch_sub(1);
    adxf->stat.store(ADXF_STAT_ERROR);
    return -1;
  }
  // The position advances once the read starts, whether or not it later succeeds.
  adxf->pos_sct += nsct;
  return nsct;
}

int32_t ADXF_GetStat(ADXF adxf) { return adxf ? adxf->stat.load() : int32_t(ADXF_STAT_ERROR); }

int32_t ADXF_GetNumReadSct(ADXF adxf) { return adxf ? adxf->nread.load() : -1; }

namespace platform {

void adxf_set_pacing(int32_t sectors_per_chunk, uint32_t pause_us) {
  g_chunk.store(sectors_per_chunk > 0 ? sectors_per_chunk : kDefaultChunk);
  g_pause_us.store(pause_us);
}

int32_t adxf_reader_count() { return g_readers.load(); }

}  // namespace platform
