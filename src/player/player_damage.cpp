/*
 * Turns contacts with terrain, enemies and enemy bullets into lost vital, and plays out the
 * result. check_player_damage gathers one frame's hits and, for the current seat only, passes
 * their sum to add_player_damage, then chooses between a crash and a hit reaction. The flags,
 * timers and overlay side it leaves in the player are what ctrl_player_damage counts down into
 * blinking, vibration and a fading overlay, and disp_player_damage draws that overlay. A separate
 * rule weighs top speed, braking and rolls against a pursuing enemy to decide when the pursuer is
 * shaken off.
 */
#include "player/player_damage.h"

#include <algorithm>
#include <cmath>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "player/camera_chase.h"
#include "core/angle.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/random.h"
#include "core/system.h"
#include "enemy/bullet.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_pursuit.h"
#include "core/pause.h"
#include "io/bookkeep.h"
#include "io/io.h"
#include "mode/game.h"
#include "mode/information.h"
#include "player/aircraft.h"
#include "player/cockpit.h"
#include "player/player_state.h"
#include "player/score.h"
#include "render/sprite.h"
#include "scene/caption.h"
#include "sound/sound.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCos30 = 0.8660254f;
constexpr float kCos60 = 0.5f;
constexpr int kFieldDamage = 5;

int sound_gap() { return sec2frm(0.5f); }
int voice_gap() { return sec2frm(5.0f); }

// True (and the interval restarted) when the interval has run out.
bool due(i32& intvl, int gap) {
  if (intvl > 0) return false;
  intvl = gap;
  return true;
}

bool is_gun_kind(BltKind k) { return (get_bullet_attribute(k) & 0x1) != 0; }

void hit_sound(Player* p) {
  if (due(p->sound.hit_bullet_intvl, sound_gap()))
    request_sound(is_gun_kind(p->hit_bullet_kind) ? SE_PLY_HIT_GUN : SE_PLY_HIT);
}

// The first matching bit decides, so 0x18 gives the 0x8 sound; an attribute with none of these
// bits falls back to that sound too.
int field_sound(int attr) {
  if (attr & 0x8) return SE_PLY_FLD_8;
  if (attr & 0x10) return SE_PLY_FLD_10;
  if (attr & 0x80) return SE_PLY_FLD_80;
  if (attr & 0x100) return SE_PLY_FLD_100;
  return SE_PLY_FLD_8;
}

// 1 star below game level 6, 2 from it.
u32 star_count() { return get_game_level() < 6 ? 1u : 2u; }

void crash(Player* p) {
  const bool link = is_comm_game();
  // Fewer than two remaining means this is the last plane; the count is only read here, not
  // lowered.
  if (p->remains < 2) {
    const int pick = prj_rand() % 4;
    const int voices[4] = {caption_code("U00C012"), caption_code("U00C036"), caption_code("U002003"),
                           caption_code("U002004")};
    set_voice_caption(voices[pick]);
    if (link)
      change_score_star_state(2, star_count());
    else
      change_score_star_state(3, 0);
  } else {
    set_voice_caption_rand3(caption_code("U002006"), caption_code("U002007"), caption_code("U002004"));
    if (!link) change_score_star_state(2, star_count());
  }
  request_sound(SE_PLY_HIT);
  add_score_lost_pln(p->id);
  p->stat = PLY_STAT_CRASH;
}

void hit_reaction(Player* p, int source) {
  if (source == PLY_DMG_FIELD) {
    if (due(p->sound.hit_fld_voice_intvl, voice_gap()))
      set_voice_caption_rand4(caption_code("U00C021"), caption_code("U00C022"), caption_code("U00C023"),
                              caption_code("U00C025"));
    // Terrain leaves early because check_player_hit_field has already played its sound, and
    // because it does not lead to the hit state.
    return;
  }
  if (source == PLY_DMG_BULLET && is_gun_kind(p->hit_bullet_kind)) {
    if (due(p->sound.hit_vul_voice_intvl, voice_gap()))
      set_voice_caption_rand2(caption_code("U00C029"), caption_code("U012046"));
  } else if (due(p->sound.hit_msl_voice_intvl, voice_gap())) {
    set_voice_caption_rand3(caption_code("U00C015"), caption_code("U002008"), caption_code("U003005"));
  }
  hit_sound(p);
  if (p->flag.damage_stocked) p->stat = PLY_STAT_HIT;
}

// Step 9: where the hit came from, the camera shake and the overlay side.
void hit_direction(Player* p, int source) {
  p->hit_dir = p->hit_pos;
  p->hit_dir -= p->pos;
  p->hit_rxy = prj_atan2(p->hit_dir.x, p->hit_dir.y);
  p->damage_alpha = 1.0f;
  if (source == PLY_DMG_ENEMY && p->hit_dir.z > 0.0f)
    set_shake_camera(0);
  else
    set_shake_camera(p->hit_rxy < 0.0f ? 3 : 4);
  if (source == PLY_DMG_FIELD)
    p->damage_dir = p->hit_rxy < 0.0f ? PLY_DMG_DIR_RIGHT : PLY_DMG_DIR_LEFT;
  else
    p->damage_dir = PLY_DMG_DIR_FLASH;
}

// (x, y) in the cockpit's 640 x 480 raster, scaled to the screen as the
// cockpit scales itself. The side overlays are turned a quarter, so the
// sprite's width runs down the screen and its height across it.
void put_overlay(float x, float y, float rot, float alpha) {
  const Vector3f u = cockpit_raster_scale();
  SprArgs a;
  a.id = SPR_PLY_DAMAGE;
  a.color = (u32(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFF0000u;
  a.trans = cockpit_raster_to_screen(Vector3f(x, y, 0.0f));
  a.rot = Vector3f(0.0f, 0.0f, rot);
  // The factors are the raster's side ratios, 480/640 and 640/480: once turned, a 640-wide sprite
  // covers the 480 rows it runs down.
  a.scale = Vector3f(0.75f * u.y, 1.3333334f * u.x, 1.0f);
  put_sprite(&a, 3.0f);
}

}  // namespace

// Stops at the first bullet that touches, so one call reports at most one hit. The handle in
// hit_blth, not the returned damage, tells whether there was a hit, since a weak bullet can round
// to 0.
int check_player_hit_bullet(Player* p) {
  p->hit_blth = 0;
  ColiBall ball = {p->pos, p->prm.coli_size_blt};
  BLTH h = 0;
  for (get_bullet_list(&h, BLT_MASK_ENEMY); h; h = get_bullet_next(h, BLT_MASK_ENEMY)) {
    if (!check_bullet_coliball(h, &ball)) continue;
    p->hit_blth = h;
    get_bullet_gpos_last(h, &p->hit_pos);
    // The bullet ends on the cabinet whose own seat it hit.
    if (p->flag.current) set_bullet_hitflag(h, BLT_HIT_PLAYER, p);
    // Bullet power is a percentage of the full vital, rounded to nearest: power 5 with a vital_max
    // of 150 gives 7.5, so 8.
    return int(float(p->vital_max) * float(get_bullet_power(h)) * 0.01f + 0.5f);
  }
  return 0;
}

int check_player_hit_enemy(Player* p) {
  ColiBall bound = {};
  get_aircraft_culling(AcHd(p->achd), &bound);
  // The negated third column of the matrix is the aircraft's own -z axis, its nose direction.
  const Vector3f fwd(-p->mat.m02, -p->mat.m12, -p->mat.m22);
  ColiBall ball = {p->pos, p->prm.coli_size_blt};
  Vector3f at;
  Vector3f dir = fwd;
  const float f = check_contact_enemy(&ball, 0.8f * bound.r, &dir, &at);
  if (f <= 0.0f) return 0;
  p->hit_pos = at;
  return int(f * float(p->vital_max) + 0.5f);
}

int check_player_hit_field(Player* p) {
  if (!p->flag.hit_field) return 0;
  int d = kFieldDamage;
  if (p->flag.hit_fld_dir) {
    // The angle between the contact direction and straight ahead.
    const float len = p->hit_fld_dir.length();
    const float c = len > 0.0f ? -p->hit_fld_dir.z / len : 0.0f;
    // The more head-on the contact, the heavier the damage. With a vital_max of 100, 25 degrees
    // off straight ahead costs all 100, 45 degrees costs 50 and 70 degrees the plain 5; a
    // zero-length direction also gives 5.
    if (c > kCos30)
      d = p->vital_max;
    else if (c > kCos60)
      d = p->vital_max / 2;
  }
  if (due(p->sound.hit_field_intvl, sound_gap())) request_sound(field_sound(p->hit_fld_attr));
  // Counted on each call with contact, even when check_player_damage then drops the damage because
  // of invincibility.
  add_score_fld_hits(p->id);
  return d;
}

int get_player_damage_threshold() {
  return int(bullet_emis_dam_param(nullptr) * float(get_bullet_default_power(BLT_KIND_BURST_MISSILE_EMY)));
}

int add_player_damage(Player* p, int d, int source) {
  if (d == 0) return 0;
  p->damage += d;
  p->damage_stock += d;
  p->vital = std::max(p->vital - d, 0);
  log_tracef(1, "player: hit seat %d vital %d frame %u\n", p->id, p->vital, get_main_timer());
  // The first hit opens a 2 s window that later hits do not extend: hits at 0 s and 1.5 s add up,
  // while one at 2.5 s starts a new stock.
  if (p->damage_stock_intvl <= 0) p->damage_stock_intvl = sec2frm(2.0f);
  // Terrain damage goes into the stock but cannot trigger invincibility itself; a later hit from
  // another source can, with the terrain's share included.
  if (p->damage_stock >= get_player_damage_threshold() && source != PLY_DMG_FIELD) {
    // Rounded: 3 s x 0.7 is 126 frames, not the 125 a float rest would truncate to.
    p->muteki_timer = int(float(sec2frm(3.0f)) * p->muteki_timer_ratio + 0.5f);
    p->flag.damage_stocked = 1;
    p->damage_stock = 0;
    p->blink_timer = sec2frm(1.0f);
  }
  return 1;
}

void check_player_damage(Player* p) {
  const int vital_before = p->vital;
  p->flag.damage_stocked = 0;
  // Sampled before the decrement, so the frame that takes the timer from 1 to 0 is still protected
  // and a timer of 126 covers 126 calls.
  const bool vulnerable = p->muteki_timer <= 0;
  if (!vulnerable) --p->muteki_timer;
  if (p->damage_stock_intvl > 0 && --p->damage_stock_intvl == 0) p->damage_stock = 0;
  // Placed after the timers so that invincibility and the stock window keep running down in the
  // other states and during a continue.
  if ((p->game & PLY_GAME_CONTINUE) || p->stat != PLY_STAT_INPUT) return;
  const bool connecting = is_obs_stage_connect();
  int sum = 0, source = PLY_DMG_NONE;
  const int fld = check_player_hit_field(p);
  if (fld > 0 && vulnerable) {
    p->muteki_timer = 0;
    p->hit_pos = p->hit_fld_pos;
    source = PLY_DMG_FIELD;
    // While stages connect, terrain contact adds nothing, and a sum of 0 returns below before any
    // reaction.
    sum += connecting ? 0 : fld;
  }
  if (!connecting) {
    const int emy = check_player_hit_enemy(p);
    if (emy > 0) {
      // These marks are set even while invincible; only the damage depends on vulnerable. The
      // contact is recorded as a missile hit, which later selects the missile sound.
      p->flag.hit_bullet = p->flag.hitsmk = 1;
      p->hit_bullet_gpos = p->pos;
      p->hit_bullet_gpos.z -= 1.0f;
      p->hit_bullet_kind = BLT_KIND_MISSILE_EMY_UMI;
      if (vulnerable) {
        source = PLY_DMG_ENEMY;
        sum += emy;
      }
    }
    const int blt = check_player_hit_bullet(p);
    if (p->hit_blth) {
      p->flag.hit_bullet = 1;
      p->hit_bullet_kind = get_bullet_kind(p->hit_blth);
      get_bullet_gpos(p->hit_blth, &p->hit_bullet_gpos);
      if (vulnerable) {
        // Damage adds up but the last source wins: terrain 5 plus a bullet's 12 is handled as 17
        // from a bullet, so it may grant invincibility.
        source = PLY_DMG_BULLET;
        sum += blt;
      } else {
        hit_sound(p);
      }
    }
  }
  // The other seat gets its hit marks above, but its vital is not reduced here.
  if (!p->flag.current || is_game_clear_all() || sum == 0) return;
  p->flag.damaged = 1;
  add_player_damage(p, sum, source);
  hit_direction(p, source);
  if (p->vital == 0)
    crash(p);
  else
    hit_reaction(p, source);
  p->damage_stat = source;
  const int third = p->vital_max / 3;
  // Counts only the crossing: with a vital_max of 100 the mark is 33, so 40 to 33 counts and 33 to
  // 20 does not.
  if (vital_before > third && p->vital <= third) countup_bookkeep_vital33percent(get_stage_id());
  set_illumi_action(1, sec2frm(2.0f));
}

void ctrl_player_damage(Player* p) {
  if (p->blink_timer > 0) {
    --p->blink_timer;
    // A six-frame cycle, shown for remainders 3 to 5 and hidden for 0 to 2. Without the special
    // case, the last frame would leave the aircraft hidden.
    p->flag.display = p->blink_timer > 0 ? (p->blink_timer % 6) > 2 : 1;
  }
  if (p->damage_timer > 0) --p->damage_timer;
  if (p->damage_fld_timer > 0) --p->damage_fld_timer;
  if (p->flag.damaged) {
    if (p->damage_stat == PLY_DMG_FIELD) {
      // Restarted only once it has run out, so steady scraping does not keep it at a full second,
      // unlike damage_timer below.
      if (p->damage_fld_timer <= 0) p->damage_fld_timer = sec2frm(1.0f);
    } else {
      set_cabinet_vibration(1, sec2frm(1.0f));
    }
    p->damage_timer = sec2frm(1.0f);
  }
  if (p->damage_timer <= 0) p->damage_stat = PLY_DMG_NONE;
  if (p->flag.current) {
    // The output is written on each call, so the vibration stops by itself when the timer ends or
    // the flag drops.
    if (p->flag.stickvibration && p->damage_timer > 0)
      io_set_output(PLY_OUT_STICK_VIBRATION);
    else
      io_clr_output(PLY_OUT_STICK_VIBRATION);
  }
  if (p->damage_dir != PLY_DMG_DIR_NONE) {
    // hit_direction starts the alpha at 1, so the overlay fades out in about ten calls.
    p->damage_alpha -= 0.1f;
    if (p->damage_alpha <= 0.0f) {
      p->damage_alpha = 0.0f;
      p->damage_dir = PLY_DMG_DIR_NONE;
    }
  }
}

void disp_player_damage(Player* p) {
  if (!is_playable_internal(p)) return;
  switch (p->damage_dir) {
    case PLY_DMG_DIR_LEFT:
      // The two side overlays hang from opposite corners and turn opposite ways: this one from the
      // bottom left, the right one from the top right.
      put_overlay(0.0f, 480.0f, -kPi / 2.0f, p->damage_alpha);
      break;
    case PLY_DMG_DIR_RIGHT:
      put_overlay(640.0f, 0.0f, kPi / 2.0f, p->damage_alpha);
      break;
    case PLY_DMG_DIR_FLASH:
      put_spr_filter((u32(std::clamp(p->damage_alpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFF0000u, 3.0f);
      break;
    default:
      break;
  }
}

void ply_check_throttole_for_enemy(Player* p) {
  const int c = check_pursuit_enemy(nullptr);
  const float second = float(sec2frm(1.0f));
  if (p->stat != PLY_STAT_INPUT || c == PUR_CODE_NONE) {
    p->on_boost_cnt = p->inter_boost_cnt = 0;
    // A full second means no recent shock wave: ctrl_shock_wave sets sw_time to 0 when one starts,
    // and it climbs back from there.
    p->sw_time = second;
    return;
  }
  p->sw_time = std::min(p->sw_time + get_global_time_passage(), second);
  // True on the frame the KALDER mode ends, and only if it ended with its power used up.
  bool pull = p->flag.kalder_last && !p->flag.kalder && p->kalder_power <= 0.0f;
  bool overshoot = false;
  if (p->flag.top_speed) {
    ++p->on_boost_cnt;
    // Time at top speed adds up across breaks of up to 4 s: against a fighter, 3 s on, 2 s off and
    // a little over 2 s on passes the 5 s limit.
    if (p->on_boost_cnt > sec2frm(c < PUR_CODE_FIGHTER ? 2.0f : 5.0f)) {
      p->on_boost_cnt = p->inter_boost_cnt = 0;
      pull = true;
    }
    p->inter_boost_cnt = 0;
  } else if (++p->inter_boost_cnt > sec2frm(4.0f)) {
    p->on_boost_cnt = p->inter_boost_cnt = 0;
  }
  if (p->power <= -1.0f) {
    const bool rolling = p->mnv == PLY_MNV_ROLLING;
    if (c >= PUR_CODE_FIGHTER) {
      // Full braking in a roll, or within a second of the shock wave, makes a fighter overshoot,
      // and that takes precedence over pulling away.
      if (rolling || p->sw_time < second) {
        overshoot = true;
        pull = false;
      }
    } else {
      if (rolling) set_overshoot_pursuit_missile();
      // For pursuers below the fighter codes, full braking drops any pull-away found this frame.
      return;
    }
  }
  if (pull) set_pullaway_pursuit_enemy();
  if (overshoot) set_overshoot_pursuit_enemy();
}

// Goes straight to the current seat's vital, with no invincibility test, overlay or crash
// decision. The first argument is ignored, and source -1 is not terrain, so a heavy amount still
// grants invincibility.
void set_player_damage(int, int damage) { add_player_damage(get_player(-1), damage, -1); }

bool is_hit_player_with_coliball(ColiBall& cb) {
  const Player* p = get_player(-1);
  // Uses coli_size, whereas the bullet and enemy tests above use coli_size_blt, so the two can
  // disagree on a near miss.
  const ColiBall me = {p->pos, p->prm.coli_size};
  return is_hit_coliball(&me, &cb);
}

bool is_hit_player_with_coliline(ColiLine& cl) {
  const Player* p = get_player(-1);
  const ColiBall me = {p->pos, p->prm.coli_size};
  return is_hit_coliball_coliline(&me, &cl);
}
