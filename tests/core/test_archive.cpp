/*
 * Tests the archive reader FileArc, its owning wrapper FileArcHandle and the gzip functions
 * check_header and decode_gzip. Archives are built in memory from a list of members, written to a
 * temporary directory and opened from there; the builder also returns the positions of index,
 * entries and data, so that tests can patch single fields and expect a refusal. Most cases run in
 * both modes: 0 loads the whole archive, 1 holds only the index and reads members from the file
 * when asked. Buffers come from a heap that must be initialised before an archive is opened.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/filearc.h"
#include "core/memheap.h"
#include "fixtures/archive_builder.h"
#include "fixtures/bytes.h"

namespace {

using fixtures::ArcMember;
using fixtures::ArcPack;
using fixtures::GzipHeader;
using Bytes = std::vector<uint8_t>;

// The header length table counts on these strings: with their closing zeros they take 11 and 10
// bytes.
GzipHeader gz_named() {
  GzipHeader h;
  h.with_name = true;
  h.name = "member.bin";
  h.with_comment = true;
  h.comment = "a comment";
  return h;
}

GzipHeader gz_all() {
  GzipHeader h = gz_named();
  h.with_extra = true;
  // The zero in the middle is deliberate: this field is delimited by its length, so a parser
  // stopping at a zero would miscount the header.
  h.extra = {1, 2, 3, 0, 5};
  h.with_enc = true;
  h.flag_bits = 0x01;  // text hint: ignored
  return h;
}

ArcMember member(const std::string& name, Bytes data, ArcPack pack, GzipHeader gz = GzipHeader()) {
  ArcMember m;
  m.name = name;
  m.data = std::move(data);
  m.pack = pack;
  m.gz = gz;
  return m;
}

// The members every mode must read back exactly.
std::vector<ArcMember> sample_members() {
  // Tests address some members by position, such as 3 for plain.gz and 7 for big.def, so new ones
  // belong at the end.
  return {
      member("stored.txt", fixtures::text_bytes(300), ArcPack::kStored),
      member("empty", Bytes(), ArcPack::kStored),
      member("small.def", fixtures::text_bytes(1000, 2), ArcPack::kDeflate),
      member("plain.gz", fixtures::text_bytes(5000, 3), ArcPack::kGzip),
      member("named.gz", fixtures::text_bytes(5000, 3), ArcPack::kGzip, gz_named()),
      member("fields.gz", fixtures::text_bytes(777, 4), ArcPack::kGzip, gz_all()),
      member("exact16k.def", fixtures::text_bytes(16384, 5), ArcPack::kDeflate),
      member("big.def", fixtures::text_bytes(200000, 6), ArcPack::kDeflate),
      member("noise.gz", fixtures::noise_bytes(40000, 7), ArcPack::kGzip, gz_named()),
      member("one.def", Bytes{0x42}, ArcPack::kDeflate),
      member("stored.big", fixtures::noise_bytes(70000, 8), ArcPack::kStored),
  };
}

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    init_heap_manager();
    dir = fixtures::make_temp_dir("farc");
    ASSERT_FALSE(dir.empty());
  }
  // Calls with the default name overwrite one another's file. A test that needs two archives side
  // by side passes names.
  std::string write(const Bytes& b, const char* name = "test.arc") {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(fixtures::write_file(path, b));
    return path;
  }
  std::string dir;
};

class ArchiveModes : public Archive, public ::testing::WithParamInterface<int> {};

TEST_P(ArchiveModes, EveryMemberReadsBackExactly) {
  const int mode = GetParam();
  const std::vector<ArcMember> ms = sample_members();
  fixtures::ArchiveImage img = fixtures::build_archive(ms);
  // Members beyond 16 KiB must be in the set, compressed.
  ASSERT_GT(ms[7].data.size(), 16384u);
  // Equal lengths would mean that the builder had stored the data, and the inflating path for
  // large members would go untested.
  ASSERT_NE(img.data_len[7], ms[7].data.size());
  std::string path = write(img.bytes);

  FileArc arc;
  // Only mode 1 returns the member count; mode 0 promises no more than a nonzero value.
  int r = arc.init(path.c_str(), mode);
  if (mode == 0)
    EXPECT_NE(r, 0);
  else
    EXPECT_EQ(r, int(ms.size()));
  EXPECT_EQ(arc.file_num(), int(ms.size()));

  for (size_t i = 0; i < ms.size(); ++i) {
    const ArcMember& m = ms[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(arc.find_file(m.name.c_str()), int(i));
    // With a name, the size comes from the index and nothing has to be loaded. The form without
    // arguments, used below, reports the member loaded last.
    EXPECT_EQ(arc.file_size(m.name.c_str()), m.data.size());
    void* p = arc.load(m.name.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arc.file_size(), m.data.size());
    EXPECT_EQ(Bytes(static_cast<u8*>(p), static_cast<u8*>(p) + m.data.size()), m.data);
    const bool stored = m.pack == ArcPack::kStored;
    const u8* base = static_cast<const u8*>(arc.m_header);
    if (mode == 0 && stored) {
      // Points into the loaded archive; free() leaves it alone.
      EXPECT_EQ(static_cast<const u8*>(p), base + img.data_pos[i]);
      // A pointer into the archive is not in the list of buffers, so freeing it must change
      // neither the count nor the bytes.
      int before = arc.buffcnt;
      arc.free(p);
      EXPECT_EQ(arc.buffcnt, before);
      EXPECT_EQ(Bytes(static_cast<u8*>(p), static_cast<u8*>(p) + m.data.size()), m.data);
    } else {
      // In the other cases the member has a heap buffer of its own, which the archive remembers
      // until free() is called.
      ASSERT_EQ(arc.buffcnt, 1);
      EXPECT_EQ(arc.buffers[0], p);
      arc.free(p);
      EXPECT_EQ(arc.buffcnt, 0);
    }
  }
}

TEST_P(ArchiveModes, AbsentNamesAndIndices) {
  FileArc arc;
  ASSERT_NE(arc.init(write(fixtures::build_archive(sample_members()).bytes).c_str(), GetParam()), 0);
  // Names must match in full: other case, a missing last letter or a trailing space are all
  // different names.
  const char* absent[] = {"", "STORED.TXT", "stored.tx", "stored.txt ", "nothing"};
  for (const char* n : absent) {
    EXPECT_EQ(arc.find_file(n), -1) << n;
    EXPECT_EQ(arc.load(n), nullptr) << n;
    EXPECT_EQ(arc.file_size(n), 0u) << n;
  }
  EXPECT_EQ(arc.find_file(nullptr), -1);
  // The member count itself is the first index out of range.
  for (int i : {-1, -100, arc.file_num(), arc.file_num() + 5}) EXPECT_EQ(arc.load(i), nullptr) << i;
}

TEST_P(ArchiveModes, SameNameFindsFirst) {
  // The two have different sizes, so the 3 returned below shows that size lookup picks the first
  // one too.
  std::vector<ArcMember> ms = {member("dup", Bytes{1, 2, 3}, ArcPack::kStored),
                               member("dup", Bytes{9, 9}, ArcPack::kStored)};
  FileArc arc;
  ASSERT_NE(arc.init(write(fixtures::build_archive(ms).bytes).c_str(), GetParam()), 0);
  EXPECT_EQ(arc.find_file("dup"), 0);
  EXPECT_EQ(arc.file_size("dup"), 3u);
}

TEST_P(ArchiveModes, AllEightInflatedBuffersAreRemembered) {
  std::vector<ArcMember> ms;
  // Ten members against eight slots, with different sizes and contents so that no two buffers can
  // be confused.
  for (int i = 0; i < 10; ++i)
    ms.push_back(member("m" + std::to_string(i), fixtures::text_bytes(2000 + i, i + 1), ArcPack::kDeflate));
  FileArc arc;
  ASSERT_NE(arc.init(write(fixtures::build_archive(ms).bytes).c_str(), GetParam()), 0);
  std::vector<void*> got;
  for (int i = 0; i < 10; ++i) got.push_back(arc.load(i));
  for (void* p : got) ASSERT_NE(p, nullptr);
  ASSERT_EQ(arc.buffcnt, FileArc::kMaxBuffers);
  for (int i = 0; i < FileArc::kMaxBuffers; ++i) EXPECT_EQ(arc.buffers[i], got[i]);
  // Beyond the eighth, buffers are the caller's to return to the heap.
  arc.free(got[8]);
  EXPECT_EQ(arc.buffcnt, 8);
  mhFree(got[8]);
  mhFree(got[9]);
  // Dropping one from the middle keeps the others in order.
  arc.free(got[3]);
  ASSERT_EQ(arc.buffcnt, 7);
  // The list closes up after the removal: slot 3 now holds the fifth buffer, got[4]. Freeing in
  // this order then empties it.
  const int order[] = {0, 1, 2, 4, 5, 6, 7};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(arc.buffers[i], got[order[i]]);
  for (int i : order) arc.free(got[i]);
  EXPECT_EQ(arc.buffcnt, 0);
  arc.free(nullptr);
  int on_stack = 0;
  arc.free(&on_stack);  // not ours: ignored
}

TEST_P(ArchiveModes, MembersOutliveTheArchive) {
  // The member is packed so that both modes hand out a heap buffer. A stored one in mode 0 would
  // point into the archive and go with it.
  std::vector<ArcMember> ms = {member("a", fixtures::text_bytes(3000), ArcPack::kGzip)};
  void* p = nullptr;
  {
    FileArc arc;
    ASSERT_NE(arc.init(write(fixtures::build_archive(ms).bytes).c_str(), GetParam()), 0);
    p = arc.load("a");
    ASSERT_NE(p, nullptr);
    // Closing drops the index but not the buffers handed out, so the caller still owns p and
    // returns it to the heap below.
    arc.dest();
    EXPECT_EQ(arc.file_num(), 0);
    EXPECT_EQ(arc.find_file("a"), -1);
    EXPECT_EQ(arc.load("a"), nullptr);
  }
  EXPECT_EQ(0, std::memcmp(p, ms[0].data.data(), ms[0].data.size()));
  mhFree(p);
}

TEST_P(ArchiveModes, ReinitReplacesTheArchive) {
  FileArc arc;
  ASSERT_NE(arc.init(write(fixtures::build_archive(sample_members()).bytes, "one.arc").c_str(), GetParam()),
            0);
  std::vector<ArcMember> ms = {member("z", Bytes{7}, ArcPack::kStored)};
  // Called on an archive that is still open: the earlier index must be gone, and fname must hold
  // the new path.
  ASSERT_NE(arc.init(write(fixtures::build_archive(ms).bytes, "two.arc").c_str(), GetParam()), 0);
  EXPECT_EQ(arc.file_num(), 1);
  EXPECT_EQ(arc.find_file("stored.txt"), -1);
  EXPECT_EQ(arc.find_file("z"), 0);
  EXPECT_STREQ(arc.fname, (dir + "/two.arc").c_str());
}

TEST_P(ArchiveModes, MissingFileFails) {
  FileArc arc;
  // Failure is a return of 0 in either mode, and leaves an archive in which each lookup fails
  // quietly.
  EXPECT_EQ(arc.init((dir + "/absent.arc").c_str(), GetParam()), 0);
  EXPECT_EQ(arc.file_num(), 0);
  EXPECT_EQ(arc.load(0), nullptr);
  EXPECT_EQ(arc.find_file("x"), -1);
}

TEST_P(ArchiveModes, EmptyArchive) {
  FileArc arc;
  // In mode 1 a 0 can therefore mean an empty archive as well as a failed init; in mode 0 it only
  // means failure.
  int r = arc.init(write(fixtures::build_archive({}).bytes).c_str(), GetParam());
  EXPECT_EQ(r, GetParam() == 0 ? 1 : 0);  // index-only mode returns the member count
  EXPECT_EQ(arc.file_num(), 0);
  EXPECT_EQ(arc.find_file(""), -1);
  EXPECT_EQ(arc.load(0), nullptr);
}

// Packed data that does not give exactly the member's size fails, and leaves
// nothing allocated behind.
TEST_P(ArchiveModes, BadPackedDataFails) {
  const Bytes content = fixtures::text_bytes(30000, 11);
  struct Case {
    const char* what;
    int cut;        // bytes dropped from the end of the packed data
    int org_delta;  // added to the member's recorded size
    GzipHeader gz;
    bool gzip;
  };
  GzipHeader bad_method;
  bad_method.method = 7;
  GzipHeader bit6;
  bit6.flag_bits = 0x40;
  GzipHeader bit7;
  bit7.flag_bits = 0x80;
  GzipHeader hcrc;
  hcrc.flag_bits = 0x02;
  GzipHeader long_extra;
  long_extra.with_extra = true;
  long_extra.extra.assign(10, 1);
  const Case cases[] = {
      {"truncated stream", 100, 0, GzipHeader(), false},
      {"stream cut to two bytes", -2, 0, GzipHeader(), false},
      {"stream shorter than the size", 0, 1, GzipHeader(), false},
      {"stream longer than the size", 0, -1, GzipHeader(), false},
      {"size far too small", 0, -29000, GzipHeader(), false},
      {"size past what deflate can expand to", 0, 2000000000, GzipHeader(), false},
      {"gzip method 7", 0, 0, bad_method, true},
      {"gzip flag bit 6", 0, 0, bit6, true},
      {"gzip flag bit 7", 0, 0, bit7, true},
      {"gzip header CRC", 0, 0, hcrc, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArcMember m = member("m", content, c.gzip ? ArcPack::kGzip : ArcPack::kDeflate, c.gz);
    fixtures::ArchiveImage img = fixtures::build_archive({m});
    Bytes b = img.bytes;
    // Only the sizes recorded in the index are altered; the packed bytes stay in the file, so the
    // index remains consistent and it is the decoding that has to notice.
    u32 cmp = u32(img.data_len[0]);
    if (c.cut > 0) cmp -= u32(c.cut);
    // A negative cut is the number of bytes to keep: -2 records a packed size of 2.
    if (c.cut < 0) cmp = u32(-c.cut);
    // For example 30000 - 29000 records 1000 bytes, which the stream overruns, and a delta of 1
    // asks for one byte more than it yields.
    u32 org = u32(int(content.size()) + c.org_delta);
    // Within an index entry, the unpacked size sits at offset 8 and the packed size at 12.
    std::memcpy(&b[img.entry_pos[0] + 8], &org, 4);
    std::memcpy(&b[img.entry_pos[0] + 12], &cmp, 4);
    FileArc arc;
    // Opening still succeeds, because contents are not decoded until a member is loaded.
    ASSERT_NE(arc.init(write(b).c_str(), GetParam()), 0);
    EXPECT_EQ(arc.load("m"), nullptr);
    // A buffer taken for the failed attempt must not stay in the list, or the caller would have no
    // pointer to free it by.
    EXPECT_EQ(arc.buffcnt, 0);
  }
}

// An index whose offsets, counts or sizes do not fit the file refuses the file.
TEST_P(ArchiveModes, BadIndexRefusesTheFile) {
  const std::vector<ArcMember> ms = {member("a", fixtures::text_bytes(500), ArcPack::kStored),
                                     member("b", fixtures::text_bytes(4000), ArcPack::kDeflate)};
  const fixtures::ArchiveImage img = fixtures::build_archive(ms);
  const size_t len = img.bytes.size();
  const size_t e1 = img.entry_pos[1];
  struct Case {
    const char* what;
    size_t at;  // where a 32-bit value is patched (SIZE_MAX: none)
    u32 value;
    size_t keep;  // bytes of the file kept
  };
  // The index block is the last thing in the file, so its size is the distance to the end, and one
  // byte more is already too many.
  const u32 index_size = u32(len - img.index_pos);
  // The patched offsets 4, 8 and 12 are the header's member count, index position and index size;
  // in an entry, 0 is the name position, 4 the data position and 12 the packed size. The wrapping
  // values aim at sums in 32 bits: 0xFFFFFFF0 + 0x20 comes out as 0x10, which would look like a
  // position inside the file. Dividing by 16, the size of an entry, gives one more entry than the
  // block could hold even without names.
  const Case cases[] = {
      {"empty file", SIZE_MAX, 0, 0},
      {"file shorter than the header", SIZE_MAX, 0, 10},
      {"file cut inside the index", SIZE_MAX, 0, len - 3},
      {"negative member count", 4, 0xFFFFFFFFu, len},
      {"more members than the index holds", 4, index_size / 16 + 1, len},
      {"index offset past the end", 8, u32(len + 16), len},
      {"index offset wraps", 8, 0xFFFFFFF0u, len},
      {"negative index size", 12, 0x80000000u, len},
      {"index size past the end", 12, index_size + 1, len},
      {"name before the index block", e1 + 0, u32(img.index_pos - 1), len},
      {"name past the end", e1 + 0, u32(len + 100), len},
      {"name offset wraps", e1 + 0, 0xFFFFFFFFu, len},
      {"member data past the end", e1 + 4, u32(len - 10), len},
      {"member offset wraps", e1 + 4, 0xFFFFFFF0u, len},
      {"member size past the end", e1 + 12, u32(len), len},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = img.bytes;
    if (c.at != SIZE_MAX) std::memcpy(&b[c.at], &c.value, 4);
    // Cut after patching, because the patch needs the full length to write into.
    b.resize(c.keep);
    FileArc arc;
    EXPECT_EQ(arc.init(write(b).c_str(), GetParam()), 0);
    EXPECT_EQ(arc.file_num(), 0);
    EXPECT_EQ(arc.find_file("a"), -1);
    EXPECT_EQ(arc.load(0), nullptr);
    // A refused file must leave no header behind, even when it was read before the fault was
    // found.
    EXPECT_EQ(arc.m_header, nullptr);
  }
}

TEST_P(ArchiveModes, UnterminatedNameRefusesTheFile) {
  // The last name runs to the end of the index block without its zero.
  const fixtures::ArchiveImage img = fixtures::build_archive({member("abc", Bytes{1}, ArcPack::kStored)});
  Bytes b = img.bytes;
  // Removes the closing zero of the only name. The size is then recomputed, so that the block
  // still ends with the file and the missing zero is the only thing wrong.
  b.pop_back();
  u32 size = u32(b.size() - img.index_pos);
  std::memcpy(&b[12], &size, 4);
  FileArc arc;
  EXPECT_EQ(arc.init(write(b).c_str(), GetParam()), 0);
  // Bytes after the block do not terminate it either.
  b.push_back(0);
  FileArc arc2;
  EXPECT_EQ(arc2.init(write(b, "t2.arc").c_str(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArchiveModes, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == 0 ? std::string("Whole") : std::string("IndexOnly");
                         });

TEST_F(Archive, IndexOnlyModeReadsMembersFromTheFile) {
  const std::vector<ArcMember> ms = {member("s", fixtures::text_bytes(100), ArcPack::kStored),
                                     member("d", fixtures::text_bytes(50000), ArcPack::kDeflate)};
  std::string path = write(fixtures::build_archive(ms).bytes);
  FileArc arc;
  // Two is the member count, as mode 1 returns it.
  ASSERT_EQ(arc.init(path.c_str(), 1), 2);
  // Only the header is held as m_header; members come from the file.
  void* s = arc.load("s");
  void* d = arc.load("d");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(0, std::memcmp(s, ms[0].data.data(), 100));
  EXPECT_EQ(0, std::memcmp(d, ms[1].data.data(), 50000));
  EXPECT_EQ(arc.buffcnt, 2);  // the stored member is a fresh buffer too
  arc.free(s);
  arc.free(d);
  EXPECT_EQ(arc.buffcnt, 0);
}

TEST_F(Archive, HandleForwardsAndOwnsItsArchive) {
  FileArcHandle h;
  // Without an archive behind it, the handle answers with null or 0 instead of forwarding the
  // call.
  EXPECT_EQ(h.load("x"), nullptr);
  EXPECT_EQ(h.load(0), nullptr);
  EXPECT_EQ(h.file_size(), 0u);
  h.free(nullptr);
  const std::vector<ArcMember> ms = sample_members();
  std::string path = write(fixtures::build_archive(ms).bytes);
  ASSERT_NE(h.init(path.c_str(), 0), 0);
  ASSERT_NE(h.handle, nullptr);
  void* p = h.load("big.def");
  ASSERT_NE(p, nullptr);
  // Position 7 in the sample list is big.def, the member just loaded.
  EXPECT_EQ(h.file_size(), ms[7].data.size());
  h.free(p);
  EXPECT_EQ(h.handle->buffcnt, 0);
  void* q = h.load(3);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(0, std::memcmp(q, ms[3].data.data(), ms[3].data.size()));
  h.free(q);
  // The wrapper drops its first archive here, and the new mode takes effect with it: the return
  // value is now the count.
  ASSERT_EQ(h.init(path.c_str(), 1), int(ms.size()));  // a second init replaces the first
  h.dest();
  EXPECT_EQ(h.handle, nullptr);
  EXPECT_EQ(h.load(0), nullptr);
}

TEST(GzipHeaderLength, Table) {
  struct Case {
    const char* what;
    Bytes data;
    // The expected result is the header's length in bytes, 0 when the data does not start with the
    // gzip magic, and -1 when it does but the header is cut short or uses something unsupported.
    int want;
  };
  auto hdr = [](const GzipHeader& h) { return fixtures::gzip_header_bytes(h); };
  GzipHeader plain, named = gz_named(), all = gz_all(), extra, m7, b6, b1;
  extra.with_extra = true;
  extra.extra = {0, 0, 0};
  m7.method = 7;
  b6.flag_bits = 0x40;
  b1.flag_bits = 0x02;
  Bytes cut_name = hdr(named);
  // Ten fixed bytes and the first four of the name.
  cut_name.resize(10 + 4);  // name without its zero
  Bytes cut_extra = hdr(extra);
  // Ten fixed bytes, two for the field's length, and two of the three bytes it announces.
  cut_extra.resize(12 + 2);
  Bytes cut_enc;
  {
    GzipHeader e;
    e.with_enc = true;
    cut_enc = hdr(e);
    // The encryption field takes 12 bytes after the fixed ten, so 21 leaves it one short.
    cut_enc.resize(21);
  }
  const Case cases[] = {
      {"no header", Bytes{0x78, 0x9C, 1, 2}, 0},
      {"empty", Bytes{}, 0},
      {"one byte", Bytes{0x1F}, 0},
      {"magic only", Bytes{0x1F, 0x8B}, -1},
      {"plain", hdr(plain), 10},
      {"name and comment", hdr(named), int(10 + 11 + 10)},
      {"every field", hdr(all), int(10 + 2 + 5 + 11 + 10 + 12)},
      {"extra", hdr(extra), 15},
      {"method 7", hdr(m7), -1},
      {"flag bit 6", hdr(b6), -1},
      {"header CRC", hdr(b1), -1},
      {"name cut", cut_name, -1},
      {"extra cut", cut_extra, -1},
      {"encryption bytes cut", cut_enc, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(check_header(c.data.data(), u32(c.data.size())), c.want) << c.what;
}

TEST(DecodeGzip, RoomIsTheLimit) {
  const Bytes content = fixtures::text_bytes(40000, 21);
  const Bytes raw = fixtures::deflate_raw(content.data(), content.size());
  const Bytes gz = fixtures::gzip_wrap(content, gz_named());
  // The function takes a bare deflate stream as well as one with a gzip header, and both must
  // behave alike.
  for (const Bytes* src : {&raw, &gz}) {
    Bytes dst(content.size());
    u32 got = 0;
    EXPECT_TRUE(decode_gzip(dst.data(), u32(dst.size()), &got, src->data(), u32(src->size())));
    EXPECT_EQ(got, content.size());
    EXPECT_EQ(dst, content);
    // The output size is optional and may be null.
    EXPECT_TRUE(decode_gzip(dst.data(), u32(dst.size()), nullptr, src->data(), u32(src->size())));
    // More room is fine; less is a failure and never written past.
    Bytes big(content.size() + 100);
    EXPECT_TRUE(decode_gzip(big.data(), u32(big.size()), &got, src->data(), u32(src->size())));
    EXPECT_EQ(got, content.size());
    // One byte too little must fail, yet the reported size is the full room, not 0.
    Bytes small(content.size() - 1);
    EXPECT_FALSE(decode_gzip(small.data(), u32(small.size()), &got, src->data(), u32(src->size())));
    EXPECT_EQ(got, small.size());
  }
  // An empty stream fits no room at all.
  const Bytes none = fixtures::deflate_raw("", 0);
  // Preset to 99 so that the 0 below is known to have been written. An empty stream yields
  // nothing, so a null destination is accepted with it.
  u32 got = 99;
  EXPECT_TRUE(decode_gzip(nullptr, 0, &got, none.data(), u32(none.size())));
  EXPECT_EQ(got, 0u);
  // Garbage and empty input fail.
  const Bytes junk = {0xFF, 0xFF, 0xFF, 0xFF};
  Bytes dst(16);
  EXPECT_FALSE(decode_gzip(dst.data(), 16, &got, junk.data(), u32(junk.size())));
  // Unlike the valid empty stream above, no input at all is not a stream and fails.
  EXPECT_FALSE(decode_gzip(dst.data(), 16, &got, nullptr, 0));
}

}  // namespace
