/*
 * Moves a cursor over the movies and plays the chosen one through a movie task entered at init.
 * The cursor (index) and the movie last started (req) are kept apart, so browsing doesn't disturb
 * playback. On exit the movie is stopped before the child tasks are closed.
 */
#include "debug/dbg_movtest.h"

#include "core/debug.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/switch.h"
#include "sound/movie.h"

namespace {

void init_movtest(void* p) {
  MovieTest* w = static_cast<MovieTest*>(p);
  *w = MovieTest{};
  w->disp_info = true;
  entry_task_movie();
}

void ctrl_movtest(void* p) {
  MovieTest* w = static_cast<MovieTest*>(p);
  if (check_dbg_test_exit(true)) return;
  // Both key pairs move the cursor by one; nothing plays until SW_GUN is pressed.
  if (dbg_rep(SW_LEFT | SW_UP)) w->index = movtest_step_index(w->index, -1);
  if (dbg_rep(SW_RIGHT | SW_DOWN)) w->index = movtest_step_index(w->index, 1);
  if (dbg_trg(SW_MISSILE)) quit_movie();
  if (dbg_trg(SW_PUSH4)) pause_movie(-1);
  if (dbg_trg(SW_DEV_F2)) w->disp_info = !w->disp_info;
  if (dbg_trg(SW_GUN)) {
    start_movie(w->index);
    w->req = w->index;
  }
}

void dest_movtest(void*) {
  quit_movie();
  close_task_child(get_task_current());
  end_dbg_test();
}

void disp_movtest(void* p) {
  const MovieTest* w = static_cast<const MovieTest*>(p);
  if (!w->disp_info) return;
  db_locate(5, 5);
  db_printf("[ MOVIE TEST ]\n");
  db_printf("\n");
  db_printf("SELECT: %d/%d\n", w->index + 1, MOVTEST_MOVIES);
  db_printf("\n");
  // The name follows req, not the cursor, and req is 0 until a first movie is started.
  const char* name = get_movie_name(w->req);
  db_printf("ID    : %d (%s)\n", w->req, name ? name : "");
  db_printf("TIME  : %.2f\n", double(get_movie_play_time()));
}

}  // namespace

void start_movtest() {
  start_dbg_test<MovieTest>(fourcc("MOVT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_movtest, ctrl_movtest,
                            dest_movtest, disp_movtest);
}

// Held at the ends without wrapping: from index 2 a step forward stays at 2, shown as 3/3.
int movtest_step_index(int index, int d) { return dbg_step_clamp(index, d, 0, MOVTEST_MOVIES - 1); }
