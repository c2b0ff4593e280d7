// The cloud-shadow task and the bind calls of the render passes.
#include "effect/cloud_shadow.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "mode/game.h"
#include "stage/scnenv.h"

namespace {

constexpr int kShadowUnit = 8;
// The receiving programs weigh the shadow by this fragment parameter, so an
// empty unit 8 (no shadow bound) leaves the terrain unshadowed.
constexpr GLuint kShadowWeightParam = 12;
const tag_CloudTexTbl kCloudTexTbl[] = {{make_objid(OBJSET_EF, 19), 0}};
constexpr int kCloudTexNum = int(sizeof kCloudTexTbl / sizeof kCloudTexTbl[0]);

tag_CloudShadowWork g_cs;

bool active() { return is_task_active_uid(EFC_CLOUD_SHADOW_UID); }

void init_cloud_shadow(void*) {
  g_cs.param = ProjShadowData{0, 10000.0f, Vector3f(0, 1, 0), Vector3f(0, 0, 0)};
  g_cs.texture_trans.set(0, 0, 0);
  g_cs.texture_mat.setIdentity();
  g_cs.current_texture = 0;
  g_cs.taken_tex = -1;
}

// The texture follows tex: taken again whenever tex changes; an index
// outside the list means no texture.
void take_texture() {
  if (g_cs.current_texture != 0 && g_cs.taken_tex == i64(g_cs.param.tex)) return;
  unsigned lst[kCloudTexNum];
  make_shadow_texture_list(kCloudTexTbl, lst, kCloudTexNum);
  g_cs.current_texture = g_cs.param.tex < u32(kCloudTexNum) ? lst[g_cs.param.tex] : 0;
  g_cs.taken_tex = i64(g_cs.param.tex);
}

void ctrl_cloud_shadow(void*) {
  if (const ScnEnv* e = get_scnenv_param()) g_cs.param = e->cloud;
  if (!is_objset_available(OBJSET_EF)) {
    g_cs.current_texture = 0;
    return;
  }
  take_texture();
  if (!is_pause()) {
    Vector3f v;
    get_base_speed(&v);
    g_cs.texture_trans += v;
  }
  g_cs.texture_trans += g_cs.param.speed;
  g_cs.texture_mat = calc_cloud_shadow_matrix(g_cs.param.scale, g_cs.param.dir, g_cs.texture_trans);
}

void nothing(void*) {}

Vector3f unit(const Vector3f& v) {
  const float l = v.length();
  return l > 0.0f ? Vector3f(v.x / l, v.y / l, v.z / l) : v;
}

}  // namespace

Matrix4f calc_cloud_shadow_matrix(float scale, const Vector3f& dir, const Vector3f& trans) {
  // The look-at of the fixed-function form: rows s, u, -f, then the eye moved to the origin.
  const Vector3f f = unit(Vector3f(-dir.x, -dir.y, -dir.z));
  Vector3f s;
  s.cross(f, Vector3f(0, 0, -1));
  s = unit(s);
  Vector3f u;
  u.cross(s, f);
  Matrix4f look(s.x, s.y, s.z, 0, u.x, u.y, u.z, 0, -f.x, -f.y, -f.z, 0, 0, 0, 0, 1);
  look.mul_translate(-dir.x, -dir.y, -dir.z);
  // Depth plays no part in a 2D lookup: a unit range around the eye.
  const float k = scale != 0.0f ? 1.0f / scale : 0.0f;
  Matrix4f m(0.5f * k, 0, 0, 0, 0, 0.5f * k, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1);
  m.mul(look);
  m.mul_translate(trans.x, trans.y, trans.z);
  return m;
}

void make_shadow_texture_list(const tag_CloudTexTbl* tbl, unsigned* lst, int n) {
  for (int i = 0; i < n; ++i) {
    lst[i] = 0;
    const OBJSET_INDEX set = OBJSET_INDEX(get_objset_from_objid(tbl[i].obj));
    const GLuint* gen = get_objset_gen_textures(set);
    const u32 num = get_objset_gen_texture_num(set);
    const ObjectHeader2* h = gen ? get_object_header(tbl[i].obj) : nullptr;
    if (!h) continue;
    i32 seen = 0;
    for (u32 m = 0; m < h->num_material && !lst[i]; ++m) {
      const MaterialData* md = obj_material(h, m);
      for (u32 t = 0; t < md->num_of_texture && t < 8; ++t) {
        const i32 ref = md->texdata[t].tex_index;
        if (ref < 0) continue;
        if (seen++ == tbl[i].order) {
          lst[i] = u32(ref) < num ? gen[ref] : 0;
          break;
        }
      }
    }
  }
}

const tag_CloudShadowWork* get_cloud_shadow_work() { return active() ? &g_cs : nullptr; }

// One shadow at a time: a scene opened again keeps the running task.
void entry_task_cloud_shadow(u32 attr) {
  if (active()) return;
  THD t = open_user_task(EFC_CLOUD_SHADOW_UID, 0, TASK_PRIO_06);
  if (!t) return;
  set_task_func(t, init_cloud_shadow, ctrl_cloud_shadow, nothing, nothing);
  ignore_task_pause(t, true);
  set_task_attribute(t, attr);
}

void bind_cloud_shadow() {
  if (!active() || !g_cs.current_texture || !glIsTexture(g_cs.current_texture)) return;
  glMatrixMode(GL_MATRIX3_ARB);
  glLoadTransposeMatrixf(&g_cs.texture_mat.m00);
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, g_cs.current_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glActiveTexture(GL_TEXTURE0);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, kShadowWeightParam, 1, 0, 0, 0);
}

void unbind_cloud_shadow() {
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, kShadowWeightParam, 0, 0, 0, 0);
}

bool check_objset_cloud_shadow(int set) { return set == OBJSET_VLY01 || set == OBJSET_CYN01; }
