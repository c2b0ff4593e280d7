/*
 * Checks how queued objects turn into pixels, GL state and draw counts. A test places an object
 * and puts it in the queue, then either renders the passes and reads the screen texture back, or
 * runs one list with disp_object and looks at the order in which the pre-process callback was
 * called. Particle tests plug in a service that hands out index space and records the draws. The
 * last fixture skips the queue and calls the material, geometry and submesh functions directly, so
 * it has to pair each set with its reset.
 */
#include <cmath>
#include <cstring>

#include "render/objput.h"
#include "render/ogl_buffer_object.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "render/shader.h"
#include "test_objset_env.h"

using namespace objtest;
using namespace fixtures;

namespace {

// Global because the pre-process callback is a plain function with one value and cannot reach the
// fixture; SetUp empties it for each test.
std::vector<UD32> calls;
void record(UD32 v) { calls.push_back(v); }

class ObjDraw : public ObjsetEnv {
 protected:
  void SetUp() override {
    ObjsetEnv::SetUp();
    // A skip or failure in the base SetUp only returns from that function, so it has to be checked
    // here before the object set is loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(load_objset(kSet));
    ScnEnv e = get_scnenv_default();
    // With fog off and a black background, pixel colours depend on the drawn objects alone.
    e.fog.enable = 0;
    set_scnenv_param(&e);
    set_background_color(Color(0xFF000000));
    calls.clear();
    refresh_object();
  }
  void TearDown() override {
    set_scnenv_param(nullptr);
    set_background_color(Color(0x007F7F7F));
    set_object_particle_service(nullptr);
    ObjsetEnv::TearDown();
  }
  // Draws the queue into the screen target and reads it back.
  void render() {
    rndpass_render_single_pass(RP_PASSID_BGN_SCREEN);
    rndpass_render_single_pass(RP_PASSID_ALL_3D);
    ogl_set_render_target(nullptr);
    RenderTextureP t = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    w_ = t->accume.width;
    h_ = t->accume.height;
    // The pixels come from the accume buffer of the screen texture, not from the window, so it is
    // bound just for the reading.
    t->accume.begin_render();
    px_ = read_pixels(0, 0, w_, h_);
    t->accume.end_render();
  }
  // Four bytes per pixel, row by row; render() must have filled px_ first.
  const unsigned char* at(int x, int y) const { return &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4]; }
  const unsigned char* centre() const { return at(w_ / 2, h_ / 2); }
  static void expect_rgb(const unsigned char* p, int r, int g, int b, int tol = 3) {
    EXPECT_NEAR(p[0], r, tol);
    EXPECT_NEAR(p[1], g, tol);
    EXPECT_NEAR(p[2], b, tol);
  }
  // Tags the entries put after this call: v is recorded once for each sub-pass that draws such an
  // entry, which makes the drawing order visible.
  void pre(UD32 v) { set_obj_pre_process(record, v); }

  std::vector<unsigned char> px_;
  int w_ = 0, h_ = 0;
};

TEST_F(ObjDraw, TheModelShowsItsTextureWhereItIsAndTheBackgroundElsewhere) {
  struct Case {
    const char* what;
    int obj;
    bool immediate;
    int r, g, b;
  } cases[] = {
      {"compiled, 16-bit indices", kQuad, false, 255, 0, 0},
      {"compiled, 32-bit indices", kBox32, false, 0, 255, 0},
      {"immediate, 16-bit indices", kQuad, true, 255, 0, 0},
      {"immediate, 32-bit indices", kBox32, true, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refresh_object();
    place(0, 0, -6);
    if (c.immediate)
      put_obj_immediate(id(c.obj));
    else
      put_obj(id(c.obj));
    render();
    expect_rgb(centre(), c.r, c.g, c.b);
    // Two opposite corners, a few pixels in from the edge, show that the model does not cover the
    // whole target.
    expect_rgb(at(2, 2), 0, 0, 0);
    expect_rgb(at(w_ - 3, h_ - 3), 0, 0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // An object off to the left leaves the centre to the background.
  refresh_object();
  place(-3, 0, -6);
  put_obj(id(kQuad));
  render();
  expect_rgb(centre(), 0, 0, 0);
  int left = 0, right = 0;
  for (int x = 0; x < w_; ++x) {
    const unsigned char* p = at(x, h_ / 2);
    // Counts nearly pure red pixels along the middle row; the conditional picks which of the two
    // counters is incremented.
    if (p[0] > 250 && p[1] < 5 && p[2] < 5) ++(x < w_ / 2 ? left : right);
  }
  EXPECT_GT(left, 0);
  EXPECT_EQ(right, 0);
}

// Opaque entries go near to far, so -5 comes before -8. The forced ones follow, first the one with
// depth writes and then the one without, and the translucent entry ends the list. The object
// without indices never reaches its callback.
TEST_F(ObjDraw, SubPassesRunOpaqueThenForcedThenTranslucent) {
  place(0, 0, -5);
  pre(1);
  put_obj(id(kQuad));  // opaque, near
  place(0, 0, -8);
  pre(2);
  put_obj(id(kQuad));  // opaque, far
  place(0, 0, -6);
  pre(3);
  put_obj_trnsl(id(kQuad), 0.5f, true);  // forced, with depth writes
  place(0, 0, -7);
  pre(4);
  put_obj_trnsl(id(kQuad), 0.5f, false);  // forced, without
  place(0, 0, -4);
  pre(5);
  put_obj(id(kTrnsl));  // translucent, nearest
  place(0, 0, -9);
  pre(6);
  put_obj(id(kNoIdx));  // nothing to draw
  disp_object(OBJPUT_NORMAL);
  EXPECT_EQ(calls, (std::vector<UD32>{1, 2, 3, 4, 5}));

  // The picture: the translucent blue half over the opaque red.
  refresh_object();
  place(0, 0, -8);
  put_obj(id(kQuad));
  place(0, 0, -5);
  put_obj(id(kTrnsl));
  render();
  // Blue at half opacity over red leaves about half of each: 128 red and 127 blue. Had the red
  // been drawn last, behind blue in depth or not, the mix would differ.
  expect_rgb(centre(), 128, 0, 127, 4);
  // The translucent part is drawn last even when queued first and nearer.
  refresh_object();
  place(0, 0, -5);
  put_obj(id(kTrnsl));
  place(0, 0, -8);
  put_obj(id(kQuad));
  render();
  expect_rgb(centre(), 128, 0, 127, 4);
}

// Both entries have the same depth, so the sort must keep their queue order. The opaque sub-pass
// walks the list forwards, giving 1, 2, and the translucent one backwards, giving 2, 1.
TEST_F(ObjDraw, EqualDepthsKeepQueueOrderThenReverseIt) {
  place(0, 0, -6);
  pre(1);
  put_obj_immediate(id(kQuad));  // opaque and translucent parts
  pre(2);
  put_obj_immediate(id(kQuad));
  disp_object(OBJPUT_NORMAL);
  EXPECT_EQ(calls, (std::vector<UD32>{1, 2, 2, 1}));
}

TEST_F(ObjDraw, AForcedTranslucentEntryDrawsBlendedWithoutDepthWrites) {
  place(0, 0, -8);
  put_obj(id(kBox32));  // green behind
  place(0, 0, -5);
  set_obj_pre_process(record, 1);
  put_obj_trnsl(id(kQuad), 0.5f, false);  // red, in the mask-22 sub-pass
  disp_object(OBJPUT_NORMAL);
  // The box was queued before the callback was set, so the single call belongs to the quad and
  // shows that just one sub-pass draws it.
  EXPECT_EQ(calls, (std::vector<UD32>{1}));
  GLboolean depth_write = GL_TRUE;
  // Mask 2 | 4 | 16 = 22 is the sub-pass the quad above went through; setting its state alone lets
  // the GL flags be read.
  set_object_render_state(OBJPUT_NORMAL, 2 | 4 | 16);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
  EXPECT_FALSE(depth_write);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  set_object_render_state(OBJPUT_NORMAL, 1);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
  EXPECT_TRUE(depth_write);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat env[4];
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 3, env);
  EXPECT_FLOAT_EQ(env[0], 0.5f);
  EXPECT_FLOAT_EQ(env[1], 1.0f);
  // In this list only alpha is written, the reverse of the standard state, in which the colours
  // are written and alpha is kept.
  set_object_render_state(OBJPUT_HDR_EXTENSION, 2);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  EXPECT_TRUE(mask[3]);
  disp_object(OBJPUT_FOREGROUND);  // empty: ends with the standard state
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0]);
  EXPECT_FALSE(mask[3]);
}

TEST_F(ObjDraw, EveryListEndsWithTheStandardStateAfterItsTranslucentEntries) {
  // The last entry drawn is translucent, so blending is on and depth writes are off when the list
  // runs out; both have to be put back for whatever draws next.
  for (ObjType type : {OBJPUT_NORMAL, OBJPUT_BACKGROUND, OBJPUT_FOREGROUND}) {
    SCOPED_TRACE(int(type));
    refresh_object();
    place(0, 0, -8);
    put_obj(id(kBox32));
    place(0, 0, -5);
    put_obj_trnsl(id(kQuad), 0.5f, false);
    ObjectList& normal = object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT];
    // An empty list would also end in the standard state, so the checks would prove nothing
    // without an entry.
    ASSERT_FALSE(normal.empty());
    // put_obj files the entries under the normal list; swapping them over lets the same two
    // entries run through another list.
    if (type != OBJPUT_NORMAL) object.obj_list[type][OBJ_PRIO_DEFAULT].swap(normal);
    disp_object(type);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending off for what draws next";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depth_write = GL_FALSE, mask[4];
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
    EXPECT_TRUE(depth_write);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[3]);
  }
}

// The object adds grey 0x33 wherever it is drawn, so brightness counts the instances: 3 * 0x33 =
// 0x99.
TEST_F(ObjDraw, ThreeInstancesDrawThreeTimes) {
  struct Case {
    const char* what;
    bool immediate;
    int instances;
    int grey;
  } cases[] = {
      {"one compiled", false, 1, 0x33},
      {"three compiled", false, 3, 0x99},
      {"one immediate", true, 1, 0x33},
      {"three immediate", true, 3, 0x99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refresh_object();
    begin_instance_object();
    place(0, 0, -6);
    for (int i = 0; i < c.instances; ++i) {
      if (c.immediate)
        put_obj_immediate(id(kAdd));
      else
        put_obj(id(kAdd));
    }
    end_instance_object();
    // Puts between begin and end collapse into one entry that carries the instance count instead
    // of queuing one entry each.
    ASSERT_EQ(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].size(), 1u);
    EXPECT_EQ(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT][0]->instance, c.instances);
    reset_object_count();
    render();
    expect_rgb(centre(), c.grey, c.grey, c.grey, 3);
    if (c.immediate) {
      // Six indices per instance; attribute 7 holds 3 x the last instance index.
      EXPECT_EQ(get_object_count(nullptr)->index, 6 * c.instances);
      EXPECT_EQ(get_object_count(nullptr)->triangle, 2 * c.instances);
      GLfloat a7[4];
      glGetVertexAttribfvARB(7, GL_CURRENT_VERTEX_ATTRIB_ARB, a7);
      // The current attribute keeps the value of the last instance drawn: for three instances that
      // is 3 * (3 - 1) = 6.
      EXPECT_FLOAT_EQ(a7[0], float(3 * (c.instances - 1)));
    }
  }
}

TEST_F(ObjDraw, AnEntryInNormalAndShadowMapIsDrawnInBoth) {
  // One bit per list, so a single put files the entry in both.
  set_obj_state((1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP1));
  place(0, 0, -6);
  pre(7);
  put_obj(id(kQuad));
  reset_object_count();
  disp_object(OBJPUT_SHADOWMAP1);
  const DisplayListUnit* u = get_display_list(id(kQuad), nullptr);
  // The shadow list is counted with its own figure, count_shadow. Its 2 triangles and the 2 of the
  // normal list add up to 4, as the counter is not reset between them.
  EXPECT_EQ(get_object_count(nullptr)->triangle, u->count_shadow.triangle);
  EXPECT_EQ(u->count_shadow.triangle, 2);
  disp_object(OBJPUT_NORMAL);
  EXPECT_EQ(calls, (std::vector<UD32>{7, 7}));
  EXPECT_EQ(get_object_count(nullptr)->triangle, 4);
}

// A particle system that hands out index space and records its draws.
u32 ptcl_space[256];
// Index space still free, as reported to the merge code; a test may lower it and has to put 256
// back.
int ptcl_room = 256;
std::vector<int> ptcl_ends;
// A copy of what one draw received. The indices are copied too, because ptcl_space is handed out
// again from its start and a later merge would overwrite them.
struct Drawn {
  int num;
  bool indexed, prev, next;
  std::vector<u32> idx;
};
std::vector<Drawn> ptcl_draws;
u32* ptcl_begin() { return ptcl_space; }
int ptcl_room_left() { return ptcl_room; }
void ptcl_end(int n) { ptcl_ends.push_back(n); }
void ptcl_exec(const PtclArgs* a, const PtclArgs* prev, const PtclArgs* next) {
  Drawn d{a->num_vtx, a->index != nullptr, prev != nullptr, next != nullptr, {}};
  if (a->index) d.idx.assign(a->index, a->index + a->num_vtx);
  ptcl_draws.push_back(d);
}

TEST_F(ObjDraw, ParticleBatchesOfOneContextMergeUnlessAnEntryKeepsThemApart) {
  static const ObjParticleService service = {ptcl_begin, ptcl_end, ptcl_exec, ptcl_room_left};
  set_object_particle_service(&service);
  int ctxt = 0;
  struct Type {
    ObjType type;
    size_t draws;
  } types[] = {{OBJPUT_NORMAL, 1}, {OBJPUT_BACKGROUND, 2}};
  // The quad lies between the two batches in depth. In the normal list, being purely opaque, it
  // does not keep them apart, so they become one draw; in the background list they stay two.
  for (const Type& t : types) {
    SCOPED_TRACE(t.type);
    refresh_object();
    ptcl_ends.clear();
    ptcl_draws.clear();
    // This batch has 4 vertices starting at 10, at depth -5; the next starts at 40 and lies
    // farther away.
    PtclArgs a{&ctxt, 0, 0, nullptr, 10, -5.0f, 4};
    PtclArgs b{&ctxt, 0, 0, nullptr, 40, -8.0f, 4};
    put_particle(&a, 16);
    place(0, 0, -6);
    put_obj(id(kQuad));  // purely opaque, between them by depth
    put_particle(&b, 16);
    ObjectList& normal = object.obj_list[OBJPUT_NORMAL][16];
    // put_obj files the quad at priority 16 as well, so all three entries share one list, without
    // which the merge would have nothing between the batches.
    ASSERT_EQ(normal.size(), 3u);
    if (t.type != OBJPUT_NORMAL) object.obj_list[t.type][16] = normal;
    disp_object(t.type);
    ASSERT_EQ(ptcl_draws.size(), t.draws);
    if (t.draws == 1) {
      // Far to near: b's vertices, then a's.
      EXPECT_TRUE(ptcl_draws[0].indexed);
      // The merged batch needs indices since 40-43 and 10-13 are not contiguous; 4 + 4 = 8 entries
      // are then reported to ptcl_end.
      EXPECT_EQ(ptcl_draws[0].idx, (std::vector<u32>{40, 41, 42, 43, 10, 11, 12, 13}));
      EXPECT_EQ(ptcl_ends, std::vector<int>{8});
    } else {
      EXPECT_FALSE(ptcl_draws[0].indexed);
      EXPECT_FALSE(ptcl_draws[0].next);  // the opaque entry is its neighbour
      EXPECT_TRUE(ptcl_ends.empty());
    }
  }
  // Without a running particle system nothing is merged.
  set_object_particle_service(nullptr);
  ObjectList l;
  PtclArgs a{&ctxt, 0, 0, nullptr, 0, -1.0f, 4};
  refresh_object();
  put_particle(&a, 2);
  put_particle(&a, 2);
  l = object.obj_list[OBJPUT_NORMAL][2];
  EXPECT_EQ(optimize_object_list(&l), 1);
  EXPECT_EQ(l.size(), 2u);
}

TEST_F(ObjDraw, ParticleMergeStopsAtTheIndexRoom) {
  static const ObjParticleService service = {ptcl_begin, ptcl_end, ptcl_exec, ptcl_room_left};
  set_object_particle_service(&service);
  int ctxt = 0;
  // Three batches of 4 vertices: room for 12 merges them all, room for 8 merges two and leaves
  // one, and room for 7 is too little even for two.
  const struct {
    int room;
    size_t entries;
  } cases[] = {{12, 1}, {8, 2}, {7, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    ptcl_room = c.room;
    refresh_object();
    PtclArgs a{&ctxt, 0, 0, nullptr, 0, -1.0f, 4};
    for (int i = 0; i < 3; ++i) put_particle(&a, 2);
    ObjectList l = object.obj_list[OBJPUT_NORMAL][2];
    optimize_object_list(&l);
    EXPECT_EQ(l.size(), c.entries);
  }
  // The room is a global shared with other particle tests, so it must not keep the last case's 7.
  ptcl_room = 256;
  set_object_particle_service(nullptr);
}

class ObjPut : public ObjDraw {
 protected:
  // Fills the arguments for the first submesh of the quad but with the caller's material, so
  // materials can vary over fixed geometry. The material is kept by pointer and has to outlive the
  // arguments.
  PutSubMeshArgs args_for(const MaterialData* m, int chg) {
    PutSubMeshArgs a{};
    const ObjectHeader2* h = get_object_header(id(kQuad));
    a.objhead = h;
    a.mesh = obj_mesh(h, 0);
    a.submesh = obj_submesh(h, a.mesh, 0);
    a.matdata = m;
    a.gentex = get_objset_gen_textures(kSet);
    a.gentex_num = get_objset_gen_texture_num(kSet);
    a.vb = get_object_vertex_buffer(id(kQuad))[0];
    a.ib = get_object_index_buffer(id(kQuad))[0];
    a.chg_tex_no = chg;
    a.instance = 1;
    return a;
  }
  // The binding query refers to the active unit, which is therefore switched and then put back to
  // unit 0 for the calls that follow.
  static GLint bound_2d(int unit) {
    GLint v = -1;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    glActiveTexture(GL_TEXTURE0);
    return v;
  }
};

TEST_F(ObjPut, TextureNumbersTakeTheOffsetAndStayInsideTheSet) {
  const GLuint* tex = get_objset_gen_textures(kSet);
  // An offset of -1 means none: 3 stays 3, and 3 + 2 takes texture 5. Both 3 + 4 and a plain 7
  // fall outside the set and bind 0 instead of reading past the array.
  struct Case {
    int tex_index, chg;
    GLint bound;
  } cases[] = {
      {3, -1, GLint(tex[3])}, {3, 2, GLint(tex[5])}, {0, 0, GLint(tex[0])}, {3, 4, 0}, {7, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tex_index << " + " << c.chg);
    MaterialData m = *get_object_material_data(id(kQuad), 0);
    m.texdata[0].tex_index = c.tex_index;
    PutSubMeshArgs a = args_for(&m, c.chg);
    set_material_state(&a);
    EXPECT_EQ(bound_2d(0), c.bound);
    reset_material_state(&m);
    EXPECT_EQ(bound_2d(0), 0);
  }
  // A slot without texture binds nothing on its unit.
  MaterialData m = *get_object_material_data(id(kQuad), 0);
  m.texdata[1].tex_index = -1;
  glActiveTexture(GL_TEXTURE1);
  // A texture bound by hand serves as a marker: if it is still there after both calls, neither
  // setting nor resetting touched unit 1.
  glBindTexture(GL_TEXTURE_2D, tex[4]);
  glActiveTexture(GL_TEXTURE0);
  PutSubMeshArgs a = args_for(&m, -1);
  set_material_state(&a);
  EXPECT_EQ(bound_2d(1), GLint(tex[4]));
  reset_material_state(&m);
  EXPECT_EQ(bound_2d(1), GLint(tex[4]));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  unbind_shader();
}

TEST_F(ObjPut, PunchThroughWithTextureAlphaIsOpaque) {
  MaterialData m = *get_object_material_data(id(kQuad), 0);
  m.attrib.alpha_tex = 1;
  m.attrib.punch_through = 1;
  m.attrib.src_blend_factor = 1;
  m.attrib.dst_blend_factor = 1;
  EXPECT_FALSE(is_material_translucent(&m));
  // ONE and ZERO differ from the material's factors, whose destination would be ONE, so finding
  // them unchanged shows that punch-through skips the blend setting.
  glBlendFunc(GL_ONE, GL_ZERO);
  PutSubMeshArgs a = args_for(&m, -1);
  set_material_state(&a);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  reset_material_state(&m);
  m.attrib.punch_through = 0;
  // The arguments point to m, so clearing the flag above also changes what the next
  // set_material_state sees.
  EXPECT_TRUE(is_material_translucent(&m));
  set_material_state(&a);
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_ONE);
  reset_material_state(&m);
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  unbind_shader();
}

TEST_F(ObjPut, ConsecutiveSubmeshesWithOneMaterialSetItOnce) {
  const MaterialData* m0 = get_object_material_data(id(kMixed), 0);
  const MaterialData* m1 = get_object_material_data(id(kMixed), 1);
  // Only the material comes from the mixed object; the geometry is still the quad's, with six
  // indices.
  PutSubMeshArgs a = args_for(m0, -1);
  begin_put_submesh();
  put_submesh(&a);
  EXPECT_NE(bound_2d(0), 0);
  glBindTexture(GL_TEXTURE_2D, 0);  // a second setting would bind it again
  put_submesh(&a);
  EXPECT_EQ(bound_2d(0), 0);
  // The material last set is remembered by pointer, which is how the second put knows it can skip
  // the setting.
  EXPECT_EQ(objput.cur_material, m0);
  PutSubMeshArgs b = args_for(m1, -1);
  put_submesh(&b);
  EXPECT_EQ(bound_2d(0), GLint(get_objset_gen_textures(kSet)[1]));
  end_put_submesh();
  EXPECT_EQ(bound_2d(0), 0);
  EXPECT_EQ(objput.cur_material, nullptr);
  // Skipped settings do not lower the counts: three puts of six indices give 18.
  EXPECT_EQ(get_objput_count(nullptr)->submesh, 3);
  EXPECT_EQ(get_objput_count(nullptr)->index, 18);
  reset_objput_count();
}

TEST_F(ObjPut, StreamsAreBoundWhereTheLoaderPutThem) {
  // Offsets follow from the stream sizes: position and normal take 12 bytes each, so coordinates
  // start at 24 and, 8 bytes later, colour at 32. A 16-byte tangent and coordinate set 0 move set
  // 1 to 48, and stream 3 moves the coordinates to 36.
  struct Case {
    const char* what;
    u32 format;
    u8 uv;
    intptr_t coord, colour;  // -1: not bound
  } cases[] = {
      {"usual layout", VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD0 | VTX_COLOR, 0, 24, 32},
      {"coordinate set 1 alone", VTX_POSITION | VTX_NORMAL | VTX_TEXCOORD1 | VTX_COLOR, 1, 24, 32},
      {"with a tangent", VTX_POSITION | VTX_NORMAL | VTX_TANGENT | VTX_TEXCOORD0 | VTX_TEXCOORD1, 1, 48, -1},
      {"stream 3 before the coordinates", VTX_POSITION | VTX_NORMAL | VTX_STREAM3 | VTX_TEXCOORD0, 0, 36, -1},
      {"colour, no coordinates", VTX_POSITION | VTX_NORMAL | VTX_COLOR, 0, -1, 24},
  };
  const GLuint vb = get_object_vertex_buffer(id(kQuad))[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh{};
    mesh.vertex_format = c.format;
    mesh.size_vertex = get_vertex_size(c.format);
    mesh.num_vertex = 1;
    SubMesh sm{};
    // 255 marks a coordinate slot as unused, so only slot 0, set next, may bind an array.
    std::memset(sm.uv_index, 255, sizeof sm.uv_index);
    sm.uv_index[0] = c.uv;
    MaterialData m = *get_object_material_data(id(kQuad), 0);
    PutSubMeshArgs a{};
    a.mesh = &mesh;
    a.submesh = &sm;
    a.matdata = &m;
    a.vb = vb;
    a.instance = 1;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    set_geometry_state(&a);
    void* p = nullptr;
    // Coordinate arrays exist per texture unit, and both the enable query and the pointer query
    // refer to the client-active one.
    glClientActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_COORD_ARRAY)), c.coord >= 0);
    if (c.coord >= 0) {
      // With a vertex buffer bound, the stored pointer is a byte offset into it, so it can be
      // compared as an integer.
      glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &p);
      EXPECT_EQ(reinterpret_cast<intptr_t>(p), c.coord);
    }
    EXPECT_EQ(bool(glIsEnabled(GL_COLOR_ARRAY)), c.colour >= 0);
    if (c.colour >= 0) {
      glGetPointerv(GL_COLOR_ARRAY_POINTER, &p);
      EXPECT_EQ(reinterpret_cast<intptr_t>(p), c.colour);
    }
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &p);
    EXPECT_EQ(reinterpret_cast<intptr_t>(p), 12);
    reset_geometry_state(&a);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ObjPut, DebugShapesDrawWithTheirColour) {
  EtcObjArgs cube(ETC_OBJ_CUBE);
  cube.color = 0xFF00FF00;
  // Without lighting the colour arrives unchanged, so the centre can be compared with pure green.
  cube.lighting = false;
  cube.data.cube.length = 2;
  place(0, 0, -6);
  put_obj_etc(&cube);
  render();
  expect_rgb(centre(), 0, 255, 0);
  // The remaining shapes are drawn directly with default arguments; nothing is compared but the GL
  // error state at the end.
  for (int t = ETC_OBJ_TEAPOT; t < ETC_OBJ_ERROR; ++t) {
    EtcObjArgs shape{EtcObjType(t)};
    put_obj_etc_exec(&shape);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
