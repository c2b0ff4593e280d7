/*
 * Drives the credit counter through its public calls and checks credits, sounds, events and
 * bookkeeping against worked numbers. Most tests build a small configuration, hand it to the
 * fixture, then feed it successive coin counter readings and switch words and read back snapshots.
 * The library keeps its state between calls with no handle, so a test has to initialise before it
 * updates, and the fixture shuts the library down afterwards. Coins are never passed to the update
 * as amounts: it derives them from the difference between two readings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kxlib/kx_credit.h"

namespace {

// A valid baseline in which one coin unit buys one credit and each start costs one, so expected
// credits can be counted by hand. Fields not set here stay zero, which leaves ChuteType, Operation
// and BonusAdder at 0.
KX_CREDIT_CONFIG config(int credit_rate = 1, int max_credit = 9) {
  KX_CREDIT_CONFIG c = {};
  c.MaxCredit = u8(max_credit);
  c.MaxService = 9;
  c.Players = 1;
  c.ServiceType = 1;
  c.Preset = 1;
  c.CoinRate[0] = c.CoinRate[1] = 1;
  c.CreditRate = u8(credit_rate);
  for (u8& v : c.Cost) v = 1;
  return c;
}

class Credit : public ::testing::Test {
 protected:
  // Passing no stored data or bookkeeping makes a test begin at zero credits, even when it calls
  // this a second time. A failed ASSERT leaves only this helper, not the test that called it.
  void start(const KX_CREDIT_CONFIG& c) {
    ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
    kxCreditSetDistribution(0x20, 0);
    u16 v[2] = {0, 0};
    kxCreditUpdate(1, 2, v, 0);  // the counters' first values only set the base
    // Sounds left in the queue would be taken for the first coin's sound, so it is emptied here.
    while (kxCreditGetSound()) {
    }
  }
  // Runs for tests that call kxCreditInit themselves too, so no state reaches the next test.
  void TearDown() override { kxCreditExit(); }
  // The board's coin counter of slot 1 moves to value.
  void coin(u16 value, u32 sw = 0) {
    // value is an absolute reading, not a number of coins: after a reading of 2, passing 3 adds
    // one coin and passing 2 again adds none. Slot 2 stays at 0.
    u16 v[2] = {value, 0};
    kxCreditUpdate(1, 2, v, sw);
  }
  KX_CREDIT_PDATA player0() {
    KX_CREDIT_DATA d = {};
    kxCreditLoadData(&d);
    return d.Player[0];
  }
};

TEST_F(Credit, TwoCoinsPerCredit) {
  start(config(2));
  EXPECT_STREQ(kxCreditGetCreditString(0), "0/2");
  struct Step {
    int credit, remain, sound;
    const char* text;
  } steps[] = {{0, 1, 1, "1/2"}, {1, 0, 2, "1 "}, {1, 1, 1, "1 1/2"}};
  // The readings 1, 2 and 3 add one coin each. Sound 1 marks a coin that leaves a part credit and
  // sound 2 one that completes a credit; a whole credit prints with a trailing space and no
  // fraction.
  for (int i = 0; i < 3; ++i) {
    coin(u16(i + 1));
    const Step& s = steps[i];
    EXPECT_EQ(player0().Credit, s.credit) << i;
    EXPECT_EQ(player0().Remain, s.remain) << i;
    EXPECT_EQ(kxCreditGetSound(), s.sound) << i;
    EXPECT_EQ(kxCreditGetSound(), 0);
    EXPECT_STREQ(kxCreditGetCreditString(0), s.text);
  }
  // Coins are booked as they fall but credits only when whole: 3 coins at 2 per credit book 1
  // credit, and the odd coin stays in Remain.
  KX_CREDIT_BOOKKEEPING b;
  kxCreditLoadBookkeeping(&b);
  EXPECT_EQ(b.CoinChute[0], 3u);
  EXPECT_EQ(b.TotalCoin, 3u);
  EXPECT_EQ(b.CoinCredit, 1u);
}

TEST_F(Credit, CeilingHoldsWithoutSound) {
  start(config(2, 9));
  // 18 coins at 2 per credit give exactly the 9 credits of MaxCredit, with no remainder.
  for (int i = 1; i <= 18; ++i) coin(u16(i));
  while (kxCreditGetSound()) {
  }
  EXPECT_EQ(player0().Credit, 9);
  // At the ceiling a coin is not even kept as a part credit, so Remain stays 0 and no sound is
  // queued.
  coin(19);
  EXPECT_EQ(player0().Credit, 9);
  EXPECT_EQ(player0().Remain, 0);
  EXPECT_EQ(kxCreditGetSound(), 0);
  coin(20);
  EXPECT_EQ(player0().Remain, 0);
}

TEST_F(Credit, CounterRollOverQueuesADecrement) {
  start(config());
  coin(255);
  EXPECT_EQ(kxCreditGetEvent(), nullptr);
  // Going from 255 to 256 wraps the low byte, and that queues exactly one event, carrying 256 in
  // Data[2]. The earlier jump from 0 to 255 stays within the byte and queues none.
  coin(256);
  EXPECT_EQ(player0().Credit, 9);  // 255 coins, then one more, at the ceiling
  const KX_CREDIT_EVENT* e = kxCreditGetEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Command, 1u);
  EXPECT_EQ(e->Data[0], 1u);
  EXPECT_EQ(e->Data[1], 1u);
  EXPECT_EQ(e->Data[2], 256u);
  EXPECT_EQ(kxCreditGetEvent(), nullptr);
}

// The board's counter keeps its low byte, which wraps from 255 to 0: the
// coins between two readings count across the wrap, never as a negative jump.
TEST_F(Credit, CoinsAcrossTheCounterWrapCount) {
  start(config());
  struct Case {
    u16 from, to;
    u32 coins;
  } cases[] = {{250, 2, 8}, {255, 0, 1}, {0x1FF, 0x200, 1}, {0x2FE, 0x301, 3}, {0x3FD, 0x3FE, 1}};
  // The expected count is the low-byte difference modulo 256: 250 to 2 gives 8, and 0x2FE to 0x301
  // goes from 0xFE to 0x01, which gives 3.
  for (const Case& c : cases) {
    // Moving to the start value can itself add coins, so the first snapshot is taken after it and
    // only the second move is measured.
    coin(c.from);
    KX_CREDIT_BOOKKEEPING before, after;
    kxCreditLoadBookkeeping(&before);
    coin(c.to);
    kxCreditLoadBookkeeping(&after);
    EXPECT_EQ(after.TotalCoin - before.TotalCoin, c.coins) << c.from << " -> " << c.to;
    EXPECT_EQ(after.CoinChute[0] - before.CoinChute[0], c.coins) << c.from << " -> " << c.to;
    // Credits are already at the ceiling of 9 after the first reading, so they may grow by less
    // than the coins, which are still booked in full.
    EXPECT_LE(after.TotalCredit - before.TotalCredit, c.coins) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(player0().Credit, 9);
}

TEST_F(Credit, CoinsWithConditionBitsAddNothing) {
  start(config());
  // Each value has one or both of the top two bits set, and its low bits must not be counted as
  // coins.
  for (u16 v : {u16(0x4003), u16(0x8000), u16(0xC001)}) {
    coin(v);
    EXPECT_EQ(player0().Credit, 0) << v;
  }
  coin(2);  // the previous value had condition bits: only the base moves
  EXPECT_EQ(player0().Credit, 0);
  coin(3);
  EXPECT_EQ(player0().Credit, 1);
}

TEST_F(Credit, ServiceNeedsSevenUpdatesHeld) {
  start(config());
  const u32 service = 1u << 4;
  // Six updates with the switch held are one too few; the seventh gives the credit. Holding on
  // gives no more, and only a release lets the next seven count as a new press.
  for (int i = 0; i < 6; ++i) coin(0, service);
  EXPECT_EQ(player0().Credit, 0);
  coin(0, service);
  EXPECT_EQ(player0().Credit, 1);
  for (int i = 0; i < 20; ++i) coin(0, service);
  EXPECT_EQ(player0().Credit, 1);
  coin(0, 0);
  for (int i = 0; i < 7; ++i) coin(0, service);
  EXPECT_EQ(player0().Credit, 2);
  KX_CREDIT_BOOKKEEPING b;
  kxCreditLoadBookkeeping(&b);
  EXPECT_EQ(b.ServiceCredit, 2u);
  EXPECT_EQ(b.TotalCredit, 2u);
}

// On the default chute every SERVICE press credits player 0 while fewer
// than MaxService came in a row; a coin starts the row again.
TEST_F(Credit, ServicePressesInARowStopAtTheLimitOnTheDefaultChute) {
  // The high credit ceiling makes MaxService the only limit that can stop the presses.
  KX_CREDIT_CONFIG c = config(1, 99);
  c.MaxService = 3;
  ASSERT_EQ(c.ChuteType, 0);
  start(c);
  const u32 service = 1u << 4;
  u16 coins = 0;  // the board's coin counter
  // One full press is seven held updates and a release. Repeating the current coin reading keeps
  // the press from adding coins or resetting the row.
  auto press = [&] {
    for (int i = 0; i < 7; ++i) coin(coins, service);
    coin(coins, 0);
  };
  for (int n = 1; n <= 5; ++n) {
    press();
    EXPECT_EQ(player0().Credit, std::min(n, 3)) << n << " presses";
  }
  EXPECT_EQ(player0().ServicesInRow, 3);
  coin(++coins);
  EXPECT_EQ(player0().ServicesInRow, 0);
  press();
  EXPECT_EQ(player0().Credit, 5) << "three services, a coin and one more service";
  KX_CREDIT_BOOKKEEPING b;
  kxCreditLoadBookkeeping(&b);
  EXPECT_EQ(b.ServiceCredit, 4u);
}

TEST_F(Credit, CommonServiceAddsOncePerPress) {
  KX_CREDIT_CONFIG c = config();
  c.Players = 2;
  c.ChuteType = 1;
  c.ServiceType = 0;
  c.MaxService = 2;
  start(c);
  // The return value is the sum over both players, one credit each, while the row grows by one per
  // press. With MaxService 2 the third press therefore adds nothing.
  EXPECT_EQ(kxCreditAddService(0, 1), 2);  // both players, one press counted
  KX_CREDIT_DATA d;
  kxCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 1);
  EXPECT_EQ(d.Player[1].Credit, 1);
  EXPECT_EQ(d.Player[0].ServicesInRow, 1);
  EXPECT_EQ(kxCreditAddService(0, 1), 2);
  EXPECT_EQ(kxCreditAddService(0, 1), 0);  // MaxService reached
  kxCreditAddCoin(1, 1);                   // a coin resets the common row
  EXPECT_EQ(kxCreditAddService(0, 1), 2);
}

TEST_F(Credit, SpendingAndStatus) {
  start(config());
  EXPECT_EQ(kxCreditGetStatus(0, 0), 0);
  EXPECT_EQ(kxCreditIsEnough(0, 0), 0);
  coin(2);
  // Asking for the status spends nothing; kxCreditIsEnough takes the cost when it succeeds, so 2
  // credits become 1.
  EXPECT_EQ(kxCreditGetStatus(0, 0), 2);
  EXPECT_EQ(kxCreditGetStatus(1, 0), 0);  // not below Players
  EXPECT_EQ(kxCreditGetStatus(0, 8), 0);
  EXPECT_EQ(kxCreditIsEnough(0, 0), 1);
  EXPECT_EQ(player0().Credit, 1);
  KX_CREDIT_CONFIG fp = config();
  // With Operation 1 a start is granted with no credit, there is no credit text, so callers must
  // expect a null pointer, and added coins count for nothing.
  fp.Operation = 1;
  start(fp);
  EXPECT_EQ(kxCreditGetStatus(0, 1), 2);
  EXPECT_EQ(kxCreditIsEnough(0, 1), 1);
  EXPECT_EQ(kxCreditGetCreditString(0), nullptr);
  EXPECT_EQ(kxCreditAddCoin(0, 3), 0);
}

TEST_F(Credit, InitRepairsStoredData) {
  KX_CREDIT_CONFIG c = config(1, 9);
  KX_CREDIT_DATA d = {};
  d.Player[0] = {40, 3, 7, 2, 1};
  ASSERT_EQ(kxCreditInit(&c, &d, nullptr), 0);
  EXPECT_TRUE(kxCreditIsModified(KX_CREDIT_MOD_DATA));
  EXPECT_FALSE(kxCreditIsModified(KX_CREDIT_MOD_DATA));  // read and cleared
  EXPECT_FALSE(kxCreditIsModified(KX_CREDIT_MOD_CONFIG));
  EXPECT_TRUE(kxCreditIsModified(KX_CREDIT_MOD_BOOKKEEPING));  // none was given
  KX_CREDIT_PDATA p = player0();
  // Credits above MaxCredit are cut to the ceiling instead of being thrown away.
  EXPECT_EQ(p.Credit, 9);
  EXPECT_EQ(p.Remain, 0);
  EXPECT_EQ(p.Base, 1);
  EXPECT_EQ(p.CoinsInRow, 0);
  KX_CREDIT_CONFIG bad = c;
  bad.MaxCredit = 100;
  // A refused configuration still leaves a working library: the call returns -2 but installs
  // defaults, and the credits in d are not taken over.
  EXPECT_EQ(kxCreditInit(&bad, &d, nullptr), -2);
  KX_CREDIT_CONFIG now;
  kxCreditLoadConfig(&now);
  EXPECT_EQ(now.MaxCredit, 99);
  EXPECT_EQ(now.Players, 2);
  EXPECT_EQ(player0().Credit, 0);
}

TEST(CreditConfig, Validity) {
  struct Case {
    void (*edit)(KX_CREDIT_CONFIG&);
    bool valid;
  } cases[] = {
      {[](KX_CREDIT_CONFIG&) {}, true},
      {[](KX_CREDIT_CONFIG& c) { c.MaxCredit = 8; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.MaxService = 0; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.Players = 5; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.BonusAdder = 1; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.BonusAdder = 9; }, true},
      {[](KX_CREDIT_CONFIG& c) { c.Cost[7] = 0; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.CoinRate[1] = 10; }, false},
      {[](KX_CREDIT_CONFIG& c) { c.ChuteType = 2; }, false},
  };
  for (const Case& k : cases) {
    // Every edit starts from a fresh valid configuration, so the one changed field decides the
    // result. BonusAdder is valid at 0 and 9 but not at 1.
    KX_CREDIT_CONFIG c = config();
    k.edit(c);
    EXPECT_EQ(kxCreditIsValidConfig(&c), k.valid);
  }
  KX_CREDIT_CONFIG c = config(3);
  EXPECT_TRUE(kxCreditIsPresetConfig(&c));  // rate 3 with single-unit coins
  c.CoinRate[0] = 2;
  EXPECT_FALSE(kxCreditIsPresetConfig(&c));
  c = config(5);
  EXPECT_TRUE(kxCreditIsPresetConfig(&c));
}

TEST_F(Credit, BonusCoins) {
  KX_CREDIT_CONFIG c = config(1, 99);
  c.BonusAdder = 3;
  start(c);
  EXPECT_EQ(kxCreditAddCoin(0, 2), 2);
  // The run stands at 2, so this coin is the third: it returns 1 plus the bonus 1, and the run
  // goes back to 0.
  EXPECT_EQ(kxCreditAddCoin(0, 1), 2);  // the third coin in a row brings one more
  EXPECT_EQ(player0().CoinsInRow, 0);
}

// A start spends its cost and ends the run of coins toward the bonus.
TEST_F(Credit, AStartEndsTheBonusCoinRun) {
  KX_CREDIT_CONFIG c = config(1, 99);
  c.BonusAdder = 3;
  start(c);
  EXPECT_EQ(kxCreditAddCoin(0, 2), 2);
  EXPECT_EQ(player0().CoinsInRow, 2);
  // If the start left the run at 2, the next single coin would complete it and return 2 instead of
  // 1.
  EXPECT_EQ(kxCreditIsEnough(0, 0), 1);
  EXPECT_EQ(player0().CoinsInRow, 0);
  EXPECT_EQ(kxCreditAddCoin(0, 1), 1) << "the run starts again: no bonus";
  EXPECT_EQ(player0().CoinsInRow, 1);
  EXPECT_EQ(kxCreditAddCoin(0, 2), 3) << "the third coin of the new run brings the bonus";
}

TEST_F(Credit, RingsDropWhenFull) {
  start(config());
  // Both queues take 15 entries and refuse the sixteenth with -1, leaving it to the caller to
  // notice the loss.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kxCreditSetSound(1), 0);
  EXPECT_EQ(kxCreditSetSound(1), -1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kxCreditSetEvent(1, 1, 1, 0), 0);
  EXPECT_EQ(kxCreditSetEvent(1, 1, 1, 0), -1);
  EXPECT_EQ(kxCreditUpdate(2, 2, nullptr, 0), -1);  // no second credit node
  EXPECT_EQ(kxCreditUpdate(1, 2, nullptr, 0), -1);
}

TEST_F(Credit, DistributionPicksThePlayer) {
  KX_CREDIT_CONFIG c = config();
  c.Players = 2;
  c.ChuteType = 1;
  start(c);
  kxCreditSetDistribution(0x10, 0x11);
  // The same node and slot give player 0 now and player 1 after the next distribution, so a change
  // applies at once.
  EXPECT_EQ(kxCreditGetPlayer(1, 1), 0);
  EXPECT_EQ(kxCreditGetPlayer(2, 0), 1);
  kxCreditSetDistribution(0x20, 0);
  EXPECT_EQ(kxCreditGetPlayer(1, 1), 1);
  EXPECT_EQ(kxCreditGetPlayer(1, 3), 0);  // player 3 is not below Players
}

}  // namespace
