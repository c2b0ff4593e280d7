// Saving the coin settings restarts the credit library; coins must still
// count afterwards, in the same process.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/main.h"
#include "fixtures/jvs_builder.h"
#include "io/arcade.h"
#include "io/io_jvs.h"
#include "kxlib/kx_credit.h"
#include "kxlib/kx_jvs.h"
#include "kxlib/kx_lib.h"
#include "platform/jvsboard.h"

namespace {

// Brings up the base library, then credit, then the JVS input, and takes them down in the reverse
// order. The parameter goes to the board environment's reset, so the test runs once per value.
class CreditSave : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    env.reset(GetParam());
    kxJvsSetResetPause(1000);
    init_config();
    set_test_flag(0);
    ASSERT_EQ(kxLibInit(nullptr), 0);
    config = KX_CREDIT_CONFIG{};
    config.MaxCredit = 9;
    config.MaxService = 9;
    config.Players = 1;
    config.ServiceType = 1;
    config.CoinRate[0] = config.CoinRate[1] = 1;
    config.CreditRate = 1;
    for (u8& v : config.Cost) v = 1;
    ASSERT_EQ(kxCreditInit(&config, nullptr, nullptr), 0);
    init_io_jvs();
  }
  void TearDown() override {
    dest_io_jvs();
    kxCreditExit();
    kxLibExit();
  }
  void frame() {
    send_io_jvs_process();
    recv_io_jvs_process();
    ctrl_io_jvs();
  }
  u32 total_coins() {
    KX_CREDIT_BOOKKEEPING b = {};
    kxCreditLoadBookkeeping(&b);
    return b.TotalCoin;
  }
  KX_CREDIT_CONFIG config;
  fixtures::BoardEnv env;
};

TEST_P(CreditSave, ACoinCountsAfterTheSettingsWereSaved) {
  // The first frame takes the board's counter as the base, so the rise to 1 afterwards counts as
  // one coin.
  frame();
  platform::jvs_bus().nodes[0].coin[0] = 1;
  frame();
  ASSERT_EQ(total_coins(), 1u) << "counted before the save";
  config.CoinRate[0] = 2;
  ASSERT_EQ(kxlib_save_credit_config(false, &config), 0);
  EXPECT_EQ(total_coins(), 1u) << "the coin bookkeeping survives the restart";
  frame();  // the counter's present value becomes the restarted library's base
  // The board's counter is a running total: going from 1 to 2 is one more coin, not two.
  platform::jvs_bus().nodes[0].coin[0] = 2;
  frame();
  EXPECT_EQ(total_coins(), 2u);
  KX_CREDIT_DATA d = {};
  kxCreditLoadData(&d);
  // Coin rate 2 over credit rate 1 gives two credits. The credit from before the save is not among
  // them, or this would read 3.
  EXPECT_EQ(d.Player[0].Credit, 2) << "one coin at the new rate of two credits";
}

INSTANTIATE_TEST_SUITE_P(Nodes, CreditSave, ::testing::Values(1, 2));

}  // namespace
