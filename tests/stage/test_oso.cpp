/*
 * Checks that the object tables answer as empty: no name finds a behaviour row, and the
 * arrangement list ends before its first object.
 */
#include <gtest/gtest.h>

#include "stage/oso_arrange.h"
#include "stage/oso_table.h"

namespace {

// The set goes in the top byte and the record index in bits 16 to 23, so oso_name(2, 255) is
// 0x02FF0000.
OSONAME oso_name(u32 set, u32 index) { return (set << 24) | (index << 16); }

TEST(OsoTable, NoKindHasABehaviourRow) {
  const OSONAME names[] = {oso_name(1, 0), oso_name(2, 255), oso_name(0, 0), oso_name(3, 0),
                           oso_name(255, 7), oso_name(1, 17) | 0x1234};
  for (OSONAME n : names) EXPECT_EQ(osotGetTable(n), nullptr) << std::hex << n;
}

TEST(OsoArrange, TheListEndsAtItsFirstEntry) {
  const OsoArng* a = osoaGetArrange();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, 0u);
  EXPECT_EQ(a->item, -1);
  EXPECT_EQ(a->resident, 0);
  EXPECT_EQ(a->area, 0);
  int created = 0;
  for (const OsoArng* e = a; e->name != 0; ++e) ++created;
  EXPECT_EQ(created, 0);
  const OsoArng* null = osoaGetNullArrange();
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->name, 0u);
  EXPECT_EQ(null->item, -1);
}

}  // namespace
