/*
 * Views the loaded textures one at a time. The control pass turns port 0 input into the current
 * texture, an offset and a scale in TexTestWork, and the display pass draws from these without
 * changing them. Stepping to another texture puts offset and scale back to their defaults. The
 * entry function opens the task; the switch function closes it instead if its user id is found.
 */
#include "debug/dbg_texture_test.h"

#include "core/debug.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

constexpr u32 kUid = fourcc("DTXV");

void reset_view(TexTestWork* w) {
  w->trans = Vector2f(0, 0);
  w->scale = Vector2f(1, 1);
}

void init_texture_test(void* p) {
  TexTestWork* w = static_cast<TexTestWork*>(p);
  *w = TexTestWork{};
  w->current = get_texture_handle_next(nullptr, 0);
  reset_view(w);
}

void ctrl_texture_test(void* p) {
  TexTestWork* w = static_cast<TexTestWork*>(p);
  if (dbg_rep(SW_PUSH4)) {
    w->current = get_texture_handle_next(w->current, 1);
    reset_view(w);
  }
  if (dbg_rep(SW_KALDER)) {
    w->current = get_texture_handle_next(w->current, -1);
    reset_view(w);
  }
  w->trans.x += 4 * dbg_analog(0);
  w->trans.y += 4 * dbg_analog(1);
  if (dbg_trg(DBGSW_THUMB_L)) w->trans = Vector2f(0, 0);
  const float ds = 0.04f * dbg_analog(3);
  w->scale.x -= ds;
  w->scale.y -= ds;
  if (dbg_trg(DBGSW_THUMB_R)) {
    // The reset comes first, so switching the fit off leaves scale 1 and no offset, and switching
    // it on only has to replace the scale.
    reset_view(w);
    w->fit = !w->fit;
    if (w->fit && w->current) {
      const float s = texture_test_fit_scale(w->current->width, w->current->height, get_2d_frame_width(),
                                             get_2d_frame_height());
      w->scale = Vector2f(s, s);
    }
  }
}

void dest_texture_test(void*) {}

void disp_texture_test(void* p) {
  const TexTestWork* w = static_cast<const TexTestWork*>(p);
  float fw = 0, fh = 0;
  db_get_font_size(&fw, &fh);
  db_locate(fw > 0 ? get_2d_frame_width() / fw / 2 : 0, 3);
  db_printf("\x02--TEXTURE VIEWER--");
  db_locate(3, 18);
  db_printf("%d/%d\n", get_texture_order(w->current), get_texture_count());
  db_printf("\n");
  if (w->current) {
    db_printf(" WIDTH: %3d\n", w->current->width);
    db_printf("HEIGHT: %3d\n", w->current->height);
  }
  // The text above is printed even without a usable texture; only the sprite is left out.
  if (!w->current || !is_texture_available(w->current)) return;
  SprArgs a;
  set_sprargs_texture(&a, w->current);
  a.attr |= i32(M_SPR_ATTR_FLIP_V | M_SPR_ATTR_CTR_CC | M_SPR_ATTR_EDGELINE);
  a.trans = Vector3f(get_2d_frame_width() / 2 + w->trans.x, get_2d_frame_height() / 2 + w->trans.y, 0);
  a.scale = Vector3f(w->scale.x, w->scale.y, 1);
  put_sprite(&a, 10);
}

}  // namespace

THD entry_task_texture_test() {
  THD t = open_user_task(kUid, int(sizeof(TexTestWork)), TASK_PRIO_14);
  if (!t) return nullptr;
  set_task_func(t, init_texture_test, ctrl_texture_test, dest_texture_test, disp_texture_test);
  ignore_task_pause(t, true);
  return t;
}

void switch_task_texture_test(int) {
  if (THD t = find_task_uid(kUid))
    close_task(t);
  else
    entry_task_texture_test();
}

// A 1024 x 512 texture on a 1280 x 720 screen gives (1280 - 40) / 1024, about 1.21. Equal sides
// take the height branch, and a larger side of 0 gives 1 instead of a division by zero.
float texture_test_fit_scale(int tex_w, int tex_h, float screen_w, float screen_h) {
  if (tex_w > tex_h) return tex_w > 0 ? (screen_w - 40) / float(tex_w) : 1;
  return tex_h > 0 ? (screen_h - 40) / float(tex_h) : 1;
}
