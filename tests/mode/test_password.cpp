// The score password: the scrambler and its inverse, the 5-bit characters,
// and the checks of a read password (alphabet, length, sum).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/main.h"
#include "core/memheap.h"
#include "mode/password.h"

namespace {

// Bytes 0 to 13 are the payload and the last two hold their sum, low byte first. Fourteen bytes
// add up to at most 14 * 255 = 3570, so 16 bits are enough. For the payload 1 to 14 the sum is
// 105: s[14] becomes 0x69 and s[15] becomes 0.
void with_sum(u8* s) {
  u32 sum = 0;
  for (int i = 0; i < 14; ++i) sum += s[i];
  s[14] = u8(sum);
  s[15] = u8(sum >> 8);
}

// Scrambles first, then spells the result out. 128 bits at 5 bits a character need 26 characters,
// and the 27th byte of text is the terminator. The sum is not added here, so a caller that wants
// an accepted password runs with_sum first.
std::string password_of(const u8* stream) {
  u8 coded[16];
  encode_data_stream(coded, stream);
  char text[27];
  convert_stream_to_password(text, coded);
  return text;
}

TEST(Password, RandomStreamsRoundTrip) {
  // The fixed seed gives the same 200 streams on each run, so the n printed on a failure can be
  // reproduced.
  std::mt19937 rng(45);
  for (int n = 0; n < 200; ++n) {
    u8 s[16];
    for (u8& b : s) b = u8(rng());
    u8 coded[16], back[16];
    encode_data_stream(coded, s);
    decode_data_stream(back, coded);
    EXPECT_EQ(std::memcmp(s, back, 16), 0) << n;
    char text[27];
    convert_stream_to_password(text, coded);
    EXPECT_EQ(std::strlen(text), 26u);
    u8 read[16];
    ASSERT_EQ(convert_password_to_stream(read, text), 0);
    // Reading text back yields the still scrambled bytes, hence the comparison with coded and not
    // with s.
    EXPECT_EQ(std::memcmp(read, coded, 16), 0) << text;
    // The round trips above hold for arbitrary bytes; analize_password also checks the sum, so it
    // has to be set before this step.
    with_sum(s);
    EXPECT_EQ(analize_password(password_of(s).c_str()), 0);
  }
}

TEST(Password, GeneratedPasswordsReadBackAndAreReleased) {
  init_application(0, nullptr);
  // A test before may have shut the heaps down.
  if (!mh_is_active()) init_heap_manager();
  char* p = generate_password(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::strlen(p), 26u);
  for (const char* c = p; *c; ++c) EXPECT_NE(std::strchr(password_default_tables().alphabet, *c), nullptr);
  EXPECT_EQ(analize_password(p), 0);
  release_password(p);
  release_password(nullptr);
}

TEST(Password, BadPasswordsGiveMinusOne) {
  u8 s[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  with_sum(s);
  const std::string good = password_of(s);
  ASSERT_EQ(analize_password(good.c_str()), 0);
  const char* alpha = password_default_tables().alphabet;
  std::string outside = good;
  outside[3] = '!';  // not in the alphabet
  // The added character is itself in the alphabet, which leaves the length as the one thing wrong.
  std::string longer = good + alpha[0];
  std::string changed = good;
  // Picks whichever of two characters differs from the present one, so the text really changes
  // while its length and alphabet stay valid.
  changed[5] = changed[5] == alpha[0] ? alpha[1] : alpha[0];
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"character outside the alphabet", outside},
               {"27 characters", longer},
               {"a changed character", changed},
               {"a short password", good.substr(0, 10)}};
  for (const Case& c : cases) EXPECT_EQ(analize_password(c.text.c_str()), -1) << c.name;
  EXPECT_EQ(analize_password(nullptr), -1);
}

TEST(Password, ReadingZeroesTheStreamAndRefusesBeforeReading) {
  u8 stream[16];
  // The 0xEE fill tells a stream that was zeroed from one that was left alone.
  std::memset(stream, 0xEE, sizeof stream);
  std::string longer(27, password_default_tables().alphabet[31]);
  EXPECT_EQ(convert_password_to_stream(stream, longer.c_str()), -1);
  for (u8 b : stream) EXPECT_EQ(b, 0) << "nothing of the over-long text was read";
  std::memset(stream, 0xEE, sizeof stream);
  // One character carries 5 bits, which fit in byte 0, so bytes 1 to 15 must show the zeroing.
  EXPECT_EQ(convert_password_to_stream(stream, "Q"), 0);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(stream[i], 0) << i;
}

TEST(Password, TablesAreASettingAndBadTablesAreRefused) {
  PasswordTables t = password_default_tables();
  // A swap keeps the 32 characters distinct, so the changed tables are still accepted.
  std::swap(t.alphabet[0], t.alphabet[1]);
  t.key[0] ^= 0xFF;
  ASSERT_TRUE(set_password_tables(&t));
  u8 s[16] = {9};
  with_sum(s);
  const std::string other = password_of(s);
  EXPECT_EQ(analize_password(other.c_str()), 0);
  // The tables are shared state that password_of picks up without an argument. They have to be put
  // back before the next line, which compares the two results, and before other tests run.
  set_password_tables(nullptr);
  EXPECT_NE(password_of(s), other) << "another key writes another password";
  PasswordTables dup = password_default_tables();
  // With a character listed twice, a reader could not tell which of two values it stands for.
  dup.alphabet[1] = dup.alphabet[0];
  EXPECT_FALSE(set_password_tables(&dup));
  PasswordTables perm = password_default_tables();
  // A repeated entry means shuffle is no longer a permutation, and the scrambling could not be
  // undone.
  perm.shuffle[0] = perm.shuffle[1];
  EXPECT_FALSE(set_password_tables(&perm));
}

}  // namespace
