// A fake cabinet for the game sequence's screens: switch bits, the partner's
// status word, the seat, the continue state and what the screens told.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/main.h"
#include "core/system.h"
#include "mode/game_screen.h"

// The state behind the fake hooks. A test sets the inputs, runs a screen, then reads what the
// screen recorded here. By default the belt is fastened, no switch is pressed and the partner's
// status word is empty.
struct FakeScreenCab {
  u32 trg = 0, now = 0;
  bool kalder = false;
  u32 partner = 0;
  bool acceptable = false;
  bool sensor = false, belt = true;
  bool smcp_exit_wait = false;
  std::vector<int> sounds, voices, progress;
  bool link_enable = false;
  int link_enable_calls = 0;
  // -1 until a screen sets them, so that choosing number 0 differs from choosing nothing.
  int machine = -1, color = -1;
  int partner_machine = 0, partner_color = 0;
  bool classic = false;
  bool selected = false, link_mode = false, clear_all = false;
  int seat = 0;
  int own_machine = 0, own_color = 0;
  int cont_result = 0, cont_select = 0, cont_timer = 1200;
  bool credit = false;
  bool suspended = false;

  int count_sound(int code) const { return int(std::count(sounds.begin(), sounds.end(), code)); }
};
// The hooks below capture nothing and reach their state through this object. Being inline, it is
// one and the same object in all sources that include the header.
inline FakeScreenCab fake_cab;

inline GameScreenEnv fake_screen_env() {
  // Starting from the default environment means that a hook not replaced below keeps its normal
  // behaviour.
  GameScreenEnv e = game_screen_default_env();
  e.switch_trg = [] { return fake_cab.trg; };
  e.switch_now = [] { return fake_cab.now; };
  // Only action 5 can be pressed here; other action numbers read as released.
  e.is_switch_action = [](int a) { return a == 5 && fake_cab.kalder; };
  // True when at least one of the asked bits is set, not only when all of them are.
  e.is_comm_stat_others = [](u32 bits) { return (fake_cab.partner & bits) != 0; };
  e.is_comm_game_acceptable = [] { return fake_cab.acceptable; };
  e.is_cabinet_sensor_respond = [](bool) { return fake_cab.sensor; };
  e.is_cabinet_seatbelt_fastened = [] { return fake_cab.belt; };
  e.is_smcp_cabinet_exit_wait = [] { return fake_cab.smcp_exit_wait; };
  e.request_sound = [](int code) {
    fake_cab.sounds.push_back(code);
    return true;
  };
  e.request_sound_voice = [](int code) {
    fake_cab.voices.push_back(code);
    return 1;
  };
  // One fixed length for all voice codes, so the wait for a voice does not depend on which one was
  // requested.
  e.get_sound_voice_length = [](int) { return 30; };
  e.progress_game_sequence = [](int step) {
    fake_cab.progress.push_back(step);
    return true;
  };
  e.set_game_link_enable = [](bool on) {
    fake_cab.link_enable = on;
    ++fake_cab.link_enable_calls;
  };
  // The player number is ignored here and in the color hook: the last call wins, whichever seat it
  // was for.
  e.set_player_machine = [](int, int m) { fake_cab.machine = m; };
  e.set_player_machine_color = [](int, int c) { fake_cab.color = c; };
  e.set_bgm_mode_classic = [] { fake_cab.classic = true; };
  e.is_game_selected = [] { return fake_cab.selected; };
  e.is_game_link_mode = [] { return fake_cab.link_mode; };
  e.get_current_player = [] { return fake_cab.seat; };
  // The seat asked for makes no difference; the answer is the cabinet's own machine.
  e.get_player_machine = [](int) { return fake_cab.own_machine; };
  e.get_player_machine_color = [](int) { return fake_cab.own_color; };
  e.get_partner_machine = [] { return fake_cab.partner_machine; };
  e.get_partner_machine_color = [] { return fake_cab.partner_color; };
  e.get_continue_result = [] { return fake_cab.cont_result; };
  e.get_continue_select = [] { return fake_cab.cont_select; };
  e.get_continue_timer = [] { return fake_cab.cont_timer; };
  e.suspend_player_continue = [](bool on) { fake_cab.suspended = on; };
  e.is_credit_enough = [] { return fake_cab.credit; };
  e.is_game_clear_all = [] { return fake_cab.clear_all; };
  e.with_resources = false;
  return e;
}

// A test with the fake cabinet installed (over a fixture of its own, Base).
template <class Base = ::testing::Test>
class FakeScreenTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    init_application(0, nullptr);
    init_system_work();
    // The cabinet outlives each test, so without this reset the sounds and switch bits of the
    // previous test would carry over.
    fake_cab = FakeScreenCab{};
    env_ = fake_screen_env();
    set_game_screen_env(&env_);
  }
  // Undoes SetUp in reverse: the fake environment is withdrawn while the base fixture is still up
  // and before env_ is destroyed.
  void TearDown() override {
    set_game_screen_env(nullptr);
    Base::TearDown();
  }
  GameScreenEnv env_;
};
using FakeScreenTest = FakeScreenTestOn<>;
