// Sprite ids of the cockpit display (sprite set 2), shared with the
// placeholder builder so the digits it draws are the ones the display asks for.
#pragma once
#include "core/types.h"

namespace cockpit_spr {

constexpr u32 kSet = 2u << 16;
// Plates of the F14D, F15E and FA18E; the second plate is 310 further on.
constexpr u32 kPlate[3] = {131486, 131487, 131488};
constexpr u32 kPlateSecond = 310;
// Aircraft icons by plane (F14D, F15E, FA18E) x 4 + colour.
constexpr u32 kAcIcon[12] = {131474, 131476, 131475, 131477, 131478, 131480,
                             131479, 131481, 131482, 131484, 131483, 131485};
constexpr u32 kCross = 131912;
// Digits 0..9 of the two number fonts (placeholder ids).
constexpr u32 kNumA[10] = {kSet | 600, kSet | 601, kSet | 602, kSet | 603, kSet | 604,
                           kSet | 605, kSet | 606, kSet | 607, kSet | 608, kSet | 609};
constexpr u32 kNumB[10] = {kSet | 610, kSet | 611, kSet | 612, kSet | 613, kSet | 614,
                           kSet | 615, kSet | 616, kSet | 617, kSet | 618, kSet | 619};

}  // namespace cockpit_spr
