/*
 * Turns a byte stream into a typeable password and back. Writing appends a byte sum, scrambles the
 * stream and maps each five bits to a character; reading undoes these steps in reverse and
 * compares the sum. Both directions share one current set of tables, so a password reads back only
 * under the tables that made it.
 */
#include "mode/password.h"

#include <cstring>

#include "core/debug.h"
#include "core/memheap.h"
#include "core/task.h"

namespace {

// Generated once with a fixed seed; placeholder values of this system's own.
const PasswordTables kDefault = {
    "Q7KX2MWD9RZB4HTN6FYC3JPV8LGS5AEU",
    {0x5B, 0xC2, 0x17, 0xE9, 0x3A, 0x84, 0x6F, 0xD0},
    {11, 3, 14, 6, 0, 9, 15, 2, 12, 5, 8, 1, 13, 7, 10, 4},
    0xA6,
};
PasswordTables tables = kDefault;

u8 reverse_bits(u8 b) {
  u8 r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = u8(r | (0x80u >> i));
  return r;
}
// Like reverse_bits, its own inverse, so decoding reuses both in opposite order: 0x12 reverses to
// 0x48, then swaps to 0x84.
u8 swap_nibbles(u8 b) { return u8((b << 4) | (b >> 4)); }

int char_index(char c) {
  // strchr also matches the terminator, which would otherwise give index 32.
  if (!c) return -1;
  const char* p = std::strchr(tables.alphabet, c);
  return p ? int(p - tables.alphabet) : -1;
}

bool valid(const PasswordTables& t) {
  if (std::strlen(t.alphabet) != 32) return false;
  for (int i = 0; i < 32; ++i) {
    const unsigned char c = static_cast<unsigned char>(t.alphabet[i]);
    if (c <= 0x20 || c >= 0x7F || std::strchr(t.alphabet + i + 1, t.alphabet[i])) return false;
  }
  // The shuffle must be a permutation of 0..15; a repeat would lose one byte in encoding and leave
  // another unset in decoding.
  bool seen[16] = {};
  for (i32 s : t.shuffle) {
    if (s < 0 || s > 15 || seen[s]) return false;
    seen[s] = true;
  }
  return true;
}

void put_sum(u8* stream) {
  u32 sum = 0;
  for (int i = 0; i < PSWD_PAYLOAD_SIZE; ++i) sum += stream[i];
  // Low byte first: a sum of 0x0123 is stored as 0x23, 0x01.
  stream[14] = u8(sum);
  stream[15] = u8(sum >> 8);
}

}  // namespace

const PasswordTables& password_default_tables() { return kDefault; }

bool set_password_tables(const PasswordTables* t) {
  if (!t) {
    tables = kDefault;
    return true;
  }
  // A rejected set leaves the current tables in force.
  if (!valid(*t)) return false;
  tables = *t;
  return true;
}

void encode_data_stream(u8* dst, const u8* src) {
  u8 chained[PSWD_STREAM_SIZE];
  u8 prev = 0;
  for (int i = 0; i < PSWD_STREAM_SIZE; ++i) {
    const u8 b = u8(swap_nibbles(reverse_bits(src[i])) ^ tables.mask);
    // Each byte is mixed with the coded byte before it, so a change carries into all later ones.
    prev = chained[i] = u8(b ^ prev ^ tables.key[i % 8]);
  }
  for (int i = 0; i < PSWD_STREAM_SIZE; ++i) dst[i] = chained[tables.shuffle[i]];
}

void decode_data_stream(u8* dst, const u8* src) {
  u8 chained[PSWD_STREAM_SIZE];
  // Undoing the shuffle into a local buffer first lets dst and src be the same array, as
  // analize_password needs.
  for (int i = 0; i < PSWD_STREAM_SIZE; ++i) chained[tables.shuffle[i]] = src[i];
  u8 prev = 0;
  for (int i = 0; i < PSWD_STREAM_SIZE; ++i) {
    const u8 b = u8(chained[i] ^ tables.key[i % 8] ^ prev);
    prev = chained[i];
    dst[i] = reverse_bits(swap_nibbles(u8(b ^ tables.mask)));
  }
}

void convert_stream_to_password(char* password, const u8* stream) {
  for (int c = 0; c < PSWD_LENGTH; ++c) {
    int v = 0;
    for (int k = 0; k < 5; ++k) {
      const int bit = c * 5 + k;
      if (bit >= PSWD_STREAM_SIZE * 8) break;
      // Lowest bit first: character 1 takes bits 5..7 of byte 0, then bits 0..1 of byte 1.
      if (stream[bit / 8] & (1u << (bit % 8))) v |= 1 << k;
    }
    password[c] = tables.alphabet[v];
  }
  password[PSWD_LENGTH] = 0;
}

int convert_password_to_stream(u8* stream, const char* password) {
  std::memset(stream, 0, PSWD_STREAM_SIZE);
  if (!password || std::strlen(password) > PSWD_LENGTH) return -1;
  for (int c = 0; password[c]; ++c) {
    const int v = char_index(password[c]);
    if (v < 0) {
      db_tracef("Error: undefined character in password. (%c)\n", password[c]);
      return -1;
    }
    for (int k = 0; k < 5; ++k) {
      const int bit = c * 5 + k;
      if (bit >= PSWD_STREAM_SIZE * 8) break;  // the two bits past the stream
      if (v & (1 << k)) stream[bit / 8] = u8(stream[bit / 8] | (1u << (bit % 8)));
    }
  }
  return 0;
}

char* generate_password(int) {
  u8 stream[PSWD_STREAM_SIZE] = {};
  put_sum(stream);
  u8 coded[PSWD_STREAM_SIZE];
  encode_data_stream(coded, stream);
  // The caller owns the result and returns it through release_password; null means the allocation
  // failed.
  char* p = static_cast<char*>(mhMalloc(PSWD_LENGTH + 1, fourcc("PSWD"), MH_GRP_DEFAULT));
  if (!p) return nullptr;
  convert_stream_to_password(p, coded);
  return p;
}

void release_password(char* password) {
  if (password) mhFree(password);
}

int analize_password(const char* password) {
  u8 stream[PSWD_STREAM_SIZE];
  if (convert_password_to_stream(stream, password) < 0) return -1;
  decode_data_stream(stream, stream);
  u8 check[PSWD_STREAM_SIZE];
  std::memcpy(check, stream, sizeof check);
  // Recomputes the sum over a copy, keeping the decoded one for comparison.
  put_sum(check);
  return check[14] == stream[14] && check[15] == stream[15] ? 0 : -1;
}
