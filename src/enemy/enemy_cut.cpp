// The cut scheduler: scene reset, cut and record loading, activation,
// skipping to the progress, the destroyed-enemy map and the editor restart.
#include "cabinet/network.h"
#include "camera/coord.h"
#include "core/prjutil.h"
#include "core/random.h"
#include "debug/eneset.h"
#include "enemy/enemy.h"
#include "enemy/enemy_move.h"

#include "cabinet/network.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "core/screen.h"
#include "scene/caption.h"

namespace {

// The zeroed record decoy children are loaded from.
const EneDat kDecoyDat = {0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, u8(ENE_ID_DECOY), 0, 0, 0, 0};

// Ids keep 8 bits of the cut and record indexes and 7 of the child index;
// what would collide is not loaded.
void trace_index_overflow(EnemyCtrl* ecw, const char* what) {
  if (ecw->index_overflow_traced) return;
  ecw->index_overflow_traced = true;
  prj_tracef("enemy: stage %d: %s beyond the id's range are not loaded\n", ecw->stage_id, what);
}

// The id is built from the indexes held in the controller, so the caller sets cut, record and
// child index first. The pointer returned points into the list itself.
Enemy* append_enemy(EnemyCtrl* ecw, const EneDat* dat) {
  ecw->list->emplace_back();
  Enemy* e = &ecw->list->back();
  ++ecw->ene_num;
  e->flag.open = 1;
  e->id = make_enemy_id(ecw->child_index, ecw->stage_id, ecw->enecut_index, ecw->enedat_index);
  load_enemy(ecw, e, dat);
  return e;
}

// Children number from 1, because load_enecut sets child_index to 0 for the parent and it is
// raised before each append. The parent pointer is read again after the list has grown, so the
// list must keep its elements in place.
void load_decoys(EnemyCtrl* ecw, Enemy* parent) {
  const int total = parent->info->decoy->total;
  parent->flare_num = total;
  for (int k = 0; k < total; ++k) {
    if (ecw->child_index >= ENE_CHILD_MAX) {
      trace_index_overflow(ecw, "decoy children");
      return;
    }
    ++ecw->child_index;
    Enemy* c = append_enemy(ecw, &kDecoyDat);
    c->flag.lockon_disable = 1;
    // The hit test reads this back: a bullet locked on the decoy may also strike the enemy whose
    // id is in watch.
    c->watch = parent->id;
    c->decoy_used = k;
  }
}

// A record without level bits loads at each level. Otherwise the level, held to 0 to 6, picks one
// bit: level 2 tests ENE_ATTR_LEVEL0 shifted by 2, and a level of 9 tests the same bit as 6.
bool level_allows(const EneDat* d) {
  const u32 lv = u32(d->flag) & ENE_ATTR_LEVEL_MASK;
  int level = get_game_level();
  level = level < 0 ? 0 : level > 6 ? 6 : level;
  return lv == 0 || (lv & (u32(ENE_ATTR_LEVEL0) << level)) != 0;
}

void load_record(EnemyCtrl* ecw, const EneCut* cut, const EneDat* d) {
  const u32 a = u32(d->flag);
  Enemy* e = append_enemy(ecw, d);
  if (e->ene_id == ENE_ID_EVENT) {
    check_enemy_action(ecw, e);
    dest_enemy(ecw, e);
    return;
  }
  if (!e->flag.no_wpn_coli && !e->flag.wait_event && !(a & ENE_ATTR_FRIEND))
    countup_score_enemies(get_current_player());
  EnemyStat& st = enemy_stat_of(ecw, e->id);
  if (st.vanished) {
    dest_enemy(ecw, e);
    return;
  }
  // -1 marks no carried damage; otherwise a vital of 300 with 100 recorded goes on at 200.
  if (st.damage != -1) e->vital -= st.damage;
  if (cut->flag & (ENE_CUT_IMM | ENE_CUT_DST)) e->flag.independ = 1;
  if (e->watch != 0 && (e->info->attr & ENE_INFO_PAIRED)) {
    Enemy* p = find_enemy_by_idno(ecw, e->watch);
    // Both vectors run from the enemy's own position to its partner's. The contact test adds tgt_p
    // to pos to get the far end of a laser.
    if (p) {
      e->tgt_p.sub(p->pos, e->pos);
      p->tgt_p.sub(e->pos, p->pos);
    }
  }
  if ((a & ENE_ATTR_MAINTARGET) && !(a & ENE_ATTR_FRIEND)) ++ecw->nb_maintarget;
  if ((a & ENE_ATTR_FLARE) && e->info->decoy) load_decoys(ecw, e);
}

// Steps 2 to 4 of the cut loading; false when no cut loaded.
bool load_next_cut(EnemyCtrl* ecw) {
  const EneCut* next = ecw->enescn.cut(ecw->enecut_next);
  if (!next || next->flag == -1) {
    // Nothing left to load: a scene without cuts is loaded from the start.
    ecw->stat |= ENE_STAT_ALL_LOADED;
    return false;
  }
  // A cut waits for two things: nb_remain must be down to 0 and the counter must have reached the
  // cut's count.
  if (ecw->nb_remain > 0 || float(ecw->enecut_count) > ecw->counter) return false;
  if (ecw->enecut_index >= ENE_INDEX_MAX) {
    trace_index_overflow(ecw, "cuts");
    ecw->stat |= ENE_STAT_ALL_LOADED;
    return false;
  }
  ecw->enecut = next;
  // Raised before the load, so the first cut's enemies carry index 1; refresh_scene relies on this
  // when it rebuilds ids with k + 1.
  ++ecw->enecut_index;
  load_enecut(ecw, next);
  ++ecw->enecut_next;
  // The next due count is worked out now. An offset adds to the current one, so 120 after 600
  // falls due at 720; an absolute count replaces it, also when both flags are set.
  const EneCut* after = ecw->enescn.cut(ecw->enecut_next);
  if (!after || after->flag == -1)
    ecw->stat |= ENE_STAT_ALL_LOADED;
  else if ((after->flag & ENE_CUT_ABS) || !(after->flag & ENE_CUT_OFS))
    ecw->enecut_count = after->count;
  else
    ecw->enecut_count += after->count;
  return true;
}

// Clears the marks of records already in the map and adds no entries. The ids are built with child
// index 0, so entries of decoy children keep their state.
void refresh_scene(EnemyCtrl* ecw, const EneScnView& scn, int stage) {
  const int nc = scn.cut_count();
  for (int k = 0; k < nc && k < ENE_INDEX_MAX; ++k) {
    const int nd = scn.dat_count(scn.cut(k));
    for (int j = 0; j < nd && j <= ENE_INDEX_MAX; ++j) {
      auto it = ecw->map->find(make_enemy_id(0, stage, k + 1, j));
      if (it == ecw->map->end()) continue;
      it->second.vanished = false;
      it->second.damage = 0;
    }
  }
}

void close_list(EnemyCtrl* ecw) {
  for (Enemy& e : *ecw->list) dest_enemy(ecw, &e);
}

void appear_voice(EnemyCtrl* ecw, Enemy* e) {
  // Counts activations, not frames: from 10, nine pass in silence and the tenth may speak. If its
  // screen z rules it out, the count stays at or below 0 and the next one tries again.
  if (--ecw->appear_voice_intvl > 0 || is_stage_absolute(-1)) return;
  Vector3f s;
  calc_coord_world2screen(e->pos, &s);
  if (s.z >= 0) return;
  const float w = get_screen_width() / 8;
  if (s.x < -w)
    set_voice_caption_rand3(0x55003340, 0x55003216, 0x55003344);
  else if (s.x > w)
    set_voice_caption_rand4(0x55003212, 0x5500333D, 0x55003214, 0x5500333F);
  else
    set_voice_caption_rand4(0x55003218, 0x55003347, 0x55013225, 0x55003349);
  ecw->appear_voice_intvl = prj_calib_rand(0, 5) + 10;
}

}  // namespace

void reset_enemy_scene(EnemyCtrl* ecw, int stage) {
  ecw->stat = 0;
  ecw->enescn = get_ene_scn(stage);
  ecw->enecut = ecw->enescn.cut(0);
  ecw->enecut_next = 0;
  ecw->enecut_count = ecw->enecut ? ecw->enecut->count : 0;
  ecw->enecut_index = ecw->enedat_index = ecw->child_index = 0;
  ecw->stage_id = stage;
  ecw->nb_maintarget_vanished = ecw->nb_maintarget_kill = ecw->nb_maintarget = 0;
  ecw->nb_friend_downed = ecw->nb_stalker_downed = ecw->nb_stalker_vanished = 0;
  ecw->index_overflow_traced = false;
  // Needs the scene and stage_id set above, since the ids are built from them, and must precede
  // the cut loading, which reads the marks.
  if (ecw->req_refresh) refresh_enecut(ecw);
  ecw->req_refresh = false;
}

void ctrl_enecut(EnemyCtrl* ecw) {
  if (is_obs_stage_changed() || get_stage_id() != ecw->stage_id) {
    close_list(ecw);
    reset_enemy_scene(ecw, get_stage_id());
  }
  load_next_cut(ecw);
}

void load_enecut(EnemyCtrl* ecw, const EneCut* cut) {
  const int n = ecw->enescn.dat_count(cut);
  for (int j = 0; j < n; ++j) {
    if (j > ENE_INDEX_MAX) {
      trace_index_overflow(ecw, "records");
      break;
    }
    const EneDat* d = ecw->enescn.dat(cut, j);
    ecw->child_index = 0;
    // The position in the cut, counted before the level and skip filters, so a record's id does
    // not depend on the game level.
    ecw->enedat_index = j;
    if (!level_allows(d)) continue;
    if ((ecw->flag & ENE_CTRL_SKIP) && !(u32(d->flag) & ENE_ATTR_MAINTARGET) && d->ene_id != ENE_ID_EVENT)
      continue;
    load_record(ecw, cut, d);
  }
  ecw->stat |= ENE_STAT_CUT_LOADED;
}

void ctrl_eneset(EnemyCtrl* ecw) {
  for (Enemy& e : *ecw->list) {
    if (!e.flag.open || e.flag.close || e.flag.action) continue;
    // A main target waiting for its event is told apart as a chaser of a
    // friend already: the covering event releases only friends and their
    // chasers, so the watch test cannot wait for its activation.
    if (e.flag.wait_event) {
      check_enemy_watch(ecw, &e);
      continue;
    }
    if (e.intvl > 0) {
      e.intvl = e.intvl > 1 ? e.intvl - 1 : 0;
      continue;
    }
    // Set before the test below, so the pursuer is known even when its activation is held back.
    if (u32(e.data_flag) & ENE_ATTR_PURSUIT) ecw->pursuit = &e;
    if (ecw->stat & ENE_STAT_SCN_ENDUP) continue;
    init_enemy(ecw, &e);
    ++ecw->appear_count;
    appear_voice(ecw, &e);
  }
}

void skip_enecut(EnemyCtrl* ecw) {
  ecw->flag |= ENE_CTRL_SKIP;
  // The comparison is strict: with the counter at 600, a cut due at 599 loads here with just its
  // main targets and events, while one due at 600 is left to ctrl_enecut and loads in full. The
  // break is needed because a cut held by nb_remain would keep the loop turning.
  while (!(ecw->stat & ENE_STAT_ALL_LOADED) && float(ecw->enecut_count) < ecw->counter)
    if (!load_next_cut(ecw)) break;
  ecw->flag &= ~ENE_CTRL_SKIP;
  // What loaded while skipping is asked about on the linked cabinet.
  if (!is_comm_game()) return;
  for (const Enemy& e : *ecw->list) {
    if (!e.flag.open || e.flag.close || ecw->sync_req_count >= ENE_SYNC_REQ_MAX) continue;
    // The queue is a ring: new ids go behind those still waiting and wrap to slot 0 past the end.
    // Once it is full, the rest are not asked about.
    ecw->sync_req[(ecw->sync_req_count + ecw->sync_req_index) % ENE_SYNC_REQ_MAX] = e.id;
    ++ecw->sync_req_count;
  }
}

void refresh_enecut(EnemyCtrl* ecw) { refresh_scene(ecw, ecw->enescn, ecw->stage_id); }

void skip_enemy() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  close_list(ecw);
  ecw->counter = get_player_proceed();
  get_player_trip(&ecw->trip);
  reset_enemy_scene(ecw, get_stage_id());
  skip_enecut(ecw);
}

void refresh_enemy(bool imm) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  if (imm)
    refresh_enecut(ecw);
  else
    ecw->req_refresh = true;
}

bool refresh_enemy(int stage_id) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  const EneScnView scn = get_ene_scn(stage_id);
  if (!ecw || !scn) return false;
  refresh_scene(ecw, scn, stage_id);
  return true;
}

void set_enecut_for_eneset(int cut_idx) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  const EneScnView pack = enepack_get_scn();
  if (!ecw || !pack) return;
  // Only the first cut (-10, -1) or an existing cut may be asked for.
  const int n = pack.cut_count();
  const bool first = cut_idx == -10 || cut_idx == -1;
  // Checked before anything is closed, so a refused index leaves the running scene as it was.
  if (!first && (cut_idx < 0 || cut_idx >= n)) {
    prj_tracef("enemy: editor restart at cut %d of %d refused\n", cut_idx, n);
    return;
  }
  close_list(ecw);
  ecw->enescn = pack;
  const int start = cut_idx < 0 ? 0 : cut_idx;
  const EneCut* c = pack.cut(start);
  // One less than the index its enemies will carry, as load_next_cut raises it first: cut 3 gives
  // ids with 4.
  ecw->enecut_index = start;
  if (cut_idx == -1) ecw->counter = 0;
  // A cut at 600 starts the counter at 590, a short run-up before it is due. With -10 the counter
  // stays where it is.
  if (cut_idx >= 0) ecw->counter = float(c->count - 10);
  reset_player_counter(ecw->counter);
  ecw->enecut = c;
  ecw->enecut_next = start;
  ecw->enecut_count = c ? c->count : 0;
  ecw->stage_id = get_stage_id();
  check_enemy(ecw);
  refresh_enecut(ecw);
}
