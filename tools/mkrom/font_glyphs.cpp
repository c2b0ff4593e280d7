/*
 * Turns a printer character code into a coverage bitmap for one font cell. The code goes through
 * iconv to a Unicode code point, which FreeType looks up in the first font file that opens and
 * renders at the cell's height. One object holds the converter, library and face, and must be
 * opened before it draws.
 */
#include "font_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mkrom {
namespace {

// The Debian packages' paths, the one the set-up installs first.
const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

// A printer character (ASCII, or EUC-JP with its first byte low) as a
// Unicode code point; 0 when it has none.
uint32_t to_unicode(iconv_t cd, uint32_t code) {
  if (code < 0x80) return code;
  // The first byte sits low in the code, so 0xA1A4 is passed on as A4 A1 and comes back as 00 00
  // 30 41, U+3041.
  char in[2] = {char(code & 0xFF), char((code >> 8) & 0xFF)};
  char out[4] = {};
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = 4;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || ol != 0) return 0;
  return uint32_t(uint8_t(out[0])) << 24 | uint32_t(uint8_t(out[1])) << 16 | uint32_t(uint8_t(out[2])) << 8 |
         uint32_t(uint8_t(out[3]));
}

class FreeTypeGlyphs {
 public:
  ~FreeTypeGlyphs() {
    // The face belongs to the library, so it has to go first.
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
  }
  bool open() {
    cd_ = iconv_open("UCS-4BE", "EUC-JP");
    if (cd_ == iconv_t(-1) || FT_Init_FreeType(&lib_) != 0) return false;
    for (const char* f : kFontFiles)
      if (FT_New_Face(lib_, f, 0, &face_) == 0) return true;
    face_ = nullptr;
    return false;
  }
  // The glyph at the cell's pixel height, the font's ascent and descent
  // shared over the cell, centred across it.
  bool draw(uint32_t code, int w, int h, std::vector<uint8_t>* cov) {
    const uint32_t u = to_unicode(cd_, code);
    if (!u || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(h)) != 0) return false;
    const FT_UInt index = FT_Get_Char_Index(face_, u);
    // Index 0 is the font's missing-glyph shape, refused here except for a space, which may stay
    // blank.
    if (index == 0 && u != ' ') return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot g = face_->glyph;
    const FT_Bitmap& b = g->bitmap;
    cov->assign(size_t(w) * size_t(h), 0);
    // Size metrics are in 1/64 pixel and the descender is negative. With ascent 14, descent 4 and
    // h 16, the baseline is row 16 * 14 / 18 = 12.
    const int ascender = int(face_->size->metrics.ascender >> 6);
    const int depth = std::max(1, ascender + int(-face_->size->metrics.descender >> 6));
    const int baseline = h * ascender / depth;
    const int x0 = (w - int(b.width)) / 2, y0 = baseline - g->bitmap_top;
    for (int j = 0; j < int(b.rows); ++j)
      for (int i = 0; i < int(b.width); ++i) {
        const int x = x0 + i, y = y0 + j;
        // Wide or tall glyphs can overhang the cell; those pixels are dropped.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        (*cov)[size_t(y) * size_t(w) + size_t(x)] = b.buffer[j * b.pitch + i];
      }
    return true;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  iconv_t cd_ = iconv_t(-1);
};

}  // namespace

std::shared_ptr<fixtures::GlyphSource> open_cjk_glyphs() {
  auto ft = std::make_shared<FreeTypeGlyphs>();
  if (!ft->open()) {
    std::fprintf(stderr, "mkrom: no CJK font found (fonts-ipafont-gothic); the font shows boxes\n");
    return nullptr;
  }
  // The lambda's copy of the pointer keeps the face open as long as the source lives.
  return std::make_shared<fixtures::GlyphSource>(
      [ft](uint32_t code, int w, int h, std::vector<uint8_t>* cov) { return ft->draw(code, w, h, cov); });
}

}  // namespace mkrom
