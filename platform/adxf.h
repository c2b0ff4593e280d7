// Stand-in for the stream kit's file reader.
//
// Files are read in whole 2,048-byte sectors. A read is started with
// ADXF_ReadNw and runs on a reader thread of its own; the caller polls
// ADXF_GetStat / ADXF_GetNumReadSct from the main thread. The part of the last
// sector past the end of the file reads as zeros.
//
// Buffer ownership: from ADXF_ReadNw until the read has ended (or the handle
// is closed), the reader may write into the caller's buffer. ADXF_Close stops
// a read in flight and returns only when the reader no longer touches it, so
// the buffer may be freed right after ADXF_Close.
#pragma once
#include <cstdint>

struct ADXF_OBJ;
typedef ADXF_OBJ* ADXF;

enum : int32_t { ADXF_SCT_SIZE = 2048 };

// Read states reported by ADXF_GetStat.
enum : int32_t {
  ADXF_STAT_STOP = 1,     // open, no read started
  ADXF_STAT_READING = 2,  // a read is in flight
  ADXF_STAT_READEND = 3,  // the requested sectors are in the buffer
  ADXF_STAT_ERROR = 4,    // the file ended early or could not be read
};

// Opens a regular file for reading; null on failure.
ADXF ADXF_Open(const char* path);
// Stops any read in flight, then closes. Null is ignored.
void ADXF_Close(ADXF adxf);
// File size in sectors (rounded up); -1 for null.
int32_t ADXF_GetFsizeSct(ADXF adxf);
// Starts reading `nsct` sectors at the current position into `buf`, which must
// hold nsct * ADXF_SCT_SIZE bytes. Reads past the end of the file are cut to
// the file. Returns the sectors that will be read, or -1 (null handle, null
// buffer, negative count, or a read already in flight).
int32_t ADXF_ReadNw(ADXF adxf, int32_t nsct, void* buf);
// Current read state; ADXF_STAT_ERROR for null.
int32_t ADXF_GetStat(ADXF adxf);
// Sectors of the current read already in the buffer; -1 for null.
int32_t ADXF_GetNumReadSct(ADXF adxf);

namespace platform {

// Paces the reader (tests): it reads `sectors_per_chunk` sectors at a time
// and pauses `pause_us` between chunks. (0, 0) restores the default pace.
void adxf_set_pacing(int32_t sectors_per_chunk, uint32_t pause_us);
// Reader threads still running (tests: a closed handle leaves none).
int32_t adxf_reader_count();

}  // namespace platform
