/*
 * Keeps a table of lights, fades them over frames, and sends the selected ones to the GL programs.
 * Lights that are switched on are chained in a list, and ctrl_light steps fades for those alone.
 * Two features build on the table: flash lights reserved from the free range and ranked per
 * tracked object, and section lights blended from two table entries by a trip value. A selection
 * word names one main and two added lights, and store_light_param turns it into GL state.
 * init_light has to run before init_light_efc, because it clears the table that holds the flash
 * reservations.
 */
#include "render/light.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/task.h"
#include "render/render_env.h"
#include "render/shadow.h"


namespace {

Light light_table[LIGHT_ID_MAX];
OnLight on_nodes[LIGHT_ID_MAX];  // node i belongs to light i
// New nodes go to the tail, so the list keeps the order of switching on. A light's onlight pointer
// is null exactly while it is off the list, and both list functions rely on that to ignore
// repeated calls.
OnLight* on_head = nullptr;
OnLight* on_tail = nullptr;
LightInfo light_info = {light_table, nullptr, {0}};
CurrentLight light_stack[16];
// Runs freely past the array's bounds; push_light and pop_light clamp only the index they derive
// from it.
int light_stack_count = 0;

bool valid(LightID id) { return id >= 0 && id < LIGHT_ID_MAX; }
bool is_free_range(LightID id) { return id >= LIGHT_ID_FREE_START && id <= LIGHT_ID_FREE_END; }

LightParam default_param() {
  LightParam p{};
  p.type = LIGHTTYPE_DIRECTIONAL;
  p.direction = Vector3f(-0.5f, 0.5f, -1.0f);
  p.diffuse = {1, 1, 1, 1};
  p.specular = {1, 1, 1, 0};
  return p;
}

void on_list_append(LightID id) {
  OnLight* n = &on_nodes[id];
  if (light_table[id].onlight) return;
  n->id = id;
  n->prev = on_tail;
  n->next = nullptr;
  if (on_tail) {
    on_tail->next = n;
  } else {
    on_head = n;
  }
  on_tail = n;
  light_table[id].onlight = n;
}

// Unlinks in constant time through the stored node. It clears the node's next pointer, so a caller
// walking the list must fetch next before anything that may switch a light off.
void on_list_remove(LightID id) {
  OnLight* n = light_table[id].onlight;
  if (!n) return;
  if (n->prev) {
    n->prev->next = n->next;
  } else {
    on_head = n->next;
  }
  if (n->next) {
    n->next->prev = n->prev;
  } else {
    on_tail = n->prev;
  }
  n->prev = n->next = nullptr;
  light_table[id].onlight = nullptr;
}

// Setting the switch off first also unlinks each light. Both the live and the target parameters
// get the default, so a fade begun later has a defined end.
void init_light_default() {
  for (int i = 0; i < LIGHT_ID_MAX; ++i) {
    set_light_switch(i, false);
    light_table[i].param = default_param();
    light_table[i].tag_param = light_table[i].param;
  }
  set_light_switch(LIGHT_ID_DEFAULT, true);
}

const ColorV kFadeBlack = {0, 0, 0, 1};
const ColorV kZero = {0, 0, 0, 0};

// Touches colours only, so a light keeps its type, position or direction and reach while it fades.
void fade_to_black(LightParam* p) {
  p->diffuse = kFadeBlack;
  p->specular = kZero;
  p->sky_color = kZero;
  p->ground_color = kZero;
}

// Here r is the share of the old value that stays: 1 keeps q and 0 gives t. lerp_color further
// down weighs the other way round.
float towards(float q, float t, float r) { return t + (q - t) * r; }
void towards(ColorV* q, const ColorV& t, float r) {
  q->r = towards(q->r, t.r, r);
  q->g = towards(q->g, t.g, r);
  q->b = towards(q->b, t.b, r);
  q->a = towards(q->a, t.a, r);
}
template <class V>
void towards3(V* q, const V& t, float r) {
  q->x = towards(q->x, t.x, r);
  q->y = towards(q->y, t.y, r);
  q->z = towards(q->z, t.z, r);
}

// Moves the live parameters one frame nearer the target. Keeping (c - 1) / c of the remaining gap
// makes the fade linear: from 1 to 0 in 4 frames the factors 3/4, 2/3, 1/2 and 0 give 0.75, 0.5,
// 0.25 and 0.
void step_fade(Light* l) {
  int c = l->frame;
  if (c <= 0) return;
  float r = float(c - 1) / float(c);
  if (r < 0.00001f) r = 0.0f;
  LightParam& q = l->param;
  const LightParam& t = l->tag_param;
  // The live type chooses which fields blend. A type change in the target takes effect only with
  // the full copy on the last frame.
  if (q.type == LIGHTTYPE_POINT) {
    towards3(&q.position, t.position, r);
    q.falloff = towards(q.falloff, t.falloff, r);
    q.range = towards(q.range, t.range, r);
    towards(&q.diffuse, t.diffuse, r);
    towards(&q.specular, t.specular, r);
  } else if (q.type == LIGHTTYPE_DIRECTIONAL) {
    towards3(&q.direction, t.direction, r);
    towards(&q.diffuse, t.diffuse, r);
    towards(&q.specular, t.specular, r);
    towards(&q.sky_color, t.sky_color, r);
    towards(&q.ground_color, t.ground_color, r);
  }
  l->frame = c - 1;
  if (l->frame == 0) {
    // The full copy removes rounding error and brings over the fields the blend above leaves
    // alone.
    q = t;
    // Read the flag before clearing it: only a fade-out ends with the light switched off.
    bool off = (l->stat & LIGHT_STAT_FADEOUT) != 0;
    l->stat &= ~(LIGHT_STAT_FADEIN | LIGHT_STAT_FADEOUT);
    if (off) set_light_switch(l->onlight ? l->onlight->id : LightID(l - light_table), false);
  }
}

void dest_light(void*) {}
void disp_light(void*) {}

}  // namespace

// ---- light table and task

void entry_task_light() {
  THD t = open_task(TID_LIGHT, 0, 8);
  if (t) set_task_func(t, init_light, ctrl_light, dest_light, disp_light);
  entry_task_light_efc();
}

// The table and the nodes are cleared together with head and tail, so no light keeps a pointer
// into an old list when init_light_default starts switching lights.
void init_light(void*) {
  for (Light& l : light_table) l = Light{};
  for (OnLight& n : on_nodes) n = OnLight{};
  on_head = on_tail = nullptr;
  init_light_default();
  light_info.light_ptr = light_table;
  light_info.lightdata = nullptr;
  light_info.current_light.w = 0;
  std::memset(light_stack, 0xFF, sizeof light_stack);
  light_stack_count = 0;
  set_light(LIGHT_ID_DEFAULT);
}

// Applies the scene's light list, dims the fixed lights it leaves out, then steps the fades. An
// unlisted light has its 30-frame fade restarted on each call, so it loses 1/30 of its remaining
// colour per frame and the counter never reaches 0. After 30 frames about 36% is left.
void ctrl_light(void*) {
  const ScnEnv* env = render_env().scene_env();
  bool listed[LIGHT_ID_FIXED_MAX] = {};
  if (env) {
    for (const LightData& e : env->lit) {
      // The end mark or the first invalid id stops the scan, so entries behind it are not applied.
      if (e.id == LIGHT_ID_END || !valid(e.id)) break;
      set_light_switch(e.id, true);
      // Frame count 0 writes the values at once and cancels a fade still running from frames in
      // which the light was unlisted.
      set_light_param(e.id, &e.param, 0);
      if (e.id < LIGHT_ID_FIXED_MAX) listed[e.id] = true;
    }
  }
  // An unlisted fixed light dims towards black but stays on while unlisted.
  for (int id = 0; id < LIGHT_ID_FIXED_MAX; ++id)
    if (!listed[id]) set_light_fading(id, false, 30);

  for (OnLight* n = on_head; n;) {
    OnLight* next = n->next;  // a finished fade-out leaves the list
    Light& l = light_table[n->id];
    if (l.frame > 0) step_fade(&l);
    n = next;
  }
  if (env) set_shadow_light(env->shadow.sel_light);
}

// With frame below 1 the values apply immediately; otherwise they become the target and ctrl_light
// blends towards them while the light is on. Either way an earlier fade's flags are dropped, so a
// pending fade-out no longer switches the light off. A null param changes nothing and just returns
// the live parameters.
LightParam* set_light_param(LightID id, const LightParam* param, int frame) {
  if (!valid(id)) return nullptr;
  Light& l = light_table[id];
  if (param) {
    l.stat &= ~(LIGHT_STAT_FADEIN | LIGHT_STAT_FADEOUT);
    l.tag_param = *param;
    if (frame < 1) {
      l.param = *param;
      l.frame = 0;
    } else {
      l.frame = frame;
    }
  }
  return &l.param;
}

LightParam* get_light_param(LightID id, LightParam* out) {
  if (!valid(id)) return nullptr;
  if (out) *out = light_table[id].param;
  return &light_table[id].param;
}

// The one place that changes sw, so that flag and list membership stay in step. Switching off
// leaves the frame counter alone: an unfinished fade stands still until the light is on again.
void set_light_switch(LightID id, bool sw) {
  if (!valid(id)) return;
  light_table[id].sw = sw ? 1 : 0;
  if (sw) {
    on_list_append(id);
  } else {
    on_list_remove(id);
  }
}

bool get_light_switch(LightID id) { return valid(id) && light_table[id].sw != 0; }

// Starts from the values the light shows now, even in the middle of another fade. Fading in makes
// them the target and blackens the live copy before switching on; fading out blackens the target
// and leaves the switching off to step_fade. With frame below 1 it only sets the switch.
void set_light_fading(LightID id, bool sw, int frame) {
  if (!valid(id)) return;
  Light& l = light_table[id];
  l.tag_param = l.param;
  l.stat &= ~(LIGHT_STAT_FADEIN | LIGHT_STAT_FADEOUT);
  if (frame < 1) {
    l.frame = 0;
    set_light_switch(id, sw);
    return;
  }
  l.frame = frame;
  if (sw) {
    l.stat |= LIGHT_STAT_FADEIN;
    fade_to_black(&l.param);
    set_light_switch(id, true);
  } else {
    l.stat |= LIGHT_STAT_FADEOUT;
    fade_to_black(&l.tag_param);
  }
}

// Reserves the first unallocated light of the free range and stores the key in its stat word, or
// returns LIGHT_ID_NON when all are taken. The light is not switched on and keeps its old
// parameters.
LightID get_free_light(i8 key) {
  for (LightID id = LIGHT_ID_FREE_START; id <= LIGHT_ID_FREE_END; ++id) {
    Light& l = light_table[id];
    if (l.stat & LIGHT_STAT_ALLOCATED) continue;
    // Going through u8 stops a negative key from spreading its sign bits over the rest of the
    // word: -1 is stored as 0xFF.
    l.stat = (l.stat & ~(0xFF << LIGHT_STAT_KEY_SHIFT)) | LIGHT_STAT_ALLOCATED |
             (i32(u8(key)) << LIGHT_STAT_KEY_SHIFT);
    return id;
  }
  return LIGHT_ID_NON;
}

namespace {
u8 owner_of(const Light& l) { return u8(u32(l.stat) >> LIGHT_STAT_KEY_SHIFT); }
// Clearing stat drops the reservation, the key and the fade flags together.
void release(LightID id) {
  light_table[id].stat = 0;
  light_table[id].frame = 0;
  set_light_switch(id, false);
}
}  // namespace

// The key must match the one given to get_free_light, so one owner cannot release another's light.
// Ids outside the free range are ignored.
void release_free_light(i8 key, LightID id) {
  if (!is_free_range(id) || owner_of(light_table[id]) != u8(key)) return;
  release(id);
}

void release_free_light_all(i8 key) {
  for (LightID id = LIGHT_ID_FREE_START; id <= LIGHT_ID_FREE_END; ++id)
    if (owner_of(light_table[id]) == u8(key)) release(id);
}

// draw_frame calls this after rendering, so a light reserved with key 0 lasts for one frame.
// Longer-lived owners need another key, as the flash lights have.
void reset_free_light() { release_free_light_all(0); }

LightInfo* get_light_info() { return &light_info; }

i32 get_light_status(LightID id) { return valid(id) ? light_table[id].stat : 0; }
i32 get_light_frame(LightID id) { return valid(id) ? light_table[id].frame : 0; }

// Writes at most max ids in list order and returns how many were written.
int get_light_on_list(LightID* out, int max) {
  int n = 0;
  for (OnLight* o = on_head; o && n < max; o = o->next) out[n++] = o->id;
  return n;
}

// ---- selection

void set_light(LightID id) {
  CurrentLight& c = light_info.current_light;
  c.m.main = u8(valid(id) ? id : LIGHT_ID_NON);
  c.m.add[0] = c.m.add[1] = LIGHT_ID_NON;
}

// Takes the first empty added slot and returns 1, or returns 0 when both are in use. An invalid id
// leaves the slot empty but still returns 1.
int add_light(LightID id) {
  CurrentLight& c = light_info.current_light;
  for (u8& a : c.m.add) {
    if (a == LIGHT_ID_NON) {
      a = u8(valid(id) ? id : LIGHT_ID_NON);
      return 1;
    }
  }
  return 0;
}

u32 get_light() { return light_info.current_light.w; }

// Beyond 16 levels the last slot is reused while the count goes on, so pushes and pops stay
// paired, but the levels sharing that slot get back the selection saved there last.
u32 push_light() {
  light_stack[std::clamp(light_stack_count, 0, 15)] = light_info.current_light;
  light_stack_count++;
  return light_info.current_light.w;
}

void pop_light() {
  light_stack_count--;
  light_info.current_light = light_stack[std::clamp(light_stack_count, 0, 15)];
}

void push_set_light(LightID id) {
  push_light();
  set_light(id);
}

// The selection is a word as returned by get_light or push_light. A main light that is not
// directional leaves the main light's GL state as it was.
void store_light_param(u32 selection) {
  CurrentLight sel;
  sel.w = selection;
  const Light& m = light_table[sel.m.main];
  if (m.param.type == LIGHTTYPE_DIRECTIONAL) {
    Vector3f d = m.param.direction;
    // Normalises a copy: table directions may have any length, as the default (-0.5, 0.5, -1) and
    // blended ones do.
    d.normalize();
    const LightParam& p = m.param;
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, d.x, d.y, d.z, 0);
    glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 2, d.x, d.y, d.z, 0);
    const GLfloat pos[4] = {d.x, d.y, d.z, 0};
    // GL transforms a light position by the modelview matrix current at this call, whereas the
    // program parameters above receive the direction unchanged. The w of 0 marks a directional
    // light.
    glLightfv(GL_LIGHT0, GL_POSITION, pos);
    // GL reads four floats from this address, so ColorV must keep r, g, b and a adjacent and in
    // that order.
    glLightfv(GL_LIGHT0, GL_DIFFUSE, &p.diffuse.r);
    glLightfv(GL_LIGHT0, GL_SPECULAR, &p.specular.r);
    glLightfv(GL_LIGHT0, GL_AMBIENT, &p.ground_color.r);
    // Hemisphere ambient: half difference and mean of sky and ground.
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 4, (p.sky_color.r - p.ground_color.r) / 2,
                               (p.sky_color.g - p.ground_color.g) / 2, (p.sky_color.b - p.ground_color.b) / 2,
                               0);
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 5, (p.sky_color.r + p.ground_color.r) / 2,
                               (p.sky_color.g + p.ground_color.g) / 2, (p.sky_color.b + p.ground_color.b) / 2,
                               0);
  }
  for (int i = 0; i < 2; ++i) {
    const Light& a = light_table[sel.m.add[i]];
    float span = a.param.range - a.param.falloff;
    // A point light whose range does not reach past its falloff would send
    // infinities; it lights nothing.
    if (a.param.type == LIGHTTYPE_POINT && a.sw && span != 0.0f) {
      const LightParam& p = a.param;
      glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 6 + i, p.position.x, p.position.y, p.position.z, 0);
      glLightfv(GL_LIGHT1 + i, GL_DIFFUSE, &p.diffuse.r);
      glLightfv(GL_LIGHT1 + i, GL_SPECULAR, &p.specular.r);
      // The last two numbers form a line over distance that is 1 at falloff and 0 at range. With
      // falloff 60 and range 100 the span is 40, giving -0.025 and 2.5: 2.5 - 0.025 * 60 = 1 and
      // 2.5 - 0.025 * 100 = 0.
      glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 8 + i, 1.0f, -1.0f / span, p.range / span, 0);
    } else {
      // Overwrites what an earlier selection left in this slot; its position and colours stay but
      // are cancelled by the zeros.
      glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 8 + i, 0, 0, 0, 0);
    }
  }
}

// ---- light effects

namespace {

struct EfcTypeInfo {
  int lights;
  // Lower numbers rank first when ctrl_light_efc sorts.
  i32 priority;
  // Fade-out length in frames for the first light of a group; the others get 0 and go out at once.
  i32 fadeout_first;
  float diffuse[3], specular[3];
  float falloff, range;
};
// Indexed by the LETYPE value, so the row order must follow that enum.
const EfcTypeInfo kEfcTypes[LETYPE_MAX] = {
    {2, 2, 40, {0.7f, 0.5f, 0.2f}, {0.95f, 0.75f, 0.4f}, 100, 140},
    {1, 1, 2, {1.0f, 0.3f, 0.0f}, {1.0f, 0.5f, 0.0f}, 60, 100},
    {1, 0, 40, {0.98f, 0.2f, 0.0f}, {1.0f, 0.4f, 0.0f}, 150, 200},
};
// Every tracked object takes missile and cannon flashes within reach 10.
constexpr float kEfcReach = 10.0f;
const int kEfcObjectTypes[] = {LETYPE_MISSILE, LETYPE_VULCAN};
// Differs from 0 so that reset_free_light does not take these lights back after each frame.
constexpr i8 kEfcOwner = 3;

LightEfc light_efc;
LightBuff light_buff[LIGHT_BUFF_MAX];

LightParam efc_default_param(int type) {
  const EfcTypeInfo& t = kEfcTypes[type];
  LightParam p{};
  p.type = LIGHTTYPE_POINT;
  p.diffuse = {t.diffuse[0], t.diffuse[1], t.diffuse[2], 1.0f};
  p.specular = {t.specular[0], t.specular[1], t.specular[2], 0.0f};
  p.falloff = t.falloff;
  p.range = t.range;
  return p;
}

bool object_has_type(int type) {
  for (int t : kEfcObjectTypes)
    if (t == type) return true;
  return false;
}

float distance(const Point3f& a, const Point3f& b) { return a.distance(b); }

float luma(const ColorV& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

void disp_light_efc(void*) {}

}  // namespace

void entry_task_light_efc() {
  THD t = open_user_task(fourcc("LTET"), 0, 10);
  if (t) set_task_func(t, init_light_efc, ctrl_light_efc, dest_light_efc, disp_light_efc);
}

// Gives each object and flash type its own consecutive run in light_buff and records the index
// where the run starts, with -1 for types that are not tracked. Each entry reserves a table light
// that it keeps until dest_light_efc.
void init_light_efc(void*) {
  light_efc = LightEfc{};
  for (LightBuff& b : light_buff) b = LightBuff{};
  int next = 0;
  for (int o = 0; o < LEOBJ_MAX; ++o) {
    for (int t = 0; t < LETYPE_MAX; ++t) light_efc.light[o][t] = -1;
    for (int t : kEfcObjectTypes) {
      light_efc.light[o][t] = i16(next);
      for (int i = 0; i < kEfcTypes[t].lights && next < LIGHT_BUFF_MAX; ++i) {
        LightBuff& b = light_buff[next++];
        b.enable = b.update = false;
        b.id = get_free_light(kEfcOwner);
        b.param = efc_default_param(t);
        b.priority = kEfcTypes[t].priority;
        b.fadeout = i == 0 ? kEfcTypes[t].fadeout_first : 0;
      }
    }
  }
  light_efc.total_lights = next;
}

void dest_light_efc(void*) { release_free_light_all(kEfcOwner); }

// Only records a request; the table light changes in the next ctrl_light_efc. Each object within
// reach takes the flash into its own group, so one flash can occupy lights for several objects.
void set_light_effect_point(int type, const Point3f* pos) {
  if (!pos || type < 0 || type >= LETYPE_MAX || !object_has_type(type)) return;
  // A light of range 100 is considered up to 110 from the object's base position; a farther flash
  // is skipped for that object.
  const float reach = kEfcReach + kEfcTypes[type].range;
  for (int o = 0; o < LEOBJ_MAX; ++o) {
    int first = light_efc.light[o][type];
    if (first < 0) continue;
    const Point3f& base = light_efc.base_position[o];
    float dist = distance(base, *pos);
    if (dist > reach) continue;
    LightBuff* pick = nullptr;
    for (int i = 0; i < kEfcTypes[type].lights; ++i) {
      LightBuff& b = light_buff[first + i];
      // The update flag means claimed since the last ctrl_light_efc. An entry still lit from an
      // earlier frame counts as available and simply moves to the new flash.
      if (!b.update) {
        pick = &b;
        break;
      }
    }
    if (!pick) {
      // All lit this frame: replace the farthest one if it is farther than this flash.
      float far = dist;
      for (int i = 0; i < kEfcTypes[type].lights; ++i) {
        LightBuff& b = light_buff[first + i];
        float d = distance(base, b.param.position);
        // Starting from the new flash's own distance keeps the nearest ones. With lights at 30 and
        // 50, a flash at 40 replaces the one at 50, while a flash at 60 is dropped.
        if (d > far) {
          far = d;
          pick = &b;
        }
      }
    }
    if (!pick) continue;
    pick->enable = pick->update = true;
    pick->param.position = *pos;
  }
}

void set_light_target_anyobj(int obj, const Point3f* pos) {
  if (obj < LEOBJ_ANYOBJ_00 || obj > LEOBJ_ANYOBJ_12 || !pos) return;
  light_efc.base_position[obj] = *pos;
}

// First turns the recorded requests into table lights, then ranks each object's lit lights for
// get_light_effect. A flash not requested again is at full strength for one run and begins to go
// out in the next.
void ctrl_light_efc(void*) {
  Vector3f player(0, 0, 0);
  render_env().player_position(&player);
  light_efc.base_position[LEOBJ_PLAYER] = Point3f(player.x, player.y, player.z);
  for (int i = 0; i < light_efc.total_lights; ++i) {
    LightBuff& b = light_buff[i];
    if (!b.enable) continue;
    if (b.update) {
      set_light_param(b.id, &b.param, 0);
      set_light_switch(b.id, true);
      b.update = false;
    } else {
      set_light_fading(b.id, false, b.fadeout);
      // Makes the fade start once only; calling set_light_fading on each run would restart it and
      // the light would never go out. ctrl_light carries the fade on from here.
      b.enable = false;
    }
  }
  for (int o = 0; o < LEOBJ_MAX; ++o) {
    int n = 0;
    for (int t : kEfcObjectTypes) {
      int first = light_efc.light[o][t];
      if (first < 0) continue;
      for (int i = 0; i < kEfcTypes[t].lights; ++i) {
        LightBuff& b = light_buff[first + i];
        // Tests the table switch rather than enable, so lights that are still fading out stay in
        // the ranking.
        if (!get_light_switch(b.id)) continue;
        b.luminance = calc_light_luminance(b.id, &light_efc.base_position[o]);
        // The list stores light_buff indices, not light ids; get_light_effect translates them.
        light_efc.light_list[o][n++] = i16(first + i);
      }
    }
    std::sort(light_efc.light_list[o], light_efc.light_list[o] + n, [](i16 a, i16 b) {
      const LightBuff &x = light_buff[a], &y = light_buff[b];
      // Priority decides first, and brightness at the object only breaks ties.
      if (x.priority != y.priority) return x.priority < y.priority;
      return x.luminance > y.luminance;
    });
    light_efc.num_lights[o] = n;
  }
}

// Order 0 is the top-ranked light. Past the end it returns LIGHT_ID_NON, so a caller can count
// upwards until that appears.
LightID get_light_effect(int obj, int order) {
  if (obj < 0 || obj >= LEOBJ_MAX) return LIGHT_ID_NON;
  if (order < 0 || order >= light_efc.num_lights[obj]) return LIGHT_ID_NON;
  return light_buff[light_efc.light_list[obj][order]].id;
}

// Estimates brightness for ranking. A point light weakens linearly from its centre to its range,
// ignoring falloff: at distance 25 of range 100 it counts 0.75. A directional light ignores the
// position, though pos must still be non-null.
float calc_light_luminance(LightID id, const Point3f* pos) {
  if (!valid(id) || !pos || !light_table[id].sw) return 0.0f;
  const LightParam& p = light_table[id].param;
  if (p.type == LIGHTTYPE_POINT) {
    if (p.range <= 0.0f) return 0.0f;
    float k = std::clamp((p.range - pos->distance(p.position)) / p.range, 0.0f, 1.0f);
    return (luma(p.diffuse) + luma(p.specular)) * k;
  }
  if (p.type == LIGHTTYPE_DIRECTIONAL) return luma(p.diffuse) + luma(p.specular) + luma(p.sky_color);
  return 0.0f;
}

const LightEfc* get_light_efc() { return &light_efc; }
const LightBuff* get_light_buff(int index) {
  return index >= 0 && index < LIGHT_BUFF_MAX ? &light_buff[index] : nullptr;
}

// ---- section lights

namespace {

// Keys are a light id and the trip at which it applies, in ascending trip. Two neighbours with the
// same id hold that light; different ids blend between their trips.
const SectLight kSect9Player[] = {{1, 0}, {1, 3000}, {6, 3300}, {6, 11800}, {1, 12000}, {255, 0}};
const SectLight kSect9Enemy[] = {{2, 0}, {2, 3000}, {11, 3300}, {11, 11800}, {2, 12000}, {255, 0}};
const SectLight kSect16Player[] = {{1, 0},     {1, 1280},  {6, 1340},  {6, 7500},  {1, 7550},
                                   {1, 14250}, {6, 14270}, {6, 15300}, {7, 15600}, {6, 16200},
                                   {6, 18480}, {1, 18540}, {255, 0}};
const SectLight kSect16Enemy[] = {{2, 0},      {2, 1240},   {11, 1340},  {11, 7500},  {2, 7550},  {2, 14250},
                                  {11, 14270}, {11, 15300}, {12, 15600}, {11, 16200}, {2, 18480}, {255, 0}};
const SectLightID kSect9[] = {{1, kSect9Player}, {2, kSect9Enemy}, {255, nullptr}};
const SectLightID kSect16[] = {{1, kSect16Player}, {2, kSect16Enemy}, {255, nullptr}};
const SectLightStage kSectStages[] = {{9, kSect9}, {16, kSect16}, {255, nullptr}};

void lerp_color(ColorV* out, const ColorV& a, const ColorV& b, float t) {
  out->r = a.r + (b.r - a.r) * t;
  out->g = a.g + (b.g - a.g) * t;
  out->b = a.b + (b.b - a.b) * t;
  out->a = a.a + (b.a - a.a) * t;
}

}  // namespace

const SectLight* search_section_light_tbl(LightID base) {
  int stage = render_env().stage_id();
  for (const SectLightStage* s = kSectStages; s->id != 255; ++s) {
    if (s->id != stage) continue;
    for (const SectLightID* b = s->tbl; b->id != 255; ++b)
      if (b->id == base) return b->tbl;
  }
  return nullptr;
}

// Fills light id for the given trip and returns the light whose values it now shows: the source
// light after a plain copy, id itself after a blend. With an unusable id or base it writes nothing
// and returns base.
LightID set_section_light_param(LightID id, LightID base, float trip) {
  if (id >= LIGHT_ID_END || id < 0 || !valid(base)) return base;
  const SectLight* keys = search_section_light_tbl(base);
  if (!keys || keys[0].id == LIGHT_ID_END) {
    set_light_param(id, &light_table[base].param, 0);
    return base;
  }
  const SectLight* prev = &keys[0];
  const SectLight* next = nullptr;
  for (const SectLight* k = keys; k->id != LIGHT_ID_END; ++k) {
    // prev ends as the last key at or before trip, next as the first one after it. Before the
    // first key both are that key; past the last key next falls back to prev.
    if (k->trip <= trip) prev = k;
    if (!next && k->trip > trip) next = k;
  }
  if (!next) next = prev;
  // Covers held stretches, and keys at nearly the same trip, where the division below would blow
  // up.
  if (next->id == prev->id || std::fabs(next->trip - prev->trip) < 0.00001f) {
    set_light_param(id, &light_table[prev->id].param, 0);
    return prev->id;
  }
  // In kSect9Player a trip of 3150 lies between light 1 at 3000 and light 6 at 3300, so the ratio
  // is 150 / 300 = 0.5. At 5000 both neighbours are light 6 and it is copied above.
  float ratio = std::clamp((trip - prev->trip) / (next->trip - prev->trip), 0.0f, 1.0f);
  const LightParam& a = light_table[prev->id].param;
  const LightParam& b = light_table[next->id].param;
  // The blend writes direction and colours straight into the live parameters; type, position and
  // the fade target keep their earlier values.
  LightParam& p = light_table[id].param;
  p.direction = Vector3f(a.direction.x + (b.direction.x - a.direction.x) * ratio,
                         a.direction.y + (b.direction.y - a.direction.y) * ratio,
                         a.direction.z + (b.direction.z - a.direction.z) * ratio);
  lerp_color(&p.diffuse, a.diffuse, b.diffuse, ratio);
  lerp_color(&p.specular, a.specular, b.specular, ratio);
  lerp_color(&p.sky_color, a.sky_color, b.sky_color, ratio);
  lerp_color(&p.ground_color, a.ground_color, b.ground_color, ratio);
  return id;
}
