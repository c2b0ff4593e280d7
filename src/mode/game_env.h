// What the game sequence and the stage director ask of the screens, the seat,
// the link and the cut-scenes, as one table of calls. The running game uses
// the real functions (or the stand-ins of services not built yet); tests put
// fakes in their place to run one or two cabinets frame by frame.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "mode/game.h"
#include "render/objset.h"

struct GameSeqEnv {
  // Screens of the sequence; each reports back with progress_game_sequence.
  void (*start_game_warning)();
  void (*start_entry_wait)();
  void (*entry_task_playmode_select)();
  void (*entry_task_machine_select)();
  void (*start_show_game_loading)();
  void (*endup_show_game_loading)();
  void (*start_show_game_waiting)();
  void (*endup_show_game_waiting)();
  bool (*is_show_game_waiting)();
  void (*start_show_continue)();
  void (*endup_show_continue)();
  void (*start_show_gameover)();
  void (*endup_show_gameover)();
  void (*start_ending)();
  void (*entry_task_name_entry)();
  void (*start_ranking)(int mode);
  void (*start_show_password)();
  bool (*check_score_ranking)();
  void (*update_score_ranking)();
  // The in-game tasks GAME_START opens, each with the given attribute, in order.
  void (*open_game_tasks)(u32 attr);
  // The seat and the motion simulator.
  bool (*is_cabinet_available)();
  void (*set_cabinet_check_mode)(u32 bits);
  void (*clr_cabinet_check_mode)(u32 bits);  // 0 clears all
  void (*smcp_cabinet_exit_game)();
  // The link: own status word and the partner's.
  bool (*is_network_enable)();
  void (*set_network_auto_connect)(bool on);
  bool (*is_link_available)();
  bool (*is_comm_game)();
  bool (*is_comm_game_acceptable)();
  void (*set_comm_stat)(u32 bits);  // 0 clears the word
  void (*clr_comm_stat)(u32 bits);
  bool (*is_comm_stat)(u32 bits);         // own word has any of the bits
  bool (*is_comm_stat_others)(u32 bits);  // the partner's word has any of the bits
  int (*get_comm_stage)();                // partner's stage number
  int (*get_comm_stage_id)();
  int (*get_comm_stage_id_next)();
  void (*set_comm_timing)(int frames);  // shared countdown; -1 cancels
  int (*get_comm_timing)();
  int (*get_comm_route)();
  bool (*is_comm_master)();
  bool (*get_comm_trail_info)(TrailInfo* out);  // false: no checked trail from the partner
  int (*get_comm_stage_winner)();                // the seat the master judged the stage's winner
  u32 (*get_comm_playtime_total)();              // the partner's play time of the game
  // The stage's enemy scene and the scene's connection to the next stage.
  bool (*is_enemy_scn_clear)();
  bool (*is_scene_connect_stable)();
  bool (*is_scene_prepared)();
  // Cut-scenes.
  void (*start_autoscene)(int id);
  int (*check_autoscene)();
  float (*get_autoscene_frame)();
  float (*get_autoscene_max_frame)();
  // A synchronous object set load (the landing's ending set).
  bool (*load_objset)(OBJSET_INDEX set);
  int (*set_autoscene_base_matrix)(const Matrix4f* mat);
  // Radio lines with subtitles: false when the caption task refuses the line.
  bool (*set_voice_caption)(int code);
  bool (*is_caption_active)(int code);
};

// The real calls.
const GameSeqEnv& game_seq_default_env();
const GameSeqEnv& game_seq_env();
// Replaces the table (null restores the real calls).
void set_game_seq_env(const GameSeqEnv* env);
