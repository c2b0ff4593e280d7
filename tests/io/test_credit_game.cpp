/*
 * Drives the game's credit functions over the kx credit library for one player. Coins go in
 * through kxCreditAddCoin, ctrl_credit runs a pass, and the balance, texts and spend results are
 * then checked. Two separate ways of playing free are covered: the game's DBGF_FREEPLAY flag and
 * the library's own Operation setting. The flag is set apart from the library's configuration, so
 * the fixture clears it itself before and after each test.
 */
#include <gtest/gtest.h>

#include "core/debug.h"
#include "io/credit.h"
#include "kxlib/kx_credit.h"

namespace {

class CreditGame : public ::testing::Test {
 protected:
  void SetUp() override {
    KX_CREDIT_CONFIG c = {};
    c.MaxCredit = 9;
    c.MaxService = 9;
    c.Players = 1;
    c.ServiceType = 1;
    // A coin is worth one unit and a credit takes two, so six coins make three credits and a
    // single coin reads as "1/2".
    c.CoinRate[0] = c.CoinRate[1] = 1;
    c.CreditRate = 2;
    for (u8& v : c.Cost) v = 1;
    // Index 1 is the continue's cost. With a start at one and a continue at two, three credits go
    // to 2 and then to 0, so charging the wrong sequence shows in the count.
    c.Cost[1] = 2;
    ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
    init_credit();
    clr_debug_flag(DBGF_FREEPLAY);
  }
  void TearDown() override {
    kxCreditExit();
    clr_debug_flag(DBGF_FREEPLAY);
  }
};

TEST_F(CreditGame, SpendForAStartWithPlayerMinusOne) {
  kxCreditAddCoin(0, 6);  // 3 credits
  ctrl_credit();
  EXPECT_TRUE(is_credit_deposit(0));
  ctrl_credit();
  EXPECT_FALSE(is_credit_deposit(0));  // one pass only
  EXPECT_EQ(check_credit_status(-1, CREDIT_SEQ_START), CREDIT_STAT_ENOUGH);
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_START));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 2);  // the start cost, once
  EXPECT_TRUE(check_credit_spend(0, CREDIT_SEQ_CONTINUE));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 0);
  EXPECT_FALSE(check_credit_spend(0, CREDIT_SEQ_START));
  EXPECT_FALSE(check_credit_spend(0, 2));
  EXPECT_EQ(check_credit_status(0, 2), CREDIT_STAT_NONE);
}

TEST_F(CreditGame, TextsAndFreePlay) {
  kxCreditAddCoin(0, 1);
  ctrl_credit();
  EXPECT_STREQ(get_credit_string(0), "1/2");
  EXPECT_EQ(get_credit_remain(0), 1);
  EXPECT_EQ(get_credit_base(0), 2);
  EXPECT_EQ(check_credit_status(0, CREDIT_SEQ_START), CREDIT_STAT_MORECOIN);
  // One coin is half a credit, too little for a start, so only the flag can let it through.
  set_debug_flag(DBGF_FREEPLAY);
  EXPECT_TRUE(check_credit_spend(0, CREDIT_SEQ_START));
  EXPECT_EQ(get_credit_remain(0), 1);  // nothing was spent
  KX_CREDIT_CONFIG c;
  kxCreditLoadConfig(&c);
  c.Operation = 1;
  kxCreditInit(&c, nullptr, nullptr);
  ctrl_credit();
  EXPECT_TRUE(is_credit_freeplay(0));
  EXPECT_STREQ(get_credit_string(0), "FREEPLAY");
  clear_credit();
}

// "-free" lets a start through without a credit, but the spend is tried
// first: a banked credit is spent. A continue under the flag is free and
// spends nothing, banked credit or not.
TEST_F(CreditGame, UnderFreeAStartSpendsABankedCreditAndAContinueNothing) {
  set_debug_flag(DBGF_FREEPLAY);
  EXPECT_TRUE(is_credit_free(-1));
  EXPECT_FALSE(is_credit_freeplay(-1));
  EXPECT_EQ(check_credit_status(-1, CREDIT_SEQ_CONTINUE), CREDIT_STAT_NONE) << "the library's own status";
  EXPECT_TRUE(is_credit_enough(-1, CREDIT_SEQ_CONTINUE)) << "no credit, and a continue all the same";
  EXPECT_TRUE(is_credit_enough(-1, CREDIT_SEQ_START));
  // The flag opens the start and the continue only; sequence 2 stays refused.
  EXPECT_FALSE(is_credit_enough(-1, 2));
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_START));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 0);
  kxCreditAddCoin(0, 6);  // 3 credits
  ctrl_credit();
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_START));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 2) << "the banked credit went to the start";
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_CONTINUE));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 2) << "the continue spent nothing";
  clr_debug_flag(DBGF_FREEPLAY);
  EXPECT_FALSE(is_credit_free(-1));
  // The balance of two just covers the continue, so the count reaches 0 and the next attempt is
  // refused.
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_CONTINUE));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 0) << "in coin play the continue costs its two credits";
  EXPECT_FALSE(is_credit_enough(-1, CREDIT_SEQ_CONTINUE));
  EXPECT_FALSE(check_credit_spend(-1, CREDIT_SEQ_CONTINUE));
}

// The operator's free play: both sequences go on at once and spend nothing.
TEST_F(CreditGame, UnderTheOperatorsFreePlayAContinueIsFree) {
  KX_CREDIT_CONFIG c;
  kxCreditLoadConfig(&c);
  c.Operation = 1;
  ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
  ctrl_credit();
  EXPECT_TRUE(is_credit_free(-1));
  // No coin was added, so each success comes from free play alone.
  for (int seq : {CREDIT_SEQ_START, CREDIT_SEQ_CONTINUE}) {
    EXPECT_TRUE(is_credit_enough(-1, seq)) << seq;
    EXPECT_TRUE(check_credit_spend(-1, seq)) << seq;
  }
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 0);
}

}  // namespace
