// The enemy task: the current stage's scene brought in cut by cut as the
// player's progress advances, one Enemy per placement record (and decoy
// children), activation, the per-frame recount and the clear state, the
// lock-on list, and what is known of placed enemies across reloads.
#pragma once
#include <list>
#include <map>

#include "camera/pathmot.h"
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "enemy/enemy_data.h"
#include "enemy/enemy_pursuit.h"
#include "player/aircraft.h"
#include "render/aet.h"
#include "render/light.h"
#include "sound/sound.h"

// Enemy id: child << 24 | stage << 16 | cut << 8 | record (cut 1-based).
inline i32 make_enemy_id(int child, int stage, int cut, int rec) {
  return i32((u32(child) & 0x7F) << 24 | (u32(stage) & 0xFF) << 16 | (u32(cut) & 0xFF) << 8 |
             (u32(rec) & 0xFF));
}
enum : int { ENE_INDEX_MAX = 255, ENE_CHILD_MAX = 127, ENE_LOCKON_MAX = 32, ENE_SYNC_REQ_MAX = 8, ENE_LINK_LIST_MAX = 4 };
enum : i32 { ENEWP_TP_GUN = 6 };

struct EnemyFlag {
  u32 open : 1, action : 1, close : 1, matrix : 1, lockon : 1, locked : 1, independ : 1, pmh : 1;
  u32 world : 1, original : 1, loop : 1, norelmov : 1, disp : 1, out_of_clr_cnd : 1, no_wpn_coli : 1,
      no_plyerspd_adj : 1;
  u32 wait_event : 1, hit_bullet : 1, hit_shockwave : 1, shot_vulcan : 1, bombing : 1, lockon_disable : 1,
      hit_player : 1, pmh_tullet : 1;
  u32 barrel_trace : 1, is_shot_bullet : 1, disable_shot : 1, dist_scale : 1, event_icon : 1, chase_icon : 1,
      attack_watch : 1, watch_exist : 1;
  // Second word.
  u32 kdx_lockon_avail : 1, no_auto_eliminate : 1, killed_by_sync : 1;
};

struct Enemy {
  EnemyFlag flag{};
  Vector3f pos, vel, rot;
  Matrix4f mat;
  Vector3f sta2d, pos2d;
  float hosei = 0;
  Vector3f base_pos;
  const EneDat* data = nullptr;
  i32 data_flag = 0;
  i32 ene_id = 0;
  float intvl = 0, wait = 0, passage = 0;
  i32 vital = 0, damage = 0, damage_total = 0, damage_combo = 0;
  const EneInfo* info = nullptr;
  const EneAct* eneact = nullptr;
  const EneCbInfo* cb = nullptr;
  i32 stat = 0, idno = 0, watch = 0;
  float coli_size = 0;
  ColiBall culling{};
  i32 lockon_timer = 0, lockon_index = 0, id = 0;
  i32 nb_lockon = 0, nb_locked = 0;
  // Path motion (the motion step fills these).
  Vector3f pmh_ofst;
  float pmh_frame = 0, frame = 0;
  AcHd achd = ACHD_NULL;
  ACLOD lod = ACLOD_AUTO;
  float scale = 1;
  Vector3f tgt_p;
  i32 gun_type = 0;
  float gun_intvl = 0, bmb_intvl = 0, sht_dist = 0, pldist = 0;
  i32 flare_num = 0, decoy_used = 0;
  LightID light_id = LIGHT_ID_NON;
  float shockwave_scale = 0;
  bool info_aeth_visible = false;
  // Motion (enemy_move): the path cursor, its start point in the base frame
  // (or the world), the base-relative drift and the avoidance push.
  PathMotHandle pmh;
  float pmh_spd = 0, pmh_rx = 0, pmh_ry = 0, pmh_scl = 1;
  Vector3f pmh_sta, pmh_sta_world, pmh_rel, pmh_pos, avoid_ofst;
  Matrix4f pmh_mat;
  Vector2f angle;
  float frame_ofst = 0;
  SEHD sehd_engine = nullptr, sehd_shot = nullptr;
  // Weapons (enemy_action): barrel angles, launcher cycles, pending burst.
  Vector2f l_ang, bl_ang;
  i32 msl_lau_idx = 0, gun_lau_idx = 0, shot_lau_idx = 0, shot_bullet_kind = -1;
  float bst_dist = 0, bst_size = 0;
  i32 hit_bullet_kind = -1;
  Vector3f hit_bullet_gpos;
  // Damage and lock-on (enemy_damage): who hit it this frame and with what,
  // its lock-on marker, its information icon and KALDER mark.
  i32 hit_pid = -1;
  u32 hit_blth = 0;
  u32 sihd = 0;
  AetHandle info_aeth, info_font_aeth, kdx_aeth;
  // The chase (PURSUIT records) and its marker.
  EnemyPursuit pursuit{};
  AetHandle pur_f_aeth, pur_a_aeth;
  // Decoys: the parent's prepared flare, the child's countdown and look.
  i32 decoy = 0;  // id of the prepared flare, 0 none
  float decoy_timer = 0;
  EnemyFlare flare{};
};

struct EnemyStat {
  i32 id;
  bool vanished;
  i32 damage;  // dealt while not loaded; -1 once destroyed
  bool downed_here = false;  // a kill of this cabinet's seat, told to the partner
};
typedef std::map<i32, EnemyStat> EnemyMap;

// Scene state bits of EnemyCtrl::stat.
enum : i32 {
  ENE_STAT_CUT_CLEAR = 0x2,
  ENE_STAT_SCN_CLEAR = 0x4,
  ENE_STAT_CUT_LOADED = 0x10,
  ENE_STAT_ALL_LOADED = 0x20,
  ENE_STAT_SCN_ENDUP = 0x80,
  ENE_STAT_SCN_HOLD = 0x100,
};
enum : i32 { ENE_CTRL_SKIP = 0x40 };

// The task work. It lives in the task's zeroed memory; list and map are
// owned through pointers made at the task's start and freed at its end.
struct EnemyCtrl {
  i32 flag;
  float counter;
  Vector3f trip;
  std::list<Enemy>* list;
  i32 ene_num;
  EnemyMap* map;
  EneScnView enescn;
  const EneCut* enecut;
  i32 enecut_count, enecut_index;
  i32 enecut_next;  // index of the next cut in the scene
  i32 stat;
  i32 enedat_index, child_index;
  bool req_refresh;
  Enemy* lockon_enemy[ENE_LOCKON_MAX];
  i32 lockon_count;
  i32 appear_count;
  i32 appear_voice_intvl, missile_voice_intvl, downed_voice_intvl, noenemy_voice_intvl;
  i16 nb_loaded, nb_active, nb_ooc, nb_remain, nb_independ, nb_decoy;
  i16 nb_maintarget_kill, nb_maintarget, nb_maintarget_vanished, nb_lockon_available, nb_lockon;
  i16 nb_friend_downed, nb_stalker_downed, nb_stalker_vanished;
  i32 stage_id;
  Vector3f ply3d, ply2d;
  Enemy* pursuit;
  // This frame's hits and kills for the linked cabinet, and the hits it sent.
  i32 down_enemy[ENE_LINK_LIST_MAX];
  i32 hit_enemy[ENE_LINK_LIST_MAX];
  i8 hit_factor[ENE_LINK_LIST_MAX], hit_damage[ENE_LINK_LIST_MAX];
  i32 req_hit_enemy[ENE_LINK_LIST_MAX];
  i8 req_hit_factor[ENE_LINK_LIST_MAX], req_hit_damage[ENE_LINK_LIST_MAX];
  i32 req_hit_count;
  i32 sync_req[ENE_SYNC_REQ_MAX];
  i32 sync_req_count, sync_req_index;
  i32 sync_step, sync_wait, sync_resend;
  Matrix4f view_mat, view_mat_inv;
  float axisx_ratio;
  // The relative-move adjustment: how long the stick was held right and left.
  float axisx_repeat_r, axisx_repeat_l, axisx_rec;
  bool b_axisx;
  i32 down_count, hit_count;
  // The partner was in the linked game last frame; once it is back, the
  // kills made here go out again in the kill lists, from resend_from on.
  bool comm_game, resending;
  i32 resend_from;
  bool index_overflow_traced;
};

void entry_task_enemy(u32 attr);
EnemyCtrl* get_enemy_ctrl();
// The map's entry of an enemy id, made (not vanished, no damage) when missing.
EnemyStat& enemy_stat_of(EnemyCtrl* ecw, i32 id);

Enemy* find_enemy(EnemyCtrl* ecw, i32 id);
Enemy* find_enemy_by_idno(EnemyCtrl* ecw, i32 idno);
Enemy* find_enemy_by_watch(i32 watch);

void skip_enemy();
void refresh_enemy(bool imm);
bool refresh_enemy(int stage_id);
void close_all_enemies();
void set_enecut_for_eneset(int cut_idx);

// Steps of the task, in frame order (the motion, script, hit and link steps
// join them when built).
void ctrl_enecut(EnemyCtrl* ecw);
void ctrl_eneset(EnemyCtrl* ecw);
void check_enemy(EnemyCtrl* ecw);
void skip_enecut(EnemyCtrl* ecw);
void refresh_enecut(EnemyCtrl* ecw);
void reset_enemy_scene(EnemyCtrl* ecw, int stage);
void load_enecut(EnemyCtrl* ecw, const EneCut* cut);

void load_enemy(EnemyCtrl* ecw, Enemy* emy, const EneDat* dat);
void init_enemy(EnemyCtrl* ecw, Enemy* emy);
void dest_enemy(EnemyCtrl* ecw, Enemy* emy);
void disp_enemy(EnemyCtrl* ecw, Enemy* emy);
// Runs the actions due at the enemy's time, each once (enemy_action).
void check_enemy_action(EnemyCtrl* ecw, Enemy* emy);
// Damage, kill and lock-on: enemy/enemy_damage.h.
