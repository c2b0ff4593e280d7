#include "effect/effect.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

void bind_cloud_shadow() {}

void unbind_cloud_shadow() {
  glActiveTexture(GL_TEXTURE8);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

void particle_exec() {}

bool check_objset_cloud_shadow(int set) { return set == 2 || set == 30; }

// Nothing is drawn until the particle builders land.
void efc_put_billboard_line(EfcPtclType, Vector2f**, Vector3f*, Vector3f*, COLORV*, float, ObjPriority) {}
void efc_close(EfHd) {}
void efc_set_suspend(EfHd, bool) {}
void efc_exec_ctrl_effect() {}
EfHd efc_set_oso_mat(u32, const Matrix4f*, const EfcOsoFlag*) { return 0; }
EfHd efc_set_oso_pos(u32, const Vector3f*, const EfcOsoFlag*) { return 0; }
EfHd efc_set_oso_aurora(const Vector3f*) { return 0; }
EfHd efc_set_oso_airstorm(float) { return 0; }
void efc_update_param(EfHd, const void* const*) {}
void efc_update_param(EfHd, const Vector3f*, const float*, const Matrix4f*) {}
EfHd efc_smoke_create(EfcSmokeType, int, const EfcSmokeParam*, int) { return 0; }
void efc_smoke_update(EfHd, const EfcSmokeParam*, int) {}
void efc_smoke_set_inertia(EfHd, const Vector3f*) {}
void efc_smoke_delete(EfHd, bool) {}
EfHd efc_cloud_create(EfcCloudType, int, const Vector3f*, const float*) { return 0; }
void efc_cloud_update(EfHd, const EfcCloudParam*) {}
void efc_cloud_set_matrix(EfHd, const Matrix4f*) {}
void efc_cloud_set_sw(EfHd, bool) {}
void efc_cloud_delete(EfHd) {}
void efc_put_billboard_particle(EfcPtclType, const Vector3f*, const float[4], const Vector2f*, float, u8) {}

void efc_lensflare_init_request(LfReq* req) {
  if (req) *req = LfReq{Vector3f(0, 0, 0), 1.0f, 1.0f, 16.0f, 1.0f};
}
void efc_lensflare_calc_request(LfReq* req, const Vector3f* pos, const Vector3f*, float scl2d, float filter_scl3d,
                                float alpha, float scale) {
  if (!req || !pos) return;
  *req = LfReq{*pos, alpha, scale, scl2d, filter_scl3d};
}
bool efc_lensflare_set(int id, const LfReq* req) { return req && id >= 0 && id < 4; }
void entry_task_cloud_shadow() {}
