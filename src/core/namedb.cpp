/*
 * Looks up values by name and names by value in a database loaded from a file or from memory. Both
 * loaders pass a buffer to adopt, which checks the offsets once through validate; the lookups then
 * read the records in place until prj_dest_database frees them. A database is either a hash table
 * searched by probing or a dictionary indexed by the first character. The rest swaps ids by
 * language and converts multibyte text to wide characters.
 */
#include "core/namedb.h"

#include <cctype>
#include <cstring>
#include <new>

#include "core/dataimage.h"
#include "core/file.h"
#include "core/main.h"
#include "core/memheap.h"

namespace {

// A loaded database: the file's bytes and where its table lies.
struct NameDb {
  // Owned by the database from adopt on and released in prj_dest_database.
  u8* data;
  size_t size;
  prj::DataImage img;
  bool hashed;
  u32 type;
  u32 table;   // offset of the hash slots or of the 80 dictionary entries
  u32 nslots;  // hash slots
};

NameDb* as_db(DBPTR p) { return static_cast<NameDb*>(p); }

// Every non-zero name offset of count records at off must be a terminated
// string inside the file.
bool keys_valid(const prj::DataImage& img, u32 off, u64 count) {
  const DBKEY* keys = img.array<DBKEY>(off, count);
  if (!keys) return false;
  for (u64 i = 0; i < count; ++i)
    if (keys[i].keyname && !img.cstr(keys[i].keyname)) return false;
  return true;
}

// Sets the layout fields and checks each record the lookups may reach. Data without the magic
// number is a dictionary starting at offset 0; with it, the header gives the table offset, and a
// type other than the two hash types also means a dictionary.
bool validate(NameDb* db) {
  const prj::DataImage& img = db->img;
  u32 magic = 0;
  if (img.read(0, &magic) && magic == DBHD_MAGIC) {
    const DBHDR* h = img.at<DBHDR>(0);
    if (!h) return false;
    db->type = h->type;
    db->table = h->database;
    if (h->type == DB_TYPE_HASH_ADD || h->type == DB_TYPE_HASH_MUL) {
      db->hashed = true;
      db->nslots = h->param[0];
      return keys_valid(img, db->table, db->nslots);
    }
  } else {
    db->type = DB_TYPE_DICTIONARY;
    db->table = 0;
  }
  db->hashed = false;
  const DBIDX* idx = img.array<DBIDX>(db->table, DB_DIC_ENTRIES);
  if (!idx) return false;
  for (int i = 0; i < DB_DIC_ENTRIES; ++i) {
    // A negative count would turn into a huge one in the cast below: -1 becomes 4294967295.
    if (idx[i].num_of_records < 0) return false;
    if (idx[i].records && !keys_valid(img, idx[i].records, u32(idx[i].num_of_records))) return false;
  }
  return true;
}

const DBKEY* hash_slots(const NameDb* db) { return db->img.array<DBKEY>(db->table, db->nslots); }

// The records of dictionary entry i (count 0 when it has none).
const DBKEY* dic_records(const NameDb* db, int i, int* count) {
  *count = 0;
  const DBIDX* idx = db->img.array<DBIDX>(db->table, DB_DIC_ENTRIES);
  if (!idx || i < 0 || i >= DB_DIC_ENTRIES || !idx[i].records) return nullptr;
  *count = idx[i].num_of_records;
  return db->img.array<DBKEY>(idx[i].records, u32(*count));
}

const char* key_name(const NameDb* db, const DBKEY& k) {
  return k.keyname ? db->img.cstr(k.keyname) : nullptr;
}

// Quadratic probes while k < n / 2, then linear steps after the last square.
template <class F>
void for_each_probe(u32 home, u32 n, F fn) {
  // An empty table has no slot to visit, and the modulo below would divide by zero.
  if (n == 0) return;
  u64 s0 = home % n;
  if (!fn(u32(s0))) return;
  u64 q = 0;
  for (u64 k = 1; k < n / 2; ++k) {
    q = k * k;
    if (!fn(u32((s0 + q) % n))) return;
  }
  // The squares can miss slots or repeat them, but n steps in a row reach every slot. For home 10
  // and n 8 the order is 2, 3, 6, 3, then 4, 5, 6, 7, 0, 1, 2, 3.
  for (u64 a = 1; a <= n; ++a)
    if (!fn(u32((s0 + q + a) % n))) return;
}

}  // namespace

// Hashes the bytes as unsigned values: "AB" gives 65 + 66 = 131 when adding, and 65 * 31 + 66 =
// 2081 otherwise. The 24-bit mask at each step keeps the product within 32 bits.
u32 prj_db_hash_key(u32 type, const char* name) {
  u32 h = 0;
  if (!name) return 0;
  for (const u8* p = reinterpret_cast<const u8*>(name); *p; ++p) {
    if (type == DB_TYPE_HASH_ADD)
      h += *p;
    else
      h = (h * 31 + *p) & 0xFFFFFF;
  }
  return h;
}

// Returns the full number of probes, repeats included, even if out is null or max is smaller. A
// first call without out therefore tells the size needed.
int prj_db_hash_probe_order(u32 home, u32 n, u32* out, int max) {
  int count = 0;
  for_each_probe(home, n, [&](u32 s) {
    if (out && count < max) out[count] = s;
    ++count;
    return true;
  });
  return count;
}

namespace {
// Takes over a buffer of the heap manager's (freed with mhFree).
DBPTR adopt(u8* data, size_t size) {
  if (!data) return nullptr;
  // Sizes beyond 32 bits are refused because the offsets in the data are 32-bit.
  NameDb* db = size && size <= 0xFFFFFFFFu ? new (std::nothrow) NameDb() : nullptr;
  if (!db) {
    mhFree(data);
    return nullptr;
  }
  db->data = data;
  db->size = size;
  db->img = prj::DataImage(data, size);
  if (!validate(db)) {
    // Frees both the buffer and the NameDb, so a caller of adopt must not touch data after a
    // failure.
    prj_dest_database(db);
    return nullptr;
  }
  return db;
}
}  // namespace

// Works on a private copy, so the caller keeps its own buffer and may free it straight away.
DBPTR prj_init_database_image(const void* data, size_t size) {
  if (!data || size == 0 || size > 0xFFFFFFFFu) return nullptr;
  u8* copy = static_cast<u8*>(mhMalloc(size, fourcc("FILE"), MH_GRP_DEFAULT));
  if (!copy) return nullptr;
  std::memcpy(copy, data, size);
  return adopt(copy, size);
}

DBPTR prj_init_database(const char* filename) {
  if (!filename) return nullptr;
  u8* data = static_cast<u8*>(read_file(filename));
  if (!data) return nullptr;
  return adopt(data, get_last_file_size());
}

int prj_dest_database(DBPTR p) {
  NameDb* db = as_db(p);
  if (!db) return 0;
  free_file(db->data);
  delete db;
  return 1;
}

int prj_get_db_value_from_name_hash(DBPTR p, const char* name, int def) {
  const NameDb* db = as_db(p);
  if (!db || !name || !db->hashed) return def;
  const DBKEY* slots = hash_slots(db);
  if (!slots) return def;
  int result = def;
  for_each_probe(prj_db_hash_key(db->type, name), db->nslots, [&](u32 s) {
    const char* k = key_name(db, slots[s]);
    // An entry stored behind a gap in its own probe order is therefore not found.
    if (!k) return false;  // an empty slot ends the search
    if (std::strcmp(k, name) == 0) {
      result = slots[s].value;
      return false;
    }
    return true;
  });
  return result;
}

int prj_get_db_value_from_name_dic(DBPTR p, const char* name, int def) {
  const NameDb* db = as_db(p);
  if (!db || !name || db->hashed || !name[0]) return def;
  int c = u8(name[0]);
  // The 80 entries stand for first bytes 0x30 to 0x7F, so "A" (0x41) selects entry 17. Names that
  // begin with any other byte give def.
  if (c < 0x30 || c > 0x7F) return def;
  int n = 0;
  const DBKEY* recs = dic_records(db, c - 0x30, &n);
  for (int i = 0; recs && i < n; ++i) {
    const char* k = key_name(db, recs[i]);
    if (k && std::strcmp(k, name) == 0) return recs[i].value;
  }
  return def;
}

int prj_get_db_value_from_name(DBPTR p, const char* name, int def) {
  const NameDb* db = as_db(p);
  if (!db || !name) return def;
  return db->hashed ? prj_get_db_value_from_name_hash(p, name, def)
                    : prj_get_db_value_from_name_dic(p, name, def);
}

// Scans the records in stored order, so the first of several names with the same value wins. A
// dictionary is searched through its DB_DIC_ALL entry alone.
const char* prj_get_db_name_from_value(DBPTR p, int value) {
  const NameDb* db = as_db(p);
  if (!db) return nullptr;
  int n = 0;
  const DBKEY* recs;
  if (db->hashed) {
    recs = hash_slots(db);
    n = int(db->nslots);
  } else {
    recs = dic_records(db, DB_DIC_ALL, &n);
  }
  for (int i = 0; recs && i < n; ++i) {
    const char* k = key_name(db, recs[i]);
    if (k && recs[i].value == value) return k;
  }
  return nullptr;
}

namespace {
// Pairs of an id and its replacement, ended by -1. No replacement appears in the left column, so
// converting an id twice changes nothing more.
const int aetname_cvt_table[][2] = {
    {0x70000, 0x70004}, {0x70002, 0x70003}, {0x20000, 0x20021}, {0x20003, 0x20023},
    {0x20016, 0x20022}, {0x20009, 0x20024}, {0x40003, 0x40004}, {0x40005, 0x40006},
    {0x40007, 0x40008}, {0x40001, 0x40002}, {0x40009, 0x4000A}, {0x4000C, 0x4000B},
    {0x50000, 0x50001}, {0x50002, 0x50003}, {0x60000, 0x60003}, {-1, -1},
};
}  // namespace

int eval_lang_aetname(int id) {
  if (is_language_japanese()) return id;
  for (int i = 0; aetname_cvt_table[i][0] != -1; ++i)
    if (aetname_cvt_table[i][0] == id) return aetname_cvt_table[i][1];
  return id;
}

int eval_lang_sprname(int id) { return id; }

namespace prj {

namespace {
// One character: the bytes used (0 at the terminating zero, -1 on error);
// *made tells whether a character was written to *out.
int mbtowc_internal(wchar* out, const char* text, bool* made) {
  *made = false;
  if (!out || !text) return -1;
  const u8* s = reinterpret_cast<const u8*>(text);
  u32 b = s[0];
  if (b < 0x80) {
    *out = b;
    *made = true;
    return b ? 1 : 0;
  }
  // Bytes 0x80 to 0x9F cannot start a character, except for 0x8E and 0x8F.
  if (b <= 0x9F && b != 0x8E) {
    if (b != 0x8F) return -1;
    // The three-byte form; a zero inside it ends the text there.
    if (!s[1]) return 1;
    if (!s[2]) return 2;
    return 3;
  }
  // A lead byte right before the terminating zero: only the lead is used.
  if (!s[1]) return 1;
  // The lead byte goes into the low half: A4 A2 becomes 0xA2A4. With a second byte below 0xA0 both
  // bytes are skipped and nothing is written.
  if (s[1] >= 0xA0) {
    *out = (u32(s[1]) << 8) | b;
    *made = true;
  }
  return 2;
}
}  // namespace

int mbtowc(wchar* out, const char* text, size_t) {
  bool made;
  return mbtowc_internal(out, text, &made);
}

// Counts characters, not bytes, up to n. If the text ends first, a zero is written and left out of
// the result; if out fills up, n is returned and there is no terminator. An invalid byte gives -1,
// with the earlier characters already stored.
size_t mbstowcs(wchar* out, const char* text, size_t n) {
  if (!out || !text) return size_t(-1);
  size_t i = 0;
  const char* p = text;
  while (i < n) {
    wchar c = 0;
    bool made;
    int r = mbtowc_internal(&c, p, &made);
    if (r < 0) return size_t(-1);
    if (r == 0) {
      out[i] = 0;
      return i;
    }
    // A skipped character advances the input but takes no place in out.
    if (made) out[i++] = c;
    p += r;
  }
  return n;
}

// Codes from 128 up count as printable and are kept away from isprint, which accepts only unsigned
// char values and EOF.
bool iswprint(unsigned code) { return code < 128 ? std::isprint(int(code)) != 0 : true; }

}  // namespace prj
