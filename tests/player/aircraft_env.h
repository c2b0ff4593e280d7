// Shared set-up of the aircraft tests: a working directory whose object
// name database holds every model name of the aircraft tables (ids as the
// placeholder sets number them), a camera at the origin looking along -z,
// and a recorder of what the part walk hands to the object queue.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"
#include "fixtures/view_setup.h"
#include "player/aircraft.h"
#include "player/aircraft_data.h"
#include "player/aircraft_parts.h"
#include "render/objset.h"

namespace actest {

// One draw taken from the part walk. Fields that the kind does not carry are set to 1, so a plain
// put reads as alpha 1, weight 1 and one model.
struct Put {
  enum Kind { kPut, kTrnsl, kMorph } kind;
  OBJID id;
  float alpha, weight;
  int num;
  Matrix4f m;
};
// The static inside is one list for the whole binary and outlives a test, which is why SetUp
// clears it.
inline std::vector<Put>& puts() {
  static std::vector<Put> p;
  return p;
}
inline void rec_put(OBJID id, const Matrix4f& m) { puts().push_back({Put::kPut, id, 1, 1, 1, m}); }
inline void rec_trnsl(OBJID id, float a, const Matrix4f& m) {
  puts().push_back({Put::kTrnsl, id, a, 1, 1, m});
}
// Keeps only the first id, with num telling how many models the morph had. ids[0] is read without
// a check, so num must be at least 1.
inline void rec_morph(const OBJID* ids, int num, float w, const Matrix4f& m) {
  puts().push_back({Put::kMorph, ids[0], 1, w, num, m});
}
inline const AcDrawHook kRecorder = {rec_put, rec_trnsl, rec_morph};

// Object names and their ids as aircraft_objsets() numbers them.
inline std::vector<fixtures::DbEntry> model_entries(const std::string& skip = "") {
  std::vector<AcModelName> names;
  get_ac_model_names(&names);
  std::map<int, int> next;
  std::vector<fixtures::DbEntry> out;
  for (const AcModelName& n : names) {
    // Counted before the name is compared, so a skipped name leaves a gap instead of moving the
    // ids after it: with the second of three names in a set skipped, the others keep index 0 and
    // 2.
    const int index = next[n.set]++;
    if (n.name != skip) out.push_back({n.name, int32_t(make_objid(n.set, index))});
  }
  return out;
}

class AircraftEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    if (!getcwd(cwd_, sizeof cwd_)) cwd_[0] = 0;
    root_ = fixtures::make_temp_dir("aircraft");
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/rom").c_str()), 0);
    ASSERT_TRUE(fixtures::write_namedb(root_ + "/rom/objdb.bin", model_entries(skip_name()),
                                       fixtures::DbForm::kDictionary));
    // From here on relative paths such as rom/ lead into the test's own folder. The database is
    // written first, so it is in place when the object set starts and the ids are resolved.
    ASSERT_EQ(chdir(root_.c_str()), 0);
    init_objset();
    resolve_ac_objids();
    fixtures::setup_camera_at_origin(0.5f, 5000.0f);
    set_ac_draw_hook(&kRecorder);
    puts().clear();
    depth_ = prj_get_matrix_stack_count();
  }
  void TearDown() override {
    // Aircraft go first, while the hook and the object set they were used with still stand.
    for (AcHd h : made_) destroy_aircraft(h);
    set_ac_draw_hook(nullptr);
    dest_objset();
    resolve_ac_objids();
    if (cwd_[0] && chdir(cwd_) != 0) std::perror("chdir");
    if (!root_.empty()) std::system(("rm -rf " + root_).c_str());
  }
  virtual std::string skip_name() const { return ""; }

  // Takes the attributes before colour and pose, unlike create_aircraft(). Handles that are not
  // null are kept for TearDown to destroy.
  AcHd make(ACID acid, u32 attr = 0, i32 col = 0, ACPTN pose = ACPTN_FLIGHT, i32 id = 0) {
    AcHd h = create_aircraft(acid, col, pose, attr, id);
    if (h) made_.push_back(h);
    return h;
  }
  static std::vector<OBJID> ids_of(const AcParts* p) {
    std::vector<OBJID> v;
    for (; p && p->name; ++p) v.push_back(p->id);
    return v;
  }
  static std::vector<OBJID> put_ids() {
    std::vector<OBJID> v;
    for (const Put& p : puts()) v.push_back(p.id);
    return v;
  }

  std::string root_;
  char cwd_[4096] = {};
  std::vector<AcHd> made_;
  int depth_ = 0;
};

}  // namespace actest
