/*
 * Loads layout files, checks them once, and answers lookups of scenes, layers, markers and curves
 * straight from their bytes. Records refer to each other by offsets from the start of their file,
 * so a lookup first finds the loaded set that holds its starting record, then resolves the offset
 * in that image. The sets sit in one shared table with a count of loads and a count of players
 * each; the last free releases the file, calling a hook first if players remain. Record pointers
 * are therefore good only while their set is loaded. The recursive walks rely on the load check
 * for their end.
 */
#include "render/aetctrl.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/file.h"
#include "core/task.h"
#include "render/aet.h"
#include "render/sprite.h"

namespace {

// Indexed by set number, like aetctrl.aetset and st_aetset_by_sprset, so both tables must keep the
// same order: set 1 is aet_test.bin with the sprites of SPR_TEST.
const char* const kAetFile[AETSET_MAX] = {
    "aet_viewer.bin", "aet_test.bin", "aet_common.bin",  "aet_title.bin",
    "aet_select.bin", "aet_wait.bin", "aet_ranking.bin", "aet_advertise.bin",
};
// Gives the sprite set for a layout set, the reverse of what the name suggests. The by_sprset
// functions search it for a value and use the position they find.
const int st_aetset_by_sprset[AETSET_MAX] = {SPR_VIEWER, SPR_TEST, SPR_COMMON,  SPR_TITLE,
                                             SPR_SELECT, SPR_WAIT, SPR_RANKING, SPR_ADVERTISE};

// Nested compositions of one scene may not hold more layers than this in all.
constexpr u64 kMaxSceneLayers = 65536;
constexpr u32 kMaxKeys = 1u << 20;
// Compositions nest at most this deep (the walks over them recurse).
constexpr int kMaxNesting = 64;

struct AETCTRL {
  u32 flag;
  AETSET aetset[AETSET_MAX];
  AetHandle aeth;
};
AETCTRL aetctrl;
// Called with the set number just before the data of a set with attached players is freed; null
// means no call is made.
void (*release_hook)(int) = nullptr;

// Does not check s, so callers must pass a valid number of a loaded set.
prj::DataImage image_of(int s) { return prj::DataImage(aetctrl.aetset[s].data, aetctrl.aetset[s].size); }

// The image of the loaded set that holds p (records are handed out as
// pointers into the loaded files).
bool image_for(const void* p, prj::DataImage* img) {
  int s = aet_setOf(p);
  // Null and pointers outside the loaded files end here. A record copied to the stack is such a
  // pointer, so its offsets cannot be followed.
  if (s < 0) return false;
  *img = image_of(s);
  return true;
}

// Resolves an offset stored in the record at from. That pointer serves just to pick the file,
// because offsets count from the file's start; offset 0 means there is no record.
template <class T>
const T* follow(const void* from, u32 off) {
  prj::DataImage img;
  if (!off || !image_for(from, &img)) return nullptr;
  return img.at<T>(off);
}

template <class T>
const T* follow_array(const void* from, u32 off, u32 count, u32 i) {
  prj::DataImage img;
  // The test on i also covers an empty array, since no index passes when count is 0.
  if (!off || i >= count || !image_for(from, &img)) return nullptr;
  const T* a = img.array<T>(off, count);
  return a ? a + i : nullptr;
}

const char* name_from(const void* from, u32 off) {
  prj::DataImage img;
  if (!off || !image_for(from, &img)) return nullptr;
  return img.cstr(off);
}

// --- checking a loaded file ---------------------------------------------------

struct Checker {
  prj::DataImage img;
  // The scene being checked; layer and count_comp read its tables, so scene must set it before
  // calling them.
  const AET_Scene* scn;
  std::vector<u64> layers;          // offsets of every layer record of the scene
  // Mutable because count_comp is const and fills it in. It lets a composition reached a second
  // time be judged without walking it again.
  mutable std::vector<int> depth_;  // nesting below each composition

  bool name(u32 off) const { return off == 0 || img.cstr(off) != nullptr; }
  bool curve(const AET_Fcurve& c) const {
    if (c.nbKey == 0) return true;
    if (c.nbKey > kMaxKeys || !c.keys) return false;
    // A single key is one lone value. More keys take n times followed by n value and slope pairs,
    // so 3 keys need 9 floats, which is the layout eval_keys reads.
    u64 n = c.nbKey == 1 ? 1 : u64(c.nbKey) * 3;
    return img.check(c.keys, n, 4, 4);
  }
  template <size_t N>
  bool curves(const AET_Fcurve (&c)[N]) const {
    for (const auto& f : c)
      if (!curve(f)) return false;
    return true;
  }
  // Accepts an offset only if it lands exactly on an element. With base 0x100, elem 16 and count
  // 3, it takes 0x100, 0x110 and 0x120, but refuses 0x108 (not a multiple) and 0x130 (index 3).
  bool in_array(u32 off, u32 base, u32 count, u32 elem) const {
    if (!base || off < base) return false;
    u32 d = off - base;
    return d % elem == 0 && d / elem < count;
  }
  bool layer_video(u32 off) const {
    if (!off) return true;
    const AET_LayerVideo* v = img.at<AET_LayerVideo>(off);
    if (!v) return false;
    // Copying the curves is fine here because curve checks their offsets against img directly;
    // AET_fcvEval instead needs the curve at its place in the file.
    const AET_Fcurve c[8] = {v->anchorX, v->anchorY, v->posX,   v->posY,
                             v->rotZ,    v->scaleX,  v->scaleY, v->opacity};
    if (!curves(c)) return false;
    if (v->_3D) {
      const AET_LayerVideo3D* d = img.at<AET_LayerVideo3D>(v->_3D);
      if (!d) return false;
      const AET_Fcurve e[8] = {d->anchorZ, d->posZ, d->dirX, d->dirY, d->dirZ, d->rotX, d->rotY, d->scaleZ};
      if (!curves(e)) return false;
    }
    return true;
  }
  bool layer_audio(u32 off) const {
    if (!off) return true;
    const AET_LayerAudio* a = img.at<AET_LayerAudio>(off);
    if (!a) return false;
    const AET_Fcurve c[4] = {a->volumeL, a->volumeR, a->panL, a->panR};
    return curves(c);
  }
  bool layer(const AET_Layer& l) const {
    if (!name(l.name) || !layer_video(l.video) || !layer_audio(l.audio)) return false;
    if (l.nbMarker) {
      const AET_Marker* m = img.array<AET_Marker>(l.markers, l.nbMarker);
      if (!m || !l.markers) return false;
      for (u32 i = 0; i < l.nbMarker; ++i)
        if (!name(m[i].name)) return false;
    }
    // An item must be an element of this scene's own table for its type. count_comp depends on
    // this when it turns the offset of a composition into an index.
    if (l.item) {
      if (l.itemType == AET_ITEM_VIDEO && !in_array(l.item, scn->video, scn->nbVideo, sizeof(AET_Video)))
        return false;
      if (l.itemType == AET_ITEM_COMP && !in_array(l.item, scn->comp, scn->nbComp, sizeof(AET_Comp)))
        return false;
      if (l.itemType == AET_ITEM_AUDIO && !in_array(l.item, scn->audio, scn->nbAudio, sizeof(AET_Audio)))
        return false;
    }
    return true;
  }

  // Layers of nested compositions at all depths; false on a cycle or too many.
  bool count_comp(u32 k, std::vector<int>& state, std::vector<u64>& total, int depth = 0) const {
    // A finished composition is not walked again, yet it may now sit deeper than before. Its
    // stored depth is added instead: reached at depth 40 with 30 levels below it, it gives 70 and
    // is refused.
    if (state[k] == 2) return depth + depth_[k] <= kMaxNesting;
    // State 1 marks a composition still open on the current path, so meeting it again means it
    // contains itself.
    if (state[k] == 1 || depth > kMaxNesting) return false;
    state[k] = 1;
    const AET_Comp* c = img.array<AET_Comp>(scn->comp, scn->nbComp) + k;
    const AET_Layer* ls = img.array<AET_Layer>(c->layers, c->nbLayer);
    u64 n = c->nbLayer;
    for (u32 i = 0; i < c->nbLayer; ++i) {
      if (ls[i].itemType != AET_ITEM_COMP || !ls[i].item) continue;
      // The division is exact and the index in range because layer has already passed this item
      // through in_array.
      u32 child = (ls[i].item - scn->comp) / sizeof(AET_Comp);
      if (!count_comp(child, state, total, depth + 1)) return false;
      if (depth_[child] + 1 > depth_[k]) depth_[k] = depth_[child] + 1;
      // A nested composition counts once for each layer that uses it, as the walks will visit it
      // each time. Two layers that both nest the same 10-layer composition make 2 + 10 + 10 = 22.
      n += total[child];
      if (n > kMaxSceneLayers) return false;
    }
    total[k] = n;
    state[k] = 2;
    return true;
  }

  // Checks one scene in dependency order: first the tables, then the layers that point into them,
  // then parents and nesting, which read layers without testing them again.
  bool scene(u32 off) {
    scn = img.at<AET_Scene>(off);
    if (!scn || !name(scn->name)) return false;
    if (scn->camera) {
      const AET_Camera* c = img.at<AET_Camera>(scn->camera);
      if (!c) return false;
      const AET_Fcurve f[13] = {c->eyeX, c->eyeY, c->eyeZ, c->posX, c->posY, c->posZ, c->dirX,
                                c->dirY, c->dirZ, c->rotX, c->rotY, c->rotZ, c->zoom};
      if (!curves(f)) return false;
    }
    if (scn->nbComp && (!scn->comp || !img.array<AET_Comp>(scn->comp, scn->nbComp))) return false;
    if (scn->nbVideo && (!scn->video || !img.array<AET_Video>(scn->video, scn->nbVideo))) return false;
    if (scn->nbAudio && (!scn->audio || !img.array<AET_Audio>(scn->audio, scn->nbAudio))) return false;
    for (u32 v = 0; v < scn->nbVideo; ++v) {
      const AET_Video& vd = img.array<AET_Video>(scn->video, scn->nbVideo)[v];
      if (!vd.nbSrc) continue;
      const AET_VideoSrc* s = img.array<AET_VideoSrc>(vd.srcs, vd.nbSrc);
      if (!s || !vd.srcs) return false;
      for (u32 i = 0; i < vd.nbSrc; ++i)
        if (!name(s[i].sprname)) return false;
    }
    // One Checker serves all scenes of a file, so the layers of the previous scene must go, or
    // they would pass as parents in this one.
    layers.clear();
    for (u32 k = 0; k < scn->nbComp; ++k) {
      const AET_Comp& c = img.array<AET_Comp>(scn->comp, scn->nbComp)[k];
      if (!c.nbLayer) continue;
      const AET_Layer* ls = img.array<AET_Layer>(c.layers, c.nbLayer);
      if (!ls || !c.layers) return false;
      for (u32 i = 0; i < c.nbLayer; ++i) {
        if (!layer(ls[i])) return false;
        layers.push_back(c.layers + u64(i) * sizeof(AET_Layer));
      }
    }
    // Parents are layers of this scene, and parent chains are short (no chain
    // comes back to itself).
    std::unordered_set<u64> known(layers.begin(), layers.end());
    // Follows the parents up from each layer. A chain that loops never reaches parent 0, so the
    // step limit catches it as well as one that is too long: 64 parents pass and the 65th fails.
    for (u64 lo : layers) {
      u64 at = lo;
      size_t steps = 0;
      for (;;) {
        u32 p = img.at<AET_Layer>(at)->parent;
        if (!p) break;
        if (!known.count(p) || ++steps > size_t(kMaxNesting)) return false;
        at = p;
      }
    }
    depth_.assign(scn->nbComp, 0);
    std::vector<int> state(scn->nbComp, 0);
    std::vector<u64> total(scn->nbComp, 0);
    // Starts from each composition, not just the root, so those no layer uses are checked too.
    // Ones already finished return at once.
    for (u32 k = 0; k < scn->nbComp; ++k)
      if (!count_comp(k, state, total)) return false;
    return true;
  }
};

// Scene offsets of a file: its table up to the zero entry; false when the
// table or a scene is malformed.
bool check_file(const prj::DataImage& img, std::vector<u32>* scenes) {
  // On failure scenes may already hold the entries that passed, so callers must discard it when
  // the result is false.
  Checker ck{img, nullptr, {}, {}};
  for (u64 at = 0;; at += 4) {
    u32 off = 0;
    if (!img.read(at, &off)) return false;
    if (!off) break;
    if (!ck.scene(off)) return false;
    scenes->push_back(off);
  }
  return true;
}

// Looks up sprite ids by name and writes them into the loaded file. It reads the set through
// image_of and nb_data, so data, size and nb_data must be filled in first, and it uses records
// without null tests because check_file has accepted them.
void set_aet_index(int s) {
  AETSET& set = aetctrl.aetset[s];
  prj::DataImage img = image_of(s);
  for (int k = 0; k < set.nb_data; ++k) {
    u32 off = 0;
    img.read(u64(k) * 4, &off);
    const AET_Scene* scn = img.at<AET_Scene>(off);
    for (u32 v = 0; v < scn->nbVideo; ++v) {
      const AET_Video& vd = img.array<AET_Video>(scn->video, scn->nbVideo)[v];
      if (!vd.nbSrc) continue;
      // The loaded file is ours; only the sprite ids are rewritten.
      AET_VideoSrc* src = reinterpret_cast<AET_VideoSrc*>(set.data + vd.srcs);
      for (u32 i = 0; i < vd.nbSrc; ++i) {
        const char* nm = src[i].sprname ? img.cstr(src[i].sprname) : nullptr;
        if (!nm) continue;
        i32 id = get_sprid(nm);
        // A name that get_sprid does not know leaves the spridx from the file in place.
        if (id != -1) src[i].spridx = id;
      }
    }
  }
}

void release_data(int s) {
  AETSET& set = aetctrl.aetset[s];
  // The hook must run before free_file, while records that players point to are still in memory.
  // The player count is left as it is; detaching lowers it.
  if (set.players > 0 && release_hook) release_hook(s);
  if (set.data) free_file(set.data);
  set.data = nullptr;
  set.size = 0;
  set.nb_data = 0;
}

bool load_aetset_internal(int s) {
  if (s < 0 || s >= AETSET_MAX) return false;
  AETSET& set = aetctrl.aetset[s];
  // A set already in memory just gains a reference and its file is not read again. Each such load
  // needs its own free.
  if (set.data) {
    ++set.reference;
    return true;
  }
  char path[64];
  std::snprintf(path, sizeof path, "rom/%s", kAetFile[s]);
  u8* data = static_cast<u8*>(read_file(path));
  if (!data) return false;
  // Must follow read_file directly, since another read in between would change the size it
  // reports.
  size_t size = get_last_file_size();
  std::vector<u32> scenes;
  // The set is filled in only after this check passes, so a refused file leaves it as it was, with
  // no data.
  if (!check_file(prj::DataImage(data, size), &scenes)) {
    std::fprintf(stderr, "aet: %s is malformed\n", path);
    free_file(data);
    return false;
  }
  set.data = data;
  set.size = size;
  set.nb_data = int(scenes.size());
  set_aet_index(s);
  set.reference = 1;
  return true;
}

bool free_aetset_internal(int s) {
  if (s < 0 || s >= AETSET_MAX) return false;
  AETSET& set = aetctrl.aetset[s];
  --set.reference;
  // With two loads, the first free goes from 2 to 1 and keeps the data, and the second reaches 0
  // and releases it. A further free would give -1, which is put back to 0.
  if (set.reference <= 0) {
    set.reference = 0;
    release_data(s);
  }
  return true;
}

// --- lookups ------------------------------------------------------------------

const AET_Marker* marker_of_comp(const AET_Comp* comp, const char* name);

const AET_Marker* own_marker(const AET_Layer* l, const char* name) {
  for (u32 i = 0; i < l->nbMarker; ++i) {
    const AET_Marker* m = aet_markerAt(l, i);
    const char* mn = m ? aet_getMarkerName(m) : nullptr;
    if (mn && std::strcmp(mn, name) == 0) return m;
  }
  return nullptr;
}

// Searches depth first from the first layer on, trying a layer's own markers before those nested
// inside it. The first match wins when a name occurs more than once.
const AET_Marker* marker_of_comp(const AET_Comp* comp, const char* name) {
  if (!comp || !name) return nullptr;
  for (u32 i = 0; i < comp->nbLayer; ++i) {
    const AET_Layer* l = aet_layerAt(comp, i);
    if (!l) continue;
    if (const AET_Marker* m = own_marker(l, name)) return m;
    if (const AET_Marker* m = marker_of_comp(aet_layerComp(l), name)) return m;
  }
  return nullptr;
}

// Here the nested composition goes first and the layer's own markers come second, the opposite of
// marker_of_comp, so a name present in both places resolves to the nested one.
const AET_Marker* marker_of_layer(const AET_Layer* l, const char* name) {
  if (!l || !name) return nullptr;
  if (const AET_Marker* m = marker_of_comp(aet_layerComp(l), name)) return m;
  return own_marker(l, name);
}

// The k-th layer (from 1) of the last-to-first walk, entering a composition
// right after its layer.
const AET_Layer* nth_layer(const AET_Comp* comp, int* k) {
  if (!comp) return nullptr;
  for (u32 i = comp->nbLayer; i-- > 0;) {
    const AET_Layer* l = aet_layerAt(comp, i);
    if (!l) continue;
    // k is shared by the whole recursion and counts down once per layer visited, so the search
    // continues across compositions without restarting.
    if (--*k == 0) return l;
    if (const AET_Layer* r = nth_layer(aet_layerComp(l), k)) return r;
  }
  return nullptr;
}

const AET_Marker* nth_marker(const AET_Comp* comp, int* k) {
  if (!comp) return nullptr;
  for (u32 i = comp->nbLayer; i-- > 0;) {
    const AET_Layer* l = aet_layerAt(comp, i);
    if (!l) continue;
    // Markers are numbered from 1, forwards within a layer although layers go last to first. If
    // the last layer has 2 markers, k = 3 skips them and becomes 1, the first marker found in its
    // composition or, failing that, in the layers before it.
    if (u32(*k) <= l->nbMarker) return aet_markerAt(l, u32(*k - 1));
    *k -= int(l->nbMarker);
    if (const AET_Marker* r = nth_marker(aet_layerComp(l), k)) return r;
  }
  return nullptr;
}

// index reduced modulo m, made non-negative.
int wrap(int index, int m) {
  if (m <= 0) return 0;
  // The remainder takes the sign of index in C++, so -1 with m = 6 gives -1 and needs m added to
  // become 5.
  int k = index % m;
  return k < 0 ? k + m : k;
}

float eval_keys(const float* keys, u32 n, float t) {
  if (n == 0 || !keys) return 0.0f;
  if (n == 1) return keys[0];
  const float* tm = keys;
  const float* pr = keys + n;  // (value, slope) pairs
  // Outside the key range the curve holds its first or last value; it is not extended along the
  // slope.
  if (t <= tm[0]) return pr[0];
  if (t >= tm[n - 1]) return pr[2 * (n - 1)];
  // Binary search for the segment around t. The two tests above make the invariant true at the
  // start, and each step keeps it until lo and hi are neighbours.
  u32 lo = 0, hi = n - 1;  // tm[lo] <= t < tm[hi]
  while (hi - lo > 1) {
    u32 mid = (lo + hi) / 2;
    if (tm[mid] <= t)
      lo = mid;
    else
      hi = mid;
  }
  float dt = tm[lo + 1] - tm[lo];
  // Written as a negation so that a NaN difference also leaves here, before the division by dt.
  if (!(dt > 0)) return pr[2 * lo];
  float u = (t - tm[lo]) / dt, u2 = u * u, u3 = u2 * u;
  float y0 = pr[2 * lo], s0 = pr[2 * lo + 1], y1 = pr[2 * lo + 2], s1 = pr[2 * lo + 3];
  // Cubic Hermite blend. The slopes are per time unit, hence the factor dt. Halfway, at u = 0.5,
  // both values weigh 0.5 and the slopes weigh 0.125 and -0.125 times dt.
  return (2 * u3 - 3 * u2 + 1) * y0 + (3 * u2 - 2 * u3) * y1 + ((u3 - 2 * u2 + u) * s0 + (u3 - u2) * s1) * dt;
}

void ctrl_aetctrl(void*) {}
void disp_aetctrl(void*) {}

}  // namespace

// Runs the same check as loading but touches no set; null data gives false.
bool check_aetset_image(const void* data, size_t size) {
  std::vector<u32> scenes;
  return data && check_file(prj::DataImage(data, size), &scenes);
}

// Evaluates bare keys that need not belong to a loaded set. The caller must supply the full
// layout: one float for n = 1, otherwise 3 * n floats.
float AET_fcvEvalKeys(const float* keys, u32 n, float t) { return eval_keys(keys, n, t); }

// --- life cycle -------------------------------------------------------------------

void init_aetctrl() {
  // Releases before the table is cleared below, because clearing drops the data pointers and
  // nothing could free the files afterwards. The reference counts are not consulted here.
  for (int s = 0; s < AETSET_MAX; ++s) {
    if (aetctrl.aetset[s].data) release_data(s);
  }
  aetctrl.aeth.dest();
  aetctrl.flag = 0;
  for (AETSET& s : aetctrl.aetset) s = AETSET{};
  load_aetset_internal(1);
  load_aetset_internal(2);
}

// Gives back the two references that init_aetctrl took; a set loaded elsewhere as well stays until
// its other users free it.
void dest_aetctrl() {
  free_aetset_internal(1);
  free_aetset_internal(2);
}

void entry_task_aetctrl() {
  THD thd = open_task(TID_AETCTRL, 0, TASK_PRIO_NORMAL);
  if (!thd) return;
  set_task_func(thd, nullptr, ctrl_aetctrl, nullptr, disp_aetctrl);
  set_task_work(thd, &aetctrl);
}

// Returns the paired sprite set, not a success flag; -1 is for a setid out of range.
int load_aetset(int setid) {
  if (setid < 0 || setid >= AETSET_MAX) return -1;
  load_aetset_internal(setid);
  return st_aetset_by_sprset[setid];
}

int free_aetset(int setid) {
  if (setid < 0 || setid >= AETSET_MAX) return -1;
  free_aetset_internal(setid);
  return st_aetset_by_sprset[setid];
}

// Returns 1 if a layout set is paired with this sprite set and 0 if none is, so the result tells
// of the pairing, not of the load.
int load_aet_by_sprset(int sprset) {
  for (int s = 0; s < AETSET_MAX; ++s) {
    if (st_aetset_by_sprset[s] == sprset) {
      load_aetset_internal(s);
      return 1;
    }
  }
  return 0;
}

int free_aet_by_sprset(int sprset) {
  for (int s = 0; s < AETSET_MAX; ++s) {
    if (st_aetset_by_sprset[s] == sprset) {
      free_aetset_internal(s);
      return 1;
    }
  }
  return 0;
}

int get_aetset_reference(int setid) {
  if (setid < 0 || setid >= AETSET_MAX) return 0;
  return aetctrl.aetset[setid].reference;
}

int get_aet_num(int setid) {
  if (setid < 0 || setid >= AETSET_MAX || !aetctrl.aetset[setid].data) return 0;
  return aetctrl.aetset[setid].nb_data;
}

void aet_player_attach(int setid) {
  if (setid >= 0 && setid < AETSET_MAX) ++aetctrl.aetset[setid].players;
}

// Stops at 0, so a detach that arrives after init_aetctrl has reset the counts does not make them
// negative.
void aet_player_detach(int setid) {
  if (setid >= 0 && setid < AETSET_MAX && aetctrl.aetset[setid].players > 0) --aetctrl.aetset[setid].players;
}

// There is one slot, so a new hook replaces the earlier one, and null turns the call off.
void aet_set_release_hook(void (*fn)(int)) { release_hook = fn; }

int aet_setOf(const void* p) {
  const u8* b = static_cast<const u8*>(p);
  if (!b) return -1;
  for (int s = 0; s < AETSET_MAX; ++s) {
    const AETSET& set = aetctrl.aetset[s];
    // The range is half open: the address just past the last byte does not belong to the set.
    if (set.data && b >= set.data && b < set.data + set.size) return s;
  }
  return -1;
}

// --- scenes -------------------------------------------------------------------

const AET_Scene* get_aet_scene(u32 index) {
  // The upper 16 bits select the set and the lower 16 the scene, so 0x20001 is scene 1 of set 2,
  // whose offset is read at byte 4 of the file's table.
  u32 s = index >> 16, k = index & 0xFFFF;
  // Sets outside 0..7 name no scene.
  if (s >= AETSET_MAX) return nullptr;
  const AETSET& set = aetctrl.aetset[s];
  if (!set.data || k >= u32(set.nb_data)) return nullptr;
  prj::DataImage img = image_of(int(s));
  u32 off = 0;
  if (!img.read(u64(k) * 4, &off)) return nullptr;
  return img.at<AET_Scene>(off);
}

const char* get_aet_name(unsigned index) {
  const AET_Scene* scn = get_aet_scene(index);
  return scn ? name_from(scn, scn->name) : nullptr;
}

int get_aet_width(unsigned index) {
  const AET_Scene* scn = get_aet_scene(index);
  return scn ? int(scn->width) : 0;
}

int get_aet_height(unsigned index) {
  const AET_Scene* scn = get_aet_scene(index);
  return scn ? int(scn->height) : 0;
}

const AET_Layer* get_aet_layer(unsigned index, const char* name) {
  return aet_compFindLayer(aet_animGetRootComp(get_aet_scene(index)), name);
}

const AET_Marker* get_aet_marker(unsigned index, const void* layer, const char* name) {
  if (layer) {
    // The pointer comes in untyped, so it must lie in a loaded set before it is read. When a layer
    // is given, index plays no part.
    if (aet_setOf(layer) < 0) return nullptr;
    return marker_of_layer(static_cast<const AET_Layer*>(layer), name);
  }
  return marker_of_comp(aet_animGetRootComp(get_aet_scene(index)), name);
}

const AET_Layer* get_aet_index_layer(int id, int index) {
  const AET_Comp* root = aet_animGetRootComp(get_aet_scene(u32(id)));
  if (!root) return nullptr;
  int n = aet_countLayer(root, 0);
  // Wrapping by n + 1 keeps one position for no layer. With n = 5, index 0 and 6 give null, 7
  // gives layer 1 and -1 gives layer 5, so a caller can step round in both directions.
  int k = wrap(index, n + 1);
  if (k == 0) return nullptr;
  return nth_layer(root, &k);
}

const AET_Layer* get_aet_index_root_layer(int id, int index) {
  const AET_Comp* root = aet_animGetRootComp(get_aet_scene(u32(id)));
  if (!root) return nullptr;
  int n = int(root->nbLayer);
  int k = wrap(index, n + 1);
  if (k == 0) return nullptr;
  // Counts from the end to match the order of nth_layer: k = 1 is the last root layer and k = n is
  // the first.
  return aet_layerAt(root, u32(n - k));
}

const AET_Marker* get_aet_index_marker(int id, const char* lname, int index) {
  const AET_Comp* root = aet_animGetRootComp(get_aet_scene(u32(id)));
  if (!root) return nullptr;
  // A known layer name limits the numbering to that layer's own markers. A null or unknown name
  // falls through to the markers of the whole scene.
  if (const AET_Layer* l = aet_compFindLayer(root, lname)) {
    int k = wrap(index, int(l->nbMarker) + 1);
    if (k == 0) return nullptr;
    return aet_markerAt(l, u32(k - 1));
  }
  int n = aet_countMarker(root, 0);
  int k = wrap(index, n + 1);
  if (k == 0) return nullptr;
  return nth_marker(root, &k);
}

const char* get_aet_layer_name(const void* layer) {
  return layer ? aet_getLayerName(static_cast<const AET_Layer*>(layer)) : nullptr;
}

const char* get_aet_marker_name(const void* marker) {
  return marker ? aet_getMarkerName(static_cast<const AET_Marker*>(marker)) : nullptr;
}

// --- records -------------------------------------------------------------------

const AET_Comp* aet_animGetRootComp(const AET_Scene* scn) {
  if (!scn || scn->nbComp == 0) return nullptr;
  // The root composition is the last one in the scene's table.
  return follow_array<AET_Comp>(scn, scn->comp, scn->nbComp, scn->nbComp - 1);
}

// Depth first and first match wins: a layer nested in an earlier layer is found before a later
// sibling of the same name.
const AET_Layer* aet_compFindLayer(const AET_Comp* comp, const char* name) {
  if (!comp || !name) return nullptr;
  for (u32 i = 0; i < comp->nbLayer; ++i) {
    const AET_Layer* l = aet_layerAt(comp, i);
    if (!l) continue;
    const char* ln = aet_getLayerName(l);
    if (ln && std::strcmp(ln, name) == 0) return l;
    if (const AET_Layer* r = aet_compFindLayer(aet_layerComp(l), name)) return r;
  }
  return nullptr;
}

// count is a running total passed through the recursion, so callers start with 0. A composition
// used by two layers is counted twice, which matches the visits of nth_layer.
int aet_countLayer(const AET_Comp* comp, int count) {
  if (!comp) return count;
  count += int(comp->nbLayer);
  for (u32 i = 0; i < comp->nbLayer; ++i) count = aet_countLayer(aet_layerComp(aet_layerAt(comp, i)), count);
  return count;
}

int aet_countMarker(const AET_Comp* comp, int count) {
  if (!comp) return count;
  for (u32 i = 0; i < comp->nbLayer; ++i) {
    const AET_Layer* l = aet_layerAt(comp, i);
    if (!l) continue;
    count += int(l->nbMarker);
    count = aet_countMarker(aet_layerComp(l), count);
  }
  return count;
}

const char* aet_getLayerName(const AET_Layer* layer) {
  return layer ? name_from(layer, layer->name) : nullptr;
}
const char* aet_getMarkerName(const AET_Marker* marker) {
  return marker ? name_from(marker, marker->name) : nullptr;
}

const AET_Layer* aet_layerAt(const AET_Comp* comp, u32 i) {
  return comp ? follow_array<AET_Layer>(comp, comp->layers, comp->nbLayer, i) : nullptr;
}

const AET_Marker* aet_markerAt(const AET_Layer* layer, u32 i) {
  return layer ? follow_array<AET_Marker>(layer, layer->markers, layer->nbMarker, i) : nullptr;
}

// The type test matters because item is a bare offset that may lead to a video or audio record
// instead; null here also ends the recursive walks.
const AET_Comp* aet_layerComp(const AET_Layer* layer) {
  if (!layer || layer->itemType != AET_ITEM_COMP) return nullptr;
  return follow<AET_Comp>(layer, layer->item);
}

const AET_Video* aet_layerVideoItem(const AET_Layer* layer) {
  if (!layer || layer->itemType != AET_ITEM_VIDEO) return nullptr;
  return follow<AET_Video>(layer, layer->item);
}

const AET_LayerVideo* aet_layerVideo(const AET_Layer* layer) {
  return layer ? follow<AET_LayerVideo>(layer, layer->video) : nullptr;
}

// Needs two hops, as the 3D part hangs off the video record and not off the layer; either one
// being absent gives null.
const AET_LayerVideo3D* aet_layerVideo3D(const AET_Layer* layer) {
  const AET_LayerVideo* v = aet_layerVideo(layer);
  return v ? follow<AET_LayerVideo3D>(v, v->_3D) : nullptr;
}

const AET_Layer* aet_layerParent(const AET_Layer* layer) {
  return layer ? follow<AET_Layer>(layer, layer->parent) : nullptr;
}

const AET_Camera* aet_sceneCamera(const AET_Scene* scn) {
  return scn ? follow<AET_Camera>(scn, scn->camera) : nullptr;
}

const AET_VideoSrc* aet_videoSrc(const AET_Video* video, u32 i) {
  return video ? follow_array<AET_VideoSrc>(video, video->srcs, video->nbSrc, i) : nullptr;
}

// fcv must point at the curve inside a loaded file, since its address is what finds the keys. A
// local copy of the struct evaluates to 0, as does a curve without keys.
float AET_fcvEval(const AET_Fcurve* fcv, float reqtime) {
  if (!fcv || fcv->nbKey == 0) return 0.0f;
  prj::DataImage img;
  if (!image_for(fcv, &img)) return 0.0f;
  u32 n = fcv->nbKey;
  const float* keys = img.array<float>(fcv->keys, n == 1 ? 1 : u64(n) * 3);
  if (!keys) return 0.0f;
  return eval_keys(keys, n, reqtime);
}
