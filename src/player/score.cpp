#include "player/score.h"

#include "player/player.h"

void init_score(int pid) { get_player(pid)->score_work = Score{}; }
void add_score_continue_num(int pid) { ++get_player(pid)->score_work.continue_num; }
void countup_score_enemies(int pid) {
  Score& s = get_player(pid)->score_work;
  ++s.enemies;
  ++s.enemies_total;
}
int get_score_enemies(int pid) { return int(get_player(pid)->score_work.enemies); }
int get_score_enemies_total(int pid) { return int(get_player(pid)->score_work.enemies_total); }
