// Opt-in counts of every drawn frame for the whole-game benchmark. With
// KZR_PASS_STATS=<file> each frame drawn writes one line at its buffer swap:
// the swap's monotonic time, the main timer, the game thread's CPU time and,
// per render pass, its draw calls, render-target binds and read-backs (from
// the GL call counter the benchmark preloads, -1 without it) and the
// vertices, primitives and fragments it submitted (pipeline statistics
// queries, -1 where the GL has none). Unset, each hook is one test of a flag.
#pragma once

extern bool pass_stats_on;

void pass_stats_begin_pass_on(int id);
void pass_stats_end_pass_on(int id);
void pass_stats_swap_on();
void pass_stats_before_swap_on();

inline void pass_stats_begin_pass(int id) {
  if (pass_stats_on) pass_stats_begin_pass_on(id);
}
inline void pass_stats_end_pass(int id) {
  if (pass_stats_on) pass_stats_end_pass_on(id);
}
// Right before the buffer swap.
inline void pass_stats_before_swap() {
  if (pass_stats_on) pass_stats_before_swap_on();
}
// Right after the buffer swap.
inline void pass_stats_swap() {
  if (pass_stats_on) pass_stats_swap_on();
}
