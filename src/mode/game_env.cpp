/*
 * Binds the game sequence's table of calls to the real functions and holds the pointer to the
 * table in use. Callers reach each service through game_seq_env, so one call to set_game_seq_env
 * redirects them all.
 */
#include "mode/game_env.h"

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "mode/ending.h"
#include "mode/game_screen.h"
#include "mode/name_entry.h"
#include "mode/ranking.h"
#include "player/score.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "stage/scene.h"

namespace {

// A function pointer applies no argument conversions or defaults, so these wrappers have exactly
// the types the table declares.
void set_timing(int frames) { set_comm_timing(frames); }
int timing() { return get_comm_timing(); }
void start_scene(int id) { start_autoscene(id); }
bool load_set(OBJSET_INDEX set) { return load_objset(set); }

// Filled by position: the order must match the members of GameSeqEnv. Swapping two entries of the
// same type, such as start_show_continue and endup_show_continue, still compiles but calls the
// wrong one.
const GameSeqEnv kDefaultEnv = {
    start_game_warning, start_entry_wait, entry_task_playmode_select, entry_task_machine_select,
    start_show_game_loading, endup_show_game_loading, start_show_game_waiting, endup_show_game_waiting,
    is_show_game_waiting, start_show_continue, endup_show_continue, start_show_gameover, endup_show_gameover,
    start_ending, entry_task_name_entry, start_ranking, start_show_password,
    check_score_ranking, update_score_ranking,
    open_game_tasks,
    is_cabinet_available, set_cabinet_check_mode, clr_cabinet_check_mode, smcp_cabinet_exit_game,
    is_network_enable, set_network_auto_connect, is_link_available, is_comm_game,
    is_comm_game_acceptable,
    set_comm_stat, clr_comm_stat, is_comm_stat, is_comm_stat_others,
    get_comm_stage, get_comm_stage_id, get_comm_stage_id_next,
    set_timing, timing, get_comm_route, is_comm_master, get_comm_trail_info,
    get_comm_stage_winner, get_comm_playtime_total,
    is_enemy_scn_clear, is_scene_connect_stable, is_scene_prepared,
    start_scene, check_autoscene, get_autoscene_frame, get_autoscene_max_frame,
    load_set, set_autoscene_base_matrix,
    set_voice_caption, is_caption_active,
};
const GameSeqEnv* env = &kDefaultEnv;

}  // namespace

const GameSeqEnv& game_seq_default_env() { return kDefaultEnv; }
const GameSeqEnv& game_seq_env() { return *env; }
// Keeps the pointer, not a copy, so the caller's table must outlive its use. Null selects the
// default, which keeps env valid to dereference.
void set_game_seq_env(const GameSeqEnv* e) { env = e ? e : &kDefaultEnv; }
