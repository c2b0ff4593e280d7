/*
 * Loads object sets from files in a temporary directory and checks what the loader then holds:
 * headers, names, textures, GL buffers, display lists and reference counts. Most tests write or
 * damage files under rom/, load them, and query the result by set or object id. A load runs either
 * in one call with load_objset, or with load_objset_request followed by file frames until
 * wait_objset turns false. Tests that write new names into the database call dest_objset and
 * init_objset before loading, so that the names are read again. The fixture's teardown frees
 * whatever sets a test leaves loaded.
 */
#include <cstring>

#include "fixtures/namedb_builder.h"
#include "platform/clock.h"
#include "render/ogl_buffer_object.h"
#include "render/texture.h"
#include "test_objset_env.h"

using namespace objtest;
using namespace fixtures;

namespace {

// Adds to the shared environment the helpers that rebuild the model file and step a requested load
// to its end.
class Objset : public ObjsetEnv {
 protected:
  // Builds the bytes from the same spec that SetUp hands to write_objset. A caller that wants to
  // patch single fields passes a layout, which receives the offsets of objects, meshes and
  // submeshes.
  std::vector<uint8_t> model(ObjsetLayout* layout = nullptr) {
    return build_objset_model(fixture_set("enm"), layout);
  }
  // The path is relative because SetUp has changed into the test's own directory. A failed
  // assertion here returns from this helper only, so the calling test still runs on.
  void write_model(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(write_file("rom/enm_obj.bin", bytes)); }
  // Runs frames until the set stops waiting (at most n).
  int frames_until_done(OBJSET_INDEX set, int n = 2000) {
    // Returns the number of frames run: 0 if the set was not waiting at all, and n when the limit
    // stopped the loop. Callers therefore check that the result is below n to tell an ended load
    // from one that hangs.
    int f = 0;
    while (wait_objset(set) && f < n) {
      run_file_frames(1);
      ++f;
    }
    return f;
  }
};

TEST_F(Objset, ASynchronousLoadMakesEveryPartOfTheSet) {
  // No file frame is run in this test, so everything checked below has to be in place when the
  // call returns.
  ASSERT_TRUE(load_objset(kSet));
  EXPECT_TRUE(is_objset_available(kSet));
  EXPECT_FALSE(wait_objset(kSet));
  EXPECT_FALSE(is_objset_loading(kSet));
  // The count covers the whole object table, including the object without a header and the one
  // left out of the database.
  EXPECT_EQ(get_object_num_binary(kSet), u32(kFixtureObjects));
  EXPECT_EQ(get_object_last_cnvidx_binary(kSet), 77u);
  const ObjectHeader2* h = get_object_header(id(kQuad));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->num_mesh, 1u);
  EXPECT_STREQ(get_object_name_binary(id(kBox32)), "enm_box32");
  EXPECT_EQ(get_objid("enm_box32"), id(kBox32));
  EXPECT_STREQ(get_objname(id(kTrnsl)), "enm_trnsl");

  // One GL name per texture in the file; fixture_textures supplies six.
  const GLuint* tex = get_objset_gen_textures(kSet);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(get_objset_gen_texture_num(kSet), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(glIsTexture(tex[i])) << i;

  // Every object with vertices and indices has both kinds of buffers: 16-bit and 32-bit alike.
  for (int obj : {kQuad, kBox32, kMixed}) {
    SCOPED_TRACE(obj);
    const GLuint* vb = get_object_vertex_buffer(id(obj));
    const GLuint* ib = get_object_index_buffer(id(obj));
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_TRUE(glIsBuffer(vb[0]));
    EXPECT_TRUE(glIsBuffer(ib[0]));
  }
  // The unit holds one compiled list per instance, up to the set's maximum of 4. Its triangle
  // counts are kept apart for opaque and translucent materials: the box has six faces of two
  // triangles, hence 12 and 0.
  const DisplayListUnit* u = get_display_list(id(kBox32), nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->instance_max, 4);
  EXPECT_EQ(u->instance_cnt, 4);
  EXPECT_EQ(u->count_opaque.triangle, 12);
  EXPECT_EQ(u->count_trnsl.triangle, 0);
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(glIsList(u->opaque[n])) << n;
  // The same split seen from the other side: the quad's only material is translucent, so its two
  // triangles count there and none as opaque.
  const DisplayListUnit* t = get_display_list(id(kTrnsl), nullptr);
  EXPECT_EQ(t->count_opaque.triangle, 0);
  EXPECT_EQ(t->count_trnsl.triangle, 2);
  // An object with nothing to draw still gets a unit, so the pointer can be followed; only its
  // count is zero.
  EXPECT_EQ(get_display_list(id(kNoIdx), nullptr)->count_opaque.triangle, 0);
}

TEST_F(Objset, AnObjectMissingFromTheDatabaseIsLoadedButHasNoHeader) {
  ASSERT_TRUE(load_objset(kSet));
  // The plain header query also requires the object to be in the database, while the debug query
  // looks at the loaded model alone. The hidden object tells the two apart.
  EXPECT_EQ(get_object_header(id(kHidden)), nullptr);
  EXPECT_NE(get_object_header_debug(id(kHidden)), nullptr);
  EXPECT_STREQ(get_object_name_binary(id(kHidden)), "enm_hidden");
  // With a zero header offset there is nothing to return, so even the debug query gives null.
  EXPECT_EQ(get_object_header(id(kAbsent)), nullptr);
  EXPECT_EQ(get_object_header_debug(id(kAbsent)), nullptr);
  // The sphere query follows the plain header query: an object outside the database yields null
  // although its data is resident.
  EXPECT_EQ(get_object_boundary_sphere(id(kHidden), nullptr), nullptr);
}

TEST_F(Objset, AfterLoadingOnlyTheBuffersHoldVerticesAndIndices) {
  // Built again here only to learn the size of the file before the loader strips it.
  const std::vector<uint8_t> file = model();
  ASSERT_TRUE(load_objset(kSet));
  const ObjsetInfo* info = get_objset_info(kSet);
  EXPECT_LT(info->obj_size, file.size());  // stream and index arrays left main memory
  const ObjectHeader2* h = get_object_header(id(kMixed));
  ASSERT_NE(h, nullptr);
  const Mesh* m = obj_mesh(h, 0);
  // The array offsets are cleared because the data they pointed to has gone to the GL buffers. The
  // counts and the vertex format stay, since drawing still needs them.
  for (u32 off : m->vertex_array) EXPECT_EQ(off, 0u);
  EXPECT_EQ(m->num_vertex, 4u);
  EXPECT_EQ(m->vertex_format, VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR);
  ASSERT_EQ(m->num_submesh, 2u);
  const SubMesh* a = obj_submesh(h, m, 0);
  const SubMesh* b = obj_submesh(h, m, 1);
  EXPECT_EQ(a->index_array, 0u);
  EXPECT_EQ(b->index_array, 0u);
  EXPECT_EQ(a->bone_index_array, 0u);
  EXPECT_EQ(a->index_offset, 0u);
  EXPECT_EQ(b->index_offset, 12u);  // six 16-bit indices, then the 32-bit ones on a 4-byte boundary
  EXPECT_STREQ(get_object_material_data(id(kMixed), 0)->shader_name, "FFP");
  // The object has two materials, so index 2 is the first one past the end.
  EXPECT_EQ(get_object_material_data(id(kMixed), 2), nullptr);

  // The indices are found through index_offset in the mesh's index buffer.
  const GLuint ib = get_object_index_buffer(id(kMixed))[0];
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
  // The element types must match the submeshes' index formats, as the sizes passed to the
  // read-back come from them: 12 bytes for the first and 24 for the second, starting at byte 12.
  uint16_t first[6];
  uint32_t second[6];
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, a->index_offset, sizeof first, first);
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, b->index_offset, sizeof second, second);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const uint16_t want_a[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t want_b[6] = {0, 2, 1, 0, 3, 2};
  EXPECT_EQ(std::memcmp(first, want_a, sizeof first), 0);
  EXPECT_EQ(std::memcmp(second, want_b, sizeof second), 0);

  // The vertex buffer interleaves the present streams in slot order.
  const GLuint vb = get_object_vertex_buffer(id(kQuad))[0];
  // Sixteen floats are 64 bytes, which is one whole vertex of 48 bytes and the first four floats
  // of the next.
  float v0[16];
  glBindBuffer(GL_ARRAY_BUFFER, vb);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v0, v0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Twelve floats per vertex: position (3), normal (3), texture coordinate (2) and colour (4).
  const float want_v0[12] = {-1, -1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1};
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(v0[k], want_v0[k]) << k;
  EXPECT_FLOAT_EQ(v0[12], 1);  // the second vertex starts after 48 bytes
}

TEST_F(Objset, TwoLoadsNeedTwoFrees) {
  // Both figures are taken before the load and compared after the last free, so a buffer or
  // texture left behind shows as a difference.
  i32 vb_before = 0, peak = 0, tex_before = get_texture_count();
  get_vertex_buffer_memory_info(&vb_before, &peak);
  ASSERT_TRUE(load_objset(kSet));
  // A request for a set that is already resident just adds a reference, so no frames need to run
  // before the checks.
  ASSERT_TRUE(load_objset_request(kSet));
  EXPECT_EQ(get_objset_info(kSet)->reference, 2);
  // Drops the count from 2 to 1. The set has to stay whole until the second free takes it to 0.
  free_objset(kSet);
  EXPECT_TRUE(is_objset_available(kSet));
  EXPECT_NE(get_object_header(id(kQuad)), nullptr);
  free_objset(kSet);
  EXPECT_FALSE(is_objset_available(kSet));
  // Once the last reference is gone each of these queries answers null, so ids kept from before
  // the free are harmless to ask about.
  EXPECT_EQ(get_object_header(id(kQuad)), nullptr);
  EXPECT_EQ(get_obj_data_header(kSet), nullptr);
  EXPECT_EQ(get_display_list(id(kQuad), nullptr), nullptr);
  i32 vb_after = 0;
  get_vertex_buffer_memory_info(&vb_after, &peak);
  EXPECT_EQ(vb_after, vb_before);
  EXPECT_EQ(get_texture_count(), tex_before);
  // A free without references changes nothing.
  free_objset(kSet);
  EXPECT_FALSE(is_objset_available(kSet));
}

// A clock that moves only when it is read. The time a frame appears to take is the number of
// readings times fake_step, so the budget check does not depend on the speed of the machine.
uint64_t fake_now = 0;
uint64_t fake_step = 0;
uint64_t fake_clock() { return fake_now += fake_step; }

TEST_F(Objset, SlicedLoadingKeepsEachStepWithinItsBudget) {
  // Many objects, so that buffers and display lists take several frames.
  ObjsetSpec big;
  // Three materials in turn are enough; it is the number of objects, each with its own buffers and
  // lists, that stretches the work over many frames.
  for (int i = 0; i < 60; ++i)
    big.objects.push_back(
        object_of("enm_many" + std::to_string(i), {mesh_box(1, 1, 1)}, {flat_material(i % 3)}));
  ASSERT_TRUE(write_objset(".", "enm", kSet, big, fixture_textures()));
  dest_objset();
  init_objset();  // the database now holds the new names

  fake_now = 0;
  fake_step = 500;
  // Installed only after the files are written and the database is read, so the load alone runs on
  // fake time.
  platform::set_clock(fake_clock);
  ASSERT_TRUE(load_objset_request(kSet));
  // Availability is already true while the set is still loading. Code that needs finished data has
  // to go by wait_objset instead.
  EXPECT_TRUE(wait_objset(kSet));
  EXPECT_TRUE(is_objset_loading(kSet));
  // With OBJSET_NULL the query is not tied to one set, so it is true while this one loads.
  EXPECT_TRUE(is_objset_loading(OBJSET_NULL));
  EXPECT_TRUE(is_objset_available(kSet));
  // The pointer stays usable for the whole load, which lets the loop compare the loader's counters
  // before and after a frame.
  const ObjsetInfo* s = get_objset_info(kSet);
  int frames = 0, tex_frames = 0, vb_frames = 0, dl_frames = 0;
  bool textures_one_per_frame = true, vb_within = true, dl_within = true;
  while (wait_objset(kSet) && frames < 5000) {
    // The phase is noted before the frame and tested again after it. Only frames that begin and
    // end in the same phase are judged, because the frame that finishes a phase may do less work
    // or change the counters.
    const bool tex = s->tex_loading && s->load_phase == 1;
    const bool vb = s->mdl_loading && s->load_phase == 1;
    const bool dl = s->mdl_loaded && s->load_phase == 5;
    const u32 count = s->load_count, made = s->make_count;
    // Example: if the loader reads the clock five times during the frame, the difference is 5 *
    // 500 = 2500.
    const uint64_t t0 = fake_now;
    run_file_frames(1);
    const uint64_t spent = fake_now - t0;
    if (tex && s->load_phase == 1) {
      ++tex_frames;
      // Textures are limited by number rather than by time: the counter has to rise by exactly
      // one.
      textures_one_per_frame = textures_one_per_frame && s->load_count == count + 1;
    }
    if (vb && s->load_phase == 1) {
      ++vb_frames;
      // Each step may overrun by the one object it was making.
      vb_within = vb_within && spent <= OBJSET_SLICE_USEC + 2 * fake_step && s->load_count > count;
    }
    if (dl && s->load_phase == 5) {
      ++dl_frames;
      dl_within = dl_within && spent <= OBJSET_SLICE_USEC + 2 * fake_step && s->make_count > made;
    }
    ++frames;
  }
  // Takes the fake clock out again so that later tests do not run on it.
  platform::set_clock(nullptr);
  EXPECT_FALSE(wait_objset(kSet));
  EXPECT_TRUE(is_objset_available(kSet));
  EXPECT_FALSE(is_objset_loading(kSet));
  EXPECT_TRUE(textures_one_per_frame);
  EXPECT_TRUE(vb_within);
  EXPECT_TRUE(dl_within);
  // These minimums guard against an empty check: the three flags start out true and would stay so
  // if no frame had been judged. Four is below the six textures because frames that leave the
  // phase are not counted.
  EXPECT_GE(tex_frames, 4);
  EXPECT_GE(vb_frames, 5);
  EXPECT_GE(dl_frames, 5);
  // Index 59 is the last of the 60 objects, so the final item of each phase was made too.
  EXPECT_NE(get_object_header(id(59)), nullptr);
  EXPECT_EQ(get_display_list(id(59), nullptr)->instance_cnt, 4);
  // Sliced loading holds no file buffer beyond the resident model.
  EXPECT_EQ(s->tex_addr, nullptr);
  EXPECT_EQ(get_objset_info(kSet)->fh_tex.buffer(), nullptr);
}

TEST_F(Objset, SlicedAndSynchronousLoadsGiveTheSameSet) {
  ASSERT_TRUE(load_objset_request(kSet));
  frames_until_done(kSet);
  ASSERT_TRUE(is_objset_available(kSet));
  ASSERT_FALSE(wait_objset(kSet));
  const ObjsetInfo* s = get_objset_info(kSet);
  // Copied before the free, since the model's memory belongs to the set. The info record itself is
  // read again after the second load.
  std::vector<uint8_t> sliced(s->obj_addr, s->obj_addr + s->obj_size);
  free_objset(kSet);
  ASSERT_TRUE(load_objset(kSet));
  std::vector<uint8_t> sync(s->obj_addr, s->obj_addr + s->obj_size);
  // Compares the whole resident model byte by byte, so any field that one of the two paths treats
  // differently makes this fail.
  EXPECT_EQ(sliced, sync);
  EXPECT_EQ(get_display_list(id(kQuad), nullptr)->count_opaque.triangle, 2);
}

TEST_F(Objset, AMissingFileEndsASlicedLoadAsNotAvailable) {
  // Each round removes one file, so the failure comes once from the textures and once from the
  // model.
  struct Case {
    const char* remove;
  } cases[] = {{"rom/enm_tex.bin"}, {"rom/enm_obj.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    // Both files are written anew because the previous round has deleted one of them.
    ASSERT_TRUE(write_objset(".", "enm", kSet, fixture_set("enm"), fixture_textures()));
    ASSERT_EQ(std::remove(c.remove), 0);
    // The baseline for the checks below: textures made before the failure was noticed must be gone
    // again.
    const int textures = get_texture_count();
    ASSERT_TRUE(load_objset_request(kSet));
    // The load ends (the reader runs on its own thread, so allow a loaded machine).
    const int frames = frames_until_done(kSet, 2000);
    // Being below the limit shows that the load ended by itself and was not merely abandoned by
    // the loop.
    EXPECT_LT(frames, 2000);
    EXPECT_FALSE(wait_objset(kSet));
    EXPECT_FALSE(is_objset_loading(kSet));
    EXPECT_FALSE(is_objset_loading(OBJSET_NULL));
    EXPECT_FALSE(is_objset_available(kSet));
    EXPECT_EQ(get_texture_count(), textures);
    EXPECT_EQ(get_object_header(id(kQuad)), nullptr);
    // The caller's free of its reference changes nothing.
    free_objset(kSet);
    // A synchronous load of the same set fails and holds nothing.
    EXPECT_FALSE(load_objset(kSet));
    // A failed synchronous load leaves no reference, so its caller owes no free.
    EXPECT_EQ(get_objset_info(kSet)->reference, 0);
    EXPECT_EQ(get_texture_count(), textures);
  }
}

TEST_F(Objset, ABadModelFileReadsAsNotLoaded) {
  // Filled with the offsets at which the builder placed each part, so the cases can aim at single
  // fields without repeating the layout here.
  ObjsetLayout lay;
  const std::vector<uint8_t> good = model(&lay);
  const u32 quad = lay.object_offset[kQuad];
  const u32 quad_mesh = lay.mesh[kQuad][0];
  const u32 quad_sub = lay.first_submesh[kQuad][0];
  // Each case overwrites four bytes of a good file. Versions 13 and 15 lie on either side of the
  // accepted 14. A stride of 40 contradicts the 48 bytes the quad's format needs, and a material
  // count of 0 puts the submesh's material index out of range. The truncated case writes 14 over
  // the version, leaving it valid, and cuts the file where the first submesh begins.
  struct Case {
    const char* what;
    size_t at;  // where a 32-bit value is replaced
    uint32_t value;
    size_t truncate;  // 0: keep the length
  } cases[] = {
      {"version 13", 0, 13, 0},
      {"version 15", 0, 15, 0},
      {"object table past the end", 12, 0x7FFFFFF0, 0},
      {"object header past the end", 20, 0x7FFFFF00, 0},
      {"mesh array past the end", quad + 28, 0x10000000, 0},
      {"mesh count too large", quad + 24, 1000, 0},
      {"material count 0 under a submesh", quad + 32, 0, 0},
      {"vertex stream past the end", quad_mesh + 40, 0x7FFFFFF0, 0},
      {"vertex count too large", quad_mesh + 36, 100000, 0},
      {"stride unlike the format", quad_mesh + 32, 40, 0},
      {"format without its array", quad_mesh + 28,
       VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR | VTX_TANGENT, 0},
      {"index array past the end", quad_sub + 56, 0x7FFFFFF0, 0},
      {"index count too large", quad_sub + 52, 1000000, 0},
      {"index format 3", quad_sub + 48, 3, 0},
      {"primitive type 10", quad_sub + 44, 10, 0},
      {"material index out of range", quad_sub + 20, 5, 0},
      {"truncated", 0, 14, size_t(quad_sub)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    // Copies bytes because the offset need not suit a 32-bit access. The cut comes after the
    // patch, so the patch is always made in a buffer of full length.
    std::memcpy(&bad[c.at], &c.value, 4);
    if (c.truncate) bad.resize(c.truncate);
    write_model(bad);
    const int textures = get_texture_count();
    // The synchronous path is tried first, then the sliced one on the same file; both have to
    // refuse it and leave the texture count as it was.
    EXPECT_FALSE(load_objset(kSet));
    EXPECT_FALSE(is_objset_available(kSet));
    EXPECT_EQ(get_obj_data_header(kSet), nullptr);
    EXPECT_EQ(get_texture_count(), textures);
    // The request itself succeeds, because the damage is found only when the file has been read.
    // The refusal shows later, as a set that has stopped waiting but is not available.
    ASSERT_TRUE(load_objset_request(kSet));
    EXPECT_LT(frames_until_done(kSet, 2000), 2000);
    EXPECT_FALSE(is_objset_available(kSet));
    EXPECT_FALSE(is_objset_loading(kSet));
    EXPECT_EQ(get_object_header(id(kQuad)), nullptr);
    EXPECT_EQ(get_texture_count(), textures);
    while (is_objset_available(kSet)) free_objset(kSet);
  }
  // An index past the vertices is refused as well.
  std::vector<uint8_t> bad = good;
  // Index array offsets are relative to the object's header, so the quad's header offset is the
  // base to which the stored value is added.
  const u32 idx_off = quad;
  u32 rel;
  std::memcpy(&rel, &good[quad_sub + 56], 4);
  // The quad has vertices 0 to 3, so 4 is the smallest index that must be refused. Two bytes are
  // written since its indices are 16-bit.
  const uint16_t far_index = 4;
  std::memcpy(&bad[idx_off + rel], &far_index, 2);
  write_model(bad);
  EXPECT_FALSE(load_objset(kSet));
  // Loading the good file last shows that the refusals came from the damage and that the failed
  // loads left nothing that blocks a new one.
  write_model(good);
  EXPECT_TRUE(load_objset(kSet));
}

TEST_F(Objset, TextureIdsComeFromTheFileOrAreMadeUp) {
  const std::vector<uint32_t> ids = {0x500, 0x501, 0x502, 0x503, 0x504, 0x505};
  // Replaces the texture file of one set only. The other set keeps the file from SetUp, which was
  // built without ids.
  ASSERT_TRUE(write_file("rom/enm_tex.bin",
                         build_objset_textures({kRed, kGreen, kBlue, kGrey, kWhite, kRed}, 8, 8, &ids)));
  ASSERT_TRUE(load_objset(kSet));
  const ObjsetInfo* s = get_objset_info(kSet);
  for (u32 i = 0; i < 6; ++i) {
    ASSERT_NE(s->textures[i], nullptr);
    EXPECT_EQ(u32(s->textures[i]->id), ids[i]);
    // The array of GL names repeats the name held by each texture object, in the same order.
    EXPECT_EQ(s->gentex[i], s->textures[i]->glid);
  }
  ASSERT_TRUE(load_objset(kSingleSet));
  const ObjsetInfo* t = get_objset_info(kSingleSet);
  // Without ids in the file, an id is composed of the texture's index in the low bits, the set
  // number from bit 16 up and a fixed high bit. Texture 3 gets 0x2000003 combined with the set
  // number shifted left by 16.
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(u32(t->textures[i]->id), i | (u32(kSingleSet) << 16) | 0x2000000u);
}

TEST_F(Objset, QueriesRefuseBadIdsAndSets) {
  // True means "not ready", even for a set that nobody asked for, so a loop on this call needs a
  // request first. For a set number out of range the answer is false, which lets such a loop end.
  EXPECT_TRUE(wait_objset(kSet));  // never requested
  EXPECT_FALSE(wait_objset(OBJSET_INDEX(49)));
  EXPECT_FALSE(wait_objset(OBJSET_NULL));
  EXPECT_FALSE(load_objset(OBJSET_INDEX(49)));
  EXPECT_FALSE(load_objset_request(OBJSET_NULL));
  EXPECT_FALSE(is_objset_available(OBJSET_INDEX(60)));
  ASSERT_TRUE(load_objset(kSet));
  // The set number sits above bit 16: 0x310000 means set 49, the first one past the end. These ids
  // must be turned away before they are used to index the table of sets.
  for (OBJID bad : {OBJ_NULL, OBJID(0x310000), OBJID(0x310001), OBJID(0x7FFF0000)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(get_object_header(bad), nullptr);
    EXPECT_EQ(get_object_header_debug(bad), nullptr);
    EXPECT_EQ(get_object_name_binary(bad), nullptr);
    EXPECT_EQ(get_display_list(bad, nullptr), nullptr);
  }
  EXPECT_EQ(get_object_header(id(kFixtureObjects)), nullptr);  // past obj_num
  EXPECT_STREQ(get_objset_name(OBJSET_ENM), "enm");
  EXPECT_STREQ(get_objset_name(OBJSET_KUB03), "kub03");
  EXPECT_EQ(get_objset_name(OBJSET_INDEX(49)), nullptr);
  EXPECT_EQ(get_objset_name(OBJSET_NULL), nullptr);
  // 0x240003 is object 3 of set 0x24.
  EXPECT_EQ(get_objset_from_objid(0x240003), 0x24u);
  EXPECT_EQ(get_objid("no_such_object"), OBJ_NULL);
  // This set was not loaded, so it reports no objects.
  EXPECT_EQ(get_object_num_binary(OBJSET_SEA01), 0u);
  BSphere bs;
  ASSERT_NE(get_object_boundary_sphere(id(kQuad), &bs), nullptr);
  // The quad's corners lie at 1 and -1 in x and y, so the radius is the square root of 1 + 1.
  EXPECT_FLOAT_EQ(bs.r, std::sqrt(2.0f));
  EXPECT_STREQ(get_objset_info(kSet)->obj_file_name, "rom/enm_obj.bin");
  EXPECT_STREQ(get_objset_info(kSet)->tex_file_name, "rom/enm_tex.bin");
}

TEST_F(Objset, DisplayListsFollowTheSwitchAndCanBeRebuilt) {
  // The switch takes effect when a set is loaded. That is why the set is freed and loaded again
  // below after it is turned back on.
  enable_make_display_list(kSet, false);
  ASSERT_TRUE(load_objset(kSet));
  EXPECT_EQ(get_display_list(id(kQuad), nullptr), nullptr);  // compiled puts find no unit
  enable_make_display_list(kSet, true);
  free_objset(kSet);
  ASSERT_TRUE(load_objset(kSet));
  DisplayListUnit* u = get_display_list(id(kQuad), nullptr);
  ASSERT_NE(u, nullptr);
  // Lowered by hand so that the rebuild has something to restore; without this the 4 below would
  // prove nothing.
  u->instance_cnt = 1;
  remake_all_display_list();
  EXPECT_EQ(u->instance_cnt, 4);
  // The sliced rebuild of the resident sets works through the twelve sets in turn.
  ASSERT_TRUE(write_objset(".", "obj", OBJSET_OBJ, fixture_set("obj"), fixture_textures()));
  dest_objset();
  init_objset();
  ASSERT_TRUE(load_objset(OBJSET_OBJ));
  ASSERT_TRUE(load_objset(kSet));
  // Starting the sliced rebuild sets the instance counts to 0, and the single steps bring them
  // back. The steps work only between begin and end: the call with 1 succeeds before the end and
  // returns false after it.
  begin_remake_display_list();
  EXPECT_EQ(get_display_list(make_objid(OBJSET_OBJ, kQuad), nullptr)->instance_cnt, 0);
  EXPECT_TRUE(remake_display_list_one(0));
  EXPECT_TRUE(remake_display_list_one(1));
  end_remake_display_list();
  EXPECT_FALSE(remake_display_list_one(1));
  EXPECT_EQ(get_display_list(make_objid(OBJSET_OBJ, kQuad), nullptr)->instance_cnt, 1);  // set 39 keeps 1
  EXPECT_EQ(get_display_list(id(kBox32), nullptr)->instance_cnt, 4);
}

TEST_F(Objset, InstanceMaximaComeFromTheTable) {
  // Names of the table registered at ids of their sets.
  ASSERT_TRUE(add_namedb_names("rom/objdb.bin", {{"ef_bullet", int32_t(make_objid(21, 3))},
                                                 {"ac_p_f14d_l_nozzle_0", int32_t(make_objid(5, 7))},
                                                 {"cyn01_blk_02", int32_t(make_objid(30, 1))},
                                                 {"sea01_island_c", int32_t(make_objid(1, 9))}}));
  // The instance maxima of named objects depend on the ids in the database, so it has to be read
  // again after names were added.
  dest_objset();
  init_objset();
  // An entry for a named object overrides the value of its set, upwards or downwards. Object 3 of
  // set 21 has 4 where its neighbour has 1, and object 9 of set 1 has 1 where the set gives 2.
  struct Case {
    OBJID id;
    int max;
  } cases[] = {
      {make_objid(0, 0), 1},  {make_objid(4, 0), 4},  {make_objid(1, 0), 2},  {make_objid(34, 2), 3},
      {make_objid(48, 0), 1}, {make_objid(21, 3), 4}, {make_objid(21, 4), 1}, {make_objid(5, 7), 0},
      {make_objid(30, 1), 3}, {make_objid(30, 0), 1}, {make_objid(1, 9), 1},  {make_objid(36, 0), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(get_object_instance_max(c.id), c.max) << std::hex << c.id;
}

// A plain test without the fixture, because these functions work on the format bits alone and need
// neither files nor a GL context.
TEST(ObjsetFormat, StreamOffsetsFollowThePresentStreams) {
  // An offset is the total size of the present streams in lower slots. Position and normal take 12
  // bytes each, a tangent 16 and a texture coordinate 8, so in the third case slot 5 starts at 12
  // + 12 + 16 + 8 = 48.
  struct Case {
    u32 format;
    int slot;
    u32 offset;
  } cases[] = {
      {VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR, 8, 32},
      {VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR, 4, 24},
      {VTX_POSITION | VTX_NORMAL | VTX_TANGENT | VTX_TEXCOORD0 | VTX_TEXCOORD1, 5, 48},
      {VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD1, 5, 24},  // no set 0 before it
      {VTX_POSITION | VTX_NORMAL | VTX_STREAM3 | VTX_TEXCOORD0, 4, 36},
      {VTX_POSITION | VTX_NORMAL | VTX_COLOR | VTX_STREAM9 | VTX_BONE_WEIGHT | VTX_BONE_INDEX, 10, 56},
      {VTX_POSITION | VTX_NORMAL | VTX_COLOR | VTX_BONE_WEIGHT | VTX_BONE_INDEX, 11, 56},
  };
  for (const Case& c : cases) EXPECT_EQ(get_vertex_stream_offset(c.format, c.slot), c.offset) << c.format;
  EXPECT_EQ(get_vertex_size(VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR), 48u);
  // With the low twenty format bits set, the sizes of the streams add up to 164 bytes.
  EXPECT_EQ(get_vertex_size(0xFFFFF), 12u + 12 + 16 + 12 + 32 + 16 * 5);
}

}  // namespace

namespace {

TEST_F(Objset, ThePlaceholderSetsLoadUnderTheirNames) {
  // The files of all placeholder sets are written first, so that one restart of the object sets
  // picks up their names together.
  for (const PlaceholderObjset& s : placeholder_objsets())
    ASSERT_TRUE(write_objset(".", s.name, s.set, s.model, s.textures)) << s.name;
  dest_objset();
  init_objset();
  struct Case {
    OBJSET_INDEX set;
    const char* name;
    int index;
  } cases[] = {{OBJSET_AC, "ac_plane_a", 0},
               {OBJSET_AC, "ac_plane_b", 1},
               {OBJSET_AC, "ac_plane_c", 2},
               {OBJSET_SEA01, "sea01_sea_a", 0},
               {OBJSET_SKY01, "sky01_sea01", 0}};
  for (OBJSET_INDEX set : {OBJSET_AC, OBJSET_SEA01, OBJSET_SKY01}) ASSERT_TRUE(load_objset(set)) << set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_objid(c.name), make_objid(c.set, c.index));
    const ObjectHeader2* h = get_object_header(get_objid(c.name));
    ASSERT_NE(h, nullptr);
    EXPECT_GT(h->bsphere.r, 1.0f);
    const DisplayListUnit* u = get_display_list(get_objid(c.name), nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_GT(u->count_opaque.triangle, 0);
    // Follows the link that drawing uses: the material's first texture entry gives an index into
    // the set's GL names, and a name of 0 would mean that no texture was made.
    EXPECT_NE(get_objset_gen_textures(c.set)[obj_material(h, 0)->texdata[0].tex_index], 0u);
  }
  // The dome's indices are 32-bit.
  const ObjectHeader2* dome = get_object_header(get_objid("sky01_sea01"));
  EXPECT_EQ(obj_submesh(dome, obj_mesh(dome, 0), 0)->index_format, 2u);
}

}  // namespace

namespace {

TEST_F(Objset, FreeingASetWhileItLoadsStopsItsFileJobs) {
  const int textures = get_texture_count();
  // The free comes at different points of the load, from before the first file frame to twelve
  // frames in, so that it meets the file jobs in different states.
  for (int frames : {0, 1, 3, 6, 12}) {
    SCOPED_TRACE(frames);
    ASSERT_TRUE(load_objset_request(kSet));
    run_file_frames(frames);
    free_objset(kSet);
    EXPECT_FALSE(is_objset_available(kSet));
    // Both file buffers must be let go by the free itself, before another frame runs.
    EXPECT_EQ(get_objset_info(kSet)->fh_tex.buffer(), nullptr);
    EXPECT_EQ(get_objset_info(kSet)->fh_mdl.buffer(), nullptr);
    run_file_frames(20);  // nothing calls back into the freed set
    EXPECT_FALSE(is_objset_available(kSet));
    EXPECT_EQ(get_texture_count(), textures);
  }
  // After the broken-off loads a normal one has to succeed, which shows that they left the set fit
  // for use.
  ASSERT_TRUE(load_objset_request(kSet));
  int f = 0;
  while (wait_objset(kSet) && f++ < 2000) run_file_frames(1);
  EXPECT_NE(get_object_header(id(kQuad)), nullptr);
}

}  // namespace
