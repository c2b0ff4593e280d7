/*
 * Checks the name database, which maps names to numbers and back, together with the
 * language-dependent ids and the multibyte text conversion. Most database tests build an image in
 * memory with the fixtures, load it and look names up; the image is either a dictionary chosen by
 * the first character or a hash table with an additive or multiplicative key. Some images are laid
 * out slot by slot, so that the result reveals which slots a lookup visits and in what order.
 * Damaged images must be refused while loading, before a lookup can follow their offsets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/namedb.h"
#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"

namespace {

using fixtures::DbEntry;
using fixtures::DbForm;

// Owns a loaded database for the length of a scope and must not be copied, or the same database
// would be destroyed twice. The tests pass temporary vectors, so the database has to stay usable
// after the bytes it was loaded from are gone. A failed load leaves p null, which
// prj_dest_database accepts.
struct Db {
  explicit Db(const std::vector<uint8_t>& bytes) : p(prj_init_database_image(bytes.data(), bytes.size())) {}
  ~Db() { prj_dest_database(p); }
  DBPTR p;
};

const DbForm kAllForms[] = {DbForm::kBareDictionary, DbForm::kDictionary, DbForm::kHashAdd, DbForm::kHashMul};

// The names cover case differences, shared prefixes, leading digits and '~', close to the top of
// the dictionary's range. The value -1 is a real one here, so the lookups use -99 as the default.
const std::vector<DbEntry> kNames = {
    {"sky", 10}, {"SKY", 11}, {"0obj", 12}, {"3abc", 13},         {"3xyz", 14}, {"~tilde", 15},
    {"a", -1},   {"ab", 17},  {"ba", 18},   {"zz_top", 0x310000}, {"sky2", 10},
};

TEST(NameDb, EveryFormFindsEveryNameAndGivesTheDefaultOtherwise) {
  for (DbForm f : kAllForms) {
    SCOPED_TRACE(int(f));
    Db db(fixtures::build_namedb(kNames, f));
    ASSERT_NE(db.p, nullptr);
    for (const DbEntry& e : kNames)
      EXPECT_EQ(prj_get_db_value_from_name(db.p, e.name.c_str(), -99), e.value) << e.name;
    // These are a prefix and an extension of stored names, another case, and first characters on
    // both sides of the dictionary's range: a space lies below '0' and 0x80 is one past the last
    // entry.
    for (const char* absent : {"sk", "skyy", "Sky", "3ab", "zz", "\x80x", " sky"})
      EXPECT_EQ(prj_get_db_value_from_name(db.p, absent, -99), -99) << absent;
    EXPECT_EQ(prj_get_db_value_from_name(db.p, nullptr, -7), -7);
    // The value 10 is held by "sky" and "sky2": the first in table order wins.
    std::vector<DbEntry> stored;
    DbForm back;
    // A hash table stores names in slot order and not in the order of kNames, so the image is
    // parsed back to learn which holder of 10 comes first.
    ASSERT_TRUE(fixtures::parse_namedb(fixtures::build_namedb(kNames, f), &stored, &back));
    EXPECT_EQ(back, f);
    const char* first = nullptr;
    for (const DbEntry& e : stored)
      if (e.value == 10) {
        first = e.name.c_str();
        break;
      }
    ASSERT_NE(first, nullptr);
    const char* got = prj_get_db_name_from_value(db.p, 10);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, first);
    EXPECT_STREQ(prj_get_db_name_from_value(db.p, 0x310000), "zz_top");
    EXPECT_EQ(prj_get_db_name_from_value(db.p, 12345), nullptr);
  }
}

TEST(NameDb, EmptyDatabasesOfEveryFormLoad) {
  for (DbForm f : kAllForms) {
    SCOPED_TRACE(int(f));
    Db db(fixtures::build_namedb({}, f));
    ASSERT_NE(db.p, nullptr);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "anything", 5), 5);
    // With no names stored, even value 0 has no name to give.
    EXPECT_EQ(prj_get_db_name_from_value(db.p, 0), nullptr);
  }
}

TEST(NameDb, NullDatabase) {
  EXPECT_EQ(prj_get_db_value_from_name(nullptr, "a", 3), 3);
  EXPECT_EQ(prj_get_db_value_from_name_hash(nullptr, "a", 3), 3);
  EXPECT_EQ(prj_get_db_value_from_name_dic(nullptr, "a", 3), 3);
  EXPECT_EQ(prj_get_db_name_from_value(nullptr, 3), nullptr);
  // Destroying null returns 0, where a real database returns 1.
  EXPECT_EQ(prj_dest_database(nullptr), 0);
  EXPECT_EQ(prj_init_database("/nonexistent/objdb.bin"), nullptr);
  EXPECT_EQ(prj_init_database(nullptr), nullptr);
}

TEST(NameDb, LoadsFromAFile) {
  std::string dir = fixtures::make_temp_dir("namedb");
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/sprdb.bin";
  ASSERT_TRUE(fixtures::write_namedb(path, {{"SPR_FONT", 0x30000}}, DbForm::kHashMul));
  // Adding a name that is already in the file replaces its value, so SPR_FONT goes from 0x30000 to
  // 0x30001.
  ASSERT_TRUE(fixtures::add_namedb_names(path, {{"SPR_ICON", 0x40000}, {"SPR_FONT", 0x30001}}));
  DBPTR db = prj_init_database(path.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(prj_get_db_value_from_name(db, "SPR_FONT", -1), 0x30001);
  EXPECT_EQ(prj_get_db_value_from_name(db, "SPR_ICON", -1), 0x40000);
  EXPECT_EQ(prj_dest_database(db), 1);
  // The file goes first because a directory must be empty before it can be removed.
  std::remove(path.c_str());
  std::remove(dir.c_str());
}

TEST(NameDbHash, ProbeOrderWithSevenSlots) {
  u32 got[16];
  ASSERT_EQ(prj_db_hash_probe_order(3, 7, got, 16), 10);
  // From home slot 3 the square offsets 1 and 4 give slots 4 and 7 % 7 = 0. Seven single steps
  // then go on from there, 1 to 6 and 0 again. This linear round passes over every slot, so some
  // slots are probed twice but none is missed.
  const u32 expect[10] = {3, 4, 0, 1, 2, 3, 4, 5, 6, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expect[i]) << i;
  // Tables too small for a square step go linear at once.
  const struct {
    u32 home, n;
    std::vector<u32> order;
  } cases[] = {{0, 1, {0, 0}}, {1, 2, {1, 0, 1}}, {2, 3, {2, 0, 1, 2}}, {9, 4, {1, 2, 3, 0, 1, 2}}};
  // Home 9 in a table of 4 is first reduced to 1. One square step leads to 2, and four single
  // steps follow: 3, 0, 1, 2.
  for (const auto& c : cases) {
    u32 out[16];
    int n = prj_db_hash_probe_order(c.home, c.n, out, 16);
    EXPECT_EQ(std::vector<u32>(out, out + n), c.order) << c.home << "/" << c.n;
  }
  // A table without slots has no probe order, and a home slot could not be reduced modulo 0.
  EXPECT_EQ(prj_db_hash_probe_order(3, 0, got, 16), 0);
}

TEST(NameDbHash, Keys) {
  EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_ADD, "B"), 66u);
  EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_ADD, "\xff\xff"), 510u);  // bytes are unsigned
  // Each step multiplies by 31 and adds the next byte: 97 * 31 + 98 = 3105.
  EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_MUL, "ab"), 97u * 31 + 98);
  EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_MUL, ""), 0u);
  std::string longname(40, 'z');
  u32 h = 0;
  // The multiplicative key is kept to 24 bits; forty letters are long enough to overflow that.
  for (char c : longname) h = (h * 31 + u8(c)) & 0xFFFFFF;
  EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_MUL, longname.c_str()), h);
  for (const char* n : {"B", "ab", "objdb", "\xa4\xa2"}) {
    // The fixtures compute keys with code of their own. Both must agree, or names would be placed
    // where the lookup does not look.
    EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_ADD, n), fixtures::namedb_key(DbForm::kHashAdd, n));
    EXPECT_EQ(prj_db_hash_key(DB_TYPE_HASH_MUL, n), fixtures::namedb_key(DbForm::kHashMul, n));
  }
}

// "B" has the additive key 66, home slot 3 of 7. The lookup must find the
// copy at the k-th slot of the probe order when every slot probed before it
// holds another name and the slots after it hold decoys.
TEST(NameDbHash, LookupFollowsTheProbeOrder) {
  // This is the probe order for home 3 of 7 slots with the repeated visits left out.
  const u32 first_visits[7] = {3, 4, 0, 1, 2, 5, 6};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    std::vector<std::pair<uint32_t, DbEntry>> placed;
    for (int j = 0; j < 7; ++j) {
      std::string name = j < k ? "x" + std::to_string(j) : "B";
      // For k = 2, slots 3 and 4 hold "x0" and "x1", slot 0 holds "B" with 100, and the remaining
      // slots hold "B" with 203 to 206. A lookup that leaves the order therefore returns a number
      // above 200.
      placed.push_back({first_visits[j], {name, j == k ? 100 : 200 + j}});
    }
    Db db(fixtures::build_namedb_hash_slots(DbForm::kHashAdd, 7, placed));
    ASSERT_NE(db.p, nullptr);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "B", -1), 100);
  }
}

// No slot is empty here, so the search for "B" can only end by running out of probes. With the
// additive key "n4" is 110 + 52 = 162, home slot 1, yet it sits in slot 4 and is found in the
// linear round.
TEST(NameDbHash, AnAbsentNameInAFullTableGivesTheDefault) {
  for (DbForm f : {DbForm::kHashAdd, DbForm::kHashMul}) {
    std::vector<std::pair<uint32_t, DbEntry>> placed;
    for (u32 s = 0; s < 7; ++s) placed.push_back({s, {"n" + std::to_string(s), int(s)}});
    Db db(fixtures::build_namedb_hash_slots(f, 7, placed));
    ASSERT_NE(db.p, nullptr);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "B", -5), -5);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "n4", -5), 4);
  }
}

TEST(NameDbHash, AnEmptySlotEndsTheSearch) {
  // Home slot 3 holds another name, slot 4 (the next probe) is empty, and
  // "B" sits further on at slot 0.
  Db db(fixtures::build_namedb_hash_slots(DbForm::kHashAdd, 7, {{3, {"x", 1}}, {0, {"B", 2}}}));
  ASSERT_NE(db.p, nullptr);
  EXPECT_EQ(prj_get_db_value_from_name(db.p, "B", -1), -1);
  EXPECT_EQ(prj_get_db_value_from_name(db.p, "x", -1), -1);  // key 120: home 1, empty
  EXPECT_EQ(prj_get_db_value_from_name_dic(db.p, "B", -3), -3);
}

// The entry index is the first character minus '0', so '3' selects entry 3. The same holds with
// and without a file header.
TEST(NameDbDictionary, TheFirstCharacterSelectsTheEntry) {
  for (bool header : {false, true}) {
    SCOPED_TRACE(header);
    std::vector<std::vector<DbEntry>> dic(80);
    dic[4] = {{"3abc", 1}};  // in the wrong entry: never searched for '3'
    dic[3] = {{"3xyz", 2}, {"3xyz", 3}};
    // Entry 79 repeats all three records, but a name lookup for '3' does not fall back to it:
    // "3abc" gives the default below.
    dic[79] = {{"3abc", 1}, {"3xyz", 2}, {"3xyz", 3}};
    Db db(fixtures::build_namedb_dic_entries(dic, header));
    ASSERT_NE(db.p, nullptr);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "3abc", -1), -1);
    // Of two records with the same name the first one wins.
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "3xyz", -1), 2);
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "", -4), -4);
    // '/' is the character just before '0', so its index would be -1.
    EXPECT_EQ(prj_get_db_value_from_name(db.p, "/", -4), -4);
    EXPECT_EQ(prj_get_db_value_from_name_hash(db.p, "3xyz", -6), -6);
    EXPECT_STREQ(prj_get_db_name_from_value(db.p, 1), "3abc");
  }
}

// Damaged files are refused instead of read out of bounds.
TEST(NameDb, MalformedFilesAreRefused) {
  // Works on a copy, so each damaged case starts from an intact image. An offset too close to the
  // end changes nothing.
  auto patch = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    if (at + 4 <= b.size()) std::memcpy(&b[at], &v, 4);
    return b;
  };
  const std::vector<uint8_t> hash = fixtures::build_namedb({{"a", 1}, {"b", 2}}, DbForm::kHashMul, 5);
  const std::vector<uint8_t> dic = fixtures::build_namedb({{"a", 1}, {"b", 2}}, DbForm::kDictionary);
  const std::vector<uint8_t> bare = fixtures::build_namedb({{"a", 1}}, DbForm::kBareDictionary);
  size_t hash_slot0 = 32;
  // The key of "a" is 97 and 97 % 5 = 2, so its record of 8 bytes starts at 32 + 2 * 8 = 48.
  u32 a_slot = fixtures::namedb_probes(fixtures::namedb_key(DbForm::kHashMul, "a"), 5)[0];
  // The dictionary has 80 entries of 8 bytes after the 32-byte header. An entry holds a count and
  // then the offset of its records.
  size_t dic79 = 32 + 79 * 8;
  // The only name is the last thing in the file: cut its zero and padding.
  std::vector<uint8_t> unterminated = fixtures::build_namedb({{"abcd", 1}}, DbForm::kHashAdd, 1);
  // "abcd" with its zero and padding fills the last 8 bytes; without the last 4 the name runs
  // right up to the end of the image.
  unterminated.resize(unterminated.size() - 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The slot count 0x20000000 times 8 bytes is 2^32, which is 0 in 32 bits, so a size check on a
  // wrapped product would let it through. The bare dictionary is cut at 600 bytes, less than its
  // 80 * 8 = 640 bytes of entries.
  const Case cases[] = {
      {"unterminated name", unterminated},
      {"header only", std::vector<uint8_t>(hash.begin(), hash.begin() + 20)},
      {"table past the end", patch(hash, 12, 0x7FFFFFF0)},
      {"too many slots", patch(hash, 16, 1000)},
      {"slot count wraps", patch(hash, 16, 0x20000000)},
      {"misaligned table", patch(hash, 12, 33)},
      {"name past the end", patch(hash, hash_slot0 + a_slot * 8, u32(hash.size()) + 8)},
      {"dictionary past the end", patch(dic, 12, u32(dic.size()) - 8)},
      {"negative count", patch(dic, dic79, 0xFFFFFFFF)},
      {"records past the end", patch(dic, dic79 + 4, u32(dic.size()))},
      {"count past the end", patch(dic, dic79, 100000)},
      {"bare dictionary cut", std::vector<uint8_t>(bare.begin(), bare.begin() + 600)},
      {"tiny file", std::vector<uint8_t>{'D', 'B'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DBPTR db = prj_init_database_image(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(db, nullptr);
    // Does nothing for a refused image and frees the database if one was accepted after all, so a
    // failure does not also leak.
    prj_dest_database(db);
  }
  EXPECT_EQ(prj_init_database_image(nullptr, 10), nullptr);
}

TEST(Language, LayoutIdsFollowTheLanguage) {
  // The language is global, so it is put back at the end for the other tests.
  int saved = get_language();
  // Language 0 leaves the ids as they are. Language 1 swaps only certain layout ids, and an id
  // that is already the English one, such as 0x20001, maps to itself. Sprite ids stay the same in
  // both.
  const struct {
    int id, english;
  } cases[] = {{0x20000, 0x20021}, {0x20001, 0x20001}, {0x70000, 0x70004}, {0x4000C, 0x4000B},
               {0x60000, 0x60003}, {0x60003, 0x60003}, {-1, -1},           {0, 0}};
  for (const auto& c : cases) {
    set_language(0);
    EXPECT_EQ(eval_lang_aetname(c.id), c.id);
    EXPECT_EQ(eval_lang_sprname(c.id), c.id);
    set_language(1);
    EXPECT_EQ(eval_lang_aetname(c.id), c.english) << std::hex << c.id;
    EXPECT_EQ(eval_lang_sprname(c.id), c.id);
  }
  set_language(saved);
}

TEST(Multibyte, OneCharacter) {
  struct Case {
    std::vector<uint8_t> bytes;  // a zero is appended
    int used;
    bool written;
    u32 ch;
  };
  // The first byte goes into the low half, so A4 A2 becomes 0xA2A4. A three-byte sequence is
  // consumed without a result. When the text ends inside a character, only the bytes before the
  // zero count as used, so a caller never steps over the terminator.
  const Case cases[] = {
      {{'A'}, 1, true, 0x41},
      {{}, 0, true, 0},
      {{0x7F}, 1, true, 0x7F},
      {{0xA4, 0xA2}, 2, true, 0xA2A4},
      {{0x8E, 0xB1}, 2, true, 0xB18E},  // half-width kana
      {{0xA4, 0x41}, 2, false, 0},      // second byte below 0xA0
      {{0x8F, 0xA1, 0xA1}, 3, false, 0},
      {{0x80}, -1, false, 0},
      {{0x9F, 0xA1}, -1, false, 0},
      {{0xA4}, 1, false, 0},  // lead byte before the end: only the lead is used
      {{0x8E}, 1, false, 0},
      {{0x8F}, 1, false, 0},
      {{0x8F, 0xA1}, 2, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.bytes.begin(), c.bytes.end());
    text.push_back(0);
    // Exactly sized, so a step past the zero is caught by AddressSanitizer.
    std::vector<char> heap(text);
    // This start value shows whether the call wrote a character or left the output alone.
    prj::wchar out = 0xDEADBEEF;
    EXPECT_EQ(prj::mbtowc(&out, heap.data(), 8), c.used) << c.bytes.size();
    EXPECT_EQ(out, c.written ? c.ch : 0xDEADBEEF);
  }
  prj::wchar w;
  EXPECT_EQ(prj::mbtowc(nullptr, "A", 1), -1);
  EXPECT_EQ(prj::mbtowc(&w, nullptr, 1), -1);
}

TEST(Multibyte, Strings) {
  struct Case {
    const char* text;
    size_t n;
    size_t result;
    std::vector<u32> chars;  // what is stored, the zero included when it fits
  };
  // The result counts stored characters without the zero, which is stored only if there is room:
  // "abc" with n = 3 fills the buffer and gets none. Skipped sequences and a cut last character
  // take no place in the output, while an invalid lead byte such as 0x85 fails the whole
  // conversion.
  const Case cases[] = {
      {"A\xa4\xa2", 8, 2, {0x41, 0xA2A4, 0}},
      {"", 4, 0, {0}},
      {"abc", 3, 3, {'a', 'b', 'c'}},
      {"abc", 2, 2, {'a', 'b'}},
      {"a\xa4", 8, 1, {'a', 0}},
      {"\xa4", 8, 0, {0}},
      {"x\x8f", 8, 1, {'x', 0}},
      {"x\x8f\xa1", 8, 1, {'x', 0}},
      {"x\x8f\xa1\xa1y", 8, 2, {'x', 'y', 0}},
      {"\xa4\x41z", 8, 1, {'z', 0}},
      {"a\x85z", 8, size_t(-1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t len = std::strlen(c.text) + 1;
    std::vector<char> heap(c.text, c.text + len);
    // The output has exactly n elements, so a zero written past a full buffer is caught by
    // AddressSanitizer.
    std::vector<prj::wchar> out(c.n, 0xEEEEEEEE);
    EXPECT_EQ(prj::mbstowcs(out.data(), heap.data(), c.n), c.result);
    for (size_t i = 0; i < c.chars.size(); ++i) EXPECT_EQ(out[i], c.chars[i]) << i;
  }
  prj::wchar w[2];
  EXPECT_EQ(prj::mbstowcs(w, nullptr, 2), size_t(-1));
  EXPECT_EQ(prj::mbstowcs(nullptr, "a", 2), size_t(-1));
}

TEST(Multibyte, Printable) {
  EXPECT_TRUE(prj::iswprint('A'));
  EXPECT_TRUE(prj::iswprint(' '));
  EXPECT_FALSE(prj::iswprint('\n'));
  EXPECT_FALSE(prj::iswprint(0x7F));
  EXPECT_FALSE(prj::iswprint(0));
  EXPECT_TRUE(prj::iswprint(0x80));
  EXPECT_TRUE(prj::iswprint(0xA2A4));
}

}  // namespace
