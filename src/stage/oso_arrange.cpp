#include "stage/oso_arrange.h"

namespace {
// No stage arranges objects of its own yet: each list is its end entry alone.
const OsoArng st_arrange_stage1[] = {
    {0, 0, 0, 0, -1, POS3(0, 0, 0), ROT3(0, 0, 0), 0, 0},
};
const OsoArng st_arrange_null = {0, 0, 0, 0, -1, POS3(0, 0, 0), ROT3(0, 0, 0), 0, 0};
}  // namespace

const OsoArng* osoaGetArrange() { return st_arrange_stage1; }
const OsoArng* osoaGetNullArrange() { return &st_arrange_null; }
