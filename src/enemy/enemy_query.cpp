/*
 * Answers questions about the enemy task and single enemies for the rest of the program, and makes
 * small changes to them from outside. Each call fetches the running task anew and, where it
 * concerns one enemy, looks that up by id, so callers hold ids instead of pointers. Without the
 * task or the enemy a call returns a neutral value such as false, 0, -1 or null, or does nothing.
 * State is read and written directly in the task and its enemy list, so a setter's effect shows in
 * the next query.
 */
#include "enemy/enemy_query.h"

#include "enemy/enemy.h"
#include "player/player.h"
#include "player/score.h"
#include "player/sight.h"

namespace {

Enemy* by_id(int id) { return find_enemy(get_enemy_ctrl(), id); }

// The field as an int, 0 without the task.
template <class T>
int counter_of(T EnemyCtrl::*field) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  return ecw ? int(ecw->*field) : 0;
}

// Serves the vector getters through a pointer to the member. A null out turns the call into a test
// of whether the enemy exists, and out is left untouched on false.
bool copy_out(int id, Vector3f Enemy::*field, Vector3f* out) {
  const Enemy* e = by_id(id);
  if (!e) return false;
  if (out) *out = e->*field;
  return true;
}

bool has_attr(const Enemy* e, u32 a) { return (u32(e->data_flag) & a) != 0; }

}  // namespace

EneScnView get_enescene() {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  // Returns a copy, so the caller's view does not follow later changes in the task.
  return ecw ? ecw->enescn : EneScnView();
}

const EneCut* get_enecut(int* no) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return nullptr;
  // The index is written only while a cut is set; on a null result the caller's value stays as it
  // was.
  if (no && ecw->enecut) *no = ecw->enecut_index;
  return ecw->enecut;
}

const EneCut* get_next_enecut(int* enecut_count, int* counter) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return nullptr;
  if (enecut_count) *enecut_count = ecw->enecut_count;
  if (counter) *counter = int(ecw->counter);
  // The same pointer that get_enecut returns; the difference lies in the outputs, the cut count
  // and the counter truncated to an int.
  return ecw->enecut;
}

Vector3f* get_enemy_trip(Vector3f* trip) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return nullptr;
  if (trip) *trip = ecw->trip;
  // Points into the task itself: writing through it changes the task's trip, and it must not be
  // kept beyond the task's life. The copy in trip has neither effect.
  return &ecw->trip;
}

bool is_enemy_cut_clear() { return (counter_of(&EnemyCtrl::stat) & ENE_STAT_CUT_CLEAR) != 0; }
bool is_enemy_scn_clear() { return (counter_of(&EnemyCtrl::stat) & ENE_STAT_SCN_CLEAR) != 0; }

bool wait_enemy_scn_clear(bool wait) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return false;
  if (wait)
    ecw->stat |= ENE_STAT_SCN_HOLD;
  else
    ecw->stat &= ~ENE_STAT_SCN_HOLD;
  return true;
}

void endup_enemy_scene() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (ecw) ecw->stat |= ENE_STAT_SCN_ENDUP;
}

bool get_enemy_remains(int* normal, int* maintarget) {
  int n = 0, m = 0;
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (ecw)
    for (const Enemy& e : *ecw->list) {
      // Hidden enemies are left out, so a chaser waiting to re-enter, whose disp is 0, does not
      // count as remaining.
      if (!e.flag.open || e.flag.close || !e.flag.disp) continue;
      ++(has_attr(&e, ENE_ATTR_MAINTARGET) ? m : n);
    }
  if (normal) *normal = n;
  if (maintarget) *maintarget = m;
  // Zero counts mean that nothing is left only together with a true result, since more enemies may
  // still be loaded. Without the task the counts are 0 and the result is true.
  return ecw ? (ecw->stat & ENE_STAT_ALL_LOADED) != 0 : true;
}

// For these counters 0 can also mean that there is no task.
int get_enemy_lockon_available() { return counter_of(&EnemyCtrl::nb_lockon_available); }
int get_enemy_lockon_count() { return counter_of(&EnemyCtrl::nb_lockon); }
int get_kill_maintarget() { return counter_of(&EnemyCtrl::nb_maintarget_kill); }
int get_vanished_maintarget() { return counter_of(&EnemyCtrl::nb_maintarget_vanished); }
int get_enemy_maintarget_loaded() { return counter_of(&EnemyCtrl::nb_maintarget); }
int get_enemy_num_friend_downed() { return counter_of(&EnemyCtrl::nb_friend_downed); }
int get_enemy_num_stalker_downed() { return counter_of(&EnemyCtrl::nb_stalker_downed); }
int get_enemy_num_stalker_vanished() { return counter_of(&EnemyCtrl::nb_stalker_vanished); }

int get_maintarget_enemy(int n, int* idwk) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw || !idwk) return 0;
  int k = 0;
  for (const Enemy& e : *ecw->list) {
    // n is the room in idwk, so the list is cut off once it is full, and n of 0 or less writes
    // nothing. Unlike get_enemy_remains, hidden or not yet open enemies are included.
    if (k >= n) break;
    if (!e.flag.close && has_attr(&e, ENE_ATTR_MAINTARGET)) idwk[k++] = e.id;
  }
  return k;
}

bool is_enemy_vanished(int id) {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  // Reads the task's map and not the enemy list. An id missing from the map counts as not
  // vanished.
  if (!ecw || !ecw->map) return false;
  const auto it = ecw->map->find(id);
  return it != ecw->map->end() && it->second.vanished;
}

float get_enemy_relmove_adjust_x() {
  const EnemyCtrl* ecw = get_enemy_ctrl();
  // 1 leaves a motion scaled by this ratio unchanged.
  return ecw ? ecw->axisx_ratio : 1.0f;
}

// ---- Per enemy.

bool get_enemy_position(int id, Vector3f* pos) { return copy_out(id, &Enemy::pos, pos); }
bool get_enemy_screen_position(int id, Vector3f* pos) { return copy_out(id, &Enemy::pos2d, pos); }
bool get_enemy_rotation(int id, Vector3f* rot) { return copy_out(id, &Enemy::rot, rot); }
bool get_enemy_pathmotion_offset(int id, Vector3f* ofst) { return copy_out(id, &Enemy::pmh_ofst, ofst); }

bool get_enemy_lockon_position(int id, Vector3f* pos) {
  const Enemy* e = by_id(id);
  if (!e) return false;
  // A null pos makes this a plain lock-on test. Otherwise pos gets the enemy's centre even when
  // the result is false.
  if (!pos) return e->flag.lockon;
  *pos = e->pos;
  if (!e->flag.lockon) return false;
  // The caught ball turns with the model.
  const EneCbInfo* b = e->cb && e->lockon_index >= 0 && e->lockon_index < ENE_CB_MAX ? e->cb : nullptr;
  // The ball table ends at a flag of -1, so the entries before the index are checked first: for
  // index 2, entries 0 and 1 here and entry 2 below. An index past the end falls back to the
  // centre.
  for (int i = 0; b && i < e->lockon_index; ++i)
    if (b[i].flag == -1) b = nullptr;
  if (b && b[e->lockon_index].flag != -1) {
    const EneCbInfo& c = b[e->lockon_index];
    const Matrix4f& m = e->mat;
    // The ball's offset is in model space; the matrix's 3x3 part turns it into the world before it
    // is added to the centre.
    pos->x += m.m00 * c.x + m.m01 * c.y + m.m02 * c.z;
    pos->y += m.m10 * c.x + m.m11 * c.y + m.m12 * c.z;
    pos->z += m.m20 * c.x + m.m21 * c.y + m.m22 * c.z;
  }
  return true;
}

bool get_enemy_speed(int id, Vector3f* vec, Vector3f* mvec) {
  const Enemy* e = by_id(id);
  // Without a path motion, or in its tullet form, there is no speed to report and both outputs
  // stay untouched.
  if (!e || !e->flag.pmh || e->flag.pmh_tullet) return false;
  if (vec) *vec = e->vel;
  if (mvec) {
    *mvec = e->vel;
    // For an enemy not placed in the world, mvec is the speed with the path offset taken off; for
    // a world enemy it equals vec.
    if (!e->flag.world) mvec->sub(e->pmh_ofst);
  }
  return true;
}
bool get_enemy_speed(int id, Vector3f* vec) { return get_enemy_speed(id, vec, nullptr); }

bool set_enemy_pathmotion_offset(int id, const Vector3f& ofst) {
  Enemy* e = by_id(id);
  if (!e) return false;
  e->pmh_ofst = ofst;
  return true;
}

float get_enemy_passage(int id) {
  const Enemy* e = by_id(id);
  return e ? e->passage : -1.0f;
}
float get_enemy_pmh_frame(int id) {
  const Enemy* e = by_id(id);
  // 0 is also a valid frame, so this cannot tell a missing enemy from a path at its start;
  // get_enemy_passage returns -1 instead.
  return e ? e->pmh_frame : 0.0f;
}
bool get_enemy_flag_world(int id) {
  const Enemy* e = by_id(id);
  return e && e->flag.world;
}
ENE_ID get_enemy_ene_id(int id) {
  const Enemy* e = by_id(id);
  return e ? ENE_ID(e->ene_id) : ENE_ID_DEFAULT;
}
AcHd get_enemy_achd(int id) {
  const Enemy* e = by_id(id);
  return e ? e->achd : ACHD_NULL;
}
bool is_enemy_friend(int id) {
  const Enemy* e = by_id(id);
  return e && has_attr(e, ENE_ATTR_FRIEND);
}
bool is_enemy_info_visible(int id) {
  const Enemy* e = by_id(id);
  return e && e->info_aeth_visible;
}

int check_enemy_cond(int id) {
  const Enemy* e = by_id(id);
  if (!e) return -1;
  // The codes are -1 for no enemy, 0 for no main target, 1 for a friendly one, and 3 or 2 for the
  // others with or without watch_exist. The friend test comes first, so a friend gives 1 whatever
  // watch_exist says.
  if (!has_attr(e, ENE_ATTR_MAINTARGET)) return 0;
  if (has_attr(e, ENE_ATTR_FRIEND)) return 1;
  return e->flag.watch_exist ? 3 : 2;
}

bool get_enemy_vital(int id, int* vital) {
  const Enemy* e = by_id(id);
  if (!e) return false;
  if (vital) *vital = e->vital;
  return true;
}
bool set_enemy_vital(int id, int vital) {
  Enemy* e = by_id(id);
  if (!e) return false;
  e->vital = vital;
  return true;
}
bool set_enemy_damage(int id, int damage) {
  Enemy* e = by_id(id);
  if (!e) return false;
  // Vital stops at 0 but the total takes the full damage: 50 on a vital of 30 leaves 0 and adds
  // 50. Reaching 0 does not destroy the enemy here, as kill_enemy does.
  e->vital = e->vital - damage < 0 ? 0 : e->vital - damage;
  e->damage_total += damage;
  return true;
}

bool kill_enemy(int id) {
  if (id < 0) return false;
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = find_enemy(ecw, id);
  if (!e) return false;
  dest_enemy(ecw, e);
  return true;
}

void clr_enemy_action_state(int id) {
  Enemy* e = by_id(id);
  if (e) e->flag.action = 0;
}

void clr_enemy_wait_event(int id, int icon) {
  Enemy* e = by_id(id);
  // The flag is cleared right after this test, so a repeated call cannot count the same enemy into
  // the score twice. Friends are released without counting.
  if (!e || !e->flag.wait_event) return;
  e->flag.wait_event = 0;
  if (!has_attr(e, ENE_ATTR_FRIEND)) countup_score_enemies(get_current_player());
  if (icon == 0) {
    e->flag.event_icon = 0;
  } else if (icon == 1) {
    // Icon 2 sets the chase icon as well, and values other than 0, 1 and 2 leave both icons as
    // they are.
    e->flag.event_icon = 1;
  } else if (icon == 2) {
    e->flag.event_icon = e->flag.chase_icon = 1;
  }
}

void set_enemy_wpncoli_enable(int id, bool sw) {
  Enemy* e = by_id(id);
  if (!e) return;
  e->flag.no_wpn_coli = !sw;
  // Switching off also drops the locks and closes the sight, so none stays on an enemy that
  // weapons no longer hit. Switching on again does not bring them back.
  if (sw) return;
  e->lockon_timer = e->nb_lockon = e->nb_locked = 0;
  e->flag.lockon = e->flag.locked = 0;
  e->sihd = close_sight(e->sihd);
}

float set_enemy_disp_trnsl(int id, float trnsl) {
  const Enemy* e = by_id(id);
  return e ? set_ac_trnsl(e->achd, trnsl) : -1.0f;
}

void set_enemy_disable_shot(bool flag) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  // Reaches the enemies in the list at this moment; one added later keeps its own flag.
  for (Enemy& e : *ecw->list) e.flag.disable_shot = flag;
}

void set_enemy_alarm_efct(bool flag) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  for (Enemy& e : *ecw->list)
    if (e.ene_id == ENE_ID_ALARM) e.flag.shot_vulcan = flag;
}
