// Path motion: authored spline paths (position and rotation curves) shared by
// every user from one file, "rom/pmd.bin", and the cursor that plays one.
#pragma once
#include <vector>

#include "core/spline.h"
#include "core/types.h"
#include "core/vecmath.h"

// One path record as it lies in the file (60 bytes, offsets from the file start).
struct PathMotion {
  u32 attr;
  i32 start, end;
  i32 fps;
  float sx, sy, sz;
  float ex, ey, ez;
  float cx, cy, cz;
  u32 fcd;   // six FCDATA records: position x, y, z, rotation x, y, z (degrees)
  u32 name;  // NUL-terminated name
};
static_assert(sizeof(PathMotion) == 60, "file record");

// One checked path of a loaded file: its record, name and six curves.
struct PathMotionView {
  const PathMotion* rec;
  const char* name;
  FCDATA fc[6];
};
// Checks a whole file image and builds its views; false (out cleared) when
// any offset, count or size does not hold.
bool check_path_motion_image(const void* data, size_t size, std::vector<PathMotionView>* out);

// The loaded file. The image keeps its offsets; every path is checked at load
// and reached through the views built there, so no offset is followed later.
class PathMotionManager {
 public:
  bool load();
  void free();
  const PathMotion* get_pmd(int id) const;
  const char* get_name(int id) const;
  // The six curves of path id, or null.
  const FCDATA* get_curves(int id) const;
  int get_num() const { return m_num; }
  int get_count() const { return m_count; }

 private:
  void* m_table = nullptr;  // the file buffer
  std::vector<PathMotionView> m_view;
  i32 m_num = 0;
  i32 m_count = 0;
};
extern PathMotionManager path_motion_manager;

bool load_path_motion();
void free_path_motion();
const char* get_pmd_name(int id);
int get_pmd_num();

// A cursor bound to one path; valid while the table stays loaded.
class PathMotHandle {
 public:
  PathMotHandle() { init(); }
  void init();
  void dest() { init(); }
  bool set(int id);
  bool ctrl(float speed);
  bool calc(Vector3f* pos, Vector3f* rot) const;
  float frame() const { return m_handle ? m_frame : 0.0f; }
  void frame(float f);
  void ratio(float r);
  const PathMotion* data() const { return m_handle; }
  bool is_end() const { return m_handle && m_frame == float(m_handle->end); }
  bool is_valid() const { return m_handle != nullptr; }
  float max_frame() const { return m_handle ? float(m_handle->end) : 0.0f; }
  bool get_vector(Vector3f* v) const;
  bool get_edge(Vector3f* sta, Vector3f* end) const;

 private:
  float clamp(float f) const;
  const PathMotion* m_handle;
  const FCDATA* m_fc;
  float m_frame;
  float m_fps;
};
