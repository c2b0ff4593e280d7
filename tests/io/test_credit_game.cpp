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
    c.CoinRate[0] = c.CoinRate[1] = 1;
    c.CreditRate = 2;
    for (u8& v : c.Cost) v = 1;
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
// first: a banked credit is spent. A continue needs its credit under the
// flag too (is_credit_enough, which the continue prompt asks first).
TEST_F(CreditGame, UnderFreeAStartIsFreeButABankedCreditIsSpent) {
  set_debug_flag(DBGF_FREEPLAY);
  EXPECT_TRUE(is_credit_start_free(-1));
  EXPECT_FALSE(is_credit_freeplay(-1));
  EXPECT_FALSE(is_credit_enough(-1, CREDIT_SEQ_CONTINUE)) << "no credit for a continue";
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_START));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 0);
  kxCreditAddCoin(0, 4);  // 2 credits
  ctrl_credit();
  EXPECT_TRUE(check_credit_spend(-1, CREDIT_SEQ_START));
  ctrl_credit();
  EXPECT_EQ(get_credit_num(0), 1) << "the banked credit went to the start";
  clr_debug_flag(DBGF_FREEPLAY);
  EXPECT_FALSE(is_credit_start_free(-1));
}

}  // namespace
