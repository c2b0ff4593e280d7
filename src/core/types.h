// Basic integer types and four-character codes shared by every module.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
typedef int64_t i64;
typedef uint64_t u64;
typedef float f32;

// A four-character code: the bytes, lowest first, spell the characters.
constexpr u32 fourcc(char a, char b, char c, char d) {
  return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}
constexpr u32 fourcc(const char (&s)[5]) { return fourcc(s[0], s[1], s[2], s[3]); }

// A rectangle in whole pixels.
struct Rect {
  int left, top, right, bottom;
};
