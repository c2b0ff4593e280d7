// The aim cursor's display with the lock counter beside it while a KALDER
// lock-on runs (cursor steps 2 to 4).
#include "enemy/enemy_query.h"
#include "player/flight.h"
#include "render/sprite.h"

namespace {

// Placeholder digits: the credit line's glyphs of sprite set 2.
const u32 spr_num_tbl[10] = {0x20059, 0x2005A, 0x2005B, 0x2005C, 0x2005D,
                             0x2005E, 0x2005F, 0x20060, 0x20061, 0x20062};
constexpr u32 kLockLabel = 131172, kLockSeparator = 131182;
constexpr u32 kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF00u;
constexpr float kPrio = 4.0f;

SprArgs at(const Player* p, u32 id, float dx, float dy, u32 color) {
  SprArgs a;
  a.id = id;
  a.color = color;
  a.attr = M_SPR_ATTR_CTR_LT;
  a.trans = Vector3f(p->sight_pos.x + dx, p->sight_pos.y + dy, 0.0f);
  return a;
}

void put_two_digits(const Player* p, int n, float dx, float dy, u32 color) {
  SprArgs a = at(p, 0, dx, dy, color);
  a.fprio = kPrio;
  put_spr_num(&a, n < 0 ? 0 : n > 99 ? 99 : n, "%02d", 9, spr_num_tbl);
}

}  // namespace

void disp_player_aim_point(Player* p) {
  if (!is_playable_internal(p)) return;
  p->sight_aeth.disp();
  if (p->sight_step < 2 || p->sight_step > 4) return;
  const int locked = get_enemy_lockon_count(), avail = get_enemy_lockon_available();
  const u32 c = locked < avail ? kWhite : kYellow;
  SprArgs label = at(p, kLockLabel, -13.0f, 59.0f, c);
  put_sprite(&label, kPrio);
  put_two_digits(p, locked, -23.0f, 68.0f, c);
  SprArgs sep = at(p, kLockSeparator, -4.0f, 68.0f, c);
  put_sprite(&sep, kPrio);
  put_two_digits(p, avail, 6.0f, 68.0f, kYellow);
}
