/*
 * Checks how put calls become entries in the render queue and how that queue is culled, merged,
 * counted and depth-sorted. A put draws an ObjectData from the pool in the global `object` and
 * files its pointer in the lists chosen by type bits and priority; the tests then read those lists
 * directly. State set beforehand (placement, priority, light, callbacks) shapes the next puts, so
 * tests call refresh_object() between cases to empty the queue. Most expected values are worked
 * out by hand, while instance gathering and the depth sort are compared with a simple reference
 * algorithm.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "render/shadow.h"
#include "test_objset_env.h"

using namespace objtest;
using namespace fixtures;

namespace {

class ObjQueue : public ObjsetEnv {
 protected:
  void SetUp() override {
    ObjsetEnv::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that function, so it has to be
    // tested here before the sets are loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(load_objset(kSet));
    ASSERT_TRUE(load_objset(kSingleSet));
    refresh_object();
  }
  // Returns the live list, not a copy, so a reference held across refresh_object() or another put
  // sees the change. The defaults match where a plain put lands after a refresh.
  static ObjectList& list(ObjType t = OBJPUT_NORMAL, int prio = OBJ_PRIO_DEFAULT) {
    return object.obj_list[t][prio];
  }
  // Counts list slots rather than pool entries: one entry filed under two types counts twice here
  // but once in objdata_num.
  static int total_entries() {
    int n = 0;
    for (auto& per_type : object.obj_list)
      for (ObjectList& l : per_type) n += int(l.size());
    return n;
  }
};

std::vector<UD32> calls;
// Serves mainly as a recognisable address: the tests compare the function pointer stored in an
// entry with it, and the argument tells which set call the entry got it from.
void record(UD32 v) { calls.push_back(v); }
void draw_nothing(void*) {}

TEST_F(ObjQueue, AnEntryQueuedForTwoTypesSitsInBothLists) {
  // The state is a mask with one bit per list type, so two bits ask for filing in two lists.
  set_obj_state((1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP1));
  place(0, 0, -10);
  put_obj(id(kQuad));
  ASSERT_EQ(list(OBJPUT_NORMAL).size(), 1u);
  ASSERT_EQ(list(OBJPUT_SHADOWMAP1).size(), 1u);
  // Pointer equality shows that both lists share a single ObjectData. Changing the entry through
  // one list therefore changes it for the other type too.
  EXPECT_EQ(list(OBJPUT_NORMAL)[0], list(OBJPUT_SHADOWMAP1)[0]);
  EXPECT_EQ(total_entries(), 2);
  EXPECT_EQ(object.objdata_num, 1);
  const ObjectData* e = list()[0];
  EXPECT_EQ(e->data_type, OBJ_DATA_COMPILED);
  EXPECT_EQ(e->attrib, u32(OBJ_ATTR_OPAQUE));
  EXPECT_EQ(e->state, (1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP1));
  EXPECT_FLOAT_EQ(e->disp_matrix[0].m23, -10.0f);
  // The quad's bounding sphere has radius sqrt(2), so the depth is the centre's -10 less 1.414,
  // about -11.414.
  EXPECT_NEAR(e->view_z, -10.0f - std::sqrt(2.0f), 1e-4);
  EXPECT_EQ(e->args.list, get_display_list(id(kQuad), nullptr));
  // A switched-off type is masked out of the state.
  set_obj_type_sw(OBJPUT_SHADOWMAP1, false);
  set_obj_state((1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP1));
  EXPECT_EQ(get_obj_state(), 1u << OBJPUT_NORMAL);
  set_obj_type_sw(OBJPUT_SHADOWMAP1, true);
}

TEST_F(ObjQueue, CullingKeepsWhatTheCameraSees) {
  struct Case {
    float x, y, z;
    // The rejected cases leave the view on different sides: behind the camera, far to the right,
    // far below, and straight ahead but too distant. At z = 3 the sphere spans about 1.59 to 4.41,
    // wholly behind the camera.
    bool queued;
  } cases[] = {
      {0, 0, -10, true}, {0, 0, 10, false},    {0, 0, -0.2f, true},  // the sphere still reaches past the near
                                                                     // plane
      {0, 0, 3, false},  {500, 0, -10, false}, {0, -500, -10, false}, {0, 0, -2000, false}, {3, 2, -10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    refresh_object();
    place(c.x, c.y, c.z);
    put_obj(id(kQuad));
    put_obj_immediate(id(kQuad));
    put_obj_each_submesh(id(kQuad));
    // Each of the three put variants must reach the same culling verdict. The quad gives one
    // submesh entry, so a visible placement yields 3 entries and a culled one none.
    EXPECT_EQ(list().size(), c.queued ? 3u : 0u);
  }
  // The sort depth is the sphere's front, or its centre when asked once.
  refresh_object();
  place(0, 0, -10);
  // The request is used up by the next put: the first entry below gets the centre depth -10, the
  // second is back to -11.414.
  set_culling_center(true);
  put_obj(id(kQuad));
  put_obj(id(kQuad));
  ASSERT_EQ(list().size(), 2u);
  EXPECT_NEAR(list()[0]->view_z, -10.0f, 1e-4);
  EXPECT_NEAR(list()[1]->view_z, -10.0f - std::sqrt(2.0f), 1e-4);
  // A scaled placement scales the sphere.
  refresh_object();
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(0, 0, -20);
  m.mul_scale(3, 3, 3);
  // Makes m the current placement, which check_culling_bsphere() reads; the sphere itself stays in
  // object space.
  prj_apply_matrix_to_gl(m);
  float z = 0;
  BSphere bs;
  get_object_boundary_sphere(id(kQuad), &bs);
  EXPECT_TRUE(check_culling_bsphere(&bs, &z));
  // Scaling by 3 turns the radius 1.414 into 4.243, so the depth is about -24.243.
  EXPECT_NEAR(z, -20.0f - 3 * std::sqrt(2.0f), 1e-3);
}

TEST_F(ObjQueue, MorphingPicksThePairAndFractionFromTheWeight) {
  const OBJID two[2] = {id(kQuad), id(kMixed)};
  const OBJID three[3] = {id(kQuad), id(kMixed), id(kBox32)};
  // The weight wraps around the list length; its whole part picks the first object, the next one
  // (cyclically) is the second, and the rest is the fraction. With two objects 1.75 gives 1, then
  // 0, at 0.75. With three, -1.5 wraps to 1.5 and gives 1 and 2 at 0.5, while 5.0 wraps to 2.0 and
  // gives 2 and 0 at 0.
  struct Case {
    const OBJID* list;
    int num;
    float weight;
    int first, second;
    float fraction;
  } cases[] = {
      {two, 2, 2.25f, 0, 1, 0.25f},  {two, 2, 0.5f, 0, 1, 0.5f},   {two, 2, 1.75f, 1, 0, 0.75f},
      {three, 3, -1.5f, 1, 2, 0.5f}, {three, 3, 5.0f, 2, 0, 0.0f}, {three, 3, 2.0f, 2, 0, 0.0f},
  };
  place(0, 0, -10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    refresh_object();
    put_obj_morphing(c.list, c.num, c.weight);
    ASSERT_EQ(list().size(), 1u);
    const ObjectData* e = list()[0];
    EXPECT_EQ(e->data_type, OBJ_DATA_IMMEDIATE);
    // The header comes from the first object and only the second vertex buffer from the other, so
    // the first object decides what the entry draws and the second supplies the blend target.
    EXPECT_EQ(e->args.obj.objhead, get_object_header(c.list[c.first]));
    EXPECT_EQ(e->args.obj.vb2, get_object_vertex_buffer(c.list[c.second]));
    EXPECT_NEAR(e->morph_weight, c.fraction, 1e-6);
    EXPECT_EQ(e->attrib, 3u);
    // The pair is blended into one drawn object, so it counts once.
    EXPECT_EQ(object.count.object, 1);
  }
  // The depth is interpolated between the two spheres.
  refresh_object();
  const OBJID pair[2] = {id(kQuad), id(kBox32)};
  put_obj_morphing(pair, 2, 0.25f);
  ASSERT_EQ(list().size(), 1u);
  const float z0 = -10.0f - std::sqrt(2.0f), z1 = -10.0f - std::sqrt(3.0f);
  // With z0 about -11.414 and z1 about -11.732, a quarter of the way gives about -11.494.
  EXPECT_NEAR(list()[0]->view_z, 0.75f * z0 + 0.25f * z1, 1e-4);
  // One object is a plain compiled put; none or no list queues nothing.
  refresh_object();
  put_obj_morphing(two, 1, 0.5f);
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]->data_type, OBJ_DATA_COMPILED);
  refresh_object();
  put_obj_morphing(two, 0, 0.5f);
  put_obj_morphing(nullptr, 2, 0.5f);
  EXPECT_TRUE(list().empty());
}

TEST_F(ObjQueue, AMorphWhoseFirstObjectHasNoHeaderQueuesNothing) {
  place(0, 0, -10);
  const OBJID pair[2] = {id(kHidden), id(kQuad)};  // the second is visible
  put_obj_morphing(pair, 2, 0.5f);
  EXPECT_TRUE(list().empty());
  // The pool counter is checked as well as the list, since an entry could be taken from the pool
  // and then never filed.
  EXPECT_EQ(object.objdata_num, 0);
  const OBJID none[2] = {OBJ_NULL, id(kQuad)};
  put_obj_morphing(none, 2, 0.25f);
  EXPECT_TRUE(list().empty());
}

TEST_F(ObjQueue, CallbacksOfAPutThatQueuesNothingAreDropped) {
  place(0, 0, 10);  // behind the camera
  set_obj_pre_process(record, 7);
  set_obj_post_process(record, 8);
  put_obj(id(kQuad));
  EXPECT_TRUE(list().empty());
  place(0, 0, -10);
  // This put is visible and sets no callbacks of its own, so any it carried would be left over
  // from the culled put above. Without the drop, they would run around the wrong object.
  put_obj(id(kQuad));
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]->pre_proc.func, nullptr);
  EXPECT_EQ(list()[0]->post_proc.func, nullptr);
  // Nor does an id without header keep them.
  set_obj_pre_process(record, 9);
  put_obj(OBJ_NULL);
  // A visible put right after the failed one shows whether callback 9 leaked.
  put_obj_immediate(id(kQuad));
  EXPECT_EQ(list().back()->pre_proc.func, nullptr);
  // A queued put carries them once.
  set_obj_pre_process(record, 10);
  put_obj(id(kQuad));
  put_obj(id(kQuad));
  const size_t n = list().size();
  // n - 2 is the first of the two puts and takes callback 10; n - 1 is the second and finds
  // nothing pending.
  EXPECT_EQ(list()[n - 2]->pre_proc.func, record);
  EXPECT_EQ(list()[n - 2]->pre_proc.arg1, 10u);
  EXPECT_EQ(list()[n - 1]->pre_proc.func, nullptr);
  // The callback put copies them and leaves them set; particles ignore them.
  set_obj_pre_process(record, 11);
  FuncObjArgs f{draw_nothing, nullptr, 0, -5.0f};
  put_obj_func(&f);
  PtclArgs p{};
  p.view_z = -3;
  // Priority 16 has to be the default one for the index checks below: the particle must land in
  // list() between the two callback entries.
  put_particle(&p, 16);
  put_obj_func(&f);
  ASSERT_GE(list().size(), 3u);
  EXPECT_EQ(list()[list().size() - 3]->pre_proc.arg1, 11u);
  EXPECT_EQ(list()[list().size() - 2]->pre_proc.func, nullptr);
  EXPECT_EQ(list()[list().size() - 1]->pre_proc.arg1, 11u);
  // Still pending after three puts, because neither the callback put nor the particle put consumes
  // it. A later object put would pick it up.
  EXPECT_EQ(object.interim_pre_proc.func, record);
}

TEST_F(ObjQueue, ForcedTranslucentPutsSetTheAlphaCallbacks) {
  place(0, 0, -10);
  // The last argument selects the forced translucent attribute with depth writes; false selects
  // the one without.
  put_obj_trnsl(id(kQuad), 0.25f, true);
  put_obj_trnsl(id(kQuad), 0.5f, false);
  set_obj_pre_process(record, 3);
  put_obj_trnsl(id(kQuad), 0.5f, false);
  ASSERT_EQ(list().size(), 3u);
  EXPECT_EQ(list()[0]->attrib, u32(OBJ_ATTR_FORCE_TRNSL_ZWRITE));
  EXPECT_EQ(list()[1]->attrib, u32(OBJ_ATTR_FORCE_TRNSL));
  EXPECT_EQ(list()[0]->pre_proc.func, store_alpha_operation);
  EXPECT_EQ(list()[0]->post_proc.func, restore_alpha_operation);
  float a;
  // The alpha travels as the raw bits of a float inside an integer argument, so it must be copied
  // out bytewise; a numeric conversion would give a meaningless value.
  std::memcpy(&a, &list()[0]->pre_proc.arg1, 4);
  EXPECT_FLOAT_EQ(a, 0.25f);
  EXPECT_EQ(list()[2]->pre_proc.func, record);  // given callbacks are kept
  // One given callback is enough to keep both alpha callbacks out. The caller's own callback then
  // has to deal with the alpha, as the 0.5 is not stored in pre_proc.
  EXPECT_EQ(list()[2]->post_proc.func, nullptr);
  // A translucent object keeps its translucent bit beside the forced one.
  put_obj_trnsl(id(kTrnsl), 0.5f, false);
  EXPECT_EQ(list().back()->attrib, u32(OBJ_ATTR_TRNSL));
}

TEST_F(ObjQueue, EntryKindsTakeTheirPartBits) {
  place(0, 0, -10);
  put_obj(id(kTrnsl));
  put_obj(id(kNoIdx));
  put_obj_immediate(id(kQuad));
  EtcObjArgs opaque(ETC_OBJ_CUBE), clear(ETC_OBJ_SPHERE);
  // The top byte is the alpha: 0x80 makes the shape translucent (attrib 2), while the default 0xFF
  // leaves it opaque (attrib 1).
  clear.color = 0x80FFFFFF;
  put_obj_etc(&opaque);
  put_obj_etc(&clear);
  // A callback entry cannot be inspected for material or position, so its arguments state both:
  // the 1 yields attrib 2 and -7 is taken as the depth unchanged.
  FuncObjArgs f{draw_nothing, nullptr, 1, -7.0f};
  put_obj_func(&f);
  ASSERT_EQ(list().size(), 6u);
  EXPECT_EQ(list()[0]->attrib, u32(OBJ_ATTR_TRNSL));
  EXPECT_EQ(list()[1]->attrib, 0u);  // no triangles: never drawn
  EXPECT_EQ(list()[2]->attrib, 3u);
  EXPECT_EQ(list()[3]->attrib, 1u);
  EXPECT_EQ(list()[4]->attrib, 2u);
  // Built-in shapes sort by the origin of their placement; the sphere's radius is not subtracted
  // as it is for loaded objects.
  EXPECT_FLOAT_EQ(list()[4]->view_z, -10.0f);
  EXPECT_EQ(list()[5]->attrib, 2u);
  EXPECT_FLOAT_EQ(list()[5]->view_z, -7.0f);
  EXPECT_EQ(object.count.object, 5);  // callbacks are not counted

  // One entry per visible submesh, by its material.
  refresh_object();
  put_obj_each_submesh(id(kMixed));
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[0]->data_type, OBJ_DATA_SUBMESH);
  // index_format tells the two submeshes apart and shows that they are queued in the object's own
  // order.
  EXPECT_EQ(list()[0]->args.submesh.submesh->index_format, 1u);
  EXPECT_EQ(list()[1]->args.submesh.submesh->index_format, 2u);
  refresh_object();
  put_obj_each_submesh(id(kTrnsl));
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0]->attrib, u32(OBJ_ATTR_TRNSL));

  // Switched-off data types queue nothing.
  refresh_object();
  set_obj_data_sw(OBJ_DATA_COMPILED, false);
  set_obj_data_sw(OBJ_DATA_ETC, false);
  put_obj(id(kQuad));
  put_obj_etc(&opaque);
  EXPECT_TRUE(list().empty());
  set_obj_data_sw(OBJ_DATA_COMPILED, true);
  set_obj_data_sw(OBJ_DATA_ETC, true);
}

// A particle batch is queued without a placement: its vertices are in view
// space. The entry keeps the record, its depth, the shadow slot and no
// callbacks; a full pool refuses it like any other entry.
TEST_F(ObjQueue, AParticleEntryCarriesTheBatchAndNoPlacement) {
  // Left pending on purpose, so that the null callbacks checked below prove the particle put
  // ignores them rather than that none were set.
  set_obj_pre_process(record, 3);
  int ctxt = 0;
  u32 index[4] = {0, 1, 2, 3};
  const PtclArgs a{&ctxt, 7, 9, index, 12, -4.5f, 4};
  put_particle(&a, 20);
  ASSERT_EQ(list(OBJPUT_NORMAL, 20).size(), 1u);
  const ObjectData* e = list(OBJPUT_NORMAL, 20)[0];
  EXPECT_EQ(e->data_type, OBJ_DATA_PTCL);
  EXPECT_EQ(e->attrib, u32(OBJ_ATTR_PTCL));
  // With no matrix stored, code that handles entries generally must not read disp_matrix[0] of a
  // particle entry.
  EXPECT_EQ(e->num_of_matrix, 0);
  EXPECT_FLOAT_EQ(e->view_z, -4.5f);
  EXPECT_EQ(e->priority, 20);
  EXPECT_EQ(e->state, 1u << OBJPUT_NORMAL);
  EXPECT_EQ(e->shadow_id, get_shadow());
  EXPECT_EQ(e->pre_proc.func, nullptr);
  EXPECT_EQ(e->post_proc.func, nullptr);
  EXPECT_EQ(e->args.ptcl.ctxt, &ctxt);
  EXPECT_EQ(e->args.ptcl.vs, 7u);
  EXPECT_EQ(e->args.ptcl.fs, 9u);
  EXPECT_EQ(e->args.ptcl.index, index);
  EXPECT_EQ(e->args.ptcl.start_idx, 12);
  EXPECT_EQ(e->args.ptcl.num_vtx, 4);
  EXPECT_EQ(object.count.object, 1);
  EXPECT_EQ(object.interim_pre_proc.func, record);  // left for the next put
  // put_obj_func() copies pending callbacks without clearing them, so the filler entries below
  // would otherwise all carry this one.
  set_obj_pre_process(nullptr, 0);

  FuncObjArgs f{draw_nothing, nullptr, 0, -1.0f};
  // Starts at the current count because the particle already holds one entry; the pool ends up
  // exactly full.
  for (int i = object.objdata_num; i < OBJDATA_MAX; ++i) put_obj_func(&f);
  // Taking the last free entry does not raise the flag. Only a refused put does, so pool_full
  // means that something was lost.
  EXPECT_FALSE(object.pool_full);
  put_particle(&a, 20);
  EXPECT_TRUE(object.pool_full);
  EXPECT_EQ(object.objdata_num, OBJDATA_MAX);
  EXPECT_EQ(list(OBJPUT_NORMAL, 20).size(), 1u);
}

TEST_F(ObjQueue, PrioritiesAboveTheLastAreClamped) {
  place(0, 0, -10);
  struct Case {
    int prio, list;
  } cases[] = {{0, 0}, {5, 5}, {31, 31}, {32, 31}, {40, 31}, {255, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prio);
    refresh_object();
    // Objects take their priority from this setting, whereas a particle put gets its own as an
    // argument; both paths must clamp to 31.
    set_obj_priority(u8(c.prio));
    put_obj(id(kQuad));
    PtclArgs p{};
    put_particle(&p, u8(c.prio));
    ASSERT_EQ(list(OBJPUT_NORMAL, c.list).size(), 2u);
    // The entry stores the clamped value too, so its priority field always agrees with the list it
    // sits in.
    EXPECT_EQ(list(OBJPUT_NORMAL, c.list)[0]->priority, c.list);
    EXPECT_EQ(list(OBJPUT_NORMAL, c.list)[1]->priority, c.list);
  }
  // Particles go to the normal type only.
  refresh_object();
  set_obj_state(1u << OBJPUT_FOREGROUND);
  PtclArgs p{};
  put_particle(&p, 3);
  EXPECT_EQ(list(OBJPUT_NORMAL, 3).size(), 1u);
  EXPECT_TRUE(list(OBJPUT_FOREGROUND, 3).empty());
}

TEST_F(ObjQueue, AFullPoolRefusesFurtherEntriesThatFrame) {
  FuncObjArgs f{draw_nothing, nullptr, 0, -1.0f};
  // A placement unlike the later one, so that a refused put writing into the last entry would show
  // up: m03 would change from 1 to 0 and the depth from -1 to -99.
  place(1, 2, 3);
  for (int i = 0; i < OBJDATA_MAX; ++i) put_obj_func(&f);
  EXPECT_EQ(object.objdata_num, OBJDATA_MAX);
  EXPECT_FALSE(object.pool_full);
  ObjectData* last = list().back();
  place(0, 0, -10);
  f.view_z = -99.0f;
  for (int i = 0; i < 3; ++i) put_obj_func(&f);
  // An object in view, so that only the full pool can be the reason it is not queued.
  put_obj(id(kQuad));
  EXPECT_TRUE(object.pool_full);
  EXPECT_EQ(object.objdata_num, OBJDATA_MAX);
  EXPECT_EQ(list().size(), size_t(OBJDATA_MAX));
  EXPECT_EQ(list().back(), last);
  EXPECT_FLOAT_EQ(last->view_z, -1.0f);  // not overwritten
  EXPECT_FLOAT_EQ(last->disp_matrix[0].m03, 1.0f);
  // The next frame starts empty.
  refresh_object();
  EXPECT_FALSE(object.pool_full);
  put_obj(id(kQuad));
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(ObjQueue, InstanceCollectionMergesEqualEntries) {
  begin_instance_object();
  for (int i = 0; i < 5; ++i) {
    // The x offset numbers the entries: after merging, m03 of each matrix tells which put it came
    // from.
    place(float(i), 0, -10);
    put_obj(id(kQuad));
  }
  place(0, 1, -10);
  put_obj_trnsl(id(kQuad), 0.5f, false);  // not collected
  set_obj_pre_process(record, 1);
  put_obj(id(kQuad));  // callbacks: not merged
  end_instance_object();
  ObjectList& l = list();
  // Seven puts shrink to four entries: a group of three, a group of two, the translucent put and
  // the put with a callback.
  ASSERT_EQ(l.size(), 4u);
  // At most three single entries are combined, with their matrices in queue order.
  EXPECT_EQ(l[0]->instance, 3);
  EXPECT_EQ(l[0]->num_of_matrix, 3);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(l[0]->disp_matrix[k].m03, float(k));
  // The two that did not fit still draw, as one more instanced entry.
  EXPECT_EQ(l[1]->instance, 2);
  EXPECT_FLOAT_EQ(l[1]->disp_matrix[0].m03, 3.0f);
  EXPECT_FLOAT_EQ(l[1]->disp_matrix[1].m03, 4.0f);
  EXPECT_EQ(l[2]->attrib, u32(OBJ_ATTR_FORCE_TRNSL));  // back in queue order
  EXPECT_EQ(l[3]->pre_proc.func, record);
  EXPECT_EQ(l[3]->instance, 1);
  // Compares the addresses of the entries. The pool hands them out in sequence, so rising
  // addresses mean the original queue order.
  for (size_t i = 1; i < l.size(); ++i) EXPECT_LT(l[i - 1], l[i]);
}

TEST_F(ObjQueue, InstanceCollectionKeepsLimitsAndDifferences) {
  // A group takes another entry while twice its size is within the limit. For limit 4, sizes 1 and
  // 2 pass (2 and 4) but 3 does not (6), hence groups of three. For limit 1 even a single entry
  // fails (2 > 1), so nothing merges. Immediate entries use 4 whatever the set's own maximum is.
  struct Case {
    const char* what;
    OBJSET_INDEX set;
    bool immediate;
    int count;
    std::vector<int> instances;
  } cases[] = {
      {"set maximum 1", kSingleSet, false, 3, {1, 1, 1}},
      {"set maximum 4", kSet, false, 4, {3, 1}},
      {"immediate, limit 4", kSingleSet, true, 7, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refresh_object();
    begin_instance_object();
    for (int i = 0; i < c.count; ++i) {
      place(float(i), 0, -10);
      if (c.immediate)
        put_obj_immediate(id(kQuad, c.set));
      else
        put_obj(id(kQuad, c.set));
    }
    end_instance_object();
    std::vector<int> got;
    for (const ObjectData* e : list()) got.push_back(e->instance);
    EXPECT_EQ(got, c.instances);
  }
  // Different lights, states, texture offsets or objects are not merged.
  refresh_object();
  begin_instance_object();
  place(0, 0, -10);
  // The baseline entry. Each later put differs from the others in at least one compared property,
  // so six puts must remain six entries.
  put_obj(id(kQuad));
  set_light(LIGHT_ID_PLAYER);
  put_obj(id(kQuad));
  set_light(LIGHT_ID_DEFAULT);
  set_obj_state((1u << OBJPUT_NORMAL) | (1u << OBJPUT_SHADOWMAP2));
  put_obj(id(kQuad));
  set_obj_state(1u << OBJPUT_NORMAL);
  put_obj(id(kMixed));
  put_obj_immediate(id(kQuad));
  set_chg_tex_no(1);
  put_obj_immediate(id(kQuad));
  end_instance_object();
  EXPECT_EQ(list().size(), 6u);
  for (const ObjectData* e : list()) EXPECT_EQ(e->instance, 1);
  // The entry with two type bits is still filed under its second type once collection has ended.
  EXPECT_EQ(list(OBJPUT_SHADOWMAP2).size(), 1u);
}

// Interleaved kinds gather as a scan of all later entries for each entry
// would gather them: per kind in queue order, at most half the set's maximum
// before the last one joins, and the queue order kept.
TEST_F(ObjQueue, InstanceCollectionOfInterleavedKindsKeepsOrderAndGroups) {
  // A fixed seed gives the same 60 kinds on each run, so a failure can be repeated.
  std::mt19937 rng(15);
  std::vector<int> kinds(60);
  for (int& k : kinds) k = int(rng() % 4);  // object (two) x light (two)
  begin_instance_object();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The offset encodes the queue index, 0.1 per entry; the widest, 5.9 at depth 10, must stay in
    // view or culling would remove entries from the comparison.
    place(0.1f * float(i), 0, -10);  // all in view
    set_light(kinds[i] & 1 ? LIGHT_ID_PLAYER : LIGHT_ID_DEFAULT);
    put_obj(id(kinds[i] & 2 ? kMixed : kQuad));
  }
  set_light(LIGHT_ID_DEFAULT);
  end_instance_object();
  // The reference: for each entry not yet taken, scan every later one.
  const int limit = 4;
  std::vector<std::vector<int>> want;
  std::vector<bool> taken(kinds.size(), false);
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (taken[i]) continue;
    std::vector<int> group = {int(i)};
    // The size test comes before each join, so with limit 4 a group may grow to three. Entries of
    // other kinds are passed over without being marked and start or join their own group later.
    for (size_t j = i + 1; j < kinds.size() && 2 * int(group.size()) <= limit; ++j) {
      if (taken[j] || kinds[j] != kinds[i]) continue;
      if (int(group.size()) + 1 > OBJ_MATRIX_MAX) break;
      group.push_back(int(j));
      taken[j] = true;
    }
    want.push_back(group);
  }
  std::vector<std::vector<int>> got;
  for (const ObjectData* e : list()) {
    std::vector<int> group;
    // Undoes the encoding: an m03 of about 1.7 becomes index 17. Rounding is needed because 0.1
    // has no exact float value.
    for (int k = 0; k < e->num_of_matrix; ++k) group.push_back(int(std::lround(e->disp_matrix[k].m03 * 10)));
    EXPECT_EQ(e->instance, e->num_of_matrix);
    got.push_back(group);
  }
  EXPECT_EQ(got, want);
}

TEST_F(ObjQueue, RefreshStartsTheFrameAfresh) {
  set_obj_priority(3);
  // Sets several type bits at once so that the return to 1, the normal type alone, is visible
  // after the refresh.
  set_obj_state(0xFF);
  set_chg_tex_no(4);
  set_object_pointlight_force_enable(true);
  set_obj_pre_process(record, 1);
  place(0, 0, -10);
  put_obj(id(kQuad));
  put_obj(id(kBox32));
  ObjCount c;
  get_object_count(&c);
  EXPECT_EQ(c.object, 2);
  refresh_object();
  EXPECT_EQ(object.priority, OBJ_PRIO_DEFAULT);
  EXPECT_EQ(get_obj_state(), 1u);
  EXPECT_EQ(object.tex_no, -1);
  EXPECT_FALSE(get_object_pointlight_force_enable());
  EXPECT_EQ(object.interim_pre_proc.func, nullptr);
  EXPECT_EQ(object.objdata_num, 0);
  EXPECT_EQ(total_entries(), 0);
  // The refresh moves the finished frame's count into the previous count before clearing the
  // current one. A null argument is allowed here: the result is read through the returned pointer.
  EXPECT_EQ(get_object_prev_count(nullptr)->object, 2);
  EXPECT_EQ(get_object_count(nullptr)->object, 0);
  ObjCount add{5, 1, 2, 3, 4, 6, 7};
  add_object_count(&add);
  // Added statistics leave the object count alone, since the puts themselves already count
  // objects.
  EXPECT_EQ(get_object_count(nullptr)->object, 0);  // not added
  EXPECT_EQ(get_object_count(nullptr)->triangle, 7);
  reset_object_count();
  EXPECT_EQ(get_object_count(nullptr)->triangle, 0);
}

// The depth sort against a stable comparison sort: near to far (or far to
// near), equal depths in queue order, -0 equal to +0, NaN as far as +inf.
TEST(ObjSort, DepthSortIsStableAndOrdersEveryFloat) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  std::mt19937 rng(7);
  // Small hand-made cases for order, ties, signed zeros and extremes. The denormals 1e-40 and
  // -1e-40 must stay on their own sides of zero and not be treated as equal to it.
  std::vector<std::vector<float>> cases = {
      {-3, -1, -2},
      {-1, -1, -1, -1},
      {0.0f, -0.0f, 0.0f, -0.0f},
      {nan, inf, -inf, nan, -5, 5, 1e-40f, -1e-40f, inf},
  };
  // Depths of one scene share their top bits; a wide spread does not.
  std::vector<float> scene, spread;
  for (int i = 0; i < 5000; ++i) {
    // Only 2000 different depths, from -100 down to -349.875, for 5000 entries, so ties are
    // certain and an unstable sort would be noticed.
    scene.push_back(-100.0f - float(rng() % 2000) * 0.125f);
    // Whole numbers from -1000 to 1000 scaled by powers of two from -30 to 29, which mixes signs
    // and very different exponents.
    spread.push_back(std::ldexp(float(int(rng() % 2001) - 1000), int(rng() % 60) - 30));
  }
  cases.push_back(scene);
  cases.push_back(spread);
  for (bool descending : {true, false}) {
    for (const std::vector<float>& depths : cases) {
      SCOPED_TRACE(testing::Message() << (descending ? "descending " : "ascending ") << depths.size());
      // Sized in full beforehand: the list keeps pointers into this vector, and growing it would
      // leave them dangling.
      std::vector<ObjectData> entries(depths.size());
      ObjectList list;
      for (size_t i = 0; i < depths.size(); ++i) {
        entries[i].view_z = depths[i];
        list.push_back(&entries[i]);
      }
      auto key = [descending, inf](const ObjectData* e) {
        // Descending order sorts by the negated depth: -3, -1, -2 become 3, 1, 2, so the result is
        // -1, -2, -3, nearest first.
        const float k = descending ? -e->view_z : e->view_z;
        // Only NaN differs from itself. Mapping it to +inf after the negation puts it last in both
        // directions, level with a true infinity, and keeps the comparison a valid ordering for
        // std::stable_sort.
        return k != k ? inf : k;
      };
      ObjectList want = list;
      std::stable_sort(want.begin(), want.end(),
                       [&](const ObjectData* a, const ObjectData* b) { return key(a) < key(b); });
      sort_object_list(&list, descending);
      // Compares pointers, not depths, so two entries of equal depth in swapped order count as a
      // failure.
      EXPECT_EQ(list, want);
    }
  }
}

TEST(EtcObjArgs, DefaultsByShape) {
  EtcObjArgs d;
  EXPECT_EQ(d.type, ETC_OBJ_SPHERE);
  EXPECT_FLOAT_EQ(d.data.sphere.radius, 1.0f);
  EXPECT_EQ(d.data.sphere.slices, 8);
  EXPECT_EQ(d.color, 0xFFFFFFFFu);
  EXPECT_TRUE(d.lighting);
  EtcObjArgs g(ETC_OBJ_GRID);
  EXPECT_EQ(g.data.grid.ws, 20);
  EtcObjArgs l(ETC_OBJ_LINE);
  // Lines and crosses start unlit, unlike the sphere above, so a caller who wants them lit has to
  // set the flag after construction.
  EXPECT_FALSE(l.lighting);
  EXPECT_FLOAT_EQ(l.data.line.z1, 1.0f);
  EtcObjArgs c(ETC_OBJ_CROSS);
  EXPECT_FALSE(c.lighting);
  EXPECT_FLOAT_EQ(c.data.cross.r, 0.1f);
  EtcObjArgs p(ETC_OBJ_POLY);
  EXPECT_FLOAT_EQ(p.data.poly.x2, 1.0f);
  EXPECT_FLOAT_EQ(p.data.poly.z3, -1.0f);
  EXPECT_FLOAT_EQ(p.data.poly.ny, 1.0f);
}

}  // namespace
