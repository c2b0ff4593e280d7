/*
 * Runs one name entry from its intro to the request for the game's next step, inside a task or
 * called directly. Each frame the controller advances a counter, turns switch bits into a ring
 * target, moves the ring towards it, then lets the state and the animation blocks follow. The step
 * from decided to finished is taken by a leaving animation, so the blocks must be advanced for the
 * entry to end. Progress lives in the work record, which must start zeroed, while switches, link
 * status and effect sounds go through a replaceable function table.
 */
#include "mode/name_entry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cabinet/network.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/namedb.h"
#include "core/screen.h"
#include "core/system.h"
#include "core/task.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/rank_sprites.h"
#include "mode/ranking.h"
#include "mode/result.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "render/aetctrl.h"
#include "render/sprite.h"
#include "sound/sound.h"

using namespace rank_spr;

// Slots 0 to 54 hold what can go into a name, and 55 and 56 hold the control codes 8 and 10. The
// bounds 56 in wrap and 57 in the ring drawing depend on this length.
const char ring_tbl[57] = {'A', 'B', 'C', 'D',  'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
                           'P', 'Q', 'R', 'S',  'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3',
                           '4', '5', '6', '7',  '8', '9', '!', '%', '&', '+', '-', '_', '.', ',', '/',
                           '=', '?', '@', '\\', ':', '[', ']', '#', '*', ' ', 8,   10};

namespace {

u32 now_bits() {
  const SwData* s = get_switch(0);
  return s ? s->now : 0;
}
u32 trg_bits() {
  const SwData* s = get_switch(0);
  return s ? s->trg : 0;
}

// The initialisers are positional, so their order has to match the fields of NameEntryEnv.
const NameEntryEnv kDefaultEnv = {
    now_bits,        trg_bits,      is_comm_game,           is_comm_stat_others, set_comm_stat,
    set_player_name, request_sound, progress_game_sequence, is_game_team_waiting};
// Only the pointer is kept, so a replacement table must outlive its use.
const NameEntryEnv* env_ = &kDefaultEnv;
const NameEntryEnv& env() { return *env_; }

// Placeholder forbidden words: the real table comes with the markets' list.
const char* const kNgWords[24] = {"NG0", "NG1", "NG2", "NG3", "NG4", "NG5", "NG6", "NG7",
                                  "NG8", "NG9", "NGA", "NGB", "NGC", "NGD", "NGE", "NGF",
                                  "NGG", "NGH", "NGJ", "NGK", "NGL", "NGM", "NGN", "NGP"};
const char* const* ng_words = kNgWords;
int ng_count = 24;

const char str_name_empty[] = "???";
const char str_name_replace[] = "---";

// Row 0 spaces the letters 143 apart inside the entry frames; row 1, used once the name is
// decided, closes them up to 100 around the same middle.
constexpr float name_pos_x_tbl[2][3] = {{122, 265, 408}, {165, 265, 365}};
// One value for each of the 11 visible ring places; place 5 is the selected character.
constexpr float ring_alpha_tbl[11] = {0.5f, 0.75f, 0.9f, 1, 1, 1, 1, 1, 0.9f, 0.75f, 0.5f};
constexpr float ring_interval = 50;

constexpr int kSceneEntry = 0x60000, kSceneNumber = 0x60001;
constexpr int kSprsetRanking = 8, kAetsetRanking = 6;
constexpr float kPrio = 3.0f;
constexpr float kSpeedStart = 0.025f;
// How long a decided entry waits for the team's partner: its whole entry
// (20 s and the screen's animations) and a link that comes back.
constexpr int kTeamWaitFrames = 30 * 60;

// The values index aetblk, so there must be NE_BLOCK_NUM of them. The three Waku entries stay
// adjacent because ctrl_slot_frames adds the slot number to kWakuLeft.
enum Block {
  kSky,
  kBase,
  kMode,
  kCursor,
  kWait,
  kRank,
  kWakuLeft,
  kWakuMiddle,
  kWakuRight,
  kFlea,
  kMenu,
  kCount,
  kWhite
};
// Block steps: 0 shown, 1 leaving, 2 left.

int wrap(int i) { return i < 0 ? 56 : i > 56 ? 0 : i; }

// Starts the closing animation once. Looping goes off so that the animation can finish, which left
// waits for.
void leave_block(AetBlock& b) {
  if (!b.flag || b.step) return;
  b.aeth.marker("end_s", "end_e");
  b.aeth.set_loop(false);
  b.step = 1;
}

// Polling this is what moves a block from step 1 to step 2, so it is also called where the answer
// is not needed.
bool left(AetBlock& b) {
  if (b.step == 1 && b.aeth.is_finished()) b.step = 2;
  return b.step == 2;
}

int scene_entry() { return eval_lang_aetname(kSceneEntry); }

// A change of direction drops the speed back to its start value; ring_move_ratio is kept.
void turn_to(NameEntryWork* w, int target, int direction, bool force) {
  w->ring_index_req = target;
  if (direction != w->ring_move_direction) w->ring_move_speed = kSpeedStart;
  w->ring_move_direction = direction;
  w->is_ring_move_force = force;
}

// A new target is taken from held bits only while the ring rests on the last one. The buttons are
// read in the same call, but a forced turn shuts them out.
void entry_input(NameEntryWork* w) {
  const u32 now = env().switch_now();
  if (w->ring_index == w->ring_index_req) {
    const int dir_before = w->ring_move_direction;
    if (now & 0x100000) {
      turn_to(w, kRingDelete, get_ring_move_direction(w->ring_index, kRingDelete), true);
    } else if (now & (0x80 | 0x40)) {
      const bool down = (now & 0x80) != 0;
      // With three characters in, the stick can ask only for delete or end. Otherwise it moves one
      // slot: 0x80 from slot 0 asks for wrap(-1), which is 56.
      if (w->index == 3)
        turn_to(w, down ? kRingDelete : kRingEnd, down ? 1 : -1, false);
      else
        turn_to(w, wrap(w->ring_index + (down ? -1 : 1)), down ? 1 : -1, false);
    }
    if (!(now & (0x80 | 0x40)) || w->ring_move_direction != dir_before) w->ring_move_speed = kSpeedStart;
  }
  if (w->is_ring_move_force) return;
  const u32 trg = env().switch_trg();
  if (trg & 0x300) {
    const int c = w->ring_index;
    if (c == kRingDelete) {
      // Here index is the number of characters, so the last one sits at index - 1, and zeroing it
      // shortens the string as well.
      if (w->index > 0 && w->index <= 3) {
        w->name[--w->index] = 0;
        env().request_sound(0x1008A);
      }
    } else if (c == kRingEnd) {
      w->index = 4;
    } else if (w->index < 3) {
      // The character comes from ring_index, the slot last reached, even if the ring is already
      // moving on. The third one sends the ring to end by force.
      w->name[w->index++] = ring_tbl[c];
      env().request_sound(0x1008B);
      if (w->index == 3) turn_to(w, kRingEnd, get_ring_move_direction(w->ring_index, kRingEnd), true);
    }
  }
  // This bit ends the entry with whatever has been entered; ctrl_states sees index 4 later in the
  // same frame.
  if (trg & 0x1) w->index = 4;
}

void ring_motion(NameEntryWork* w) {
  if (w->ring_index_req == w->ring_index) return;
  // A forced turn takes three frames a slot from rest. A normal one gains 1/300 a frame from 0.025
  // up to at most 0.2, so the first slot takes 18 frames: 17 add up to 0.935, 18 to 1.02.
  w->ring_move_speed =
      w->is_ring_move_force ? 1.0f / 3.0f : std::min(w->ring_move_speed + 1.0f / 300.0f, 0.2f);
  w->ring_move_ratio += w->ring_move_speed;
  if (w->ring_move_ratio >= 1.0f) {
    w->ring_move_ratio = 0;
    w->ring_index = wrap(w->ring_index + (w->ring_move_direction < 0 ? 1 : -1));
    env().request_sound(0x10089);
  }
  if (w->ring_index == w->ring_index_req) {
    w->is_ring_move_force = false;
    w->ring_move_speed = kSpeedStart;
  }
}

// Both the end of input and the end of time come here. An empty name gets its substitute before
// the word check, so what is checked is what would be stored. Each copy of 4 bytes includes the
// terminator.
void decide(NameEntryWork* w) {
  w->index = 4;
  w->timer = 0;
  w->state = NE_STATE_DECIDED;
  // The team wait and the ring's fade-out are both measured from this frame.
  w->decide_count = w->counter;
  if (!w->name[0]) std::memcpy(w->name, str_name_empty, 4);
  if (check_ng_word(w->name)) {
    std::memcpy(w->name, str_name_replace, 4);
    env().request_sound(0x10011);
  } else {
    env().request_sound(0x1008C);
  }
  env().set_player_name(-1, w->name);
  leave_block(w->aetblk[kCount]);
  leave_block(w->aetblk[kCursor]);
  leave_block(w->aetblk[kBase]);
}

void ctrl_states(NameEntryWork* w) {
  if (w->state == NE_STATE_INTRO && w->counter > 120) w->state = NE_STATE_ENTRY;
  if (w->state != NE_STATE_ENTRY) return;
  const int before = w->timer;
  w->timer = std::max(0, w->timer - 1);
  // Sounds when the timer drops to 179, 119 and 59, the frames where the whole second changes.
  // Reaching 0 makes no sound here because the decision has its own.
  if (before / 60 != w->timer / 60 && w->timer / 60 <= 2 && w->timer > 0) env().request_sound(0x1000F);
  if (w->index == 4 || before <= 1) decide(w);
}

// Shows the frame of the slot being filled. Deleting from slot 1 back to slot 0 removes the middle
// frame at once, and a left frame still leaving is destroyed so that it can be set up anew. After
// the decision index is 4, so the frames shown leave.
void ctrl_slot_frames(NameEntryWork* w) {
  for (int j = 0; j < 3; ++j) {
    AetBlock& b = w->aetblk[kWakuLeft + j];
    const bool current = w->index == j && (j != 0 || w->counter >= 90) && w->state <= NE_STATE_ENTRY;
    if (b.flag && (w->index < j || (current && b.step))) dest_screen_block(b);
    if (current && !b.flag)
      set_screen_block(b, scene_entry(),
                       j == 0   ? "waku_left"
                       : j == 1 ? "waku_middle"
                                : "waku_right",
                       true, true, kPrio);
    if (!current && b.flag && w->index > j) leave_block(b);
  }
}

void ctrl_blocks(NameEntryWork* w) {
  AetBlock* b = w->aetblk;
  // The controller raises the counter before this runs, so 1 is its first frame.
  if (w->counter == 1) {
    set_screen_block(b[kCount], scene_entry(), "count", false, true, kPrio);
    set_screen_block(b[kWhite], scene_entry(), "white", true, true, kPrio);
    set_screen_block(b[kCursor], scene_entry(), "carsol", true, true, kPrio);
    set_screen_block(b[kBase], scene_entry(), "base", true, false, kPrio);
  }
  // The countdown's exit marks the entry as done for the linked partner. count_ended makes it
  // happen once, since left stays true from then on.
  if (left(b[kCount]) && !w->count_ended) {
    w->count_ended = true;
    w->decide_finished = true;
    env().set_comm_stat(0x400);
  }
  // The white block leaves only after the countdown has gone and no partner is awaited; its end is
  // what finishes the entry.
  if (w->state == NE_STATE_DECIDED && !w->is_waiting && w->count_ended) leave_block(b[kWhite]);
  if (left(b[kWhite]) && w->state == NE_STATE_DECIDED) w->state = NE_STATE_FINISHED;
  ctrl_slot_frames(w);
  // Positions outside 0 to 19 have no layer in rank_layer and show no rank.
  if (w->counter >= 100 && !b[kRank].flag && w->rank_pos >= 0 && w->rank_pos < 20) {
    set_screen_block(b[kRank], kSceneNumber, rank_layer[w->rank_pos], true, true, kPrio);
    // Its place is the raster's, as the score's below it.
    Vector3f at = calc_raster_frame_point(Vector3f(473, -23, 1));
    b[kRank].aeth.set_trans(at);
  }
  if (w->state == NE_STATE_DECIDED && w->is_waiting && w->count_ended && !w->wait_shown) {
    set_screen_block(b[kWait], scene_entry(), "wait", true, true, kPrio);
    w->wait_shown = true;
  }
  // Called for their effect on step alone.
  left(b[kCursor]);
  left(b[kBase]);
  for (int i = 0; i < NE_BLOCK_NUM; ++i) b[i].aeth.ctrl();
}

// The task's memory is raw, so the record is constructed in place and value-initialised. task_dest
// runs the destructor by hand and leaves the memory to the task system.
void task_init(void* p) { init_name_entry_work(new (p) NameEntryWork{}); }
void task_ctrl(void* p) {
  auto* w = static_cast<NameEntryWork*>(p);
  ctrl_name_entry_work(w);
  if (w->state == NE_STATE_FINISHED) close_task_myself();
}
void task_disp(void* p) { disp_name_entry_work(static_cast<NameEntryWork*>(p)); }
void task_dest(void* p) {
  auto* w = static_cast<NameEntryWork*>(p);
  dest_name_entry_work(w);
  w->~NameEntryWork();
}

}  // namespace

const NameEntryEnv& name_entry_default_env() { return kDefaultEnv; }
void set_name_entry_env(const NameEntryEnv* e) { env_ = e ? e : &kDefaultEnv; }

void entry_task_name_entry() {
  THD t = open_task(TID_NAME_ENTRY, int(sizeof(NameEntryWork)), TASK_PRIO_06);
  set_task_func(t, task_init, task_ctrl, task_dest, task_disp);
}

// Null is returned while initialisation is pending too, because the record has not been
// constructed by then.
NameEntryWork* get_name_entry_work() {
  const task_t* t = get_task_entry(find_task_tid(TID_NAME_ENTRY));
  if (!t || (t->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<NameEntryWork*>(t->work);
}

// The state, counter, index and name are not set here: the caller hands over a zeroed record,
// which means intro, frame 0 and an empty name.
void init_name_entry_work(NameEntryWork* w) {
  w->timer = sec2frm(20.0f);
  w->ring_index = w->ring_index_req = 0;
  w->ring_move_speed = kSpeedStart;
  w->ring_move_direction = -1;
  w->playmode = get_score_ranking_mode(-1) != 0 ? 1 : 0;
  w->rank_point = get_score_ranking_points(-1);
  w->rank_pos = get_score_ranking_position(-1);
  w->rank_downed = get_score_ranking_hits(-1);
  // Slots left at -1 are skipped when the emblems are drawn.
  std::fill(w->honor, w->honor + 8, i8(-1));
  w->honor_num = get_score_honor(-1, w->honor);
  log_tracef(1, "name entry: seat %d points %d downs %d rank %d plate %s honours %d frame %u\n",
             get_current_player(), w->rank_point, w->rank_downed, w->rank_pos + 1,
             w->playmode ? "team" : "single", w->honor_num, get_main_timer());
  // Both sets are released in dest_name_entry_work, so the two calls have to stay paired.
  load_sprset(kSprsetRanking);
  load_aetset(kAetsetRanking);
  AetBlock* b = w->aetblk;
  set_screen_block(b[kSky], scene_entry(), "sky", true, true, kPrio);
  set_screen_block(b[kFlea], scene_entry(), "flea", true, true, kPrio);
  set_screen_block(b[kMenu], scene_entry(), "menu", true, true, kPrio);
  set_screen_block(b[kMode], scene_entry(), w->playmode ? "team" : "single", true, true, kPrio);
  request_sound_voice(0x55014351);
}

// The order matters: input sets the target before the ring moves, and the state is settled before
// waiting is judged, so a decision is seen by ctrl_blocks in its own frame.
void ctrl_name_entry_work(NameEntryWork* w) {
  ++w->counter;
  if (w->state == NE_STATE_ENTRY) entry_input(w);
  ring_motion(w);
  const int before = w->state;
  ctrl_states(w);
  // Decided, the entry also holds for a partner of the team that has not
  // reached its own entry yet or whose link is down, for a while at most.
  const bool team = w->state == NE_STATE_DECIDED && w->counter - w->decide_count < kTeamWaitFrames &&
                    env().is_team_waiting && env().is_team_waiting();
  // A linked partner showing 0x200 is waited for until this entry is done and the partner shows
  // 0x400 as well. The frame limit applies to the team part alone. Before the decision the value
  // has no effect.
  w->is_waiting = team || (env().is_comm_game() && env().is_comm_stat_others(0x200) &&
                           !(w->index == 4 && env().is_comm_stat_others(0x400)));
  ctrl_blocks(w);
  // Only the frame that reaches the finished state asks for the next step.
  if (w->state == NE_STATE_FINISHED && before != NE_STATE_FINISHED)
    env().progress_game_sequence(GAME_MODE_NAME_ENTRY);
}

void disp_name_entry_work(NameEntryWork* w) {
  AetBlock* b = w->aetblk;
  // Letters and ring fade in over ten frames: 0 at count 110, 0.5 at 115, full from 120.
  const float fade = w->counter < 110 ? 0.0f : std::min(1.0f, float(w->counter - 110) * 0.1f);
  b[kSky].aeth.disp();
  b[kBase].aeth.disp();
  b[kMode].aeth.disp();
  const int row = w->state >= NE_STATE_DECIDED ? 1 : 0;
  for (int k = 0; k < 3 && w->name[k]; ++k)
    result_put_sprite(spr_name(font_index(w->name[k])), name_pos_x_tbl[row][k], 196, kPrio, fade);
  float whole = fade;
  // The wait notice fades the ring out over the 20 frames after the decision, for example to 0.75
  // five frames on.
  if (b[kWait].flag) whole = std::clamp(1.0f - float(w->counter - w->decide_count) / 20.0f, 0.0f, fade);
  for (int k = 0; k < 11; ++k) {
    // Places left of slot 0 wrap to the end: with ring_index 2, place 0 gives -3 and so slot 54.
    int p = w->ring_index - 5 + k;
    p = p < 0 ? p + 57 : p > 56 ? p - 57 : p;
    // The selected place is at 47 + 5 * 50 = 297. Direction 1 slides the ring right as the index
    // falls, and a full ratio equals one interval, so the picture does not jump when the index
    // changes.
    const float x =
        47 + ring_interval * float(k) + float(w->ring_move_direction) * ring_interval * w->ring_move_ratio;
    result_put_sprite(spr_ring(p), x, 328, kPrio, std::min(std::max(ring_alpha_tbl[k], 0.0f), whole));
  }
  result_put_num(info02_num, u32(std::max(0, w->rank_point)), "%07d", 431, 71, 19, false, kPrio);
  result_put_num(info02_num, u32(std::max(0, w->rank_downed)), "%d", 545, 100, 19, true, kPrio);
  // Stored honour numbers index the emblem table: one outside it draws nothing.
  for (int i = 0; i < 5; ++i) {
    const int h = w->honor[i];
    if (h < 0 || h >= kHonorNum) continue;
    // A gap of 4 follows the third emblem, so the fourth is at 437 + 78 + 4 = 519.
    result_put_sprite(spr_kun(h), 437 + 26.0f * float(i) + (i > 2 ? 4.0f : 0.0f), 134, kPrio);
  }
  for (Block k : {kRank, kCursor, kWait, kWakuLeft, kWakuMiddle, kWakuRight, kMenu, kCount, kWhite})
    b[k].aeth.disp();
}

void dest_name_entry_work(NameEntryWork* w) {
  for (AetBlock& b : w->aetblk) dest_screen_block(b);
  free_sprset(kSprsetRanking);
  free_aetset(kAetsetRanking);
}

// Compares the first three characters, less spaces and underscores, with whole words: NG0 matches
// the built-in list, while _NG shrinks to NG and does not. The comparison is case-sensitive.
bool check_ng_word(const char* text) {
  if (!text) return false;
  char key[4] = {};
  int n = 0;
  for (int k = 0; k < 3 && text[k]; ++k)
    if (text[k] != ' ' && text[k] != '_') key[n++] = text[k];
  for (int i = 0; i < ng_count; ++i)
    if (ng_words[i] && std::strcmp(ng_words[i], key) == 0) return true;
  return false;
}

// The table is kept by pointer and must stay alive. A negative count becomes 0, which forbids
// nothing, and null entries are skipped.
void set_ng_word_table(const char* const* words, int count) {
  ng_words = words ? words : kNgWords;
  ng_count = words ? std::max(0, count) : 24;
}

// Weighs the distance d against 56 - d. From 5 to 50, 45 is more than 11, so it answers 1 and the
// ring falls through 0; from 50 to 5 it answers -1 and rises through 56.
int get_ring_move_direction(int current, int target) {
  if (target >= current) {
    const int d = target - current;
    return d >= 56 - d ? 1 : -1;
  }
  const int d = current - target;
  return 56 - d >= d ? 1 : -1;
}
