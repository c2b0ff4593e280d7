#include "mode/game_env.h"

#include "cabinet/network.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "scene/autoscene.h"
#include "stage/scene.h"

namespace {

bool own_stat(u32 bits) { return (get_comm_link_state()->stat & bits) != 0; }

// The services below are not built yet; each answers what a cabinet without
// them would: a fixed seat, no partner game to join, no cut-scene to start,
// no caption accepted, no ranking entry.
bool no() { return false; }
void none() {}
int no_stage() { return -1; }
int zero() { return 0; }
bool master() { return true; }
void no_timing(int) {}
bool no_trail(TrailInfo*) { return false; }
void no_scene(int) {}
bool no_caption(int) { return false; }

const GameSeqEnv kDefaultEnv = {
    start_game_warning, start_entry_wait, entry_task_playmode_select, entry_task_machine_select,
    start_show_game_loading, endup_show_game_loading, start_show_game_waiting, endup_show_game_waiting,
    is_show_game_waiting, start_show_continue, endup_show_continue, start_show_gameover, endup_show_gameover,
    start_ending, entry_task_name_entry, start_ranking, start_show_password,
    no,    // check_score_ranking
    none,  // update_score_ranking
    open_game_tasks,
    no,    // is_cabinet_available
    is_network_enable, is_link_available, is_comm_game,
    no,  // is_comm_game_acceptable
    set_comm_stat, clr_comm_stat, own_stat, is_comm_stat_others,
    no_stage, get_comm_stage_id, no_stage,
    no_timing, zero, zero, master, no_trail,
    is_enemy_scn_clear, is_scene_connect_stable, is_scene_prepared,
    no_scene, check_autoscene,
    no_caption, no_caption,
};
const GameSeqEnv* env = &kDefaultEnv;

}  // namespace

const GameSeqEnv& game_seq_default_env() { return kDefaultEnv; }
const GameSeqEnv& game_seq_env() { return *env; }
void set_game_seq_env(const GameSeqEnv* e) { env = e ? e : &kDefaultEnv; }
