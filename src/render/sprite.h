// Sprites and sprite sets: the 2D queue of sixteen priority lists that the
// sprite passes flush, the ten sprite set files and their lookups.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/ogl_util.h"
#include "render/texture.h"

struct Rectf {
  float left, top, right, bottom;
};

enum SPRSET_INDEX {
  SPR_VIEWER = 0,
  SPR_TEST = 1,
  SPR_COMMON = 2,
  SPR_FONT = 3,
  SPR_TITLE = 4,
  SPR_SELECT = 5,
  SPR_WAIT = 6,
  SPR_EFFECT = 7,
  SPR_RANKING = 8,
  SPR_ADVERTISE = 9,
  SPRSET_MAX = 10,
};

enum SPR_PRIO {
  SPR_PRIO_00 = 0,
  SPR_PRIO_01,
  SPR_PRIO_02,
  SPR_PRIO_03,
  SPR_PRIO_04,
  SPR_PRIO_05,
  SPR_PRIO_06,
  SPR_PRIO_07,
  SPR_PRIO_08,
  SPR_PRIO_09,
  SPR_PRIO_10,
  SPR_PRIO_11,
  SPR_PRIO_12,
  SPR_PRIO_13,
  SPR_PRIO_14,
  SPR_PRIO_15,
  SPR_PRIO_MAX = 16,
  SPR_PRIO_BACKGROUND = 0,
  SPR_PRIO_DEFAULT = 3,
  SPR_PRIO_INFORMATION = 6,
  SPR_PRIO_VISTAFRAME = 9,
  SPR_PRIO_FOREGROUND = 12,
};

enum SPR_ATTR : u32 {
  M_SPR_ATTR_FLIP_H = 0x1,
  M_SPR_ATTR_FLIP_V = 0x2,
  M_SPR_ATTR_CTR_LT = 0x4,
  M_SPR_ATTR_CTR_CT = 0x8,
  M_SPR_ATTR_CTR_RT = 0x10,
  M_SPR_ATTR_CTR_LC = 0x20,
  M_SPR_ATTR_CTR_CC = 0x40,
  M_SPR_ATTR_CTR_RC = 0x80,
  M_SPR_ATTR_CTR_LB = 0x100,
  M_SPR_ATTR_CTR_CB = 0x200,
  M_SPR_ATTR_CTR_RB = 0x400,
  M_SPR_ATTR_SCALESIZE_X = 0x800,
  M_SPR_ATTR_SCALESIZE_Y = 0x1000,
  M_SPR_ATTR_RATIOCROP = 0x2000,
  M_SPR_ATTR_IGNR_FMTRC = 0x4000,
  M_SPR_ATTR_NOTCORRECT_P = 0x8000,
  M_SPR_ATTR_NOTCORRECT_S = 0x10000,
  M_SPR_ATTR_MULTI = 0x40000,
  M_SPR_ATTR_BACKGROUND = 0x80000,
  M_SPR_ATTR_MATRIX = 0x100000,
  M_SPR_ATTR_POLY = 0x1000000,
  M_SPR_ATTR_MESH = 0x2000000,
  M_SPR_ATTR_LINEAR = 0x4000000,
  M_SPR_ATTR_TEXTURE = 0x8000000,
  M_SPR_ATTR_EDGELINE = 0x10000000,
  M_SPR_ATTR_CROPPED = 0x20000000,
  M_SPR_ATTR_REQUESTED = 0x40000000,
  M_SPR_ATTR_ALLOCATED = 0x80000000,
  M_SPR_ATTR_SCALESIZE = 0x1800,
  M_SPR_ATTR_NOTCORRECT = 0x18000,
};
enum SPR_FLAG : u32 { M_SPR_FLAG_CROPPED = 1 };

constexpr float SPR_PRIO_DEFAULT_F = 3.0f;
// The plain white fill sprite (entry 848 of SPR_COMMON).
constexpr u32 SPRID_FILL = 0x20350;

// Sprite set file records, as stored (little-endian, offsets from the file start).
struct SpriteHeader {
  i32 flag;
  i32 texofs;
  i32 num_of_texture;
  i32 num_of_sprite;
  u32 sprinfo;
  u32 texname;
  u32 sprname;
  u32 sprdata;
};
typedef SpriteHeader tag_SpriteHeader;
struct SprInfo {
  i32 texid;
  i32 rotate;
  float su, sv, eu, ev;
  float px, py;
  float width, height;
};
typedef SprInfo tag_SprInfo;
struct SprData {
  i32 attr;
};
typedef SprData tag_SprData;
static_assert(sizeof(SpriteHeader) == 32 && sizeof(SprInfo) == 40 && sizeof(SprData) == 4, "file records");

struct SprArgs {
  u32 flag;
  u32 id;
  Color color;
  Vector3f center;
  Vector3f trans;
  Vector3f scale;
  Rectf rect;
  Vector3f rot;
  Matrix4f mat;
  i32 attr;
  i32 blend;
  float slant;
  float shear;
  float fprio;
  TEXTURE* texture;
  i32 target;
  SprArgs* next;

  SprArgs();
  void init();
};

SprArgs* init_sprargs(SprArgs* args);
void clip_sprargs(SprArgs* args, i32 id);
bool multi_sprargs(SprArgs* root, SprArgs* args);
bool set_sprargs_texture(SprArgs* args, TEXTURE* texture);
// Stretches the sprite over the whole screen from its top-left corner (the
// 2D frame, which the queue scales to the screen): a full-screen picture.
void set_sprargs_full_screen(SprArgs* args);

// Queued entry kinds.
enum : i32 { SPRBUF_SPRITE = 0, SPRBUF_LINE = 1, SPRBUF_WRECT = 2, SPRBUF_LAYER = 3 };
struct SpriteBuffer {
  SprArgs args;
  i32 kind;
};
typedef SpriteBuffer tag_SpriteBuffer;

class Sprite {
 public:
  void put();
  void put(SprArgs& args);
  void put(SprArgs* args);
  SprArgs m_args;
};

// Texture coordinates of one layer: (left, top), (right, top), (right, bottom), (left, bottom).
struct TexCoord {
  float u[4], v[4];
};
struct TexParam {
  TEXTURE* texture;
  TexCoord coord;
  i32 blend;
};

// Life cycle.
void init_sprite();
void dest_sprite();
void reset_sprite();
// mode 1 draws the background entries, 0 all the others, any other value all.
void flush_sprite(int mode);

// Queueing.
void put_sprite(SprArgs* args, float fprio);
void put_sprite(SprArgs* args);
void put_sprite_line(Vector2f* p1, Vector2f* p2, float width, Color color, float fprio);
void put_sprite_wrect(Vector2f* p, Vector2f* v, float width, float angle, Color color, float fprio);
void put_spr_num(SprArgs* args, i32 n, const char* fmt, i32 feed, const u32* tbl);
void put_spr_vistaframe(float ratio, Color color);
void put_spr_filter(Color color, float fprio);
void put_spr_loading(int count, float fprio);
// The scale from the 2D frame that queued 2D is placed in to the screen:
// the screen's scale under the correction, 1 x 1 otherwise.
Vector2f get_sprite_correction_scale();

// Drawing now, with the current render target and matrices.
void draw_sprite(SprArgs* args);
bool calc_sprite_vertex(SprArgs* args, Vector3f* vtx, Matrix4f* mat);
i32 calc_sprite_texture_param(SprArgs* args, TexParam* param, Vector3f* vtx);

// Sets and lookups. Queries on a set that is out of range or not loaded, or an
// entry beyond its counts, give null or 0.
// A sprite set file's checks, without loading anything (fuzzing, tools).
bool check_sprset_image(const void* data, size_t size);
void load_sprset(i32 setid);
void free_sprset(i32 setid);
bool is_sprset_loaded(i32 setid);
i32 get_sprset_reference(i32 setid);
const SprInfo* get_sprite_sprinfo(i32 id);
TEXTURE* get_sprite_texture(u32 id);
i32 get_sprite_width(i32 id);
i32 get_sprite_height(i32 id);
i32 get_sprite_texture_width(i32 id);
i32 get_sprite_texture_height(i32 id);
const char* get_sprite_texture_name(i32 id);
const char* get_sprite_name(i32 id);
i32 get_sprite_attr(i32 id);
i32 get_sprset_tex_num(i32 setid);
i32 get_sprset_spr_num(i32 setid);
i32 get_sprid(const char* keyname);
const char* get_sprname(i32 sprid);
// Opens another sprite name database in place of "rom/sprdb.bin" (null closes it).
bool set_sprite_database(const char* path);

void set_common_alpha(float alpha);
float get_common_alpha();
Color calc_common_alpha_color(Color color);
// A render target's texture as a sprite draws it: the target's handle is none
// of the texture manager's, so the copy is marked live.
TEXTURE sprite_texture_of(RenderTextureP t);
TEXTURE* get_sprite_composite_texture(i32 target);

// The queue, for inspection: entries of one priority list in order (null past
// the end), the list's length and the number of sprites, lines and rectangles
// queued since the last reset.
const SpriteBuffer* get_sprite_queue_entry(int prio, int index);
int get_sprite_queue_size(int prio);
int get_sprite_count();
