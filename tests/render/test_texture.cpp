/*
 * Checks the texture table and the texture set loader, from the hash of an id up to pixels read
 * back from OpenGL. A set is built in memory, load_textures turns it into a null-terminated list
 * of handles, and each handle is a slot of the global texture_manager_work, found by its id and
 * shared through a reference count. The tests compare the table's counters, the GL parameters and
 * the first texels with values worked out by hand. Because the table is global, each fixture saves
 * it, starts from an empty one and restores it at the end; lists have to be freed before that
 * restore, while their handles are still in the table.
 */
#include <gtest/gtest.h>

#include "platform/glx_env.h"

// Has to be defined before glext.h is read, which declares the extension functions as callable
// prototypes only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/game_window.h"
#include "fixtures/gl_window.h"
#include "fixtures/txp_builder.h"
#include "render/texture.h"

using namespace fixtures;

namespace {

// Laid out as texel() returns them: the bytes R, G, B, A read as one little-endian number, so red
// is the lowest byte and alpha the highest. 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

// The texture table is the process's: the window's and other fixtures'
// textures live in it. A test that empties it or fills it with handles of no
// GL texture puts the table it found back.
class KeptTextureTable : public ::testing::Test {
 protected:
  // Copies the whole table by value before clearing it, so a test may overwrite slots and counters
  // freely. Handles are addresses of slots, so a pointer another fixture holds finds its old
  // contents again after TearDown.
  void SetUp() override {
    saved_ = std::make_unique<TXTMGR>(texture_manager_work);
    init_texture_manager();
  }
  // Overwrites everything the test left in the table, without releasing it. That suits handles
  // with no GL texture; a fixture that uploads textures has to free them first.
  void TearDown() override { texture_manager_work = *saved_; }

 private:
  std::unique_ptr<TXTMGR> saved_;
};

// These three suites work on the table alone and so open no window; their names only group the
// tests.
class TextureHash : public KeptTextureTable {};
class TextureHandle : public KeptTextureTable {};
class TextureViewer : public KeptTextureTable {};

// Adds a GL context and ownership of the loaded lists. A test that frees a list itself must pass
// it to forget().
class Texture : public KeptTextureTable {
 protected:
  // The table is cleared a second time because opening the window can put textures in it, and the
  // tests expect counts from 0 and generated ids from 0x1000000. The loop then drains old GL
  // errors, so that a later glGetError check reports only what the test itself caused.
  void SetUp() override {
    KeptTextureTable::SetUp();
    ASSERT_TRUE(ensure_game_window());
    platform::pin_gl_driver();
    init_texture_manager();
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // Frees the lists while the test's table is still in place; after the base restores the old one,
  // the slots no longer describe these textures. Lists given to forget() are null here, which
  // free_textures accepts.
  void TearDown() override {
    for (TEXTURE** l : lists_) free_textures(l);
    KeptTextureTable::TearDown();
  }

  // Loads a set and keeps its list for TearDown.
  TEXTURE** load(const std::vector<uint8_t>& set, std::vector<uint32_t> ids = {}) {
    // An empty id vector is passed on as a null pointer, which makes the loader generate ids. A
    // refused set returns null and leaves nothing to free.
    TEXTURE** list = nullptr;
    bool ok = load_textures(set.data(), set.size(), &list, ids.empty() ? nullptr : ids.data(), ids.size());
    if (!ok) return nullptr;
    lists_.push_back(list);
    return list;
  }
  // Nulls the entry instead of erasing it; without this TearDown would free the same list twice.
  void forget(TEXTURE** list) {
    for (auto& l : lists_)
      if (l == list) l = nullptr;
  }

  // Starts from -1, which none of the tests expects, so a query that GL rejects shows up as a
  // mismatch. Leaves no texture bound to the target.
  static GLint tex_param(const TEXTURE* h, GLenum pname) {
    GLint v = -1;
    glBindTexture(h->target, h->glid);
    glGetTexParameteriv(h->target, pname, &v);
    glBindTexture(h->target, 0);
    return v;
  }
  // The RGBA of the first texel of one level of one image target.
  static uint32_t texel(GLenum bind, GLuint glid, GLenum image_target, int level) {
    // For a cube map the two targets differ: the texture is bound as GL_TEXTURE_CUBE_MAP, but
    // sizes and pixels are asked for one face. For a 2D texture both are GL_TEXTURE_2D.
    GLint w = 0, h = 0;
    glBindTexture(bind, glid);
    glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_HEIGHT, &h);
    // A level that does not exist reports size 0, which is counted as 1 here. The buffer then
    // still has 1 * 1 * 4 + 16 = 20 zeroed bytes, so the copy below stays inside it and yields 0,
    // which matches no expected colour.
    std::vector<uint8_t> px(size_t(w > 0 ? w : 1) * (h > 0 ? h : 1) * 4 + 16);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(image_target, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(bind, 0);
    uint32_t v;
    std::memcpy(&v, px.data(), 4);
    return v;
  }

  // Lists to free in TearDown. Tests that call the loader directly add theirs here too, once per
  // list.
  std::vector<TEXTURE**> lists_;
};

// Works because handles point into the table's own array; the difference is the slot number that
// the hash tests speak of.
int slot_of(const TEXTURE* h) { return int(h - texture_manager_work.textures); }

// Fixes the hash results that the collision and viewer tests build on, above all that 0x1000000
// and 0x2000000 share home slot 1296.
TEST_F(TextureHash, HomeSlots) {
  struct Case {
    uint32_t id;
    int slot;
  } cases[] = {{1, 610}, {0x1000000, 1296}, {0x2000000, 1296}};
  for (const Case& c : cases) EXPECT_EQ(texture_hash_slot(c.id), c.slot) << std::hex << c.id;
}

// Generated ids run from 0x1000000 to 0x1FFFFFF. With the counter set to 0xFFFFFF the next id is
// 0x1FFFFFF, and the one after it starts again at 0x1000000.
TEST_F(TextureHash, GeneratedIdsWrap) {
  init_texture_manager();
  EXPECT_EQ(make_tmp_seiral_code(), 0x1000000u);
  EXPECT_EQ(make_tmp_seiral_code(), 0x1000001u);
  texture_manager_work.serial_code = 0xFFFFFF;
  EXPECT_EQ(make_tmp_seiral_code(), 0x1FFFFFFu);
  EXPECT_EQ(make_tmp_seiral_code(), 0x1000000u);
}

// Handles alone (no GL): collisions, lookups past released slots, counts.
TEST_F(TextureHandle, CollisionsAndLookupPastReleasedSlot) {
  // Both ids hash to 1296, so the second one moves on to 1297. alloc_count counts occupied slots
  // and entry_count counts references, which are equal until a handle is shared.
  init_texture_manager();
  TEXTURE* a = alloc_texture_handle(0x1000000);
  TEXTURE* b = alloc_texture_handle(0x2000000);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(slot_of(a), 1296);
  EXPECT_EQ(slot_of(b), 1297);
  EXPECT_EQ(texture_manager_work.alloc_count, 2);
  EXPECT_EQ(texture_manager_work.entry_count, 2);

  // Free a's slot by hand (release would call GL).
  a->ref_count = 0;
  // Id 0 marks the slot as free. The two counters are lowered by hand as well, since a release
  // would have done that.
  a->id = 0;
  texture_manager_work.alloc_count--;
  texture_manager_work.entry_count--;

  // b is still found behind the free slot: same handle, one more reference.
  TEXTURE* b2 = alloc_texture_handle(0x2000000);
  // The search must not stop at the free slot 1296, or it would create a second handle for the
  // same id there and leave the one in 1297 unshared.
  EXPECT_EQ(b2, b);
  EXPECT_EQ(b->ref_count, 2);
  EXPECT_EQ(texture_manager_work.alloc_count, 1);
  // A new id of the same home slot takes the first free slot seen.
  ASSERT_EQ(texture_hash_slot(3043), 1296);
  // The search passes b in 1297 to make sure the id is not in the table, then goes back to the
  // free slot 1296. References are now two for b and one for c, hence entry_count 3 with
  // alloc_count 2.
  TEXTURE* c = alloc_texture_handle(3043);
  ASSERT_TRUE(c);
  EXPECT_EQ(slot_of(c), 1296);
  EXPECT_EQ(texture_manager_work.alloc_count, 2);
  EXPECT_EQ(texture_manager_work.entry_count, 3);
}

// Id 0 stands for a free slot, so it is refused before either counter moves.
TEST_F(TextureHandle, IdZeroIsNeverAHandle) {
  init_texture_manager();
  EXPECT_EQ(alloc_texture_handle(0), nullptr);
  EXPECT_EQ(texture_manager_work.alloc_count, 0);
  EXPECT_EQ(texture_manager_work.entry_count, 0);
}

TEST_F(TextureHandle, FullTableGivesNull) {
  init_texture_manager();
  // As many distinct ids as there are slots, so collisions must end up filling every gap. These
  // handles have no GL texture and are dropped by the table restore, not released.
  for (int i = 1; i <= TEXTURE_SLOT_MAX; ++i) ASSERT_NE(alloc_texture_handle(i), nullptr) << i;
  EXPECT_EQ(alloc_texture_handle(TEXTURE_SLOT_MAX + 1), nullptr);
  // Existing ids are still found in a full table.
  EXPECT_NE(alloc_texture_handle(77), nullptr);
  // Looking up 77 added a reference, not a slot, so the count stays at the maximum.
  EXPECT_EQ(get_texture_count(), TEXTURE_SLOT_MAX);
}

TEST_F(Texture, SameSetTwiceSharesTextures) {
  auto set = build_txp_set({txp_2d(8, 8, 4, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGB8, kGreen)});
  TEXTURE** a = load(set, {100, 101});
  ASSERT_TRUE(a);
  ASSERT_TRUE(a[0] && a[1]);
  EXPECT_EQ(a[2], nullptr);
  i32 mem = 0, peak = 0;
  get_texture_memory_info(&mem, &peak);
  // The first texture has levels of 64, 16, 4 and 1 texels at 4 bytes, 340 in all; the second has
  // 16 texels at 3 bytes, 48. Together that is 388 bytes.
  EXPECT_EQ(mem, (8 * 8 + 4 * 4 + 2 * 2 + 1) * 4 + 4 * 4 * 3);
  EXPECT_EQ(peak, mem);
  EXPECT_EQ(get_texture_count(), 2);
  EXPECT_EQ(texture_manager_work.entry_count, 2);

  TEXTURE** b = load(set, {100, 101});
  ASSERT_TRUE(b);
  // The same ids lead to the same handles, so the second load raises the reference counts and
  // entry_count but uploads nothing and uses no more memory.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b[i], a[i]);
    EXPECT_EQ(b[i]->ref_count, 2);
  }
  EXPECT_EQ(get_texture_count(), 2);
  EXPECT_EQ(texture_manager_work.entry_count, 4);
  i32 mem2 = 0;
  get_texture_memory_info(&mem2, nullptr);
  EXPECT_EQ(mem2, mem);

  // The GL names and the handle are kept aside because the lists are about to be freed. The handle
  // itself stays readable, being a slot of the table.
  GLuint g0 = a[0]->glid, g1 = a[1]->glid;
  TEXTURE* h0 = a[0];
  ASSERT_TRUE(free_textures(a));
  forget(a);
  EXPECT_EQ(h0->ref_count, 1);
  EXPECT_TRUE(glIsTexture(g0));
  EXPECT_TRUE(glIsTexture(g1));
  EXPECT_EQ(get_texture_count(), 2);

  ASSERT_TRUE(free_textures(b));
  forget(b);
  EXPECT_FALSE(glIsTexture(g0));
  EXPECT_FALSE(glIsTexture(g1));
  EXPECT_EQ(get_texture_count(), 0);
  EXPECT_EQ(texture_manager_work.entry_count, 0);
  get_texture_memory_info(&mem2, &peak);
  EXPECT_EQ(mem2, 0);
  // The peak keeps its 388 bytes after everything is freed; only the current figure falls back to
  // 0.
  EXPECT_EQ(peak, mem);
  EXPECT_FALSE(is_texture_available(h0));

  // Loading again makes new textures with the same content.
  TEXTURE** c = load(set, {100, 101});
  ASSERT_TRUE(c && c[0]);
  EXPECT_EQ(c[0]->ref_count, 1);
  EXPECT_TRUE(glIsTexture(c[0]->glid));
  EXPECT_EQ(texel(GL_TEXTURE_2D, c[0]->glid, GL_TEXTURE_2D, 0), kRed);
  EXPECT_EQ(get_texture_count(), 2);
}

// A missing id list and the id 0xFFFFFFFF both ask for a generated id. The counter runs on from
// one load to the next, so two loads of one set give four separate textures.
TEST_F(Texture, GeneratedIdsWithoutList) {
  auto set = build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kRed)});
  TEXTURE** a = load(set);
  TEXTURE** b = load(set, {0xFFFFFFFFu, 0xFFFFFFFFu});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a[0]->id, 0x1000000);
  EXPECT_EQ(a[1]->id, 0x1000001);
  EXPECT_EQ(b[0]->id, 0x1000002);
  EXPECT_EQ(get_texture_count(), 4);
}

// Only the textures past the end of the list get generated ids: the first keeps 42 and the second
// takes 0x1000000, the first id after a reset.
TEST_F(Texture, ShortIdListFallsBackToGeneratedIds) {
  auto set = build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kRed)});
  uint32_t one = 42;
  TEXTURE** list = nullptr;
  ASSERT_TRUE(load_textures(set.data(), set.size(), &list, &one, 1));
  lists_.push_back(list);
  EXPECT_EQ(list[0]->id, 42);
  EXPECT_EQ(list[1]->id, 0x1000000);
}

TEST_F(Texture, MipmapParameters) {
  struct Case {
    int images;
    // 16 x 16 has five levels, 16, 8, 4, 2 and 1, so the last is level 4. GL's own default maximum
    // is 1000, and a chain that stops short of it without reaching 1 x 1 would be incomplete under
    // a mipmap filter.
    GLint min_filter, max_level;
  } cases[] = {{1, GL_LINEAR, 0}, {5, GL_LINEAR_MIPMAP_LINEAR, 4}};
  for (const Case& c : cases) {
    TEXTURE** l = load(build_txp_set({txp_2d(16, 16, c.images, TXP_RGBA8, kBlue)}));
    ASSERT_TRUE(l && l[0]);
    TEXTURE* h = l[0];
    EXPECT_EQ(h->target, GL_TEXTURE_2D);
    EXPECT_EQ(h->width, 16);
    EXPECT_EQ(h->height, 16);
    EXPECT_EQ(tex_param(h, GL_TEXTURE_MIN_FILTER), c.min_filter);
    EXPECT_EQ(tex_param(h, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_param(h, GL_TEXTURE_MAX_LEVEL), c.max_level);
    EXPECT_EQ(tex_param(h, GL_TEXTURE_WRAP_S), GL_CLAMP);
    for (int lv = 0; lv < c.images; ++lv) EXPECT_EQ(texel(GL_TEXTURE_2D, h->glid, GL_TEXTURE_2D, lv), kBlue);
    GLfloat aniso = 0;
    glBindTexture(GL_TEXTURE_2D, h->glid);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    glBindTexture(GL_TEXTURE_2D, 0);
    // 2.0 as asked on a GPU; Mesa's software renderer gets plain filtering.
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = r && (std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe"));
    EXPECT_FLOAT_EQ(aniso, software ? 1.0f : 2.0f);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The last two faces are stored with -Z before +Z, the reverse of GL's enum order, so a face's
// target is not simply the +X target plus its index. Six different colours make a swapped pair
// visible.
TEST_F(Texture, CubeMapFaceOrder) {
  const uint32_t faces[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
  TEXTURE** l = load(build_txp_set({txp_cube(4, faces)}));
  ASSERT_TRUE(l && l[0]);
  TEXTURE* h = l[0];
  EXPECT_EQ(h->target, GL_TEXTURE_CUBE_MAP);
  EXPECT_EQ(h->size_texmem, 6 * 4 * 4 * 4);
  EXPECT_EQ(tex_param(h, GL_TEXTURE_MAX_LEVEL), 0);
  EXPECT_EQ(tex_param(h, GL_TEXTURE_WRAP_R), GL_CLAMP);
  // Record order +X, -X, +Y, -Y, -Z, +Z.
  const GLenum order[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                           GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(texel(GL_TEXTURE_CUBE_MAP, h->glid, order[f], 0), faces[f]) << f;
}

TEST_F(Texture, CubeMapLevelsPerFace) {
  // Two levels per face: all levels of a face come before the next face.
  TxpTextureSpec t;
  t.cube = true;
  const uint32_t faces[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
  for (int f = 0; f < 6; ++f) {
    t.images.push_back(txp_solid_image(4, 4, TXP_RGBA8, faces[f]));
    // The smaller level takes the colours in reverse, so a mix-up of faces or of levels gives a
    // wrong colour. Record 1 is -X, whose level 1 is faces[4]; record 5 is +Z, whose level 0 is
    // faces[5].
    t.images.push_back(txp_solid_image(2, 2, TXP_RGBA8, faces[5 - f]));
  }
  TEXTURE** l = load(build_txp_set({t}));
  ASSERT_TRUE(l && l[0]);
  EXPECT_EQ(tex_param(l[0], GL_TEXTURE_MAX_LEVEL), 1);
  EXPECT_EQ(texel(GL_TEXTURE_CUBE_MAP, l[0]->glid, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 1), faces[4]);
  EXPECT_EQ(texel(GL_TEXTURE_CUBE_MAP, l[0]->glid, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0), faces[5]);
}

TEST_F(Texture, EveryFormatUploads) {
  struct Case {
    uint32_t format;
    uint32_t expect;  // first texel read back as RGBA
    bool compressed;
  } cases[] = {
      {TXP_A8, 0xFF000000, false},     {TXP_RGB8, 0xFF00FF00, false},     {TXP_RGBA8, 0x8000FF00, false},
      {TXP_RGB565, 0xFF00FF00, false}, {TXP_RGBA5551, 0xFF00FF00, false}, {TXP_RGBA4444, 0x8800FF00, false},
      {TXP_DXT1, 0xFF00FF00, true},    {TXP_DXT1A, 0xFF00FF00, true},     {TXP_DXT3, 0xFF00FF00, true},
      {TXP_DXT5, 0xFF00FF00, true},
  };
  for (const Case& c : cases) {
    // The source is green with alpha 0x80, made 0xFF for the alpha-only format. The alpha read
    // back shows the format's precision: RGBA8 keeps 0x80, RGBA4444 keeps the 4 bits 8 and widens
    // them to 0x88, RGBA5551 rounds to its single bit and gives 0xFF, and RGB formats read as
    // opaque.
    TEXTURE** l =
        load(build_txp_set({txp_2d(8, 8, 1, c.format, 0x8000FF00 | (c.format == TXP_A8 ? 0xFF000000 : 0))}));
    ASSERT_TRUE(l && l[0]) << c.format;
    GLint comp = 0;
    glBindTexture(GL_TEXTURE_2D, l[0]->glid);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &comp);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(comp != 0, c.compressed) << c.format;
    uint32_t got = texel(GL_TEXTURE_2D, l[0]->glid, GL_TEXTURE_2D, 0);
    // An alpha-only texture has no colour of its own, so only the top byte is compared.
    if (c.format == TXP_A8) got &= 0xFF000000;
    EXPECT_EQ(got, c.expect) << c.format;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Texture, UnknownFormatGivesNullAndTakesNoSlot) {
  TxpTextureSpec bad;
  bad.images.push_back(txp_solid_image(4, 4, TXP_RGBA8, kRed));
  bad.images[0].format = 10;
  TEXTURE** l = load(build_txp_set({bad, txp_2d(4, 4, 1, TXP_RGBA8, kRed)}), {7, 8});
  ASSERT_TRUE(l);
  // The failed texture keeps its place in the list as null, so the second stays at index 1 with
  // its own id.
  EXPECT_EQ(l[0], nullptr);
  ASSERT_NE(l[1], nullptr);
  EXPECT_EQ(get_texture_count(), 1);
  i32 mem = 0;
  get_texture_memory_info(&mem, nullptr);
  EXPECT_EQ(mem, 4 * 4 * 4);
  // The id of the failed texture was not left behind in the table.
  TEXTURE* h = alloc_texture_handle(7);
  // A handle left over from the failed upload would be found here and counted as 2. This new one
  // is in no list, so it is released by hand.
  EXPECT_EQ(h->ref_count, 1);
  release_texture(h);
}

// The texture after the null entry has to be freed too, so free_textures cannot take the first
// null for the end of the list.
TEST_F(Texture, NullEntryDoesNotStopFreeing) {
  TxpTextureSpec empty;  // no images: a null handle
  auto set = build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed), empty, txp_2d(4, 4, 1, TXP_RGBA8, kGreen)});
  TEXTURE** l = load(set, {1, 2, 3});
  ASSERT_TRUE(l);
  EXPECT_EQ(l[1], nullptr);
  ASSERT_TRUE(l[2]);
  GLuint last = l[2]->glid;
  EXPECT_EQ(get_texture_count(), 2);
  EXPECT_TRUE(free_textures(l));
  forget(l);
  EXPECT_EQ(get_texture_count(), 0);
  EXPECT_FALSE(glIsTexture(last));
  EXPECT_TRUE(free_textures(nullptr));
}

TEST_F(Texture, OlderLayout) {
  // The third argument is the number of levels and the fourth the format code. The first texture
  // has 64 + 16 + 4 = 84 texels of 4 bytes, 336 in all, and its last level is 2.
  auto set =
      build_old_texture_set({old_solid_texture(8, 8, 3, 2, kRed), old_solid_texture(8, 8, 1, 3, kGreen),
                             old_solid_texture(8, 8, 1, 7, kRed), old_solid_texture(8, 8, 0, 2, kRed)});
  TEXTURE** l = load(set);
  ASSERT_TRUE(l);
  ASSERT_TRUE(l[0] && l[1]);
  EXPECT_EQ(l[2], nullptr);  // unknown code
  EXPECT_EQ(l[3], nullptr);  // no levels
  EXPECT_EQ(l[0]->size_texmem, (64 + 16 + 4) * 4);
  EXPECT_EQ(tex_param(l[0], GL_TEXTURE_MAX_LEVEL), 2);
  EXPECT_EQ(tex_param(l[0], GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(texel(GL_TEXTURE_2D, l[0]->glid, GL_TEXTURE_2D, 2), kRed);
  EXPECT_EQ(texel(GL_TEXTURE_2D, l[1]->glid, GL_TEXTURE_2D, 0), kGreen);
  EXPECT_EQ(get_texture_count(), 2);
}

TEST_F(Texture, SetCarryingItsIdList) {
  std::vector<uint32_t> ids = {0x500, 0x501};
  auto set = build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kRed)}, &ids);
  // The tag is at byte 0 and the offset of the id list at byte 8. The test reads the two ids, 8
  // bytes, out of the set and passes them to the loader itself.
  uint32_t tag, off;
  std::memcpy(&tag, set.data(), 4);
  std::memcpy(&off, set.data() + 8, 4);
  EXPECT_EQ(tag, TXP_TAG_SET_IDS);
  std::vector<uint32_t> read(2);
  std::memcpy(read.data(), set.data() + off, 8);
  TEXTURE** l = load(set, read);
  ASSERT_TRUE(l && l[0] && l[1]);
  EXPECT_EQ(l[0]->id, 0x500);
  EXPECT_EQ(l[1]->id, 0x501);
}

TEST_F(Texture, MalformedSetsAreRefused) {
  auto good = build_txp_set({txp_2d(4, 4, 2, TXP_RGBA8, kRed)});
  // The offsets patched below follow the set's layout: the texture count is at 4 and the first
  // record's offset at 12. Within the record the image count is at 4 and the first image's offset,
  // relative to the record, at 12. Within the image the width is at 4 and the data size at 20.
  uint32_t rec;
  std::memcpy(&rec, good.data() + 12, 4);
  uint32_t img0;
  std::memcpy(&img0, good.data() + rec + 12, 4);
  struct Case {
    const char* what;
    size_t at;  // where a u32 is patched; SIZE_MAX: truncate to value
    uint32_t value;
  } cases[] = {
      {"texture count beyond the set", 4, 0x40000000},
      {"record offset outside", 12, 0x7FFFFFF0},
      {"image count beyond the record", rec + 4, 0x10000000},
      {"image offset outside", rec + 12, 0xFFFFFF00},
      {"pixel data size beyond the set", rec + img0 + 20, 0x7FFFFFFF},
      {"uncompressed data too short", rec + img0 + 20, 4 * 4 * 4 - 1},
      {"width too large for a handle", rec + img0 + 4, 0x10000},
      {"truncated", SIZE_MAX, uint32_t(good.size() - 8)},
      {"header only", SIZE_MAX, 6},
  };
  // Each case spoils one field of a fresh copy, so a refusal can only come from that field. A
  // count of 0x40000000 at 4 bytes per offset makes 2^32, which is 0 in 32 bits, so a bounds check
  // in 32-bit arithmetic would miss it. The data size of 63 is one byte short of 4 * 4 * 4, and 6
  // bytes end in the middle of the texture count.
  for (const Case& c : cases) {
    auto set = good;
    if (c.at == SIZE_MAX) {
      set.resize(c.value);
    } else {
      std::memcpy(set.data() + c.at, &c.value, 4);
    }
    TEXTURE** list = nullptr;
    EXPECT_FALSE(load_textures(set.data(), set.size(), &list, nullptr, 0)) << c.what;
    EXPECT_EQ(list, nullptr) << c.what;
    // A refusal must leave nothing half done: no list and no slot taken.
    EXPECT_EQ(get_texture_count(), 0) << c.what;
  }
  TEXTURE** list = nullptr;
  EXPECT_FALSE(load_textures(nullptr, 0, &list, nullptr, 0));
  EXPECT_FALSE(load_textures(good.data(), good.size(), nullptr, nullptr, 0));
}

TEST_F(Texture, OneTexturePerCall) {
  auto set = build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kGreen),
                            txp_2d(4, 4, 1, TXP_RGBA8, kBlue)});
  std::vector<uint32_t> ids = {11, 12, 13};
  TEXTURE** list = nullptr;
  // The first call, with index 0, makes the list for the whole set: three entries and the closing
  // null, with only entry 0 filled. The later calls fill the same list in any order, which is why
  // it goes into lists_ just once.
  ASSERT_TRUE(load_textures_index(set.data(), set.size(), &list, ids.data(), ids.size(), 0));
  lists_.push_back(list);
  EXPECT_TRUE(list[0] && !list[1] && !list[2] && !list[3]);
  TEXTURE** first = list;
  ASSERT_TRUE(load_textures_index(set.data(), set.size(), &list, ids.data(), ids.size(), 2));
  EXPECT_EQ(list, first);
  EXPECT_TRUE(list[2] && !list[1]);
  ASSERT_TRUE(load_textures_index(set.data(), set.size(), &list, ids.data(), ids.size(), 1));
  EXPECT_EQ(texel(GL_TEXTURE_2D, list[1]->glid, GL_TEXTURE_2D, 0), kGreen);
  EXPECT_EQ(get_texture_count(), 3);
  // Past the end, or into a list that is not there, nothing is written.
  EXPECT_FALSE(load_textures_index(set.data(), set.size(), &list, ids.data(), ids.size(), 3));
  TEXTURE** none = nullptr;
  EXPECT_FALSE(load_textures_index(set.data(), set.size(), &none, ids.data(), ids.size(), 1));
  // A negative index starts a new list with texture 0.
  TEXTURE** again = nullptr;
  ASSERT_TRUE(load_textures_index(set.data(), set.size(), &again, ids.data(), ids.size(), -1));
  lists_.push_back(again);
  // The new list shares the texture of id 11 with the first list, hence its two references; both
  // lists are freed in TearDown.
  EXPECT_EQ(again[0], list[0]);
  EXPECT_EQ(list[0]->ref_count, 2);
}

TEST_F(Texture, ReleaseAtZeroChangesNothing) {
  TEXTURE** l = load(build_txp_set({txp_2d(4, 4, 1, TXP_RGBA8, kRed)}), {9});
  ASSERT_TRUE(l && l[0]);
  TEXTURE* h = l[0];
  release_texture(h);
  EXPECT_EQ(h->ref_count, 0);
  EXPECT_EQ(get_texture_count(), 0);
  // A second release must not take the reference count or the table's counters below 0. The handle
  // can still be read, as it is a slot of the table.
  release_texture(h);
  release_texture(nullptr);
  EXPECT_EQ(h->ref_count, 0);
  EXPECT_EQ(get_texture_count(), 0);
  EXPECT_EQ(texture_manager_work.entry_count, 0);
  // The list still points to the released handle; clearing the entry keeps TearDown from releasing
  // it again.
  l[0] = nullptr;
}

TEST_F(Texture, ViewerWalk) {
  // Ids 1 (slot 610), 0x1000000 (1296) and 0x2000000 (1297).
  auto set = build_txp_set(
      {txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kRed), txp_2d(4, 4, 1, TXP_RGBA8, kRed)});
  TEXTURE** l = load(set, {0x2000000, 1, 0x1000000});
  ASSERT_TRUE(l && l[0] && l[1] && l[2]);
  // Slots go by load order: 0x2000000 is loaded first and takes the shared home slot 1296, which
  // pushes 0x1000000 on to 1297. Id 1 sits alone in 610.
  TEXTURE *s610 = l[1], *s1296 = l[0], *s1297 = l[2];
  EXPECT_EQ(slot_of(s1297), 1297);
  struct Order {
    TEXTURE* h;
    int order;
  } orders[] = {{s610, 1}, {s1296, 2}, {s1297, 3}, {nullptr, 3}};
  // Orders count from 1 along the slots, not in load order. Null gives the number of textures.
  for (const Order& o : orders) EXPECT_EQ(get_texture_order(o.h), o.order);

  // Going forward stops at the last texture, so 3 or 10 steps from slot 610 end at 1297; only a
  // step that starts on the last one wraps to the first. Going backward wraps on the way: two
  // steps back from 1296 pass 610 and end at 1297. A null start gives the first texture whatever
  // the offset.
  struct Step {
    TEXTURE* from;
    int offset;
    TEXTURE* to;
  } steps[] = {
      {nullptr, 5, s610}, {s610, 0, s610},  {s610, 1, s1296},  {s610, 2, s1297},  {s610, 3, s1297},
      {s610, 10, s1297},  {s1297, 1, s610}, {s610, -1, s1297}, {s1296, -1, s610}, {s1296, -2, s1297},
  };
  for (const Step& s : steps)
    EXPECT_EQ(get_texture_handle_next(s.from, s.offset), s.to)
        << (s.from ? slot_of(s.from) : -1) << " " << s.offset;
}

// With no textures there is no first handle to fall back on, so the walk gives null and the order
// of null is the count, 0.
TEST_F(TextureViewer, EmptyTable) {
  init_texture_manager();
  EXPECT_EQ(get_texture_handle_next(nullptr, 0), nullptr);
  EXPECT_EQ(get_texture_order(nullptr), 0);
  EXPECT_FALSE(is_texture_available(nullptr));
}

}  // namespace

namespace {

TEST_F(Texture, UploadErrorsArePrintedAndLoadingGoesOn) {
  // A cube face that is not square is refused by OpenGL.
  const uint32_t faces[6] = {kRed, kRed, kRed, kRed, kRed, kRed};
  // Only the third face, +Y, is replaced, by one of 4 x 2. The set itself is well formed, so the
  // loader accepts it and the error comes from GL during the upload.
  TxpTextureSpec cube = txp_cube(4, faces);
  cube.images[2] = txp_solid_image(4, 2, TXP_RGBA8, kRed);
  auto set = build_txp_set({cube, txp_2d(4, 4, 1, TXP_RGBA8, kGreen)});
  // The capture has to surround the load alone and end before the checks, so that err holds just
  // what the loader printed.
  testing::internal::CaptureStderr();
  TEXTURE** l = load(set, {31, 32});
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(l);
  EXPECT_NE(l[0], nullptr);
  ASSERT_NE(l[1], nullptr);
  EXPECT_EQ(texel(GL_TEXTURE_2D, l[1]->glid, GL_TEXTURE_2D, 0), kGreen);
  EXPECT_NE(err.find("GL ERROR:"), std::string::npos) << err;
  // The hint line, EUC-JP encoded, starts with eight spaces and a colon.
  EXPECT_NE(err.find("\n        :\xa5\xad\xa5\xe5\xa1\xbc\xa5\xd6"), std::string::npos);
  // Two line breaks mean one report of two lines: the five good faces and the second texture add
  // none.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

}  // namespace

namespace {

TEST_F(Texture, PlaceholderFilterSetLoads) {
  auto set = build_placeholder_filter_set();
  std::vector<uint32_t> ids;
  // Ids from 0x90000000 to 0x9000000D lie far above the generated range, so the two kinds cannot
  // meet in the table.
  for (uint32_t i = 0; i < 14; ++i) ids.push_back(i | 0x90000000u);
  TEXTURE** l = load(set, ids);
  ASSERT_TRUE(l);
  for (int i = 0; i < 14; ++i) ASSERT_NE(l[i], nullptr) << i;
  EXPECT_EQ(l[14], nullptr);
  EXPECT_EQ(l[3]->target, GL_TEXTURE_CUBE_MAP);
  TEXTURE* mask = l[13];
  EXPECT_EQ(mask->width, 256);
  // 256 halves eight times to reach 1, so a full chain ends at level 8.
  EXPECT_EQ(tex_param(mask, GL_TEXTURE_MAX_LEVEL), 8);
  // White in the centre, black in the corner.
  std::vector<uint8_t> px(256 * 256 * 4);
  glBindTexture(GL_TEXTURE_2D, mask->glid);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Four bytes per texel, so the red byte of texel (128, 128) is at (128 * 256 + 128) * 4 =
  // 131584. The centre is allowed a little less than full white, the corner must be exactly 0.
  EXPECT_GT(px[(128 * 256 + 128) * 4], 250);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(get_texture_count(), 14);
}

}  // namespace
