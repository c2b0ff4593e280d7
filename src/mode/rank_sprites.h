// Sprite ids and layer names of the ranking board and the name entry (sprite
// set 8, layout scenes 0x6000x). Header only: the placeholder data builder
// draws its sprites at these same ids.
#pragma once
#include <cstdint>

namespace rank_spr {

constexpr int kFontNum = 55;  // name characters; index 54 is the space
constexpr int kRingNum = 57;  // the characters, then delete (55) and end (56)
constexpr int kRingDelete = 55, kRingEnd = 56;
constexpr int kHonorNum = 73;
constexpr char font_tbl[kFontNum + 1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!%&+-_.,/=?@\\:[]#* ";

// Index of a name character in font_tbl; a character not in it is the space.
constexpr int font_index(char c) {
  for (int i = 0; i < kFontNum; ++i)
    if (font_tbl[i] == c) return i;
  return kFontNum - 1;
}

constexpr uint32_t kSet = 0x80000;
constexpr uint32_t spr_downed_num_tbl[10] = {0x80019, 0x8001A, 0x8001B, 0x8001C, 0x8001D,
                                             0x8001E, 0x8001F, 0x80020, 0x80021, 0x80022};
// By machine 0..2 and colour 0..3.
constexpr uint32_t spr_ac_tbl[3][4] = {
    {0x80160, 0x80162, 0x80161, 0x80163},
    {0x80168, 0x8016A, 0x80169, 0x8016B},
    {0x80164, 0x80166, 0x80165, 0x80167},
};
constexpr uint32_t kSprTeamMark = 0x80178;

// Placeholder ids: the letters of both lists, the ring and the entered
// characters, and the honours past the first four, generated in free ranges
// of the set until the real sprite set fixes them.
constexpr uint32_t kName1pBase = 0x80200, kName2pBase = 0x80240, kRingBase = 0x80280, kNameBase = 0x802C0,
                   kHonorBase = 0x80300;
constexpr uint32_t kHonorFirst[4] = {0x800A5, 0x801AE, 0x800A6, 0x801B5};

constexpr uint32_t spr_name1p(int i) { return kName1pBase + uint32_t(i); }
constexpr uint32_t spr_name2p(int i) { return kName2pBase + uint32_t(i); }
constexpr uint32_t spr_ring(int i) { return kRingBase + uint32_t(i); }
constexpr uint32_t spr_name(int i) { return kNameBase + uint32_t(i); }
constexpr uint32_t spr_kun(int i) { return i < 4 ? kHonorFirst[i] : kHonorBase + uint32_t(i - 4); }

// The character a ring position stands for (delete and end as marks).
constexpr char ring_char(int i) { return i < kFontNum ? font_tbl[i] : i == kRingDelete ? '<' : '>'; }

}  // namespace rank_spr
