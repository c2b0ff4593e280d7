// Stand-in for the stream kit's sample coding (see adxcodec.h).
#include "platform/adxcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace adx {

namespace {

// Header fields and block scales are big-endian, so they are built byte by byte rather than
// copied.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void wr16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
// wr16 keeps only the low 16 bits of its argument, so the second call needs no mask.
void wr32(uint8_t* p, uint32_t v) {
  wr16(p, v >> 16);
  wr16(p + 2, v);
}

int clip16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

}  // namespace

// The 20-byte minimum covers the fixed fields up to buf[19]. Results collect in a local, so *h is
// unchanged on failure.
bool parse_header(const uint8_t* buf, size_t n, Header* h, bool playable) {
  if (!buf || !h || n < 20) return false;
  if (buf[0] != 0x80 || buf[1] != 0x00) return false;
  uint32_t hlen = rd16(buf + 2);
  if (hlen < kMinHeader) return false;
  Header r{};
  r.data_offset = hlen + 4;
  r.encoding = buf[4];
  r.block_size = buf[5];
  r.bits = buf[6];
  r.channels = buf[7];
  r.rate = rd32(buf + 8);
  r.samples = rd32(buf + 12);
  r.cutoff = rd16(buf + 16);
  r.version = buf[18];
  r.flags = buf[19];
  // The loop area starts at byte 32 for version 4 and at byte 20 otherwise. Its count needs 4
  // bytes there and the first loop 24; a truncated header keeps the loop fields it cannot supply
  // at zero.
  size_t lp = r.version == 4 ? 32 : 20;
  size_t limit = std::min<size_t>(n, r.data_offset);
  if (lp + 4 <= limit) {
    r.loop_count = rd16(buf + lp + 2);
    if (r.loop_count > 0 && lp + 24 <= limit) {
      r.loop_start = rd32(buf + lp + 8);
      r.loop_start_byte = rd32(buf + lp + 12);
      r.loop_end = rd32(buf + lp + 16);
      r.loop_end_byte = rd32(buf + lp + 20);
    }
  }
  if (playable) {
    if (r.encoding != 3 || r.block_size != kBlockBytes || r.bits != 4) return false;
    if (r.channels < 1 || r.channels > 2 || r.rate < 1 || r.rate > 192000) return false;
  }
  *h = r;
  return true;
}

// Solves the filter for c and returns 2c and -c² scaled by 4096. A cut-off of 500 at 44100 Hz
// gives c of about 0.8953, hence 7334 and -3283. A cut-off of 0 gives 8192 and -4096, which
// continues a straight line through the last two samples.
void coefficients(int cutoff, int rate, int* c1, int* c2) {
  if (rate <= 0) rate = 1;
  double a = std::sqrt(2.0) - std::cos(2.0 * M_PI * double(cutoff) / double(rate));
  double b = std::sqrt(2.0) - 1.0;
  double d = (a + b) * (a - b);
  double c = (a - std::sqrt(d < 0 ? 0 : d)) / b;
  *c1 = int(std::lrint(c * 2.0 * 4096.0));
  *c2 = int(std::lrint(-(c * c) * 4096.0));
}

// Each sample is the signed nibble times the scale plus a prediction from the two previous
// outputs. The predictor carries over, so a channel's blocks must be decoded in order.
void decode_block(const uint8_t* block, Predictor* p, int c1, int c2, int16_t* out) {
  int scale = rd16(block);
  int s1 = p->s1, s2 = p->s2;
  for (int i = 0; i < kBlockSamples; ++i) {
    int byte = block[2 + i / 2];
    int d = (i & 1) ? (byte & 0xF) : (byte >> 4);
    // Sign-extends the nibble: 0xD is 13 - 16 = -3, so a scale of 100 adds -300 to the prediction.
    if (d & 8) d -= 16;
    // An arithmetic shift of the prediction, as the coder expects.
    int pred = (c1 * s1 + c2 * s2) >> 12;
    int s = clip16(d * scale + pred);
    out[i] = int16_t(s);
    s2 = s1;
    s1 = s;
  }
  p->s1 = s1;
  p->s2 = s2;
}

// p must hold one predictor per channel, since each channel has its own history.
void decode_frame(const uint8_t* blocks, int channels, Predictor* p, int c1, int c2, int16_t* out) {
  int16_t tmp[kBlockSamples];
  for (int c = 0; c < channels; ++c) {
    decode_block(blocks + c * kBlockBytes, &p[c], c1, c2, tmp);
    for (int i = 0; i < kBlockSamples; ++i) out[i * channels + c] = tmp[i];
  }
}

void encode_block(const int16_t* in, Predictor* p, int c1, int c2, uint8_t* block) {
  // First pass: the largest residual against an ideal predictor picks the scale.
  int s1 = p->s1, s2 = p->s2, peak = 0;
  for (int i = 0; i < kBlockSamples; ++i) {
    int pred = (c1 * s1 + c2 * s2) >> 12;
    peak = std::max(peak, std::abs(int(in[i]) - pred));
    s2 = s1;
    s1 = in[i];
  }
  // Rounds up so the largest residual fits the nibble's top value of 7: a peak of 100 gives scale
  // 15, and 100 / 15 rounds to 7. The minimum of 1 prevents a division by zero.
  int scale = std::max(1, (peak + 6) / 7);
  // Keeps the top bit clear, so no scale can equal the 0x8001 that encode_file writes as its end
  // marker.
  if (scale > 0x7FFF) scale = 0x7FFF;
  // The nibbles are ORed in below, so the block must start at zero.
  std::memset(block, 0, kBlockBytes);
  wr16(block, uint32_t(scale));
  s1 = p->s1;
  s2 = p->s2;
  for (int i = 0; i < kBlockSamples; ++i) {
    int pred = (c1 * s1 + c2 * s2) >> 12;
    int diff = int(in[i]) - pred;
    int d = int(std::lrint(double(diff) / scale));
    d = std::max(-8, std::min(7, d));
    // Predicts from the value the decoder will produce, not from the input, so rounding errors do
    // not build up between the two.
    int s = clip16(d * scale + pred);
    block[2 + i / 2] |= uint8_t((d & 0xF) << ((i & 1) ? 0 : 4));
    s2 = s1;
    s1 = s;
  }
  p->s1 = s1;
  p->s2 = s2;
}

std::vector<uint8_t> encode_file(const int16_t* pcm, uint32_t frames, int channels, uint32_t rate,
                                 uint32_t loop_start, uint32_t loop_end) {
  const uint32_t data_offset = 128;
  const uint16_t cutoff = 500;
  // Rounds up: 100 frames need 4 blocks per channel, and the last is filled with silence.
  uint32_t blocks = (frames + kBlockSamples - 1) / kBlockSamples;
  std::vector<uint8_t> out(data_offset + size_t(blocks) * channels * kBlockBytes + kBlockBytes, 0);
  uint8_t* h = out.data();
  h[0] = 0x80;
  // The stored length leaves out the first four bytes; parse_header adds them back to find the
  // data.
  wr16(h + 2, data_offset - 4);
  h[4] = 3;
  h[5] = kBlockBytes;
  h[6] = 4;
  h[7] = uint8_t(channels);
  wr32(h + 8, rate);
  wr32(h + 12, frames);
  wr16(h + 16, cutoff);
  h[18] = 3;
  // An empty loop, or one ending past the last frame, is left out and its fields stay zero.
  if (loop_end > loop_start && loop_end <= frames) {
    // Loop information at byte 20: one loop.
    wr16(h + 22, 1);
    wr16(h + 26, 1);
    wr32(h + 28, loop_start);
    // The start offset rounds down to a block and the end offset rounds up. For a mono loop from
    // 100 to 200 they are 128 + 3 * 18 = 182 and 128 + 7 * 18 = 254.
    wr32(h + 32, data_offset + (loop_start / kBlockSamples) * channels * kBlockBytes);
    wr32(h + 36, loop_end);
    wr32(h + 40, data_offset + ((loop_end + kBlockSamples - 1) / kBlockSamples) * channels * kBlockBytes);
  }
  int c1, c2;
  coefficients(cutoff, int(rate), &c1, &c2);
  // One predictor per channel, kept across all blocks; there is room for two channels at most.
  Predictor pred[2];
  int16_t in[kBlockSamples];
  uint8_t* d = out.data() + data_offset;
  for (uint32_t b = 0; b < blocks; ++b) {
    for (int ch = 0; ch < channels; ++ch) {
      for (int i = 0; i < kBlockSamples; ++i) {
        uint32_t f = b * kBlockSamples + i;
        in[i] = f < frames ? pcm[size_t(f) * channels + ch] : 0;
      }
      encode_block(in, &pred[ch], c1, c2, d);
      d += kBlockBytes;
    }
  }
  // End marker block.
  wr16(d, 0x8001);
  return out;
}

}  // namespace adx
}  // namespace platform
