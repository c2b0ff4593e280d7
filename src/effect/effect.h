// Effect services the renderer calls. The effects are not built yet: the
// cloud shadow is never active and the particle hook draws nothing.
#pragma once
#include "core/types.h"

// Binds the projected cloud shadow (texture unit 8, program matrix 3) when active.
void bind_cloud_shadow();
void unbind_cloud_shadow();
// The per-frame particle hook of the particle pass.
void particle_exec();
// True for the object sets whose objects receive the cloud shadow.
bool check_objset_cloud_shadow(int set);
