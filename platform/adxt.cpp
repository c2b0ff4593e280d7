// Stand-in for the stream kit (see adxt.h).
#include "platform/adxt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/adxcodec.h"
#include "platform/audio.h"

using platform::audio::kit_mutex;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The constructors store these words in their objects and destroy zeroes them. ok() compares them,
// so a call on a null handle, or on memory that holds the other kind of object, returns early.
constexpr uint32_t kAdxtMagic = 0x41445854;  // "ADXT"
constexpr uint32_t kAixpMagic = 0x41495850;  // "AIXP"

ADXM_CbErr g_err_fn = nullptr;
void* g_err_obj = nullptr;
int32_t g_svr_freq = 1;

void report_error(const std::string& msg) {
  if (g_err_fn) g_err_fn(g_err_obj, msg.c_str());
}

// Builds the value byte by byte, so it depends on neither the host's byte order nor the pointer's
// alignment: bytes 20 01 00 00 (hex) give 0x120.
uint32_t rd32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// One mixer voice with two possible sources: a file decoded block by block, or a PCM ring queue
// when feed is set. The mixer pulls frames through produce() and reports the end through on_end(),
// with the kit mutex held. The public calls change the same fields under that mutex. start_file()
// only prepares a stream; the mixer does not pull from it until set_active(true).
struct ADXT_OBJ : platform::audio::Voice {
  uint32_t magic = kAdxtMagic;
  int32_t maxnch = 2;
  int32_t stat = ADXT_STAT_STOP;
  int32_t outvol = 0;
  int32_t send[2][4] = {};
  // File source.
  FILE* fp = nullptr;
  uint64_t base = 0;  // offset of the stream inside the file
  platform::adx::Header hdr{};
  int c1 = 0, c2 = 0;
  // Decoding a block depends on the samples before it, so a jump back needs the state the
  // predictors had at that point. loop_pred keeps that copy.
  platform::adx::Predictor pred[2], loop_pred[2];
  bool loop_saved = false;
  uint32_t block = 0;  // next block to decode
  uint32_t pos = 0;    // samples handed to the mixer
  int16_t dec[platform::adx::kBlockSamples * 2] = {};
  // Both count frames: dec_idx up to dec_len is the part of dec not yet handed out.
  int dec_len = 0, dec_idx = 0;
  // PCM feed source.
  bool feed = false, feed_end = false;
  std::vector<int16_t> fifo;
  // The queue is a ring: fifo_head is the oldest frame, and the next free slot is fifo_head +
  // fifo_count, modulo the capacity.
  size_t fifo_head = 0, fifo_count = 0;  // in frames

  ADXT_OBJ() { reset_levels(); }
  ~ADXT_OBJ() override { close_file(); }

  // Sends channel 0 to speaker 0 and channel 1 to speaker 1 at full level and silences the other
  // routes. The output volume is kept.
  void reset_levels() {
    for (auto& row : send) std::fill(row, row + 4, int32_t(ADXT_SPLV_MIN));
    send[0][0] = 0;
    send[1][1] = 0;
    update_gains();
  }
  // The mixer reads only gain, so this must run after each change of outvol or send. Levels in
  // tenths of a dB add up, so their gains multiply: -200 and -200 give 0.1 * 0.1 = 0.01. A level
  // at its minimum gives exactly 0.
  void update_gains() {
    float ov = platform::audio::level_gain(outvol, ADXT_VOL_MIN);
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < 4; ++s) gain[c][s] = ov * platform::audio::level_gain(send[c][s], ADXT_SPLV_MIN);
  }
  void close_file() {
    if (fp) std::fclose(fp);
    fp = nullptr;
  }
  // Safe to repeat. Header, rate, played count and levels stay as they were, so they can still be
  // read after a stop.
  void stop() {
    set_active(false);
    close_file();
    feed = feed_end = false;
    fifo_count = fifo_head = 0;
    stat = ADXT_STAT_STOP;
  }
  // Opens a stream at `offset` of a file and starts it; false on failure
  // (status error).
  bool start_file(const char* fname, uint64_t offset) {
    stop();
    // set_active() also clears this, but it is not reached when the start fails.
    played = 0;
    pos = block = 0;
    dec_len = dec_idx = 0;
    loop_saved = false;
    pred[0] = pred[1] = platform::adx::Predictor();
    stat = ADXT_STAT_DECINFO;
    fp = fname ? std::fopen(fname, "rb") : nullptr;
    uint8_t head[2048];
    size_t n = 0;
    // The header must lie within these first 2048 bytes. A failed seek leaves n at 0, so the
    // parser gets no data.
    if (fp && std::fseek(fp, long(offset), SEEK_SET) == 0) n = std::fread(head, 1, sizeof head, fp);
    if (!fp || !platform::adx::parse_header(head, n, &hdr, true) || int(hdr.channels) > maxnch) {
      report_error(std::string("E: cannot play stream file ") + (fname ? fname : "(null)"));
      close_file();
      stat = ADXT_STAT_ERROR;
      return false;
    }
    // An unusable loop range is treated as no loop. Later code can then test loop_count alone and
    // rely on the loop end lying past its start, so each pass makes progress.
    if (!(hdr.loop_count > 0 && hdr.loop_end > hdr.loop_start && hdr.loop_end <= hdr.samples))
      hdr.loop_count = 0;
    base = offset;
    platform::adx::coefficients(hdr.cutoff, int(hdr.rate), &c1, &c2);
    channels = hdr.channels;
    rate = hdr.rate;
    // Blocks are read in sequence from here on; only a loop jump seeks again.
    std::fseek(fp, long(base + hdr.data_offset), SEEK_SET);
    stat = ADXT_STAT_PLAYING;
    return true;
  }
  bool decode_next() {
    const int nch = hdr.channels;
    // Taken before the block that contains the loop start is decoded, and only on the first pass.
    // With 32-sample blocks, a loop start of 100 lies in block 3, so the copy is made once blocks
    // 0 to 2 are decoded.
    if (hdr.loop_count && block == hdr.loop_start / platform::adx::kBlockSamples && !loop_saved) {
      loop_pred[0] = pred[0];
      loop_pred[1] = pred[1];
      loop_saved = true;
    }
    uint8_t raw[platform::adx::kBlockBytes * 2];
    // One step reads a block for each channel, side by side in the file. A short read counts as
    // failure, and produce() turns it into the error status.
    if (std::fread(raw, 1, size_t(platform::adx::kBlockBytes) * nch, fp) !=
        size_t(platform::adx::kBlockBytes) * nch)
      return false;
    platform::adx::decode_frame(raw, nch, pred, c1, c2, dec);
    dec_len = platform::adx::kBlockSamples;
    dec_idx = 0;
    ++block;
    return true;
  }
  // Returns the frames written, 0 when a feed has nothing queued yet, or -1 when the source is
  // finished. The mixer plays silence on 0 and asks again later; after -1 it plays what it still
  // holds and then calls on_end().
  int produce(int16_t* dst, int frames) override {
    if (feed) {
      int n = int(std::min<size_t>(size_t(frames), fifo_count));
      size_t cap = fifo.size() / size_t(channels);
      for (int i = 0; i < n; ++i) {
        // Wraps at the end of the ring: with a capacity of 48000 and the head at 47990, frame 20
        // comes from slot 10.
        size_t f = (fifo_head + size_t(i)) % cap;
        for (int c = 0; c < channels; ++c) dst[i * channels + c] = fifo[f * size_t(channels) + size_t(c)];
      }
      fifo_head = (fifo_head + size_t(n)) % std::max<size_t>(cap, 1);
      fifo_count -= size_t(n);
      // The end is reported only once the queue is empty, so frames fed before adxt_feed_end()
      // still play.
      if (n == 0 && feed_end) return -1;
      return n;
    }
    if (!fp) return -1;
    const int nch = hdr.channels;
    int done = 0;
    while (done < frames) {
      uint32_t end = hdr.loop_count ? hdr.loop_end : hdr.samples;
      if (pos >= end) {
        if (!hdr.loop_count || !loop_saved) break;
        // Back to the loop start with the predictor state it had there.
        block = hdr.loop_start / platform::adx::kBlockSamples;
        pred[0] = loop_pred[0];
        pred[1] = loop_pred[1];
        // Blocks of all channels are interleaved, so a block index is scaled by the channel count
        // as well as the block size.
        std::fseek(fp, long(base + hdr.data_offset + uint64_t(block) * platform::adx::kBlockBytes * nch),
                   SEEK_SET);
        if (!decode_next()) {
          stat = ADXT_STAT_ERROR;
          break;
        }
        // decode_next() sets dec_idx to 0, so this must follow it. With 32-sample blocks, a loop
        // start of 100 skips the first 4 frames of block 3.
        dec_idx = int(hdr.loop_start % platform::adx::kBlockSamples);
        pos = hdr.loop_start;
      }
      if (dec_idx >= dec_len && !decode_next()) {
        stat = ADXT_STAT_ERROR;
        break;
      }
      // Copies up to the nearest of three limits: room left in dst, frames left in the decoded
      // block, and the stream or loop end. With 200 wanted, 32 decoded and 10 before the end, it
      // copies 10.
      int n = std::min({frames - done, dec_len - dec_idx, int(end - pos)});
      std::memcpy(dst + done * nch, dec + dec_idx * nch, sizeof(int16_t) * size_t(n * nch));
      dec_idx += n;
      pos += uint32_t(n);
      done += n;
    }
    // Frames gathered before an end or error are returned first; the next call finds nothing and
    // reports the end. At that point the mixer may still hold unplayed frames, hence DECEND here
    // and PLAYEND in on_end().
    if (done == 0) {
      if (stat != ADXT_STAT_ERROR) stat = ADXT_STAT_DECEND;
      return -1;
    }
    return done;
  }
  void on_end() override {
    if (stat != ADXT_STAT_ERROR) stat = ADXT_STAT_PLAYEND;
    close_file();
  }
};

// The tracks are ordinary players, each its own voice in the mixer. stat records only what the
// start and stop calls decided; AIXP_GetStat() works out the end of play from the tracks.
struct AIXP_OBJ {
  uint32_t magic = kAixpMagic;
  int32_t ntr = 2;
  int32_t stat = AIXP_STAT_STOP;
  ADXT_OBJ track[AIXP_MAX_NTR];
};

// Callers size their memory by these public constants, so growth of the objects beyond them must
// break the build rather than make every create call fail.
static_assert(sizeof(ADXT_OBJ) <= size_t(ADXT_WORK_SIZE), "stream player fits its work area");
static_assert(sizeof(AIXP_OBJ) <= size_t(AIXP_WORK_SIZE), "two-track player fits its work area");

namespace {

bool ok(ADXT a) { return a && a->magic == kAdxtMagic; }
bool ok(AIXP a) { return a && a->magic == kAixpMagic; }

// Only checks that the memory is present, large enough and aligned for T; the caller constructs
// the object there.
template <class T>
void* place(void* work, int32_t size) {
  if (!work || size < int32_t(sizeof(T)) || reinterpret_cast<uintptr_t>(work) % alignof(T) != 0)
    return nullptr;
  return work;
}

}  // namespace

// The callback runs inside the failing start call, with the kit mutex held. Its message text is
// valid only until it returns.
void ADXM_SetCbErr(ADXM_CbErr fn, void* obj) {
  g_err_fn = fn;
  g_err_obj = obj;
}
void ADXLINUX_SetupAnsiFs() {}
bool ADXLINUX_SetupSound() { return platform::audio::open_output(); }
void ADXM_SetupFramework() { platform::audio::start_server_thread(); }
void ADXT_Init() {}
void AIXP_Init() {}
void ADXT_SetDefSvrFreq(int32_t freq) { g_svr_freq = freq > 0 ? freq : 1; }
void AIXP_Finish() {}
void ADXT_Finish() {}
void ADXM_ShutdownFramework() { platform::audio::stop_server_thread(); }
void ADXLINUX_ShutdownSound() { platform::audio::close_output(); }
void ADXLINUX_ShutdownAnsiFs() {}
void ADXM_ExecMain() { platform::audio::exec_main(); }

ADXT ADXT_Create(int32_t maxnch, void* work, int32_t worksize) {
  if (maxnch < 1 || maxnch > ADXT_MAX_NCH) return nullptr;
  void* mem = place<ADXT_OBJ>(work, worksize);
  if (!mem) return nullptr;
  Lock lk(kit_mutex());
  ADXT a = new (mem) ADXT_OBJ();
  a->maxnch = maxnch;
  return a;
}

// Ends the object in place and leaves the memory to the caller, who may reuse it afterwards. The
// base destructor removes the voice from the mixer's list and takes the mutex again, which works
// because the mutex is recursive.
void ADXT_Destroy(ADXT adxt) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  adxt->stop();
  adxt->magic = 0;
  adxt->~ADXT_OBJ();
}

void ADXT_StartFname(ADXT adxt, const char* fname) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  if (adxt->start_file(fname, 0)) adxt->set_active(true);
}

void ADXT_Stop(ADXT adxt) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  adxt->stop();
}

// The flag is separate from the status and survives stop and start: a player started while paused
// stays silent until it is cleared.
void ADXT_Pause(ADXT adxt, int32_t sw) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  adxt->paused = sw != 0;
}

int32_t ADXT_GetStat(ADXT adxt) {
  if (!ok(adxt)) return ADXT_STAT_STOP;
  Lock lk(kit_mutex());
  return adxt->stat;
}

// The time in seconds is ncount / tscale, such as 22050 / 44100 = 0.5. The scale is at least 1,
// even for a bad handle, so callers can divide by it.
void ADXT_GetTime(ADXT adxt, int32_t* ncount, int32_t* tscale) {
  int32_t n = 0, s = 1;
  if (ok(adxt)) {
    Lock lk(kit_mutex());
    n = int32_t(adxt->played);
    s = adxt->rate >= 1 ? int32_t(adxt->rate) : 1;
  }
  if (ncount) *ncount = n;
  if (tscale) *tscale = s;
}

int32_t ADXT_GetNumSmpl(ADXT adxt) {
  if (!ok(adxt)) return 0;
  Lock lk(kit_mutex());
  // A feed has no header and so no known length. For a looped stream this is the header's count,
  // not the endless playing length.
  return adxt->stat > ADXT_STAT_DECINFO && !adxt->feed ? int32_t(adxt->hdr.samples) : 0;
}

void ADXT_SetOutVol(ADXT adxt, int32_t vol) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  // Out-of-range values are clamped, not refused: 50 becomes 0 and -2000 becomes -999.
  adxt->outvol = std::max<int32_t>(ADXT_VOL_MIN, std::min<int32_t>(0, vol));
  adxt->update_gains();
}

int32_t ADXT_GetOutVol(ADXT adxt) {
  if (!ok(adxt)) return 0;
  Lock lk(kit_mutex());
  return adxt->outvol;
}

void ADXT_SetSendSpeakerLevel(ADXT adxt, int32_t ch, int32_t spk, int32_t level) {
  if (!ok(adxt) || ch < 0 || ch > 1 || spk < 0 || spk > 3) return;
  Lock lk(kit_mutex());
  adxt->send[ch][spk] = std::max<int32_t>(ADXT_SPLV_MIN, std::min<int32_t>(0, level));
  adxt->update_gains();
}

int32_t ADXT_GetSendSpeakerLevel(ADXT adxt, int32_t ch, int32_t spk) {
  if (!ok(adxt) || ch < 0 || ch > 1 || spk < 0 || spk > 3) return ADXT_SPLV_MIN;
  Lock lk(kit_mutex());
  return adxt->send[ch][spk];
}

void ADXT_ResetAllSendSpeakerLevel(ADXT adxt) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  adxt->reset_levels();
}

int32_t ADXT_GetHdrInfo(const uint8_t* ibuf, int32_t ibuflen, ADXHINFO* hinfo) {
  platform::adx::Header h;
  // The length is checked before the cast, which would turn a negative number into a huge size.
  if (!hinfo || ibuflen < 0 || !platform::adx::parse_header(ibuf, size_t(ibuflen), &h, false)) return -1;
  hinfo->fmt = h.version == 6 ? 2 : 1;
  hinfo->sfreq = int32_t(h.rate);
  hinfo->nch = h.channels;
  hinfo->bps = h.bits;
  hinfo->nsmpl = int32_t(h.samples);
  hinfo->lptype = int32_t(h.loop_count);
  hinfo->lpstart = int32_t(h.loop_start);
  hinfo->lpend = int32_t(h.loop_end);
  return 0;
}

// All tracks are constructed whatever maxntr is; it only limits how many a file may use.
AIXP AIXP_Create(int32_t maxntr, int32_t maxnch, void* work, int32_t worksize) {
  if (maxntr < 1 || maxntr > AIXP_MAX_NTR || maxnch < 1 || maxnch > ADXT_MAX_NCH) return nullptr;
  void* mem = place<AIXP_OBJ>(work, worksize);
  if (!mem) return nullptr;
  Lock lk(kit_mutex());
  AIXP a = new (mem) AIXP_OBJ();
  a->ntr = maxntr;
  for (auto& t : a->track) t.maxnch = maxnch;
  return a;
}

void AIXP_Destroy(AIXP aixp) {
  if (!ok(aixp)) return;
  Lock lk(kit_mutex());
  for (auto& t : aixp->track) t.stop();
  aixp->magic = 0;
  aixp->~AIXP_OBJ();
}

// Opens all tracks first and activates them last, so a bad container never plays in part.
void AIXP_StartFname(AIXP aixp, const char* fname, void*) {
  if (!ok(aixp)) return;
  Lock lk(kit_mutex());
  for (auto& t : aixp->track) t.stop();
  // Set up front so that each early return below leaves the error status; only a complete start
  // replaces it.
  aixp->stat = AIXP_STAT_ERROR;
  // Container: "KAIX", version, track count, reserved, then per track the
  // offset and size of an embedded stream (little-endian).
  FILE* f = fname ? std::fopen(fname, "rb") : nullptr;
  // Room for the 16-byte header and one 8-byte entry per track: 32 bytes for two.
  uint8_t head[16 + 8 * AIXP_MAX_NTR] = {};
  size_t n = f ? std::fread(head, 1, sizeof head, f) : 0;
  long fsize = 0;
  if (f && std::fseek(f, 0, SEEK_END) == 0) fsize = std::ftell(f);
  if (f) std::fclose(f);
  if (n < 16 || std::memcmp(head, "KAIX", 4) != 0 || rd32le(head + 4) != 1) {
    report_error(std::string("E: cannot play multi-track file ") + (fname ? fname : "(null)"));
    return;
  }
  uint32_t ntr = rd32le(head + 8);
  if (ntr < 1 || int32_t(ntr) > aixp->ntr || n < 16 + 8 * ntr) return;
  for (uint32_t i = 0; i < ntr; ++i) {
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap around and pass the size
    // check.
    uint64_t off = rd32le(head + 16 + 8 * i), size = rd32le(head + 20 + 8 * i);
    // Each track opens the file for itself, so the tracks keep separate read positions.
    if (off + size > uint64_t(fsize) || !aixp->track[i].start_file(fname, off)) {
      for (auto& t : aixp->track) t.stop();
      return;
    }
  }
  // Tracks run in step: same rate and length.
  for (uint32_t i = 1; i < ntr; ++i) {
    if (aixp->track[i].hdr.rate != aixp->track[0].hdr.rate ||
        aixp->track[i].hdr.samples != aixp->track[0].hdr.samples) {
      for (auto& t : aixp->track) t.stop();
      return;
    }
  }
  // The mutex is held over the whole loop, so the mixer first sees the tracks all active together
  // and they begin on the same frame.
  for (uint32_t i = 0; i < ntr; ++i) aixp->track[i].set_active(true);
  aixp->stat = AIXP_STAT_PLAYING;
}

void AIXP_Stop(AIXP aixp) {
  if (!ok(aixp)) return;
  Lock lk(kit_mutex());
  for (auto& t : aixp->track) t.stop();
  aixp->stat = AIXP_STAT_STOP;
}

void AIXP_Pause(AIXP aixp, int32_t sw) {
  if (!ok(aixp)) return;
  Lock lk(kit_mutex());
  for (auto& t : aixp->track) t.paused = sw != 0;
}

// An error in one track wins; otherwise play has ended when every track has ended or is stopped.
// Counting stopped tracks lets a one-track file finish in a two-track player, whose second track
// never starts.
int32_t AIXP_GetStat(AIXP aixp) {
  if (!ok(aixp)) return AIXP_STAT_STOP;
  Lock lk(kit_mutex());
  if (aixp->stat != AIXP_STAT_PLAYING) return aixp->stat;
  bool all_end = true;
  for (int i = 0; i < aixp->ntr; ++i) {
    int32_t s = aixp->track[i].stat;
    if (s == ADXT_STAT_ERROR) return AIXP_STAT_ERROR;
    if (s != ADXT_STAT_PLAYEND && s != ADXT_STAT_STOP) all_end = false;
  }
  return all_end ? AIXP_STAT_PLAYEND : AIXP_STAT_PLAYING;
}

void AIXP_GetTime(AIXP aixp, int32_t* ncount, int32_t* tscale) {
  if (!ok(aixp)) {
    if (ncount) *ncount = 0;
    if (tscale) *tscale = 1;
    return;
  }
  // Track 0 stands for all, since the tracks share rate and length.
  ADXT_GetTime(&aixp->track[0], ncount, tscale);
}

// The pointer refers into the AIXP's own memory and is valid only until AIXP_Destroy().
ADXT AIXP_GetAdxt(AIXP aixp, int32_t trno) {
  if (!ok(aixp) || trno < 0 || trno >= aixp->ntr) return nullptr;
  return &aixp->track[trno];
}

namespace platform {

void adxt_feed_begin(ADXT adxt, int32_t channels, int32_t rate) {
  if (!ok(adxt) || channels < 1 || channels > 2 || rate < 1) return;
  Lock lk(kit_mutex());
  adxt->stop();
  adxt->feed = true;
  adxt->channels = channels;
  adxt->rate = rate;
  // The ring holds one second: at 48000 Hz with two channels, 96000 samples or 48000 frames.
  adxt->fifo.assign(size_t(rate) * size_t(channels), 0);
  adxt->stat = ADXT_STAT_PLAYING;
  adxt->set_active(true);
}

// Takes only what fits and never overwrites queued frames, so the caller must offer the rest
// again. With 47000 of 48000 slots filled, 2000 offered frames give a return of 1000. Nothing is
// taken after adxt_feed_end().
int32_t adxt_feed(ADXT adxt, const int16_t* pcm, int32_t frames) {
  if (!ok(adxt) || !pcm || frames <= 0) return 0;
  Lock lk(kit_mutex());
  if (!adxt->feed || adxt->feed_end) return 0;
  size_t ch = size_t(adxt->channels), cap = adxt->fifo.size() / ch;
  size_t n = std::min(size_t(frames), cap - adxt->fifo_count);
  for (size_t i = 0; i < n; ++i) {
    size_t f = (adxt->fifo_head + adxt->fifo_count + i) % cap;
    for (size_t c = 0; c < ch; ++c) adxt->fifo[f * ch + c] = pcm[i * ch + c];
  }
  adxt->fifo_count += n;
  return int32_t(n);
}

int32_t adxt_feed_queued(ADXT adxt) {
  if (!ok(adxt)) return 0;
  Lock lk(kit_mutex());
  // Frames the mixer has already pulled into its own buffer are not counted, though they may not
  // have sounded yet.
  return int32_t(adxt->fifo_count);
}

void adxt_feed_end(ADXT adxt) {
  if (!ok(adxt)) return;
  Lock lk(kit_mutex());
  adxt->feed_end = true;
}

bool adxm_server_thread_running() { return audio::server_thread_running(); }

}  // namespace platform
