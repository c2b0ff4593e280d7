/*
 * Gives the system library its checksums, MD5, MAC and serial id arithmetic, time differences and
 * a hex dump to stderr. The functions keep no state of their own: tables, hash states and results
 * live in the caller's memory. A CRC table must be filled by its create function before it is
 * used, and an MD5 runs through create, any number of data calls, then result. The serial id
 * functions that take a whole id validate it first and rely on its fixed 16-character layout
 * afterwards.
 */
#include "kxlib/kx_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

// The maker's address block; any fixed prefix serves the checks below.
const u8 OrvaMacAddress[3] = {0x00, 0xD0, 0xF1};

// Builds the table for the reflected CRC-32, lowest bit first. Entry 128 shifts down to 1 in seven
// steps, and the eighth gives 0xEDB88320 itself.
void kxCrc32RCreateTable(u32* t) {
  if (!t) return;
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
}

// Works on the raw register, with no complement on entry or exit, so a result can be passed as
// start to continue over more data. For the usual CRC-32, pass 0xFFFFFFFF and invert the result.
// Null table or data returns start unchanged.
u32 kxCrc32RGet(const u32* t, u32 count, const void* data, u32 start) {
  if (!t || !data) return start;
  const u8* p = static_cast<const u8*>(data);
  // With the standard table the register is zlib's CRC with its pre- and
  // post-complement undone, and zlib's is many times faster than a byte loop.
  static_assert(sizeof(z_crc_t) == sizeof(u32), "zlib's table entries are 32-bit");
  // The whole table is compared because zlib's routine is right only for this one polynomial; any
  // other table takes the byte loop.
  if (std::memcmp(t, get_crc_table(), 256 * sizeof(u32)) == 0) {
    // The mask matters where uLong is 64 bits wide. A start of 0xFFFFFFFF becomes 0, zlib's own
    // initial value.
    uLong z = ~start & 0xFFFFFFFFu;
    for (u32 left = count; left > 0;) {
      const uInt n = left < (1u << 30) ? uInt(left) : uInt(1u << 30);
      z = crc32(z, p, n);
      p += n;
      left -= n;
    }
    return ~u32(z);
  }
  u32 c = start;
  for (u32 i = 0; i < count; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

// The 16-bit counterpart, also lowest bit first; here entry 128 is 0x8408.
void kxCrc16RCreateTable(u16* t) {
  if (!t) return;
  for (u32 i = 0; i < 256; ++i) {
    u16 c = u16(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? u16((c >> 1) ^ 0x8408u) : u16(c >> 1);
    t[i] = c;
  }
}

u16 kxCrc16RGet(const u16* t, u32 count, const void* data, u16 start) {
  if (!t || !data) return start;
  const u8* p = static_cast<const u8*>(data);
  u16 c = start;
  for (u32 i = 0; i < count; ++i) c = u16(t[(c ^ p[i]) & 0xFF] ^ (c >> 8));
  return c;
}

// MD5 (RFC 1321).
namespace {
const u32 kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kR[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// Valid for c from 1 to 31; the shifts in kR run from 4 to 23.
u32 rol(u32 x, int c) { return (x << c) | (x >> (32 - c)); }

// Mixes one 64-byte block into h. The words are assembled byte by byte as little-endian, so host
// order does not matter.
void md5_block(u32* h, const u8* blk) {
  u32 m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = u32(blk[4 * i]) | u32(blk[4 * i + 1]) << 8 | u32(blk[4 * i + 2]) << 16 | u32(blk[4 * i + 3]) << 24;
  u32 a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    u32 f;
    int g;
    if (i < 16)
      f = (b & c) | (~b & d), g = i;
    else if (i < 32)
      f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    else if (i < 48)
      f = b ^ c ^ d, g = (3 * i + 5) % 16;
    else
      f = c ^ (b | ~d), g = (7 * i) % 16;
    // The registers rotate: the old d is saved for a, and a may change only after the sum for b
    // has used it.
    u32 t = d;
    d = c;
    c = b;
    b = b + rol(a + f + kK[i] + m[g], kR[i]);
    a = t;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}
}  // namespace

void kxMd5SumCreate(KX_MD5_STATE* s) {
  if (!s) return;
  std::memset(s, 0, sizeof *s);
  s->state[0] = 0x67452301;
  s->state[1] = 0xefcdab89;
  s->state[2] = 0x98badcfe;
  s->state[3] = 0x10325476;
}

// Accepts any count, gathering bytes until 64 are buffered and then hashing them. From an empty
// buffer, 100 bytes hash one block and leave 36.
void kxMd5SumGet(KX_MD5_STATE* s, u32 count, const void* data) {
  if (!s || !data) return;
  const u8* p = static_cast<const u8*>(data);
  s->length += count;
  while (count > 0) {
    u32 n = 64 - s->buffered;
    if (n > count) n = count;
    std::memcpy(s->buffer + s->buffered, p, n);
    s->buffered += n, p += n, count -= n;
    if (s->buffered == 64) {
      md5_block(s->state, s->buffer);
      s->buffered = 0;
    }
  }
}

void kxMd5SumResult(KX_MD5_STATE* s) {
  if (!s) return;
  // The bit count is taken before padding, because the padding goes through kxMd5SumGet and raises
  // length.
  u64 bits = s->length * 8;
  u8 pad[72] = {0x80};
  // Pads to 56 bytes within a block, leaving 8 for the length. With 3 bytes buffered it adds 53;
  // with 60 it adds 60, spilling into a second block.
  u32 padlen = (s->buffered < 56) ? 56 - s->buffered : 120 - s->buffered;
  u64 keep = s->length;
  kxMd5SumGet(s, padlen, pad);
  u8 len[8];
  for (int i = 0; i < 8; ++i) len[i] = u8(bits >> (8 * i));
  kxMd5SumGet(s, 8, len);
  // Only length is restored; the state has absorbed the padding, so a new message needs
  // kxMd5SumCreate first.
  s->length = keep;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) s->digest[4 * i + k] = u8(s->state[i] >> (8 * k));
}

bool kxMacAddressIsValid(const u8* mac) { return mac && std::memcmp(mac, OrvaMacAddress, 3) == 0; }

int kxMacAddressIncrement(const u8* mac, u8* out) {
  if (!kxMacAddressIsValid(mac) || !out) return -1;
  // One more would carry out of the low 24 bits into the prefix. Otherwise 00 00 FF becomes 00 01
  // 00 and the return value is 256.
  if (mac[3] == 0xFF && mac[4] == 0xFF && mac[5] == 0xFF) return -1;
  u32 n = (u32(mac[3]) << 16 | u32(mac[4]) << 8 | mac[5]) + 1;
  std::memcpy(out, mac, 3);
  out[3] = u8(n >> 16), out[4] = u8(n >> 8), out[5] = u8(n);
  return int(n);
}

namespace {
bool id_char(char c) { return ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && c != 'I' && c != 'O'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Layout: four id characters, a dash, three id characters, eight digits, terminator. A shorter
// string fails at its terminator, so nothing past it is read.
bool kxSerialIdIsValid(const char* t) {
  if (!t) return false;
  for (int i = 0; i < 16; ++i) {
    char c = t[i];
    if (i == 4) {
      if (c != '-') return false;
    } else if (i < 8) {
      if (!id_char(c)) return false;
    } else if (!digit(c)) {
      return false;
    }
  }
  return t[16] == '\0';
}

// Counts up the last four digits only: 0041 becomes 0042 and 42 is returned. 9999 is refused,
// since a carry would alter the term digits before it.
int kxSerialIdIncrement(const char* text, char* out) {
  if (!kxSerialIdIsValid(text) || !out) return -1;
  int v = std::atoi(std::string(text + 12, 4).c_str());
  if (v >= 9999) return -1;
  std::memcpy(out, text, 17);
  int n = v + 1;
  for (int i = 15; i >= 12; --i, n /= 10) out[i] = char('0' + n % 10);
  return v + 1;
}

// Writes two year digits counted from 1957, the half and the month within it, without a
// terminator. January 2010 belongs to business year 2009, so it becomes 52, 1, 4: "5214". A year
// count below 10 gets a leading space.
int kxSerialIdEncodeTerm(int year, int month, char* out4) {
  if (!out4 || month < 1 || month > 12) return -1;
  // Business year from April; first half April..September.
  int by = month >= 4 ? year : year - 1;
  int half = (month >= 4 && month <= 9) ? 0 : 1;
  int in_half = half == 0 ? month - 3 : (month >= 10 ? month - 9 : month + 3);
  int yy = by - 1957;
  if (yy < 0 || yy > 99) return -1;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2d%1d%1d", yy, half, in_half);
  std::memcpy(out4, buf, 4);
  return 0;
}

int kxSerialIdAddTerm(const char* text, int year, int month, char* out) {
  if (!kxSerialIdIsValid(text) || !out) return -1;
  // The term replaces characters 8 to 11 in a copy, so out stays untouched if the date cannot be
  // encoded.
  char t[17];
  std::memcpy(t, text, 17);
  if (kxSerialIdEncodeTerm(year, month, t + 8) != 0) return -1;
  std::memcpy(out, t, 17);
  return 0;
}

// Reverses kxSerialIdEncodeTerm, taking a leading space as zero. For "5214" the month is (4 + 6 +
// 2) % 12 + 1 = 1, and January to March add one to the business year, giving 2010.
int kxSerialIdDecodeTerm(const char* term, int* year, int* month) {
  if (!term || !year || !month) return -1;
  for (int i = 0; i < 4; ++i)
    if (!digit(term[i]) && !(i == 0 && term[i] == ' ')) return -1;
  int yy = (term[0] == ' ' ? 0 : term[0] - '0') * 10 + (term[1] - '0');
  int third = term[2] - '0', fourth = term[3] - '0';
  int m = (fourth + 6 * third + 2) % 12 + 1;
  *month = m;
  *year = yy + 1957 + (m <= 3 ? 1 : 0);
  return 0;
}

// Drops the dash and the last four digits, leaving 11 characters and a terminator; out12 needs 12
// bytes.
int kxSerialIdConvert(const char* text, char* out12) {
  if (!text || !out12 || !kxSerialIdIsValid(text)) return -1;
  std::memcpy(out12, text, 4);
  std::memcpy(out12 + 4, text + 5, 7);
  out12[11] = 0;
  return 0;
}

KX_TIME* kxTimerGet(KX_TIME* t) {
  if (!t) return nullptr;
  gettimeofday(t, nullptr);
  return t;
}

// Positive when b is later. The microsecond part may be negative on its own: from 1.9 s to 2.1 s
// is 1000000 - 800000 = 200000.
long kxTimerDiffUsec(const KX_TIME* a, const KX_TIME* b) {
  if (!a || !b) return -1;
  return long(b->tv_sec - a->tv_sec) * 1000000L + long(b->tv_usec - a->tv_usec);
}

long kxTimerDiffSec(const KX_TIME* a, const KX_TIME* b) {
  if (!a || !b) return -1;
  return kxTimerDiffUsec(a, b) / 1000000L;
}

void kxDebugDump(const char* title, const void* data, u32 count) {
  if (title) std::fprintf(stderr, "%s\n", title);
  const u8* p = static_cast<const u8*>(data);
  for (u32 i = 0; p && i < count; ++i) {
    if (i % 16 == 0) std::fprintf(stderr, "  ");
    std::fprintf(stderr, "%02X ", p[i]);
    // The second condition ends a short last line; null data prints the title alone.
    if (i % 16 == 15 || i + 1 == count) std::fprintf(stderr, "\n");
  }
}
