// The caption test ("CAP TEST"): plays every radio voice with its subtitle,
// in either language, through a caption task of its own.
#pragma once
#include "core/types.h"
#include "scene/caption.h"

struct CaptionTest {
  i32 index;
  i32 req;
  bool disp_info;
  i32 language_backup;
};

// The 943 caption codes, in table order.
extern const i32* const caption_code_list;
extern const char* const lang_tbl[CAPTION_LANGUAGES];

void start_captest();
// The step of the index: 1, 10 while one of 0x2000 and 0x8000 is held, 100 while both are.
int captest_step_size(bool push6, bool push8);
int captest_step_index(int index, int d);
