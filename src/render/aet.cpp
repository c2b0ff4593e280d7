#include "render/aet.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "camera/camera.h"
#include "core/handle.h"
#include "core/matrix.h"
#include "core/memheap.h"

namespace {

constexpr int kSlots = 1024;
constexpr float kTiny = 0.00001f;
constexpr float kDeg = 0.017453292f;

struct Slot {
  AETW* w;
  u16 gen;
};
Slot pool[kSlots];
int live = 0;

AETW* resolve(u32 h) {
  if (!h) return nullptr;
  u32 s = prj::SlotHandle::slot(h);
  if (s >= u32(kSlots) || !pool[s].w || pool[s].gen != prj::SlotHandle::gen(h)) return nullptr;
  return pool[s].w;
}

float clamp01(float v) {
  if (!(v > 0)) return 0;
  return v > 1 ? 1 : v;
}

void free_nodes(AETW* w) {
  if (w->aetnode) mhFree(w->aetnode);
  w->aetnode = nullptr;
  w->num_of_layer = 0;
}

void drop_scene(AETW* w) {
  free_nodes(w);
  if (w->set >= 0) aet_player_detach(w->set);
  w->set = -1;
  w->scene = nullptr;
  w->comp = nullptr;
  w->layer = nullptr;
  w->s_marker = w->e_marker = w->ns_marker = w->ne_marker = nullptr;
}

// Players holding a scene of a set that is being released lose it: they stay
// active, draw nothing and report finished.
void release_players(int set) {
  for (Slot& s : pool)
    if (s.w && s.w->set == set) drop_scene(s.w);
}

struct HookInstaller {
  HookInstaller() { aet_set_release_hook(release_players); }
} hook_installer;

// A record pointer from outside counts only when it lies in the scene's set.
template <class T>
const T* in_set(const T* p, int set) {
  return (p && set >= 0 && aet_setOf(p) == set) ? p : nullptr;
}

void init_aetw_frame(AETW* w) {
  if (!w->scene) return;
  w->start_frame = w->s_marker ? w->s_marker->time : w->layer ? w->layer->startTime : w->scene->startTime;
  w->end_frame = (w->e_marker ? w->e_marker->time : w->layer ? w->layer->endTime : w->scene->endTime) - 1.0f;
  w->frame = w->start_frame;
}

void extract_fill(AETW* w, const AET_Comp* c, AetNode* parent, int* next) {
  AetNode* prev = nullptr;
  for (u32 i = c->nbLayer; i-- > 0;) {
    const AET_Layer* l = aet_layerAt(c, i);
    if (!l || *next >= w->num_of_layer) continue;
    AetNode* n = &w->aetnode[*next];
    n->index = (*next)++;
    n->layer = l;
    if (prev)
      prev->sibling = n;
    else if (parent)
      parent->child = n;
    prev = n;
    if (l->flags & (AET_LAYER_SHOW | AET_LAYER_SHOW2)) n->flag |= AETN_DISPLAYED;
    if (const AET_Comp* sub = aet_layerComp(l)) extract_fill(w, sub, n, next);
  }
}

void extract_aet_node(AETW* w) {
  free_nodes(w);
  int n = aet_countLayer(w->comp, 0);
  if (n <= 0) return;
  w->aetnode = static_cast<AetNode*>(mhCalloc(size_t(n), sizeof(AetNode), fourcc("AETN"), MH_GRP_DEFAULT));
  if (!w->aetnode) return;
  w->num_of_layer = n;
  int next = 0;
  extract_fill(w, w->comp, nullptr, &next);
  std::unordered_map<const AET_Layer*, AetNode*> by_layer;
  for (int i = n; i-- > 0;) by_layer[w->aetnode[i].layer] = &w->aetnode[i];
  for (int i = 0; i < n; ++i) {
    const AET_Layer* p = aet_layerParent(w->aetnode[i].layer);
    auto it = p ? by_layer.find(p) : by_layer.end();
    w->aetnode[i].parent = it != by_layer.end() ? it->second : nullptr;
  }
}

AetNode* node_of(AETW* w, const void* layer) {
  for (int i = 0; i < w->num_of_layer; ++i)
    if (w->aetnode[i].layer == layer) return &w->aetnode[i];
  return nullptr;
}

void set_bit(AetNode* n, u32 bit, bool on) {
  if (on)
    n->flag |= bit;
  else
    n->flag &= ~bit;
}

void set_bit_tree(AetNode* n, u32 bit, bool on) {
  for (AetNode* c = n; c; c = c->sibling) {
    set_bit(c, bit, on);
    if (c->child) set_bit_tree(c->child, bit, on);
  }
}

void take_loop_markers(AETW* w) {
  if (w->ns_marker) w->s_marker = w->ns_marker;
  if (w->ne_marker) w->e_marker = w->ne_marker;
  w->ns_marker = w->ne_marker = nullptr;
  init_aetw_frame(w);
}

// --- display --------------------------------------------------------------------

struct Display {
  AETW* w;
  TrackMatteInfo& tm;

  float eval(const AET_Fcurve& c, float t) const { return AET_fcvEval(&c, t); }

  void apply_layer_matrix(const AET_Layer* l, float t) {
    if (const AET_Layer* p = aet_layerParent(l)) apply_layer_matrix(p, t);
    const AET_LayerVideo* v = aet_layerVideo(l);
    if (!v) return;
    float px = eval(v->posX, t), py = eval(v->posY, t);
    float ax = eval(v->anchorX, t), ay = eval(v->anchorY, t);
    float rz = eval(v->rotZ, t) * kDeg;
    float sx = eval(v->scaleX, t), sy = eval(v->scaleY, t), sz = 1.0f;
    float pz = 0, az = 0, dx = 0, dy = 0, dz = 0, rx = 0, ry = 0;
    const AET_LayerVideo3D* d = aet_layerVideo3D(l);
    if (d) {
      pz = eval(d->posZ, t);
      az = eval(d->anchorZ, t);
      dx = eval(d->dirX, t) * kDeg;
      dy = eval(d->dirY, t) * kDeg;
      dz = eval(d->dirZ, t) * kDeg;
      rx = eval(d->rotX, t) * kDeg;
      ry = eval(d->rotY, t) * kDeg;
      sz = eval(d->scaleZ, t);
    }
    bool mh = (w->flag & AETW_FLAG_MIRROR_H) != 0, mv = (w->flag & AETW_FLAG_MIRROR_V) != 0;
    float r = (mh != mv) ? -1.0f : 1.0f;
    prj_translate(px, py, -pz);
    if (d && (l->flags & AET_LAYER_FACE_CAMERA)) prj_calc_billboard(camera_work.camera[CAMERA_ID_SCREEN].pos);
    prj_rotate_x(-dx);
    prj_rotate_y(-dy);
    prj_rotate_z(r * dz);
    prj_translate(0, 0, az);
    prj_rotate_x(-rx);
    prj_rotate_y(-ry);
    prj_rotate_z(r * rz);
    prj_scale(sx, sy, sz);
    prj_translate(-ax, -ay, -az);
  }

  void put(SprArgs* a) { put_sprite(a); }

  void draw_video(const AET_Layer* l, const AET_LayerVideo* lv, const AET_Video* vd, int idx, float p) {
    if (idx < 0 || u32(idx) >= vd->nbSrc) return;
    const AET_VideoSrc* src = aet_videoSrc(vd, u32(idx));
    if (!src || src->spridx == -1) return;
    SprArgs a;
    a.id = u32(src->spridx);
    a.color = 0x00FFFFFFu | (u32(clamp01(p) * 255.0f) << 24);
    a.attr |= i32(M_SPR_ATTR_MATRIX);
    prj_get_matrix(&a.mat);
    a.mat.get(&a.trans);
    a.fprio = w->fprio;
    if (w->flag & AETW_FLAG_MIRROR_H) a.attr |= i32(M_SPR_ATTR_FLIP_H);
    if (w->flag & AETW_FLAG_MIRROR_V) a.attr |= i32(M_SPR_ATTR_FLIP_V);
    a.blend = lv->xferMode.mode == 5 ? 4 : lv->xferMode.mode == 6 ? 7 : 0;
    if (w->flag & AETW_FLAG_EDGELINE) a.attr |= i32(M_SPR_ATTR_EDGELINE);
    int plain = tm.blend ? 0 : 9;
    switch (tm.stat) {
      case 0:
        if (l->flags & AET_LAYER_SHOW) put(&a);
        break;
      case 1:
        if (tm.item0 == AET_ITEM_COMP) {
          a.target = 1;
          a.blend = plain;
          put(&a);
          ++tm.draw_count;
          ++tm.draw0_count;
        } else {
          tm.args = a;
          tm.args.blend = 3;
          tm.args.next = nullptr;
          tm.opacity = p;
          tm.is_drawn = false;
        }
        ++tm.count;
        break;
      case 3:
        if (tm.item0 == AET_ITEM_COMP) {
          a.target = 2;
          a.blend = plain;
          put(&a);
          ++tm.draw_count;
          ++tm.draw1_count;
        } else if (tm.item1 == AET_ITEM_COMP) {
          if (!tm.is_drawn) {
            SprArgs f = tm.args;
            f.target = 1;
            f.blend = 9;
            put(&f);
            tm.is_drawn = true;
            ++tm.draw_count;
            ++tm.draw0_count;
          }
          a.target = 2;
          a.blend = plain;
          put(&a);
          ++tm.draw_count;
          ++tm.draw1_count;
        } else {
          a.color = 0x00FFFFFFu | (u32(clamp01(p * tm.opacity) * 255.0f) << 24);
          a.next = &tm.args;
          put(&a);
          a.next = nullptr;
          ++tm.draw_count;
        }
        ++tm.count;
        break;
      default:
        break;
    }
  }

  void process_video(const AET_Layer* l, const AET_LayerVideo* lv, float T, float p) {
    const AET_Video* vd = aet_layerVideoItem(l);
    if (!vd) return;
    if (vd->nbSrc <= 1) {
      draw_video(l, lv, vd, 0, p);
      return;
    }
    double q = double(T) * double(vd->fpf) + 0.0001;
    if (!(q > -1e9 && q < 1e9)) return;
    int i = int(q);
    if (!(l->flags & AET_LAYER_FRAME_BLEND)) {
      draw_video(l, lv, vd, i, p);
    } else if (vd->fpf > 1) {
      float x = 1.0f - 1.0f / vd->fpf;
      draw_video(l, lv, vd, i - 1, p * std::sin(x));
      draw_video(l, lv, vd, i, p * std::cos(x));
      draw_video(l, lv, vd, i + 1, p * std::sin(x));
    } else {
      float x = float(q - i);
      draw_video(l, lv, vd, i, p * std::cos(x));
      draw_video(l, lv, vd, i + 1, p * std::sin(x));
    }
  }

  void combine() {
    SprArgs a, b;
    set_sprargs_texture(&a, get_sprite_composite_texture(2));
    set_sprargs_texture(&b, get_sprite_composite_texture(1));
    a.fprio = b.fprio = w->fprio;
    // The composite targets are the screen's size: the mattes in them were
    // scaled to the screen already.
    a.attr |= i32(M_SPR_ATTR_MULTI | M_SPR_ATTR_NOTCORRECT);
    b.attr |= i32(M_SPR_ATTR_NOTCORRECT);
    a.next = &b;
    if (a.texture && b.texture) put(&a);
  }

  void process(AetNode* node, float t, float o) {
    for (AetNode* n = node; n; n = n->sibling) {
      const AET_Layer* l = n->layer;
      float tt = (n->flag & AETN_INDEPENDENT) ? n->time : t;
      // A layer without its video record has no transfer mode or opacity: it
      // is skipped with its contents.
      const AET_LayerVideo* lv = aet_layerVideo(l);
      if (lv && l->startTime <= tt && tt < l->endTime) {
        bool matte = lv->xferMode.matte != 0;
        bool was2 = false;
        if (matte) {
          tm.stat = 1;
          tm.item0 = l->itemType;
          tm.draw_count = tm.draw0_count = tm.draw1_count = 0;
          tm.is_drawn = false;
        } else if (tm.stat == 2) {
          tm.stat = 3;
          tm.item1 = l->itemType;
          was2 = true;
        }
        if (n->flag & AETN_TMAT_BLEND) tm.blend = true;
        float item_t = (tt - l->startTime) * l->timeScale + l->offsetTime;
        float lo = clamp01(eval(lv->opacity, tt)) * o;
        bool in_matte = tm.stat == 1 || tm.stat == 3;
        bool shown = (n->flag & AETN_DISPLAYED) || in_matte;
        if (l->itemType == AET_ITEM_VIDEO && shown && !(n->flag & AETN_HIDDEN)) {
          prj_push_matrix();
          apply_layer_matrix(l, tt);
          process_video(l, lv, item_t, lo);
          prj_pop_matrix();
        }
        if (n->child && shown) {
          prj_push_matrix();
          apply_layer_matrix(l, tt);
          process(n->child, item_t, lo);
          prj_pop_matrix();
        }
        if (matte) {
          tm.stat = 2;
        } else if (was2) {
          tm.stat = 0;
          if (tm.item0 == AET_ITEM_COMP || tm.item1 == AET_ITEM_COMP) combine();
        }
        tm.blend = false;
      }
      if (w->layer && l == w->layer) break;
    }
  }
};

}  // namespace

// --- arguments ------------------------------------------------------------------

AetArgs::AetArgs() {
  trans = rot = center = scale = Vector3f();
  n_marker = nullptr;
  init_aetargs(this);
}
void AetArgs::init() { init_aetargs(this); }

AetArgs* init_aetargs(AetArgs* a) {
  if (!a) return nullptr;
  a->attr = 0;
  a->index = 0;
  a->trans.x = a->trans.y = 0;
  a->rot = Vector3f();
  a->layer = nullptr;
  a->s_marker = a->e_marker = nullptr;
  a->scale = Vector3f(1, 1, 1);
  a->speed = 1.0f;
  a->opacity = 1.0f;
  a->fprio = 3.0f;
  return a;
}

AetArgs* set_aetargs_layer(AetArgs* a, const char* name) {
  if (!a) return nullptr;
  a->layer = get_aet_layer(a->index, name);
  return a;
}

AetArgs* set_aetargs_marker(AetArgs* a, const void* layer, const char* s_name, const char* e_name) {
  if (!a) return nullptr;
  if (s_name) a->s_marker = get_aet_marker(a->index, layer, s_name);
  if (e_name) a->e_marker = get_aet_marker(a->index, layer, e_name);
  return a;
}

// --- the handle -----------------------------------------------------------------

AetHandle::~AetHandle() { dest(); }

AETW* AetHandle::get() const { return resolve(handle); }

void AetHandle::init() {
  if (get()) return;
  handle = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (pool[s].w) continue;
    AETW* w = new (std::nothrow) AETW();
    if (!w) return;
    std::memset(static_cast<void*>(w), 0, sizeof *w);
    w->set = -1;
    pool[s].w = w;
    pool[s].gen = prj::SlotHandle::next_gen(pool[s].gen);
    handle = prj::SlotHandle::make(u32(s), pool[s].gen);
    ++live;
    return;
  }
}

void AetHandle::dest() {
  AETW* w = get();
  handle = 0;
  if (!w) return;
  drop_scene(w);
  for (Slot& s : pool) {
    if (s.w == w) {
      s.w = nullptr;
      break;
    }
  }
  delete w;
  --live;
}

void AetHandle::set(AetArgs* args) {
  if (!args) return;
  init();
  AETW* w = get();
  if (!w) return;
  w->flag = AETW_FLAG_ACTIVE;
  drop_scene(w);
  w->index = args->index;
  const AET_Scene* scn = get_aet_scene(args->index);
  const AET_Comp* comp = aet_animGetRootComp(scn);
  if (!scn || !comp) return;
  w->scene = scn;
  w->comp = comp;
  w->set = int(args->index >> 16);
  aet_player_attach(w->set);
  w->layer = in_set(args->layer, w->set);
  w->s_marker = in_set(args->s_marker, w->set);
  w->e_marker = in_set(args->e_marker, w->set);
  init_aetw_frame(w);
  w->fps = scn->fps;
  w->frame_ratio = 1.0f;
  w->width = i32(scn->width);
  w->height = i32(scn->height);
  extract_aet_node(w);
  w->trans = args->trans;
  w->scale = args->scale;
  w->center = args->center;
  w->rot = args->rot;
  w->speed = args->speed;
  w->opacity = args->opacity;
  w->fprio = args->fprio;
  w->flag |= args->attr & AETW_FLAG_UPPER;
}

void AetHandle::set(int index, float fprio) {
  AetArgs a;
  a.index = u32(index);
  a.fprio = fprio;
  set(&a);
}

void AetHandle::set(int index, const char* lname, float fprio) {
  set(index, fprio);
  layer(lname);
}

void AetHandle::set(int index, const char* lname, const char* s_name, const char* e_name, float fprio) {
  set(index, fprio);
  layer(lname);
  marker(s_name, e_name);
}

void AetHandle::set(int index, const char* lname, const char* s_name, const char* e_name, const char* ns_name,
                    const char* ne_name, float fprio) {
  set(index, fprio);
  layer(lname);
  marker(s_name, e_name, ns_name, ne_name);
}

void AetHandle::ctrl() {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return;
  w->flag &= ~(AETW_FLAG_REACHED | AETW_FLAG_FINISHED);
  if (!(w->flag & AETW_FLAG_STOPPED)) w->frame += w->frame_ratio * w->speed;
  bool back = (w->flag & AETW_FLAG_BACKWARDS) != 0;
  bool loop = (w->flag & AETW_FLAG_LOOP) != 0;
  if (w->frame > w->end_frame) {
    w->frame = w->end_frame;
    if (back) return;
    w->flag |= AETW_FLAG_REACHED;
    if (loop) {
      take_loop_markers(w);
      w->frame = w->start_frame;
    } else {
      w->flag |= AETW_FLAG_FINISHED;
    }
  } else if (w->frame <= w->start_frame) {
    w->frame = w->start_frame;
    if (!back) return;
    w->flag |= AETW_FLAG_REACHED;
    if (loop) {
      take_loop_markers(w);
      w->frame = w->end_frame;
    } else {
      w->flag |= AETW_FLAG_FINISHED;
    }
  }
}

void AetHandle::disp() {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE) || !w->comp || !w->aetnode) return;
  if (std::fabs(w->opacity) < kTiny) return;
  if (std::fabs(w->scale.x) < kTiny && std::fabs(w->scale.y) < kTiny && std::fabs(w->scale.z) < kTiny) return;
  TrackMatteInfo& tm = w->track_matte_info;
  tm.stat = 0;
  tm.count = 0;
  tm.blend = false;
  prj_push_matrix();
  float sx = w->scale.x, sy = w->scale.y, sz = w->scale.z, r = 1.0f;
  if (w->flag & AETW_FLAG_MIRROR_H) sx = -sx, r = -r;
  if (w->flag & AETW_FLAG_MIRROR_V) sy = -sy, r = -r;
  float pvx, pvy;
  if (w->flag & AETW_FLAG_PIVOT_CENTER)
    pvx = w->width / 2.0f, pvy = w->height / 2.0f;
  else if (w->flag & AETW_FLAG_PIVOT_BOTTOM)
    pvx = w->width / 2.0f, pvy = float(w->height);
  else
    pvx = w->center.x, pvy = w->center.y;
  prj_unit_matrix();
  prj_translate(w->trans);
  prj_rotate_z(r * w->rot.z);
  prj_rotate_y(w->rot.y);
  prj_rotate_x(w->rot.x);
  prj_scale(sx, sy, sz);
  prj_translate(-pvx, -pvy, -w->center.z);
  if (const AET_Camera* cam = aet_sceneCamera(w->scene)) {
    float ex = AET_fcvEval(&cam->eyeX, w->frame) - w->width / 2.0f;
    float ey = AET_fcvEval(&cam->eyeY, w->frame) - w->height / 2.0f;
    float ez = AET_fcvEval(&cam->eyeZ, w->frame);
    prj_translate(-ex, -ey, -ez);
  }
  AetNode* start = w->layer ? node_of(w, w->layer) : &w->aetnode[0];
  Display d{w, tm};
  if (start) d.process(start, w->frame, w->opacity);
  prj_pop_matrix();
}

int AetHandle::stop() {
  AETW* w = get();
  if (!w) return 0;
  w->flag |= AETW_FLAG_STOPPED;
  return 1;
}

int AetHandle::play() {
  AETW* w = get();
  if (!w) return 0;
  w->flag &= ~AETW_FLAG_STOPPED;
  return 1;
}

const AET_Layer* AetHandle::find_layer(const char* name) const {
  AETW* w = get();
  return w ? aet_compFindLayer(w->comp, name) : nullptr;
}

const AET_Marker* AetHandle::find_marker(const char* name) const {
  AETW* w = get();
  if (!w || !w->scene) return nullptr;
  return get_aet_marker(w->index, w->layer, name);
}

int AetHandle::layer(const char* name) {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return 0;
  w->layer = aet_compFindLayer(w->comp, name);
  init_aetw_frame(w);
  return 1;
}

const AET_Layer* AetHandle::layer() const {
  AETW* w = get();
  return w ? w->layer : nullptr;
}

int AetHandle::marker(const char* s_name, const char* e_name) {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return 0;
  if (s_name) w->s_marker = find_marker(s_name);
  if (e_name) w->e_marker = find_marker(e_name);
  w->ns_marker = w->ne_marker = nullptr;
  init_aetw_frame(w);
  return 1;
}

int AetHandle::marker(const char* s_name, const char* e_name, const char* ns_name, const char* ne_name) {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return 0;
  if (s_name) w->s_marker = find_marker(s_name);
  if (e_name) w->e_marker = find_marker(e_name);
  if (ns_name) w->ns_marker = find_marker(ns_name);
  if (ne_name) w->ne_marker = find_marker(ne_name);
  init_aetw_frame(w);
  return 1;
}

const AET_Marker* AetHandle::s_marker() const {
  AETW* w = get();
  return (w && (w->flag & AETW_FLAG_ACTIVE)) ? w->s_marker : nullptr;
}

const AET_Marker* AetHandle::e_marker() const {
  AETW* w = get();
  return (w && (w->flag & AETW_FLAG_ACTIVE)) ? w->e_marker : nullptr;
}

int AetHandle::clear_s_marker() {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return 0;
  w->s_marker = nullptr;
  return 1;
}

int AetHandle::clear_e_marker() {
  AETW* w = get();
  if (!w || !(w->flag & AETW_FLAG_ACTIVE)) return 0;
  w->e_marker = nullptr;
  return 1;
}

bool AetHandle::is_active() const {
  AETW* w = get();
  return w && w->flag != 0;
}

bool AetHandle::is_finished() const {
  AETW* w = get();
  // A player without a scene has nothing to play: it counts as finished, so
  // that a screen waiting on a missing layout goes on.
  return !w || (w->flag & AETW_FLAG_FINISHED) || !w->scene;
}

void AetHandle::set_frame(float frame) {
  AETW* w = get();
  if (!w) return;
  if (frame < w->start_frame) frame = w->start_frame;
  if (frame > w->end_frame) frame = w->end_frame;
  w->frame = frame;
}

float AetHandle::get_frame() const {
  AETW* w = get();
  return w ? w->frame : 0.0f;
}

void AetHandle::set_opacity(float opacity) {
  AETW* w = get();
  if (w) w->opacity = clamp01(opacity);
}

float AetHandle::get_opacity() const {
  AETW* w = get();
  return w ? w->opacity : 0.0f;
}

void AetHandle::set_loop(bool loop) {
  AETW* w = get();
  if (!w) return;
  if (loop)
    w->flag |= AETW_FLAG_LOOP;
  else
    w->flag &= ~AETW_FLAG_LOOP;
}

void AetHandle::set_fprio(float fprio) {
  AETW* w = get();
  if (w) w->fprio = fprio;
}

void AetHandle::set_trans(Vector3f& trans) {
  AETW* w = get();
  if (w) w->trans = trans;
}

int AetHandle::get_param(AETPARAM* p) const {
  AETW* w = get();
  if (!w || !p) return 0;
  p->aethd = handle;
  p->args.attr = w->flag & AETW_FLAG_UPPER;
  p->args.index = w->index;
  p->args.trans = w->trans;
  p->args.rot = w->rot;
  p->args.center = w->center;
  p->args.scale = w->scale;
  p->args.speed = w->speed;
  p->args.opacity = w->opacity;
  p->args.layer = w->layer;
  p->args.s_marker = w->s_marker;
  p->args.e_marker = w->e_marker;
  p->args.fprio = w->fprio;
  p->frame = w->frame;
  p->start_frame = w->start_frame;
  p->end_frame = w->end_frame;
  p->fps = w->fps;
  return 1;
}

int AetHandle::set_param(AETPARAM* p) {
  AETW* w = get();
  if (!w || !p) return 0;
  w->flag = (w->flag & ~AETW_FLAG_UPPER) | (p->args.attr & AETW_FLAG_UPPER);
  w->trans = p->args.trans;
  w->rot = p->args.rot;
  w->scale = p->args.scale;
  w->center = p->args.center;
  w->speed = p->args.speed;
  w->opacity = p->args.opacity;
  w->fprio = p->args.fprio;
  w->frame = p->frame;
  return 1;
}

// A node flag on one layer (with its descendants when asked) or, for a null
// layer, on every layer of the player.
static void set_layer_bit(AETW* w, const void* layer, u32 bit, bool on, bool descendants) {
  if (!w) return;
  if (!layer) {
    for (int i = 0; i < w->num_of_layer; ++i) set_bit(&w->aetnode[i], bit, on);
  } else if (AetNode* n = node_of(w, layer)) {
    set_bit(n, bit, on);
    if (descendants && n->child) set_bit_tree(n->child, bit, on);
  }
}

void AetHandle::display(const void* layer, bool disp) {
  set_layer_bit(get(), layer, AETN_DISPLAYED, disp, false);
}

void AetHandle::hide(const void* layer, bool on) { set_layer_bit(get(), layer, AETN_HIDDEN, on, false); }

void AetHandle::hide_child(const void* layer, bool on) { set_layer_bit(get(), layer, AETN_HIDDEN, on, true); }

void AetHandle::set_display(bool disp, const char* name) {
  AETW* w = get();
  if (!w || !name) return;
  for (int i = 0; i < w->num_of_layer; ++i) {
    const char* ln = aet_getLayerName(w->aetnode[i].layer);
    if (ln && std::strcmp(ln, name) == 0) {
      set_bit(&w->aetnode[i], AETN_DISPLAYED, disp);
      return;
    }
  }
}

void AetHandle::independent(const void* layer, bool on, float frame) {
  AETW* w = get();
  if (!w) return;
  if (AetNode* n = node_of(w, layer)) {
    set_bit(n, AETN_INDEPENDENT, on);
    n->time = frame;
  }
}

void AetHandle::tmat_blend(const void* layer, bool on) {
  AETW* w = get();
  if (!w) return;
  if (AetNode* n = node_of(w, layer)) set_bit(n, AETN_TMAT_BLEND, on);
}

int AetHandle::tmat_count() const {
  AETW* w = get();
  return w ? w->track_matte_info.count : 0;
}

int setup_aetblock(AetBlock* blk, AetBlockData* data) {
  if (!blk || !data) return 0;
  AetArgs a;
  a.index = data->aetname;
  a.fprio = 3.0f;
  if (data->attr & 0x4) a.fprio = 0.0f;
  if (data->attr & 0x8) a.fprio = 5.0f;
  if (data->attr & 0x10) a.fprio = 6.0f;
  if (data->attr & 0x20) a.fprio = 7.0f;
  blk->aeth.set(&a);
  if (data->layer) blk->aeth.layer(data->layer);
  bool loop = data->n_marker.s || data->n_marker.e;
  bool range = data->marker.s || data->marker.e;
  if (loop && range)
    blk->aeth.marker(data->marker.s, data->marker.e, data->n_marker.s, data->n_marker.e);
  else if (range)
    blk->aeth.marker(data->marker.s, data->marker.e);
  return 1;
}

int get_aet_player_count() { return live; }
