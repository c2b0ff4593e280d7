#include "stage/oso_table.h"

namespace {
constexpr int OSO_SET_MAX = 3;
// A set's rows by kind index, with their count so an index past them is refused.
struct OsoRows {
  const OsoTbl* rows;
  int count;
};
// Sets 0, 1 (view) and 2 (common); no kind has a behaviour row yet.
const OsoRows st_osotable[OSO_SET_MAX] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
}  // namespace

const OsoTbl* osotGetTable(OSONAME name) {
  const u32 set = name >> 24;
  if (set != 1 && set != 2) return nullptr;
  const OsoRows& t = st_osotable[set];
  const int index = int((name >> 16) & 0xff);
  if (!t.rows || index >= t.count) return nullptr;
  return &t.rows[index];
}
