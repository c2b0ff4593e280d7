// The ten render passes of every drawn frame, their switches and their CPU and GPU times.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "core/types.h"

enum RenderPassID {
  RP_PASSID_SHADOWMAP = 0,
  RP_PASSID_WATERSURFACE = 1,
  RP_PASSID_BGN_SCREEN = 2,
  RP_PASSID_SPRITE_BG = 3,
  RP_PASSID_ALL_3D = 4,
  RP_PASSID_PARTICLE = 5,
  RP_PASSID_END_SCREEN = 6,
  RP_PASSID_POSTPROCESS = 7,
  RP_PASSID_SPRITE_FG = 8,
  RP_PASSID_DEBUG_PRINT = 9,
  RP_PASSID_START = 0,
  RP_PASSID_END = 9,
  RP_PASSID_NUM = 10,
};
typedef RenderPassID tagRenderPassID;

struct RenderPass {
  bool pass_sw[RP_PASSID_NUM];
  bool flg_sync_gpu;
  u32 pass_cpu_time[RP_PASSID_NUM];
  u32 pass_gpu_time[RP_PASSID_NUM];
  u32 time_begin;
  GLuint fence[RP_PASSID_NUM];
  bool flg_fsaa;
};
typedef RenderPass tag_RenderPass;

void rndpass_init();
void rndpass_finish();
void rndpass_set_sync_gpu(bool sw);
bool rndpass_get_sync_gpu();
// Ids outside 0..9 are refused (set: nothing; get: false / 0).
void rndpass_set_pass_sw(int id, bool sw);
bool rndpass_get_pass_sw(int id);
u32 rndpass_get_pass_time(int id, u32* cpu_time, u32* gpu_time);
void rndpass_set_fsaa(bool sw);
bool rndpass_get_fsaa();
void rndpass_render_all_pass();
void rndpass_render_single_pass(int id);

// Called with each pass id as it starts drawing (after its timer starts); for
// instrumenting a frame. Null = none.
void rndpass_set_pass_observer(void (*fn)(int id));
