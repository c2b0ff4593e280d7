/*
 * Loads object sets, each a texture file and a model file, and serves their objects, GL names and
 * display lists by object id. A model image is validated, copied into GPU buffers, then packed
 * down to its headers before the table of object pointers and the display lists are made. Loading
 * either blocks or runs in slices through the file jobs' callbacks, and both ways take the same
 * steps in the same order. All state sits in one ObjsetInfo per set, kept alive by a reference
 * count. Display lists can also be rebuilt later, in one go or in slices over the resident sets.
 */
#include "render/objset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/dataimage.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "render/render_env.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objput.h"
#include "render/ogl_buffer_object.h"
#include "render/ogl_util.h"

namespace {

constexpr u32 kTagTex = fourcc("OBJT");
constexpr u32 kTagVb = fourcc("OBJV");
constexpr u32 kTagTmp = fourcc("OBJS");
constexpr u32 kTagIb = fourcc("OBJI");
constexpr u32 kTagDl = fourcc("OBJD");
// Set in texture ids made here for files that carry none, together with the set number and the
// texture's index.
constexpr u32 kMadeUpTexId = 0x2000000;

// Indexed by set number, so the order must follow OBJSET_INDEX. The names also form the file
// paths: entry 1 gives rom/sea01_obj.bin and rom/sea01_tex.bin.
const char* const objset_name[OBJSET_MAX] = {
    "test",    "sea01",   "vly01",   "ac",      "acenm",   "acf14",   "acf14p1", "acf14p2", "acf14p3",
    "acf14p4", "acf15",   "acf15p1", "acf15p2", "acf15p3", "acf15p4", "acf18",   "acf18p1", "acf18p2",
    "acf18p3", "acf18p4", "wp",      "ef",      "oso",     "cld01",   "sky01",   "unkai01", "mts01",
    "osoview", "ice01",   "dst01",   "cyn01",   "kub01",   "ice02",   "cha",     "ind01",   "vlc01",
    "enm",     "cty01",   "kub02",   "obj",     "eur01",   "bse01",   "cmn",     "mch01",   "prl01",
    "bse02",   "snw01",   "sea02",   "kub03",
};

// The resident sets rebuilt by the sliced display-list remake, in order.
const OBJSET_INDEX kResidentSets[] = {OBJSET_OBJ, OBJSET_CMN,   OBJSET_SKY01, OBJSET_EF,
                                      OBJSET_OSO, OBJSET_WP,    OBJSET_ENM,   OBJSET_ACENM,
                                      OBJSET_AC,  OBJSET_ACF14, OBJSET_ACF15, OBJSET_ACF18};
constexpr int kResidentNum = int(sizeof kResidentSets / sizeof kResidentSets[0]);
// Position in kResidentSets of the set being rebuilt; kResidentNum means the remake is finished.
int remake_cursor = 0;

// Never destroyed: the file jobs inside must outlive every other static.
ObjsetInfo* const objset_info = new ObjsetInfo[OBJSET_MAX]();
DBPTR object_database = nullptr;

bool valid_set(int set) { return set >= 0 && set < OBJSET_MAX; }

// The upper 16 bits of an id are the set, the lower 16 the object's index in it. Ids from
// OBJID_LIMIT up give null, which callers must test before use.
ObjsetInfo* set_of(OBJID id) {
  if (id >= OBJID_LIMIT) return nullptr;
  return &objset_info[id >> 16];
}

// Null until an image of the expected version is in place, so callers use it as the test for
// whether the set has model data at all.
const ObjDataHeader* data_header(const ObjsetInfo& s) {
  if (!s.obj_addr || s.obj_size < sizeof(ObjDataHeader)) return nullptr;
  const ObjDataHeader* h = reinterpret_cast<const ObjDataHeader*>(s.obj_addr);
  return h->version == OBJSET_FILE_VERSION ? h : nullptr;
}

// Reads entry i of a table of 32-bit offsets at byte offset table. It checks no bounds: i must be
// below obj_num, and the image must have passed check_model_image.
u32 table_entry(const ObjsetInfo& s, u32 table, u32 i) {
  u32 v;
  std::memcpy(&v, s.obj_addr + table + 4 * u64(i), 4);
  return v;
}

// ---- Validation of a model image.

bool check_array(const prj::DataImage& img, u64 base, u32 rel, u32 count, u64 elem, u64 align) {
  // An empty array passes whatever its offset says; offset 0 stands for no array, so it is refused
  // once there are elements. Offsets count from base, the object's header, not from the image
  // start.
  if (count == 0) return true;
  if (rel == 0) return false;
  return img.check(base + rel, count, elem, align);
}

// Checks the index block's extent first, then each value against the vertex count, so a draw can't
// reach past the mesh's vertex buffer. Format 1 is 16-bit; the caller has already limited the rest
// to 32-bit.
bool check_indices(const prj::DataImage& img, u64 at, const SubMesh& sm, u32 num_vertex) {
  const u64 elem = sm.index_format == 1 ? 2 : 4;
  if (!img.check(at, sm.num_put_element, elem, elem)) return false;
  const u8* p = img.base() + at;
  for (u32 k = 0; k < sm.num_put_element; ++k) {
    u32 v;
    if (elem == 2) {
      u16 w;
      std::memcpy(&w, p + 2 * u64(k), 2);
      v = w;
    } else {
      std::memcpy(&v, p + 4 * u64(k), 4);
    }
    if (v >= num_vertex) return false;
  }
  return true;
}

// Checks one mesh and its submeshes against the image and against the object's own counts.
// create_mesh_vertex_buffer and create_mesh_index_buffer copy without further bounds checks and
// rely on this.
bool check_mesh(const prj::DataImage& img, u64 h_off, const ObjectHeader2& h, const Mesh& m) {
  if (m.vertex_format & ~((1u << VERTEX_STREAM_MAX) - 1)) return false;
  if (m.num_vertex > 0) {
    const u32 stride = get_vertex_size(m.vertex_format);
    // The stored vertex size must equal the sum of the streams named by the format. With bits 0
    // and 1 set, that is 12 + 12 = 24 bytes.
    if (m.size_vertex != stride || stride == 0) return false;
    // Keeps the whole vertex buffer below 2 GiB, so its byte count fits the u32 passed on when the
    // buffer is created.
    if (u64(m.num_vertex) * stride > 0x7FFFFFFFu) return false;
    for (int slot = 0; slot < VERTEX_STREAM_MAX; ++slot) {
      // Slots of size zero hold no data and add nothing to the stride, so their bits and offsets
      // don't matter.
      if (vertex_stream_size[slot] == 0) continue;
      const bool bit = (m.vertex_format >> slot) & 1;
      const bool present = m.vertex_array[slot] != 0;
      // The interleaving follows the arrays, the stride follows the format: they must agree.
      if (bit != present) return false;
      if (present && !img.check(h_off + m.vertex_array[slot], m.num_vertex, vertex_stream_size[slot], 4))
        return false;
    }
  }
  if (!check_array(img, h_off, m.submesh_array, m.num_submesh, sizeof(SubMesh), 4)) return false;
  for (u32 k = 0; k < m.num_submesh; ++k) {
    const SubMesh* sm = img.at<SubMesh>(h_off + m.submesh_array + u64(k) * sizeof(SubMesh));
    if (!sm) return false;
    // Every submesh must name an existing material, so an object with submeshes but no materials
    // is refused.
    if (sm->material_index >= h.num_material) return false;
    if (sm->primitive_type > 9 || sm->index_format > 2) return false;
    // Format 0 means the submesh is drawn without indices; it has no index block to check.
    if (sm->index_format != 0 && sm->num_put_element > 0) {
      if (sm->index_array == 0 || !check_indices(img, h_off + sm->index_array, *sm, m.num_vertex))
        return false;
    }
    if (sm->bone_index_array != 0 && !img.check(h_off + sm->bone_index_array, sm->num_bone, 2, 2))
      return false;
  }
  return true;
}

// Checks the object's three arrays as a whole before walking the meshes, since the loop reads mesh
// entries from the first of them.
bool check_object(const prj::DataImage& img, u64 off) {
  const ObjectHeader2* h = img.at<ObjectHeader2>(off);
  if (!h) return false;
  if (!check_array(img, off, h->mesh_array, h->num_mesh, sizeof(Mesh), 4)) return false;
  if (!check_array(img, off, h->material_array, h->num_material, sizeof(MaterialData), 4)) return false;
  if (!check_array(img, off, h->bone_array, h->num_bone, sizeof(Bone), 4)) return false;
  for (u32 i = 0; i < h->num_mesh; ++i) {
    const Mesh* m = img.at<Mesh>(off + h->mesh_array + u64(i) * sizeof(Mesh));
    if (!m || !check_mesh(img, off, *h, *m)) return false;
  }
  return true;
}

// Every offset, count and size of a model image must fit inside it.
bool check_model_image(const u8* p, size_t size) {
  prj::DataImage img(p, size);
  const ObjDataHeader* hd = img.at<ObjDataHeader>(0);
  if (!hd || hd->version != OBJSET_FILE_VERSION) return false;
  if (hd->obj_num > 0x10000) return false;  // the index is 16 bits of an id
  if (!img.array<u32>(hd->objdata, hd->obj_num) || !img.array<u32>(hd->objname, hd->obj_num)) return false;
  for (u32 i = 0; i < hd->obj_num; ++i) {
    u32 off = 0, name = 0;
    img.read(hd->objdata + 4 * u64(i), &off);
    img.read(hd->objname + 4 * u64(i), &name);
    // Offset 0 marks an object without a name, or below without data; both are allowed, and the
    // entry still takes up its index.
    if (name != 0 && !img.cstr(name)) return false;
    if (off != 0 && !check_object(img, off)) return false;
  }
  return true;
}

// ---- Textures.

void free_texture_side(ObjsetInfo& s) {
  // The GL textures go first, then the tables that describe them. tex_num returns to 0 with them,
  // as it is the length of gentex and tex_ids.
  if (s.textures) free_textures(s.textures);
  s.textures = nullptr;
  mhFree(s.gentex);
  s.gentex = nullptr;
  mhFree(s.tex_ids);
  s.tex_ids = nullptr;
  s.tex_num = 0;
}

// Reads the texture file's header: the count and the id list.
bool begin_textures(ObjsetInfo& s) {
  prj::DataImage img(s.tex_addr, s.tex_size);
  u32 tag = 0, num = 0;
  if (!img.read(0, &tag) || !img.read(4, &num)) return false;
  // The count comes from the file, so it is held against the file size before it sets the size of
  // two allocations. An empty set still gets one entry, so null always means a failed allocation.
  if (u64(num) * 4 > s.tex_size) return false;
  u32* ids = static_cast<u32*>(mhMalloc(num ? 4 * size_t(num) : 4, kTagTex, MH_GRP_DEFAULT));
  GLuint* gentex = static_cast<GLuint*>(mhCalloc(num ? num : 1, sizeof(GLuint), kTagTex, MH_GRP_DEFAULT));
  if (!ids || !gentex) {
    mhFree(ids);
    mhFree(gentex);
    return false;
  }
  if (tag == TXP_TAG_SET_IDS) {
    u32 at = 0;
    if (!img.read(8, &at) || !img.check(at, num, 4)) {
      mhFree(ids);
      mhFree(gentex);
      return false;
    }
    // The set's own copy of the ids, so they don't depend on where the file buffer lies.
    std::memcpy(ids, s.tex_addr + at, 4 * size_t(num));
  } else {
    // Without a list in the file, ids are made from the set and the index: texture 5 of set 3
    // becomes 0x2030005. This needs s.id, which init_objset sets.
    for (u32 i = 0; i < num; ++i) ids[i] = i | (u32(s.id) << 16) | kMadeUpTexId;
  }
  s.tex_ids = ids;
  s.gentex = gentex;
  s.tex_num = num;
  s.textures = nullptr;
  return true;
}

// Creates texture index (all of them with index -1); false when the set is refused.
bool create_textures(ObjsetInfo& s, int index) {
  // The screen texture is made the render target while textures are created. The pop depends on
  // pushed, so the target stack stays balanced when there is no screen texture or the push fails.
  RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  bool pushed = screen && ogl_push_render_target(screen);
  bool ok;
  if (index < 0)
    ok = load_textures(s.tex_addr, s.tex_size, &s.textures, s.tex_ids, s.tex_num);
  else
    ok = load_textures_index(s.tex_addr, s.tex_size, &s.textures, s.tex_ids, s.tex_num, index);
  if (pushed) ogl_pop_render_target();
  if (!ok || !s.textures) return false;
  // Copies the GL names into the flat table that drawing uses. With a single index only that entry
  // changes, so textures made in earlier slices keep theirs.
  for (u32 i = 0; i < s.tex_num; ++i)
    if (index < 0 || u32(index) == i) s.gentex[i] = s.textures[i] ? s.textures[i]->glid : 0;
  return true;
}

// ---- GPU buffers.

bool alloc_buffer_tables(ObjsetInfo& s, u32 obj_num) {
  // Both tables start zeroed with one entry per object. If one allocation fails, its count stays 0
  // and the caller's release_objset frees the other.
  s.objvb = static_cast<ObjVB*>(mhCalloc(obj_num ? obj_num : 1, sizeof(ObjVB), kTagVb, MH_GRP_DEFAULT));
  s.objib = static_cast<ObjIB*>(mhCalloc(obj_num ? obj_num : 1, sizeof(ObjIB), kTagIb, MH_GRP_DEFAULT));
  s.objvb_num = s.objvb ? obj_num : 0;
  s.objib_num = s.objib ? obj_num : 0;
  return s.objvb && s.objib;
}

// Finds the object at position i in the image, whether or not its name is in the database. The
// pointer goes stale once reduce_mdldata_objset replaces the image.
const ObjectHeader2* file_object(const ObjsetInfo& s, u32 i) {
  const ObjDataHeader* hd = data_header(s);
  if (!hd || i >= hd->obj_num) return nullptr;
  u32 off = table_entry(s, hd->objdata, i);
  return off ? reinterpret_cast<const ObjectHeader2*>(s.obj_addr + off) : nullptr;
}

// Interleaves the mesh's separate streams into one buffer. The name stays 0 when the mesh is empty
// or the temporary memory is lacking.
void create_mesh_vertex_buffer(const ObjectHeader2* h, const Mesh* m, GLuint* out) {
  *out = 0;
  if (m->num_vertex == 0) return;
  const u32 stride = m->size_vertex;
  const size_t bytes = size_t(m->num_vertex) * stride;
  u8* tmp = static_cast<u8*>(mhMalloc(bytes, kTagTmp, MH_GRP_TEMP));
  if (!tmp) return;
  u32 at = 0;
  for (int slot = 0; slot < VERTEX_STREAM_MAX; ++slot) {
    if (!m->vertex_array[slot]) continue;
    const u32 n = vertex_stream_size[slot];
    const u8* src = reinterpret_cast<const u8*>(h) + m->vertex_array[slot];
    // Spreads one stream over all vertices. With streams 0 and 1 present the stride is 24 and the
    // second starts at 12, so its value for vertex 2 lands at 2 * 24 + 12 = 60.
    for (u32 v = 0; v < m->num_vertex; ++v)
      std::memcpy(tmp + size_t(v) * stride + at, src + size_t(v) * n, n);
    at += n;
  }
  *out = create_vertex_buffer(u32(bytes), tmp);
  mhFree(tmp);
}

// Gives object i one buffer name per mesh. An object without data or meshes keeps a null table,
// which get_object_vertex_buffer reports as missing.
void create_object_vertex_buffer(ObjsetInfo& s, u32 i) {
  const ObjectHeader2* h = file_object(s, i);
  if (!h || !s.objvb || i >= s.objvb_num || h->num_mesh == 0) return;
  GLuint* vb = static_cast<GLuint*>(mhCalloc(h->num_mesh, sizeof(GLuint), kTagVb, MH_GRP_DEFAULT));
  if (!vb) return;
  // The table is attached before it is filled, so a release finds whatever buffers were made.
  s.objvb[i].vb = vb;
  s.objvb[i].num_vb = h->num_mesh;
  for (u32 k = 0; k < h->num_mesh; ++k) create_mesh_vertex_buffer(h, obj_mesh(h, k), &vb[k]);
}

// All indexed submeshes of a mesh in one buffer, each block aligned to its
// index size; 16-bit and 32-bit indices alike, so both can be drawn.
void create_mesh_index_buffer(const ObjectHeader2* h, const Mesh* m, GLuint* out) {
  *out = 0;
  // The image is the set's own memory, so its submeshes may be written to; the offsets found below
  // are stored there.
  SubMesh* subs = const_cast<SubMesh*>(obj_submesh(h, m, 0));
  u64 total = 0;
  for (u32 k = 0; k < m->num_submesh; ++k) {
    const SubMesh& sm = subs[k];
    if (sm.index_format == 0 || sm.num_put_element == 0) continue;
    const u64 elem = sm.index_format == 1 ? 2 : 4;
    // Rounds up to the index size, then adds the block. Three 16-bit indices take 6 bytes, so a
    // 32-bit block after them starts at 8. The copy loop repeats the same sums and must stay in
    // step with this one.
    total = (total + elem - 1) / elem * elem + elem * sm.num_put_element;
  }
  if (total == 0 || total > 0x7FFFFFFFu) return;
  u8* tmp = static_cast<u8*>(mhCalloc(size_t(total), 1, kTagTmp, MH_GRP_TEMP));
  if (!tmp) return;
  u64 at = 0;
  for (u32 k = 0; k < m->num_submesh; ++k) {
    SubMesh& sm = subs[k];
    if (sm.index_format == 0 || sm.num_put_element == 0) continue;
    const u64 elem = sm.index_format == 1 ? 2 : 4;
    at = (at + elem - 1) / elem * elem;
    // Where the block starts in the GL buffer. reduce_mdldata_objset keeps this field but clears
    // index_array, so it must be written before the reduction.
    sm.index_offset = u32(at);
    std::memcpy(tmp + at, reinterpret_cast<const u8*>(h) + sm.index_array, size_t(elem * sm.num_put_element));
    at += elem * sm.num_put_element;
  }
  *out = create_index_buffer(u32(total), tmp);
  mhFree(tmp);
}

void create_object_index_buffer(ObjsetInfo& s, u32 i) {
  const ObjectHeader2* h = file_object(s, i);
  if (!h || !s.objib || i >= s.objib_num || h->num_mesh == 0) return;
  GLuint* ib = static_cast<GLuint*>(mhCalloc(h->num_mesh, sizeof(GLuint), kTagIb, MH_GRP_DEFAULT));
  if (!ib) return;
  s.objib[i].ib_array = ib;
  s.objib[i].num_ib = h->num_mesh;
  for (u32 k = 0; k < h->num_mesh; ++k) create_mesh_index_buffer(h, obj_mesh(h, k), &ib[k]);
}

// Does all objects in one call; the sliced load gives it a phase of its own and doesn't split it
// further.
void create_objset_index_buffer(ObjsetInfo& s) {
  const ObjDataHeader* hd = data_header(s);
  if (!hd) return;
  for (u32 i = 0; i < hd->obj_num; ++i) create_object_index_buffer(s, i);
}

// Deletes the GL buffers before the tables holding their names. Zero names, from empty meshes or
// failed creation, are skipped.
void free_objset_vertex_buffer(ObjsetInfo& s) {
  if (s.objvb) {
    for (u32 i = 0; i < s.objvb_num; ++i) {
      for (u32 k = 0; k < s.objvb[i].num_vb; ++k)
        if (s.objvb[i].vb[k]) free_vertex_buffer(s.objvb[i].vb[k]);
      mhFree(s.objvb[i].vb);
    }
  }
  mhFree(s.objvb);
  s.objvb = nullptr;
  s.objvb_num = 0;
}

void free_objset_index_buffer(ObjsetInfo& s) {
  if (s.objib) {
    for (u32 i = 0; i < s.objib_num; ++i) {
      for (u32 k = 0; k < s.objib[i].num_ib; ++k)
        if (s.objib[i].ib_array[k]) free_index_buffer(s.objib[i].ib_array[k]);
      mhFree(s.objib[i].ib_array);
    }
  }
  mhFree(s.objib);
  s.objib = nullptr;
  s.objib_num = 0;
}

// ---- Reduction: once the GPU buffers exist the image keeps only the set
// header, the tables, the names and each object's header, meshes, submeshes,
// materials and bones; stream, index and bone-index arrays become none.

struct Packer {
  // The new image under construction. Offsets returned by put count from its start and stay valid
  // while it grows.
  std::vector<u8> out;
  // Pads with zeros to the alignment, appends n bytes and returns where they begin. With 5 bytes
  // present and align 4, the data starts at 8.
  u32 put(const void* p, size_t n, size_t align = 4) {
    while (out.size() % align) out.push_back(0);
    u32 at = u32(out.size());
    const u8* b = static_cast<const u8*>(p);
    out.insert(out.end(), b, b + n);
    return at;
  }
  // The pointer is good only until the next put, which may move the vector's storage. Take it
  // again from the offset after each put.
  template <class T>
  T* at(u32 off) {
    return reinterpret_cast<T*>(out.data() + off);
  }
};

// Builds the smaller image beside the old one and copies it over only when complete, as the old
// one is read throughout. The GPU buffers must exist by then, because the source arrays are
// dropped. On false the caller must release the set.
bool reduce_mdldata_objset(ObjsetInfo& s) {
  const ObjDataHeader* hd = data_header(s);
  if (!hd) return false;
  const u32 n = hd->obj_num;
  Packer pk;
  // Copying the header keeps its version, so data_header accepts the reduced image as well.
  ObjDataHeader nh = *hd;
  pk.put(&nh, sizeof nh);
  // Reserves both tables as zeros, to be filled in as objects are packed. Entries left at zero
  // keep their meaning of no object or no name.
  std::vector<u32> zeros(n ? n : 1, 0);
  const u32 objdata = pk.put(zeros.data(), 4 * size_t(n));
  const u32 objname = pk.put(zeros.data(), 4 * size_t(n));
  pk.at<ObjDataHeader>(0)->objdata = objdata;
  pk.at<ObjDataHeader>(0)->objname = objname;
  for (u32 i = 0; i < n; ++i) {
    // Names are packed at any byte, with their terminating zero; the next put realigns itself.
    const u32 name_off = table_entry(s, hd->objname, i);
    if (name_off) {
      const char* name = reinterpret_cast<const char*>(s.obj_addr + name_off);
      u32 at = pk.put(name, std::strlen(name) + 1, 1);
      std::memcpy(pk.out.data() + objname + 4 * i, &at, 4);
    }
    const ObjectHeader2* h = file_object(s, i);
    if (!h) continue;
    const u32 ho = pk.put(h, sizeof *h);
    std::memcpy(pk.out.data() + objdata + 4 * i, &ho, 4);
    u32 meshes = 0, mats = 0, bones = 0;
    // Array offsets are stored relative to the object's header, hence the minus ho: meshes packed
    // at 300 for a header at 200 are stored as 100.
    if (h->num_mesh) meshes = pk.put(obj_mesh(h, 0), sizeof(Mesh) * h->num_mesh) - ho;
    for (u32 k = 0; k < h->num_mesh; ++k) {
      const Mesh* m = obj_mesh(h, k);
      u32 subs = 0;
      if (m->num_submesh) {
        subs = pk.put(obj_submesh(h, m, 0), sizeof(SubMesh) * m->num_submesh) - ho;
        for (u32 j = 0; j < m->num_submesh; ++j) {
          SubMesh* sm = pk.at<SubMesh>(ho + subs + u32(j * sizeof(SubMesh)));
          sm->index_array = 0;
          sm->bone_index_array = 0;
        }
      }
      // Fetched only after the submeshes were packed, since that put may have moved the storage.
      Mesh* nm = pk.at<Mesh>(ho + meshes + u32(k * sizeof(Mesh)));
      nm->submesh_array = subs;
      std::memset(nm->vertex_array, 0, sizeof nm->vertex_array);
    }
    if (h->num_material) mats = pk.put(obj_material(h, 0), sizeof(MaterialData) * h->num_material) - ho;
    if (h->num_bone) bones = pk.put(obj_bone(h, 0), sizeof(Bone) * h->num_bone) - ho;
    ObjectHeader2* nh2 = pk.at<ObjectHeader2>(ho);
    nh2->mesh_array = meshes;
    nh2->material_array = mats;
    nh2->bone_array = bones;
  }
  const size_t size = pk.out.size();
  // If the packed image is the larger one, the buffer has to grow before the copy. In the usual
  // smaller case it is filled first and cut down afterwards.
  if (size > s.obj_size && !s.fh_mdl.realloc(size)) return false;
  u8* buf = static_cast<u8*>(s.fh_mdl.buffer());
  if (!buf) return false;
  std::memcpy(buf, pk.out.data(), size);
  if (size < s.obj_size) {
    void* p = s.fh_mdl.realloc(size);
    // If shrinking gives no new pointer, the old buffer stays in use with the packed image at its
    // start.
    if (p) buf = static_cast<u8*>(p);
  }
  // Pointers into the old image are dead from here on, which is why the indirect table is made
  // only after the reduction.
  s.obj_addr = buf;
  s.obj_size = size;
  return true;
}

// Makes the table get_object_header reads. Objects whose name get_objid can't find stay null
// there, though file_object still reaches them. If the allocation fails, the whole set has no
// headers to offer.
void make_objdata_indirect_table(ObjsetInfo& s) {
  const ObjDataHeader* hd = data_header(s);
  if (!hd) return;
  s.indirect_table = static_cast<const ObjectHeader2**>(
      mhCalloc(hd->obj_num ? hd->obj_num : 1, sizeof(ObjectHeader2*), kTagTmp, MH_GRP_DEFAULT));
  if (!s.indirect_table) return;
  for (u32 i = 0; i < hd->obj_num; ++i) {
    const u32 name_off = table_entry(s, hd->objname, i);
    const char* name = name_off ? reinterpret_cast<const char*>(s.obj_addr + name_off) : nullptr;
    if (name && get_objid(name) != OBJ_NULL) s.indirect_table[i] = file_object(s, i);
  }
}

// ---- Display lists.

void free_display_lists(ObjsetInfo& s) {
  // List names are deleted as one range, just as glGenLists handed them out.
  if (s.display_list_base && s.display_list_range) glDeleteLists(s.display_list_base, s.display_list_range);
  s.display_list_base = 0;
  s.display_list_range = 0;
  mhFree(s.display_list);
  s.display_list = nullptr;
}

// Each object takes ten consecutive list names: four opaque and translucent pairs, then shadow and
// refraction. With base 100, object 2 has opaque[1] = 122, trnsl[1] = 123, shadow = 128 and refrac
// = 129.
bool alloc_display_lists(ObjsetInfo& s, u32 obj_num) {
  s.display_list = static_cast<DisplayListUnit*>(
      mhCalloc(obj_num ? obj_num : 1, sizeof(DisplayListUnit), kTagDl, MH_GRP_DEFAULT));
  if (!s.display_list) return false;
  s.display_list_range = GLsizei(10 * obj_num);
  s.display_list_base = obj_num ? glGenLists(s.display_list_range) : 0;
  // glGenLists returns 0 on failure. The units then exist with all names 0 and no instances, and
  // the range is cleared so nothing is deleted later.
  if (!s.display_list_base) s.display_list_range = 0;
  for (u32 i = 0; i < obj_num; ++i) {
    DisplayListUnit& u = s.display_list[i];
    const GLuint b = s.display_list_base ? s.display_list_base + 10 * i : 0;
    for (int j = 0; j < 4; ++j) {
      u.opaque[j] = b ? b + 2 * j : 0;
      u.trnsl[j] = b ? b + 2 * j + 1 : 0;
    }
    u.shadow = b ? b + 8 : 0;
    u.refrac = b ? b + 9 : 0;
    u.instance_max = b ? get_object_instance_max(make_objid(s.id, int(i))) : 0;
    u.instance_cnt = 0;
  }
  return true;
}

bool starts_with(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Picks the extra lists an object needs from its set and its name in the image, so the names must
// survive the reduction.
ObjMakeDlFlag display_list_flags(const ObjsetInfo& s, u32 index) {
  ObjMakeDlFlag f = 0;
  const char* name = get_object_name_binary(make_objid(s.id, int(index)));
  if (name && s.id == OBJSET_EF && starts_with(name, "ef_refrac")) f |= OBJ_MAKE_DL_REFRACTION;
  if (name && (s.id == OBJSET_ACF14 || s.id == OBJSET_ACF15 || s.id == OBJSET_ACF18) &&
      starts_with(name, "ac_p")) {
    // Skips the four characters of "ac_p" and at most one digit, so "ac_p_f14d_l_" and
    // "ac_p1_f14d_l_" both match, while two digits don't.
    const char* rest = name + 4;
    if (*rest >= '0' && *rest <= '9') ++rest;
    for (const char* kind : {"_f14d_l_", "_fa18e_l_", "_f15e_l_"})
      if (starts_with(rest, kind)) f |= OBJ_MAKE_DL_POINTLIGHT;
  }
  if (render_env().objset_cloud_shadow(s.id)) f |= OBJ_MAKE_DL_CLOUD_SHADOW;
  return f;
}

// Builds display lists until done or the budget is spent; true when done.
bool make_display_lists_split(ObjsetInfo& s, u32 budget_us) {
  const u32 start = get_cpu_timer();
  while (make_display_list_one(OBJSET_INDEX(s.id))) {
    // The time is looked at after each step, so every call makes progress even with a tiny budget.
    // The unsigned difference stays right when the timer wraps. make_count keeps the place for the
    // next call.
    if (get_cpu_timer() - start >= budget_us) return false;
  }
  return true;
}

// Starts from the first object and blocks until finished. It ends at once when list making is
// disabled or a file isn't loaded yet, since make_display_list_one then returns false.
void make_display_lists_all(ObjsetInfo& s) {
  s.make_count = 0;
  while (make_display_list_one(OBJSET_INDEX(s.id))) {
  }
  s.make_count = 0;
}

// ---- Whole-set release.

void release_model_side(ObjsetInfo& s) {
  // The table holds pointers into the image, so it goes whenever the model does.
  mhFree(s.indirect_table);
  s.indirect_table = nullptr;
  free_objset_index_buffer(s);
  free_objset_vertex_buffer(s);
}

// Frees everything a set holds. Each file buffer has one owner, its job:
// cancelling the job frees it, so it is never freed here as well.
void release_objset(ObjsetInfo& s) {
  // Also run on sets that hold nothing, at start-up and before a new request. It leaves reference
  // and load_failed alone; the callers decide those.
  free_display_lists(s);
  s.fh_tex.cancel();
  s.fh_mdl.cancel();
  free_texture_side(s);
  release_model_side(s);
  s.obj_addr = nullptr;
  s.obj_size = 0;
  s.tex_addr = nullptr;
  s.tex_size = 0;
  s.tex_loading = s.tex_loaded = s.mdl_loading = s.mdl_loaded = s.obj_existing = false;
  s.load_phase = 0;
  s.load_count = 0;
  s.make_count = 0;
}

// A sliced load that cannot finish ends with nothing held and no references.
void end_sliced_load(ObjsetInfo& s, const char* why, const char* file) {
  prj_tracef("load_objset_request: %s: %s %s\n", objset_name[s.id], why, file);
  release_objset(s);
  // Drops the references of everyone who asked, not just the first: after three requests the count
  // still goes straight to 0. load_failed then tells wait_objset to stop waiting.
  s.reference = 0;
  s.load_failed = true;
}

// The file jobs fail without calling back: their failure is looked at here.
void poll_sliced_load(ObjsetInfo& s) {
  // Only a requested set that isn't finished can have a failure to report. is_failed is read only
  // for the job now marked as loading.
  if (s.reference <= 0 || s.obj_existing) return;
  if (s.tex_loading && s.fh_tex.is_failed())
    end_sliced_load(s, "cannot read", s.tex_file_name);
  else if (s.mdl_loading && s.fh_mdl.is_failed())
    end_sliced_load(s, "cannot read", s.obj_file_name);
}

// load_phase and load_count are shared with the model job, so the two files load one after the
// other and each start resets them.
void start_texture_job(ObjsetInfo& s) {
  s.tex_loading = true;
  s.load_phase = 0;
  s.load_count = 0;
  s.fh_tex.open(s.tex_file_name);
  s.fh_tex.load();
  s.fh_tex.set_cb(callback_load_objset_tex, &s);
}

// Counterpart of start_texture_job. The set itself is handed to the callback as its work pointer,
// so it must stay in place, as the never-freed array ensures.
void start_model_job(ObjsetInfo& s) {
  s.mdl_loading = true;
  s.load_phase = 0;
  s.load_count = 0;
  s.fh_mdl.open(s.obj_file_name);
  s.fh_mdl.load();
  s.fh_mdl.set_cb(callback_load_objset_mdl, &s);
}

// Takes a read model image: validation and the buffer tables.
bool take_model_image(ObjsetInfo& s, void* buffer) {
  // Stored before the check, because data_header and the buffer functions read the image through
  // the set. On false the caller's release clears it again.
  s.obj_addr = static_cast<u8*>(buffer);
  s.obj_size = s.fh_mdl.size();
  if (!s.obj_addr || !check_model_image(s.obj_addr, s.obj_size)) return false;
  return alloc_buffer_tables(s, data_header(s)->obj_num);
}

}  // namespace

// Runs the loader's own validation on an image in memory without touching any set. Null is
// refused.
bool objset_check_image(const void* data, size_t size) {
  return data && check_model_image(static_cast<const u8*>(data), size);
}

// Bytes per vertex for each stream slot. Validation, interleaving and both functions below use
// this one table, so a change here moves every stream after that slot.
const u32 vertex_stream_size[VERTEX_STREAM_MAX] = {12, 12, 16, 12, 8, 8, 8, 8, 16, 16,
                                                   16, 16, 16, 0,  0, 0, 0, 0, 0,  0};

// Vertex stride for a format: bits 0, 1 and 4 give 12 + 12 + 8 = 32 bytes.
u32 get_vertex_size(u32 fmt) {
  u32 n = 0;
  for (int slot = 0; slot < VERTEX_STREAM_MAX; ++slot)
    if ((fmt >> slot) & 1) n += vertex_stream_size[slot];
  return n;
}

// Sums the streams present before slot; for bits 0, 1 and 4, slot 4 begins at 24. It doesn't ask
// whether slot itself is in the format.
u32 get_vertex_stream_offset(u32 fmt, int slot) {
  u32 n = 0;
  for (int k = 0; k < slot && k < VERTEX_STREAM_MAX; ++k)
    if ((fmt >> k) & 1) n += vertex_stream_size[k];
  return n;
}

// Brings all sets to an empty state with their file names in place, then opens the database. It
// must run before any load, and running it again drops every loaded set whatever its reference
// count.
void init_objset() {
  for (int i = 0; i < OBJSET_MAX; ++i) {
    ObjsetInfo& s = objset_info[i];
    release_objset(s);
    // A file job keeps the name it was opened with: jobs from before (a load
    // under other names) go, so the names set here are the ones read.
    s.fh_tex.close();
    s.fh_mdl.close();
    s.id = i;
    s.reference = 0;
    s.load_failed = false;
    std::snprintf(s.obj_file_name, sizeof s.obj_file_name, "rom/%s_obj.bin", objset_name[i]);
    std::snprintf(s.tex_file_name, sizeof s.tex_file_name, "rom/%s_tex.bin", objset_name[i]);
  }
  if (object_database) prj_dest_database(object_database);
  object_database = prj_init_database("rom/objdb.bin");
  init_object();
  set_objput_vertex_buffer_sw(true);
  enable_make_display_list(true);
}

// Closes only the name database; loaded sets stay as they are.
void dest_objset() {
  if (object_database) prj_dest_database(object_database);
  object_database = nullptr;
}

DBPTR get_object_database() { return object_database; }

const ObjsetInfo* get_objset_info(OBJSET_INDEX set) { return valid_set(set) ? &objset_info[set] : nullptr; }

// Blocking load: textures, model, GPU buffers, reduction, pointer table, display lists. A set that
// has references just gains one and returns true, even if its sliced load is still running. On
// failure nothing is held and the count stays 0.
bool load_objset(OBJSET_INDEX set) {
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  if (s.reference > 0) {
    ++s.reference;
    return true;
  }
  s.load_failed = false;
  s.tex_loading = true;
  s.tex_addr = static_cast<u8*>(s.fh_tex.load_imm(s.tex_file_name));
  s.tex_size = s.fh_tex.size();
  if (!s.tex_addr || !begin_textures(s) || !create_textures(s, -1)) {
    if (s.tex_addr) prj_tracef("load_objset: %s is not a valid texture file\n", s.tex_file_name);
    release_objset(s);
    return false;
  }
  // GL has the textures now, so the file and the id list can go. gentex stays, because drawing
  // needs the names.
  s.fh_tex.free();
  s.tex_addr = nullptr;
  s.tex_size = 0;
  mhFree(s.tex_ids);
  s.tex_ids = nullptr;
  s.tex_loading = false;
  s.tex_loaded = true;

  s.mdl_loading = true;
  void* buf = s.fh_mdl.load_imm(s.obj_file_name);
  if (!buf || !take_model_image(s, buf)) {
    if (buf) prj_tracef("load_objset: %s is not a valid model file\n", s.obj_file_name);
    release_objset(s);
    return false;
  }
  const u32 n = data_header(s)->obj_num;
  // Both buffer steps read arrays that the reduction below removes, so they have to come first.
  for (u32 i = 0; i < n; ++i) create_object_vertex_buffer(s, i);
  create_objset_index_buffer(s);
  if (!reduce_mdldata_objset(s)) {
    release_objset(s);
    return false;
  }
  make_objdata_indirect_table(s);
  // Set before the lists are made: make_display_list_one does nothing until both files are marked
  // as loaded.
  s.mdl_loaded = true;
  s.mdl_loading = false;
  make_display_lists_all(s);
  s.obj_existing = true;
  ++s.reference;
  return true;
}

// Starts a sliced load and returns at once; true means accepted, not ready. Follow it with
// wait_objset or is_objset_loading, which also notice read failures.
bool load_objset_request(OBJSET_INDEX set) {
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  if (s.reference > 0) {
    ++s.reference;
    return true;
  }
  release_objset(s);
  s.load_failed = false;
  // Counted at the start, so a second request during the load adds a reference instead of starting
  // the files again.
  ++s.reference;
  start_texture_job(s);
  return true;
}

// Advances the texture side by one step per call: header, one texture at a time, then lists or the
// hand-over to the model. Returning true asks for another call, false ends the job's callbacks.
bool callback_load_objset_tex(void* buffer, void* work) {
  ObjsetInfo& s = *static_cast<ObjsetInfo*>(work);
  switch (s.load_phase) {
    case 0:
      s.tex_addr = static_cast<u8*>(buffer);
      s.tex_size = s.fh_tex.size();
      if (!s.tex_addr || !begin_textures(s)) {
        end_sliced_load(s, "not a valid texture file", s.tex_file_name);
        return false;
      }
      s.load_phase = 1;
      s.load_count = 0;
      return true;
    case 1:
      if (!create_textures(s, int(s.load_count))) {
        end_sliced_load(s, "not a valid texture file", s.tex_file_name);
        return false;
      }
      // With three textures, the calls create 0, 1 and 2; the third raises the count to 3 and
      // moves on.
      if (++s.load_count < s.tex_num) return true;
      s.tex_loading = false;
      s.tex_loaded = true;
      s.load_phase = 2;
      s.make_count = 0;
      return true;
    default:
      // Whichever file is finished second builds the display lists, because they need both. If the
      // model isn't loaded yet, this step is passed over and the model job starts below.
      if (s.mdl_loaded && !make_display_lists_split(s, OBJSET_SLICE_USEC)) return true;
      // The job owns the buffer: it frees it, nothing else does.
      s.fh_tex.free();
      s.tex_addr = nullptr;
      s.tex_size = 0;
      mhFree(s.tex_ids);
      s.tex_ids = nullptr;
      s.load_phase = 0;
      s.load_count = 0;
      s.make_count = 0;
      if (s.mdl_loaded)
        s.obj_existing = true;
      else
        start_model_job(s);
      return false;
  }
}

// Model side of the sliced load, with the same return values as the texture callback. The phases
// keep the order of load_objset: check, vertex buffers, index buffers, reduction, pointer table,
// lists.
bool callback_load_objset_mdl(void* buffer, void* work) {
  ObjsetInfo& s = *static_cast<ObjsetInfo*>(work);
  // Read anew on each call, since the reduction moves the image. It is null in phase 0, before the
  // image is taken, and only phase 1 uses it.
  const ObjDataHeader* hd = data_header(s);
  switch (s.load_phase) {
    case 0:
      if (!take_model_image(s, buffer)) {
        end_sliced_load(s, "not a valid model file", s.obj_file_name);
        return false;
      }
      s.load_phase = 1;
      s.load_count = 0;
      return true;
    case 1: {
      const u32 start = get_cpu_timer();
      while (s.load_count < hd->obj_num) {
        create_object_vertex_buffer(s, s.load_count++);
        // Checked after each object, so at least one is done per call, and load_count carries the
        // position to the next.
        if (get_cpu_timer() - start >= OBJSET_SLICE_USEC) break;
      }
      if (s.load_count < hd->obj_num) return true;
      s.load_phase = 2;
      s.load_count = 0;
      return true;
    }
    case 2:
      create_objset_index_buffer(s);
      s.load_phase = 3;
      return true;
    case 3:
      if (!reduce_mdldata_objset(s)) {
        end_sliced_load(s, "out of memory for", s.obj_file_name);
        return false;
      }
      s.load_phase = 4;
      return true;
    case 4:
      make_objdata_indirect_table(s);
      // Needed before the next phase, whose list building refuses a set without this flag.
      s.mdl_loaded = true;
      s.mdl_loading = false;
      s.load_phase = 5;
      s.make_count = 0;
      return true;
    default:
      // Lists wait until the textures are there; if they aren't, the texture job starts and its
      // callback builds them instead.
      if (s.tex_loaded && !make_display_lists_split(s, OBJSET_SLICE_USEC)) return true;
      s.load_phase = 0;
      s.load_count = 0;
      s.make_count = 0;
      if (s.tex_loaded)
        s.obj_existing = true;
      else
        start_texture_job(s);
      return false;
  }
}

// True means keep waiting. A failed load gives false as well, so check is_objset_available
// afterwards. A set that nobody requested gives true, so don't loop on one.
bool wait_objset(OBJSET_INDEX set) {
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  poll_sliced_load(s);
  return !s.obj_existing && !s.load_failed;
}

bool is_objset_loading(OBJSET_INDEX set) {
  if (set == OBJSET_NULL) {
    bool any = false;
    // The call stands left of the ||, so every set is polled for a failed read even after one is
    // found loading.
    for (int i = 0; i < OBJSET_MAX; ++i) any = is_objset_loading(OBJSET_INDEX(i)) || any;
    return any;
  }
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  poll_sliced_load(s);
  return s.reference > 0 && !s.obj_existing;
}

// Tells only whether the set has references, so it is already true while a sliced load runs.
// is_objset_loading tells the two apart.
bool is_objset_available(OBJSET_INDEX set) {
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  poll_sliced_load(s);
  return s.reference > 0;
}

// Gives back one reference; the last one frees the set and cancels a load still under way. With a
// count of 2 the set stays and the count becomes 1.
void free_objset(OBJSET_INDEX set) {
  if (!valid_set(set)) return;
  ObjsetInfo& s = objset_info[set];
  if (s.reference > 1) {
    --s.reference;
    return;
  }
  s.reference = 0;
  release_objset(s);
}

// The normal way to an object: null until both files are loaded, and null for objects the database
// doesn't know. The pointer lies in the set's image and dies with it.
const ObjectHeader2* get_object_header(OBJID id) {
  const ObjsetInfo* s = set_of(id);
  if (!s || !s->mdl_loaded || !s->tex_loaded || !s->indirect_table) return nullptr;
  const ObjDataHeader* hd = data_header(*s);
  const u32 index = id & 0xFFFF;
  if (!hd || index >= hd->obj_num) return nullptr;
  return s->indirect_table[index];
}

// Reads the image directly, ignoring the load flags and the database, so it also finds objects
// that get_object_header hides.
const ObjectHeader2* get_object_header_debug(OBJID id) {
  const ObjsetInfo* s = set_of(id);
  return s ? file_object(*s, id & 0xFFFF) : nullptr;
}

const ObjDataHeader* get_obj_data_header(OBJSET_INDEX set) {
  return valid_set(set) ? data_header(objset_info[set]) : nullptr;
}

u32 get_object_num_binary(OBJSET_INDEX set) {
  const ObjDataHeader* hd = get_obj_data_header(set);
  return hd ? hd->obj_num : 0;
}

// The name as stored in the model file, without the database. It points into the image, so copy it
// if it must outlive the set or the reduction.
const char* get_object_name_binary(OBJID id) {
  const ObjsetInfo* s = set_of(id);
  if (!s) return nullptr;
  const ObjDataHeader* hd = data_header(*s);
  const u32 index = id & 0xFFFF;
  if (!hd || index >= hd->obj_num) return nullptr;
  const u32 off = table_entry(*s, hd->objname, index);
  return off ? reinterpret_cast<const char*>(s->obj_addr + off) : nullptr;
}

u32 get_object_last_cnvidx_binary(OBJSET_INDEX set) {
  const ObjDataHeader* hd = get_obj_data_header(set);
  return hd ? hd->last_cnvidx : 0;
}

const char* get_objset_name(OBJSET_INDEX set) { return valid_set(set) ? objset_name[set] : nullptr; }

// One GL name per texture, get_objset_gen_texture_num entries in all. Null when no textures are
// held; during a sliced load, entries not yet created are 0.
const GLuint* get_objset_gen_textures(OBJSET_INDEX set) {
  return valid_set(set) ? objset_info[set].gentex : nullptr;
}

u32 get_objset_gen_texture_num(OBJSET_INDEX set) { return valid_set(set) ? objset_info[set].tex_num : 0; }

// Looks a name up across all sets; -1 is handed to the database as the value for an unknown name.
OBJID get_objid(const char* name) { return OBJID(prj_get_db_value_from_name(object_database, name, -1)); }

const char* get_objname(OBJID id) { return prj_get_db_name_from_value(object_database, int(id)); }

// Same split as set_of but without a range check: 0x2A0003 belongs to set 0x2A.
u32 get_objset_from_objid(OBJID id) { return id / 0x10000u; }

// out may be null. If the object can't be found, out is left untouched and the result is null.
const BSphere* get_object_boundary_sphere(OBJID id, BSphere* out) {
  const ObjectHeader2* h = get_object_header(id);
  if (!h) return nullptr;
  if (out) *out = h->bsphere;
  return &h->bsphere;
}

const MaterialData* get_object_material_data(OBJID id, unsigned index) {
  const ObjectHeader2* h = get_object_header(id);
  if (!h || index >= h->num_material) return nullptr;
  return obj_material(h, index);
}

// Returns an array with one GL name per mesh, not a single buffer. An entry can be 0 where a mesh
// has no vertices.
const GLuint* get_object_vertex_buffer(OBJID id) {
  const ObjsetInfo* s = set_of(id);
  const u32 index = id & 0xFFFF;
  if (!s || !s->objvb || index >= s->objvb_num || !s->objvb[index].vb) {
    prj_tracef("can't get object vertex buffer\n");
    return nullptr;
  }
  return s->objvb[index].vb;
}

const GLuint* get_object_index_buffer(OBJID id) {
  const ObjsetInfo* s = set_of(id);
  const u32 index = id & 0xFFFF;
  if (!s || !s->objib || index >= s->objib_num || !s->objib[index].ib_array) {
    prj_tracef("can't get object index buffer\n");
    return nullptr;
  }
  return s->objib[index].ib_array;
}

// Returns the live unit, so writes through the pointer change the set; out, if given, gets a copy.
DisplayListUnit* get_display_list(OBJID id, DisplayListUnit* out) {
  ObjsetInfo* s = set_of(id);
  if (!s || !s->display_list) return nullptr;
  const ObjDataHeader* hd = data_header(*s);
  const u32 index = id & 0xFFFF;
  if (!hd || index >= hd->obj_num) return nullptr;
  if (out) *out = s->display_list[index];
  return &s->display_list[index];
}

// Only controls future building; lists that exist are kept and can still be fetched.
void enable_make_display_list(bool sw) {
  for (int i = 0; i < OBJSET_MAX; ++i) objset_info[i].en_make_dl = sw;
}

void enable_make_display_list(OBJSET_INDEX set, bool sw) {
  if (valid_set(set)) objset_info[set].en_make_dl = sw;
}

// One step of list building, shared by loading and remaking. True means objects are left; false
// means finished or not possible now, so loops over it always stop on an unready set.
bool make_display_list_one(OBJSET_INDEX set) {
  if (!valid_set(set)) return false;
  ObjsetInfo& s = objset_info[set];
  const ObjDataHeader* hd = data_header(s);
  if (!s.en_make_dl || !s.mdl_loaded || !s.tex_loaded || !hd || s.make_count >= hd->obj_num) return false;
  // Units and list names are made on the first step and reused by later remakes.
  if (!s.display_list && !alloc_display_lists(s, hd->obj_num)) return false;
  const OBJID id = make_objid(set, int(s.make_count));
  // A true result keeps make_count where it is, so the next step works on the same object again;
  // false moves on to the next.
  if (!put_obj_display_list(id, display_list_flags(s, s.make_count))) ++s.make_count;
  return s.make_count < hd->obj_num;
}

// Rebuilds every set that has lists, in one blocking call. The list names stay the same, so units
// fetched earlier still refer to valid lists.
void remake_all_display_list() {
  for (int i = 0; i < OBJSET_MAX; ++i) {
    ObjsetInfo& s = objset_info[i];
    if (!s.display_list) continue;
    const u32 n = get_object_num_binary(OBJSET_INDEX(i));
    for (u32 k = 0; k < n; ++k) s.display_list[k].instance_cnt = 0;
    make_display_lists_all(s);
  }
}

// Puts the remake at its start. Call it before the stepping functions below; otherwise a finished
// cursor makes them return false at once.
void begin_remake_display_list() {
  remake_cursor = 0;
  for (OBJSET_INDEX set : kResidentSets) {
    ObjsetInfo& s = objset_info[set];
    s.make_count = 0;
    if (!s.display_list) continue;
    const u32 n = get_object_num_binary(set);
    for (u32 k = 0; k < n; ++k) s.display_list[k].instance_cnt = 0;
  }
}

// Takes up to count steps and returns true while sets are left. A set of three objects needing one
// step each takes three: the third returns false and moves the cursor on. An unloaded set costs
// one step.
bool remake_display_list_one(int count) {
  for (int i = 0; i < count && remake_cursor < kResidentNum; ++i) {
    ObjsetInfo& s = objset_info[kResidentSets[remake_cursor]];
    if (!make_display_list_one(OBJSET_INDEX(s.id))) {
      s.make_count = 0;
      ++remake_cursor;
    }
  }
  return remake_cursor < kResidentNum;
}

// True means work is left, the reverse of make_display_lists_split. At least one step is taken per
// call.
bool remake_display_list_split(unsigned usec) {
  const u32 start = get_cpu_timer();
  while (remake_display_list_one(1)) {
    if (get_cpu_timer() - start >= usec) return true;
  }
  return false;
}

// Finishes whatever the sliced remake has left, without a time limit.
void end_remake_display_list() {
  while (remake_display_list_one(1)) {
  }
}

// Issues the translucent entry of each object in the set, all with the same matrix: the camera's
// inverse, moved by -50 along z. The push and the pop frame the loop, so the caller's matrix is
// restored.
void draw_objset_ineffectual(OBJSET_INDEX set) {
  if (!is_objset_available(set)) return;
  Matrix4f inv;
  get_camera_inverse_matrix(&inv);
  prj_push_load_matrix(&inv);
  prj_translate(0.0f, 0.0f, -50.0f);
  prj_apply_matrix_to_gl();
  const u32 n = get_object_num_binary(set);
  for (u32 i = 0; i < n; ++i) put_obj_trnsl(make_objid(set, int(i)), 0.0f, false);
  prj_pop_matrix();
}

void disp_objset_info() {}
