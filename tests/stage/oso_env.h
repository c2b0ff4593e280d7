// A data root for stage object tests: set files written by the builder under
// rom/, the working directory moved there, the scheduler with the global time
// and the stage object task, and a stand-in object database whose names,
// spheres and queued draws the test controls.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/oso_builder.h"
#include "mode/game.h"
#include "stage/oso.h"
#include "stage/oso_work.h"

// What the stand-in object services saw.
struct OsoDraw {
  char kind;  // 'p' put, 'i' immediate, 'm' morphing
  OBJID obj;
  int num;
  bool pre, post;  // callbacks attached to this draw
  UD32 arg;
};

struct OsoFakeObjects {
  std::map<std::string, OBJID> ids;
  std::map<OBJID, BSphere> spheres;
  std::vector<OsoDraw> draws;
  bool pending_pre = false, pending_post = false;
  UD32 pending_arg = 0;
  static OsoFakeObjects& get() {
    static OsoFakeObjects f;
    return f;
  }
  void queue(char kind, OBJID obj, int num) {
    draws.push_back({kind, obj, num, pending_pre, pending_post, pending_arg});
    pending_pre = pending_post = false;
  }
  static const OsoObjEnv* env() {
    static const OsoObjEnv e = {
        [](const char* n) {
          auto it = get().ids.find(n);
          return it == get().ids.end() ? OBJ_NULL : it->second;
        },
        [](OBJID id, BSphere* out) -> const BSphere* {
          auto it = get().spheres.find(id);
          if (it == get().spheres.end()) return nullptr;
          if (out) *out = it->second;
          return &it->second;
        },
        [](OBJID id) { get().queue('p', id, 1); },
        [](OBJID id) { get().queue('i', id, 1); },
        [](const OBJID* list, int num, float) { get().queue('m', list[0], num); },
        [](ObjProcFunc, UD32 arg) { get().pending_pre = true, get().pending_arg = arg; },
        [](ObjProcFunc, UD32) { get().pending_post = true; },
        [] {},
    };
    return &e;
  }
};

class OsoEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("oso");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(::mkdir((dir_ + "/rom").c_str(), 0755), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    OsoFakeObjects& f = OsoFakeObjects::get();
    f = OsoFakeObjects();
    f.ids = {{"box", 0x160000u}, {"part", 0x160001u}, {"slab", 0x160002u}};
    f.spheres = {{0x160000u, {Vector3f(0, 0, 0), 1}}, {0x160001u, {Vector3f(0, 0, 0), 0.5f}}};
    oso_set_obj_env(OsoFakeObjects::env());
    init_file_manager();
    init_system_work();
    init_pause();
    init_task(nullptr, nullptr);
    entry_task_global_time(0);
  }
  void TearDown() override {
    dest_task();
    oso_set_obj_env(nullptr);
    if (!old_cwd_.empty()) (void)chdir(old_cwd_.c_str());
    const std::string rom = dir_ + "/rom/";
    (void)std::remove((rom + "oso_common.bin").c_str());
    (void)std::remove((rom + "oso_view.bin").c_str());
    (void)::rmdir((dir_ + "/rom").c_str());
    (void)::rmdir(dir_.c_str());
  }
  void write_common(const std::vector<fixtures::OsoRecordSpec>& r) {
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/oso_common.bin", fixtures::build_oso_set(r)));
  }
  void write_common(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/oso_common.bin", bytes));
  }
  // The task opened on stage 0 (which loads the common set).
  void open_task() {
    get_game_mode_work()->stage_id = 0;
    entry_task_oso(0);
    ASSERT_NE(oso_work(), nullptr);
  }
  static OSONAME common(int index) { return (2u << 24) | (u32(index) << 16); }
  static Oso* find(OSOID id) { return oso_find(id); }
  // One control pass of every task (the global time steps by 1).
  static void run(int frames = 1) {
    for (int i = 0; i < frames; ++i) ctrl_task();
  }

  std::string dir_, old_cwd_;
};

namespace oso_spec {

inline fixtures::OsoModelSpec model(const std::string& name, std::vector<fixtures::OsoModelSpec> children = {}) {
  fixtures::OsoModelSpec m;
  m.name = name;
  m.children = std::move(children);
  return m;
}

inline fixtures::OsoRecordSpec record(std::vector<fixtures::OsoModelSpec> before,
                                      std::vector<fixtures::OsoModelSpec> dyn = {},
                                      std::vector<fixtures::OsoModelSpec> after = {}) {
  fixtures::OsoRecordSpec r;
  r.src[1].top = std::move(before);
  r.src[0].top = std::move(dyn);
  r.src[2].top = std::move(after);
  return r;
}

}  // namespace oso_spec
