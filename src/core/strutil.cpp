/*
 * Small text helpers: bounded length, hashing, trimming, number parsing, joining and splitting,
 * plus comparisons of FixedCharPtr that go by text, not address.
 */
#include "core/strutil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/types.h"

namespace prj {

size_t strnlen(const char* s, size_t maxlen) {
  size_t n = 0;
  while (n < maxlen && s[n] != 0) ++n;
  return n;
}

// Multiplies by 5 and adds each byte, wrapping at 32 bits: "ab" gives 97 * 5 + 98 = 583. Bytes are
// sign-extended, so 0xFF subtracts 1 whatever the signedness of the platform's char.
size_t hash_code(const char* s) {
  u32 h = 0;
  for (; *s; ++s) h = h * 5u + u32(i32(i8(*s)));
  return h;
}

std::string string_trim(const std::string& in_str) {
  size_t b = 0, e = in_str.size();
  while (b < e && std::isspace(static_cast<unsigned char>(in_str[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(in_str[e - 1]))) --e;
  return in_str.substr(b, e - b);
}

// Parsing stops at the first character that does not fit, and text without a number gives 0, with
// nothing to tell it from a real 0.
long to_long(const std::string& in_str, int base) { return std::strtol(in_str.c_str(), nullptr, base); }

unsigned long to_ulong(const std::string& in_str, int base) {
  return std::strtoul(in_str.c_str(), nullptr, base);
}

float to_float(const std::string& in_str) { return float(std::strtod(in_str.c_str(), nullptr)); }

// Rounds through float, so "0.1" comes out as about 0.1000000015.
double to_double(const std::string& in_str) { return double(float(std::strtod(in_str.c_str(), nullptr))); }

std::string join_string(const std::vector<std::string>& in_cnt, const std::string& in_delim) {
  std::string out;
  for (size_t i = 0; i < in_cnt.size(); ++i) {
    if (i) out += in_delim;
    out += in_cnt[i];
  }
  return out;
}

// Runs of delimiters count as one and outer ones vanish, so ",a,,b" split at "," gives a and b.
void StringTokenizer::M_split_token(const std::string& in_str, const std::string& in_punc) {
  container.clear();
  size_t pos = 0;
  for (;;) {
    pos = in_str.find_first_not_of(in_punc, pos);
    if (pos == std::string::npos) break;
    size_t end = in_str.find_first_of(in_punc, pos);
    if (end == std::string::npos) end = in_str.size();
    container.push_back(in_str.substr(pos, end - pos));
    pos = end;
  }
}

// Null on either side makes both tests false, even null against null, and keeps strcmp from seeing
// it.
static bool fcp_eq(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
static bool fcp_lt(const char* a, const char* b) { return a && b && std::strcmp(a, b) < 0; }

bool operator==(const FixedCharPtr& a, const FixedCharPtr& b) { return fcp_eq(a.str, b.str); }
bool operator==(const FixedCharPtr& a, const char* b) { return fcp_eq(a.str, b); }
bool operator==(const char* a, const FixedCharPtr& b) { return fcp_eq(a, b.str); }
bool operator<(const FixedCharPtr& a, const FixedCharPtr& b) { return fcp_lt(a.str, b.str); }
bool operator<(const FixedCharPtr& a, const char* b) { return fcp_lt(a.str, b); }
bool operator<(const char* a, const FixedCharPtr& b) { return fcp_lt(a, b.str); }

}  // namespace prj
