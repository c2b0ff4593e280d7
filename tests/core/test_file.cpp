/*
 * Drives file jobs through FileHandle one frame at a time: a load or save enters a queue, advances
 * as frame() runs the main loop, and is then checked for its state, buffer, size and callback.
 * Time comes from an injected clock that moves when it is read, so the work that fits in a frame
 * does not hang on real speed. FileJobs builds and tears down the shared clock, task, system and
 * file manager state around each test. QueuedJobs adds slow pacing, so jobs can be destroyed,
 * cancelled or reloaded in the middle of a read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/fake_clock.h"
#include "platform/adxf.h"
#include "platform/clock.h"

namespace {

// Injected clock: every read advances it by g_step microseconds.
u64& g_now = fixtures::fake_now();
u64& g_step = fixtures::fake_step();
const auto test_clock = fixtures::fake_clock;

// i * 13 alone repeats every 256 bytes, so i >> 9 is added to make neighbouring 512-byte blocks
// differ; a sector read to the wrong place then shows up. With seed 3, byte 0 is 3 and byte 512 is
// 4.
std::vector<uint8_t> pattern(size_t n, uint8_t seed = 3) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13 + (i >> 9));
  return v;
}

// Rounds up to whole 2048-byte sectors: 0 stays 0, 2048 stays 2048 and 2049 becomes 4096.
size_t round_sectors(size_t n) { return (n + 2047) / 2048 * 2048; }

// Records the calls of a completion callback; answers `more` true ones first.
struct CbLog {
  int calls = 0;
  int more = 0;
  void* seen = nullptr;
  std::function<void()> inside;
};
// The count goes up before `inside` runs, so `inside` can tell the first call from later ones.
// `inside` may delete the FileHandle, so only the log is touched afterwards. With more = 3, calls
// 1 to 3 answer true and the fourth answers false.
bool log_cb(void* buffer, void* work) {
  CbLog* log = static_cast<CbLog*>(work);
  ++log->calls;
  log->seen = buffer;
  if (log->inside) log->inside();
  return log->calls <= log->more;
}

class FileJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("file");
    ASSERT_FALSE(dir_.empty());
    g_now = 1000000;
    g_step = 20;
    // The clock goes in before init_system_work(), which takes the current reading as the last
    // blank.
    platform::set_clock(test_clock);
    platform::adxf_set_pacing(0, 0);
    init_pause();
    init_task(nullptr, nullptr);
    init_system_work();
    init_file_manager();
    entry_task_file_manager();
  }
  void TearDown() override {
    dest_task();
    init_file_manager();
    dest_system_work();
    // The clock and the pacing outlive the fixture object, so both are put back for whatever test
    // runs next.
    platform::set_clock(nullptr);
    platform::adxf_set_pacing(0, 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }

  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string put(const char* name, const std::vector<uint8_t>& data) {
    std::string p = path(name);
    // An empty vector has no data pointer to hand to the writer.
    static const uint8_t none = 0;
    EXPECT_TRUE(fixtures::write_file(p, data.empty() ? &none : data.data(), data.size()));
    return p;
  }

  // One frame step; remembers how far into the frame the file work ended.
  void frame() {
    main_loop_process();
    end_elapsed_ = get_vblank_elapsed();
    ++frames_;
  }
  // Frames until `done` holds; the kit reads on its own thread, so a little
  // real time passes between frames.
  bool frames_until(const std::function<bool()>& done, int max_frames = 5000) {
    // `done` is asked once before each frame and once more after the last, so a predicate that
    // counts states sees each frame once. A failed job stays busy: waiting for !is_busy() alone on
    // such a job uses up max_frames and returns false.
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      frame();
      if (end_elapsed_ > max_end_elapsed_) max_end_elapsed_ = end_elapsed_;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return done();
  }

  std::string dir_;
  u32 end_elapsed_ = 0;
  u32 max_end_elapsed_ = 0;
  int frames_ = 0;
};

TEST_F(FileJobs, QueuedLoadCompletesOverFramesWithinTheDeadline) {
  const auto data = pattern(40 * 2048 + 77);
  std::string p = put("fixture.bin", data);
  platform::adxf_set_pacing(2, 500);
  FileHandle fh;
  CbLog log;
  fh.load(p.c_str());
  // load() clears the callback, so set_cb() has to come after it.
  fh.set_cb(log_cb, &log);
  EXPECT_TRUE(fh.is_busy());
  float last_ratio = 0.0f;
  int transfer_frames = 0;
  ASSERT_TRUE(frames_until([&] {
    if (fh.handle->stat == FILE_STAT_TRANSFER) {
      ++transfer_frames;
      EXPECT_GE(fh.handle->ratio, last_ratio);
      last_ratio = fh.handle->ratio;
    }
    return !fh.is_busy();
  }));
  EXPECT_GT(transfer_frames, 1);
  EXPECT_LT(max_end_elapsed_, get_vblank_intvl());
  EXPECT_FALSE(fh.is_failed());
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.seen, fh.buffer());
  // A queued load reports whole sectors: 81997 bytes become 41 sectors, 83968 bytes. The 1971
  // bytes after the file's own data must read as zero.
  ASSERT_EQ(fh.size(), round_sectors(data.size()));
  EXPECT_FLOAT_EQ(fh.handle->ratio, 1.0f);
  const uint8_t* b = static_cast<const uint8_t*>(fh.buffer());
  EXPECT_EQ(std::memcmp(b, data.data(), data.size()), 0);
  for (size_t i = data.size(); i < fh.size(); ++i) ASSERT_EQ(b[i], 0);
  // Released when done, out of the queue at the next control pass.
  EXPECT_EQ(get_file_queue_count(), 1);
  frame();
  EXPECT_EQ(get_file_queue_count(), 0);
  EXPECT_EQ(fh.free(), 1);
  EXPECT_EQ(fh.buffer(), nullptr);
}

TEST_F(FileJobs, KitJobSizeIsTheLengthRoundedToSectors) {
  // The lengths sit on both sides of the sector edges, plus the empty file: 2047 and 2048 give one
  // sector, 2049 gives two, 5000 gives three (6144 bytes).
  for (size_t len : {size_t(0), size_t(1), size_t(2047), size_t(2048), size_t(2049), size_t(5000)}) {
    std::string p = put("r.bin", pattern(len));
    FileHandle fh;
    fh.load(p.c_str());
    ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); })) << len;
    EXPECT_EQ(fh.size(), round_sectors(len)) << len;
    if (len) {
      EXPECT_EQ(std::memcmp(fh.buffer(), pattern(len).data(), len), 0) << len;
    }
    fh.free();
  }
}

TEST_F(FileJobs, MissingFileFailsVisiblyAfterFourAttempts) {
  std::string p = path("missing.bin");
  FileHandle fh;
  fh.load(p.c_str());
  testing::internal::CaptureStderr();
  // The first three failed opens leave the job in the open state to try again in the next frame;
  // the fourth frame turns it into a failure and prints the file name.
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(fh.handle->stat, FILE_STAT_OPEN) << i;
    EXPECT_FALSE(fh.is_failed());
  }
  frame();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fh.handle->stat, FILE_STAT_FAILED);
  EXPECT_TRUE(fh.is_failed());
  EXPECT_TRUE(fh.is_busy());
  EXPECT_NE(err.find(p), std::string::npos) << err;
  EXPECT_EQ(fh.buffer(), nullptr);
  // Stays failed and queued, doing nothing.
  frame();
  frame();
  EXPECT_TRUE(fh.is_failed());
  EXPECT_EQ(get_file_queue_count(), 1);
  // Cancelling takes it out of the queue; it still counts as busy.
  EXPECT_EQ(fh.cancel(), 1);
  EXPECT_EQ(fh.handle->stat, FILE_STAT_IDLE);
  EXPECT_TRUE(fh.is_busy());
  EXPECT_FALSE(fh.is_failed());
  frame();
  EXPECT_EQ(get_file_queue_count(), 0);
  fh.close();
  // Only close() ends the busy state here; cancel() left it set although the job was already idle
  // and out of the queue.
  EXPECT_FALSE(fh.is_busy());
  EXPECT_FALSE(fh.is_failed());
}

TEST_F(FileJobs, AFileThatEndsEarlyFailsTheJob) {
  std::string p = put("short.bin", pattern(8 * 2048));
  FileHandle fh;
  CbLog log;
  fh.load(p.c_str());
  fh.set_cb(log_cb, &log);
  frame();  // opened: the size is known, the read starts next frame
  ASSERT_EQ(fh.handle->stat, FILE_STAT_TRANSFER);
  // The job has already taken its size of 8 sectors from the open, so cutting the file to 6145
  // bytes now makes the read run dry. Cutting it before the first frame would just load a shorter
  // file.
  ASSERT_EQ(truncate(p.c_str(), 3 * 2048 + 1), 0);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(frames_until([&] { return fh.handle->stat != FILE_STAT_TRANSFER; }));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fh.is_failed());
  EXPECT_EQ(log.calls, 0);
  EXPECT_EQ(fh.buffer(), nullptr);
  EXPECT_NE(err.find(p), std::string::npos) << err;
}

TEST_F(FileJobs, CallbackAskingForMoreFramesIsCalledAgain) {
  std::string p = put("cb.bin", pattern(3000));
  FileHandle fh;
  CbLog log;
  log.more = 3;
  fh.load(p.c_str());
  fh.set_cb(log_cb, &log);
  // The frame that ends the transfer also makes the first callback call, so calls is already 1
  // when this state is first seen. The !is_busy() part stops the wait early if the job finishes
  // without staying in the callback state.
  ASSERT_TRUE(frames_until([&] { return fh.handle->stat == FILE_STAT_CALLBACK || !fh.is_busy(); }));
  ASSERT_EQ(log.calls, 1);
  // Each frame makes one more call while the answer is true. Call 4 answers false and ends the
  // job, and the extra frame below shows that no fifth call follows.
  for (int expected = 2; expected <= 4; ++expected) {
    EXPECT_TRUE(fh.is_busy());
    frame();
    EXPECT_EQ(log.calls, expected);
  }
  EXPECT_FALSE(fh.is_busy());
  frame();
  EXPECT_EQ(log.calls, 4);
  fh.free();
}

TEST_F(FileJobs, LoadWithANameKeepsTheNameOfAnExistingJob) {
  put("a.bin", pattern(100, 1));
  put("b.bin", pattern(100, 2));
  FileHandle fh;
  fh.open(path("a.bin").c_str());
  // open() has already created the job with a.bin as its name, so the name given here is ignored.
  // The two seeds make the contents differ from the first byte.
  fh.load(path("b.bin").c_str());
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  EXPECT_EQ(std::memcmp(fh.buffer(), pattern(100, 1).data(), 100), 0);
  fh.free();

  FileHandle longname;
  longname.open(std::string(200, 'x').c_str());
  // The stored name is cut to 127 characters.
  EXPECT_EQ(std::string(longname.handle->fname), std::string(127, 'x'));
}

TEST_F(FileJobs, CancelFreesAReadBufferOnceAndLeavesACallersSaveBuffer) {
  std::string p = put("c.bin", pattern(500));
  FileHandle rd;
  rd.load(p.c_str());
  ASSERT_TRUE(frames_until([&] { return !rd.is_busy(); }));
  ASSERT_NE(rd.buffer(), nullptr);
  EXPECT_EQ(rd.cancel(), 1);
  EXPECT_EQ(rd.buffer(), nullptr);
  EXPECT_EQ(rd.free(), 1);  // nothing left to free twice

  std::vector<uint8_t> mine = pattern(700);
  FileHandle wr;
  wr.save(path("w.bin").c_str(), mine.data(), mine.size());
  ASSERT_TRUE(frames_until([&] { return !wr.is_busy(); }));
  EXPECT_EQ(wr.cancel(), 1);
  // The job does not own a buffer handed to save(), so cancel() leaves the pointer in place and
  // free() answers 0. For the read job above, free() answers 1 even after cancel() has released
  // the buffer.
  EXPECT_EQ(wr.buffer(), mine.data());
  EXPECT_EQ(wr.free(), 0);
  EXPECT_EQ(fixtures::read_file(path("w.bin")), mine);

  FileHandle none;
  EXPECT_EQ(none.cancel(), 0);
  EXPECT_EQ(none.free(), 0);
  EXPECT_EQ(none.realloc(10), nullptr);
}

TEST_F(FileJobs, SaveWritesOverFramesWithinTheDeadline) {
  // A chunk of 256 bytes costs one clock read, so 200000 bytes take 782 chunks and about 39100 us
  // at this step. That is too long for one frame, which the transfer_frames check relies on.
  g_step = 50;
  const auto data = pattern(200000);
  FileHandle fh;
  fh.save(path("save.bin").c_str(), const_cast<uint8_t*>(data.data()), data.size());
  int transfer_frames = 0;
  ASSERT_TRUE(frames_until([&] {
    if (fh.handle->stat == FILE_STAT_TRANSFER) ++transfer_frames;
    return !fh.is_busy();
  }));
  EXPECT_GT(transfer_frames, 1);
  EXPECT_FALSE(fh.is_failed());
  // The transfer ends on the first clock read at or past the deadline.
  EXPECT_LE(max_end_elapsed_, get_vblank_intvl() + 10 * g_step);
  EXPECT_EQ(fixtures::read_file(path("save.bin")), data);
}

TEST_F(FileJobs, SaveIntoAJobBufferAndSaveFileAsync) {
  FileHandle fh;
  const auto data = pattern(3000);
  // Without a caller's buffer, save() allocates one and returns it. The data must be copied in
  // before the next frame, because writing starts only when frames run.
  void* p = fh.save(path("own.bin").c_str(), data.size());
  ASSERT_NE(p, nullptr);
  std::memcpy(p, data.data(), data.size());
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  EXPECT_EQ(fixtures::read_file(path("own.bin")), data);

  // The temporary handle is gone at once; the save still happens.
  void* q = save_file_async(path("async.bin").c_str(), data.size());
  ASSERT_NE(q, nullptr);
  std::memcpy(q, data.data(), data.size());
  // The second entry is the finished own.bin job, which stays queued until the next control pass.
  EXPECT_EQ(get_file_queue_count(), 2);
  // No handle is left to ask about this save, so an empty queue is the sign that it has ended.
  ASSERT_TRUE(frames_until([&] { return get_file_queue_count() == 0; }));
  EXPECT_EQ(fixtures::read_file(path("async.bin")), data);

  // An empty save makes an empty file.
  FileHandle empty;
  empty.save(path("empty.bin").c_str(), nullptr, 0);
  ASSERT_TRUE(frames_until([&] { return !empty.is_busy(); }));
  EXPECT_FALSE(empty.is_failed());
  EXPECT_TRUE(is_file_exist(path("empty.bin").c_str()));
  EXPECT_TRUE(fixtures::read_file(path("empty.bin")).empty());
}

TEST_F(FileJobs, SaveFailuresFailTheJob) {
  const auto data = pattern(1000);
  std::string victim = put("victim.bin", pattern(10, 9));
  ASSERT_EQ(symlink(victim.c_str(), path("link.bin").c_str()), 0);
  // Three ways to fail: a symbolic link as the target, a device whose writes report no space left,
  // and a folder that does not exist.
  struct Case {
    std::string name;
  } cases[] = {{path("link.bin")}, {"/dev/full"}, {path("nodir/x.bin")}};
  for (const Case& c : cases) {
    FileHandle fh;
    fh.save(c.name.c_str(), const_cast<uint8_t*>(data.data()), data.size());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(frames_until([&] { return fh.is_failed() || !fh.is_busy(); })) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fh.is_failed()) << c.name;
    EXPECT_NE(err.find(c.name), std::string::npos) << err;
  }
  // The save must refuse the link and not write through it, so the linked file keeps its ten
  // bytes.
  EXPECT_EQ(fixtures::read_file(victim), pattern(10, 9));
}

TEST_F(FileJobs, ImmediateLoad) {
  const auto data = pattern(12345);
  std::string p = put("imm.bin", data);
  FileHandle fh;
  void* b = fh.load_imm(p.c_str());
  ASSERT_NE(b, nullptr);
  // An immediate load reports the exact length, 12345, where a queued load of the same file would
  // report 14336. It also bypasses the queue, so no frame is needed.
  EXPECT_EQ(fh.size(), data.size());
  EXPECT_EQ(get_last_file_size(), data.size());
  EXPECT_EQ(std::memcmp(b, data.data(), data.size()), 0);
  EXPECT_FALSE(fh.is_busy());
  EXPECT_EQ(get_file_queue_count(), 0);
  fh.free();

  void* r = read_file(p.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, data.data(), data.size()), 0);
  free_file(r);
  free_file(nullptr);

  std::string e = put("empty.bin", {});
  void* z = read_file(e.c_str());
  // An empty file still gives a non-null pointer, which tells it apart from a missing file; the
  // length has to come from get_last_file_size().
  EXPECT_NE(z, nullptr);
  EXPECT_EQ(get_last_file_size(), 0u);
  free_file(z);

  EXPECT_EQ(read_file(path("missing.bin").c_str()), nullptr);
  FileHandle miss;
  EXPECT_EQ(miss.load_imm(path("missing.bin").c_str()), nullptr);
  EXPECT_TRUE(miss.is_failed());
}

TEST_F(FileJobs, FileExists) {
  put("here.bin", pattern(4));
  EXPECT_TRUE(is_file_exist(path("here.bin").c_str()));
  EXPECT_FALSE(is_file_exist(path("gone.bin").c_str()));
  EXPECT_FALSE(is_file_exist(nullptr));
}

TEST_F(FileJobs, ReadFileBlock) {
  const auto data = pattern(64);
  std::string p = put("blk.bin", data);
  // `from` and `count` name the slice of the file expected back. Size 0 means "up to the end" when
  // the function allocates, but "no room" when the caller passes a buffer.
  struct Case {
    bool own;
    size_t size, offset;
    bool ok;
    size_t from, count;
  } cases[] = {
      {false, 0, 0, true, 0, 64},     // the whole file
      {false, 4, 2, true, 2, 4},      // a block inside
      {false, 100, 60, true, 60, 4},  // cut at the end
      {false, 0, 10, true, 10, 54},   // the rest from the offset
      {false, 0, 64, false, 0, 0},    // at the end
      {false, 8, 1000, false, 0, 0},  // past the end
      {true, 3, 5, true, 5, 3},       // never more than asked into a caller's buffer
      {true, 100, 0, true, 0, 64},   {true, 0, 0, false, 0, 0},  // no room in the caller's buffer
      {true, 16, 64, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "own " << c.own << " size " << c.size << " offset " << c.offset);
    // The buffer is larger than the biggest size asked for, 100, and filled with a marker byte, so
    // a write past the block, or one made by a failing call, is noticed.
    std::vector<uint8_t> mine(128, 0xEE);
    void* r = read_file_block(p.c_str(), c.own ? mine.data() : nullptr, c.size, c.offset);
    if (!c.ok) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(mine, std::vector<uint8_t>(128, 0xEE));
      continue;
    }
    ASSERT_NE(r, nullptr);
    if (c.own) {
      EXPECT_EQ(r, mine.data());
    }
    EXPECT_EQ(std::memcmp(r, data.data() + c.from, c.count), 0);
    if (c.own) {
      for (size_t i = c.count; i < mine.size(); ++i) ASSERT_EQ(mine[i], 0xEE) << i;
    } else {
      free_file(r);
    }
  }
  EXPECT_EQ(read_file_block(path("missing.bin").c_str(), nullptr, 0, 0), nullptr);
}

TEST_F(FileJobs, DeadlineIsTheEndOfTheIntervalInProgress) {
  // One step of a long save, started at a chosen point of the frame, with a
  // clock that moves 100 us per read: the chunks written tell the deadline.
  struct Case {
    // From 5000 us, 117 chunks at 100 us each end near 16700 us; from 20000 us, 134 chunks end
    // near 33400 us. A late start therefore gets the rest of the second interval, not a full
    // interval of its own. The 4096 chunks of data never run out.
    u32 start;
    size_t chunks;
  } cases[] = {{0, 150}, {1, 150}, {2, 167}, {5000, 117}, {20000, 134}};
  const auto data = pattern(1 << 20);
  for (const Case& c : cases) {
    FileHandle fh;
    fh.save(path("dl.bin").c_str(), const_cast<uint8_t*>(data.data()), data.size());
    execute_file_process();  // opens
    ASSERT_EQ(fh.handle->stat, FILE_STAT_TRANSFER);
    // With the step at 0, reading the clock does not move it, so the blank is set at exactly g_now
    // and c.start is the true distance from it.
    g_step = 0;
    init_system_work();  // the blank is now
    g_now += c.start;
    g_step = 100;
    execute_file_process();
    EXPECT_EQ(fh.handle->rsize, c.chunks * 256) << c.start;
    fh.cancel();
    g_step = 20;
  }
}

TEST_F(FileJobs, ReallocKeepsTheData) {
  std::string p = put("ra.bin", pattern(5000));
  FileHandle fh;
  fh.load(p.c_str());
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  void* q = fh.realloc(100);
  ASSERT_NE(q, nullptr);
  // Shrinking replaces the sector-rounded size of 6144 with the new one and keeps the leading
  // bytes. Once the buffer has been freed, realloc() has nothing to resize and returns null.
  EXPECT_EQ(fh.size(), 100u);
  EXPECT_EQ(fh.buffer(), q);
  EXPECT_EQ(std::memcmp(q, pattern(5000).data(), 100), 0);
  fh.free();
  EXPECT_EQ(fh.realloc(10), nullptr);
}

// Destroying, reloading and cancelling jobs that are still queued. ASan
// guards these: nothing may touch a deleted job or a freed buffer.
class QueuedJobs : public FileJobs {
 protected:
  void SetUp() override {
    FileJobs::SetUp();
    p_ = put("q.bin", pattern(64 * 2048));
    // Must follow the base SetUp, which sets the pacing to zero.
    platform::adxf_set_pacing(1, 1000);
  }
  // Frames until the kit read of `fh` is under way.
  bool until_reading(FileHandle& fh) {
    return frames_until([&] {
      // rsize > 0 means some data has already arrived, so the reader is really at work on the
      // job's buffer. The handle needs a job first, so call this after load().
      return fh.handle->stat == FILE_STAT_TRANSFER && fh.handle->adxf_step == 1 && fh.handle->rsize > 0;
    });
  }
  std::string p_;
};

TEST_F(QueuedJobs, DestroyingARequestedJobLeavesTheQueueClean) {
  {
    FileHandle fh;
    fh.load(p_.c_str());
    EXPECT_EQ(get_file_queue_count(), 1);
  }
  // The destructor removes the entry at once, unlike cancel(), which leaves that to the next
  // control pass. The frames below would touch the deleted job if it were still listed.
  EXPECT_EQ(get_file_queue_count(), 0);
  frame();
  frame();
}

TEST_F(QueuedJobs, DestroyingAJobWhoseReadIsInFlight) {
  {
    FileHandle fh;
    fh.load(p_.c_str());
    ASSERT_TRUE(until_reading(fh));
    ASSERT_LT(fh.handle->rsize, fh.size());
  }
  EXPECT_EQ(platform::adxf_reader_count(), 0);
  EXPECT_EQ(get_file_queue_count(), 0);
  frame();
  // Gives a reader thread that was wrongly left running the time to write into the freed buffer,
  // so that ASan can report it.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(QueuedJobs, CancellingAReadInFlightStopsItFirst) {
  FileHandle fh;
  CbLog log;
  fh.load(p_.c_str());
  fh.set_cb(log_cb, &log);
  ASSERT_TRUE(until_reading(fh));
  EXPECT_EQ(fh.cancel(), 1);
  EXPECT_EQ(platform::adxf_reader_count(), 0);
  EXPECT_EQ(fh.buffer(), nullptr);
  // The reader must be stopped and let go before the buffer is freed, since it writes there from
  // its own thread.
  EXPECT_EQ(fh.handle->adxf, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  frame();
  EXPECT_EQ(get_file_queue_count(), 0);
  EXPECT_EQ(log.calls, 0);
  EXPECT_TRUE(fh.is_busy());
}

TEST_F(QueuedJobs, FreeingABufferInFlightWithdrawsTheJob) {
  FileHandle fh;
  fh.load(p_.c_str());
  ASSERT_TRUE(until_reading(fh));
  // A buffer that is still being filled may not move, so realloc() refuses; free() instead stops
  // the read and makes the job idle.
  EXPECT_EQ(fh.realloc(10), nullptr);
  EXPECT_EQ(fh.free(), 1);
  EXPECT_EQ(platform::adxf_reader_count(), 0);
  EXPECT_EQ(fh.handle->stat, FILE_STAT_IDLE);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  frame();
  EXPECT_EQ(get_file_queue_count(), 0);
}

TEST_F(QueuedJobs, ReloadingAJobInFlightQueuesItOnce) {
  FileHandle fh;
  CbLog log;
  fh.load(p_.c_str());
  ASSERT_TRUE(until_reading(fh));
  platform::adxf_set_pacing(0, 0);
  // Starts over with the name the job already has. The old reader is stopped at once and the entry
  // in the queue is reused, so the count stays 1.
  fh.load();
  EXPECT_EQ(platform::adxf_reader_count(), 0);
  fh.set_cb(log_cb, &log);
  EXPECT_EQ(get_file_queue_count(), 1);
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(std::memcmp(fh.buffer(), pattern(64 * 2048).data(), 64 * 2048), 0);
  fh.free();
  // Done, reloaded before the queue dropped it: still one entry.
  fh.load();
  EXPECT_EQ(get_file_queue_count(), 1);
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  EXPECT_EQ(log.calls, 1);  // load() cleared the callback
  fh.free();
}

TEST_F(QueuedJobs, ACallbackMayDestroyOrReloadItsOwnHandle) {
  platform::adxf_set_pacing(0, 0);
  auto* owned = new FileHandle;
  CbLog log;
  // After the delete the callback still answers true, since 1 <= 5. The file manager must ignore
  // that answer and not call again for a job that is gone.
  log.more = 5;
  log.inside = [&] {
    void* b = owned->buffer();
    owned->free();
    (void)b;
    delete owned;
    owned = nullptr;
  };
  owned->load(p_.c_str());
  owned->set_cb(log_cb, &log);
  ASSERT_TRUE(frames_until([&] { return owned == nullptr; }));
  EXPECT_EQ(log.calls, 1);
  frame();
  EXPECT_EQ(get_file_queue_count(), 0);

  FileHandle fh;
  CbLog again;
  again.inside = [&] {
    // Without this check each call would reload and the job would never end. The first call
    // answers false, yet the old run's end must not mark the reloaded job as done: the second load
    // still has to run and make call 2.
    if (again.calls == 1) {
      fh.free();
      fh.load();
      fh.set_cb(log_cb, &again);
    }
  };
  fh.load(p_.c_str());
  fh.set_cb(log_cb, &again);
  ASSERT_TRUE(frames_until([&] { return !fh.is_busy(); }));
  EXPECT_EQ(again.calls, 2);
  EXPECT_EQ(get_file_queue_count(), 1);
  fh.free();
}

TEST_F(QueuedJobs, TheDestroyedTaskEmptiesTheQueue) {
  frame();  // the task's destroy function runs only once it has been initialised
  FileHandle fh;
  fh.load(p_.c_str());
  void* q = save_file_async(path("left.bin").c_str(), 100);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(get_file_queue_count(), 2);
  dest_task();
  // Both entries go, the one with a live handle and the one without. fh still holds its job after
  // that, so close() must work on a job that is no longer queued.
  EXPECT_EQ(get_file_queue_count(), 0);
  fh.close();
  // TearDown calls dest_task() again, so the task system is set up once more for it.
  init_task(nullptr, nullptr);
}

}  // namespace
