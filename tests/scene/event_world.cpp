/*
 * Stands in for the services that mission events call, answering from one world of plain fields.
 * Calls that ask read those fields, and calls that act change them or count themselves there, so a
 * test scripts the input and checks the outcome in the same place. The world has to be installed
 * before a cabinet's frames run, and a cabinet has to be selected before event calls are meant to
 * reach its work.
 */
#include "event_world.h"

#include <algorithm>
#include <new>

namespace evtw {
namespace {

// The lambdas of the call table capture nothing, so the state they share has to live at namespace
// scope.
World g;
// Only its address is used, as a sound handle that is not null.
int alarm_token;

World& W() { return g; }

// Gives null for an id that is not listed and for an enemy no longer alive. Calls that must still
// see a dead enemy use g.enemy instead.
FakeEnemy* live(int id) {
  FakeEnemy* e = g.enemy(id);
  return e && e->alive ? e : nullptr;
}

EvtEnv make_env() {
  // Starts from the default table, so a call not replaced below keeps its default.
  EvtEnv v = evt_default_env();
  v.global_passage = [] { return W().passage; };
  v.player_proceed = [] { return W().proceed; };
  v.player_position = [](Vector3f* p) { *p = W().plypos; };
  v.player_speed_normalize_ratio = [](Vector3f* r) { *r = W().spd_norm; };
  v.player_speed_ratio = [] { return W().spd_ratio; };
  v.player_kalder = [] { return W().kalder; };
  v.player_acid = [] { return W().acid; };
  v.set_player_find = [](bool on) { W().player_find = on; };
  v.is_player_find = [] { return W().player_find; };
  v.add_score = [](u32 n) { W().score += n; };
  v.random = [] { return W().rnd; };
  v.main_mode = [] { return W().main_mode; };
  v.is_game_disable_mask = [](int m) { return (W().disable_mask & m) != 0; };
  v.stage_id = [] { return W().stage_id; };
  v.stage_absolute = [](int) { return W().absolute; };
  v.trail = [](TrailInfo* t) {
    *t = W().trail;
    // The trail is copied out even when the result is the failure code.
    return W().trail_ok ? 0 : -1;
  };
  v.mission_opened = [] { ++W().opened; };
  v.mission_finished = [] { ++W().finished; };
  v.mission_success = [](int level) {
    ++W().success;
    W().success_level = level;
  };
  v.stage_changing = [] { return W().changing; };
  v.stage_connect = [] { return W().connect; };
  v.hold_stage_change = [] { ++W().holds; };
  v.scene_connect_stable = [] { return W().stable; };
  v.base_enemy_speed = [](Vector3f* s) { *s = W().base_spd; };
  v.link_ingame = [] { return W().ingame; };
  v.link_mode = [] { return W().linkmode; };
  v.game_single = [] { return W().single; };
  v.comm_master = [] { return W().master; };
  v.comm_stat_others = [](u32 bits) { return (W().others & bits) != 0; };
  v.set_voice_caption = [](int code) {
    // With caption_refuse at 2, the first two requests return false and leave no entry in
    // captions; the third starts the voice.
    if (W().caption_refuse > 0) {
      --W().caption_refuse;
      return false;
    }
    W().captions.push_back(code);
    W().active_caption = code;
    W().caption_left = W().caption_busy;
    return true;
  };
  // Each query for the active code uses up one count, so caption_busy 3 answers true three times
  // and then false. A query for another code stops at the comparison and uses up nothing.
  v.is_caption_active = [](int code) { return code == W().active_caption && W().caption_left-- > 0; };
  v.play_sound = [](int code) { W().sounds.push_back(code); };
  v.sound_handle = [](int code) {
    W().sounds.push_back(code);
    W().alarm_playing = true;
    return reinterpret_cast<SEHD>(&alarm_token);
  };
  v.sound_playing = [](SEHD h) { return h && W().alarm_playing; };
  v.sound_volume = [](SEHD, float vol) {
    W().alarm_volume = vol;
    W().alarm_volumes.push_back(vol);
  };
  v.stop_sound = [](SEHD) { W().alarm_playing = false; };
  v.vanished_maintarget = [] { return W().vanished; };
  v.kill_maintarget = [] { return W().kills; };
  v.maintarget_enemy = [](int n, int* ids) {
    int k = 0;
    // Ids come in list order, and the count returned is capped at n.
    for (const FakeEnemy& e : W().enemies)
      if (k < n && e.alive && e.main) ids[k++] = e.id;
    return k;
  };
  v.enemy_remains = [](int* normal, int* mtg) {
    *normal = W().normal;
    *mtg = int(std::count_if(W().enemies.begin(), W().enemies.end(),
                             [](const FakeEnemy& e) { return e.alive && e.main; }));
    return W().all_loaded;
  };
  v.friend_downed = [] { return W().friend_downed; };
  v.stalker_downed = [] { return W().stalker_downed; };
  v.pmh_frame = [](int id) {
    const FakeEnemy* e = live(id);
    return e ? e->pmh : -1.0f;
  };
  v.enemy_position = [](int id, Vector3f* p) {
    const FakeEnemy* e = live(id);
    if (!e || !e->has_pos) return false;
    *p = e->pos;
    return true;
  };
  v.enemy_vanished = [](int id) {
    // Looks past alive, because a killed enemy is normally dead by now. One that flew off has
    // destroyed unset and answers false.
    const FakeEnemy* e = g.enemy(id);
    return e && e->destroyed;
  };
  v.enemy_screen_position = [](int id, Vector3f* p) {
    const FakeEnemy* e = live(id);
    if (!e) return false;
    *p = e->screen;
    return true;
  };
  v.enemy_kind = [](int id) {
    const FakeEnemy* e = g.enemy(id);
    return e ? e->kind : ENE_ID(-1);
  };
  v.enemy_cond = [](int id) {
    const FakeEnemy* e = live(id);
    return e ? e->cond : -1;
  };
  v.enemy_vital = [](int id, int* vital) {
    const FakeEnemy* e = live(id);
    if (!e) return false;
    *vital = e->vital;
    return true;
  };
  v.enemy_damage = [](int id, int d) {
    if (FakeEnemy* e = live(id)) {
      // Vital may drop below zero, and the enemy stays alive until something else removes it.
      e->vital -= d;
      e->damage += d;
    }
  };
  v.kind_vital = [](ENE_ID) { return W().kind_vital; };
  v.kill_enemy = [](int id) {
    if (FakeEnemy* e = g.enemy(id)) {
      // Leaves destroyed and the world's kill counters alone, unlike World::down, so a kill made
      // by an event can be told from one by the player.
      e->alive = false;
      ++e->killed;
    }
  };
  v.down_enemy = [](int id) {
    if (FakeEnemy* e = g.enemy(id)) ++e->downed;
  };
  v.wpncoli = [](int id, bool on) {
    if (FakeEnemy* e = g.enemy(id)) e->wpncoli = on;
  };
  v.wait_event_icon = [](int id, int icon) {
    if (FakeEnemy* e = g.enemy(id)) e->icon = icon;
  };
  v.wind_pathmotion = [](int id, float f) {
    if (FakeEnemy* e = g.enemy(id)) e->wind = f;
  };
  v.wind_pathmotion_depth = [](int id, float z) {
    if (FakeEnemy* e = g.enemy(id)) e->wind_depth = z;
  };
  v.set_pathmotion_offset = [](int id, const Vector3f& o) {
    if (FakeEnemy* e = g.enemy(id)) e->ofst = o;
  };
  v.disp_trnsl = [](int id, float t) {
    if (FakeEnemy* e = g.enemy(id)) e->trnsl = t;
  };
  v.enemy_passage = [](int id) {
    const FakeEnemy* e = g.enemy(id);
    return e ? e->passage : 1.0f;
  };
  v.enemy_achd = [](int id) {
    const FakeEnemy* e = g.enemy(id);
    return e ? e->achd : AcHd(0);
  };
  v.info_visible = [](int id) {
    const FakeEnemy* e = g.enemy(id);
    return e && e->info_visible;
  };
  v.disable_shot = [](bool on) { W().disable_shot = on; };
  v.alarm_efct = [](bool on) { W().alarm_efct = on; };
  v.wait_scn_clear = [](bool w) { W().scn_wait = w; };
  v.endup_scene = [] { ++W().endup_scene; };
  v.get_dmg_pnt = [](AcHd, Vector3f* p, int n) {
    // At most two points are written: asking for 5 fills (0,1,2) and (1,1,2) and returns 2.
    for (int i = 0; i < n && i < 2; ++i) p[i] = Vector3f(float(i), 1, 2);
    return std::min(n, 2);
  };
  v.set_dmg_pnt = [](AcHd, const Vector3f*, int n) { W().dmg_marks_set = n; };
  v.set_ac_part = [](AcHd, int, u32, const Vector3f&, const Vector3f&) {};
  v.set_ac_attr = [](AcHd, u32, bool) {};
  v.set_ac_fire = [](AcHd, int) {};
  v.screen_width = [] { return 1920.0f; };
  return v;
}

EvtEnv env;

}  // namespace

FakeEnemy* World::enemy(int id) {
  for (FakeEnemy& e : enemies)
    if (e.id == id) return &e;
  return nullptr;
}

FakeEnemy& World::add(int id, ENE_ID kind) {
  FakeEnemy e;
  e.id = id;
  e.kind = kind;
  enemies.push_back(e);
  // The reference lasts only until the next add, which may move the vector's storage.
  return enemies.back();
}

void World::down(int id, bool stay) {
  if (FakeEnemy* e = enemy(id)) {
    e->alive = stay;
    e->destroyed = true;
  }
  // Counted even when the id is not listed, so a test can script kills without adding enemies.
  ++vanished;
  ++kills;
}

void World::fly_off(int id) {
  if (FakeEnemy* e = enemy(id)) e->alive = false;
}

int World::count(int sound) const { return int(std::count(sounds.begin(), sounds.end(), sound)); }

World& world() { return g; }

void install() {
  g = World{};
  env = make_env();
  // The table's address is handed over, which is why env is not a local here.
  set_evt_env(&env);
}

void uninstall() {
  set_evt_env(nullptr);
  set_event_ctrl_override(nullptr);
}

TrailInfo trail_with(int passed, int success) {
  TrailInfo t{};
  t.past = i8(passed);
  // With passed 2 the ids run 100, 101, 1, 103 and on: the entry after the passed stages gets id
  // 1, the world's default stage_id, and the others stay distinct from it.
  for (int i = 0; i < TRAIL_STAGE_MAX; ++i) t.stage[i].id = i8(i == passed ? 1 : 100 + i);
  for (int i = 0; i < success && i < TRAIL_STAGE_MAX; ++i) t.stage[i].stat = 0x30;
  return t;
}

Cabinet::Cabinet() {
  // The work is built in the raw member buffer, so the destructor has to end its lifetime by hand.
  w = new (mem) EventCtrl{};
  init_event(w);
}

Cabinet::~Cabinet() {
  // The override is set for dest_event and cleared before the work is destroyed, so it is not left
  // pointing at a dead object. In WorldTest this runs after close, so dest_event sees the same
  // work twice.
  set_event_ctrl_override(w);
  dest_event(w);
  set_event_ctrl_override(nullptr);
  w->~EventCtrl();
}

void Cabinet::close() {
  select();
  dest_event(w);
}

void Cabinet::select() { set_event_ctrl_override(w); }

void Cabinet::frame(int n) {
  // Selecting on every call lets a test alternate between two cabinets.
  select();
  for (int i = 0; i < n; ++i) ctrl_event(w);
}

}  // namespace evtw
