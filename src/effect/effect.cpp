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

// The effect manager is not built: nothing runs, so nothing is stored or started.
int efc_set_relative_matrix(EfcRelMatIndex, Matrix4f*) { return 0; }
EfHd efc_set_impact(EfcImpactType, const EfcImpactParam&) { return 0; }
EfHd efc_set_explosion(EfcExplosionType, const Vector3f&, const Vector3f&) { return 0; }
bool efc_smoke_delete(EfHd hd, bool) { return hd != 0; }
