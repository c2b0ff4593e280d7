// Collects 2D sprites, lines and wire rectangles in priority lists held by the shared mgr and
// draws them later through fixed-function OpenGL. Queueing copies the caller's record, crops it to
// its sprite, scales it to the screen and places its layers right behind it. flush_sprite walks
// the lists from 0 upwards and leaves them filled, so one frame can be flushed in several passes
// until reset_sprite empties them. Sprite ids are resolved at drawing time through
// reference-counted sets, whose file tables are checked once on loading and then read in place.
// init_sprite has to run first, as it loads the shared sets and fetches the two composite targets.
#define GL_GLEXT_PROTOTYPES 1
#include "render/sprite.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dataimage.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/namedb.h"
#include "core/pause.h"
#include "core/screen.h"
#include "render/aetctrl.h"
#include "render/graphics.h"
#include "render/ogl_util.h"
#include "render/print.h"

namespace {

// Indexed by set id, so the order must follow SPRSET_INDEX.
const char* const kSprsetFile[SPRSET_MAX] = {
    "spr_viewer.bin", "spr_test.bin", "spr_common.bin", "spr_font.bin",    "spr_title.bin",
    "spr_select.bin", "spr_wait.bin", "spr_effect.bin", "spr_ranking.bin", "spr_advertise.bin",
};

// One sprite set and the buffers it owns; release_set_data gives all of them back. The reference
// count is kept apart from valid: a set whose load failed still holds a reference.
struct SPRSET {
  i32 flag;
  i32 id;
  u8* header;  // the whole file
  size_t size;
  u8* texdata;  // the texture part read on its own
  TEXTURE** textures;
  i32 tex_count;  // handles in textures
  i32 reference;
  bool valid;  // the file was read and passed the checks
  SpriteHeader hd;
};

// The state behind every function here. In a priority list the layers of a sprite stand directly
// after it, and relink and the flush depend on that order.
struct SprMgr {
  SPRSET sprset[SPRSET_MAX];
  std::vector<SpriteBuffer> prio_root[SPR_PRIO_MAX];
  // Sprites, lines and rectangles queued since the last reset; layers are left out.
  i32 count;
  DBPTR database;
  // Multiplied by each set_common_alpha call and put back to 1 by reset_sprite outside a pause.
  float common_alpha;
  float common_alpha_req;
  float common_offset;
  RenderTextureP target[2];
  TEXTURE target_tex[2];  // the targets' textures as sprites take them
};
SprMgr mgr;

constexpr float kTiny = 0.00001f;
constexpr u32 kPivots = M_SPR_ATTR_CTR_LT | M_SPR_ATTR_CTR_CT | M_SPR_ATTR_CTR_RT | M_SPR_ATTR_CTR_LC |
                        M_SPR_ATTR_CTR_CC | M_SPR_ATTR_CTR_RC | M_SPR_ATTR_CTR_LB | M_SPR_ATTR_CTR_CB |
                        M_SPR_ATTR_CTR_RB;

// The negated test also sends NaN to list 0. Large values are caught before the cast, which is
// undefined for a float that does not fit an int. Fractions are cut off: 3.9 goes to list 3.
int clamp_prio(float f) {
  if (!(f >= 0.0f)) return 0;
  if (f >= 15.0f) return 15;
  return int(f);
}

// Bits 16 to 23 hold the set and the low 16 bits the entry: 0x20350 is entry 0x350 (848) of set 2.
u32 set_of(u32 id) { return (id >> 16) & 0xFF; }
// Texture handles carry a bit in the top four, as load_sprset builds them: 0x80020003 is texture 3
// of set 2, while 0x20003 is sprite 3 of that set.
bool is_texture_id(u32 id) { return (id & 0xF0000000u) != 0; }

// The loaded set an id names, or null.
SPRSET* set_for(u32 setid) {
  // Callers cast signed ids to u32, so a negative one becomes huge and is refused here as well.
  if (setid >= SPRSET_MAX) return nullptr;
  SPRSET* s = &mgr.sprset[setid];
  return s->valid ? s : nullptr;
}

prj::DataImage image_of(const SPRSET* s) { return prj::DataImage(s->header, s->size); }

// The result points into the set's file data and is good only while the set stays loaded. The
// table's bounds were checked on loading, so only the index is tested here.
const SprInfo* info_of(u32 id) {
  if (is_texture_id(id)) return nullptr;
  SPRSET* s = set_for(set_of(id));
  u32 idx = id & 0xFFFF;
  if (!s || idx >= u32(s->hd.num_of_sprite)) return nullptr;
  return image_of(s).array<SprInfo>(s->hd.sprinfo, u32(s->hd.num_of_sprite)) + idx;
}

// The table holds one 4-byte file offset per entry, so entry 3 is read at table + 12. The sum is
// made in 64 bits so that it cannot wrap round.
const char* name_at(const SPRSET* s, u32 table, u32 count, u32 idx) {
  if (idx >= count) return nullptr;
  prj::DataImage img = image_of(s);
  u32 off = 0;
  if (!img.read(u64(table) + u64(idx) * 4, &off)) return nullptr;
  return img.cstr(off);
}

// Every table of a sprite set file must lie inside it, and every name be
// terminated inside it.
bool check_sprset(const prj::DataImage& img, SpriteHeader* hd) {
  if (!img.read(0, hd)) return false;
  // Must come before the casts to u32, which would turn a negative count into a huge one.
  if (hd->num_of_texture < 0 || hd->num_of_sprite < 0) return false;
  // An offset equal to the file size is refused too, so load_sprset has at least one byte of
  // texture data left.
  if (hd->texofs < 0 || u64(hd->texofs) >= img.size()) return false;
  u32 ns = u32(hd->num_of_sprite), nt = u32(hd->num_of_texture);
  if (!img.check(hd->sprinfo, ns, sizeof(SprInfo), 4)) return false;
  if (!img.check(hd->sprdata, ns, sizeof(SprData), 4)) return false;
  if (!img.check(hd->texname, nt, 4) || !img.check(hd->sprname, ns, 4)) return false;
  // The offset tables themselves are known to fit by now; this follows each offset to its string.
  for (u32 i = 0; i < nt; ++i) {
    u32 off = 0;
    if (!img.read(u64(hd->texname) + i * 4u, &off) || !img.cstr(off)) return false;
  }
  for (u32 i = 0; i < ns; ++i) {
    u32 off = 0;
    if (!img.read(u64(hd->sprname) + i * 4u, &off) || !img.cstr(off)) return false;
  }
  return true;
}

// Works on an empty or half-loaded set, since null pointers are skipped and each one is cleared
// afterwards. The reference count is left alone: its callers manage it.
void release_set_data(SPRSET* s) {
  if (s->textures) free_textures(s->textures);
  if (s->texdata) free_file(s->texdata);
  if (s->header) free_file(s->header);
  s->textures = nullptr;
  s->texdata = nullptr;
  s->header = nullptr;
  s->size = 0;
  s->tex_count = 0;
  s->valid = false;
  std::memset(&s->hd, 0, sizeof s->hd);
}

// --- queue -------------------------------------------------------------------

// 2D is queued in the 2D frame's units (core/screen): this is the one place
// where it is scaled to the screen. A placement matrix (a layout's) is scaled
// as trans and scale are: its position about the screen's origin, its size
// about the sprite's own place.
void calc_screen_mode_correction(SprArgs* a) {
  // NOTCORRECT is two bits, so the whole mask is compared: with only one of them set, the other
  // half of the correction still has to run.
  if ((a->attr & M_SPR_ATTR_NOTCORRECT) == M_SPR_ATTR_NOTCORRECT) return;
  if (!is_screen_mode_correction()) return;
  Vector2f s;
  get_screen_scale(&s);
  Matrix4f& m = a->mat;
  const bool matrix = (a->attr & M_SPR_ATTR_MATRIX) != 0;
  if (!(a->attr & M_SPR_ATTR_NOTCORRECT_P)) {
    a->trans.x *= s.x;
    a->trans.y *= s.y;
    if (matrix) m.m03 *= s.x, m.m13 *= s.y;
  }
  if (!(a->attr & M_SPR_ATTR_NOTCORRECT_S)) {
    a->scale.x *= s.x;
    a->scale.y *= s.y;
    if (matrix) {
      // Scaling the first two rows stretches the result along the screen's axes, even for a
      // rotated matrix. The position column is left out, because the branch above handles it under
      // its own flag.
      m.m00 *= s.x, m.m01 *= s.x, m.m02 *= s.x;
      m.m10 *= s.y, m.m11 *= s.y, m.m12 *= s.y;
    }
  }
}

// The common way into the queue for sprites. It works on a copy, so the caller may change and
// reuse its record as soon as this returns.
void put_sprite_internal(const SprArgs* args) {
  if (!args) return;
  SprArgs a = *args;
  // Out-of-range priorities are clamped on every road.
  int list = clamp_prio(a.fprio);
  // An invisible sprite bound for a composite target is kept: draw_sprite skips it, but reaching
  // it in the flush can still switch to that target and clear it.
  if (a.target == 0 && (a.color >> 24) == 0) return;
  // Cropping replaces rect with the sprite's own rectangle, so a caller with a rectangle of its
  // own must have set CROPPED.
  if (!(a.attr & M_SPR_ATTR_CROPPED)) clip_sprargs(&a, i32(a.id));
  calc_screen_mode_correction(&a);
  // Only an exact 0 marks the background. A priority of 0.5 or -1 lands in list 0 too, but is
  // drawn with the ordinary entries.
  if (a.fprio == 0.0f) a.attr |= M_SPR_ATTR_BACKGROUND;
  // The caller's layer records may be gone by the flush, so the pointer is dropped and relink
  // makes a new one to the queued copies.
  a.next = nullptr;
  std::vector<SpriteBuffer>& q = mgr.prio_root[list];
  q.push_back(SpriteBuffer{a, SPRBUF_SPRITE});
  ++mgr.count;
  int layers = 0;
  // Three layers and the base sprite make four, the size of the parameter array in draw_sprite.
  // Further layers are ignored.
  for (const SprArgs* l = args->next; l && layers < 3; l = l->next, ++layers) {
    SprArgs c = *l;
    if (!(c.attr & M_SPR_ATTR_CROPPED)) clip_sprargs(&c, i32(c.id));
    calc_screen_mode_correction(&c);
    c.next = nullptr;
    q.push_back(SpriteBuffer{c, SPRBUF_LAYER});
  }
}

// Points each queued sprite's next at the layers queued right after it (the
// list may have grown, so the links are made when they are read).
void relink(std::vector<SpriteBuffer>& q) {
  for (size_t i = 0; i < q.size(); ++i) {
    // A sprite with two layers followed by another sprite becomes sprite, layer, layer, null. The
    // pointers hold only until the list grows again.
    q[i].args.next = (i + 1 < q.size() && q[i + 1].kind == SPRBUF_LAYER) ? &q[i + 1].args : nullptr;
  }
}

// --- drawing -----------------------------------------------------------------

const GLenum kBlend[10][4] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_DST_COLOR, GL_ONE, GL_DST_COLOR},
    {GL_ZERO, GL_SRC_ALPHA, GL_ONE, GL_ZERO},
    {GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ZERO, GL_ONE},
    {GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ZERO, GL_ONE, GL_ONE, GL_ZERO},
    {GL_ONE, GL_ZERO, GL_ONE, GL_ONE},
};

void set_blend(int blend) {
  // The columns of kBlend are source and destination factor for colour, then the same for alpha. A
  // mode outside the table is drawn as mode 0.
  if (blend < 0 || blend > 9) blend = 0;
  glBlendFuncSeparate(kBlend[blend][0], kBlend[blend][1], kBlend[blend][2], kBlend[blend][3]);
}

// Color is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 is red at alpha
// 128.
void gl_color(Color c) { glColor4ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), GLubyte(c >> 24)); }

// A texture set in the record wins over the id. Empty sizes are refused here, which lets
// calc_sprite_texture_param divide by width and height without a test.
TEXTURE* texture_of(const SprArgs* a) {
  TEXTURE* t = a->texture ? a->texture : get_sprite_texture(a->id);
  if (!t || !is_texture_available(t) || t->width <= 0 || t->height <= 0) return nullptr;
  if (t->target != GL_TEXTURE_2D && t->target != GL_TEXTURE_RECTANGLE_ARB) return nullptr;
  return t;
}

// The source rectangle with its defaults (all-zero edges mean the texture's).
Rectf source_rect(const SprArgs* a, const TEXTURE* t) {
  Rectf r = a->rect;
  // Each axis takes its default separately: edges left 0, top 0, right 0, bottom 32 on a 64 x 64
  // texture give a source 64 wide and 32 high.
  if (r.left == 0 && r.right == 0) r.right = t->width;
  if (r.top == 0 && r.bottom == 0) r.bottom = t->height;
  return r;
}

// The placement matrix of one layer and its source size.
void placement(const SprArgs* a, const TEXTURE* t, Matrix4f* m, float* wo, float* ho) {
  Rectf r = source_rect(a, t);
  float w = r.right - r.left, h = r.bottom - r.top;
  float e, d;
  u32 at = u32(a->attr);
  // The pivot e, d is measured in source texels from the rectangle's top-left corner: CTR_CC on a
  // 64 x 32 source gives 32, 16. If several pivot bits are set, the first one tested wins; with
  // none, center is used.
  if (at & M_SPR_ATTR_CTR_LT)
    e = 0, d = 0;
  else if (at & M_SPR_ATTR_CTR_CC)
    e = w / 2, d = h / 2;
  else if (at & M_SPR_ATTR_CTR_RT)
    e = w, d = 0;
  else if (at & M_SPR_ATTR_CTR_LB)
    e = 0, d = h;
  else if (at & M_SPR_ATTR_CTR_RB)
    e = w, d = h;
  else if (at & M_SPR_ATTR_CTR_LC)
    e = 0, d = h / 2;
  else if (at & M_SPR_ATTR_CTR_RC)
    e = w, d = h / 2;
  else if (at & M_SPR_ATTR_CTR_CB)
    e = w / 2, d = h;
  else if (at & M_SPR_ATTR_CTR_CT)
    e = w / 2, d = 0;
  else
    e = a->center.x, d = a->center.y;
  float sx = a->scale.x, sy = a->scale.y, sz = a->scale.z;
  // With SCALESIZE the scale is the wanted size: 640 for a source 64 wide becomes a factor of 10.
  // An empty source keeps the plain scale, which avoids dividing by zero.
  if ((at & M_SPR_ATTR_SCALESIZE_X) && w != 0) sx = a->scale.x / w;
  if ((at & M_SPR_ATTR_SCALESIZE_Y) && h != 0) sy = a->scale.y / h;
  // A given matrix replaces position, rotation, scale and pivot together.
  if (at & M_SPR_ATTR_MATRIX) {
    *m = a->mat;
  } else {
    // The pivot is in source texels, so its shift stands last, inside the scale: the sprite is
    // moved to its pivot, scaled, rotated and then put at trans.
    m->setIdentity();
    m->mul_translate(a->trans);
    m->mul_rotate_x(a->rot.x);
    m->mul_rotate_y(a->rot.y);
    m->mul_rotate_z(a->rot.z);
    m->mul_scale(sx, sy, sz);
    m->mul_translate(-e, -d, -a->center.z);
  }
  *wo = w;
  *ho = h;
}

// Corners run left top, right top, right bottom, left bottom, the order of TexCoord. Slant moves
// the top edge right and the bottom edge left: at 45 degrees and a height of 32, by 16 each. Shear
// moves the left edge up and the right edge down in the same way.
void corners(const SprArgs* a, float w, float h, const Matrix4f& m, Vector3f* vtx) {
  float f = std::fabs(a->slant) < kTiny ? 0.0f : std::tan(a->slant) * h / 2;
  float g = std::fabs(a->shear) < kTiny ? 0.0f : std::tan(a->shear) * w / 2;
  Point3f p[4] = {Point3f(f, -g, 0), Point3f(w + f, g, 0), Point3f(w - f, h + g, 0), Point3f(-f, h - g, 0)};
  for (int i = 0; i < 4; ++i) {
    m.transform(p[i], &p[i]);
    vtx[i] = Vector3f(p[i]);
  }
}

// Lines and rectangles reuse the sprite record: trans is the line's start or the rectangle's
// centre. No blend is set here, so these entries rely on draw_sprite leaving mode 0 behind.
void draw_line_entry(const SprArgs& a, bool wire) {
  if ((a.color >> 24) == 0) return;
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  gl_color(a.color);
  glPushMatrix();
  glTranslatef(a.trans.x, a.trans.y, a.trans.z);
  glRotatef(a.rot.z * 57.29578f, 0, 0, 1);
  if (!wire) {
    // scale.x is the length and scale.y the thickness. The quad starts at the origin and lies half
    // above and half below the axis, so the rotation turns it about its start.
    float l = a.scale.x, w = a.scale.y;
    glBegin(GL_QUADS);
    glVertex2f(0, -w / 2);
    glVertex2f(l, -w / 2);
    glVertex2f(l, w / 2);
    glVertex2f(0, w / 2);
    glEnd();
  } else {
    // OpenGL rejects a line width of zero or less, so 1 stands in for it.
    glLineWidth(a.scale.x > 0 ? a.scale.x : 1.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(a.rect.left, a.rect.top);
    glVertex2f(a.rect.right, a.rect.top);
    glVertex2f(a.rect.right, a.rect.bottom);
    glVertex2f(a.rect.left, a.rect.bottom);
    glEnd();
    glLineWidth(1.0f);
  }
  glPopMatrix();
}

RenderTextureP composite(int target) { return mgr.target[target == 2 ? 1 : 0]; }

}  // namespace

bool check_sprset_image(const void* data, size_t size) {
  SpriteHeader hd;
  return data && check_sprset(prj::DataImage(data, size), &hd);
}

// --- argument records --------------------------------------------------------

SprArgs::SprArgs() { init_sprargs(this); }
void SprArgs::init() { init_sprargs(this); }

SprArgs* init_sprargs(SprArgs* a) {
  if (!a) return nullptr;
  a->flag = 0;
  a->id = 0;
  a->center = Vector3f();
  a->trans = Vector3f();
  a->rect = Rectf{0, 0, 0, 0};
  a->rot = Vector3f();
  a->mat = Matrix4f();
  a->attr = 0;
  a->slant = 0;
  a->shear = 0;
  a->color = 0xFFFFFFFFu;
  a->scale = Vector3f(1, 1, 0);
  a->fprio = SPR_PRIO_DEFAULT_F;
  a->blend = 0;
  a->texture = nullptr;
  a->target = 0;
  a->next = nullptr;
  return a;
}

// Leaves rect and flag untouched when the id does not resolve, so source_rect can still fall back
// to the whole texture.
void clip_sprargs(SprArgs* a, i32 id) {
  if (!a) return;
  u32 uid = u32(id);
  SPRSET* s = set_for(set_of(uid));
  if (!s) return;
  u32 idx = uid & 0xFFFF;
  if (is_texture_id(uid)) {
    // The set's header and its texture data each carry a count, and the index has to be below
    // both.
    if (idx >= u32(s->hd.num_of_texture) || idx >= u32(s->tex_count) || !s->textures[idx]) return;
    TEXTURE* t = s->textures[idx];
    a->rect = Rectf{0, 0, float(t->width), float(t->height)};
  } else {
    const SprInfo* in = info_of(uid);
    if (!in) return;
    // Position and size are cut to whole texels separately: px 10.6 with width 20.7 gives 10 to
    // 30, not 31.
    float l = std::trunc(in->px), t = std::trunc(in->py);
    a->rect = Rectf{l, t, l + std::trunc(in->width), t + std::trunc(in->height)};
  }
  a->attr |= i32(M_SPR_ATTR_CROPPED);
}

// Hangs args on the end of the chain, or returns false when root already has three layers. Only
// the pointer is kept, so args must live until the sprite is queued.
bool multi_sprargs(SprArgs* root, SprArgs* args) {
  if (!root || !args) return false;
  SprArgs* p = root;
  for (int n = 0; n < 3; ++n) {
    if (!p->next) {
      p->next = args;
      return true;
    }
    p = p->next;
  }
  return false;
}

bool set_sprargs_texture(SprArgs* a, TEXTURE* t) {
  if (!a || !t) return false;
  a->texture = t;
  a->rect = Rectf{0, 0, float(t->width), float(t->height)};
  // Marks the rectangle as final; otherwise queueing would crop again by the record's id.
  a->attr |= i32(M_SPR_ATTR_CROPPED);
  // LINEAR makes calc_sprite_texture_param give coordinates in texels instead of 0 to 1.
  if (t->target == 0x84F5) a->attr |= i32(M_SPR_ATTR_LINEAR);
  return true;
}

void set_sprargs_full_screen(SprArgs* a) {
  if (!a) return;
  // Rotation, slant, shear and the matrix flag are kept, so a record that uses them will not
  // simply cover the frame.
  a->attr = (a->attr & ~i32(kPivots)) | i32(M_SPR_ATTR_CTR_LT | M_SPR_ATTR_SCALESIZE);
  a->trans = Vector3f();
  a->scale = Vector3f(get_2d_frame_width(), get_2d_frame_height(), 0);
}

// --- life cycle --------------------------------------------------------------

void init_sprite() {
  init_print_output();
  for (int i = 0; i < SPRSET_MAX; ++i) {
    // Lets init_sprite run again: data from an earlier run is released before its pointers are
    // wiped. The reference is wiped too, or load_sprset would only raise the count and read
    // nothing.
    release_set_data(&mgr.sprset[i]);
    mgr.sprset[i] = SPRSET{};
    mgr.sprset[i].id = i;
  }
  for (auto& q : mgr.prio_root) {
    q.clear();
    q.reserve(64);
  }
  mgr.count = 0;
  load_sprset(SPR_COMMON);
  load_sprset(SPR_FONT);
  load_sprset(SPR_EFFECT);
  if (mgr.database) prj_dest_database(mgr.database);
  mgr.database = prj_init_database("rom/sprdb.bin");
  mgr.common_alpha = mgr.common_alpha_req = 1.0f;
  mgr.common_offset = 0;
  init_aetctrl();
  mgr.target[0] = ogl_get_static_render_texture(STREND_TEXTURE_COMP_SPRITE0);
  mgr.target[1] = ogl_get_static_render_texture(STREND_TEXTURE_COMP_SPRITE1);
  for (RenderTextureP t : mgr.target) {
    // The pop below must match a push that succeeded, so a target that is absent or cannot be made
    // current is passed over.
    if (!t || !ogl_push_render_target(t)) continue;
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    ogl_pop_render_target();
  }
}

// Gives back only the three references init_sprite took. Sets loaded by others stay until their
// own free_sprset.
void dest_sprite() {
  for (auto& q : mgr.prio_root) q.clear();
  mgr.count = 0;
  if (mgr.database) prj_dest_database(mgr.database);
  mgr.database = nullptr;
  dest_aetctrl();
  free_sprset(SPR_COMMON);
  free_sprset(SPR_FONT);
  free_sprset(SPR_EFFECT);
}

// Starts a new round of queueing. During a pause the common alpha is kept as it stands.
void reset_sprite() {
  for (auto& q : mgr.prio_root) q.clear();
  mgr.count = 0;
  if (!is_pause()) mgr.common_alpha = 1.0f;
}

// --- queueing ----------------------------------------------------------------

void put_sprite(SprArgs* args, float fprio) {
  if (!args) return;
  // The whole number is written back to the caller's record. 0.7 becomes 0 here and so counts as
  // background, which it does not through the overload without a priority.
  args->fprio = float(clamp_prio(fprio));
  put_sprite_internal(args);
}

void put_sprite(SprArgs* args) { put_sprite_internal(args); }

void Sprite::put() { put_sprite_internal(&m_args); }
void Sprite::put(SprArgs& args) { put_sprite_internal(&args); }
void Sprite::put(SprArgs* args) {
  if (args) put_sprite_internal(args);
}

Vector2f get_sprite_correction_scale() {
  Vector2f s(1, 1);
  if (is_screen_mode_correction()) get_screen_scale(&s);
  return s;
}

// Lines and wire rectangles are placed in the 2D frame as sprites are; their
// corners are scaled to the screen here, the width across the line.
void put_sprite_line(Vector2f* p1, Vector2f* p2, float width, Color color, float fprio) {
  if (!p1 || !p2 || std::fabs(width) < kTiny) return;
  SprArgs a;
  const Vector2f k = get_sprite_correction_scale();
  float dx = p2->x - p1->x, dy = p2->y - p1->y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Thickness is scaled by how much the screen stretches the direction across the line. With a
  // scale of 2 by 1.5, a horizontal line of width 4 becomes 6 and a vertical one 8. This needs dx
  // and dy unscaled, so it comes before they are multiplied; a line of no length skips the
  // division.
  if (len > 0) width *= std::sqrt(dy * dy * k.x * k.x + dx * dx * k.y * k.y) / len;
  dx *= k.x, dy *= k.y;
  a.trans = Vector3f(p1->x * k.x, p1->y * k.y, 0);
  a.scale = Vector3f(std::sqrt(dx * dx + dy * dy), width, 0);
  a.rot.z = std::atan2(dy, dx);
  // These are the CTR_LC and SCALESIZE bits, matching a line laid out from the middle of its left
  // end. BACKGROUND is not among them, so a line at priority 0 is drawn with the ordinary entries.
  a.attr |= 0x1820;
  a.color = color;
  a.fprio = fprio;
  mgr.prio_root[clamp_prio(fprio)].push_back(SpriteBuffer{a, SPRBUF_LINE});
  ++mgr.count;
}

void put_sprite_wrect(Vector2f* p, Vector2f* v, float width, float angle, Color color, float fprio) {
  if (!p || !v || std::fabs(width) < kTiny || std::fabs(v->x) < kTiny || std::fabs(v->y) < kTiny) return;
  SprArgs a;
  const Vector2f k = get_sprite_correction_scale();
  // The rectangle is stored about its centre so that angle turns it in place: corner 100, 50 and
  // size 40 x 20 at scale 1 give centre 120, 60 and edges at 20 and 10 either side.
  const float hx = v->x * k.x / 2, hy = v->y * k.y / 2;
  // One line width serves all four sides, so the smaller of the two scales is taken.
  width *= std::min(k.x, k.y);
  a.trans = Vector3f(p->x * k.x + hx, p->y * k.y + hy, 0);
  a.rect = Rectf{-hx, -hy, hx, hy};
  a.scale = Vector3f(width, width, 0);
  a.rot.z = angle;
  a.attr |= 0x1840;
  a.color = color;
  a.fprio = fprio;
  mgr.prio_root[clamp_prio(fprio)].push_back(SpriteBuffer{a, SPRBUF_WRECT});
  ++mgr.count;
}

// Draws a number digit by digit, with tbl giving the sprite ids of 0 to 9. The caller's record is
// used as scratch and keeps the last digit's id and x. A given fmt must suit a single int.
void put_spr_num(SprArgs* args, i32 n, const char* fmt, i32 feed, const u32* tbl) {
  if (!args || !tbl) return;
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt ? fmt : "%d", n);
  const char* s = buf;
  int len = int(std::strlen(buf));
  float x = args->trans.x;
  // A leading character of value 2 asks for centring and is not drawn itself: with 123 and a feed
  // of 10 the start moves left by 15.
  if (len > 0 && s[0] == 2) {
    ++s;
    --len;
    x -= float((len * std::abs(feed)) / 2);
  }
  for (int k = 0; k < len; ++k) {
    // With a negative feed the text is taken from its last character while x moves left, so the
    // number ends at the given position.
    unsigned char c = static_cast<unsigned char>(feed > 0 ? s[k] : s[len - 1 - k]);
    // Unprintable characters take no room, while printable ones that are not digits, such as a
    // space or a minus sign, advance x without being drawn.
    if (!std::isprint(c)) continue;
    if (c >= '0' && c <= '9') {
      args->id = tbl[c - '0'];
      args->trans.x = x;
      put_sprite_internal(args);
    }
    x += float(feed);
  }
}

// The bars span the 2D frame, which the queue scales to the screen.
void put_spr_vistaframe(float ratio, Color color) {
  float w = get_2d_frame_width(), h = get_2d_frame_height();
  // Height of one bar when the picture between them is 1.85 to 1: a 640 x 480 frame at ratio 1
  // gives (480 - 345.9) / 2, about 67. A ratio from 0 to 1 slides the bars in.
  float d = (h - w / 1.85f) * 0.5f * ratio;
  SprArgs a;
  a.id = SPRID_FILL;
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  a.scale = Vector3f(w, d, 0);
  a.color = color;
  a.fprio = 9.0f;
  a.trans = Vector3f(0, 0, 0);
  put_sprite_internal(&a);
  a.trans = Vector3f(0, h - d, 0);
  put_sprite_internal(&a);
}

void put_spr_filter(Color color, float fprio) {
  SprArgs a;
  a.id = SPRID_FILL;
  set_sprargs_full_screen(&a);
  a.color = color;
  a.fprio = fprio;
  put_sprite_internal(&a);
}

void put_spr_loading(int count, float fprio) {
  // Moves on every 5 counts and starts over every 60, so it stays within 0 to 11 for counts from 0
  // up: 67 gives 13 - 12 = 1.
  int step = count / 5 - (count / 60) * 12;
  SprArgs a;
  a.id = SPRID_FILL;
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  a.trans = Vector3f(320, 440, 0);
  // A pivot left of the bar's own edge keeps the bar off the turning point, so the twelve bars
  // stand as spokes around trans.
  a.center = Vector3f(-6, 4, 0);
  a.scale = Vector3f(8, 2, 0);
  a.fprio = float(clamp_prio(fprio));
  for (int k = 0; k < 12; ++k) {
    // Each bar is darker than the one before: white, then 0xD7D7D7, down to 0x0F0F0F for k = 6.
    // From k = 7 on the value is negative and held at black.
    int c = 0xFFFFFF - k * 0x282828;
    if (c < 0) c = 0;
    a.rot.z = float(step - k) * float(M_PI / 6.0);
    a.color = (0x80u << 24) | u32(c);
    put_sprite_internal(&a);
  }
}

// --- drawing -----------------------------------------------------------------

bool calc_sprite_vertex(SprArgs* args, Vector3f* vtx, Matrix4f* mat) {
  // vtx and mat may each be null when not wanted; on false neither is written.
  if (!args) return false;
  TEXTURE* t = texture_of(args);
  if (!t) return false;
  Matrix4f m;
  float w, h;
  placement(args, t, &m, &w, &h);
  if (vtx) corners(args, w, h, m, vtx);
  if (mat) *mat = m;
  return true;
}

// Fills one entry per drawable layer and returns their number. param needs room for four. Flips
// and the coordinate unit are taken from the base sprite and hold for all its layers.
i32 calc_sprite_texture_param(SprArgs* args, TexParam* param, Vector3f* vtx) {
  if (!args || !param) return 0;
  bool linear = (args->attr & M_SPR_ATTR_LINEAR) != 0;
  bool fh = (args->attr & M_SPR_ATTR_FLIP_H) != 0, fv = (args->attr & M_SPR_ATTR_FLIP_V) != 0;
  int n = 0, depth = 0;
  // depth also counts layers without a drawable texture, while n does not, so param is filled
  // without gaps.
  for (SprArgs* l = args; l && depth < 4; l = l->next, ++depth) {
    TEXTURE* t = texture_of(l);
    if (!t) continue;
    float W = t->width, H = t->height;
    float kw = linear ? 1.0f : 1.0f / W, kh = linear ? 1.0f : 1.0f / H;
    TexParam& p = param[n];
    p.texture = t;
    p.blend = l->blend;
    Rectf r = source_rect(l, t);
    // Only a layer behind the base with blend 3, and with corners given, works out coordinates
    // from its own placement. Others stretch their source rectangle over the base's quad.
    if (depth > 0 && l->blend == 3 && vtx) {
      Matrix4f m;
      float w, h;
      placement(l, t, &m, &w, &h);
      m.invert();
      for (int k = 0; k < 4; ++k) {
        Point3f q(vtx[k].x, vtx[k].y, vtx[k].z);
        m.transform(q, &q);
        p.coord.u[k] = (q.x + l->rect.left) * kw;
        p.coord.v[k] = (H - (q.y + l->rect.top)) * kh;
      }
    } else {
      float ul = r.left * kw, ur = r.right * kw;
      // Rectangles count from the top but v from the bottom: in a texture 64 high, top 16 and
      // bottom 48 give 0.75 and 0.25.
      float vt = (H - r.top) * kh, vb = (H - r.bottom) * kh;
      if (fh) std::swap(ul, ur);
      if (fv) std::swap(vt, vb);
      p.coord.u[0] = ul, p.coord.v[0] = vt;
      p.coord.u[1] = ur, p.coord.v[1] = vt;
      p.coord.u[2] = ur, p.coord.v[2] = vb;
      p.coord.u[3] = ul, p.coord.v[3] = vb;
    }
    ++n;
  }
  return n;
}

// Draws the base and its layers as one quad with one texture unit each. Colour and blend mode come
// from the base record alone.
void draw_sprite(SprArgs* args) {
  if (!args || (args->color >> 24) == 0) return;
  Vector3f vtx[4];
  if (!calc_sprite_vertex(args, vtx, nullptr)) return;
  TexParam tp[4];
  int n = calc_sprite_texture_param(args, tp, vtx);
  if (n <= 0) return;
  gl_color(args->color);
  set_blend(args->blend);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  for (int i = 0; i < n; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    GLenum tg = GLenum(tp[i].texture->target);
    if (tg != GL_TEXTURE_2D) glDisable(GL_TEXTURE_2D);
    glEnable(tg);
    glBindTexture(tg, tp[i].texture->glid);
    // With several textures, one with blend 4 is added to the colour so far instead of multiplied.
    // On its own, a blend 4 sprite leaves the adding to the frame blend.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (n > 1 && tp[i].blend == 4) ? GL_ADD : GL_MODULATE);
  }
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < n; ++i) glMultiTexCoord2f(GL_TEXTURE0 + i, tp[i].coord.u[k], tp[i].coord.v[k]);
    glVertex3f(vtx[k].x, vtx[k].y, vtx[k].z);
  }
  glEnd();
  for (int i = n - 1; i >= 0; --i) {
    GLenum tg = GLenum(tp[i].texture->target);
    glActiveTexture(GL_TEXTURE0 + i);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Unit 0 keeps 2D texturing on for the next sprite; the flush turns it off.
    if (i > 0 || tg != GL_TEXTURE_2D) {
      glBindTexture(tg, 0);
      glDisable(tg);
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glPopMatrix();
  // Mode 0 is the resting state that line entries count on.
  if (args->blend != 0) set_blend(0);
}

void flush_sprite(int mode) {
  GLfloat proj[16];
  // Kept so that sprites drawn into a composite target use the same projection as those on the
  // screen.
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  RenderTextureP noted = ogl_get_render_target();
  RenderTextureP current = noted;
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // Holds only the target cleared last, so going from 1 to 2 and back clears 1 again. Sprites that
  // build up one composite should therefore not be interrupted by the other target.
  int cleared = 0;
  for (auto& q : mgr.prio_root) {
    relink(q);
    for (SpriteBuffer& e : q) {
      // Layers are drawn along with their sprite through its next chain.
      if (e.kind == SPRBUF_LAYER) continue;
      bool bg = (e.args.attr & M_SPR_ATTR_BACKGROUND) != 0;
      if (mode == 1 && !bg) continue;
      if (mode == 0 && bg) continue;
      int target = e.args.target;
      if (target != 0) {
        int tg = target == 2 ? 2 : 1;
        // Clearing obeys the colour mask too, so it is opened before the clear and the caller's
        // mask is put back after the entry.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        RenderTextureP rt = composite(tg);
        if (rt != current) {
          ogl_set_render_target(rt);
          current = rt;
        }
        if (tg != cleared) {
          glMatrixMode(GL_PROJECTION);
          glLoadMatrixf(proj);
          glMatrixMode(GL_MODELVIEW);
          GLfloat cc[4];
          glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
          glClearColor(0, 0, 0, 0);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          glClearColor(cc[0], cc[1], cc[2], cc[3]);
          cleared = tg;
        }
      } else if (current != noted) {
        // An entry without a target belongs to whatever was current when the flush began.
        ogl_set_render_target(noted);
        current = noted;
      }
      switch (e.kind) {
        case SPRBUF_SPRITE:
          draw_sprite(&e.args);
          break;
        case SPRBUF_LINE:
          draw_line_entry(e.args, false);
          break;
        case SPRBUF_WRECT:
          draw_line_entry(e.args, true);
          break;
        default:
          break;
      }
      if (target != 0) glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
  }
  if (current != noted) ogl_set_render_target(noted);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  ogl_error_trace("src/sprite", 393);
}

// --- sets --------------------------------------------------------------------

void load_sprset(i32 setid) {
  if (setid < 0 || setid >= SPRSET_MAX) return;
  SPRSET* s = &mgr.sprset[setid];
  // A failed load also left a reference of 1, so the file is not tried again until free_sprset
  // brings the count to 0.
  if (s->reference > 0) {
    ++s->reference;
    return;
  }
  s->reference = 1;
  char path[64];
  std::snprintf(path, sizeof path, "rom/%s", kSprsetFile[setid]);
  SpriteHeader probe;
  // A small read first: if the header cannot be read, the load ends before the whole file is asked
  // for.
  if (!read_file_block(path, &probe, sizeof probe, 0)) return;
  s->header = static_cast<u8*>(read_file(path));
  if (!s->header) return;
  // Has to be taken before the texture part is read below, since it tells the size of the latest
  // read.
  s->size = get_last_file_size();
  prj::DataImage img = image_of(s);
  if (!check_sprset(img, &s->hd)) {
    std::fprintf(stderr, "sprite: %s is malformed\n", path);
    release_set_data(s);
    return;
  }
  size_t tex_size = s->size - size_t(s->hd.texofs);
  s->texdata = static_cast<u8*>(read_file_block(path, nullptr, 0, size_t(s->hd.texofs)));
  // If the separate read failed, the same bytes are used from the whole file already in memory.
  const u8* tex = s->texdata ? s->texdata : s->header + s->hd.texofs;
  std::vector<u32> ids(size_t(s->hd.num_of_texture));
  // Texture 5 of set 3 gets the handle 0x80030005, which get_sprite_texture takes apart again.
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = 0x80000000u | (u32(setid) << 16) | u32(i);
  if (load_textures(tex, tex_size, &s->textures, ids.data(), ids.size())) {
    u32 count = 0;
    std::memcpy(&count, tex + 4, 4);
    // Handles have 16 bits for the index, so a larger count could not be addressed.
    s->tex_count = i32(count > 0xFFFF ? 0xFFFF : count);
  }
  // Set even when the textures did not load: names and sizes can then still be looked up, while
  // get_sprite_texture gives null because tex_count is 0.
  s->valid = true;
}

// Calls beyond the last reference do nothing. Queued sprites look up their id when drawn, so those
// of a released set are skipped in the flush.
void free_sprset(i32 setid) {
  if (setid < 0 || setid >= SPRSET_MAX) return;
  SPRSET* s = &mgr.sprset[setid];
  if (s->reference <= 0) return;
  if (--s->reference > 0) return;
  s->reference = 0;
  release_set_data(s);
}

bool is_sprset_loaded(i32 setid) { return set_for(u32(setid)) != nullptr; }

i32 get_sprset_reference(i32 setid) {
  if (setid < 0 || setid >= SPRSET_MAX) return 0;
  return mgr.sprset[setid].reference;
}

const SprInfo* get_sprite_sprinfo(i32 id) { return info_of(u32(id)); }

TEXTURE* get_sprite_texture(u32 id) {
  SPRSET* s = set_for(set_of(id));
  if (!s || !s->textures) return nullptr;
  i32 idx;
  if (is_texture_id(id)) {
    idx = i32(id & 0xFFFF);
    if (idx >= s->hd.num_of_texture) return nullptr;
  } else {
    const SprInfo* in = info_of(id);
    if (!in) return nullptr;
    idx = in->texid;
  }
  // texid comes from the file and is not checked on loading, so its range is tested here.
  if (idx < 0 || idx >= s->tex_count) return nullptr;
  return s->textures[idx];
}

i32 get_sprite_width(i32 id) {
  const SprInfo* in = info_of(u32(id));
  return in ? i32(in->width) : 0;
}

i32 get_sprite_height(i32 id) {
  const SprInfo* in = info_of(u32(id));
  return in ? i32(in->height) : 0;
}

i32 get_sprite_texture_width(i32 id) {
  TEXTURE* t = get_sprite_texture(u32(id));
  return t ? t->width : 0;
}

i32 get_sprite_texture_height(i32 id) {
  TEXTURE* t = get_sprite_texture(u32(id));
  return t ? t->height : 0;
}

// The low 16 bits are taken as a texture index whatever the kind of id: 0x20005 gives the name of
// texture 5, not of the texture sprite 5 uses.
const char* get_sprite_texture_name(i32 id) {
  SPRSET* s = set_for(set_of(u32(id)));
  if (!s) return nullptr;
  return name_at(s, s->hd.texname, u32(s->hd.num_of_texture), u32(id) & 0xFFFF);
}

const char* get_sprite_name(i32 id) {
  SPRSET* s = set_for(set_of(u32(id)));
  if (!s) return nullptr;
  return name_at(s, s->hd.sprname, u32(s->hd.num_of_sprite), u32(id) & 0xFFFF);
}

i32 get_sprite_attr(i32 id) {
  SPRSET* s = set_for(set_of(u32(id)));
  u32 idx = u32(id) & 0xFFFF;
  if (!s || idx >= u32(s->hd.num_of_sprite)) return 0;
  return image_of(s).array<SprData>(s->hd.sprdata, u32(s->hd.num_of_sprite))[idx].attr;
}

i32 get_sprset_tex_num(i32 setid) {
  SPRSET* s = set_for(u32(setid));
  return s ? s->hd.num_of_texture : 0;
}

i32 get_sprset_spr_num(i32 setid) {
  SPRSET* s = set_for(u32(setid));
  return s ? s->hd.num_of_sprite : 0;
}

i32 get_sprid(const char* keyname) {
  if (!keyname || !mgr.database) return -1;
  return prj_get_db_value_from_name(mgr.database, keyname, -1);
}

const char* get_sprname(i32 sprid) {
  if (!mgr.database) return nullptr;
  return prj_get_db_name_from_value(mgr.database, sprid);
}

bool set_sprite_database(const char* path) {
  // The old database is closed first, so if the new one does not open, name lookups find nothing.
  if (mgr.database) prj_dest_database(mgr.database);
  mgr.database = path ? prj_init_database(path) : nullptr;
  return mgr.database != nullptr;
}

// Multiplies instead of replacing: two calls with 0.5 leave 0.25.
void set_common_alpha(float alpha) { mgr.common_alpha *= alpha; }
float get_common_alpha() { return mgr.common_alpha; }

Color calc_common_alpha_color(Color color) {
  // Scales only the alpha byte: 0xFF at a common alpha of 0.5 gives 127. The tests below hold it
  // to 0 to 255 and turn NaN into 0. The queue does not apply this itself, so callers pass their
  // colour through here.
  float a = float(color >> 24) / 255.0f * mgr.common_alpha * 255.0f;
  if (!(a > 0)) a = 0;
  if (a > 255) a = 255;
  return (color & 0x00FFFFFFu) | (u32(a) << 24);
}

TEXTURE sprite_texture_of(RenderTextureP t) {
  // t must not be null; the composite lookup below tests its target first.
  TEXTURE tex = t->tex;
  tex.id = -1;
  return tex;
}

// Kept in the manager: a queued sprite holds the address until the flush.
TEXTURE* get_sprite_composite_texture(i32 target) {
  const int i = target <= 1 ? 0 : 1;
  if (!mgr.target[i]) return nullptr;
  // Copied afresh on each call into the same slot, so sprites already queued with that address see
  // the latest values.
  mgr.target_tex[i] = sprite_texture_of(mgr.target[i]);
  return &mgr.target_tex[i];
}

const SpriteBuffer* get_sprite_queue_entry(int prio, int index) {
  if (prio < 0 || prio >= SPR_PRIO_MAX) return nullptr;
  auto& q = mgr.prio_root[prio];
  if (index < 0 || size_t(index) >= q.size()) return nullptr;
  // Makes next usable for the caller. Both the entry and its chain hold only until something is
  // added to this list.
  relink(q);
  return &q[size_t(index)];
}

int get_sprite_queue_size(int prio) {
  if (prio < 0 || prio >= SPR_PRIO_MAX) return 0;
  // Layers are included here, unlike in get_sprite_count.
  return int(mgr.prio_root[prio].size());
}

int get_sprite_count() { return mgr.count; }
