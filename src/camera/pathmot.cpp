/*
 * Loads the path motion file once for all its users and plays paths from it. PathMotionManager
 * counts the users: the first load reads and checks the buffer, and the last free releases it
 * together with the views that point into it. A PathMotHandle borrows a record and its curves from
 * those views, so a load must come before set, and a bound cursor must not be used after the last
 * free. ctrl moves the cursor by a number of frames, and calc samples the curves there.
 */
#include "camera/pathmot.h"

#include <algorithm>

#include "core/dataimage.h"
#include "core/prjutil.h"
#include "core/file.h"

PathMotionManager path_motion_manager;

namespace {
constexpr const char* kPmdFile = "rom/pmd.bin";
constexpr float kDegToRad = 0.017453292f;
}  // namespace

// The offset table runs until a 0 entry; each path, its six curves, their keys
// and its name must lie inside the file, or the whole file is refused.
bool check_path_motion_image(const void* data, size_t size, std::vector<PathMotionView>* out) {
  out->clear();
  const prj::DataImage img(data, size);
  for (u64 at = 0;; at += 4) {
    u32 off = 0;
    if (!img.read(at, &off)) {
      prj_tracef("load_path_motion: offset table not ended\n");
      out->clear();
      return false;
    }
    // A table whose first entry is 0 passes as a valid file with no paths.
    if (off == 0) return true;
    PathMotionView v{};
    v.rec = img.at<PathMotion>(off);
    v.name = v.rec ? img.cstr(v.rec->name) : nullptr;
    bool ok = v.rec && v.name && v.rec->fps != 0;  // a rate of 0 would divide by zero
    // Curve records lie 8 bytes apart, so rotation x (k = 3) is read at fcd + 24.
    for (int k = 0; ok && k < 6; ++k) ok = fcdata_from_image(img, u64(v.rec->fcd) + 8u * k, &v.fc[k]);
    if (!ok) {
      prj_tracef("load_path_motion: path %zu refused\n", out->size());
      out->clear();
      return false;
    }
    out->push_back(v);
  }
}

bool PathMotionManager::load() {
  if (m_table) {
    ++m_count;
    return true;
  }
  void* buf = read_file(kPmdFile);
  if (!buf) return false;
  // The size belongs to the last file read, so no other read may come between read_file and this
  // check.
  if (!check_path_motion_image(buf, get_last_file_size(), &m_view)) {
    prj_tracef("load_path_motion: %s refused\n", kPmdFile);
    free_file(buf);
    return false;
  }
  m_table = buf;
  m_num = i32(m_view.size());
  m_count = 1;
  return true;
}

void PathMotionManager::free() {
  // A free without a matching load does nothing, so the count cannot go below zero.
  if (m_count <= 0) return;
  if (--m_count > 0) return;
  free_file(m_table);
  m_table = nullptr;
  m_view.clear();
  m_num = 0;
}

const PathMotion* PathMotionManager::get_pmd(int id) const {
  return (m_table && id >= 0 && id < m_num) ? m_view[size_t(id)].rec : nullptr;
}
const char* PathMotionManager::get_name(int id) const {
  return (m_table && id >= 0 && id < m_num) ? m_view[size_t(id)].name : nullptr;
}
const FCDATA* PathMotionManager::get_curves(int id) const {
  return (m_table && id >= 0 && id < m_num) ? m_view[size_t(id)].fc : nullptr;
}

bool load_path_motion() { return path_motion_manager.load(); }
void free_path_motion() { path_motion_manager.free(); }
const char* get_pmd_name(int id) { return path_motion_manager.get_name(id); }
int get_pmd_num() { return path_motion_manager.get_num(); }

void PathMotHandle::init() {
  m_handle = nullptr;
  m_fc = nullptr;
  m_frame = 0.0f;
  m_fps = 0.0f;
}

bool PathMotHandle::set(int id) {
  const PathMotion* p = path_motion_manager.get_pmd(id);
  // A refused id returns before init, so the cursor keeps its former path and frame.
  if (!p) return false;
  init();
  m_handle = p;
  m_fc = path_motion_manager.get_curves(id);
  // Holds seconds per frame, not frames per second: at a rate of 30, frame 15 is sampled at t =
  // 0.5.
  m_fps = 1.0f / float(p->fps);
  return true;
}

// min(max(f, start), end): the end wins on a path whose frames run backwards.
float PathMotHandle::clamp(float f) const {
  const float s = float(m_handle->start), e = float(m_handle->end);
  return std::min(std::max(f, s), e);
}

bool PathMotHandle::ctrl(float speed) {
  if (!m_handle) return false;
  // At the limit clamp returns the end value itself, which lets is_end compare floats exactly.
  m_frame = clamp(m_frame + speed);
  return true;
}

bool PathMotHandle::calc(Vector3f* pos, Vector3f* rot) const {
  if (!m_handle) return false;
  const float t = m_fps * m_frame;
  if (pos) *pos = Vector3f(calc_fc_spline(&m_fc[0], t), calc_fc_spline(&m_fc[1], t), calc_fc_spline(&m_fc[2], t));
  if (rot)
    *rot = Vector3f(calc_fc_spline(&m_fc[3], t) * kDegToRad, calc_fc_spline(&m_fc[4], t) * kDegToRad,
                    calc_fc_spline(&m_fc[5], t) * kDegToRad);
  return true;
}

void PathMotHandle::frame(float f) {
  if (m_handle) m_frame = clamp(f);
}

void PathMotHandle::ratio(float r) {
  if (!m_handle) return;
  r = std::min(std::max(r, 0.0f), 1.0f);
  // Interpolates without clamp, so it also works on a path that runs backwards: start 100, end 40
  // and r 0.25 give frame 85.
  m_frame = float(m_handle->start) + float(m_handle->end - m_handle->start) * r;
}

bool PathMotHandle::get_vector(Vector3f* v) const {
  if (!m_handle) return false;
  if (v) *v = Vector3f(m_handle->cx, m_handle->cy, m_handle->cz);
  return true;
}

bool PathMotHandle::get_edge(Vector3f* sta, Vector3f* end) const {
  if (!m_handle) return false;
  if (sta) *sta = Vector3f(m_handle->sx, m_handle->sy, m_handle->sz);
  if (end) *end = Vector3f(m_handle->ex, m_handle->ey, m_handle->ez);
  return true;
}
