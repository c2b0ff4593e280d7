// Stand-in for the cue-sheet audio kit (see criaudio.h; the ".csb" layout is
// described in docs/audio-formats.md).
#include "platform/criaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/adxcodec.h"
#include "platform/audio.h"

using platform::audio::kit_mutex;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Marks a live heap. criHeap_Destroy clears it, after which the other heap calls on that block
// refuse to work.
constexpr uint32_t kHeapMagic = 0x48495243;  // "CRIH"
constexpr size_t kAlign = 16;

// Header in front of each block's payload. Blocks follow one another without gaps, so the next
// block in the list is also the neighbour in memory, which is what lets criHeap_Free merge by
// adding sizes.
struct Blk {
  uint64_t size;  // bytes including this header
  uint64_t used;
  Blk* next;  // next block in address order
  uint64_t pad;
};
static_assert(sizeof(Blk) % kAlign == 0, "block headers keep the alignment");

// Little-endian, read byte by byte, so the field need not be aligned.
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

struct CriHeapObj {
  uint32_t magic;
  Blk* first;
};

void criHeap_Initialize() {}

// Layout: padding up to a 16-byte boundary, the heap object, then one free block over the rest. A
// block at an address ending in 8 loses 8 bytes in front, and a tail shorter than 16 bytes is
// dropped.
CriHeap criHeap_Create(void* block, size_t size) {
  if (!block) return nullptr;
  uintptr_t b = reinterpret_cast<uintptr_t>(block);
  uintptr_t start = (b + kAlign - 1) & ~uintptr_t(kAlign - 1);
  size_t lost = start - b;
  size_t head = (sizeof(CriHeapObj) + kAlign - 1) & ~(kAlign - 1);
  if (size < lost + head + sizeof(Blk) * 2) return nullptr;
  CriHeap h = new (reinterpret_cast<void*>(start)) CriHeapObj();
  h->magic = kHeapMagic;
  h->first = new (reinterpret_cast<void*>(start + head)) Blk();
  h->first->size = ((size - lost - head) / kAlign) * kAlign;
  h->first->used = 0;
  h->first->next = nullptr;
  return h;
}

void criHeap_Destroy(CriHeap heap) {
  if (heap && heap->magic == kHeapMagic) heap->magic = 0;
}

// First fit in address order. The request is rounded up to 16 and the header added: with a 32-byte
// header, 20 bytes need 32 + 32 = 64.
void* criHeap_Alloc(CriHeap heap, size_t size) {
  if (!heap || heap->magic != kHeapMagic || size == 0) return nullptr;
  // Checked before the rounding below, so that the sum cannot wrap round to a small number.
  if (size > (uint64_t(1) << 40)) return nullptr;
  uint64_t need = sizeof(Blk) + ((size + kAlign - 1) & ~(kAlign - 1));
  for (Blk* b = heap->first; b; b = b->next) {
    if (b->used || b->size < need) continue;
    // Split only when the remainder can hold a header and 16 bytes of payload. Otherwise the
    // caller gets the whole block, and size keeps the true extent for the later merge.
    if (b->size - need >= sizeof(Blk) + kAlign) {
      Blk* rest = new (reinterpret_cast<uint8_t*>(b) + need) Blk();
      rest->size = b->size - need;
      rest->used = 0;
      rest->next = b->next;
      b->next = rest;
      b->size = need;
    }
    b->used = 1;
    return b + 1;
  }
  return nullptr;
}

// Walks the list for the block whose payload starts at p; a pointer that matches none is ignored.
void criHeap_Free(CriHeap heap, void* p) {
  if (!heap || heap->magic != kHeapMagic || !p) return;
  Blk* prev = nullptr;
  for (Blk* b = heap->first; b; prev = b, b = b->next) {
    if (b + 1 != p) continue;
    if (!b->used) return;  // a second free of the same block
    b->used = 0;
    // The following block is absorbed first, so that size and next are already right when the
    // preceding block absorbs this one. After both steps no two free blocks lie side by side.
    if (b->next && !b->next->used) {
      b->size += b->next->size;
      b->next = b->next->next;
    }
    if (prev && !prev->used) {
      prev->size += b->size;
      prev->next = b->next;
    }
    return;
  }
}

// Header bytes are taken off, so the result, a multiple of 16, is the largest size criHeap_Alloc
// can satisfy now, up to its own limit.
size_t criHeap_GetFreeSize(CriHeap heap) {
  if (!heap || heap->magic != kHeapMagic) return 0;
  size_t best = 0;
  for (Blk* b = heap->first; b; b = b->next)
    if (!b->used && b->size > sizeof(Blk)) best = std::max<size_t>(best, b->size - sizeof(Blk));
  return best;
}

// One cue as checked at load time.
struct Cue {
  uint8_t coding = 0;  // 0 empty, 1 PCM16, 2 ADX image
  int channels = 1;
  uint32_t rate = 0, samples = 0, loop_start = 0, loop_end = 0;
  bool loop = false;
  float volume = 1;
  // 0 leaves pitch and volume without interactive control; otherwise the control value at which
  // the hi ends are reached.
  uint32_t ics_range = 0;
  float pitch_lo = 0, pitch_hi = 0, vol_lo = 1, vol_hi = 1;  // cents, linear
  const uint8_t* data = nullptr;                             // PCM frames or ADX blocks
  platform::adx::Header adx{};
};

// The data pointers in cues point into image, and players point into cues. Stop the sheet's
// players before changing either one.
struct CriAuCueSheetObj {
  uint8_t* image = nullptr;
  std::vector<Cue> cues;
};

// One player as a mixer voice. The setters store volume, dry and ics, and update() turns them into
// the gain and pitch the mixer reads; produce() hands out samples from the current cue. cue stays
// valid because loading into or destroying its sheet stops the player first.
struct CriAuPlayerObj : platform::audio::Voice {
  int32_t status = CRIAUPLY_STATUS_STOP;
  CriAuCueSheet sheet = nullptr;
  const Cue* cue = nullptr;
  float volume = 1;
  float dry[CRIAU_DRY_SEND_CHANNELS] = {1, 1, 1, 1, 0, 0, 0, 0};
  int32_t ics = 0;
  uint32_t pos = 0;
  // ADX decoding.
  int c1 = 0, c2 = 0;
  // pred is the running decoder history, loop_pred its copy from just before the block holding the
  // loop start.
  platform::adx::Predictor pred[2], loop_pred[2];
  bool loop_saved = false;
  uint32_t block = 0;
  int16_t dec[platform::adx::kBlockSamples * 2] = {};
  int dec_len = 0, dec_idx = 0;

  // Must run after a change of cue, volume, dry or ics. With a range of 1000, volumes 0.5 to 1 and
  // ics 500, t is 0.5 and the cue is scaled by 0.75. Beyond the range t stays at 1. A pitch of
  // 1200 cents doubles the rate.
  void update() {
    float v = volume, p = 0;
    if (cue) {
      v *= cue->volume;
      if (cue->ics_range) {
        float t = std::min(1.0f, float(ics) / float(cue->ics_range));
        v *= cue->vol_lo + (cue->vol_hi - cue->vol_lo) * t;
        p = cue->pitch_lo + (cue->pitch_hi - cue->pitch_lo) * t;
      }
    }
    pitch = std::pow(2.0, double(p) / 1200.0);
    // Even speaker numbers are left and odd ones right. A mono cue feeds all four through source
    // channel 0 and leaves channel 1 at zero gain.
    bool stereo = cue && cue->channels == 2;
    for (int s = 0; s < 4; ++s) {
      // A stereo cue keeps its left channel on the left speakers.
      gain[0][s] = v * dry[s] * (stereo && (s & 1) ? 0.0f : 1.0f);
      gain[1][s] = stereo ? v * dry[s] * ((s & 1) ? 1.0f : 0.0f) : 0.0f;
    }
  }
  // Decodes the block numbered block into dec and moves on to the next. The caller checks pos
  // against the end first, which keeps the read inside the data parse_cue measured.
  void decode_next() {
    const int nch = cue->channels;
    // ADX predicts a sample from the ones before it, so a jump back needs the history as it stood
    // here. It has to be copied before decode_frame changes pred, and once per play is enough.
    if (cue->loop && block == cue->loop_start / platform::adx::kBlockSamples && !loop_saved) {
      loop_pred[0] = pred[0];
      loop_pred[1] = pred[1];
      loop_saved = true;
    }
    const uint8_t* raw = cue->data + size_t(block) * platform::adx::kBlockBytes * size_t(nch);
    platform::adx::decode_frame(raw, nch, pred, c1, c2, dec);
    dec_len = platform::adx::kBlockSamples;
    dec_idx = 0;
    ++block;
  }
  // Fills dst in runs, each ending at a block edge, the loop end or the sound's end, so one call
  // may pass the loop point several times. pos counts frames, not samples.
  int produce(int16_t* dst, int frames) override {
    if (!cue) return -1;
    const int nch = cue->channels;
    int done = 0;
    while (done < frames) {
      uint32_t end = cue->loop ? cue->loop_end : cue->samples;
      if (pos >= end) {
        if (!cue->loop) break;
        if (cue->coding == 2) {
          // parse_cue makes sure that loop_start lies before loop_end, so the loop block has been
          // decoded and its history saved by the time pos gets here.
          if (!loop_saved) break;
          block = cue->loop_start / platform::adx::kBlockSamples;
          pred[0] = loop_pred[0];
          pred[1] = loop_pred[1];
          decode_next();
          // A loop may start inside a block. If a block held 32 samples, loop_start 40 would
          // decode block 1 and skip its first 8 frames.
          dec_idx = int(cue->loop_start % platform::adx::kBlockSamples);
        }
        pos = cue->loop_start;
      }
      int n;
      if (cue->coding == 1) {
        n = int(std::min<uint32_t>(uint32_t(frames - done), end - pos));
        const uint8_t* src = cue->data + size_t(pos) * 2 * size_t(nch);
        for (int i = 0; i < n * nch; ++i) dst[done * nch + i] = int16_t(rd16(src + 2 * i));
      } else {
        if (dec_idx >= dec_len) decode_next();
        // The smallest of the room left in dst, the decoded frames left and the frames to the end.
        n = std::min({frames - done, dec_len - dec_idx, int(end - pos)});
        std::memcpy(dst + done * nch, dec + dec_idx * nch, sizeof(int16_t) * size_t(n * nch));
        dec_idx += n;
      }
      pos += uint32_t(n);
      done += n;
    }
    // A sound that ends part way returns the frames it still had; the next call finds nothing and
    // returns -1.
    return done > 0 ? done : -1;
  }
  // The status changes here and not in produce(), since frames already handed over may still be
  // waiting to be heard.
  void on_end() override { status = CRIAUPLY_STATUS_PLAYEND; }
  // Volume, send levels and the control value survive a stop and apply to the next cue.
  void stop() {
    set_active(false);
    cue = nullptr;
    sheet = nullptr;
    status = CRIAUPLY_STATUS_STOP;
  }
};

namespace {

struct Kit {
  bool up = false;
  CriHeap heap = nullptr;
  CriAuCbFunc err = nullptr, warn = nullptr;
  void *err_obj = nullptr, *warn_obj = nullptr;
  std::vector<CriAuPlayer> players;
  std::vector<CriAuCueSheet> sheets;
};
Kit& kit() {
  static Kit k;
  return k;
}

// Reads one 40-byte record and checks it against the image, so that produce() can read without
// bounds checks. An empty cue passes at once, with its other fields unchecked; PlayCue refuses to
// start it.
bool parse_cue(const uint8_t* img, size_t size, const uint8_t* rec, Cue* c) {
  uint32_t off = rd32(rec), len = rd32(rec + 4);
  c->coding = rec[8];
  c->channels = rec[9];
  uint16_t flags = rd16(rec + 10);
  c->rate = rd32(rec + 12);
  c->samples = rd32(rec + 16);
  c->loop_start = rd32(rec + 20);
  c->loop_end = rd32(rec + 24);
  // Stored in thousandths and capped at full level: 750 gives 0.75, 1500 gives 1.
  c->volume = std::min(1000, int(rd16(rec + 28))) / 1000.0f;
  c->ics_range = rd16(rec + 30);
  c->pitch_lo = float(int16_t(rd16(rec + 32)));
  c->pitch_hi = float(int16_t(rd16(rec + 34)));
  c->vol_lo = std::min(1000, int(rd16(rec + 36))) / 1000.0f;
  c->vol_hi = std::min(1000, int(rd16(rec + 38))) / 1000.0f;
  c->loop = (flags & 1) != 0;
  if (c->coding == 0) return true;
  if (c->coding > 2 || c->channels < 1 || c->channels > 2 || c->rate < 1000 || c->rate > 192000 ||
      c->samples == 0)
    return false;
  // Added in 64 bits, as two large 32-bit values could wrap and pass.
  if (uint64_t(off) + len > size) return false;
  if (c->loop && !(c->loop_start < c->loop_end && c->loop_end <= c->samples)) return false;
  if (c->coding == 1) {
    if (uint64_t(len) < uint64_t(c->samples) * 2 * uint64_t(c->channels)) return false;
    c->data = img + off;
    return true;
  }
  platform::adx::Header h;
  if (!platform::adx::parse_header(img + off, len, &h, true)) return false;
  if (h.channels != c->channels || h.rate != c->rate || h.samples != c->samples) return false;
  // Rounded up, since a last block that is only partly used is still stored whole for each
  // channel.
  uint64_t blocks = (uint64_t(h.samples) + platform::adx::kBlockSamples - 1) / platform::adx::kBlockSamples;
  // data_offset is compared first so that the subtraction after it cannot go below zero.
  if (h.data_offset > len || blocks * platform::adx::kBlockBytes * h.channels > len - h.data_offset)
    return false;
  c->adx = h;
  c->data = img + off + h.data_offset;
  return true;
}

void stop_players_of(CriAuCueSheet sheet) {
  for (CriAuPlayer p : kit().players)
    if (p->sheet == sheet) p->stop();
}

}  // namespace

void criAu_SetupInitializeParameter_TOLVARDEN(CriAuInitializeParameter* prm, int32_t num_voices,
                                              int32_t voice_buffer_size, CriHeap heap, int32_t reset) {
  if (!prm) return;
  prm->num_voices = num_voices;
  prm->voice_buffer_size = voice_buffer_size;
  prm->heap = heap;
  prm->reset = reset;
}

// Only the heap is taken from prm; the voice count, buffer size and reset are not read.
bool criAu_Initialize(const CriAuInitializeParameter* prm) {
  Lock lk(kit_mutex());
  if (!prm || !prm->heap || prm->heap->magic != kHeapMagic) return false;
  kit().up = true;
  kit().heap = prm->heap;
  return true;
}

// Players are stopped but not deleted, and sheets keep their entries; both are still the caller's
// to destroy.
void criAu_Finalize() {
  Lock lk(kit_mutex());
  for (CriAuPlayer p : kit().players) p->stop();
  kit().up = false;
  kit().heap = nullptr;
}

void criAu_SetErrorCallback(CriAuCbFunc fn, void* obj) {
  kit().err = fn;
  kit().err_obj = obj;
}
void criAu_SetWarningCallback(CriAuCbFunc fn, void* obj) {
  kit().warn = fn;
  kit().warn_obj = obj;
}

void criAu_ExecuteMain() {}

int32_t criAu_GetNumPlayingVoice_TOLVARDEN() {
  Lock lk(kit_mutex());
  int32_t n = 0;
  for (CriAuPlayer p : kit().players) n += p->active() ? 1 : 0;
  return n;
}

// Left and right, then front and rear, each share the power by square roots. At the centre every
// factor is about 0.707 and each speaker gets 0.5, whose four squares add up to 1.
void criAu_Calculate3DPanpot(float lr, float fb, float out[4]) {
  if (!out) return;
  lr = std::max(-1.0f, std::min(1.0f, lr));
  fb = std::max(-1.0f, std::min(1.0f, fb));
  float l = std::sqrt((1 - lr) / 2), r = std::sqrt((1 + lr) / 2);
  float f = std::sqrt((1 - fb) / 2), b = std::sqrt((1 + fb) / 2);
  out[0] = l * f;
  out[1] = r * f;
  out[2] = l * b;
  out[3] = r * b;
}

CriAuCueSheet criAuCueSheet_Create() {
  Lock lk(kit_mutex());
  if (!kit().up) return nullptr;
  CriAuCueSheet s = new CriAuCueSheetObj();
  kit().sheets.push_back(s);
  return s;
}

// The old content goes first, so a failed load leaves the sheet empty and not with its former
// cues.
bool criAuCueSheet_StartLoadMemory(CriAuCueSheet sheet, const void* image, size_t size) {
  Lock lk(kit_mutex());
  if (!sheet || !kit().up) return false;
  // Has to come before the free and the clear: a playing voice points into both the image and the
  // cue list.
  stop_players_of(sheet);
  if (sheet->image) criHeap_Free(kit().heap, sheet->image);
  sheet->image = nullptr;
  sheet->cues.clear();
  const uint8_t* src = static_cast<const uint8_t*>(image);
  if (!src || size < 32 || std::memcmp(src, "KCSB", 4) != 0 || rd32(src + 4) != 1 || rd32(src + 8) != size)
    return false;
  uint32_t count = rd32(src + 12), table = rd32(src + 16);
  // The table must fit whole: 3 cues at offset 32 need 32 + 120 = 152 bytes. The 64-bit sum cannot
  // wrap.
  if (count > 65536 || uint64_t(table) + uint64_t(count) * 40 > size) return false;
  uint8_t* img = static_cast<uint8_t*>(criHeap_Alloc(kit().heap, size));
  if (!img) {
    // Runs with the kit mutex held. The mutex is recursive, so the callback may call the kit from
    // this thread.
    if (kit().err) kit().err(kit().err_obj, "E: cue sheet does not fit the heap");
    return false;
  }
  // Copied before parsing because the cues keep pointers into the image they were parsed from, and
  // the caller may free its own.
  std::memcpy(img, src, size);
  std::vector<Cue> cues(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!parse_cue(img, size, img + table + i * 40, &cues[i])) {
      criHeap_Free(kit().heap, img);
      return false;
    }
  }
  sheet->image = img;
  sheet->cues = std::move(cues);
  return true;
}

int32_t criAuCueSheet_GetNumCues(CriAuCueSheet sheet) {
  Lock lk(kit_mutex());
  return sheet ? int32_t(sheet->cues.size()) : 0;
}

void criAuCueSheet_Destroy(CriAuCueSheet sheet) {
  Lock lk(kit_mutex());
  if (!sheet) return;
  stop_players_of(sheet);
  // The heap is null after criAu_Finalize, in which case the image stays in the caller's block.
  if (sheet->image && kit().heap) criHeap_Free(kit().heap, sheet->image);
  auto& v = kit().sheets;
  v.erase(std::remove(v.begin(), v.end(), sheet), v.end());
  delete sheet;
}

CriAuPlayer criAuPly_Create() {
  Lock lk(kit_mutex());
  if (!kit().up) return nullptr;
  CriAuPlayer p = new CriAuPlayerObj();
  kit().players.push_back(p);
  return p;
}

void criAuPly_Destroy(CriAuPlayer player) {
  Lock lk(kit_mutex());
  if (!player) return;
  auto& v = kit().players;
  v.erase(std::remove(v.begin(), v.end(), player), v.end());
  delete player;
}

// Restarts the player from the first frame of the cue. The lock is held throughout, so the mixer
// never sees a half-prepared voice.
void criAuPly_PlayCue(CriAuPlayer player, CriAuCueSheet sheet, int32_t cue) {
  Lock lk(kit_mutex());
  if (!player) return;
  player->stop();
  bool known = std::find(kit().sheets.begin(), kit().sheets.end(), sheet) != kit().sheets.end();
  // The sheet is looked up by address before it is read, so a pointer to a destroyed sheet that is
  // no longer listed ends the play at once.
  if (!known || cue < 0 || size_t(cue) >= sheet->cues.size() || sheet->cues[size_t(cue)].coding == 0) {
    player->status = CRIAUPLY_STATUS_PLAYEND;
    return;
  }
  const Cue& c = sheet->cues[size_t(cue)];
  player->sheet = sheet;
  player->cue = &c;
  player->pos = 0;
  player->block = 0;
  player->dec_len = player->dec_idx = 0;
  player->loop_saved = false;
  player->pred[0] = player->pred[1] = platform::adx::Predictor();
  if (c.coding == 2) platform::adx::coefficients(c.adx.cutoff, int(c.rate), &player->c1, &player->c2);
  player->channels = c.channels;
  player->rate = c.rate;
  // Comes after cue is set, as the gains and pitch depend on it, and before the voice joins the
  // mix.
  player->update();
  player->status = CRIAUPLY_STATUS_PLAYING;
  player->set_active(true);
}

void criAuPly_Stop(CriAuPlayer player) {
  Lock lk(kit_mutex());
  if (player) player->stop();
}

void criAuPly_SetVolume(CriAuPlayer player, float volume) {
  Lock lk(kit_mutex());
  if (!player) return;
  player->volume = std::max(0.0f, std::min(1.0f, volume));
  player->update();
}

void criAuPly_SetDrySendLevel(CriAuPlayer player, const float levels[CRIAU_DRY_SEND_CHANNELS]) {
  Lock lk(kit_mutex());
  if (!player || !levels) return;
  for (int i = 0; i < CRIAU_DRY_SEND_CHANNELS; ++i)
    player->dry[i] = std::max(0.0f, std::min(1.0f, levels[i]));
  player->update();
}

// Takes effect on the playing cue at once. A cue with a range of 200 reaches its hi ends at 200
// and ignores anything above.
void criAuPly_SetControlIcs(CriAuPlayer player, int32_t value) {
  Lock lk(kit_mutex());
  if (!player) return;
  player->ics = std::max<int32_t>(0, std::min<int32_t>(CRIAU_ICS_MAX, value));
  player->update();
}

int32_t criAuPly_GetStatus(CriAuPlayer player) {
  Lock lk(kit_mutex());
  return player ? player->status : CRIAUPLY_STATUS_STOP;
}
