// Shadow maps: the casters of up to three slots are drawn into one pixel
// buffer in the first render pass and copied into depth textures of 1024,
// 512 and 512 texels (the slot nearest the viewer gets the large one); the 3D
// pass binds them with their texture matrices. One slot may get a soft edge
// that widens with the caster's height over a ground plane.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/light.h"
#include "render/pbuffer.h"

enum ShadowID : u8 {
  SHADOW_ID_MAP1 = 0,
  SHADOW_ID_MAP2 = 1,
  SHADOW_ID_MAP3 = 2,
  SHADOW_ID_MAX = 3,
  SHADOW_ID_DEFAULT = 0,
  SHADOW_ID_NON = 255,
};

struct DepthMap {
  u32 glid;
  u32 size;
};

struct SelfShadow {
  bool is_active = false;
  u32 map_id = 0;
  float view_region = 21.5f;
  float shadowmap_mid_clip = 100.0f;
  float polyoffset_factor = 1.3f, polyoffset_unit = 1.0f;
  int light_id = 0;
  Point3f eye_pos{1, 1, 1};
  Point3f tag_pos{0, 0, 0};
  float tag_scale = 1.0f;
  bool is_tag_assign = false;
  // Until a map is made every receiver point lands on the map's corner at
  // depth 0, which the map's far-depth start answers as lit.
  Matrix4f tex_mtx{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  u32 size = 512, size_request = 512;
  float map_scale = 1.0f;
};

struct SoftShadow {
  bool enable = false;
  u32 shdmap_color = 0, shdmap_reduce = 0;
  u32 fp_dist = 0, fp_blur = 0;
  u8 id = 0;
  float ground_height = 22.5f;
  u32 size = 1024, size_reduce = 512;
};

struct ShadowStack {
  u8 id;
  Point3f tag_pos;
};

class Shadow {
 public:
  Shadow();
  virtual ~Shadow();
  bool create();
  void destroy();
  // False when the pixel buffer could not be made: no map is drawn then.
  bool valid() const { return ready; }

  PBuffer m_pbuf;
  DepthMap m_map[3];
  SelfShadow m_self[3];
  SoftShadow m_soft;
  u8 id_current = SHADOW_ID_NON;
  u8 id_binding = SHADOW_ID_NON;
  u8 id_making = SHADOW_ID_NON;
  int state_stack_cnt = 0;
  ShadowStack state_stack[16];

  void make_depth_difference(int id);
  void make_softedge_shadow(int times, float offset);

 private:
  bool ready = false;
};

void init_shadow();
void finish_shadow();
// The instance (null before init_shadow); for tests and the debug display.
Shadow* get_shadow_instance();
void assign_shadowmap();
// True when map id is to be drawn this frame (its pixel buffer is then current).
bool bgn_make_shadowmap(int id);
bool end_make_shadowmap(int id);
void bind_shadow();
void rebind_shadow(u8 id);
void unbind_shadow();

u8 get_shadow();
void set_shadow(u8 id);
void set_shadow(u8 id, const Point3f* pos);
void push_shadow();
void pop_shadow();
void push_set_shadow(u8 id);
void push_set_shadow(u8 id, const Point3f* pos);
void set_shadow_target(const Point3f* pos);
void set_shadow_target(u8 id, const Point3f* pos);
void set_shadow_scale(float scale);
void set_shadow_scale(u8 id, float scale);
void set_shadow_map_size(u32 size);
void set_shadow_map_size(u8 id, u32 size);
// The light that casts the shadow of slot 0 (the lights set it every frame).
void set_shadow_light(int lid);
void set_shadow_light(u8 sid, int lid);
int get_shadow_light();
void set_shadow_softedge(bool sw);
void set_shadow_softedge_id(u8 id);
void set_shadow_ground_height(float ypos);
