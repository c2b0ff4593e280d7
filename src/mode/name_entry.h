// Name entry (task id 49): a ring of 57 characters (the 55 name characters,
// delete and end) turned with the stick, up to three characters entered with
// the gun or missile button in 20 seconds; the name goes to the player's
// score record. A linked cabinet waits for its partner's entry.
#pragma once
#include "core/types.h"
#include "render/aet.h"

enum { NE_STATE_INTRO, NE_STATE_ENTRY, NE_STATE_DECIDED, NE_STATE_FINISHED };
enum { NE_BLOCK_NUM = 13 };

struct NameEntryWork {
  i32 state;
  i32 timer, counter, decide_count;
  i32 index;  // characters entered 0..3, 4 done
  char name[4];
  AetBlock aetblk[NE_BLOCK_NUM];
  i32 ring_index, ring_index_req;
  float ring_move_ratio;
  i32 ring_move_direction;  // -1: the index increases, 1: it decreases
  float ring_move_speed;
  bool is_ring_move_force;
  bool is_waiting;
  i32 playmode;
  i32 rank_pos, rank_point, rank_downed;
  i32 honor_num;
  i8 honor[8];
  bool decide_finished;
  bool count_ended;
  bool wait_shown;
};

// What the entry reads and tells; tests put fakes here (two cabinets).
struct NameEntryEnv {
  u32 (*switch_now)();  // port 0 held bits
  u32 (*switch_trg)();  // port 0 pressed bits
  bool (*is_comm_game)();
  bool (*is_comm_stat_others)(u32 bits);
  void (*set_comm_stat)(u32 bits);
  void (*set_player_name)(int pid, const char* name);
  bool (*request_sound)(int code);
  bool (*progress_game_sequence)(int step);
  bool (*is_team_waiting)();  // the team's row still waits for the partner's entry
};
const NameEntryEnv& name_entry_default_env();
void set_name_entry_env(const NameEntryEnv* env);  // null restores the real calls

void entry_task_name_entry();
NameEntryWork* get_name_entry_work();  // null while closed

// One entry outside the task (tests run two side by side).
void init_name_entry_work(NameEntryWork* w);
void ctrl_name_entry_work(NameEntryWork* w);
void disp_name_entry_work(NameEntryWork* w);
void dest_name_entry_work(NameEntryWork* w);

bool check_ng_word(const char* text);
// Replaces the forbidden words (null restores the built-in table).
void set_ng_word_table(const char* const* words, int count);
int get_ring_move_direction(int current, int target);
extern const char ring_tbl[57];
