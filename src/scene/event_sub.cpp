// The rules the event kinds share, their entry table and the real calls
// behind the services they read.
#include "scene/event_sub.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cabinet/network.h"
#include "core/pause.h"
#include "core/random.h"
#include "enemy/enemy_link.h"
#include "enemy/enemy_move.h"
#include "enemy/enemy_query.h"
#include "mode/mode.h"
#include "mode/observer.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "player/score.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "scene/caption.h"
#include "sound/sound.h"
#include "stage/scene.h"

namespace {

// ---- The real calls.

void player_position(Vector3f* p) { get_player_position(p); }
void add_score(u32 n) { add_score_points(-1, n); }
bool voice_v(int code) { return set_voice_caption(code); }
bool caption_active(int code) { return is_caption_active(code); }
void play_sound(int code) { request_sound(code); }
SEHD sound_handle(int code) { return request_sound_handle(code); }
// A null handle counts as not playing, and so does a handle whose request reads back as -1.
bool sound_playing(SEHD h) { return h && get_sound_requested(h) != -1; }
void sound_volume(SEHD h, float v) { set_sound_volume(h, v); }
void stop_sound_h(SEHD h) { stop_sound(h); }
void base_enemy_speed(Vector3f* s) { get_base_relmove_speed(BASE_RELMOVE_KIND_ENEMY, s); }
int kind_vital(ENE_ID k) {
  const EneInfo* i = get_ene_info(k);
  return i ? i->vital : -1;
}
void kill_enemy_v(int id) { kill_enemy(id); }
void down_enemy(int id) { set_down_enemies(&id, 1); }
void damage_v(int id, int d) { set_enemy_damage(id, d); }
void wind_v(int id, float f) { wind_enemy_pathmotion(id, f); }
void wind_depth_v(int id, float z) { wind_enemy_pathmotion_frame(id, z); }
void ofst_v(int id, const Vector3f& o) { set_enemy_pathmotion_offset(id, o); }
void trnsl_v(int id, float t) { set_enemy_disp_trnsl(id, t); }
void wait_scn_v(bool w) { wait_enemy_scn_clear(w); }
int get_dmg(AcHd h, Vector3f* p, int n) { return get_ac_dmg_pnt(h, p, n); }
void set_dmg(AcHd h, const Vector3f* p, int n) { set_ac_dmg_pnt(h, p, n); }
void ac_part(AcHd h, int part, u32 attr, const Vector3f& pos, const Vector3f& rot) {
  AcActPrts p{part, attr, 1.0f, pos, rot};
  set_ac_parts(h, &p, 1);
}
void ac_attr(AcHd h, u32 attr, bool on) { on ? set_aircraft_attr(h, attr) : clr_aircraft_attr(h, attr); }
void ac_fire(AcHd h, int phase) { set_aircraft_fire_phase(h, phase); }
int trail(TrailInfo* t) { return get_obs_trail_info(t); }
bool stat_others(u32 bits) { return is_comm_stat_others(bits); }

// The initializers are positional and must follow the field order of EvtEnv. Neighbours with the
// same signature, such as the opened and finished mission calls, would swap without a compile
// error.
const EvtEnv kReal = {
    get_global_time_passage, get_player_proceed, player_position, get_player_speed_normalize_ratio,
    get_player_speed_ratio, is_player_kalder_mode, get_player_acid, set_player_find, is_player_find, add_score,
    prj_rand,
    // game
    get_main_mode, is_game_disable_mask, get_stage_id, is_stage_absolute, trail, set_obs_mission_opened,
    set_obs_mission_finished, set_obs_mission_success, is_obs_stage_changing, is_obs_stage_connect,
    wait_obs_stage_changing, is_scene_connect_stable, base_enemy_speed,
    // link
    is_game_link_ingame, is_game_link_mode, is_game_single, is_comm_master, stat_others,
    // voices and sounds
    voice_v, caption_active, play_sound, sound_handle, sound_playing, sound_volume, stop_sound_h,
    // enemies
    get_vanished_maintarget, get_kill_maintarget, get_maintarget_enemy, get_enemy_remains,
    get_enemy_num_friend_downed, get_enemy_num_stalker_downed, get_enemy_pmh_frame, get_enemy_position,
    is_enemy_vanished, get_enemy_screen_position, get_enemy_ene_id, check_enemy_cond, get_enemy_vital,
    damage_v, kind_vital, kill_enemy_v, down_enemy, set_enemy_wpncoli_enable, clr_enemy_wait_event, wind_v,
    wind_depth_v, ofst_v, trnsl_v, get_enemy_passage, get_enemy_achd, is_enemy_info_visible,
    set_enemy_disable_shot, set_enemy_alarm_efct, wait_scn_v, endup_enemy_scene,
    // aircraft
    get_dmg, set_dmg, ac_part, ac_attr, ac_fire, get_screen_width,
};

// Never null, since set_evt_env turns null into kReal; evt_env relies on this when it
// dereferences.
const EvtEnv* current = &kReal;

// Indexed by EVT_TYPE, so the order must follow that enum. Slot 0 stays null for EVT_TYPE_NON, and
// get_evt_entry also gives null outside the table, so its callers need a null test.
const EvtEntryFunc kEntry[EVT_TYPE_NUM] = {
    nullptr,
    entry_evt_pursuit_and_kill,
    entry_evt_pursuit_emy,
    entry_evt_fly_xb70_kill,
    entry_evt_missile_kill,
    entry_evt_land_xb70_kill,
    entry_evt_land_emy_kill,
    entry_evt_search_light,
    entry_evt_covering,
};

// The partner all-clear bit of its link status word.
constexpr u32 kPartnerAllClear = 0x100000;

}  // namespace

const EvtEnv& evt_default_env() { return kReal; }
const EvtEnv& evt_env() { return *current; }
// Keeps the pointer, not a copy: the table passed in must outlive its use here.
void set_evt_env(const EvtEnv* env) { current = env ? env : &kReal; }

EvtEntryFunc get_evt_entry(int type) { return type >= 0 && type < EVT_TYPE_NUM ? kEntry[type] : nullptr; }

// ---- Trail.

namespace {
// The entry of a stage id among the stages passed. past comes from the
// partner in a joined game, so the search stays inside the 32 entries.
const TrailStage* find_trail(const TrailInfo& t, int stage) {
  // The bound is inclusive, so the entry at index past is searched too: past 3 looks at 0 to 3,
  // past 40 is cut to 31, and a negative past still looks at entry 0.
  const int last = std::min<int>(std::max<int>(t.past, 0), TRAIL_STAGE_MAX - 1);
  for (int i = 0; i <= last; ++i)
    if (t.stage[i].id == stage) return &t.stage[i];
  return nullptr;
}
}  // namespace

// Gives 0 both without a trail and for a stage that is not in it, so callers cannot tell these
// from an entry with no bits set.
u8 get_trail_stat(int stage) {
  TrailInfo t;
  if (evt_env().trail(&t) < 0) return 0;
  if (stage == -1) stage = evt_env().stage_id();
  const TrailStage* s = find_trail(t, stage);
  return s ? s->stat : 0;
}

bool check_event_finished(int stage) { return (get_trail_stat(stage) & 0x80) != 0; }

int count_trail_success(const TrailInfo& t) {
  // Exclusive here, unlike find_trail: past 3 counts entries 0 to 2 and leaves out the one at
  // index past.
  const int n = std::min<int>(std::max<int>(t.past, 0), TRAIL_STAGE_MAX);
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (t.stage[i].stat & 0x20) ++k;
  return k;
}

// ---- Linked roles.

bool evt_linked() {
  const EvtEnv& v = evt_env();
  return v.link_ingame() || (v.comm_stat_others(kPartnerAllClear) && !v.game_single());
}

bool evt_is_decider() {
  const EvtEnv& v = evt_env();
  if (v.comm_master()) return true;
  // The exact negation of evt_linked: a cabinet that is not master judges only while the partner's
  // status does not count. Change both conditions together, or a linked cabinet could both judge
  // and follow.
  return !v.link_ingame() && (!v.comm_stat_others(kPartnerAllClear) || v.game_single());
}

i32 evt_partner_status() {
  EvtMissionInfo m{};
  return get_evt_comm_mission_info(&m) ? m.status : 0;
}

i32 evt_partner_elapsed() {
  EvtMissionInfo m{};
  return get_evt_comm_mission_info(&m) ? m.elapsed : 0;
}

bool evt_partner_result(int kind, EVT_RESULT* result, EVT_RESULT_ESTIMATE* estim) {
  const i32 st = evt_partner_status();
  // Kind 6 has the bit 0x100 << 5 = 0x2000, so a status of 0x2006 (kind, started, OK) gives
  // SUCCESS with OK. A status for another kind is refused, and the outputs stay unwritten whenever
  // this returns false.
  if (!(st & evt_kind_bit(kind))) return false;
  // Tested from the best rating down, so a word carrying both the excellent and OK bits gives
  // excellent.
  if (st & EVT_MS_EXCELENT) {
    *result = EVT_RESULT_SUCCESS;
    *estim = EVT_RESULT_ESTIMATE_EXCELENT;
  } else if (st & EVT_MS_OK) {
    *result = EVT_RESULT_SUCCESS;
    *estim = EVT_RESULT_ESTIMATE_OK;
  } else if (st & EVT_MS_FAILED) {
    *result = EVT_RESULT_FAILED;
    *estim = EVT_RESULT_ESTIMATE_FAILED;
  } else {
    // The partner is in this event but has no rating yet.
    return false;
  }
  return true;
}

void* evt_alloc_work(Evt* e, size_t size) {
  // The block comes from calloc, so it has to be released with free, and the work records must
  // remain valid when zero-filled without a constructor.
  e->work = std::calloc(1, size);
  if (!e->work) e->stat = EVT_STAT_EXIT;
  return e->work;
}

// ---- The common start and end.

bool evt_common_ready(Evt* e, int take_time) {
  // A stage already finished in the trail goes straight to the exit step, so evt_common_exit can
  // run for an event that never started or got a result.
  if (check_event_finished(-1)) {
    e->step = EVT_STEP_EXIT;
    return false;
  }
  bool partner = false;
  if (evt_linked()) {
    const i32 st = evt_partner_status();
    // Both bits are needed: a partner started on another kind must not start this event.
    partner = (st & EVT_MS_STARTED) && (st & evt_kind_bit(e->type));
    const i32 elapsed = evt_partner_elapsed();
    // Time is only moved forward. With frame 10 and a partner at 25, frame and time become 25; a
    // partner at 8 changes nothing.
    if (partner && take_time && elapsed > e->frame) {
      e->frame = elapsed;
      e->time = float(elapsed);
      // Set only when time was really taken; evt_rewind_match consumes it later.
      if (take_time == 2) e->flags.match = 1;
    }
  }
  // A started partner overrides the local start point, so both cabinets enter the event even if
  // this player has not proceeded far enough.
  return partner || evt_env().player_proceed() >= e->start_count;
}

void evt_common_exit(Evt* e) {
  evt_env().mission_finished();
  e->flags.finished = 1;
  e->stat = EVT_STAT_EXIT;
}

void evt_result(Evt* e, EVT_RESULT r, EVT_RESULT_ESTIMATE es, const EvtMsgList* list) {
  set_evt_result(e->hindex, r, es);
  set_msgput(e, list);
}

int evt_result_list(EVT_RESULT_ESTIMATE es) {
  // Any other rating, including NONE, falls to the failed list.
  return es == EVT_RESULT_ESTIMATE_EXCELENT ? 0 : es == EVT_RESULT_ESTIMATE_OK ? 1 : 2;
}

bool evt_follow_result(Evt* e, const EvtMsgList (*table)[2]) {
  EVT_RESULT r;
  EVT_RESULT_ESTIMATE es;
  if (!evt_partner_result(e->type, &r, &es)) return false;
  evt_result(e, r, es, table[evt_result_list(es)]);
  return true;
}

int evt_countup(int own, int rival, i32* current, i32* rival_last, i32* total) {
  // Only growth is added. With current 1, rival_last 2 and total 3, a call with own 3 and rival 2
  // adds 2 and makes total 5. A falling count leaves total alone but lowers the stored value, so a
  // later rise is added again.
  if (own > *current) *total += own - *current;
  if (rival > *rival_last) *total += rival - *rival_last;
  *current = own;
  *rival_last = rival;
  // The total less what the rival reports now: 5 - 2 = 3 in that case. If the rival's count then
  // drops to 0, total stays 5 and this returns 5.
  return *total - rival;
}

void evt_counter_position(float* x, float* y) {
  Vector2f k;
  get_raster_scale(&k);
  *x = 374.0f * k.x;
  *y = 446.0f * k.y;
}

namespace {
constexpr float kFeed = 16, kDigitH = 28;

// The digits keep their size on every frame while the point keeps its share
// of it, so on a frame smaller than the raster (-qvga) they would run off the
// bottom and onto the cockpit's plate (from raster x 422). There the point
// moves up and left just far enough to keep the counter's margins of the
// raster: 6 rows above the bottom, the quota's cells ending at the plate.
void fit_counter(float* x, float* y, int quota) {
  constexpr float kPlateX = 422, kBottomMargin = 480 - 446 - kDigitH;
  Vector2f k;
  get_raster_scale(&k);
  // Quota 12 has two digits, and the slash takes one more cell, so x is capped at 422 * k.x - 48.
  // At scale 1 that is 374, the normal place; at scale 0.5 it is 163 instead of 187. A quota below
  // 10, even 0 or negative, counts as one digit.
  int digits = 1;
  for (int q = quota; q >= 10; q /= 10) ++digits;
  *x = std::min(*x, kPlateX * k.x - kFeed * float(1 + digits));
  *y = std::min(*y, get_2d_frame_height() - kBottomMargin - kDigitH);
}
}  // namespace

// The count and its quota in the in-flight score's outlined digits (and the
// result screens' outlined slash), so that they read over the sea and the sky
// at every screen size: the count right-aligned before the point, the slash
// and the quota from it.
void evt_disp_counter(float* alpha, int quota, int count) {
  constexpr u32 kSlash = 0x201FE;
  constexpr float kSlashScale = 1.5f;
  *alpha += (1.0f - *alpha) * 0.02f;
  // The fade closes 2 percent of the remaining gap per call, so its speed depends on how often
  // this is called. From 0 the first call gives 0.02, which is 5 of 255 at full common alpha. The
  // clamp keeps the value within one byte before the shift.
  const u32 a = u32(std::clamp(*alpha * 255.0f * get_common_alpha(), 0.0f, 255.0f)) << 24;
  float x, y;
  evt_counter_position(&x, &y);
  fit_counter(&x, &y, quota);
  SprArgs s;
  s.attr = M_SPR_ATTR_CTR_LT;
  s.fprio = 7;
  s.color = a | 0xFFFF00;
  s.trans = Vector3f(x + kFeed, y, 0);
  put_spr_num(&s, quota, "%d", i32(kFeed), score_digit_sprites);
  SprArgs slash;
  slash.attr = M_SPR_ATTR_CTR_CC;
  slash.fprio = 7;
  // Copied before s.color is reassigned for the count, so the slash keeps the quota's yellow.
  slash.color = s.color;
  slash.id = kSlash;
  // Centred in the one-cell gap between the point and the quota, which begins at x + 16.
  slash.trans = Vector3f(x + kFeed / 2, y + kDigitH / 2, 0);
  slash.scale = Vector3f(kSlashScale, kSlashScale, 0);
  put_sprite(&slash);
  // White below the quota, yellow once it is reached: for quota 10, a count of 9 is white and 10
  // is yellow.
  s.color = a | (count < quota ? 0xFFFFFF : 0xFFFF00);
  s.trans = Vector3f(x - kFeed, y, 0);
  put_spr_num(&s, count, "%d", -i32(kFeed), score_digit_sprites);
}

void evt_rewind_match(Evt* e, int id) {
  // The flag is cleared after one rewind, so with several enemies only the id of the first call
  // after a match is wound.
  if (!e->flags.match) return;
  evt_env().wind_pathmotion(id, e->time);
  e->flags.match = 0;
}

void evt_dest_clear_icon(Evt* e) { e->flags.icon = 0; }
void evt_disp_none(Evt*) {}

i32 get_event_comm_status(const Evt* e) {
  // Steps below START include EXIT (-1), so the extra bits drop out of the status word once the
  // event leaves. The null test guards the cast below.
  if (e->step < EVT_STEP_START || !e->work) return 0;
  // The id must be checked before the cast, since work is untyped and its record differs by kind.
  if (e->id == EVT_ID_PURSUIT_AND_KILL && (static_cast<const EvtWk0*>(e->work)->flag & EVT_WK0_LOSE))
    return EVT_MS_LOSE;
  if (e->id == EVT_ID_SEARCH_LIGHT && evt_search_light_found(e)) return EVT_MS_FIND;
  return 0;
}
