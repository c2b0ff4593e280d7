// What the seats rely on of the core, the credit and the matrix services.
#include <gtest/gtest.h>

#include "core/debug.h"
#include "core/matrix.h"
#include "core/system.h"
#include "core/vecmath.h"
#include "io/credit.h"
#include "kxlib/kx_credit.h"

namespace {

TEST(Neighbours, ZeroMatrixTruncatingFramesAndAFullStack) {
  const Matrix4 m;
  const float* e = &m.m00;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], 0.0f) << i;
  init_system_work();
  const struct {
    float sec;
    int frames;
  } frames[] = {{0.5f, 30}, {20.0f, 1200}, {2.0f, 120}, {0.99f / 60, 0}, {-0.02f, -1}};
  for (auto c : frames) EXPECT_EQ(sec2frm(c.sec), c.frames) << c.sec;
  // The stack is the process's own and outlives init and dest: the test
  // starts it empty and leaves it so, or what draws next works on a copy.
  prj_init_matrix();
  while (msi->over > 0 || msi->count > 0) prj_pop_matrix();
  int pushed = 0;
  while (prj_push_matrix() && pushed < 1000) ++pushed;
  EXPECT_EQ(pushed, 127);
  EXPECT_EQ(prj_push_matrix(), nullptr);
  // Each skipped push takes its pop, then the real entries come off.
  for (int i = 0; i < pushed + 2; ++i) prj_pop_matrix();
  EXPECT_EQ(prj_get_matrix_stack_count(), 0);
  EXPECT_EQ(msi->over, 0);
  EXPECT_EQ(msi->current, &msi->buffer[0]);
  prj_dest_matrix();
}

TEST(Neighbours, FreePlaySpendsWithoutCoins) {
  KX_CREDIT_CONFIG c = {};
  c.MaxCredit = 9;
  c.MaxService = 9;
  c.ServiceType = 1;
  c.Players = 1;
  c.CoinRate[0] = c.CoinRate[1] = 1;
  c.CreditRate = 1;
  for (u8& v : c.Cost) v = 1;
  ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
  init_credit();
  clr_debug_flag(DBGF_FREEPLAY);
  EXPECT_FALSE(check_credit_spend(-1, 0));
  set_debug_flag(DBGF_FREEPLAY);
  EXPECT_TRUE(check_credit_spend(-1, 0));
  clr_debug_flag(DBGF_FREEPLAY);
  kxCreditExit();
}

}  // namespace
