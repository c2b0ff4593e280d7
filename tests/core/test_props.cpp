/*
 * Checks how property text is read and written, from single lines up to files with sections. The
 * static helpers of PropertiesUtil split, unescape and escape one line at a time. Properties keeps
 * the resulting pairs in a map that load fills and store or list writes out, and FileData spreads
 * pairs over named sections. Most tests walk a table of inputs and compare exact bytes, so a
 * change in trimming, escaping or line endings shows up as a named case.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/properties.h"
#include "fixtures/bytes.h"

namespace {

using prj::Properties;
using prj::PropertiesUtil;

struct KV {
  std::string key, value;
};

// Every logical line of a text, as S_get_kv returns them (comment lines give empty keys).
std::vector<KV> parse_all(const std::string& text) {
  std::istringstream in(text);
  std::vector<KV> out;
  // good() turns false once a read hits end of file. Text ending in a newline therefore gets one
  // more pass, which reads an empty line, and the key test below drops it.
  while (in.good()) {
    KV kv;
    PropertiesUtil::S_get_kv(in, kv.key, kv.value);
    if (!kv.key.empty()) out.push_back(kv);
  }
  return out;
}

// A key ends at the first space, '=' or ':' after its first character, which is why ":x=1" has the
// key ":x". Spaces around the separator go, but those at the end of a value stay. Without a
// separator the rest is dropped: "a 1" gives "a" with an empty value. An unknown escape such as \q
// loses only its backslash.
TEST(PropsParse, OneLineTable) {
  struct Case {
    std::string line, key, value;
  };
  const Case cases[] = {
      {"a=1", "a", "1"},
      {"a:1", "a", "1"},
      {"a = 1", "a", "1"},
      {"a :1", "a", "1"},
      {"a\t=\t 1", "a", "1"},
      {"a 1", "a", ""},
      {"a", "a", ""},
      {"a=", "a", ""},
      {"a=   ", "a", ""},
      {":x=1", ":x", "1"},
      {"=x:1", "=x", "1"},
      {"  key = spaced value  ", "key", "spaced value  "},
      {"k=#x", "k", "#x"},
      {"k=!x", "k", "!x"},
      {"k==x", "k", "=x"},
      {"k=a=b:c", "k", "a=b:c"},
      {"k\\=x=1", "k\\", "x=1"},  // escapes in keys are not decoded
      {"k=\\x41\\t", "k", "A\t"},
      {"k=\\f\\n\\r\\t", "k", "\f\n\r\t"},
      {"k=\\\\", "k", "\\"},
      {"k=\\:\\=\\#\\!\\ \\q", "k", ":=#! q"},
      {"k=v\r", "k", "v"},
      {"k=\\x7e\\x7E", "k", "~~"},
  };
  for (const Case& c : cases) {
    std::vector<KV> got = parse_all(c.line);
    // The fatal form is needed because got[0] is read next and would be out of range on an empty
    // result.
    ASSERT_EQ(got.size(), 1u) << "[" << c.line << "]";
    EXPECT_EQ(got[0].key, c.key) << "[" << c.line << "]";
    EXPECT_EQ(got[0].value, c.value) << "[" << c.line << "]";
  }
}

TEST(PropsParse, BlankAndCommentLinesGiveNoKey) {
  // '#' and '!' start a comment only as the first non-space character; after a separator they
  // belong to the value. The lone "\r" counts as blank because it is stripped as part of the line
  // ending.
  const char* lines[] = {"", "   ", "\t\f", "# note", "  # note", "! note", "\t!x=1", "#a=1", "\r"};
  for (const char* l : lines) EXPECT_TRUE(parse_all(l).empty()) << "[" << l << "]";
}

TEST(PropsParse, ContinuationLines) {
  struct Case {
    std::string text;
    std::vector<std::string> values;  // of key k, then of the keys after it
  };
  // The backslash, the line break and the next line's leading spaces all vanish, so "one\"
  // followed by "   two" joins to "onetwo". A joined line is not checked for a comment mark.
  const Case cases[] = {
      {"k=one\\\n   two\n", {"onetwo"}},
      {"k=one\\\r\n   two\r\n", {"onetwo"}},
      {"k=a\\\n b\\\n c\nz=9\n", {"abc", "9"}},
      {"k=a\\\n# not a comment\n", {"a# not a comment"}},
      {"k=a\\\n   \nz=1\n", {"a", "1"}},  // a continuation of only spaces adds nothing
      {"k=a\\", {"a"}},                   // continuation at end of file
      {"k=a\\\\\nz=1\n", {"a\\", "1"}},   // an escaped backslash does not continue
      {"k=\\\n  x\n", {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<KV> got = parse_all(c.text);
    ASSERT_EQ(got.size(), c.values.size()) << c.text;
    EXPECT_EQ(got[0].key, "k");
    // Only the first key is compared by name; later pairs are checked by value and by their
    // number.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].value, c.values[i]) << c.text;
  }
}

// At most two hex digits are taken, so \x414 is the byte 0x41, 'A', followed by a plain '4'. With
// no digit at all the escape acts like an unknown one and leaves the 'x'.
TEST(PropsParse, MalformedHexEscape) {
  // Fewer than two digits: the digits present give the byte and nothing else is lost.
  const std::pair<std::string, std::string> cases[] = {
      {"k=\\x4g", std::string("\x04g")}, {"k=\\xg", "xg"},   {"k=\\x", "x"},
      {"k=\\x4", std::string("\x04")},   {"k=\\x414", "A4"},
  };
  for (const auto& c : cases) {
    std::vector<KV> got = parse_all(c.first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, c.second) << c.first;
  }
}

TEST(PropsUtil, NextLineAndLeadingSpace) {
  std::istringstream in("a\r\nb\r\r\n\nlast");
  std::string l;
  // One carriage return is removed per line, so "b\r\r\n" keeps its first one. A blank line still
  // returns true with empty text, so only the return value tells it from the end of input.
  const char* want[] = {"a", "b\r", "", "last"};
  for (const char* w : want) {
    ASSERT_TRUE(PropertiesUtil::S_get_next_line(in, l));
    EXPECT_EQ(l, w);
  }
  EXPECT_FALSE(PropertiesUtil::S_get_next_line(in, l));
  // The failed read clears the string, which still held "last" from the call before.
  EXPECT_EQ(l, "");
  EXPECT_EQ(PropertiesUtil::S_ignore_leading_space(" \t\fx y "), "x y ");
  EXPECT_EQ(PropertiesUtil::S_ignore_leading_space(" \t\f"), "");
  EXPECT_EQ(PropertiesUtil::S_ignore_leading_space("\nx"), "\nx");  // newline is not a space here
}

// Backslashes pair up from the left and only an unpaired last one asks for continuation. With
// three after "a", the first two become one backslash and the third sets the flag.
TEST(PropsUtil, UnquoteReportsContinuation) {
  struct Case {
    std::string in, out;
    bool cont;
  };
  const Case cases[] = {
      {"abc", "abc", false}, {"abc\\", "abc", true}, {"abc\\\\", "abc\\", false},
      {"\\", "", true},      {"", "", false},        {"a\\\\\\", "a\\", true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so a call that never writes the flag fails.
    bool cont = !c.cont;
    EXPECT_EQ(PropertiesUtil::S_unquote(c.in, cont), c.out) << c.in;
    EXPECT_EQ(cont, c.cont) << c.in;
  }
}

// Control bytes without a short escape, and 0x7f, become \x with two lowercase digits, while bytes
// from 0x80 up pass unchanged. A leading space is not escaped either, so it is lost when stored
// text is loaded again. The explicit length 4 keeps the string from ending at its zero byte.
TEST(PropsUtil, QuoteTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a:b", "a\\:b"},
      {"=#!\\", "\\=\\#\\!\\\\"},
      {"\t\n\f\r", "\\t\\n\\f\\r"},
      {std::string("\x00\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      {"\x0b", "\\x0b"},
      {"\x80\xe0\xff", "\x80\xe0\xff"},
      {" lead", " lead"},
  };
  for (const auto& c : cases) EXPECT_EQ(PropertiesUtil::S_quote(c.first), c.second);
}

TEST(PropsUtil, QuoteThenUnquoteRoundTripsEveryByte) {
  std::string all;
  // The counter is an int because an 8-bit one would wrap before reaching 256 and loop forever.
  for (int c = 0; c < 256; ++c) all += char(c);
  bool cont = true;
  EXPECT_EQ(PropertiesUtil::S_unquote(PropertiesUtil::S_quote(all), cont), all);
  EXPECT_FALSE(cont);
}

TEST(Props, GetSetAndLoadReplaces) {
  Properties p;
  EXPECT_EQ(p.getProperty("a", "dflt"), "dflt");
  p.setProperty("a", "1");
  p.setProperty("a", "2");
  EXPECT_EQ(p.getProperty("a", "dflt"), "2");
  std::istringstream in("b=1\n# c\nb=3\nc : x\n\n");
  p.load(in);
  EXPECT_EQ(p.getProperty("b", ""), "3");
  EXPECT_EQ(p.getProperty("c", ""), "x");
  // load adds to what is there and replaces only equal keys: "a" survives from before, "b" counts
  // once with its later value, and "c" is new.
  EXPECT_EQ(p.value_container.size(), 3u);
}

TEST(Props, LastLineWithoutNewlineIsRead) {
  Properties p;
  // Reading "b=2" already sets the end-of-file flag, so the pair has to be stored before that flag
  // ends the loop.
  std::istringstream in("a=1\r\nb=2");
  p.load(in);
  EXPECT_EQ(p.getProperty("a", "?"), "1");
  EXPECT_EQ(p.getProperty("b", "?"), "2");
}

// With failbit set, end of file is never reached. A loop that waits only for that would hang here.
TEST(Props, FailedStreamEndsLoad) {
  Properties p;
  std::istringstream in("a=1\n");
  in.setstate(std::ios::failbit);  // not at end of file, yet nothing can be read
  p.load(in);
  EXPECT_TRUE(p.value_container.empty());
}

TEST(Props, StoreWritesHeaderAndEscapedValuesInKeyOrder) {
  Properties p;
  p.setProperty("k", "a:b");
  p.setProperty("b", "\tx");
  p.setProperty("a", "  lead");
  std::ostringstream out;
  p.store(out, "hello");
  std::istringstream lines(out.str());
  std::string l;
  std::getline(lines, l);
  EXPECT_EQ(l, "#hello");
  std::getline(lines, l);
  // "#YYYY-MM-DD HH:MM:SS ZONE"
  ASSERT_GE(l.size(), 21u) << l;
  // The '#' shifts the time stamp by one, so the year fills 1 to 4 and the first dash is at 5.
  // Only punctuation is compared, since the digits depend on the clock.
  EXPECT_EQ(l[0], '#');
  EXPECT_EQ(l[5], '-');
  EXPECT_EQ(l[8], '-');
  EXPECT_EQ(l[11], ' ');
  EXPECT_EQ(l[14], ':');
  EXPECT_EQ(l[17], ':');
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, "a=  lead\nb=\\tx\nk=a\\:b\n");

  Properties back;
  std::istringstream in(out.str());
  back.load(in);
  EXPECT_EQ(back.getProperty("k", ""), "a:b");
  EXPECT_EQ(back.getProperty("b", ""), "\tx");
  EXPECT_EQ(back.getProperty("a", ""), "lead");  // leading spaces are not kept
  // The two header lines start with '#', so loading them adds no entries.
  EXPECT_EQ(back.value_container.size(), 3u);
}

TEST(Props, StoreWithoutCommentWritesOnlyTimeStamp) {
  Properties p;
  std::ostringstream out;
  p.store(out, "");
  const std::string s = out.str();
  EXPECT_EQ(s[0], '#');
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
}

// Unlike store, list writes raw values and no header, so its output need not load back to the same
// values.
TEST(Props, ListIsUnescaped) {
  Properties p;
  p.setProperty("z", "a:b");
  p.setProperty("a", "\t");
  std::ostringstream out;
  p.list(out);
  EXPECT_EQ(out.str(), "a=\t\nz=a:b\n");
}

// Gives each test a directory from SetUp and writes the input file into it.
class PropsFile : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixtures::make_temp_dir("props"); }
  std::string write(const std::string& text) {
    std::string path = dir + "/t.ini";
    // EXPECT rather than ASSERT, because the fatal macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(fixtures::write_file(path, text.data(), text.size()));
    return path;
  }
  std::string dir;
};

TEST_F(PropsFile, SectionsAndPairs) {
  std::string path = write(
      "orphan=1\n"
      "[video]\n"
      "width = 640\n"
      "[my section]\n"
      "[audio]\r\n"
      "vol:3\n"
      "[video]\n"
      "height=480");
  FileData fd;
  // Capture has to begin before the read, which reports the orphan pair on stderr and drops it.
  testing::internal::CaptureStderr();
  fd.read_from_file(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "section name is not specified yet.\n");
  EXPECT_EQ(fd.file_name, path);
  EXPECT_EQ(fd.current_section_name, "video");
  // The second [video] reopens the first one, so width and height end up together and only two
  // sections exist.
  ASSERT_EQ(fd.section_data_container.size(), 2u);
  const SectionData& v = fd.section_data_container.at("video");
  EXPECT_EQ(v.section_name, "video");
  EXPECT_EQ(v.kv.getProperty("width", ""), "640");
  EXPECT_EQ(v.kv.getProperty("height", ""), "480");
  // "[my section]" ends at the space: the key "[my" in the current section.
  ASSERT_EQ(v.kv.value_container.count("[my"), 1u);
  // The "?" default tells an absent key from one stored with an empty value.
  EXPECT_EQ(v.kv.getProperty("[my", "?"), "");
  EXPECT_EQ(fd.section_data_container.at("audio").kv.getProperty("vol", ""), "3");
}

TEST_F(PropsFile, MissingFileReportsAndLeavesNothing) {
  FileData fd;
  testing::internal::CaptureStderr();
  fd.read_from_file(dir + "/absent.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: file not found [" + dir + "/absent.ini]\n");
  // The name is recorded even though opening fails.
  EXPECT_EQ(fd.file_name, dir + "/absent.ini");
  EXPECT_TRUE(fd.section_data_container.empty());
}

// Sections come out in name order, not file order, while the current section is the one read last.
// A non-empty prefix is joined with a dot to each header.
TEST_F(PropsFile, DumpFormat) {
  FileData fd;
  fd.read_from_file(write("[b]\nx=1\n[a]\ny=2\n"));
  std::ostringstream plain, pref;
  fd.dump(plain, "");
  fd.dump(pref, "p");
  const std::string fn = fd.file_name;
  EXPECT_EQ(plain.str(),
            "[FileData]\nfile_name=" + fn +
                "\ncurrent_section_name=a\n\n[a]\nsection_name=a\ny=2\n\n[b]\nsection_name=b\nx=1\n");
  EXPECT_EQ(pref.str(),
            "[p.FileData]\nfile_name=" + fn +
                "\ncurrent_section_name=a\n\n[p.a]\nsection_name=a\ny=2\n\n[p.b]\nsection_name=b\nx=1\n");
}

// The name runs from a leading '[' to the first ']' and the rest is ignored. An empty result
// covers both "[]" and lines that are no header.
TEST(PropsSection, SectionNameTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"[video]", "video"}, {"[a]b]", "a"}, {"[]", ""}, {"[x", ""},
      {"video]", ""},       {"", ""},       {"[", ""},  {"[a]=", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileData::get_section_name(c.first), c.second) << c.first;
}

}  // namespace
