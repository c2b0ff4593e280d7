// The current seat's cockpit: twelve slot machines run each frame, then the
// layouts advance; the display draws the slots and the plate, lives and
// vital sprites.
#include "player/cockpit.h"

#include <algorithm>
#include <cmath>

#include "mode/game.h"
#include "player/cockpit_int.h"
#include "player/cockpit_sprites.h"
#include "player/player_state.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "sound/sound.h"

namespace {

// One segment of a layout between two markers.
struct Seg {
  const char* s;
  const char* e;
};

bool finished(const PlayerInfo2D& s) { return s.aeth.is_finished(); }

void play(PlayerInfo2D& s, Seg seg, bool loop) {
  s.aeth.marker(seg.s, seg.e);
  s.aeth.set_loop(loop);
}

// Wing and damage frames: neutral, then the KALDER start running into its
// loop, then the end segment once.
struct FrameSegs {
  Seg neu, bst_sta, bst_neu, bst_end;
};
// The step persists between calls, and a call runs a single step except at creation, which falls
// through to the neutral loop. A segment's end is tested only in a later call, after
// ctrl_player_information has advanced the layout.
void frame_slot(Player* p, PlayerInfo2D& s, int scene, const FrameSegs& m) {
  const bool k = p->flag.kalder;
  switch (s.step) {
    case 0:
      cockpit::create(s, scene, 3, AETW_FLAG_LOOP);
      s.step = 1;
      [[fallthrough]];
    case 1:
      play(s, m.neu, true);
      s.step = 2;
      break;
    case 2:
      if (k) s.step = 3;
      break;
    case 3:
      s.aeth.marker(m.bst_sta.s, m.bst_sta.e, m.bst_neu.s, m.bst_neu.e);
      s.aeth.set_loop(true);
      s.step = 4;
      break;
    case 4:
      if (!k) s.step = 5;
      break;
    case 5:
      play(s, m.bst_end, false);
      s.step = 6;
      break;
    case 6:
      // KALDER starting again cuts the end segment short and goes back to the start run. Otherwise
      // the slot returns to neutral once the segment has played out.
      if (k)
        s.step = 3;
      else if (finished(s))
        s.step = 1;
      break;
    default:
      s.step = 0;
  }
}

// Boost flash, speed blur and KALDER blur: start, loop and end on a trigger.
void light_slot(PlayerInfo2D& s, bool trigger, int scene, const char* layer) {
  // The layout lives from step 1 until the default branch destroys it, so an idle light holds
  // none. Step 8 has no case of its own and lands in that branch on purpose, as would an unknown
  // step.
  switch (s.step) {
    case 0:
      if (trigger) s.step = 1;
      break;
    case 1:
      cockpit::create(s, scene, 3, 0, layer);
      s.step = 2;
      [[fallthrough]];
    case 2:
      play(s, {"sta_s", "sta_e"}, false);
      s.step = 3;
      break;
    case 3:
      // A trigger that drops during the start segment skips the end segment: the next call
      // destroys the layout at once.
      if (!trigger)
        s.step = 8;
      else if (finished(s))
        s.step = 4;
      break;
    case 4:
      play(s, {"neu_s", "neu_e"}, true);
      s.step = 5;
      break;
    case 5:
      if (!trigger) s.step = 6;
      break;
    case 6:
      play(s, {"end_s", "end_e"}, false);
      s.step = 7;
      break;
    case 7:
      // A new trigger during the end segment replays the start on the layout that is already
      // there, so step 1 is not needed again.
      if (trigger)
        s.step = 2;
      else if (finished(s))
        s.step = 8;
      break;
    default:
      s.aeth.dest();
      s.step = 0;
  }
}

// The check keeps a vital_max of zero from dividing; the display then reads as empty.
float vital_ratio(const Player* p) { return p->vital_max > 0 ? float(p->vital_disp) / float(p->vital_max) : 0.0f; }

// vital_disp falls by at most 3 and rises by at most 5 a frame.
void follow_vital(Player* p) {
  // With vital 50 and vital_disp 100 the clamp range is 97..105, so this frame shows 97. Within
  // reach of the target the clamp returns vital itself, so the count lands on it without
  // overshooting.
  p->vital_disp = std::clamp(p->vital, p->vital_disp - 3, p->vital_disp + 5);
}

// plane_id counts from 1; the clamp keeps an id outside 1..3 inside the three-entry tables.
int plane_index(const Player* p) { return std::clamp(p->plane_id - 1, 0, 2); }

// The caller's SprArgs is reused from sprite to sprite: attr and color stay as set, while id,
// place, scale and priority are overwritten here.
void put(u32 id, float x, float y, float prio, SprArgs& a) {
  const Vector3f u = cockpit_raster_scale();
  a.id = id;
  a.trans = cockpit_raster_to_screen(Vector3f(x, y, 0));
  a.scale = Vector3f(u.x, u.y, 0);
  a.fprio = prio;
  put_sprite(&a);
}

void disp_sprites(const Player* p) {
  SprArgs a;
  a.attr = i32(M_SPR_ATTR_CTR_LT);
  a.color = calc_common_alpha_color(0xFFFFFFFFu);
  const u32 plate = cockpit_spr::kPlate[plane_index(p)];
  put(plate, 421, 448, 3, a);
  put(plate + cockpit_spr::kPlateSecond, 423, 435, 3, a);
  // The life in play is not counted: remains 3 gives two icons, at x 476 and 496. From three spare
  // lives on, one icon with a cross and a number replaces the row.
  const int lives = std::max(p->remains - 1, 0);
  const u32 icon = get_ac_icon_sprite(plane_index(p), p->machine_color);
  const float ux = cockpit_raster_scale().x;
  if (lives > 2) {
    put(icon, 474, 423, 3, a);
    put(cockpit_spr::kCross, 494, 426, 3, a);
    a.trans = cockpit_raster_to_screen(Vector3f(508, 425, 0));
    put_spr_num(&a, lives, "%d", i32(18 * ux), cockpit_spr::kNumB);
  } else {
    for (int i = 0; i < lives; ++i) put(icon, 476.0f + 20.0f * float(i), 423, 3, a);
  }
  // The number takes its scale and priority from the last put, so at least one sprite must have
  // been put before it. The plates above see to that even with no lives left.
  a.trans = cockpit_raster_to_screen(Vector3f(590, 402, 0));
  // The cast drops the fraction, so a ratio of 0.348 shows 34. The digit step is given in raster
  // units times ux so that it grows with the digits.
  put_spr_num(&a, i32(vital_ratio(p) * 100.0f), "%d", -i32(13 * ux), cockpit_spr::kNumA);
}

}  // namespace

// ---- Space.

Vector3f cockpit_raster_scale() {
  Vector2f k;
  get_raster_scale(&k);
  return Vector3f(k.x, k.y, 1.0f);
}
Vector3f cockpit_raster_to_screen(const Vector3f& r) { return calc_raster_frame_point(r); }
Vector3f cockpit_raster_from_screen(const Vector3f& s) { return calc_frame_raster_point(s); }

namespace cockpit {

void create(PlayerInfo2D& s, int scene, float prio, u32 flag, const char* layer) {
  AetArgs a;
  a.index = layout_id(scene);
  a.attr = flag;
  a.fprio = prio;
  a.scale = cockpit_raster_scale();
  s.aeth.set(&a);
  if (layer) s.aeth.layer(layer);
}

// Reads the live parameters, changes only the placement and writes them back, so priority and
// flags survive. A handle that yields no parameters is left alone. Note that pos is converted to
// the sprite space while center stays in raster units.
void place(AetHandle& h, const Vector3f& pos, const Vector3f& center, float sx, float sy, float rot) {
  AETPARAM prm;
  if (!h.get_param(&prm)) return;
  const Vector3f u = cockpit_raster_scale();
  prm.args.trans = cockpit_raster_to_screen(pos);
  prm.args.center = center;
  prm.args.scale = Vector3f(u.x * sx, u.y * sy, 1.0f);
  prm.args.rot = Vector3f(0, 0, rot);
  h.set_param(&prm);
}

}  // namespace cockpit

// ---- Tables.

float calc_info_spd_gauge_frame(float s, int stat) {
  // Three straight pieces that meet at their ends: -1 gives frame 0, 0 gives 50, 0.3 gives 70 and
  // 1 gives 100. The bend at 0.3 matches step_player_throttle, where a lever at 0.7 asks for a
  // ratio of 0.3.
  float f;
  if (s >= 0.3f)
    f = 70.0f + 30.0f * (s - 0.3f) / 0.7f;
  else if (s >= 0.0f)
    f = 50.0f + 20.0f * s / 0.3f;
  else
    f = 50.0f * (s + 1.0f);
  const bool keep = stat == PLY_STAT_ENTRY || stat == PLY_STAT_CRASH || stat == PLY_STAT_AUTO;
  // Below normal speed the frame is drawn back by a tenth except in the three states above: -0.5
  // gives 25 there and 22.5 elsewhere.
  if (s < 0.0f && !keep) f *= 0.9f;
  return f;
}

int calc_info_dam_light_level(float x) {
  // The comparisons are strict, so exactly 0.3 already gives level 1, and an empty vital gives
  // level 3.
  if (x > 0.3f) return 0;
  if (x > 0.2f) return 1;
  if (x > 0.1f) return 2;
  return 3;
}

// ---- Slots.

void ctrl_player_info_wing(Player* p) {
  static const FrameSegs m{{"wing_neu_s", "wing_neu_e"},
                           {"wing_bst_sta_s", "wing_bst_sta_e"},
                           {"wing_bst_neu_s", "wing_bst_neu_e"},
                           {"wing_bst_end_s", "wing_bst_end_e"}};
  frame_slot(p, p->info2d[PLY_INFO_WING], 18, m);
}

void ctrl_player_info_dam_frame(Player* p) {
  static const FrameSegs m{{"dam_fra_neu_s", "dam_fra_neu_e"},
                           {"dam_fra_bst_sta_s", "dam_fra_bst_sta_e"},
                           {"dam_fra_bst_neu_s", "dam_fra_bst_neu_e"},
                           {"dam_fra_bst_end_s", "dam_fra_bst_end_e"}};
  frame_slot(p, p->info2d[PLY_INFO_DAM_FRAME], 12, m);
}

void ctrl_player_info_spd_gauge(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_SPD_GAUGE];
  // The gauge does not play by time. Its frame is worked out from the speed on each call and
  // handed to whichever layer is current, so swapping layers for KALDER does not move the needle.
  const float f = calc_info_spd_gauge_frame(p->speed_ratio, p->stat);
  const bool k = p->flag.kalder;
  switch (s.step) {
    case 0:
      cockpit::create(s, 16, 3, AETW_FLAG_LOOP);
      s.step = 1;
      [[fallthrough]];
    case 1:
      s.aeth.layer("gauge");
      s.step = 2;
      [[fallthrough]];
    case 2:
      s.aeth.independent(s.aeth.layer(), true, f);
      if (k) s.step = 3;
      break;
    case 3:
      s.aeth.layer("gauge_f");
      s.step = 4;
      [[fallthrough]];
    case 4:
      s.aeth.independent(s.aeth.layer(), true, f);
      if (!k) s.step = 1;
      break;
    default:
      s.step = 0;
  }
}

void ctrl_player_info_spd_light(Player* p) {
  light_slot(p->info2d[PLY_INFO_SPD_LIGHT], p->flag.boost, 16, "flash");
}
void ctrl_player_info_spd_blur(Player* p) { light_slot(p->info2d[PLY_INFO_SPD_BLUR], p->flag.kalder, 16, "blur"); }
void ctrl_player_info_kdx_blur(Player* p) {
  light_slot(p->info2d[PLY_INFO_KDX_BLUR], p->flag.kalder, 10, "blur_kdx");
}

// kdx_scl stays within 1..3 whatever frame the layout's segment holds.
void ctrl_player_info_kdx_light(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_KDX_LIGHT];
  const bool k = p->flag.kalder;
  const bool full = p->kalder_power >= 1.0f;
  // Read before the switch, so it is the frame reached by the last advance. Steps 4 and 12 alone
  // use it, and their segments were started in an earlier call.
  const float frame = s.aeth.get_frame();
  switch (s.step) {
    case 0:
      cockpit::create(s, 10, 3, 0, "kdx_flea");
      s.step = 1;
      [[fallthrough]];
    case 1:
      play(s, {"nor_neu_s", "nor_neu_e"}, true);
      p->kdx_scl = 1.0f;
      s.step = 2;
      break;
    case 2:
      if (full || k) s.step = 3;
      break;
    case 3:
      play(s, {"m_sta_s", "m_sta_e"}, false);
      request_sound(SE_PLY_KDX_READY);
      s.step = 4;
      break;
    case 4:
      // The scale grows from 1 to 3 over frames 15 to 25 of the layout: frame 20 gives 2. Earlier
      // frames make the term negative, which the outer clamp turns into 1.
      p->kdx_scl = std::clamp(1.0f + 2.0f * std::min((frame - 15.0f) / 10.0f, 1.0f), 1.0f, 3.0f);
      if (finished(s)) s.step = 5;
      break;
    case 5:
      p->kdx_scl = 3.0f;
      play(s, {"m_neu_s", "m_neu_e"}, true);
      s.step = 6;
      break;
    case 6:
      // From the ready loop, KALDER leads to its own start segment, while power lost without
      // KALDER goes straight to the end segment.
      if (k)
        s.step = 7;
      else if (!full)
        s.step = 11;
      break;
    case 7:
      play(s, {"c_sta_s", "c_sta_e"}, false);
      s.step = 8;
      break;
    case 8:
      if (finished(s)) s.step = 9;
      break;
    case 9:
      play(s, {"c_neu_s", "c_neu_e"}, true);
      s.step = 10;
      break;
    case 10:
      if (!k) s.step = 11;
      break;
    case 11:
      play(s, {"c_end_s", "c_end_e"}, false);
      s.step = 12;
      break;
    case 12:
      // The reverse of step 4, from 3 down to 1 over frames 185 to 195. A gauge that is full again
      // cuts this short, and step 1 resets the scale before the ready segment and its sound run
      // anew.
      p->kdx_scl = std::clamp(3.0f - 2.0f * std::min((frame - 185.0f) / 10.0f, 1.0f), 1.0f, 3.0f);
      if (finished(s) || full) s.step = 1;
      break;
    default:
      s.step = 0;
  }
}

void ctrl_player_info_kdx_base(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_KDX_BASE];
  if (s.step == 0) {
    cockpit::create(s, 10, 2, AETW_FLAG_LOOP, "kdx_base");
    s.step = 1;
  }
  // kdx_scl was set by the light slot earlier in the same pass, so base and gauge stretch together
  // with it.
  cockpit::place(s.aeth, Vector3f(86, 447, 0), Vector3f(86, 447, 0), 1.0f, p->kdx_scl);
}

// The bar's length is the gauge.
void ctrl_player_info_kdx_gauge(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_KDX_GAUGE];
  const float g = std::clamp(p->kalder_power, 0.0f, 1.0f);
  switch (s.step) {
    case 0:
      cockpit::create(s, 10, 2, AETW_FLAG_LOOP);
      cockpit::place(s.aeth, Vector3f(90, 431, 0), Vector3f(), 1.0f, 1.0f);
      s.step = 1;
      [[fallthrough]];
    case 1:
      s.aeth.layer("kdx_gauge_n");
      s.step = 2;
      [[fallthrough]];
    case 2:
      cockpit::place(s.aeth, Vector3f(86, 447, 0), Vector3f(86, 447, 0), g, p->kdx_scl);
      if (p->kalder_power >= 1.0f) s.step = 3;
      break;
    case 3:
      s.aeth.layer("kdx_gauge_n_f");
      s.step = 4;
      [[fallthrough]];
    case 4:
      cockpit::place(s.aeth, Vector3f(86, 447, 0), Vector3f(86, 447, 0), g, p->kdx_scl);
      // During KALDER the full-gauge layer stays on although the power is draining; it is dropped
      // only when KALDER is over and the power is below 1.
      if (p->kalder_power < 1.0f && !p->flag.kalder) s.step = 1;
      break;
    default:
      s.step = 0;
  }
}

void ctrl_player_info_vital(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_VITAL];
  if (s.step == 0) {
    cockpit::create(s, 13, 3, AETW_FLAG_STOPPED);
    s.step = 1;
  }
  // The layout is created stopped, and its frame is the percentage: 60 of 80 shows frame 75.
  s.aeth.set_frame(vital_ratio(p) * 100.0f);
}

void ctrl_player_info_dam_light(Player* p) {
  static const Seg kLevel[3] = {
      {"dam_lig01_01s", "dam_lig01_01e"}, {"dam_lig01_02s", "dam_lig01_02e"}, {"dam_lig01_03s", "dam_lig01_03e"}};
  PlayerInfo2D& s = p->info2d[PLY_INFO_DAM_LIGHT];
  const int b = calc_info_dam_light_level(vital_ratio(p));
  if (b == 0) {
    s.aeth.dest();
    s.step = 0;
    return;
  }
  if (b == s.step / 10) return;
  cockpit::create(s, 14, 3, AETW_FLAG_LOOP);
  play(s, kLevel[b - 1], true);
  // The step carries the level in its tens, 11, 21 or 31, so the test above rebuilds the layout
  // only when the level changes. Step 0 matches no level from 1 to 3 and forces creation.
  s.step = 10 * b + 1;
}

void ctrl_player_info_pid_num(Player* p) {
  PlayerInfo2D& s = p->info2d[PLY_INFO_PID_NUM];
  // Until link mode is on the step stays 0, so the badge can still appear later.
  if (s.step != 0 || !is_game_link_mode()) return;
  cockpit::create(s, 28, 3, AETW_FLAG_LOOP, p->id == 0 ? "p1" : "p2");
  s.step = 1;
}

// ---- The display.

void ctrl_player_information(Player* p) {
  if (!p) return;
  using Ctrl = void (*)(Player*);
  // The order must follow the PLY_INFO_ values, since the same index picks the slot to advance.
  // The KALDER light must also come before the base and gauge that read its scale.
  static const Ctrl kSlots[PLY_INFO_MAX] = {
      ctrl_player_info_wing,      ctrl_player_info_spd_gauge, ctrl_player_info_spd_light,
      ctrl_player_info_spd_blur,  ctrl_player_info_kdx_light, ctrl_player_info_kdx_base,
      ctrl_player_info_kdx_gauge, ctrl_player_info_kdx_blur,  ctrl_player_info_vital,
      ctrl_player_info_dam_frame, ctrl_player_info_dam_light, ctrl_player_info_pid_num};
  // Has to run before the slots, because the vital gauge and the low-vital light read vital_disp.
  follow_vital(p);
  for (int i = 0; i < PLY_INFO_MAX; ++i) {
    kSlots[i](p);
    p->info2d[i].aeth.ctrl();
  }
}

void disp_player_information(Player* p) {
  if (!p) return;
  const float alpha = get_common_alpha();
  for (PlayerInfo2D& s : p->info2d) {
    // Raising info_dis_level hides the slots with a lower level, and any value above 0 also drops
    // the sprites.
    if (s.level < p->info_dis_level) continue;
    s.aeth.set_opacity(alpha);
    s.aeth.disp();
  }
  if (p->info_dis_level > 0) return;
  disp_sprites(p);
}
