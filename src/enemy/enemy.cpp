// The enemy task and the life of one enemy: loading from its record,
// activation, closing, drawing, and the end-of-frame recount.
#include "enemy/enemy.h"

#include <cmath>
#include <new>

#include "camera/camera.h"
#include "camera/pathmot.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "core/random.h"
#include "core/task.h"
#include "debug/eneset.h"
#include "effect/shockwave.h"
#include "effect/smoke.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_link.h"
#include "enemy/enemy_move.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/sight.h"
#include "scene/caption.h"
#include "scene/event.h"

namespace {

// The placement data has to be loaded before the stage's scene is set up and skipped into. The
// work is built in the task's own memory, so dest_enemy_task deletes the list and the map but not
// the block.
void init_enemy_task(void* work) {
  EnemyCtrl* ecw = new (work) EnemyCtrl{};
  ecw->counter = get_player_proceed();
  get_player_trip(&ecw->trip);
  ecw->list = new std::list<Enemy>;
  ecw->map = new EnemyMap;
  ecw->axisx_ratio = 1;
  load_enedat();
  load_path_motion();
  reset_enemy_scene(ecw, get_stage_id());
  skip_enecut(ecw);
}

// Enemies closed during the loop stay in the list, flagged, until check_enemy erases them, so the
// iteration keeps valid entries. The recount also needs the enemies stepped first.
void ctrl_enemy_task(void* work) {
  EnemyCtrl* ecw = static_cast<EnemyCtrl*>(work);
  treat_enemy_first(ecw);
  sync_comm_enemy(ecw);
  ctrl_enecut(ecw);
  ctrl_eneset(ecw);
  for (Enemy& e : *ecw->list) ctrl_enemy(ecw, &e);
  check_enemy(ecw);
  resend_enemy_downs(ecw);
}

// Each enemy gives back its model, light and sounds before the list goes, and the placement data
// is freed after that because enemies point into it.
void dest_enemy_task(void* work) {
  EnemyCtrl* ecw = static_cast<EnemyCtrl*>(work);
  if (ecw->list)
    for (Enemy& e : *ecw->list) dest_enemy(ecw, &e);
  delete ecw->list;
  delete ecw->map;
  ecw->list = nullptr;
  ecw->map = nullptr;
  free_enedat();
  free_path_motion();
}

void disp_enemy_task(void* work) {
  EnemyCtrl* ecw = static_cast<EnemyCtrl*>(work);
  if (!ecw->list) return;
  for (Enemy& e : *ecw->list) disp_enemy(ecw, &e);
}

void count_enemy(EnemyCtrl* ecw) {
  ecw->nb_loaded = ecw->nb_active = ecw->nb_ooc = ecw->nb_remain = 0;
  ecw->nb_independ = ecw->nb_decoy = ecw->nb_lockon_available = ecw->nb_lockon = 0;
  const bool evt = is_evt_start();
  const bool kalder = is_player_kalder_mode();
  for (const Enemy& e : *ecw->list) {
    // An enemy that waits for the event is left out of these counts until the event starts, so it
    // cannot hold up the cut meanwhile.
    if (!e.flag.open || (!evt && e.flag.wait_event)) continue;
    ++ecw->nb_loaded;
    if (e.ene_id == ENE_ID_DECOY) ++ecw->nb_decoy;
    if (!e.flag.action) continue;
    ++ecw->nb_active;
    if (e.flag.independ) ++ecw->nb_independ;
    if (e.flag.out_of_clr_cnd) ++ecw->nb_ooc;
    if (e.flag.lockon) ++ecw->nb_lockon;
    if (!e.flag.lockon_disable && (!kalder || e.flag.lockon || e.flag.kdx_lockon_avail))
      ++ecw->nb_lockon_available;
  }
  // Decides the cut: six loaded, two of them active and independent and one a decoy, leave 3, and
  // check_enemy clears the cut at 0 or below.
  ecw->nb_remain = i16(ecw->nb_loaded - ecw->nb_independ - ecw->nb_decoy);
}

// ENDUP ends the scene even while HOLD is set, since it is tested first. Otherwise the cut must be
// clear, the loading done and no active enemy left that counts. An enabled eneset blocks both
// ways.
bool check_enemy_scn_clear(const EnemyCtrl* ecw) {
  if (eneset_get_enable()) return false;
  if (ecw->stat & ENE_STAT_SCN_ENDUP) return true;
  return (ecw->stat & ENE_STAT_CUT_CLEAR) && (ecw->stat & ENE_STAT_ALL_LOADED) &&
         ecw->nb_active - ecw->nb_ooc <= 0 && !(ecw->stat & ENE_STAT_SCN_HOLD);
}

}  // namespace

EnemyStat& enemy_stat_of(EnemyCtrl* ecw, i32 id) {
  // An existing entry is kept as it is, and the reference stays valid while other entries are
  // added.
  return ecw->map->emplace(id, EnemyStat{id, false, 0}).first->second;
}

void entry_task_enemy(u32 attr) {
  THD t = open_task(TID_ENEMY, int(sizeof(EnemyCtrl)), TASK_PRIO_10);
  if (!t) return;
  set_task_func(t, init_enemy_task, ctrl_enemy_task, dest_enemy_task, disp_enemy_task);
  set_task_attribute(t, attr);
  entry_task_shockwave(0);
}

EnemyCtrl* get_enemy_ctrl() {
  EnemyCtrl* ecw = static_cast<EnemyCtrl*>(get_task_work(TID_ENEMY));
  return ecw && ecw->list ? ecw : nullptr;
}

// ---- One enemy.

namespace {

// load_enemy runs this after the record's flags and the placement, so it has the last word on disp
// and shot_vulcan, and pmh must be settled by then.
void set_kind_flags(Enemy* e) {
  EnemyFlag& f = e->flag;
  switch (e->ene_id) {
    case ENE_ID_EVENT:
      f.no_wpn_coli = 1;
      f.disp = 0;
      break;
    case ENE_ID_LASER:
    case ENE_ID_LASER_SP:
    case ENE_ID_LASER_NC:
      f.no_wpn_coli = f.lockon_disable = 1;
      [[fallthrough]];  // the posts fire like the guns
    case ENE_ID_AAA:
    case ENE_ID_AAA2:
    case ENE_ID_AAA3:
    case ENE_ID_NSAM:
    case ENE_ID_ASAM:
    case ENE_ID_QSAMRAD:
    case ENE_ID_QSAMLAN:
    case ENE_ID_SL:
    case ENE_ID_SHIP_L:
    case ENE_ID_SHIP_S:
    case ENE_ID_DDG:
    case ENE_ID_AIM9:
    case ENE_ID_AIMX:
      e->gun_type = ENEWP_TP_GUN;
      f.shot_vulcan = 1;
      // Makes check_enemy_action time the script by frame instead of the path's pmh_frame.
      if (f.pmh) f.pmh_tullet = 1;
      break;
    case ENE_ID_ALARM:
      f.no_wpn_coli = f.disable_shot = f.lockon_disable = 1;
      f.shot_vulcan = 0;
      break;
    case ENE_ID_DECOY:
      f.disp = 0;
      break;
    default:
      break;
  }
}

void set_record_flags(Enemy* e, u32 a) {
  EnemyFlag& f = e->flag;
  const bool absolute = is_stage_absolute(-1);
  if (a & ENE_ATTR_INDEPEND) f.independ = 1;
  if (a & (ENE_ATTR_ABS | ENE_ATTR_GLO)) f.world = 1;
  if (a & ENE_ATTR_ORIGINAL) f.original = 1;
  if (a & ENE_ATTR_NO_WPN_COLI) f.no_wpn_coli = 1;
  // Leaving the clear condition implies independence here, or the active enemy would still count
  // in nb_remain and hold the cut open.
  if (a & ENE_ATTR_OUT_OF_CLRCND) f.out_of_clr_cnd = f.independ = 1;
  if (a & ENE_ATTR_LOOP) f.loop = 1;
  if (a & ENE_ATTR_MAINTARGET) f.wait_event = 1;
  if (a & ENE_ATTR_FRIEND) f.lockon_disable = 1;
  if (a & ENE_ATTR_PURSUIT_AND_KILL) {
    f.independ = f.lockon_disable = f.original = f.norelmov = f.out_of_clr_cnd = f.no_plyerspd_adj = 1;
    if (!absolute) f.loop = e->flag.no_auto_eliminate = 1;
  }
  if (a & ENE_ATTR_PURSUIT_EMY) f.independ = f.original = f.out_of_clr_cnd = f.no_plyerspd_adj = 1;
  if (a & ENE_ATTR_FLY_XB70_KILL) f.independ = f.out_of_clr_cnd = 1;
  if (a & ENE_ATTR_MISSILE_KILL)
    f.independ = f.loop = f.out_of_clr_cnd = f.no_plyerspd_adj = f.lockon_disable = f.no_auto_eliminate = 1;
  if (a & ENE_ATTR_LAND_XB70_KILL) f.independ = f.original = f.out_of_clr_cnd = 1;
  if (a & ENE_ATTR_COVERING) f.independ = 1;
  if ((e->info->attr & ENE_INFO_AIR) && !(absolute && (a & (ENE_ATTR_SCR | ENE_ATTR_LOC)))) f.dist_scale = 1;
  if (absolute && (a & ENE_ATTR_GLO)) f.no_plyerspd_adj = 1;
}

}  // namespace

// Keeps pointers into the placement data, so that data must outlive the enemy. eneact is a cursor
// that check_enemy_action moves along the script; sht_dist -1 lets hold_out_of_range use the range
// its caller passes.
void load_enemy(EnemyCtrl* ecw, Enemy* e, const EneDat* dat) {
  e->data = dat;
  e->data_flag = dat->flag;
  e->base_pos = e->sta2d = e->pos = Vector3f(dat->x, dat->y, dat->z);
  e->intvl = dat->intvl;
  e->wait = dat->wait_time;
  e->ene_id = dat->ene_id;
  e->info = get_ene_info(dat->ene_id);
  e->eneact = ecw->enescn.act(dat);
  e->idno = dat->idno;
  e->watch = dat->watch;
  e->sht_dist = -1;
  e->stat = 0;
  e->vital = e->info->vital;
  e->flag.disp = 1;
  set_record_flags(e, u32(dat->flag));
  place_enemy_at_load(ecw, e);
  set_kind_flags(e);
  if (e->flag.world) e->flag.norelmov = 1;
  if (e->flag.world && get_current_player() == 1) e->base_pos.x -= 20;
}

void init_enemy(EnemyCtrl* ecw, Enemy* e) {
  e->flag.action = 1;
  e->coli_size = 4;
  e->cb = e->info->cb;
  e->nb_lockon = e->nb_locked = 0;
  e->gun_intvl = e->bmb_intvl = 0;
  e->shockwave_scale = 1;
  const u32 a = u32(e->data_flag);
  if ((a & ENE_ATTR_PURSUIT) && (e->ene_id == ENE_ID_AIM9 || e->ene_id == ENE_ID_AIMX)) {
    e->flag.lockon_disable = 1;
    e->coli_size = 2;
  }
  place_enemy_at_activation(ecw, e);
  e->mat.setIdentity();
  // The matrix starts with the position alone, without a turn, and needs the placement made just
  // above.
  e->mat.setTranslation(e->pos);
  e->flag.matrix = 1;
  // A re-activation replaces the model and the light of the last one.
  if (e->achd) destroy_aircraft(e->achd);
  e->achd = ACHD_NULL;
  // Given back before a new one is asked for, so a re-activated enemy does not hold two lights.
  if (e->light_id != LIGHT_ID_NON) release_free_light(5, e->light_id);
  if (e->flag.disp) {
    e->achd = create_aircraft(e->info->plane_id, 0, ACPTN_FLIGHT, ACATTR_ENEMY, e->id);
    get_aircraft_culling(e->achd, &e->culling);
    if (e->ene_id == ENE_ID_CM) set_aircraft_attr(e->achd, ACATTR_EFCT_FIRE);
  }
  e->light_id = get_free_light(5);
  if (e->light_id != LIGHT_ID_NON) set_light_switch(e->light_id, true);
}

// Marks the enemy and leaves it in the list; check_enemy erases it later, which makes this usable
// inside loops over the list. The model, light and smoke handles are reset after their release, so
// a second call does not free them twice.
void dest_enemy(EnemyCtrl* ecw, Enemy* e) {
  kill_enemy_accounting(ecw, e);
  e->flag.close = 1;
  e->flag.lockon = e->flag.locked = 0;
  e->sihd = close_sight(e->sihd);
  e->info_aeth.dest();
  e->info_font_aeth.dest();
  e->kdx_aeth.dest();
  e->pur_f_aeth.dest();
  e->pur_a_aeth.dest();
  if (e->flare.smoke) efc_smoke_delete(e->flare.smoke, false);
  e->flare.smoke = EfHd();
  if (e->achd) destroy_aircraft(e->achd);
  e->achd = ACHD_NULL;
  if (e->light_id != LIGHT_ID_NON) release_free_light(5, e->light_id);
  e->light_id = LIGHT_ID_NON;
  stop_enemy_sounds(e);
  // The entry will be erased, and this pointer would then dangle.
  if (ecw && ecw->pursuit == e) ecw->pursuit = nullptr;
}

void disp_enemy(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.open || !e->flag.action) return;
  disp_effect_flare(e);
  if (e->achd) {
    if (get_use_billboard_enemy())
      set_aircraft_attr(e->achd, ACATTR_USE_BILLBOARD);
    else
      clr_aircraft_attr(e->achd, ACATTR_USE_BILLBOARD);
    push_light();
    // The light depends on where along the course the enemy stands: its z plus the trip's z,
    // without the sign.
    set_light(set_section_light_param(e->light_id, 2, std::fabs(e->pos.z + ecw->trip.z)));
    prj_push_multi_matrix(e->mat);
    disp_aircraft(e->achd, e->lod);
    prj_pop_matrix();
    pop_light();
  }
  // No markers over the continue and game-over screens.
  if (is_game_disable_mask(3)) return;
  e->info_aeth.disp();
  e->info_font_aeth.disp();
  if (!e->flag.lockon) e->kdx_aeth.disp();
  e->pur_f_aeth.disp();
  e->pur_a_aeth.disp();
}

// ---- End of frame.

void check_enemy(EnemyCtrl* ecw) {
  ecw->stat &= ~(ENE_STAT_CUT_CLEAR | ENE_STAT_SCN_CLEAR);
  // Taken before count_enemy overwrites it, as the voice below belongs to the frame in which the
  // last active enemy goes.
  const int was_active = ecw->nb_active;
  count_enemy(ecw);
  if (!(ecw->stat & ENE_STAT_CUT_LOADED) || ecw->nb_remain <= 0) ecw->stat |= ENE_STAT_CUT_CLEAR;
  // Must follow the line above, since check_enemy_scn_clear reads the CUT_CLEAR bit set there.
  if (check_enemy_scn_clear(ecw)) ecw->stat |= ENE_STAT_SCN_CLEAR;
  if (!(ecw->stat & ENE_STAT_CUT_CLEAR) && !is_stage_absolute(-1) && ecw->nb_active <= 0 && was_active > 0) {
    // Once the counter is set to 2, the second such moment brings it to 0, and then a coin toss
    // decides whether the voice speaks.
    if (--ecw->noenemy_voice_intvl <= 0) {
      if ((prj_rand() & 1) == 0) set_voice_caption_rand4(0x5501330D, 0x5501330E, 0x5501330F, 0x55013310);
      ecw->noenemy_voice_intvl = 2;
    }
  }
  ecw->req_hit_count = 0;
  for (auto it = ecw->list->begin(); it != ecw->list->end();) {
    if (it->flag.close) {
      it = ecw->list->erase(it);
      --ecw->ene_num;
    } else {
      ++it;
    }
  }
  // Rebuilt after the erasure, so it holds no pointer to a removed enemy. Past 32 the later ones
  // in list order are left out.
  ecw->lockon_count = 0;
  for (Enemy& e : *ecw->list) {
    if (!e.flag.lockon) continue;
    if (ecw->lockon_count >= ENE_LOCKON_MAX) break;
    ecw->lockon_enemy[ecw->lockon_count++] = &e;
  }
}

namespace {
// The last enemy of the list that matches (later records replace earlier ones).
template <class Pred>
Enemy* last_match(EnemyCtrl* ecw, Pred match) {
  if (!ecw || !ecw->list) return nullptr;
  Enemy* found = nullptr;
  for (Enemy& e : *ecw->list)
    if (match(e)) found = &e;
  return found;
}
}  // namespace

// A closed enemy is still found until check_enemy erases it.
Enemy* find_enemy(EnemyCtrl* ecw, i32 id) {
  return last_match(ecw, [id](const Enemy& e) { return e.id == id; });
}
Enemy* find_enemy_by_idno(EnemyCtrl* ecw, i32 idno) {
  return last_match(ecw, [idno](const Enemy& e) { return e.idno == idno; });
}
Enemy* find_enemy_by_watch(i32 watch) {
  return last_match(get_enemy_ctrl(), [watch](const Enemy& e) { return e.watch == watch; });
}

// The closed enemies are still in the list on return; they go at the next check_enemy.
void close_all_enemies() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  for (Enemy& e : *ecw->list) dest_enemy(ecw, &e);
}

