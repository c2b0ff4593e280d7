// Explosions, impacts and anti-air fields on the effect manager with the
// stage objects of the placeholder data (set 2 loaded), a camera at the
// origin looking down -z, and a recorder in front of the smoke calls.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/exp_int.h"
#include "fixtures/bytes.h"
#include "fixtures/oso_builder.h"
#include "fixtures/relmove_reset.h"
#include "mode/game.h"
#include "stage/oso.h"
#include "stage/oso_data.h"

namespace exptest {

// One parameter set as the smoke system was given it.
struct SetCopy {
  bool has_pos = false, has_vel = false, has_scl = false, has_alpha = false, has_mat = false;
  Vector3f pos, vel;
  Vector2f scl;
  float alpha = 0;
  u32 flag = 0;
};

struct SmokeCall {
  char op;  // 'c' create, 'u' update, 'd' delete, 'i' inertia, 'a' alpha
  EfcSmokeType type;
  EfHd h;
  std::vector<SetCopy> sets;
  Vector3f v;
  float a = 0;
  bool imm = false;
};

struct Recorder {
  std::vector<SmokeCall> calls;
  static Recorder& get() {
    static Recorder r;
    return r;
  }
  static std::vector<SetCopy> copy(const EfcSmokeParam* p, int n) {
    std::vector<SetCopy> out;
    for (int i = 0; i < n; ++i) {
      SetCopy c;
      if (p[i].pos) c.has_pos = true, c.pos = *p[i].pos;
      if (p[i].vel) c.has_vel = true, c.vel = *p[i].vel;
      if (p[i].scl) c.has_scl = true, c.scl = *p[i].scl;
      if (p[i].alpha) c.has_alpha = true, c.alpha = *p[i].alpha;
      c.has_mat = p[i].mat != nullptr;
      c.flag = p[i].flag.w;
      out.push_back(c);
    }
    return out;
  }
  static EfcSmokeType type_of(EfHd h) {
    const Effect* e = efc_get_effect(h);
    return e && e->kind == 7 ? EfcSmokeType(e->param.smoke.type) : EFC_SMOKE_TYPE_MAX;
  }
  static const ExpSmokeCalls* calls_table() {
    static const ExpSmokeCalls t = {
        [](EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p, int n) {
          const EfHd h = efc_smoke_create(type, rel, p, n);
          get().calls.push_back({'c', type, h, copy(p, n), {}, 0, false});
          return h;
        },
        [](EfHd h, const EfcSmokeParam* p, int n) {
          get().calls.push_back({'u', type_of(h), h, copy(p, n), {}, 0, false});
          return efc_smoke_update(h, p, n);
        },
        [](EfHd h, bool imm) {
          get().calls.push_back({'d', type_of(h), h, {}, {}, 0, imm});
          return efc_smoke_delete(h, imm);
        },
        [](EfHd h, const Vector3f* v) {
          get().calls.push_back({'i', type_of(h), h, {}, *v, 0, false});
          return efc_smoke_set_inertia(h, v);
        },
        [](EfHd h, float a) {
          get().calls.push_back({'a', type_of(h), h, {}, {}, a, false});
          efc_smoke_set_alpha(h, a);
        },
        efc_smoke_base_speed_enable,
    };
    return &t;
  }
  // Calls of one operation and type, in order.
  std::vector<SmokeCall> of(char op, EfcSmokeType type) const {
    std::vector<SmokeCall> out;
    for (const SmokeCall& c : calls)
      if (c.op == op && c.type == type) out.push_back(c);
    return out;
  }
  int count(char op, EfcSmokeType type) const { return int(of(op, type).size()); }
};

inline const OsoObjEnv* fake_objects() {
  static const OsoObjEnv e = {
      [](const char*) { return OBJID(0x160000u); },
      [](OBJID, BSphere* out) -> const BSphere* {
        static BSphere s{Vector3f(0, 0, 0), 5};
        if (out) *out = s;
        return &s;
      },
      [](OBJID) {},
      [](OBJID) {},
      [](const OBJID*, int, float) {},
      [](ObjProcFunc, UD32) {},
      [](ObjProcFunc, UD32) {},
      [] {},
  };
  return &e;
}

class ExplosionEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("explosion");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(::mkdir((dir_ + "/rom").c_str(), 0755), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_TRUE(fixtures::write_oso_sets(dir_));
    oso_set_obj_env(fake_objects());
    // The tasks' work comes from the heap, which an earlier fixture may have closed.
    if (!mh_is_active()) init_heap_manager();
    init_file_manager();
    init_system_work();
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    set_base_speed(Vector3f(0, 0, 0));
    set_base_position(Vector3f(0, 0, 0));
    // Effects move with the frame's relative velocities: from a still frame.
    fixtures::clear_base_relmove();
    camera_at(Vector3f(0, 0, 0));
    entry_task_oso(0);
    ASSERT_NE(entry_task_effect(0), nullptr);
    Recorder::get().calls.clear();
    efc_explosion_set_smoke_calls(Recorder::calls_table());
    efc_clear_request_count_explosion();
  }
  void TearDown() override {
    efc_explosion_set_smoke_calls(nullptr);
    set_ratio(1.0f);
    set_base_speed(Vector3f(0, 0, 0));
    dest_task();
    oso_set_obj_env(nullptr);
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // Camera 0 at eye looking down -z; also the switching and secondary camera.
  static void camera_at(const Vector3f& eye) {
    init_camera();
    open_camera(0);
    set_camera(0);
    Vector3f e = eye, rot(0, 0, 0);
    set_camera_normal(&e, &rot);
    enable_switching_camera(0);
    ctrl_camera();
    set_camera(0);
  }
  static void set_ratio(float r) {
    set_global_time_ratio(r);
    ctrl_global_time(nullptr);
  }
  static void passes(int n) {
    for (int i = 0; i < n; ++i) ctrl_task();
  }
  static Effect* rec(EfHd h) { return efc_get_effect(h); }
  static Recorder& smoke() { return Recorder::get(); }

  std::string dir_;
  char cwd_[4096] = {};
};

}  // namespace exptest
