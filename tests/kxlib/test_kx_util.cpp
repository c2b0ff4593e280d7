/*
 * Checks the checksum, serial number, MAC address and timer helpers against published values, a
 * plain reference loop and hand-worked cases. The CRC tests build their tables first and pass them
 * to each call, while the MD5 helper carries its progress in a state structure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kxlib/kx_util.h"

namespace {

TEST(KxCrc, KnownValues) {
  u32 t32[256];
  u16 t16[256];
  kxCrc32RCreateTable(t32);
  kxCrc16RCreateTable(t16);
  const char* s = "123456789";
  // The usual check values with the final complement undone.
  EXPECT_EQ(kxCrc32RGet(t32, 9, s, 0xFFFFFFFFu), ~0xCBF43926u);
  EXPECT_EQ(kxCrc16RGet(t16, 9, s, 0xFFFF), u16(~0x906E));
  // Zero bytes leave the start value untouched.
  EXPECT_EQ(kxCrc32RGet(t32, 0, s, 0x1234u), 0x1234u);
}

// The reference: the register updated a byte at a time through the table.
u32 crc_bytewise(const u32* t, const std::vector<u8>& d, size_t from, size_t n, u32 c) {
  for (size_t i = from; i < from + n; ++i) c = t[(c ^ d[i]) & 0xFF] ^ (c >> 8);
  return c;
}

TEST(KxCrc, Crc32MatchesTheByteLoopForAnyLengthStartAndTable) {
  std::vector<u8> d(70000);
  u32 x = 7;
  // A fixed generator fills the buffer, so a failure repeats in every run. The top byte is taken
  // because the low bits of such a generator repeat after short periods.
  for (u8& b : d) b = u8((x = x * 1664525u + 1013904223u) >> 24);
  u32 standard[256], other[256];
  kxCrc32RCreateTable(standard);
  // A table of another polynomial (CRC-32C) takes the byte loop.
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    other[i] = c;
  }
  const struct {
    size_t from, n;
    u32 start;
  } cases[] = {{0, 1, 0xFFFFFFFFu}, {3, 511, 0}, {1, 512, 0x12345678u}, {5, 65532, 0xFFFFFFFFu},
               {0, 70000, 0xDEADBEEFu}};
  // Lengths 511 and 512 and the odd offsets 1, 3 and 5 would expose a block-wise routine that
  // mishandles its tail or an unaligned start.
  for (const auto& c : cases) {
    for (const u32* t : {standard, other}) {
      EXPECT_EQ(kxCrc32RGet(t, u32(c.n), d.data() + c.from, c.start), crc_bytewise(t, d, c.from, c.n, c.start))
          << c.n << (t == other ? " other table" : "");
    }
  }
  // Chained calls give the value of one call over the whole.
  u32 part = kxCrc32RGet(standard, 1000, d.data(), 0xFFFFFFFFu);
  // This works because no final complement is applied: the result is the bare register and can
  // serve as the next start value.
  EXPECT_EQ(kxCrc32RGet(standard, 9000, d.data() + 1000, part), kxCrc32RGet(standard, 10000, d.data(), 0xFFFFFFFFu));
}

// The calls must run in this order, since digest is read after kxMd5SumResult. Each snprintf
// writes two digits and a terminator that the next one overwrites; the last lands in hex[32].
std::string md5(const std::string& m) {
  KX_MD5_STATE st;
  kxMd5SumCreate(&st);
  kxMd5SumGet(&st, u32(m.size()), m.data());
  kxMd5SumResult(&st);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", st.digest[i]);
  return hex;
}

TEST(KxMd5, RfcSuite) {
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Eighty characters exceed one 64-byte MD5 block, so 16 bytes carry over into a second.
  EXPECT_EQ(md5("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(KxSerialId, LayoutAndIncrement) {
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {{"AB12-3CD45678901", true},  {"AB12-3CD4567890", false},  {"AI12-3CD45678901", false},
               {"AB12-3OD45678901", false}, {"AB12_3CD45678901", false}, {"AB12-3CD4567890A", false},
               {"ab12-3CD45678901", false}};
  for (const Case& c : cases) EXPECT_EQ(kxSerialIdIsValid(c.id), c.valid) << c.id;
  char out[17];
  // The last four digits are the counter: 0999 becomes 1000, which is also returned. 9999 cannot
  // go up without changing the digits before it, so it gives -1.
  EXPECT_EQ(kxSerialIdIncrement("AB12-3CD45670999", out), 1000);
  EXPECT_STREQ(out, "AB12-3CD45671000");
  EXPECT_EQ(kxSerialIdIncrement("AB12-3CD45679999", out), -1);
  char conv[12];
  // The dash and the four counter digits are dropped; the 11 characters left and the terminator
  // fill conv exactly.
  EXPECT_EQ(kxSerialIdConvert("AB12-3CD45678901", conv), 0);
  EXPECT_STREQ(conv, "AB123CD4567");
}

TEST(KxSerialId, TermsRoundTrip) {
  for (int year = 1990; year <= 2040; year += 7) {
    for (int month = 1; month <= 12; ++month) {
      char t[5] = {};
      ASSERT_EQ(kxSerialIdEncodeTerm(year, month, t), 0);
      int y = 0, m = 0;
      ASSERT_EQ(kxSerialIdDecodeTerm(t, &y, &m), 0) << t;
      EXPECT_EQ(y, year) << t;
      EXPECT_EQ(m, month) << t;
    }
  }
  char t[5] = {};
  kxSerialIdEncodeTerm(2005, 4, t);
  EXPECT_STREQ(t, "4801");  // April opens the first half of business year 2005
  kxSerialIdEncodeTerm(2006, 3, t);
  // March 2006 still belongs to business year 2005, hence the same 48. It is the sixth month of
  // the second half, hence 16.
  EXPECT_STREQ(t, "4816");
}

TEST(KxMac, Increment) {
  const u8 mac[6] = {0x00, 0xD0, 0xF1, 0x00, 0xFF, 0xFF};
  u8 out[6];
  // The last three bytes count as one 24-bit number: 0x00FFFF + 1 = 0x010000. A full counter or
  // another three-byte prefix gives -1.
  EXPECT_EQ(kxMacAddressIncrement(mac, out), 0x010000);
  EXPECT_EQ(out[3], 1);
  EXPECT_EQ(out[5], 0);
  const u8 last[6] = {0x00, 0xD0, 0xF1, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kxMacAddressIncrement(last, out), -1);
  const u8 foreign[6] = {0x00, 0x11, 0x22, 0, 0, 1};
  EXPECT_EQ(kxMacAddressIncrement(foreign, out), -1);
}

TEST(KxTimer, Differences) {
  KX_TIME a{10, 900000}, b{12, 100000};
  // 12.1 s less 10.9 s: 2 * 1000000 - 800000 = 1200000. The difference in seconds drops the
  // fraction and gives 1.
  EXPECT_EQ(kxTimerDiffUsec(&a, &b), 1200000);
  EXPECT_EQ(kxTimerDiffSec(&a, &b), 1);
  EXPECT_EQ(kxTimerDiffUsec(nullptr, &b), -1);
  EXPECT_EQ(kxTimerGet(nullptr), nullptr);
}

}  // namespace
