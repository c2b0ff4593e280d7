/*
 * Runs scene records against a shared fake world instead of a real cabinet. SetUp saves the scene
 * table, resets the world and the hook log, and opens the record on cabinet 0; a test then places
 * images in table rows and steps the record. TearDown closes the record before it puts the saved
 * table back, so the test's rows are still there during the close.
 */
#include "as_harness.h"

#include <cstring>

#include "core/pause.h"
#include "enemy/bullet.h"

namespace astest {

FakeWorld world;
HookLog hooks;

namespace {

template <int N>
bool start_pressed() {
  return world.cab[N].start;
}
template <int N>
u32 get_skip() {
  // Reads the word of the opposite cabinet, so what set_skip<1> stores is what get_skip<0>
  // returns.
  return world.cab[1 - N].skip_word;
}
template <int N>
void set_skip(u32 w) {
  world.cab[N].skip_word = w;
}
template <int N>
void play(int) {
  ++world.cab[N].sounds;
}
int game_mode() { return 7; }
bool no_mask(int) { return false; }
bool linked() { return world.linked; }
bool single() { return false; }
bool set_timing(int frames) {
  // The moment is absolute on the clock both cabinets share: at now 10 with frames 5 the target is
  // 15, and three passes later get_timing gives 2. It goes negative once the target has passed.
  world.target = world.now + frames;
  return true;
}
i32 get_timing() { return world.target - world.now; }
void shot(const BltArgs* args) { world.shots.push_back(*args); }

const AsEnv kEnv[2] = {
    {start_pressed<0>, game_mode, no_mask, linked, single, get_skip<0>, set_skip<0>, set_timing, get_timing,
     play<0>, shot},
    {start_pressed<1>, game_mode, no_mask, linked, single, get_skip<1>, set_skip<1>, set_timing, get_timing,
     play<1>, shot},
};

void h_init(ASHD h) {
  ++hooks.init;
  hooks.last = h;
}
void h_ctrl(ASHD h) {
  ++hooks.ctrl;
  hooks.last = h;
}
void h_disp(ASHD) { ++hooks.disp; }
void h_dest(ASHD) { ++hooks.dest; }
void h_xcmd(ASHD, AsTrackRef, const SEQHEAD* s) { hooks.codes.push_back(s->command); }

}  // namespace

const AsEnv* cabinet_env(int n) { return &kEnv[n]; }

void install_hooks(int id) { as_func_table[id] = AsFuncSet{h_init, h_ctrl, h_disp, h_dest, h_xcmd}; }

void SceneTest::SetUp() {
  std::memcpy(saved_, autoscene_data_table, sizeof saved_);
  world = FakeWorld{};
  hooks = HookLog{};
  init_global_time(nullptr);
  // Scenes of the tests run without the game's own hooks unless a test installs them.
  for (AsFuncSet& f : as_func_table) f = AsFuncSet{};
  as_open_record(&rec, cabinet_env(0));
}

void SceneTest::TearDown() {
  as_close_record(&rec);
  std::memcpy(autoscene_data_table, saved_, sizeof saved_);
  reset_as_func_table();
  init_global_time(nullptr);
}

void SceneTest::place_image(int id, std::vector<u8> image, i16 attr, int next) {
  // The bytes are stored before their address is taken. Map entries stay where they are when other
  // ids are added, so earlier rows keep valid pointers.
  images_[id] = std::move(image);
  mem_[id] = AsdMemImage{images_[id].data(), images_[id].size()};
  autoscene_data_table[id] = ASDTBL{ASDTBL_MEMORY, attr, &mem_[id], nullptr, next};
}

void SceneTest::place(int id, const fixtures::AsSceneSpec& s, i16 attr, int next) {
  place_image(id, fixtures::build_autoscene(s), attr, next);
}

fixtures::AsSceneSpec plain_scene(int end, std::vector<fixtures::AsCommand> cmds, uint32_t flags) {
  fixtures::AsSceneSpec s;
  s.end = end;
  s.flags = flags;
  fixtures::AsTrackSpec t;
  t.kind = ASD_TRK_NULL;
  t.seq = std::move(cmds);
  t.has_seq = true;
  s.tracks.push_back(t);
  return s;
}

}  // namespace astest
