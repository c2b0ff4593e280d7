// The texture viewer: shows any live texture of the texture manager in the
// screen's centre, stepping through them, moving and scaling the picture.
// Opened and closed by hand (switch_task_texture_test); nothing calls it.
#pragma once
#include "core/task.h"
#include "core/vecmath.h"
#include "render/texture.h"

struct TexTestWork {
  TEXTURE* current;
  Vector2f trans;  // offset from the screen centre, pixels
  Vector2f scale;
  bool fit;
};

// Closes the viewer when it is open, otherwise opens it (the argument is unused).
void switch_task_texture_test(int sw);
THD entry_task_texture_test();
// The fit scale of a texture on a screen: the larger side fills the screen
// less 40 pixels.
float texture_test_fit_scale(int tex_w, int tex_h, float screen_w, float screen_h);
