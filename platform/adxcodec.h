// Stand-in for the sample coding inside the stream kit: the ".adx" header as
// the kit reads it and 4-bit ADPCM blocks of 18 bytes (a 16-bit big-endian
// scale, then 32 signed nibbles, high nibble first) with a second-order
// predictor derived from the header's high-pass cut-off. Channels are
// interleaved block by block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace adx {

enum : int { kBlockBytes = 18, kBlockSamples = 32, kMinHeader = 22 };

struct Header {
  uint32_t data_offset;  // header length + 4
  uint8_t encoding, block_size, bits, channels;
  uint32_t rate;
  uint32_t samples;
  uint16_t cutoff;
  uint8_t version, flags;
  uint32_t loop_count;
  uint32_t loop_start, loop_start_byte, loop_end, loop_end_byte;  // first loop
};

// Reads the header from the first n bytes of a file. Checks the marker, the
// header length and, for sample decoding (`playable`), the coding this
// decoder supports (type 3, 18-byte blocks, 4 bits, 1 or 2 channels, a rate
// of 1..192,000). Loop fields are zero unless they lie inside both n and the
// header.
bool parse_header(const uint8_t* buf, size_t n, Header* h, bool playable);

// Predictor coefficients (12-bit fixed point) for a cut-off and a rate.
void coefficients(int cutoff, int rate, int* c1, int* c2);

struct Predictor {
  int s1 = 0, s2 = 0;
};

// Decodes one block into 32 samples.
void decode_block(const uint8_t* block, Predictor* p, int c1, int c2, int16_t* out);
// Decodes one block per channel (the channels' blocks follow each other)
// into 32 interleaved sample frames.
void decode_frame(const uint8_t* blocks, int channels, Predictor* p, int c1, int c2, int16_t* out);
// Encodes 32 samples into one block (the predictor follows the decoded values).
void encode_block(const int16_t* in, Predictor* p, int c1, int c2, uint8_t* block);

// A whole ".adx" file of interleaved 16-bit samples. loop_end 0: no loop.
std::vector<uint8_t> encode_file(const int16_t* pcm, uint32_t frames, int channels, uint32_t rate,
                                 uint32_t loop_start = 0, uint32_t loop_end = 0);

}  // namespace adx
}  // namespace platform
