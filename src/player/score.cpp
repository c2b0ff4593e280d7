#include "player/score.h"

#include "player/player.h"

void init_score(int pid) { get_player(pid)->score_work = Score{}; }
void add_score_continue_num(int pid) { ++get_player(pid)->score_work.continue_num; }
