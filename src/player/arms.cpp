// The weapons task: per seat a gun and a missile weapon, each a small stock
// of weapon kinds with a magazine and a reserve. Shots go into the bullet
// pool; missiles take their target from the enemies' lock-on list.
#include "player/arms.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/random.h"
#include "core/system.h"
#include "core/task.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_query.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/player_state.h"
#include "player/score.h"
#include "render/sprite.h"
#include "scene/caption.h"

// Indexed by arms kind. The gun's magazine is ARMS_UNLIMITED, which unlimited() recognises so that
// its shots are not counted down. Intervals are in seconds and pass through sec2frm at each shot.
const ArmsTbl st_armstbl[ARMS_KIND_MAX] = {
    {0, 0, 0, 0, 1.0f, 0.0f, ARMS_CTRL_NON, BLT_KIND_VULCAN_UMI},
    {ARMS_UNLIMITED, 0, 0, 0, 1.0f / 15.0f, 0.0075f, ARMS_CTRL_VULCAN, BLT_KIND_VULCAN_UMI},
    {50, 0, 0, 0, 0.1f, 0.0f, ARMS_CTRL_MISSILE, BLT_KIND_MISSILE},
};

// A sound code of -1 means silence; play skips negative codes.
const ArmsTblExtension st_armste[ARMS_KIND_MAX] = {
    {"NULL", 1, -1, -1},
    {"VULCAN", 1, 0x1000E, -1},
    {"MISSILE", 1, 0x100BD, -1},
};

// Picture and animation ids of -1 mean that the kind has no magazine display. ctrl_magazine and
// disp_magazine test for this before using the widths.
const MagaTbl st_magatbl[ARMS_KIND_MAX] = {
    {0, 0, {0, 0}, -1, -1, -1},
    {0, 0, {0, 0}, -1, -1, -1},
    {10, 14, {11, 416}, 0x201A9, 0x201A8, 0x2000F},
};

namespace {

enum : int { SE_CANNON_STOP = 0x100C2, SE_MISSILE_EMPTY = 0x10115, SE_VOLLEY = 0x1004C };
constexpr int kInfoLayout = 0x20007;
constexpr float kMagaPrio = 2.0f;
// The enemies' lock-on list is at most 32 entries of 3 slots each.
constexpr int kVolleyMax = 96;

struct ArmsTask {
  ArmsEventWork seat[2];
};

ArmsTask* task_work() { return static_cast<ArmsTask*>(get_task_work(TID_ARMS)); }

// Null both for a bad seat number and for a seat that is not open, so the public functions built
// on it return 0 in either case.
ArmsEventWork* open_seat(int pid) {
  ArmsEventWork* ew = get_arms_work(pid);
  return ew && ew->open ? ew : nullptr;
}
ArmsWork* open_work(int pid, int type) {
  if (type < 0 || type >= ARMS_TYPE_MAX) return nullptr;
  ArmsEventWork* ew = open_seat(pid);
  return ew ? &ew->work[type] : nullptr;
}

bool kalder() { return is_player_kalder_mode(); }
bool playable() { return is_player_playable(); }
bool unlimited(const ArmsDetail* d) { return d->bullet >= ARMS_UNLIMITED; }
int full_of(const ArmsDetail* d) { return std::min(d->tbl->bullet, i32(ARMS_UNLIMITED)); }

int regular_kind(const ArmsEventWork* ew, int type) {
  // Kind 0 means that no event is set. Any other event kind takes the place of the regular weapon
  // until it is cleared.
  if (ew->event[type]) return ew->event[type];
  return type == ARMS_TYPE_MISSILE ? ARMS_KIND_MISSILE : ARMS_KIND_VULCAN;
}

void set_detail(ArmsDetail* d, int kind) {
  // The clamp keeps the table lookups below in range. The magazine starts full and the reserve
  // unlimited; add_arms lowers the reserve for a special kind afterwards. A missile_lr of -1 makes
  // the first missile leave from the first mount.
  kind = std::min(std::max(kind, 0), ARMS_KIND_MAX - 1);
  *d = ArmsDetail{};
  d->tbl = &st_armstbl[kind];
  d->tble = &st_armste[kind];
  d->kind = kind;
  d->bullet = d->tbl->bullet;
  d->rest = ARMS_UNLIMITED;
  d->ctrl = d->tbl->ctrl;
  d->missile_lr = -1;
}

// The cannon's loop ends; a released or refused gun plays its tail.
void stop_loop(ArmsWork* w, bool tail = true) {
  // snd_req marks a running loop. The gun step calls this on every frame without the trigger, so
  // without the test the tail sound would repeat.
  if (!w->snd_req) return;
  stop_sound(w->se_loop);
  if (tail) request_sound(SE_CANNON_STOP);
  w->snd_req = 0;
}

void play(int code) {
  if (code >= 0) request_sound(code);
}

// ---- Reload and change.

int reload_arms(ArmsWork* w, int add) {
  ArmsDetail* d = w->current;
  // Refused while a reload is running, with no reserve or with a full magazine; the result is then
  // 0 and nothing changes.
  if (!d || w->reload > 0 || d->rest <= 0) return 0;
  const int full = full_of(d);
  if (d->bullet >= full) return 0;
  const int room = full - d->bullet;
  // A negative add fills the magazine. With 48 of 50 rounds, room is 2, so -1 and 5 both load 2,
  // provided the reserve holds that many.
  if (add < 0) add = room;
  add = std::min(add, room);
  play(d->tble->se_reload);
  w->pre = *d;
  w->maga.stat |= MAGA_REQ_RELOAD;
  const int n = std::min(d->rest, add);
  d->bullet += n;
  // An unlimited reserve is not drawn down.
  if (d->rest < ARMS_UNLIMITED) d->rest -= n;
  w->reload = d->tbl->reload;
  return 1;
}

// Moves on to the next kind in stock, wrapping round, and starts the change delay that blocks
// shots. old is kept in pre, and the request bit is picked up by ctrl_magazine.
void make_current(ArmsWork* w, const ArmsDetail& old) {
  if (w->nb_arms > 1) w->idx = (w->idx + 1) % w->nb_arms;
  w->current = &w->stock[w->idx];
  w->pre = old;
  w->maga.stat |= MAGA_REQ_CHANGE;
  w->change = w->current->tbl->change;
  if (w->current->bullet <= 0) reload_arms(w, 0);
  w->current->repeat = 0;
}

void add_arms(ArmsEventWork* ew, ArmsWork* w, int kind) {
  // Copied first, because w->current may point into slot 0, which is overwritten below.
  const ArmsDetail old = w->current ? *w->current : ArmsDetail{};
  const int regular = regular_kind(ew, w->type);
  if (kind < 0) kind = regular;
  kind = std::min(std::max(kind, 0), ARMS_KIND_MAX - 1);
  // The stock is rebuilt with the regular weapon in slot 0. A special kind goes to slot 1, and
  // since idx is 0, make_current steps on to it, so it is in hand at once. With the regular kind
  // alone the index stays at 0.
  set_detail(&w->stock[0], regular);
  w->nb_arms = 1;
  w->idx = 0;
  if (kind == regular) {
    ArmsDetail& s = w->stock[0];
    if (s.rest <= 998) s.rest += std::min(s.tbl->rest + s.tbl->bullet, 999 - s.rest);
  } else if (w->nb_arms < ARMS_STOCK_MAX) {
    ArmsDetail& s = w->stock[w->nb_arms++];
    set_detail(&s, kind);
    s.rest = s.tbl->rest;
  }
  w->current = &w->stock[0];
  make_current(w, old);
}

// ---- Permission and buttons.

bool check_shot_enable(const ArmsWork* w) {
  if (w->stat.disable_bullet || !playable()) return false;
  // In kalder mode and in a volley an empty magazine does not stop the shot.
  if (!(kalder() || w->shot_all || (w->current && w->current->bullet > 0))) return false;
  return w->change <= 0 && w->reload <= 0;
}

int arms_check_gun_action_trigger(ArmsWork* w, int act) {
  // Buttons belong to the current player only; the other seat's missiles arrive through
  // armsSetShotMissile. Actions 1..4 map to switch actions 0..3.
  if (!is_current_player(w->pid) || w->stat.disable_bullet) return 0;
  if (act < 1 || act > 4) return 0;
  const int on = is_switch_action(0, act - 1);
  // While auto_disable_bullet is set a trigger that is merely held (2) is ignored, and only a new
  // press (1) clears the flag. This stops a trigger held from before from firing the gun.
  if (w->stat.auto_disable_bullet) {
    if (act == 1 && on) {
      w->stat.auto_disable_bullet = 0;
      return on;
    }
    if (act == 2) return 0;
  }
  return on;
}

// ---- Shots.

Matrix4f seat_matrix(int pid) {
  Vector3f pos, rot;
  get_player_position(pid, &pos);
  get_player_rotation(pid, &rot);
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(pos);
  m.mul_rotate_y(rot.y);
  m.mul_rotate_x(rot.x);
  m.mul_rotate_z(rot.z);
  return m;
}

// The gun's offset, or the missile offset of the side in turn (the first
// when the aircraft has only one).
Vector3f muzzle_offset(ArmsWork* w, BltArgs* args) {
  const AcWpn* wpn = get_ac_wpn_pos(ACID(get_player_acid()));
  const AcWpnPnt* pts = nullptr;
  int n = 0;
  if (w->type == ARMS_TYPE_GUN) {
    pts = wpn ? wpn->gun : nullptr;
  } else {
    ArmsDetail* d = w->current;
    pts = wpn ? wpn->msl : nullptr;
    // missile_lr swaps sign with each missile: -1 takes mount 0, then 1 takes mount 1. The bullet
    // gets the value from before the swap.
    n = d->missile_lr == -1 ? 0 : 1;
    args->missile_lr = d->missile_lr;
    d->missile_lr = -d->missile_lr;
  }
  // A flag of -1 ends the list of mounts. With no mount the offset is zero and the shot starts at
  // the player's own position.
  if (!pts || pts[0].flag == -1) return Vector3f();
  if (n == 1 && pts[1].flag == -1) n = 0;
  return Vector3f(pts[n].x, pts[n].y, pts[n].z);
}

// Builds and fires one bullet without touching the magazine or the interval, which are the
// callers' work. For a missile lock_eneid must already be set, since it picks the coordinate base
// and becomes lockid.
void shot_arms_bullet(ArmsWork* w) {
  BltArgs args;
  init_bullet_args(&args);
  const Matrix4f m = seat_matrix(w->pid);
  Point3f p(muzzle_offset(w, &args));
  m.transform(p, &p);
  args.pos.set(p);
  args.attr.b.obj_hit = args.attr.b.fld_hit = 1;
  if (kalder()) args.attr.b.kalder = 1;
  if (w->shot_all) args.attr.b.all = 1;
  if (get_ply_mnv_condition(nullptr, nullptr, nullptr) == PLY_MNV_ROLLING) args.attr.b.roll = 1;
  if (is_game_link_mode()) args.attr.b.sel_fire = 1;
  args.pid = w->pid;
  args.kind = w->current->tbl->blt_kind;
  if (w->type == ARMS_TYPE_GUN) {
    if (is_stage_absolute(-1)) args.kind = BLT_KIND_VULCAN_KEI;
    args.mask |= BLT_MASK_GUN;
    Vector3f a, ply;
    get_player_aim_target(&a);
    get_player_position(&ply);
    // The z is the aim point's own, not a difference.
    Vector3f dir(a.x - ply.x, a.y - ply.y, a.z);
    // The length test avoids dividing by zero when the aim gives no direction.
    if (dir.lengthSquared() > 0) dir.normalize();
    args.dir = dir;
    w->auto_reload = -1;
    args.base_coord = 2;
    // Cleared before lockid is read below, so a gun shot carries no target.
    w->lock_eneid = -1;
  } else {
    args.mask |= BLT_MASK_MISSILE;
    Vector3f dir(0, 0, -1);
    m.transform(dir, &dir);
    if (dir.lengthSquared() > 0) dir.normalize();
    args.dir = dir;
    // Each launch restarts the refill wait, so the first round comes back only after a pause in
    // firing.
    if (playable() && !kalder()) w->auto_reload = ARMS_REFILL_FRAMES;
    if (w->lock_eneid == -1) {
      // With no target the base follows the stage, and with one it follows the target's world
      // flag.
      args.base_coord = is_stage_absolute(-1) && get_stage_id() != 19 ? 5 : 4;
    } else {
      args.base_coord = get_enemy_flag_world(w->lock_eneid) ? 5 : 4;
      if (kalder()) add_score_combo(w->pid, false);
    }
  }
  args.mask |= w->pid == 0 ? BLT_MASK_PLY0 : BLT_MASK_PLY1;
  args.lockon_rate = 1.0f;
  args.vib = w->current->tbl->vib;
  args.lockid = w->lock_eneid;
  w->blth = shot_bullet(&args);
}

void shot_arms_lockon(ArmsWork* w) {
  if (!w->fire) return;
  ArmsDetail* d = w->current;
  w->intvl = float(sec2frm(d->tbl->intvl));
  // A result of -1 means no target. The missile is still fired and still costs a round, but it is
  // scored as wasted.
  w->lock_eneid = get_lockon_enemy();
  if (w->lock_eneid == -1)
    add_score_useless_blt(w->pid);
  else
    set_enemy_locked(w->lock_eneid, true);
  // Kalder mode and volleys cost no rounds.
  if (!kalder() && !w->shot_all && !unlimited(d) && d->bullet > 0) --d->bullet;
  shot_arms_bullet(w);
  // Seven, not eight, though the list and the link record hold eight.
  if (is_current_player(w->pid) && w->nb_shot_missile < ARMS_SHOT_MISSILE_SENT)
    w->shot_missile[w->nb_shot_missile++] = w->lock_eneid;
  // A volley is silent here; ctrl_shot_missile plays one sound for the whole of it.
  if (!w->shot_all) play(d->tble->se_shot);
}

void ctrl_shot_vulcan(ArmsWork* w) {
  ArmsDetail* d = w->current;
  w->fire = 0;
  const bool press = arms_check_gun_action_trigger(w, 1) != 0;
  const bool held = !press && arms_check_gun_action_trigger(w, 2) != 0;
  if (press || held) {
    // The interval limits shots, but permission is checked on every frame with the trigger down,
    // so the loop sound stops as soon as firing is refused.
    if (w->intvl <= 0) w->fire = 1;
    if (!check_shot_enable(w)) {
      w->fire = 0;
      stop_loop(w);
    } else if (w->fire && !w->snd_req) {
      // Started with the first shot only; the handle is kept for stop_loop.
      if (d->tble->se_shot >= 0) w->se_loop = request_sound_handle(d->tble->se_shot);
      w->snd_req = 1;
    }
  } else {
    stop_loop(w);
  }
  if (!w->fire) return;
  w->intvl = float(sec2frm(d->tbl->intvl));
  if (!unlimited(d) && d->bullet > 0) --d->bullet;
  shot_arms_bullet(w);
}

void launch_voice(ArmsWork* w) {
  // Counts calls, not frames. After a line is spoken the next comes on the 10th to 15th call,
  // since the remainder adds 0 to 5.
  if (--w->voice_intvl > 0) return;
  if (prj_rand() & 1)
    set_voice_caption_rand4(0x5500320E, 0x5500320F, 0x55003210, 0x55003211);
  else
    set_voice_caption_rand4(0x55003334, 0x55003335, 0x55003336, 0x55003337);
  w->voice_intvl = 10 + int(prj_rand() % 6);
}

void launch_rival(ArmsWork* w) {
  Vector3f pos;
  // Empties the ring of requested targets in one frame, with no check of interval, permission or
  // rounds, as the other seat has already launched these.
  while (w->nb_req_missile > 0) {
    w->lock_eneid = w->req_missile[w->nb_req_msl_top];
    get_player_position(w->pid, &pos);
    // A request met at z of -200 or below is dropped without a missile, but still leaves the ring.
    if (pos.z > -200) {
      shot_arms_bullet(w);
      play(w->current->tble->se_shot);
    }
    w->nb_req_msl_top = (w->nb_req_msl_top + 1) % ARMS_REQ_MISSILE_MAX;
    --w->nb_req_missile;
  }
}

void ctrl_shot_missile(ArmsWork* w) {
  ArmsDetail* d = w->current;
  w->fire = 0;
  if (arms_check_gun_action_trigger(w, 3)) {
    // Only the sound is decided here. fire is raised even with an empty magazine and is taken back
    // by check_shot_enable below.
    if (playable() && !kalder() && d->bullet <= 0) request_sound(SE_MISSILE_EMPTY);
    w->fire = 1;
  }
  if (w->intvl > 0 || !check_shot_enable(w)) w->fire = 0;
  if (w->fire && get_lockon_enemy() != -1) launch_voice(w);
  if (w->shot_all) {
    int fired = 0;
    // Fires one missile after another within this frame while a target remains. Neither the button
    // nor intvl is looked at, but permission is checked again before each one. The bound ends the
    // loop should the list not run dry.
    while (get_lockon_enemy() != -1 && fired < kVolleyMax) {
      if (!check_shot_enable(w)) {
        cancel_lockon_enemy();
        break;
      }
      w->fire = 1;
      shot_arms_lockon(w);
      ++fired;
    }
    if (fired > 1) request_sound(SE_VOLLEY);
    if (fired == 1) play(d->tble->se_shot);
  } else {
    shot_arms_lockon(w);
  }
  if (!is_current_player(w->pid)) launch_rival(w);
}

void replace_empty(ArmsEventWork* ew, ArmsWork* w) {
  ArmsDetail* d = w->current;
  // A special kind is given up only when magazine and reserve are both empty. make_current then
  // wraps from slot 1 to slot 0, the regular weapon.
  if (d->kind == regular_kind(ew, w->type) || d->bullet > 0 || d->rest > 0) return;
  const ArmsDetail old = *d;
  make_current(w, old);
}

void ctrl_arms(ArmsEventWork* ew, ArmsWork* w) {
  // Timers run down before the shot step, so a delay that reaches 0 on this frame already allows a
  // shot on it.
  if (w->change > 0) --w->change;
  if (w->reload > 0) --w->reload;
  if (w->auto_reload > 0 && playable() && !kalder()) --w->auto_reload;
  // Cleared before this frame's shots, so armsGetShotMissile reports the launches of one frame.
  if (is_current_player(w->pid)) w->nb_shot_missile = 0;
  if (w->intvl > 0) {
    // Kalder mode slows the gun by counting its interval down in smaller steps. From 4 in steps of
    // 0.6 the next shot is due after 7 frames (4 - 4.2) instead of 4.
    BltCtrl* bcw = get_bullet_work();
    const float kdx = bcw ? bcw->kldr_pmis_tr : 0.6f;
    w->intvl -= w->type == ARMS_TYPE_GUN && kalder() ? kdx : 1.0f;
  }
  switch (w->current->ctrl) {
    case ARMS_CTRL_VULCAN:
      ctrl_shot_vulcan(w);
      break;
    case ARMS_CTRL_MISSILE:
      ctrl_shot_missile(w);
      break;
    default:
      w->fire = 0;
      break;
  }
  // Exactly 0 means that the wait has run out; the gun sets -1 and so does not refill. One round
  // is added and the wait starts again, giving one round per ARMS_REFILL_FRAMES.
  if (w->current->tble->enable_reload && w->auto_reload == 0) {
    reload_arms(w, 1);
    w->auto_reload = ARMS_REFILL_FRAMES;
  }
  replace_empty(ew, w);
}

// ---- Magazine.

void ctrl_magazine(ArmsWork* w) {
  MagaWork& m = w->maga;
  ArmsDetail* d = w->current;
  if (m.stat & (MAGA_REQ_RELOAD | MAGA_REQ_CHANGE)) {
    // A request turns into a state that lasts until the bits are cleared near the end of this
    // call. Reload wins when both were asked for.
    m.stat |= (m.stat & MAGA_REQ_RELOAD) ? MAGA_RELOAD : MAGA_CHANGE;
    m.stat &= ~(MAGA_REQ_RELOAD | MAGA_REQ_CHANGE);
    m.pre_tbl = m.tbl;
    m.tbl = &st_magatbl[d->kind];
  } else if (w->fire && !w->shot_all && m.tbl && m.tbl->blt_aet >= 0 && m.tbl->blt_s_pic >= 0) {
    const MagaTbl* t = m.tbl;
    float x = t->pos[0];
    // The round has already been taken off, so this is the place of the icon that has just
    // vanished. With 37 left it lies 3 wide and 7 narrow steps from the start.
    if (!kalder()) x += float(d->bullet / 10) * t->width_l + float(d->bullet % 10) * t->width_s;
    const float y = t->pos[1] - float(get_sprite_height(t->blt_s_pic));
    m.mis_aeth.set(t->blt_aet, kMagaPrio);
    Vector3f tr(x, y, 0);
    m.mis_aeth.set_trans(tr);
  }
  if (kalder()) {
    // Set up once on entering kalder mode and closed on the first frame outside it.
    if (!m.inf_aeth.is_active()) {
      AetArgs a;
      a.index = u32(kInfoLayout);
      a.attr |= 0x10000;
      a.fprio = kMagaPrio;
      m.inf_aeth.set(&a);
      m.inf_aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
    }
  } else {
    m.inf_aeth.dest();
  }
  m.stat &= ~(MAGA_RELOAD | MAGA_CHANGE);
  if (m.mis_aeth.is_active() && m.mis_aeth.is_finished()) m.mis_aeth.dest();
  m.mis_aeth.set_opacity(get_common_alpha());
  m.mis_aeth.ctrl();
  m.inf_aeth.ctrl();
  // A volley request is used up here, after both weapons have stepped, so it holds for one frame
  // at most.
  w->shot_all = 0;
}

void put_icon(i32 id, float x, float y) {
  SprArgs a;
  a.id = u32(id);
  a.attr = 0x100;
  a.fprio = kMagaPrio;
  a.color = calc_common_alpha_color(0xFFFFFFFFu);
  a.trans = Vector3f(x, y, 0);
  put_sprite(&a);
}

void disp_magazine(ArmsWork* w) {
  MagaWork& m = w->maga;
  const MagaTbl* t = m.tbl;
  if (t && t->blt_s_pic >= 0) {
    const int n = w->current->bullet;
    if (kalder()) {
      // Kalder mode shows a single round, hidden while the launch animation plays in its place.
      if (!m.mis_aeth.is_active()) put_icon(t->blt_s_pic, t->pos[0], t->pos[1]);
    } else {
      float x = t->pos[0];
      // One large icon for each ten rounds and one small for each left over: 37 shows 3 large and
      // 7 small.
      for (int i = 0; i < n / 10; ++i, x += t->width_l) put_icon(t->blt_l_pic, x, t->pos[1]);
      for (int i = 0; i < n % 10; ++i, x += t->width_s) put_icon(t->blt_s_pic, x, t->pos[1]);
    }
  }
  m.mis_aeth.set_opacity(get_common_alpha());
  m.inf_aeth.set_opacity(get_common_alpha());
  m.mis_aeth.disp();
  m.inf_aeth.disp();
}

// ---- Task.

void close_seat(ArmsEventWork* ew) {
  for (ArmsWork& w : ew->work) {
    // Must come before the weapon is rebuilt, or the handle of the running loop would be lost. The
    // seat's event kinds lie outside ArmsWork and survive, so a reopened seat gets them back.
    stop_loop(&w, false);
    w.maga.mis_aeth.dest();
    w.maga.inf_aeth.dest();
    w.~ArmsWork();
    new (&w) ArmsWork{};
  }
  ew->open = 0;
}

// Task memory is raw storage, so the object is constructed in place here and destroyed by hand in
// dest_arms_task.
void init_arms_task(void* work) { new (work) ArmsTask{}; }

void ctrl_arms_task(void* work) {
  ArmsTask* t = static_cast<ArmsTask*>(work);
  for (ArmsEventWork& ew : t->seat) {
    if (!ew.open) continue;
    ctrl_arms(&ew, &ew.work[ARMS_TYPE_GUN]);
    ctrl_arms(&ew, &ew.work[ARMS_TYPE_MISSILE]);
    // Runs last because it reads the missile's fire flag and clears shot_all.
    ctrl_magazine(&ew.work[ARMS_TYPE_MISSILE]);
  }
}

void dest_arms_task(void* work) {
  ArmsTask* t = static_cast<ArmsTask*>(work);
  for (ArmsEventWork& ew : t->seat)
    if (ew.open) close_seat(&ew);
  t->~ArmsTask();
}

void disp_arms_task(void* work) {
  ArmsTask* t = static_cast<ArmsTask*>(work);
  const int pid = get_current_player();
  if (pid < 0 || pid > 1 || !t->seat[pid].open) return;
  if (get_player_information_disable() > 0) return;
  disp_magazine(&t->seat[pid].work[ARMS_TYPE_MISSILE]);
}

}  // namespace

void entry_task_arms(u32 attr) {
  THD t = open_task(TID_ARMS, int(sizeof(ArmsTask)), TASK_PRIO_10);
  if (!t) return;
  set_task_func(t, init_arms_task, ctrl_arms_task, dest_arms_task, disp_arms_task);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
}

ArmsEventWork* get_arms_work(int pid) {
  if (pid < 0 || pid > 1) return nullptr;
  ArmsTask* t = task_work();
  return t ? &t->seat[pid] : nullptr;
}

int armsOpen(int pid) {
  ArmsEventWork* ew = get_arms_work(pid);
  if (!ew) return 0;
  // Opening an open seat starts it afresh, stopping its sound and animations first.
  if (ew->open) close_seat(ew);
  ew->open = 1;
  for (int type = 0; type < ARMS_TYPE_MAX; ++type) {
    ArmsWork& w = ew->work[type];
    w.~ArmsWork();
    new (&w) ArmsWork{};
    w.pid = pid;
    w.type = type;
    set_detail(&w.stock[0], regular_kind(ew, type));
    w.nb_arms = 1;
    w.current = &w.stock[0];
    w.maga.tbl = w.maga.pre_tbl = &st_magatbl[w.current->kind];
    w.maga.mis_aeth.init();
    w.maga.inf_aeth.init();
    // A trigger already held when the seat opens does not fire; see arms_check_gun_action_trigger.
    w.stat.auto_disable_bullet = 1;
    w.lock_eneid = -1;
  }
  return 1;
}

int armsClose(int pid) {
  ArmsEventWork* ew = open_seat(pid);
  if (!ew) return 0;
  close_seat(ew);
  return 1;
}

int armsSuspend(int pid, int type) {
  ArmsWork* w = open_work(pid, type);
  if (!w) return 0;
  // The type only selects whose control is saved; both weapons of the seat are closed. The save
  // comes first because closing resets current.
  open_seat(pid)->backup_ctrl = w->current->ctrl;
  return armsClose(pid);
}

int armsRestart(int pid, int type) {
  if (type < 0 || type >= ARMS_TYPE_MAX) return 0;
  return armsOpen(pid);
}

int armsGetKind(int pid, int type) {
  ArmsWork* w = open_work(pid, type);
  return w ? w->current->kind : 0;
}

namespace {
ArmsDetail* stocked(ArmsWork* w, int kind) {
  if (!w) return nullptr;
  // A negative kind asks for the weapon in hand. A kind that is not in stock gives null.
  if (kind < 0) return w->current;
  for (int i = 0; i < w->nb_arms; ++i)
    if (w->stock[i].kind == kind) return &w->stock[i];
  return nullptr;
}
}  // namespace

int armsGetBullet(int pid, int type, int kind) {
  ArmsDetail* d = stocked(open_work(pid, type), kind);
  return d ? d->bullet : 0;
}
int armsGetRest(int pid, int type, int kind) {
  ArmsDetail* d = stocked(open_work(pid, type), kind);
  return d ? d->rest : 0;
}
int armsSetBullet(int pid, int type, int kind, int bullet) {
  ArmsDetail* d = stocked(open_work(pid, type), kind);
  if (!d) return 0;
  // Clamped to 0 and the kind's full magazine; the reserve is not touched.
  d->bullet = std::min(std::max(bullet, 0), d->tbl->bullet);
  return 1;
}
int armsGetNbArms(int pid, int type) {
  ArmsWork* w = open_work(pid, type);
  return w ? w->nb_arms : 0;
}

int armsAdd(int pid, int type, int kind) {
  ArmsWork* w = open_work(pid, type);
  if (!w) return 0;
  add_arms(open_seat(pid), w, kind);
  return 1;
}

int armsSetEvent(int pid, int type, int kind) {
  ArmsWork* w = open_work(pid, type);
  if (!w) return 0;
  ArmsEventWork* ew = open_seat(pid);
  // Written before add_arms, which is given -1 and so loads whatever regular_kind now returns.
  // Kind 0 clears the event and brings the normal weapon back.
  ew->event[type] = std::min(std::max(kind, 0), ARMS_KIND_MAX - 1);
  if (kind != 0) ew->event_backup_ctrl[type] = w->current->ctrl;
  add_arms(ew, w, -1);
  return 1;
}

int armsEnableBullet(int pid, u32 mask, int flag) {
  ArmsEventWork* ew = open_seat(pid);
  if (!ew) return 0;
  for (int type = 0; type < ARMS_TYPE_MAX; ++type) {
    // Bit n of the mask stands for weapon type n, so 3 covers types 0 and 1.
    if (!(mask & (1u << type))) continue;
    ArmsWork& w = ew->work[type];
    if (flag) {
      w.stat.disable_bullet = 0;
    } else {
      w.stat.disable_bullet = 1;
      // Re-enabling leaves this flag set, so the gun then waits for a new press.
      if (type == ARMS_TYPE_GUN) w.stat.auto_disable_bullet = 1;
    }
  }
  return 1;
}

int armsCheckShotEnable(int pid, int type) {
  ArmsWork* w = open_work(pid, type);
  return w && check_shot_enable(w) ? 1 : 0;
}

int armsIsFire(int pid, u32 mask) {
  ArmsEventWork* ew = open_seat(pid);
  if (!ew) return 0;
  for (int type = 0; type < ARMS_TYPE_MAX; ++type)
    if ((mask & (1u << type)) && ew->work[type].fire) return 1;
  return 0;
}

int set_arms_shotall(int pid) {
  ArmsWork* w = open_work(pid, ARMS_TYPE_MISSILE);
  if (!w) return 0;
  w->shot_all = 1;
  return 1;
}

int set_arms_reload(int pid, int add) {
  ArmsWork* w = open_work(pid, ARMS_TYPE_MISSILE);
  return w ? reload_arms(w, add) : 0;
}

int armsGetShotMissile(int pid, i32* ids, int size) {
  ArmsWork* w = open_work(pid, ARMS_TYPE_MISSILE);
  if (!w) return 0;
  // The copy is limited by size, but the result is the full count, so a caller can pass null or 0
  // to ask how many there are.
  const int n = std::min(std::max(size, 0), w->nb_shot_missile);
  for (int i = 0; ids && i < n; ++i) ids[i] = w->shot_missile[i];
  return w->nb_shot_missile;
}

int armsSetShotMissile(int pid, const i32* ids, int size) {
  ArmsWork* w = open_work(pid, ARMS_TYPE_MISSILE);
  if (!w || !ids) return 0;
  const int n = std::min(size, int(ARMS_SHOT_MISSILE_MAX));  // one partner record's worth
  // New ids go in behind those still waiting. Once the ring is full the rest are dropped, and the
  // result is still 1.
  for (int i = 0; i < n && w->nb_req_missile < ARMS_REQ_MISSILE_MAX; ++i) {
    w->req_missile[(w->nb_req_msl_top + w->nb_req_missile) % ARMS_REQ_MISSILE_MAX] = ids[i];
    ++w->nb_req_missile;
  }
  return 1;
}
