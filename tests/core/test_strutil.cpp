/*
 * Checks the prj string helpers and the intrusive eplist list, mostly by running tables of input
 * and expected result through one loop. The string tests stand alone, and two of them work out the
 * expected value a second way: a rolling hash, and a strtod result narrowed to float. The list
 * tests share a fixture that clears one list and numbers four items before each test; values()
 * then reads the order back in both directions, so a wrong prev link shows as well as a wrong
 * next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/eplist.h"
#include "core/strutil.h"
#include "core/types.h"

namespace {

TEST(StrUtil, StrnlenStopsAtZeroOrLimit) {
  struct Case {
    const char* text;
    size_t len;  // bytes readable
    size_t maxlen;
    size_t want;
  };
  const char no_nul[4] = {'a', 'b', 'c', 'd'};
  const Case cases[] = {
      {"", 1, 8, 0},    {"abc", 4, 8, 3}, {"abc", 4, 3, 3},
      {"abc", 4, 2, 2}, {"abc", 4, 0, 0}, {no_nul, 4, 4, 4},
  };
  // The len column counts the terminator where there is one. "abc" fills 4 bytes, so with maxlen 8
  // the scan has to end at the zero; the no_nul row has none and must end at maxlen 4.
  for (const Case& c : cases) {
    // Copy into an exact buffer so ASan catches any read past maxlen.
    std::vector<char> buf(c.text, c.text + c.len);
    EXPECT_EQ(prj::strnlen(buf.data(), c.maxlen), c.want) << c.text << " max " << c.maxlen;
  }
}

// The hash is h = h * 5 + c over the bytes, starting from 0, so "xy" gives 721. Bytes count as
// signed: two 0xE0 bytes sum to -32 * 5 - 32 = -192, which as a u32 is 4294967104, and that value
// is widened to size_t without sign extension.
TEST(StrUtil, HashCode) {
  struct Case {
    const char* text;
    size_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"x", 120},
      {"xy", 120 * 5 + 121},
      {"\xE0", size_t(0xFFFFFFE0u)},            // the byte counts as -32, kept in 32 bits
      {"a\xE0", size_t(u32(97 * 5 - 32))},      // 453
      {"\xE0\xE0", size_t(u32(-32 * 5 - 32))},  // negative sum wraps
  };
  for (const Case& c : cases) EXPECT_EQ(prj::hash_code(c.text), c.want) << c.text;
  // A long text wraps at 32 bits rather than growing into 64.
  std::string longtext(64, 'z');
  u32 h = 0;
  for (char ch : longtext) h = h * 5 + u32(ch);
  EXPECT_EQ(prj::hash_code(longtext.c_str()), size_t(h));
  EXPECT_LE(prj::hash_code(longtext.c_str()), size_t(0xFFFFFFFFu));
}

TEST(StrUtil, StringTrim) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b\n", "a b"},
      {"   ", ""},
      {"", ""},
      {"x", "x"},
      {"\t\v\f\r x \r\n", "x"},
      {"a  ", "a"},
      {"  a", "a"},
      {"\xE0 \xE0", "\xE0 \xE0"},  // high bytes are not space
  };
  for (const auto& c : cases) EXPECT_EQ(prj::string_trim(c.first), c.second) << "[" << c.first << "]";
}

TEST(StrUtil, ToLongAndUlong) {
  struct Case {
    const char* text;
    int base;
    long want;
  };
  // Base 0 lets the prefix choose: "010" is octal 8 there but 10 in base 10. Parsing stops at the
  // first character that does not fit, so "12zz" is 12, and text without digits gives 0.
  const Case cases[] = {
      {"0x1F", 0, 31}, {"12zz", 10, 12}, {"010", 0, 8}, {"010", 10, 10}, {"-42", 10, -42},
      {"  7", 10, 7},  {"zz", 10, 0},    {"", 0, 0},    {"ff", 16, 255}, {"101", 2, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(prj::to_long(c.text, c.base), c.want) << c.text << " base " << c.base;
  EXPECT_EQ(prj::to_ulong("0xFFFFFFFF", 0), 0xFFFFFFFFul);
  EXPECT_EQ(prj::to_ulong("12zz", 10), 12ul);
  EXPECT_EQ(prj::to_ulong("nope", 10), 0ul);
}

TEST(StrUtil, ToFloatAndDoubleCarrySinglePrecision) {
  const char* texts[] = {"0.1", "1e-3", "3.14159265358979", "-2.5", "abc", "7x"};
  for (const char* t : texts) {
    // The expected value is rounded to float, and to_double must return that float widened. Digits
    // past single precision are lost, so its result for "0.1" does not equal the double literal
    // 0.1.
    float f = float(std::strtod(t, nullptr));
    EXPECT_EQ(prj::to_float(t), f) << t;
    EXPECT_EQ(prj::to_double(t), double(f)) << t;
  }
  EXPECT_NE(prj::to_double("0.1"), 0.1);
  EXPECT_NEAR(prj::to_double("0.1"), 0.100000001490116, 1e-15);
  EXPECT_EQ(prj::to_double("abc"), 0.0);
}

TEST(StrUtil, JoinString) {
  using V = std::vector<std::string>;
  const std::pair<V, std::string> cases[] = {
      {V{"x", "y", "z"}, "x-y-z"}, {V{"only"}, "only"}, {V{}, ""}, {V{"", ""}, "-"},
      {V{"a", "", "b"}, "a--b"},
  };
  for (const auto& c : cases) EXPECT_EQ(prj::join_string(c.first, "-"), c.second);
  EXPECT_EQ(prj::join_string(V{"a", "b"}, ", "), "a, b");
  EXPECT_EQ(prj::join_string(V{"a", "b"}, ""), "ab");
}

TEST(StrUtil, TokenizerSplitsWithoutEmptyTokens) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text, punc;
    V want;
  };
  // Each character of punc separates on its own, so "a;b,c" splits at both ';' and ','. Runs of
  // separators yield no empty tokens, and an empty punc leaves the text whole.
  const Case cases[] = {
      {",a,,b,", ",", V{"a", "b"}},
      {"", ",", V{}},
      {",,,", ",", V{}},
      {"abc", ",", V{"abc"}},
      {"a b\tc", " \t", V{"a", "b", "c"}},
      {"a;b,c", ",;", V{"a", "b", "c"}},
      {"abc", "", V{"abc"}},
  };
  for (const Case& c : cases) {
    prj::StringTokenizer t(c.text, c.punc);
    EXPECT_EQ(V(t.begin(), t.end()), c.want) << "[" << c.text << "] at [" << c.punc << "]";
  }
  // assign replaces the earlier tokens.
  prj::StringTokenizer t("x,y", ",");
  t.assign("q", ",");
  EXPECT_EQ(V(t.begin(), t.end()), V{"q"});
  t.M_split_token("", ",");
  EXPECT_TRUE(t.container.empty());
}

TEST(StrUtil, FixedCharPtrComparisons) {
  const char a1[] = "abc";
  const char a2[] = "abc";  // equal text at another address
  const char b[] = "abd";
  using F = prj::FixedCharPtr;
  struct Case {
    const char* l;
    const char* r;
    bool eq, lt;
  };
  // A null on either side makes both == and < false, even null against null, so a false < does not
  // mean "equal or greater" when a pointer may be null.
  const Case cases[] = {
      {a1, a2, true, false},       {a1, b, false, true},
      {b, a1, false, false},       {nullptr, nullptr, false, false},
      {nullptr, a1, false, false}, {a1, nullptr, false, false},
      {"", a1, false, true},
  };
  for (const Case& c : cases) {
    const char* ln = c.l ? c.l : "(null)";
    const char* rn = c.r ? c.r : "(null)";
    EXPECT_EQ(F(c.l) == F(c.r), c.eq) << ln << " == " << rn;
    EXPECT_EQ(F(c.l) == c.r, c.eq) << ln << " == " << rn;
    EXPECT_EQ(c.l == F(c.r), c.eq) << ln << " == " << rn;
    EXPECT_EQ(F(c.l) < F(c.r), c.lt) << ln << " < " << rn;
    EXPECT_EQ(F(c.l) < c.r, c.lt) << ln << " < " << rn;
    EXPECT_EQ(c.l < F(c.r), c.lt) << ln << " < " << rn;
  }
}

TEST(StrUtil, FixedCharPtrAsMapKeyComparesText) {
  // The strings are declared before the map and so outlive it, even if a key holds only the
  // pointer. Keys must not be null: null is never less or greater than text, so the map would take
  // it for whatever key it met.
  std::string k1 = "beta", k2 = "beta";
  std::map<prj::FixedCharPtr, int> m;
  m[k1.c_str()] = 1;
  m[k2.c_str()] = 2;  // same text at another address: same key
  m["alpha"] = 3;
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->second, 3);
  EXPECT_EQ(m[prj::FixedCharPtr("beta")], 2);
}

// Intrusive list: objects carry their node; the tests walk the links both ways.
struct Item {
  // ep has to stay the first member: the tests cast an eplist_ep pointer straight to Item, which
  // is right only at offset 0.
  eplist_ep ep;
  int v;
};

class EpList : public ::testing::Test {
 protected:
  void SetUp() override {
    eplist_clear(&list);
    for (int i = 0; i < 4; ++i) items[i].v = i;
  }
  // Values front to back, and checks that walking back gives the same order.
  std::vector<int> values() {
    std::vector<int> fwd, back;
    for (eplist_ep* p = eplist_begin(&list); p != eplist_end(&list); p = p->next) {
      fwd.push_back(reinterpret_cast<Item*>(p)->v);
      // The tests link at most four items, so passing 16 means the links loop without reaching the
      // sentinel; stopping makes the test fail, not hang.
      if (fwd.size() > 16) break;
    }
    for (eplist_ep* p = list.node.prev; p != &list.node; p = p->prev) {
      back.insert(back.begin(), reinterpret_cast<Item*>(p)->v);
      if (back.size() > 16) break;
    }
    EXPECT_EQ(fwd, back);
    return fwd;
  }
  eplist list;
  Item items[4];
};

TEST_F(EpList, ClearedListIsEmptyAndSelfLinked) {
  EXPECT_TRUE(eplist_empty(&list));
  EXPECT_EQ(eplist_begin(&list), eplist_end(&list));
  EXPECT_EQ(list.node.next, &list.node);
  EXPECT_EQ(list.node.prev, &list.node);
}

TEST_F(EpList, PushFrontBackAndInsert) {
  eplist_push_back(&list, &items[1].ep);
  eplist_push_front(&list, &items[0].ep);
  eplist_push_back(&list, &items[3].ep);
  EXPECT_EQ(eplist_insert(&list, &items[3].ep, &items[2].ep), &items[2].ep);
  EXPECT_FALSE(eplist_empty(&list));
  EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(EpList, SentinelIsNeverInserted) {
  eplist_push_back(&list, &items[0].ep);
  EXPECT_EQ(eplist_insert(&list, &items[0].ep, &list.node), &list.node);
  eplist_push_back(&list, &list.node);
  eplist_push_front(&list, &list.node);
  EXPECT_EQ(values(), (std::vector<int>{0}));
}

TEST_F(EpList, EraseJoinsNeighbours) {
  struct Case {
    int erase;
    std::vector<int> left;
  };
  const Case cases[] = {{0, {1, 2, 3}}, {1, {0, 2, 3}}, {3, {0, 1, 2}}};
  for (const Case& c : cases) {
    eplist_clear(&list);
    for (Item& it : items) eplist_push_back(&list, &it.ep);
    // Item 3 is the last one, so its successor is the sentinel; there is no items[4] to point at.
    eplist_ep* want_next = c.erase == 3 ? eplist_end(&list) : &items[c.erase + 1].ep;
    EXPECT_EQ(eplist_erase(&list, &items[c.erase].ep), want_next) << c.erase;
    EXPECT_EQ(items[c.erase].ep.next, nullptr);
    EXPECT_EQ(items[c.erase].ep.prev, nullptr);
    EXPECT_EQ(values(), c.left) << c.erase;
  }
}

TEST_F(EpList, ErasingOnlyNodeEmptiesListAndReturnsSentinel) {
  eplist_push_back(&list, &items[0].ep);
  EXPECT_EQ(eplist_erase(&list, &items[0].ep), eplist_end(&list));
  EXPECT_TRUE(eplist_empty(&list));
  EXPECT_EQ(list.node.prev, &list.node);
  // An erased node may be inserted again.
  eplist_push_front(&list, &items[0].ep);
  EXPECT_EQ(values(), (std::vector<int>{0}));
}

TEST_F(EpList, EraseOfSentinelChangesNothing) {
  eplist_push_back(&list, &items[0].ep);
  eplist_push_back(&list, &items[1].ep);
  // Erasing the sentinel returns the node after it: the first item here, and the sentinel itself
  // once the list is empty.
  EXPECT_EQ(eplist_erase(&list, eplist_end(&list)), &items[0].ep);
  EXPECT_EQ(values(), (std::vector<int>{0, 1}));
  eplist_clear(&list);
  EXPECT_EQ(eplist_erase(&list, eplist_end(&list)), eplist_end(&list));
}

TEST_F(EpList, EraseWhileIterating) {
  for (Item& it : items) eplist_push_back(&list, &it.ep);
  // eplist_erase sets the erased node's links to null, so the loop has to go on from the returned
  // successor. Reading p->next after the erase would give null, and the end test would not stop
  // the loop there.
  for (eplist_ep* p = eplist_begin(&list); p != eplist_end(&list);) {
    if (reinterpret_cast<Item*>(p)->v % 2 == 0)
      p = eplist_erase(&list, p);
    else
      p = p->next;
  }
  EXPECT_EQ(values(), (std::vector<int>{1, 3}));
}

}  // namespace
