// The rival record's three layouts: the status banner, the name tag that
// follows the rival on screen (pinned to the screen's edge with an arrow
// when it is off screen or far behind) and the arrow itself.
#include <algorithm>
#include <cmath>

#include "camera/coord.h"
#include "core/screen.h"
#include "player/cockpit.h"
#include "player/cockpit_int.h"
#include "player/cockpit_sprites.h"
#include "stage/field.h"

namespace {

const char* const rival_stat_layer[12] = {"ac_01a", "ac_01c", "ac_01b", "ac_01d", "ac_03a", "ac_03c",
                                          "ac_03b", "ac_03d", "ac_02a", "ac_02c", "ac_02b", "ac_02d"};
const char* const rival_stat_marker[3][2] = {
    {"down_e_kdx_s", "kdx_e_gover_s"}, {"down_s", "down_e_kdx_s"}, {"kdx_e_gover_s", "gover_e"}};

// Machine 0..2 and colour 0..3 index both 12-entry tables; the stored colour
// may reach 4 and the machine is not checked where it is set.
int table_index(int machine, int colour) { return 4 * std::clamp(machine, 0, 2) + std::clamp(colour, 0, 3); }

const Vector3f kCentre(320, 240, 0);
constexpr float kNear = 22.0f;

struct BoxHit {
  Vector3f at;
  bool side;  // it left through a side edge, else top or bottom
};
// Where the ray from the centre through q leaves the box of half-widths hw, hh.
BoxHit leave_box(const Vector3f& q, float hw, float hh) {
  const float dx = q.x - kCentre.x, dy = q.y - kCentre.y;
  if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f) return {Vector3f(kCentre.x, 440, 0), false};
  const float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
  const float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
  const float t = std::min(tx, ty);
  return {Vector3f(kCentre.x + dx * t, kCentre.y + dy * t, 0), tx < ty};
}

bool in_screen_box(const Vector3f& t) { return t.x >= 40 && t.x <= 600 && t.y >= 40 && t.y <= 440; }

// Step 0 of the tag and the arrow: no layout while the rival is absent (out of
// the game or of lives); true once the slot may run its later steps.
bool wait_for_rival(const Player* p, PlayerInfo2D& s) {
  const bool absent = p->rival_stat == -2 || p->remains <= 0;
  if (absent || s.step == 0) {
    s.aeth.dest();
    s.step = absent ? 0 : 1;
  }
  return !absent;
}

}  // namespace

const char* get_rival_stat_layer(int machine, int colour) { return rival_stat_layer[table_index(machine, colour)]; }
u32 get_ac_icon_sprite(int plane, int colour) { return cockpit_spr::kAcIcon[table_index(plane, colour)]; }

RivalTagPlace calc_rival_tag_place(Vector3f r, bool behind, float z) {
  if (behind) r = Vector3f(2 * kCentre.x - r.x, 2 * kCentre.y - r.y, 0);
  r.z = 0;
  RivalTagPlace out{};
  out.z_rate = z > kNear ? std::max(1.0f - std::fabs(z) / 100.0f, 0.0f) : 0.0f;
  Vector3f t(r.x, r.y - (30.0f + 15.0f * out.z_rate), 0);
  const bool inside = in_screen_box(t);
  if (z <= kNear && inside) {
    out.tag = t;
    return out;
  }
  if (z > kNear) r = leave_box(r, 410, 330).at;
  const BoxHit h = leave_box(t, 280, 200);
  t = h.at;
  if (z > kNear && !h.side) r.y = t.y > kCentre.y ? 570.0f : -90.0f;
  if (h.side && inside) r.x = t.x > kCentre.x ? 730.0f : -90.0f;
  const float dx = r.x - t.x, dy = r.y - t.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 1e-6f) {
    const float a = std::acos(std::clamp(dy / len, -1.0f, 1.0f));
    out.ar_rot = dx > 0 ? -a : a;
  }
  out.tag = t;
  return out;
}

void ctrl_player_info_rival_stat(Player* p) {
  PlayerInfo2D& s = p->r_info2d[PLY_RINFO_STAT];
  const bool fresh = p->rival_stat != p->rival_stat_last && p->rival_stat >= 0;
  switch (s.step) {
    case 0:
      s.aeth.dest();
      if (!fresh) break;
      s.step = 1;
      [[fallthrough]];
    case 1: {
      cockpit::create(s, p->id == 0 ? 31 : 32, 3, 0);
      const int own = table_index(p->machine_id, p->machine_color);
      for (int i = 0; i < 12; ++i)
        if (i != own) s.aeth.hide_child(s.aeth.find_layer(rival_stat_layer[i]), true);
      const auto& m = rival_stat_marker[std::clamp(p->rival_stat, 0, 2)];
      s.aeth.marker(m[0], m[1]);
      s.aeth.set_loop(false);
      s.step = 2;
      break;
    }
    case 2:
      if (fresh)
        s.step = 1;
      else if (s.aeth.is_finished())
        s.step = 0;
      break;
    default:
      s.step = 0;
  }
}

void ctrl_player_info_rival_font(Player* p) {
  PlayerInfo2D& s = p->r_info2d[PLY_RINFO_FONT];
  if (!wait_for_rival(p, s)) return;
  switch (s.step) {
    case 1:
      cockpit::create(s, 30, 3, AETW_FLAG_PIVOT_CENTER | AETW_FLAG_LOOP, p->id == 0 ? "rival_1p" : "rival_2p");
      s.step = 2;
      [[fallthrough]];
    case 2: {
      const Player* own = get_player(-1);
      Vector3f hit;
      if (fldFieldHitCheckNew(&hit, &p->pos, &own->pos) != 0) {
        s.opacity = 0.0f;
        break;
      }
      s.opacity = 1.0f;
      Vector3f scr;
      calc_coord_world2raster(p->pos, &scr);
      const RivalTagPlace t = calc_rival_tag_place(cockpit_raster_from_screen(calc_2d_frame_point(scr)),
                                                   scr.z > 0.0f, p->pos.z - own->pos.z);
      p->rival_z_rate = t.z_rate;
      p->rival_ar_rot = t.ar_rot;
      p->rival_pos2d = t.tag;
      cockpit::place(s.aeth, t.tag, Vector3f(), 1.0f, 1.0f);
      break;
    }
    default:
      s.step = 0;
  }
}

void ctrl_player_info_rival_arrow(Player* p) {
  PlayerInfo2D& s = p->r_info2d[PLY_RINFO_ARROW];
  if (!wait_for_rival(p, s)) return;
  switch (s.step) {
    case 1:
      cockpit::create(s, 30, 3, AETW_FLAG_LOOP, p->id == 0 ? "yaji_01" : "yaji_02");
      s.opacity = 0.0f;
      s.step = 2;
      break;
    case 2: {
      s.opacity = p->r_info2d[PLY_RINFO_FONT].opacity;
      const float a = p->rival_ar_rot;
      cockpit::place(s.aeth, p->rival_pos2d, Vector3f(320, 225 - 15 * std::fabs(std::sin(a)), 0), 1.0f, 1.0f, a);
      break;
    }
    default:
      s.step = 0;
  }
}

void ctrl_player_rival_information(Player* p) {
  if (!p) return;
  ctrl_player_info_rival_stat(p);
  ctrl_player_info_rival_font(p);
  ctrl_player_info_rival_arrow(p);
  for (PlayerInfo2D& s : p->r_info2d) s.aeth.ctrl();
}
