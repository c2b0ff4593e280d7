// The placeholder data set as a player would see it: layouts that screens
// play whole show only their own layers, the speed blurs are a veil over the
// view's edges, the 2D screens have a sky behind them, and the effect set
// keeps its flare discs and shells beside the aircraft step's models.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cabinet/seat.h"
#include "core/namedb.h"
#include "core/printer.h"
#include "fixtures/aet_builder.h"
#include "fixtures/aircraft_models.h"
#include "fixtures/objset_builder.h"
#include "fixtures/sprite_builder.h"
#include "render/aetctrl.h"
#include "render/objset.h"
#include "scene/caption.h"

namespace {

const fixtures::AetLayerSpec* find_layer(const fixtures::AetSceneSpec& s, const std::string& name) {
  for (const fixtures::AetLayerSpec& l : s.comps.back().layers)
    if (l.name == name) return &l;
  return nullptr;
}

// The sprite a layer shows, or "" for a layer without a picture.
std::string layer_sprite(const fixtures::AetSceneSpec& s, const fixtures::AetLayerSpec& l) {
  if (!l.has_video || l.item_type != 1 || l.item < 0 || size_t(l.item) >= s.videos.size()) return "";
  const fixtures::AetVideoSpec& v = s.videos[size_t(l.item)];
  return v.srcs.empty() ? "" : v.srcs[0].sprname;
}

// The wing frame (0x12), damage frame (0x0C), vital gauge (0x0D) and stage
// name banner (0x13) are played whole: every layer with a picture shows.
TEST(PlaceholderLayouts, ScenesPlayedWholeShowNoStarsComboOrRouteMarkers) {
  const std::vector<fixtures::AetSceneSpec> set = fixtures::placeholder_aet_set(2);
  ASSERT_GT(set.size(), 0x13u);
  for (int k : {0x0C, 0x0D, 0x12, 0x13}) {
    int arrows = 0;
    for (const fixtures::AetLayerSpec& l : set[size_t(k)].comps.back().layers) {
      const std::string spr = layer_sprite(set[size_t(k)], l);
      EXPECT_NE(spr, "common_icon_star") << k << " " << l.name;
      arrows += spr == "common_icon_arrow";
      if (l.name.rfind("num_", 0) == 0 || l.name == "combo_txt") {
        EXPECT_EQ(spr, "") << k << " " << l.name;
      }
    }
    EXPECT_LE(arrows, 1) << "at most the one moving marker of a placeholder scene, in scene " << k;
  }
  // The stars and the combo keep their pictures in their own scenes.
  const fixtures::AetLayerSpec* star = find_layer(set[0x11], "star_1");
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(layer_sprite(set[0x11], *star), "common_icon_star");
  const fixtures::AetLayerSpec* combo = find_layer(set[0x0B], "combo_txt");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(layer_sprite(set[0x0B], *combo),
            "common_text_" + std::to_string(fixtures::placeholder_layout_text_index("COMBO", false)));
}

// Each combo digit layer shows, while a digit's segment plays, that digit.
TEST(PlaceholderLayouts, TheComboDigitsShowTheDigitTheirSegmentsName) {
  const std::vector<fixtures::AetSceneSpec> set = fixtures::placeholder_aet_set(2);
  ASSERT_GT(set.size(), 0x0Bu);
  const fixtures::AetSceneSpec& s = set[0x0B];
  const auto marker = [&](const std::string& name) {
    for (const fixtures::AetMarkerSpec& m : s.common_markers)
      if (m.name == name) return m.time;
    return -1.0f;
  };
  for (const char* style : {"num_a", "num_b", "num_c"}) {
    const fixtures::AetLayerSpec* l = find_layer(s, style);
    ASSERT_NE(l, nullptr) << style;
    ASSERT_EQ(l->item_type, AET_ITEM_COMP) << style;
    for (int d = 0; d < 10; ++d)
      for (const char* seg : {"sta", "neu", "end"}) {
        const float t = marker(seg + std::to_string(d) + "_s") + 1;
        ASSERT_GT(t, 0) << seg << d;
        std::vector<std::string> shown;
        for (const fixtures::AetLayerSpec& c : s.comps[size_t(l->item)].layers)
          if (c.start <= t && t < c.end) shown.push_back(layer_sprite(s, c));
        EXPECT_EQ(shown, std::vector<std::string>{"common_score_num_" + std::to_string(d)})
            << style << " " << seg << d;
      }
  }
}

TEST(PlaceholderLayouts, TheSpeedBlursAreAVeilClearInTheMiddle) {
  const std::vector<fixtures::AetSceneSpec> set = fixtures::placeholder_aet_set(2);
  for (const auto& [k, name] : {std::pair<int, const char*>{16, "blur"}, {10, "blur_kdx"}}) {
    const fixtures::AetLayerSpec* l = find_layer(set[size_t(k)], name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(layer_sprite(set[size_t(k)], *l), "common_veil") << name;
  }
  const fixtures::SpriteSetSpec common = fixtures::placeholder_sprite_set(2);
  int tex = -1;
  for (const fixtures::SpriteSpec& s : common.sprites)
    if (s.name == "common_veil") tex = s.texid;
  ASSERT_GE(tex, 0);
  const fixtures::TxpImageSpec& im = common.textures[size_t(tex)].images[0];
  const auto alpha = [&](uint32_t x, uint32_t y) { return int(im.data[(size_t(y) * im.width + x) * 4 + 3]); };
  EXPECT_EQ(alpha(im.width / 2, im.height / 2), 0) << "the middle is clear";
  EXPECT_GT(alpha(0, 0), 64) << "the corners are hazy";
  for (size_t i = 3; i < im.data.size(); i += 4) ASSERT_LT(int(im.data[i]), 192) << "never opaque";
}

// Every layout of the placeholder sets names sprites that exist: a name no
// sheet holds (a word missing from the texts gives "common_text_-1") draws
// nothing, and a screen loses its picture or its words. The layouts find
// their sprites by name among all the sheets.
TEST(PlaceholderLayouts, EveryLayoutNamesASpriteAndTextThatExist) {
  std::set<std::string> names;
  for (int set = 0; set < 10; ++set)
    for (const fixtures::SpriteSpec& sp : fixtures::placeholder_sprite_set(set).sprites) names.insert(sp.name);
  const size_t texts = fixtures::placeholder_layout_texts().size();
  for (size_t t = 0; t < texts; ++t) ASSERT_EQ(names.count("common_text_" + std::to_string(t)), 1u) << t;
  int named = 0;
  for (int set = 0; set < 8; ++set) {
    const std::vector<fixtures::AetSceneSpec> scenes = fixtures::placeholder_aet_set(set);
    for (size_t k = 0; k < scenes.size(); ++k)
      for (const fixtures::AetVideoSpec& v : scenes[k].videos)
        for (const fixtures::AetSrcSpec& src : v.srcs) {
          ++named;
          EXPECT_EQ(names.count(src.sprname), 1u)
              << "layout set " << set << " scene " << scenes[k].name << " names " << src.sprname;
        }
  }
  EXPECT_GT(named, 100) << "the layouts' pictures were looked at";
}

// The backgrounds of the 2D screens (title, play-mode and aircraft select,
// hangar, name entry, ranking board) cover the whole 1920 x 1080 layout base
// with an opaque sky darker than their near-white background colours, so
// white text reads on them in every screen mode.
TEST(PlaceholderLayouts, TheTwoDScreensBackgroundsCoverTheLayoutWithAnOpaqueSky) {
  struct Row {
    int set, scene;
    const char* layer;
    float at;  // the frame looked at
  };
  const Row rows[] = {{3, 3, "tit_all", 330},   {3, 6, "tit_all", 330},   {4, 0, "select", 0},
                      {4, 7, "select_mode", 0}, {5, 0, "wait_s_back", 0}, {5, 2, "wait_sky_back2", 0},
                      {6, 0, "sky", 0},         {6, 2, "sky_rank", 0}};
  const auto at = [](const fixtures::AetCurve& c, float t) {
    if (c.constant || c.keys.empty()) return c.value;
    return t <= c.keys.front().time ? c.keys.front().value : c.keys.back().value;
  };
  for (const Row& r : rows) {
    const std::vector<fixtures::AetSceneSpec> set = fixtures::placeholder_aet_set(r.set);
    ASSERT_GT(set.size(), size_t(r.scene));
    const fixtures::AetSceneSpec& sc = set[size_t(r.scene)];
    const fixtures::AetLayerSpec* l = find_layer(sc, r.layer);
    ASSERT_NE(l, nullptr) << r.layer;
    // A background that carries the screen's words is a composition whose
    // sky is one of its layers, placed as the composition stands: untouched.
    if (l->item_type == AET_ITEM_COMP) {
      ASSERT_LT(size_t(l->item), sc.comps.size()) << r.layer;
      for (const auto* c : {&l->video.posX, &l->video.posY, &l->video.anchorX, &l->video.anchorY})
        EXPECT_EQ(at(*c, r.at), 0.0f) << r.layer;
      EXPECT_EQ(at(l->video.scaleX, r.at), 1.0f) << r.layer;
      EXPECT_EQ(at(l->video.scaleY, r.at), 1.0f) << r.layer;
      const std::vector<fixtures::AetLayerSpec>& inner = sc.comps[size_t(l->item)].layers;
      const auto sky = std::find_if(inner.begin(), inner.end(), [&](const fixtures::AetLayerSpec& x) {
        return layer_sprite(sc, x) == "common_backdrop";
      });
      ASSERT_NE(sky, inner.end()) << r.layer;
      l = &*sky;
    }
    EXPECT_EQ(layer_sprite(sc, *l), "common_backdrop") << r.layer;
    const fixtures::AetVideoSpec& v = sc.videos[size_t(l->item)];
    const fixtures::AetLayerVideoSpec& lv = l->video;
    const float x0 = at(lv.posX, r.at) - at(lv.anchorX, r.at) * at(lv.scaleX, r.at);
    const float y0 = at(lv.posY, r.at) - at(lv.anchorY, r.at) * at(lv.scaleY, r.at);
    EXPECT_LE(x0, 0.0f) << r.layer;
    EXPECT_LE(y0, 0.0f) << r.layer;
    EXPECT_GE(x0 + float(v.width) * at(lv.scaleX, r.at), 1920.0f) << r.layer;
    EXPECT_GE(y0 + float(v.height) * at(lv.scaleY, r.at), 1080.0f) << r.layer;
    EXPECT_EQ(at(lv.opacity, r.at), 1.0f) << r.layer;
  }
  const fixtures::SpriteSetSpec common = fixtures::placeholder_sprite_set(2);
  const fixtures::SpriteSpec* sky = nullptr;
  for (const fixtures::SpriteSpec& s : common.sprites)
    if (s.name == "common_backdrop") sky = &s;
  ASSERT_NE(sky, nullptr);
  const fixtures::TxpImageSpec& im = common.textures[size_t(sky->texid)].images[0];
  for (size_t i = 0; i + 3 < im.data.size(); i += 4) {
    ASSERT_EQ(int(im.data[i + 3]), 255) << "opaque";
    ASSERT_LT(int(im.data[i]) + int(im.data[i + 1]) + int(im.data[i + 2]), 3 * 160) << "darker than near white";
  }
}

// A glyph source of the test's own: a solid cell, so a glyph is told from a box.
bool solid_glyph(uint32_t, int w, int h, std::vector<uint8_t>* cov) {
  cov->assign(size_t(w) * size_t(h), 255);
  return true;
}

// The coverage of a 16 x 16 cell of a font page (y from the top, as drawn).
int cell_coverage(const fixtures::TxpImageSpec& im, int cx, int cy) {
  const int bytes = im.format == 0 ? 1 : 4, off = bytes - 1;
  int n = 0;
  for (int y = cy * 16; y < cy * 16 + 16; ++y)
    for (int x = cx * 16; x < cx * 16 + 16; ++x)
      n += im.data[(size_t(im.height - 1 - uint32_t(y)) * im.width + size_t(x)) * size_t(bytes) + size_t(off)] > 0;
  return n;
}

// Every double-byte character of the caption table and the seat messages
// (both languages) lies on the page and cell the printer reads it from with
// the source's glyph; an unused cell keeps its box.
TEST(PlaceholderFont, EveryCharacterTheTablesUseHasItsGlyph) {
  const fixtures::GlyphSource src = solid_glyph;
  const fixtures::SpriteSetSpec font = fixtures::placeholder_sprite_set(3, &src);
  const std::vector<uint32_t> codes = fixtures::placeholder_font_codes();
  std::vector<const char*> texts;
  for (int i = 0; i < CAPTION_ROWS; ++i)
    for (int lang = 0; lang < CAPTION_LANGUAGES; ++lang) texts.push_back(get_caption_text(i, lang));
  for (int i = 0; i < kSeatMessages; ++i) texts.push_back(cabinet_message_text(i, true));
  int wide = 0;
  for (const char* t : texts) {
    prj::wchar buf[512];
    const size_t n = t ? prj::mbstowcs(buf, t, 511) : 0;
    for (size_t k = 0; k < n; ++k) {
      if (buf[k] < 0x80) continue;
      ++wide;
      ASSERT_NE(std::find(codes.begin(), codes.end(), buf[k]), codes.end()) << std::hex << buf[k];
      LetterPos pos{};
      int kind = 0;
      ASSERT_TRUE(prj_calc_letter_pos(buf[k], &pos, &kind)) << std::hex << buf[k];
      ASSERT_GE(pos.page, 2);
      const fixtures::SpriteSpec& page = font.sprites[size_t(pos.page - 2)];
      const fixtures::TxpImageSpec& im = font.textures[size_t(page.texid)].images[0];
      ASSERT_EQ(cell_coverage(im, pos.x, pos.y), 256) << std::hex << buf[k] << " on page " << pos.page;
    }
  }
  EXPECT_GT(wide, 1000) << "the Japanese captions are EUC-JP";
  // The first hiragana is not used: its cell shows the box (a 12 x 12 frame).
  LetterPos pos{};
  int kind = 0;
  ASSERT_TRUE(prj_calc_letter_pos(0xA1A4, &pos, &kind));
  const fixtures::TxpImageSpec& im = font.textures[size_t(font.sprites[size_t(pos.page - 2)].texid)].images[0];
  EXPECT_EQ(cell_coverage(im, pos.x, pos.y), 44);
  // ASCII takes the source's glyphs too, in the half-width cells of page 0.
  const fixtures::SpriteSpec& ascii = font.sprites[8];
  ASSERT_EQ(ascii.name, "font16_page_0");
  const fixtures::TxpImageSpec& half = font.textures[size_t(ascii.texid)].images[0];
  const int ax = ('A' & 15) * 8, ay = (('A' - 32) >> 4) * 16;
  int lit = 0;
  for (int y = ay; y < ay + 16; ++y)
    for (int x = ax; x < ax + 8; ++x) lit += half.data[(size_t(half.height - 1 - uint32_t(y)) * half.width + size_t(x)) * 4 + 3] > 0;
  EXPECT_EQ(lit, 8 * 16);
}

TEST(PlaceholderObjsets, TheEffectSetKeepsItsFlaresBesideTheAircraftModels) {
  const fixtures::PlaceholderObjset* ef = nullptr;
  const std::vector<fixtures::PlaceholderObjset> sets = fixtures::aircraft_objsets();
  for (const fixtures::PlaceholderObjset& s : sets)
    if (s.set == OBJSET_EF) ef = &s;
  ASSERT_NE(ef, nullptr);
  const std::vector<fixtures::ObjectSpec>& o = ef->model.objects;
  ASSERT_GT(o.size(), 40u);
  // The lens flare's elements and the refraction shells at their fixed indexes.
  for (int i : {1, 13, 32, 37}) EXPECT_EQ(o[size_t(i)].name, "ef_flare_" + std::to_string(i));
  EXPECT_EQ(o[18].name, "ef_refrac_default");
  bool bullet = false, searchlight = false;
  for (size_t i = 40; i < o.size(); ++i) {
    bullet |= o[i].name == "O_EF_BULLET";
    searchlight |= o[i].name == "O_EF_SEARCHLIGHT_CONE";
  }
  EXPECT_TRUE(bullet);
  EXPECT_TRUE(searchlight);
}

}  // namespace

// A blended material draws its source through its blend factors: a source
// factor of zero (the factors' default) would put the blend's destination
// share alone, black where it is zero too (the mountain field's cloud banks
// and light shafts came out as black wedges across the snow). Every blended
// placeholder material takes its source by something other than zero.
TEST(PlaceholderObjsets, EveryBlendedMaterialDrawsItsSource) {
  int blended = 0;
  for (const fixtures::PlaceholderObjset& set : fixtures::placeholder_objsets())
    for (const fixtures::ObjectSpec& o : set.model.objects)
      for (const fixtures::MaterialSpec& m : o.materials) {
        const bool alpha = m.attrib & (fixtures::MAT_ALPHA_TEX | fixtures::MAT_ALPHA_MAT);
        if (!alpha || (m.attrib & fixtures::MAT_PUNCH_THROUGH)) continue;
        ++blended;
        const uint32_t src = (m.attrib >> 5) & 0xF;
        EXPECT_NE(src, 0u) << set.name << " " << o.name;
      }
  EXPECT_GT(blended, 0);
}
