/*
 * Plays radio lines from fixed tables, one table for the take-off and others picked by stage id.
 * Each frame the controller runs the take-off script while its step is 1 to 4, otherwise the
 * current stage's script. A step plays when its condition holds, and the position is kept in the
 * observer's record, so the steps run strictly in table order. The code of the last line played is
 * shared by both scripts, as the steps that follow a line wait on it.
 */
#include "mode/obs_script.h"

#include "core/random.h"
#include "mode/game_env.h"
#include "player/player_query.h"
#include "sound/stream.h"

namespace {

enum Cond : u8 { NOW, AFTER, DIST };
struct ScriptStep {
  Cond cond;
  float dist;
  // Unused places are null, which is where line_count stops.
  const char* line[4];  // one line, or two or four to pick from at random
};
// An empty entry has a null step and count 0, so run leaves it alone.
struct Script {
  const ScriptStep* step;
  int count;
};

#define STEPS(name, ...) const ScriptStep name[] = {__VA_ARGS__};
STEPS(s00, {DIST, 300, {"U002032", "U002033", "U003075", "U003076"}}, {DIST, 680, {"S003002"}},
      {AFTER, 0, {"S00C002"}})
STEPS(s01, {DIST, 80, {"S012000", "S013000"}}, {AFTER, 0, {"S01C000"}}, {DIST, 1000, {"S013001"}},
      {AFTER, 0, {"S01C001"}})
STEPS(s02, {DIST, 1000, {"S022000"}}, {DIST, 6000, {"U013039"}}, {DIST, 8400, {"U01C008", "U013048"}})
STEPS(s03, {DIST, 90, {"S033000"}}, {AFTER, 0, {"S03C001"}}, {AFTER, 0, {"S033001"}},
      {DIST, 220, {"U002041", "U002042", "U003084", "U003085"}}, {DIST, 700, {"S032000"}})
STEPS(s04, {DIST, 90, {"S033000"}}, {AFTER, 0, {"S04C000"}}, {AFTER, 0, {"S033001"}},
      {DIST, 460, {"U002040", "U003083"}}, {DIST, 2000, {"S043000"}})
STEPS(s05, {DIST, 90, {"S053000"}}, {DIST, 490, {"U002038", "U002039", "U003081", "U003082"}},
      {DIST, 1700, {"S05C002"}})
STEPS(s07, {DIST, 800, {"S07C001"}}, {AFTER, 0, {"S072000"}}, {DIST, 9000, {"S073000"}})
STEPS(s08, {DIST, 90, {"S083000"}}, {DIST, 400, {"U002031"}}, {DIST, 800, {"S082000"}},
      {DIST, 1800, {"U002043", "U003086"}})
STEPS(s09, {NOW, 0, {"S113000"}}, {AFTER, 0, {"S093000"}}, {AFTER, 0, {"S09C000"}}, {AFTER, 0, {"S092000"}},
      {DIST, 8400, {"U01C007"}}, {DIST, 12800, {"S092001"}}, {AFTER, 0, {"S09C001"}})
STEPS(s10, {DIST, 100, {"U002036", "U002037", "U003079", "U003080"}}, {DIST, 780, {"S123000"}},
      {AFTER, 0, {"S10C000"}})
STEPS(s11, {DIST, 50, {"S112000"}}, {DIST, 1360, {"U012004"}}, {DIST, 1780, {"U012001"}})
STEPS(s12, {NOW, 0, {"S123000"}}, {AFTER, 0, {"S053000"}}, {AFTER, 0, {"S12C000"}}, {DIST, 2650, {"U013003"}},
      {DIST, 7490, {"U01C008", "U013048"}})
STEPS(s13, {DIST, 90, {"S133000"}}, {AFTER, 0, {"S00C002"}}, {DIST, 924, {"S132000"}},
      {DIST, 1300, {"S14C000"}}, {DIST, 1500, {"S05C002"}})
STEPS(s14, {DIST, 90, {"S143000"}}, {AFTER, 0, {"S00C002"}}, {DIST, 700, {"S14C000"}},
      {DIST, 1300, {"S05C002"}})
STEPS(s15, {DIST, 90, {"S152000"}}, {AFTER, 0, {"S153000"}}, {AFTER, 0, {"S15C002"}})
STEPS(s16, {NOW, 0, {"S162000"}}, {DIST, 2000, {"S193000"}}, {AFTER, 0, {"S192002"}})
STEPS(s17, {DIST, 7000, {"M063000"}}, {DIST, 11000, {"U002028"}}, {DIST, 14500, {"M052001"}})
STEPS(s19, {NOW, 0, {"S192000", "S192001"}}, {DIST, 2000, {"S193000"}}, {AFTER, 0, {"S192002"}})
STEPS(s22, {NOW, 0, {"S222000", "S223000"}})
STEPS(take_off, {NOW, 0, {"S00C000"}}, {AFTER, 0, {"S00C001"}}, {AFTER, 0, {"S002000"}},
      {AFTER, 0, {"S003000"}})
#undef STEPS

#define S(a) {a, int(sizeof a / sizeof a[0])}
const Script stage_script[STAGE_ID_MAX] = {
    S(s00), S(s01), S(s02), S(s03), S(s04), S(s05), S(s07), S(s07), S(s08), S(s09), S(s10), S(s11), S(s12),
    S(s13), S(s14), S(s15), S(s16), S(s17), {}, S(s19), {}, {}, S(s22),
};
// Its four steps match the range 1 to 4 tested in ctrl_obs_caption; the two have to change
// together.
const Script take_off_script = S(take_off);
#undef S

int line_count(const ScriptStep& s) {
  int n = 0;
  while (n < 4 && s.line[n]) ++n;
  return n;
}

// Requests one line (a random one of several); a refused line leaves -1.
void play(Observer* w, const ScriptStep& s) {
  const int n = line_count(s);
  // The random number is drawn only for a step with several lines, so single lines leave the
  // random sequence as it is.
  const char* name = s.line[n > 1 ? prj_calib_rand(0, n - 1) : 0];
  const int code = get_voice_code(name);
  w->caption_code = game_seq_env().set_voice_caption(code) ? code : -1;
}

// AFTER also holds when the last line was refused, so a refusal cannot stall the script. DIST
// looks at distance alone and may replace a line still running.
bool ready(const Observer* w, const ScriptStep& s) {
  switch (s.cond) {
    case AFTER:
      return w->caption_code == -1 || !game_seq_env().is_caption_active(w->caption_code);
    case DIST:
      return get_player_proceed() >= s.dist;
    default:
      return true;
  }
}

// Runs the steps whose conditions hold, in the same frame one after another.
void run(Observer* w, const Script& sc, i32* step) {
  // An AFTER step normally ends the loop, because play has just stored the line it must wait for.
  while (*step >= 0 && *step < sc.count && ready(w, sc.step[*step])) {
    play(w, sc.step[*step]);
    ++*step;
  }
}

}  // namespace

void ctrl_obs_caption(Observer* w) {
  if (w->caption_step_start >= 1 && w->caption_step_start <= 4) {
    // The stored value is the step number plus 1, leaving 0 for not started; 5 means done. After
    // the first line it becomes 2.
    i32 step = w->caption_step_start - 1;
    run(w, take_off_script, &step);
    w->caption_step_start = step >= take_off_script.count ? 5 : step + 1;
    return;
  }
  // The stage's lines may start while the game start banner is still up, but not during cut-scenes
  // or the landing.
  if (w->stat != OBS_PLAYING && w->stat != OBS_GAME_START) return;
  const int id = w->stage_id;
  if (id < 0 || id >= STAGE_ID_MAX) return;
  run(w, stage_script[id], &w->caption_step);
}

int get_obs_script_steps(int stage_id) {
  return stage_id >= 0 && stage_id < STAGE_ID_MAX ? stage_script[stage_id].count : 0;
}
