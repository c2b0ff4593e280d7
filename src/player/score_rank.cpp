// The ranking position, the ranking update and the honour titles at the end
// of a game.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cabinet/network.h"
#include "io/backup.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "player/sync_ranking.h"

namespace {

int seat(int pid) { return pid == -1 ? get_current_player() : std::clamp(pid, 0, 1); }
// No task check here, unlike the adders: the end of the game reads and writes records after the
// score task may have closed.
Score& rec(int pid) { return *get_player_score(seat(pid)); }
u32 tens(u32 v) { return v - v % 10; }

// Modes 1 and 2 share the team table.
RankingScore* table_of(Ranking& r, int mode) { return mode == 0 ? r.score : r.score_team; }

u8 machine_of(int pid) {
  // Machine in the low four bits, colour in the high four: machine 3 with colour 2 packs to 0x23.
  return u8((get_player_machine(pid) & 0xF) | (get_player_machine_color(pid) & 0xF) << 4);
}
void put_name(RankingScore& row, int slot, int pid) {
  std::strncpy(row.name[slot], get_player_name(pid), 7);
  // strncpy adds no terminator when the name fills all seven characters, so it is set by hand.
  row.name[slot][7] = 0;
  row.machine[slot] = machine_of(pid);
}

// The stages of the trail passed so far with the excellent and success marks.
void trail_marks(int* excellent, int* success) {
  TrailInfo t{};
  get_obs_trail_info(&t);
  *excellent = *success = 0;
  // Clamped before use as an index, so a count beyond the table cannot read past the stage array.
  const int past = std::clamp(int(t.past), 0, int(TRAIL_STAGE_MAX));
  for (int i = 0; i < past; ++i) {
    if (t.stage[i].stat & 0x40) ++*excellent;
    if (t.stage[i].stat & 0x20) ++*success;
  }
}

// Sets the first flag of a stepped group whose threshold v reaches.
void steps_ge(bool* f, u32 v, const int (&id)[3], const u32 (&at)[3]) {
  // Thresholds must run from highest to lowest, as the first one reached ends the search: 650 hits
  // against {800, 600, 400} sets the second title alone.
  for (int k = 0; k < 3; ++k)
    if (v >= at[k]) {
      f[id[k]] = true;
      return;
    }
}
void trail_titles(bool* f, const int (&id)[3]) {
  int ex = 0, su = 0;
  trail_marks(&ex, &su);
  // The three cases exclude each other. Two excellent stages with three successes give the second
  // title; with only one success they give none.
  if (ex >= 6)
    f[id[0]] = true;
  else if (ex >= 1 && su >= 3)
    f[id[1]] = true;
  else if (ex == 0 && su >= 3)
    f[id[2]] = true;
}
void playtime_titles(bool* f, i32 rank, const int (&id)[4]) {
  // Ranks 3 and 4 earn no title.
  const i32 ranks[4] = {0, 1, 2, 5};
  for (int k = 0; k < 4; ++k)
    if (rank == ranks[k]) f[id[k]] = true;
}

void solo_flags(bool* f, const Score& s) {
  steps_ge(f, s.total_hits, {0, 1, 2}, {800, 600, 400});
  steps_ge(f, s.combo_max, {3, 4, 5}, {100, 80, 60});
  playtime_titles(f, s.playtime_rank, {6, 7, 8, 11});
  f[9] = s.continue_num >= 10;
  f[10] = s.useless_blt >= 300;
  f[12] = s.kdx_use == 0;
  // The chain gives at most one title: a game without a loss takes 13, and the number of continues
  // counts only once a plane was lost.
  if (s.lost_pln == 0)
    f[13] = true;
  else if (s.continue_num == 0)
    f[20] = true;
  else if (s.continue_num == 1)
    f[26] = true;
  steps_ge(f, s.roll_hits, {14, 21, 27}, {100, 50, 30});
  if (s.useless_blt == 0)
    f[15] = true;
  else if (s.useless_blt <= 5)
    f[22] = true;
  else if (s.useless_blt <= 19)
    f[28] = true;
  steps_ge(f, s.vulcan_hits, {16, 23, 29}, {50, 30, 20});
  steps_ge(f, s.kdx_hits, {17, 24, 30}, {300, 200, 50});
  trail_titles(f, {18, 25, 31});
  f[19] = s.fld_hits == 0;
}

u32 diff(u32 a, u32 b) { return a > b ? a - b : b - a; }

// Mode 1 reads this seat alone; mode 2 the sum of both or a test on both.
void team_flags(bool* f, int mode, const Score& a, const Score& b) {
  const bool two = mode == 2;
  auto sum = [&](u32 Score::*m) { return two ? a.*m + b.*m : a.*m; };
  steps_ge(f, sum(&Score::total_hits), {32, 33, 34}, {800, 600, 400});
  // The lower of the two bests is used, so both seats have to reach the step: 45 and 15 earn the
  // title for 10, not the one for 40.
  if (two) steps_ge(f, std::min(a.combo_max, b.combo_max), {35, 36, 37}, {40, 20, 10});
  playtime_titles(f, a.playtime_rank, {38, 39, 40, 44});
  if (!two) f[41] = a.comm_game_num == 0;
  steps_ge(f, sum(&Score::roll_hits), {47, 58, 66}, {100, 50, 30});
  steps_ge(f, sum(&Score::vulcan_hits), {51, 62, 70}, {60, 40, 20});
  steps_ge(f, sum(&Score::kdx_hits), {52, 63, 71}, {300, 200, 100});
  trail_titles(f, {53, 64, 72});
  // What follows compares the two seats, so a game counting one seat, or one that meets either
  // join test, stops with the titles above.
  if (!two || is_game_link_joined() || is_game_link_join()) return;

  const u32 blt = a.useless_blt + b.useless_blt;
  if (blt < 5)
    f[48] = true;
  else if (blt < 13)
    f[59] = true;
  else if (blt <= 39)
    f[67] = true;
  // The seat that continued more decides for the pair.
  const u32 cont = std::max(a.continue_num, b.continue_num);
  if (cont == 0)
    f[46] = true;
  else if (cont < 2)
    f[57] = true;
  else if (cont < 3)
    f[65] = true;
  f[54] = a.fld_hits + b.fld_hits == 0;
  f[42] = a.continue_num >= 7 && b.continue_num >= 7;
  f[43] = a.useless_blt >= 300 && b.useless_blt >= 300;
  f[45] = a.kdx_use + b.kdx_use == 0;
  const u32 hit_diff = diff(a.total_hits, b.total_hits);
  // An even match needs 500 hits between the two, so that a pair with few hits does not earn it
  // merely by being close.
  if (a.total_hits + b.total_hits >= 500) {
    if (hit_diff < 11)
      f[49] = true;
    else if (hit_diff < 21)
      f[60] = true;
    else if (hit_diff <= 50)
      f[68] = true;
  }
  f[55] = diff(a.stgclear_win, b.stgclear_win) < 3;
  f[56] = a.stgclear_win == 0 || b.stgclear_win == 0;
  steps_ge(f, hit_diff, {50, 61, 69}, {500, 300, 200});
}

// Three grouped slots, then one slot per set flag, five slots in all.
void fill_slots(Score& s, const bool* f, int first) {
  int n = 0;
  for (int i = first; i < SCORE_HONOR_FLAGS && n < 5; ++i) {
    const int k = i - first;
    if (f[i]) s.honor[n] = i8(i);
    if (k >= 9 || k == 2 || k == 5 || k == 8) {
      if (k >= 9 && !f[i]) continue;
      ++n;
    }
  }
  s.honor_num = 0;
  for (int i = 0; i < 5; ++i)
    if (s.honor[i] >= 0) ++s.honor_num;
}

}  // namespace

int check_score_ranking_position(int pid) {
  const int me = seat(pid);
  Score& s = rec(me);
  Ranking r{};
  get_backup_ranking(&r);
  u32 points = 0, hits = 0;
  int priority = me, mode = 0;
  if (!is_game_link_mode()) {
    points = tens(s.points);
    hits = s.total_hits;
  } else {
    int counted = 0, uncounted = -1;
    u32 best = 0;
    for (int i = 0; i < 2; ++i) {
      // Linked but not teamed, the other seat adds nothing to the row and gets a placeholder name
      // below, because a team row still prints two names.
      if (!is_current_player(i) && !is_game_team_partner()) {
        uncounted = i;
        continue;
      }
      const Score& o = rec(i);
      points += tens(o.points);
      hits += o.total_hits;
      // A tie goes to seat 0, which is looked at first; with no points on either side the asking
      // seat keeps the priority.
      if (o.points > best) {
        best = o.points;
        priority = i;
      }
      ++counted;
    }
    mode = counted == 1 ? 1 : 2;
    if (mode == 1 && uncounted >= 0) {
      set_player_machine(uncounted, 0);
      set_player_machine_color(uncounted, 2);
      set_player_name(uncounted, "???");
    }
  }
  const RankingScore* t = table_of(r, mode);
  int pos = -1;
  // Takes the first row that is strictly beaten, so an equal score ranks below the one already
  // there, and a score of 0 does not rank.
  for (int i = 0; i < 20 && pos < 0; ++i)
    if (t[i].points < points) pos = i;
  s.ranking_mode = mode;
  s.ranking_priority = priority;
  s.ranking_points = points;
  s.ranking_position = pos;
  s.ranking_hits = hits;
  return pos;
}

bool check_score_ranking() {
  const int pos = check_score_ranking_position(-1);
  // Must follow the position check, which stores the ranking_mode that selects the solo or team
  // titles.
  if (pos >= 0) calc_score_honor(-1);
  return pos >= 0;
}

void update_score_ranking() {
  // Linked, the team's row is judged again from what both cabinets hold now
  // (the partner's final name and points), so both write the same row.
  if (is_game_link_mode()) check_score_ranking();
  // In a solo game the stored result is used as it stands, so check_score_ranking has to have run
  // before.
  const Score& s = rec(-1);
  const int pos = s.ranking_position;
  if (pos < 0 || pos > 19) return;
  Ranking r{};
  get_backup_ranking(&r);
  RankingScore row{};
  // The seat with priority supplies the first name and machine, and the other seat fills the
  // second slot of a team row.
  const int first = std::clamp(int(s.ranking_priority), 0, 1);
  put_name(row, 0, first);
  if (s.ranking_mode == 0) {
    row.state = 1;
  } else {
    put_name(row, 1, 1 - first);
    row.state = 2;
  }
  row.points = s.ranking_points;
  row.downed = s.ranking_hits;
  row.honor_num = s.honor_num;
  std::fill(row.honor, row.honor + 8, i8(-1));
  std::copy(s.honor, s.honor + 5, row.honor);
  row.time = 0;
  // The insertion works on a local copy of the whole ranking, which reaches the backup with the
  // call after it.
  insert_ranking_score(table_of(r, s.ranking_mode), pos, &row);
  set_backup_ranking(&r);
  if (s.ranking_mode == 1) notify_ranking_updated();
}

void calc_score_honor(int pid) {
  const int me = seat(pid);
  Score& s = rec(me);
  bool f[SCORE_HONOR_FLAGS] = {};
  // Empties titles left by an earlier call; linked games judge twice, and fill_slots writes only
  // the slots it has a flag for.
  std::fill(s.honor, s.honor + 8, i8(-1));
  if (s.ranking_mode == 0) {
    solo_flags(f, s);
    fill_slots(s, f, 0);
  } else {
    team_flags(f, s.ranking_mode, s, rec((me + 1) % 2));
    fill_slots(s, f, 32);
  }
}
