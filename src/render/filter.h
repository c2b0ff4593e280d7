// Screen filter task and requests: game code asks for full-screen effects
// frame by frame; the task keeps up to eight of them in stage order, draws the
// fade as a sprite and, in the post-process pass, runs the rest over the
// screen texture and brings the frame into the window.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "render/ogl_util.h"

enum FilterType {
  FILTER_TYPE_NONE = 0,
  FILTER_TYPE_DEFAULT = 0,
  FILTER_TYPE_MONOCHROME = 1,
  FILTER_TYPE_MONOTONE = 2,
  FILTER_TYPE_MONOTONE_NEG = 3,
  FILTER_TYPE_SEPIA = 4,
  FILTER_TYPE_DEPTHOFFIELD = 5,
  FILTER_TYPE_BLUR = 6,
  FILTER_TYPE_FOCUS = 7,
  FILTER_TYPE_NEGAPOSI = 8,
  FILTER_TYPE_CONCENTRATION = 9,
  FILTER_TYPE_GLOW = 10,
  FILTER_TYPE_GLARE = 11,
  FILTER_TYPE_NATURAL = 12,
  FILTER_TYPE_FSAA = 13,
  FILTER_TYPE_RASTERNOISE = 14,
  FILTER_TYPE_EMBOSS = 15,
  FILTER_TYPE_WAVE = 16,
  FILTER_TYPE_FILM = 17,
  FILTER_TYPE_COLOR = 18,
  FILTER_TYPE_MULTICOLOR = 19,
  FILTER_TYPE_OFFSETCOLOR = 20,
  FILTER_TYPE_CRASH = 21,
  FILTER_TYPE_SCANLINE = 22,
  FILTER_TYPE_OVERLAP = 23,
  FILTER_TYPE_ZOOM = 24,
  FILTER_TYPE_SHIMMER = 25,
  FILTER_TYPE_FLARE = 26,
  FILTER_TYPE_CROSS = 27,
  FILTER_TYPE_ADJUST = 28,
  FILTER_TYPE_TVNOISE = 29,
  FILTER_TYPE_DAMAGE = 30,
  FILTER_TYPE_FADE = 31,
  FILTER_TYPE_SUREFIRE = 32,
  FILTER_TYPE_THERMOGRAPH = 33,
  FILTER_TYPE_CHROMA = 34,
  FILTER_TYPE_WATERDROP = 35,
  FILTER_TYPE_KALDER = 36,
  FILTER_TYPE_TEST = 37,
  FILTER_TYPE_MAX = 38,
};

struct FltVec2 {
  float x, y;
};
typedef FltVec2 FltPos2;
struct FltColorV {
  float r, g, b, a;
};

union FltParam {
  struct parameter_t {
    u32 iparam[32];
  } parameter;
  struct monochrome_t {
    FltColorV contrast, brightness, center;
  } monochrome;
  struct monotone_t {
    Color color;
  } monotone, monotone_neg, multicolor, offsetcolor;
  struct dof_t {
    float focus, scale;
    i32 times;
    float offset;
    u32 f_dof_max, b_dof_max;
  } dof;
  struct blur_t {
    i32 interval, reset;
    float ratio;
  } blur;
  struct concentration_t {
    FltVec2 interest;
    float alpha, radius, weight, intensity;
  } concentration;
  struct glow_t {
    float threshold;
    FltColorV color;
    i32 times;
    float offset;
  } glow;
  struct fsaa_t {
    float rate;
  } fsaa;
  struct rasternoise_t {
    float power;
    u32 player_mask;
  } rasternoise;
  struct color_t {
    Color sta_color, end_color;
    i32 flag, prio;
  } color;
  struct crash_t {
    i32 mode;
  } crash;
  struct scanline_t {
    Color color0, color0_dark;
    i32 width, width_dark;
    Color color1;
    float power;
  } scanline;
  struct overlap_t {
    float sta_alpha, end_alpha;
    i32 capture, prio;
  } overlap;
  struct zoom_t {
    FltVec2 interest;
    float alpha, offset;
  } zoom;
  struct shimmer_t {
    float warp;
    FltColorV color;
    FltVec2 scale, speed;
  } shimmer;
  struct flare_t {
    float matrix[16];
    i32 objid, times;
    float scale, alpha;
  } flare;
  struct cross_t {
    Color threshold;
    float rotate;
  } cross;
  struct adjust_t {
    float brightness, contrast, chroma;
    FltColorV color;
  } adjust;
  struct tvnoise_t {
    Color color;
    u32 player_mask;
    float tvframe;
  } tvnoise;
  struct damage_t {
    i32 mode, kind;
  } damage;
  struct fade_t {
    Color sta_color, end_color;
    i32 prio;
  } fade;
  struct surefire_t {
    FltPos2 pos0, pos1;
    float scale0, scale1, znear, zfar, brightness, brightness_bg;
  } surefire;
  struct thermograph_t {
    FltColorV threshold;
    i32 times;
    float offset;
  } thermograph;
  struct chroma_t {
    float chroma;
  } chroma;
  struct waterdrop_t {
    float warp;
    FltColorV color;
  } waterdrop;
  struct kalder_t {
    float frame;
    FltVec2 interest;
    float alpha, radius, bright, contra, chroma;
    FltColorV color;
    float threshold;
    i32 times;
    float offset;
  } kalder;
};
static_assert(sizeof(FltParam) == 128, "filter parameters are 128 bytes");

struct FltReq {
  i32 type;
  i32 duration;
  FltParam param;
  i32 debug;
};

union FltCtrl {
  struct {
    float alpha;
  } overlap;
  struct {
    Color color;
  } color;
  struct {
    Color color;
  } fade;
  struct {
    i32 interval, count;
    i32 obj_root, obj_root_req, obj_count, obj_count_req;
  } blur;
};

struct Fltw {
  i32 type;
  i32 duration;
  i32 debug;
  FltParam param;
  i32 flag;  // 1: skipped this frame
  i32 time;  // frames left
  u32* ps;
  u32 vs;
  FltCtrl* ctrl;
};

struct TexLine2DVtx {
  float x, y, z, rhw;
  Color color;
  float tu, tv;
};

constexpr int FILTER_ACTIVE_MAX = 8;
constexpr int FILTER_LINE_VERTEX_MAX = 1920;
constexpr u32 FILTER_FLAG_DRAWN = 0x2;     // the frame is already in the window
constexpr u32 FILTER_FLAG_DISABLE = 0x4;   // skip everything at the next control step

struct Filter {
  u32 flag;
  u32 ps[FILTER_TYPE_MAX][3];
  u32 vs[FILTER_TYPE_MAX];
  i32 filter_count;
  i32 request_count;
  TexLine2DVtx points[FILTER_LINE_VERTEX_MAX];
  i32 line_num;
  RenderTextureP screen;
  RenderTextureP glow_pending;  // a glow still to be added over screen
  Fltw filter[FILTER_ACTIVE_MAX];
  Fltw request[FILTER_ACTIVE_MAX];
  u8 disable[FILTER_TYPE_MAX];
  FltCtrl ctrl[FILTER_TYPE_MAX];
  i32 tex_idx;
};

void entry_task_effect_filter(u32 attr);
// Runs the screen filters, which bring the screen target to the window.
void exec_filter();
// 1 queued, 0 without the task or for a type outside 1..37, -1 when eight are pending.
int set_effect_filter(FltReq* req);
void init_effect_filter_request(int type, FltReq* req);
int clear_effect_filter();
// Skips the filters of type for the next control step; 0 skips all. Other values are ignored.
void set_effect_filter_disable(int type);
// prio is a sprite priority 0..15 (others are clamped; -1 draws last).
void set_filter_simple_fade(Color sta, Color end, int frame, int prio);
void set_filter_simple_overlap(float sta, float end, int frame, int prio, int capture);
void set_filter_simple_nightvision(FltReq* monochrome);
int get_debug_filter_type(int* type);
int is_debug_filter_reserve(int type);
void set_filter_overlap_texture(void* tex);
void make_tvnoise_texture(void* dst);
void entry_filter_blur_object(int objid, float alpha, Vector3f* mv2d);
int copy_rect(RenderTextureP dst, RenderTextureP src, Point3f* screen);

// The filter task's work (null without the task); for tests and the effects.
Filter* get_filter_work();
// The filter texture set "filter_tex.bin": its count and the radial mask index.
int get_filter_texture_num();
TEXTURE* get_filter_texture(int index);
int get_filter_mask_index();
// The screen the post-process step drew last (the screen size before any).
void get_filter_screen_size(int* w, int* h);
