// Name/value databases, language selection of layout ids and multibyte text.
//
// A database file ("DBHD" header with a hash table or a dictionary, or a bare
// dictionary) is read whole and validated once; lookups then read it through
// its stored offsets, which stay as they are in the file.
#pragma once
#include <cstddef>

#include "core/types.h"

typedef void* DBPTR;

enum : u32 {
  DB_TYPE_DICTIONARY = 0,
  DB_TYPE_HASH_ADD = 1,
  DB_TYPE_HASH_MUL = 2,
};
constexpr u32 DBHD_MAGIC = 0x44484244;  // "DBHD"
constexpr int DB_DIC_ENTRIES = 80;      // '0'..'~' and the list of every record
constexpr int DB_DIC_ALL = 79;

// File records, as stored.
struct DBHDR {
  u32 magic;
  u32 type;
  u32 num_of_elements;
  u32 database;
  u32 param[4];
};
struct DBKEY {
  u32 keyname;
  i32 value;
};
struct DBIDX {
  i32 num_of_records;
  u32 records;
};
static_assert(sizeof(DBHDR) == 32 && sizeof(DBKEY) == 8 && sizeof(DBIDX) == 8, "file record sizes");

// Null when the file cannot be read or is malformed.
DBPTR prj_init_database(const char* filename);
// The same from bytes in memory (copied).
DBPTR prj_init_database_image(const void* data, size_t size);
int prj_dest_database(DBPTR db);
int prj_get_db_value_from_name(DBPTR db, const char* name, int def);
const char* prj_get_db_name_from_value(DBPTR db, int value);
int prj_get_db_value_from_name_hash(DBPTR db, const char* name, int def);
int prj_get_db_value_from_name_dic(DBPTR db, const char* name, int def);

// Slots a hash lookup probes, in order, for a home slot and n slots; fills
// up to max entries and returns the full count of probes.
int prj_db_hash_probe_order(u32 home, u32 n, u32* out, int max);
// The hash key of a name for types 1 and 2.
u32 prj_db_hash_key(u32 type, const char* name);

int eval_lang_aetname(int id);
int eval_lang_sprname(int id);

namespace prj {

// The printer's character unit: an ASCII byte, or a two-byte EUC-JP
// character with its first byte in bits 0..7 and its second in bits 8..15.
typedef u32 wchar;

int mbtowc(wchar* out, const char* text, size_t n);
size_t mbstowcs(wchar* out, const char* text, size_t n);
bool iswprint(unsigned code);

}  // namespace prj
