// "PLET": each seat's aircraft object lives with this task, and with it the
// effects bound to the aircraft: the shock wave at top speed, the KALDER
// mode's model effects and its refraction shell.
#include "player/player_effect.h"

#include <algorithm>

#include "camera/camera.h"
#include "core/matrix.h"
#include "player/aircraft.h"
#include "player/flight.h"
#include "render/object.h"
#include "sound/sound.h"

extern Player player[2];

namespace {

constexpr float kRingAlpha = 0.5f;
constexpr float kBailAlpha = 0.75f;
constexpr float kBailMovZ = -30.0f;
constexpr float kShellViewZ = -40.0f;

void update_oso(EfHd h, const Matrix4f& m, const float* alpha) {
  void* const q[4] = {const_cast<Matrix4f*>(&m), nullptr, const_cast<float*>(alpha), nullptr};
  efc_update_param(h, q);
}

// The shock wave ends when it has finished or the KALDER mode starts; it does
// not start during the mode.
void ctrl_shock_wave(Player* p) {
  if (p->efhd_sw || p->flag.kalder) {
    if (p->flag.kalder || efc_is_finished(p->efhd_sw) || !efc_get_effect(p->efhd_sw))
      efc_close(p->efhd_sw);
    else
      efc_update_param(p->efhd_sw, nullptr, nullptr, &p->mat);
    return;
  }
  if (!p->flag.boost_sw_req) return;
  p->efhd_sw = efc_set_oso_sw(p->mat);
  p->sw_time = 0.0f;
  request_sound(SE_PLY_SHOCKWAVE);
}

// The screen-fixed effect sits in front of the switching camera. The camera
// is popped right after reading (a refused push keeps its entry too), or
// every frame would fill its stack.
Matrix4f bail_matrix() {
  Matrix4f m;
  m.setIdentity();
  if (push_camera(CAMERA_ID_SWITCHING)) get_camera_inverse_matrix(&m);
  pop_camera();
  m.mul_translate(0.0f, 0.0f, kBailMovZ);
  return m;
}

void close_kalder_effects(Player* p) {
  efc_close(p->kalder_efhd);
  efc_close(p->kalder_start_efhd);
  efc_close(p->kalder_bail_efhd);
  p->kalder_efct_dist = p->prm.kalder_efct_dist_ini;
  p->kalder_efct_mov_z = p->prm.kalder_efct_mov_z_ini;
}

// Each effect is made once a mode (a finished one is not made again) and
// closed with the mode.
void ctrl_kalder_effects(Player* p) {
  if (!p->flag.kalder) {
    close_kalder_effects(p);
    return;
  }
  const Matrix4f& m = p->mat;
  const bool cur = p->flag.current;
  const EfcOsoFlag flag = cur ? EfcOsoFlag(EFC_OSO_NO_KALDER) : 0u;
  if (!p->kalder_efhd)
    p->kalder_efhd = efc_set_oso_mat(cur ? PLY_KDX_RING : PLY_KDX_RING_RIVAL, &m, &flag,
                                     ObjPriority(p->kalder_efct_prio - 1));
  else
    update_oso(p->kalder_efhd, m, cur ? &kRingAlpha : nullptr);
  if (!p->kalder_start_efhd)
    p->kalder_start_efhd = efc_set_oso_mat(cur ? PLY_KDX_START : PLY_KDX_START_RIVAL, &m, &flag);
  if (cur) {
    const Matrix4f b = bail_matrix();
    if (!p->kalder_bail_efhd)
      p->kalder_bail_efhd = efc_set_oso_mat(PLY_KDX_BAIL, &b, &flag);
    else
      update_oso(p->kalder_bail_efhd, b, &kBailAlpha);
    p->kalder_scl = std::min(1.0f + p->kalder_timer * p->kalder_timer * 0.5f / 14400.0f, 1.5f);
  }
  if (p->kalder_efhd) {
    p->kalder_efct_dist = std::min(p->kalder_efct_dist + p->prm.kalder_efct_dist_add, p->prm.kalder_efct_dist_max);
    p->kalder_efct_mov_z =
        std::min(p->kalder_efct_mov_z + p->prm.kalder_efct_mov_z_add, p->prm.kalder_efct_mov_z_max);
  }
}

}  // namespace

void init_player_effect_param(Player* p) {
  p->kalder_efct_prio = PLY_KDX_SHELL_PRIO;
  p->kalder_efct_mov_z = p->prm.kalder_efct_mov_z_ini;
  p->kalder_efct_dist = p->prm.kalder_efct_dist_ini;
  p->kalder_scl = 1.0f;
  p->kalder_efct_args.obj_id = p->flag.current ? PLY_KDX_SHELL_OBJ : PLY_KDX_SHELL_OBJ_RIVAL;
  p->kalder_efct_args.blend = 1.0f;
  p->kalder_efct_args.flag = 0;
}

void ctrl_player_effect(Player* p) {
  if (p->flag.init_effect) set_aircraft_attr(p->achd, PLY_AIRCRAFT_EFFECT_ATTR);
  if (p->flag.dest_effect) clr_aircraft_attr(p->achd, PLY_AIRCRAFT_EFFECT_ATTR);
  ctrl_player_aircraft(p);
  ctrl_shock_wave(p);
  ctrl_kalder_effects(p);
  p->flag.init_effect = p->flag.dest_effect = 0;
}

// The shell: (current seat) back along z, the aircraft, its roll, (current
// seat) its growth; queued at the shell's priority, the queue back at 16.
void disp_player_effect(Player* p) {
  if (!p->flag.kalder) return;
  const bool cur = p->flag.current;
  p->kalder_efct_args.scale = p->kalder_efct_dist;
  prj_push_matrix();
  if (cur) prj_translate(0.0f, 0.0f, p->kalder_efct_mov_z);
  prj_multi_matrix(p->mat);
  prj_rotate_z(-p->kalder_timer * p->prm.kalder_efct_rot_z);
  if (cur) prj_scale(p->kalder_scl, p->kalder_scl, p->kalder_scl);
  prj_apply_matrix_to_gl();
  const FuncObjArgs f{efc_expref_draw_callback, &p->kalder_efct_args, 1, kShellViewZ};
  set_obj_priority(u8(p->kalder_efct_prio));
  put_obj_func(&f);
  set_obj_priority(OBJ_PRIO_DEFAULT);
  prj_pop_matrix();
}

void dest_player_effect_sub(Player* p) {
  efc_close(p->efhd_sw);
  efc_close(p->kalder_efhd);
  efc_close(p->kalder_start_efhd);
  efc_close(p->kalder_bail_efhd);
  efc_close(p->dmgsmk_efhd);
  efc_close(p->dmgfire_efhd);
}

void init_player_effect_task(void*) {
  for (Player& p : player) {
    p.achd = create_aircraft(ACID(p.plane_id),
                             ply_machine_color_tbl[std::clamp(p.machine_color, 0, PLAYER_COLOR_MAX - 1)],
                             ACPTN_FLIGHT, ACATTR_PLAYER, p.id);
    p.flag.init_effect = p.flag.dest_effect = 0;
    p.kalder_efhd = p.kalder_start_efhd = nullptr;
    p.dmgsmk_efhd = p.dmgfire_efhd = nullptr;
    p.dmg_intvl = 0.0f;
  }
}

void ctrl_player_effect_task(void*) {
  for (Player& p : player)
    if (p.game != 0 || p.flag.init_effect || p.flag.dest_effect) ctrl_player_effect(&p);
}

void dest_player_effect_task(void*) {
  for (Player& p : player) {
    destroy_aircraft(p.achd);
    p.achd = 0;
    dest_player_effect_sub(&p);
  }
}

void disp_player_effect_task(void*) {
  for (Player& p : player)
    if (p.game != 0) disp_player_effect(&p);
}
