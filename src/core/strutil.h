// Text conversions, trimming, hashing, joining and splitting, and a comparable
// handle to fixed text.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace prj {

// Characters before the first zero byte within maxlen bytes, or maxlen. Kept in
// prj so that it never collides with the C library's function of that name.
size_t strnlen(const char* s, size_t maxlen);

// h = h * 5 + c over the text, c as a signed byte, wrapping at 32 bits.
size_t hash_code(const char* s);

std::string string_trim(const std::string& in_str);
long to_long(const std::string& in_str, int base);
unsigned long to_ulong(const std::string& in_str, int base);
float to_float(const std::string& in_str);
// Rounded through float on purpose: callers get the same value as to_float.
double to_double(const std::string& in_str);
std::string join_string(const std::vector<std::string>& in_cnt, const std::string& in_delim);

class StringTokenizer {
 public:
  typedef std::vector<std::string>::const_iterator const_iterator;

  StringTokenizer() {}
  StringTokenizer(const std::string& in_str, const std::string& in_punc) { M_split_token(in_str, in_punc); }
  void assign(const std::string& in_str, const std::string& in_punc) { M_split_token(in_str, in_punc); }
  const_iterator begin() const { return container.begin(); }
  const_iterator end() const { return container.end(); }

  void M_split_token(const std::string& in_str, const std::string& in_punc);

  std::vector<std::string> container;
};

// Non-owning handle to text that lives elsewhere; null never compares equal or less.
struct FixedCharPtr {
  FixedCharPtr() {}
  FixedCharPtr(const char* s) : str(s) {}
  const char* str = nullptr;
};

bool operator==(const FixedCharPtr& a, const FixedCharPtr& b);
bool operator==(const FixedCharPtr& a, const char* b);
bool operator==(const char* a, const FixedCharPtr& b);
bool operator<(const FixedCharPtr& a, const FixedCharPtr& b);
bool operator<(const FixedCharPtr& a, const char* b);
bool operator<(const char* a, const FixedCharPtr& b);

}  // namespace prj
