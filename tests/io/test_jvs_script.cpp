/*
 * Feeds small text scripts to a JvsBus and checks what its first node reports from one script
 * frame to the next. Most tests load a script, then raise script_frame and call run_script by
 * hand, in that order, so that the lines due in the new frame apply. The last one sends
 * switch-read packets through transact, which moves the script on by itself and takes up text
 * added to script_path. The key sink is set for the platform, not for one bus, so the test that
 * sets it also clears it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "platform/jvsboard.h"

namespace {

TEST(JvsScript, InputsApplyFromTheirSwitchRead) {
  platform::JvsBus bus;
  bus.set_node_count(1);
  std::string err;
  ASSERT_TRUE(bus.load_script("# start, coins, a stick and a silent board\n"
                              "2 sw 1 80 00\n"
                              "3 sw 1 00 00   # released\n"
                              "3 coin 1 2\n"
                              "4 analog 1 c000\n"
                              "5 system 80\n"
                              "6 noanswer\n",
                              &err))
      << err;
  auto step = [&] {
    ++bus.script_frame;
    bus.run_script();
  };
  // Players and coin slots count from 1 in a script but from 0 here, so "sw 1" lands in sw[0];
  // analog channels count from 0 in both, so "analog 1" lands in analog[1].
  const platform::JvsNodeModel& n = bus.nodes[0];
  step();
  EXPECT_EQ(n.sw[0][0], 0);
  step();
  EXPECT_EQ(n.sw[0][0], 0x80);
  step();
  EXPECT_EQ(n.sw[0][0], 0);
  EXPECT_EQ(n.coin[0] & 0x3FFF, 2);
  step();
  EXPECT_EQ(n.analog[1], 0xC000);
  step();
  EXPECT_EQ(n.system, 0x80);
  EXPECT_FALSE(bus.silent());
  step();
  EXPECT_TRUE(bus.silent());
}

// A silence lasts the switch reads its line gives, 30 when it gives none.
TEST(JvsScript, ASilenceLastsItsFrames) {
  struct Case {
    const char* line;
    uint32_t frames;
  } cases[] = {{"2 noanswer\n", 30}, {"2 noanswer 3\n", 3}, {"2 noanswer 1 # one lost answer\n", 1}};
  for (const Case& c : cases) {
    platform::JvsBus bus;
    bus.set_node_count(1);
    std::string err;
    ASSERT_TRUE(bus.load_script(c.line, &err)) << err;
    uint32_t silent = 0, first = 0;
    for (int i = 0; i < 100; ++i) {
      ++bus.script_frame;
      bus.run_script();
      // The post-increment counts silent frames and also catches the first: "2 noanswer 3" is
      // silent in frames 2, 3 and 4, giving silent 3 and first 2.
      if (bus.silent() && !silent++) first = bus.script_frame;
    }
    EXPECT_EQ(silent, c.frames) << c.line;
    EXPECT_EQ(first, 2u) << c.line;
  }
}

TEST(JvsScript, CoinCountersSaturate) {
  platform::JvsBus bus;
  bus.set_node_count(1);
  std::string err;
  // Both lines fall in frame 1 and add up to 32000, past the 14-bit limit of 16383 (0x3FFF); a
  // counter that wrapped would show 15616.
  ASSERT_TRUE(bus.load_script("1 coin 2 16000\n1 coin 2 16000\n", &err)) << err;
  ++bus.script_frame;
  bus.run_script();
  EXPECT_EQ(bus.nodes[0].coin[1], 0x3FFF);
}

// Kept at namespace scope so that the sink's lambda can reach it without a capture.
std::vector<std::pair<int, bool>> keys_seen;

TEST(JvsScript, KeysGoToTheSinkInTheirFrame) {
  platform::JvsBus bus;
  bus.set_node_count(1);
  std::string err;
  ASSERT_TRUE(bus.load_script("1 key F10 down\n2 key F10 up\n2 key RIGHT down\n", &err)) << err;
  keys_seen.clear();
  platform::set_jvs_script_key_sink([](int key, bool down) { keys_seen.push_back({key, down}); });
  ++bus.script_frame;
  bus.run_script();
  // Keys reach the sink as zero-based indexes into kJvsScriptKeys, so F10 is 9.
  EXPECT_EQ(keys_seen, (std::vector<std::pair<int, bool>>{{9, true}}));
  ++bus.script_frame;
  bus.run_script();
  EXPECT_EQ(keys_seen, (std::vector<std::pair<int, bool>>{{9, true}, {9, false}, {15, true}}));
  EXPECT_STREQ(platform::kJvsScriptKeys[15], "RIGHT");
  platform::set_jvs_script_key_sink(nullptr);
}

TEST(JvsScript, BadLinesRefuseTheWholeScript) {
  const char* bad[] = {
      "x sw 1 80 00\n",   "1 sw 3 80 00\n",    "1 sw 1 180 00\n", "1 coin 0 1\n",   "1 coin 5 1\n",
      "1 analog 8 00\n",  "1 analog 0 10000\n", "1 fly\n",         "1 noanswer 0\n", "5 noanswer\n2 noanswer\n",
      "1 sw 1 80\n",      "99999999999 noanswer\n", "1 key F13 down\n", "1 key F10 held\n", "1 key F10\n",
      "1 key F10 up 2\n", "+ noanswer\n", "+x noanswer\n", "1 noanswer x\n", "1 noanswer 2 3\n",
      "1 noanswer 70000\n",
  };
  for (const char* text : bad) {
    platform::JvsBus bus;
    bus.set_node_count(1);
    std::string err;
    // A good one-line script goes in first, so that a refused load can be told from one that
    // empties the script.
    ASSERT_TRUE(bus.load_script("1 noanswer\n", &err));
    EXPECT_FALSE(bus.load_script(text, &err)) << text;
    EXPECT_NE(err.find("line "), std::string::npos) << text;
    EXPECT_EQ(bus.script.size(), 1u) << "the earlier script stays: " << text;
  }
}

// A script that answers the game: lines appended to the followed file are
// taken at the next switch read, "+N" counted from the read that takes them,
// a half-written last line only once it is whole, a bad line alone dropped.
TEST(JvsScript, LinesAppendedToTheFileJoinTheInputsToCome) {
  const std::string path = fixtures::make_temp_dir("jvs_follow") + "/jvs_follow.txt";
  std::ofstream(path) << "10 sw 1 80 00\n";
  platform::JvsBus bus;
  bus.set_node_count(1);
  bus.nodes[0].address = 1;
  std::string err;
  ASSERT_TRUE(bus.load_script("", &err)) << err;  // an empty script that grows
  bus.script_path = path;
  const platform::JvsNodeModel& n = bus.nodes[0];
  const std::vector<uint8_t> read_switches = fixtures::jvs_wire(fixtures::jvs_frame(1, {0x20, 2, 2}));
  // Each call is one switch read and so one script frame; a failed ASSERT in here leaves the
  // lambda only, not the test.
  auto step = [&] {
    std::vector<uint8_t> answer;
    ASSERT_TRUE(bus.transact(read_switches.data(), read_switches.size(), &answer));
  };
  for (int i = 0; i < 3; ++i) step();
  std::ofstream(path, std::ios::app) << "5 coin 1 1\n+2 sw 1 40 00\n+4 sw 1 00 00\n+1 sw 2";
  step();  // read 4 takes the lines: the stick at 6, released at 8, the coin at 5
  EXPECT_EQ(n.coin[0] & 0x3FFF, 0);
  step();
  EXPECT_EQ(n.coin[0] & 0x3FFF, 1);
  EXPECT_EQ(n.sw[0][0], 0);
  step();
  EXPECT_EQ(n.sw[0][0], 0x40);
  std::ofstream(path, std::ios::app) << " 01 00\n+1 fly\n";
  step();  // read 7: "+1 sw 2 01 00" is whole now, but "fly" drops that chunk
  // Read 8 is where the release from read 4 is due (4 + 4), and where the dropped "+1 sw 2 01 00"
  // would have shown.
  step();
  EXPECT_EQ(n.sw[0][0], 0);
  EXPECT_EQ(n.sw[1][0], 0);
  // Taken at read 9, these fall at 11 and 9: "+0" applies in the very read that takes it, and the
  // lines need not come in frame order as they must in load_script.
  std::ofstream(path, std::ios::app) << "+2 sw 2 00 00\n+0 sw 2 02 00\n";  // two writers, out of order
  step();
  EXPECT_EQ(n.sw[1][0], 0x02);
  step();  // read 10: the first script's line still comes in its frame
  EXPECT_EQ(n.sw[0][0], 0x80);
  EXPECT_EQ(n.sw[1][0], 0x02);
  step();
  EXPECT_EQ(n.sw[1][0], 0);
}

}  // namespace
