// The event kinds: their entry table, the services they read (one table of
// calls, so tests can run them over a scripted enemy world and a fake link),
// the rules they share (linked roles, the common start, the trail search)
// and the work records of each kind.
#pragma once
#include <cstddef>

#include "core/vecmath.h"
#include "enemy/enemy_data.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "scene/caption.h"
#include "scene/event.h"

struct SoundHandle;
typedef SoundHandle* SEHD;

// What the manager and the kinds ask of the rest of the game.
struct EvtEnv {
  // Time, player and score.
  float (*global_passage)();
  float (*player_proceed)();
  void (*player_position)(Vector3f* pos);
  void (*player_speed_normalize_ratio)(Vector3f* r);
  float (*player_speed_ratio)();
  bool (*player_kalder)();
  int (*player_acid)();
  void (*set_player_find)(bool on);
  bool (*is_player_find)();
  void (*add_score)(u32 points);  // this cabinet's own seat
  int (*random)();
  // Game sequence and stage director.
  int (*main_mode)();
  bool (*is_game_disable_mask)(int mask);
  int (*stage_id)();
  bool (*stage_absolute)(int stage_id);
  int (*trail)(TrailInfo* out);  // negative: no trail
  void (*mission_opened)();
  void (*mission_finished)();
  void (*mission_success)(int level);
  bool (*stage_changing)();
  bool (*stage_connect)();
  void (*hold_stage_change)();
  bool (*scene_connect_stable)();
  void (*base_enemy_speed)(Vector3f* spd);
  // The link.
  bool (*link_ingame)();
  bool (*link_mode)();
  bool (*game_single)();
  bool (*comm_master)();
  bool (*comm_stat_others)(u32 bits);
  // Voices and sounds.
  bool (*set_voice_caption)(int code);
  bool (*is_caption_active)(int code);
  void (*play_sound)(int code);
  SEHD (*sound_handle)(int code);
  bool (*sound_playing)(SEHD h);
  void (*sound_volume)(SEHD h, float volume);
  void (*stop_sound)(SEHD h);
  // Enemies.
  int (*vanished_maintarget)();
  int (*kill_maintarget)();
  int (*maintarget_enemy)(int n, int* ids);
  bool (*enemy_remains)(int* normal, int* maintarget);  // true: all cuts loaded
  int (*friend_downed)();
  int (*stalker_downed)();
  float (*pmh_frame)(int id);
  bool (*enemy_position)(int id, Vector3f* pos);
  bool (*enemy_vanished)(int id);  // recorded destroyed, also once gone from the list
  bool (*enemy_screen_position)(int id, Vector3f* pos);
  ENE_ID (*enemy_kind)(int id);
  int (*enemy_cond)(int id);
  bool (*enemy_vital)(int id, int* vital);
  void (*enemy_damage)(int id, int damage);
  int (*kind_vital)(ENE_ID kind);  // -1 when the kind has no entry
  void (*kill_enemy)(int id);
  void (*down_enemy)(int id);  // reported downed to the link
  void (*wpncoli)(int id, bool on);
  void (*wait_event_icon)(int id, int icon);
  void (*wind_pathmotion)(int id, float frame);
  void (*wind_pathmotion_depth)(int id, float z);
  void (*set_pathmotion_offset)(int id, const Vector3f& ofst);
  void (*disp_trnsl)(int id, float trnsl);
  float (*enemy_passage)(int id);
  AcHd (*enemy_achd)(int id);
  bool (*info_visible)(int id);
  void (*disable_shot)(bool on);
  void (*alarm_efct)(bool on);
  void (*wait_scn_clear)(bool wait);
  void (*endup_scene)();
  // The aircraft model of an enemy.
  int (*get_dmg_pnt)(AcHd h, Vector3f* pos, int n);
  void (*set_dmg_pnt)(AcHd h, const Vector3f* pos, int n);
  void (*set_ac_part)(AcHd h, int part, u32 attr, const Vector3f& pos, const Vector3f& rot);
  void (*set_ac_attr)(AcHd h, u32 attr, bool on);
  void (*set_ac_fire)(AcHd h, int phase);
  // Screen width for the in-sight test.
  float (*screen_width)();
};
const EvtEnv& evt_default_env();
const EvtEnv& evt_env();
void set_evt_env(const EvtEnv* env);  // null restores the real calls

// The entry function of each kind (index 0 and kinds without an entry: null).
typedef void (*EvtEntryFunc)(int h);
EvtEntryFunc get_evt_entry(int type);

// ---- Shared rules.

// Finished bit of the trail entry of a stage id (-1: the current stage).
bool check_event_finished(int stage);
u8 get_trail_stat(int stage);
// Trail entries with the mission-successful bit among the stages passed.
int count_trail_success(const TrailInfo& t);
// True in a linked game (in game, or the partner all-clear in a game that is
// not single): the partner's status counts.
bool evt_linked();
// True when this cabinet judges the event.
bool evt_is_decider();
// The partner's rating from its status (0 when none): SUCCESS EXCELENT, OK
// or FAILED once the status carries the kind's bit and a rating bit.
bool evt_partner_result(int kind, EVT_RESULT* result, EVT_RESULT_ESTIMATE* estim);
// The partner's status, or 0.
i32 evt_partner_status();
i32 evt_partner_elapsed();
// Allocates the kind's zeroed work; false (and the slot's stat EXIT) when
// it cannot, so the slot closes in its first frame.
void* evt_alloc_work(Evt* e, size_t size);
// Common start of kinds 2, 3, 5, 6, 7, 8 in step 1; true when the event
// starts this pass. take_time: 0 no, 1 take the partner's time, 2 take it and set match.
bool evt_common_ready(Evt* e, int take_time);
// Step -1 of the common kinds.
void evt_common_exit(Evt* e);
// Stores the result (with its bonus) and starts the result's message list.
void evt_result(Evt* e, EVT_RESULT r, EVT_RESULT_ESTIMATE es, const EvtMsgList* list);
// The list index of a rating in the result tables: 0 excellent, 1 OK, 2 failed.
int evt_result_list(EVT_RESULT_ESTIMATE es);
// Takes the partner's rating (when it has one for this kind) with the list of
// that rating from a table of three; true when taken.
bool evt_follow_result(Evt* e, const EvtMsgList (*table)[2]);
// Accumulates a count over both cabinets: total grows by each side's growth.
int evt_countup(int own, int rival, i32* current, i32* rival_last, i32* total);
// Counter text of kinds 6 and 8: "/quota" in yellow from its place, the count
// right-aligned to it; the place keeps its share of the frame at every mode.
void evt_counter_position(float* x, float* y);
void evt_disp_counter(float* alpha, int quota, int count);

// ---- Kinds (the manager reaches them through the entry table).
void entry_evt_pursuit_and_kill(int h);
void entry_evt_pursuit_emy(int h);
void entry_evt_fly_xb70_kill(int h);
void entry_evt_missile_kill(int h);
void entry_evt_land_xb70_kill(int h);
void entry_evt_land_emy_kill(int h);
void entry_evt_search_light(int h);
void entry_evt_covering(int h);

// Kind bits the kinds add to the mission status word.
i32 get_event_comm_status(const Evt* e);

// A message list of one voice: {0, code}, {-1, 0}.
#define EVT_MSG1(a) {{0, caption_code(a)}, {-1, 0}}
#define EVT_MSG2(a, b) {{0, caption_code(a)}, {0, caption_code(b)}, {-1, 0}}
#define EVT_MSG3(a, b, c) {{0, caption_code(a)}, {0, caption_code(b)}, {0, caption_code(c)}, {-1, 0}}

// ---- Work records.
struct EvtPE {
  i32 ene_id, ene_num;
  bool msg_a, msg_b;
  i32 nb_tgt_killed;
};
struct EvtFXK {
  i32 ene_id, ene_num, nb_tgt_killed;
};
struct EvtLXK {
  i32 ene_id, ene_num, nb_tgt_killed, nb_tgt_killed_rival;
};
struct EvtLEK {
  i32 kill;
  i32 ene_id[13];
  i32 ene_num, norma;
  bool msg_a, msg_b;
  float alpha;
  i32 current, rival, total;
};
struct EvtSL {
  SEHD sehd;
  float volume;
  bool find;
};
struct EvtCov {
  u32 flag;  // bit 0: the mission was opened in the trail
  float alpha;
  i32 kill, kia_friend, killed_msg, kill_num, kill_num_excl, stage_id;
  u32 msg_flag;
  i32 total, current, rival;
};

// ---- The two pursuit kinds (pursuit and kill, missile kill).
struct EvtTgtInfo {
  u32 flag;  // bit 0 kia: destroyed or vanished; bit 1 down: destroyed (not escaped)
  i32 id;    // -1 none
  i32 vital, org_vital;
  Vector3f pos, relpos, ofst;
  float dist;
};
enum : u32 { EVT_TGT_KIA = 0x1, EVT_TGT_DOWN = 0x2 };

struct EvtHintAc {
  i32 flag, phase;
  Vector3f pos, vel, pmh_sta, pmh_pos, pmh_rot;
  float wait;
  i32 id;
  AcHd achd;
  Vector3f rot;
  i32 pmh, pmh_mirror;
  float trnsl, trnsl_tgt;
};

enum : u32 {
  EVT_WK0_START = 1u << 0,
  EVT_WK0_KILLED_ALL = 1u << 1,
  EVT_WK0_LOSE = 1u << 2,
  EVT_WK0_CALC_PURSUIT = 1u << 3,
  EVT_WK0_SET_VITAL = 1u << 4,
  EVT_WK0_SET_DMG_PNT = 1u << 5,
  EVT_WK0_BOOSTER = 1u << 6,
  EVT_WK0_TRNSL = 1u << 7,
  EVT_WK0_PUSH = 1u << 8,
};

struct EvtWk0 {
  u32 flag;
  i32 round, total_round, stage_id, nb_tgt, nb_tgt_remains, nb_tgt_killed, nb_tgt_killed_rival;
  Vector3f plypos;
  float trnsl, timer, vital_rt, alpha, esc_offset_z;
  u32 msg_flag;
  float lmt_tmr, ex_tmr;
  i32 last_tm;
  EvtTgtInfo tgt[3];
  EvtHintAc hint[3];
  i32 rival_estim;
  i32 nb_dmg_pos;
  Vector3f dmg_pos[4];
};

struct EvtAParam {
  float trc_x, trc_y, trc_z, trc_kalder, advance_rt, z_far, z_cf, z_ofst_sea, z_ofst_valley;
};
extern EvtAParam evt_a_prm;
extern EvtAParam evt_cm_prm;

// Shared functions of the pursuit kinds.
EvtWk0* evt_init_evt_a_work(Evt* e, int total_round, int tgt_num);
bool get_enemy_remains_pak(int* nrm, int* mtg, ENE_ID kind);
int get_maintarget_enemy_pak(int n, int* ids, ENE_ID kind);
// A target gone from the list counts as destroyed when the enemy map records
// its kill, else as escaped.
void update_tgt_info(EvtWk0* w, bool update_pos);
// Every target the event has had was destroyed, none escaped.
bool evt_all_targets_down(const EvtWk0* w);
float evt_get_total_vital_ratio(const EvtWk0* w);
bool is_rival_result_estim(Evt* e, const EvtMissionInfo* info);
void evt_cal_enemy_pursuit(Evt* e, const EvtAParam* prm);
// The closing factor c and drive term of the pursuit motion at distance d.
void evt_pursuit_factor(float d, float* c, float* drive, bool* push);
bool evt_trnsl_enemy(EvtWk0* w);
int evt_is_enemy_in_sight(const EvtWk0* w);
void evt_reset_enemy(EvtWk0* w, const EvtAParam* prm);
void evt_reset_cm_enemy(EvtWk0* w, const EvtAParam* prm);
// Tuning access to the table of the current stage; returns stage id - 21.
int evts_param_trc_x(const float* in, float* out);
int evts_param_trc_y(const float* in, float* out);
int evts_param_trc_z(const float* in, float* out);
int evts_param_trc_kalder(const float* in, float* out);
int evts_param_z_cf(const float* in, float* out);
int evts_param_z_ofst(const float* in, float* out);

// One pass's reading of the world by a pursuit kind, taken before its steps.
struct EvtPass {
  const EvtMissionInfo* partner;  // null unless linked with a status of this kind
  EvtMissionInfo info;
  bool loaded;                    // all cuts loaded
  int nrm, mtg;
  bool hold;                      // hold the stage change this pass
};
void evt_a_read_pass(Evt* e, EvtWk0* w, EvtPass* p, ENE_ID kind, bool update_pos);
// No ordinary enemy is left to come, or the stage is connecting.
bool evt_a_out_of_targets(const EvtPass& p);
// The targets stop taking hits and lose their icons.
void evt_a_targets_off(const EvtWk0* w);
// Rewinds an enemy's path motion once to the event time after a time match.
void evt_rewind_match(Evt* e, int id);
void evt_dest_clear_icon(Evt* e);
void evt_disp_none(Evt* e);

bool evt_search_light_found(const Evt* e);
// The boost sequence of missile kill; true when every missile has finished it.
bool evt_boost(Evt* e);
// The missile kill countdown at r seconds left: its colour (white above 10
// seconds, then yellow turning red) and its text (9.5 seconds: 09"500).
u32 evt_countdown_color(float r, float opacity);
void evt_countdown_text(float r, char* buf, int size);
