// Lights: the 256-entry light table with fades and free lights by owner, the
// current-light selection handed to OpenGL and the GPU programs, light effects
// (short flashes near tracked objects) and section lights.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"

typedef int LightID;
enum tag_LightID {
  LIGHT_ID_DEFAULT = 0,
  LIGHT_ID_PLAYER = 1,
  LIGHT_ID_ENEMY = 2,
  LIGHT_ID_SHADOW = 3,
  LIGHT_ID_SMOKE = 4,
  LIGHT_ID_CHARACTER = 5,
  LIGHT_ID_PL_SECT0 = 6,
  LIGHT_ID_PL_SECT1,
  LIGHT_ID_PL_SECT2,
  LIGHT_ID_PL_SECT3,
  LIGHT_ID_PL_SECT4,
  LIGHT_ID_EN_SECT0 = 11,
  LIGHT_ID_EN_SECT1,
  LIGHT_ID_EN_SECT2,
  LIGHT_ID_EN_SECT3,
  LIGHT_ID_EN_SECT4,
  LIGHT_ID_PL_F14 = 16,
  LIGHT_ID_PL_F18,
  LIGHT_ID_PL_F15,
  LIGHT_ID_PL_F14_WS = 19,
  LIGHT_ID_PL_F18_WS,
  LIGHT_ID_PL_F15_WS,
  LIGHT_ID_PL_F14_WTL = 22,
  LIGHT_ID_PL_F18_WTL,
  LIGHT_ID_PL_F15_WTL,
  LIGHT_ID_PL_F14_WTR = 25,
  LIGHT_ID_PL_F18_WTR,
  LIGHT_ID_PL_F15_WTR,
  LIGHT_ID_FIXED_MAX = 28,
  LIGHT_ID_FREE_START = 48,
  LIGHT_ID_FREE_END = 254,
  LIGHT_ID_END = 255,
  LIGHT_ID_NON = 255,
  LIGHT_ID_MAX = 256,
};

enum LightType : i32 {
  LIGHTTYPE_POINT = 1,
  LIGHTTYPE_SPOT = 2,
  LIGHTTYPE_DIRECTIONAL = 3,
};

typedef struct tag_LightParam {
  i32 type;  // LightType
  Vector3f direction;
  Point3f position;
  ColorV diffuse, specular, sky_color, ground_color;
  float falloff;  // distance where a point light starts to weaken
  float range;    // distance where it reaches 0
} LightParam;

// Status bits of a light.
enum : i32 {
  LIGHT_STAT_FADEIN = 1 << 9,
  LIGHT_STAT_FADEOUT = 1 << 10,  // switches off at the end of the fade
  LIGHT_STAT_ALLOCATED = 1 << 15,
  LIGHT_STAT_KEY_SHIFT = 16,  // bits 16..23: owner key of an allocated light
};

typedef struct tag_OnLight {
  LightID id;
  tag_OnLight* prev;
  tag_OnLight* next;
} OnLight;

typedef struct tag_Light {
  i32 sw;
  i32 stat;
  OnLight* onlight;  // node in the on-list, or null
  LightParam param;
  LightParam tag_param;  // fade target
  i32 frame;             // frames left in the current fade
} Light;

typedef struct tag_LightData {
  LightID id;
  LightParam param;
} LightData;

typedef union tag_CurrentLight {
  u32 w;
  struct {
    u8 main;
    u8 add[2];
  } m;
} CurrentLight;

typedef struct tag_LightInfo {
  Light* light_ptr;
  LightData* lightdata;
  CurrentLight current_light;
} LightInfo;

// Task.
void entry_task_light();
void init_light(void* work = nullptr);
void ctrl_light(void* work = nullptr);

// Table.
LightParam* set_light_param(LightID id, const LightParam* param, int frame);
LightParam* get_light_param(LightID id, LightParam* out);
void set_light_switch(LightID id, bool sw);
bool get_light_switch(LightID id);
void set_light_fading(LightID id, bool sw, int frame);
// Key 0 marks a light that lives one frame (released by reset_free_light).
LightID get_free_light(i8 key = 0);
void release_free_light(i8 key, LightID id);
void release_free_light_all(i8 key);
// Releases the lights that live one frame (owner key 0); called at the end of every frame.
void reset_free_light();
LightInfo* get_light_info();
// The status word and fade frames of a light (0 outside the table).
i32 get_light_status(LightID id);
i32 get_light_frame(LightID id);
// The switched-on lights in switch-on order; returns their count (at most max).
int get_light_on_list(LightID* out, int max);

// Current selection.
void set_light(LightID id);
int add_light(LightID id);
u32 get_light();
u32 push_light();
void pop_light();
void push_set_light(LightID id);
// Sends a selection word to OpenGL and the GPU programs.
void store_light_param(u32 selection);

// Light effects.
enum tag_LightEfcType { LETYPE_MISSILE = 0, LETYPE_VULCAN = 1, LETYPE_DAMAGE = 2, LETYPE_MAX = 3 };
enum tag_LightEfcObject { LEOBJ_PLAYER = 0, LEOBJ_ANYOBJ_00 = 1, LEOBJ_ANYOBJ_12 = 13, LEOBJ_MAX = 14 };
constexpr int LIGHT_BUFF_MAX = 207;

typedef struct tag_LightBuff {
  bool enable;
  bool update;
  LightID id;
  LightParam param;
  float luminance;
  i32 priority;
  i32 fadeout;  // frames
} LightBuff;

typedef struct tag_LightEfc {
  Point3f base_position[LEOBJ_MAX];
  int total_lights;                  // buffers in use
  i16 light[LEOBJ_MAX][LETYPE_MAX];  // first buffer of each type per object (-1: none)
  int num_lights[LEOBJ_MAX];
  i16 light_list[LEOBJ_MAX][LIGHT_BUFF_MAX];  // switched-on effect lights, sorted (buffer indices)
} LightEfc;

void entry_task_light_efc();
void init_light_efc(void* work = nullptr);
void ctrl_light_efc(void* work = nullptr);
void dest_light_efc(void* work = nullptr);
void set_light_effect_point(int type, const Point3f* pos);
void set_light_target_anyobj(int obj, const Point3f* pos);
LightID get_light_effect(int obj, int order);
float calc_light_luminance(LightID id, const Point3f* pos);
const LightEfc* get_light_efc();
const LightBuff* get_light_buff(int index);

// Section lights.
typedef struct tag_SectLight {
  LightID id;
  float trip;
} SectLight;
typedef struct tag_SectLightID {
  LightID id;
  const SectLight* tbl;
} SectLightID;
typedef struct tag_SectLightStage {
  int id;
  const SectLightID* tbl;
} SectLightStage;

LightID set_section_light_param(LightID id, LightID base, float trip);
const SectLight* search_section_light_tbl(LightID base);
