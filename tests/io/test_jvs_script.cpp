#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
  EXPECT_FALSE(bus.no_answer);
  step();
  EXPECT_TRUE(bus.no_answer);
}

TEST(JvsScript, CoinCountersSaturate) {
  platform::JvsBus bus;
  bus.set_node_count(1);
  std::string err;
  ASSERT_TRUE(bus.load_script("1 coin 2 16000\n1 coin 2 16000\n", &err)) << err;
  ++bus.script_frame;
  bus.run_script();
  EXPECT_EQ(bus.nodes[0].coin[1], 0x3FFF);
}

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
      "1 analog 8 00\n",  "1 analog 0 10000\n", "1 fly\n",         "1 noanswer 2\n", "5 noanswer\n2 noanswer\n",
      "1 sw 1 80\n",      "99999999999 noanswer\n", "1 key F13 down\n", "1 key F10 held\n", "1 key F10\n",
      "1 key F10 up 2\n",
  };
  for (const char* text : bad) {
    platform::JvsBus bus;
    bus.set_node_count(1);
    std::string err;
    ASSERT_TRUE(bus.load_script("1 noanswer\n", &err));
    EXPECT_FALSE(bus.load_script(text, &err)) << text;
    EXPECT_NE(err.find("line "), std::string::npos) << text;
    EXPECT_EQ(bus.script.size(), 1u) << "the earlier script stays: " << text;
  }
}

}  // namespace
