// Name databases: validation, then lookups both ways through a valid one.
// The first input byte picks a value to look up; names are cut from the rest.
#include <string>

#include "core/memheap.h"
#include "core/namedb.h"
#include "fuzz_image_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!mh_is_active()) init_heap_manager();
  DBPTR db = prj_init_database_image(data, size);
  if (!db) return 0;
  const std::string tail(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  for (size_t cut = 0; cut <= tail.size(); cut += 6) {
    const std::string name = tail.substr(0, cut);
    prj_get_db_value_from_name(db, name.c_str(), -1);
    prj_get_db_value_from_name_hash(db, name.c_str(), -1);
    prj_get_db_value_from_name_dic(db, name.c_str(), -1);
  }
  for (int v : {0, 1, -1, size ? int(data[0]) : 2, 0x10000 | (size ? data[size - 1] : 0)})
    prj_get_db_name_from_value(db, v);
  prj_dest_database(db);
  return 0;
}
