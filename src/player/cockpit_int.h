// What the cockpit's two files share: layout creation and placement in the
// 640 x 480 raster.
#pragma once
#include "player/cockpit.h"

namespace cockpit {

constexpr int kLayoutSet = 2;
inline u32 layout_id(int scene) { return u32(kLayoutSet * 65536 + scene); }

// Starts the slot's layout on scene, scaled to the sprite space.
void create(PlayerInfo2D& s, int scene, float prio, u32 flag, const char* layer = nullptr);
// Places a live layout: pos and center in the raster, scale on top of the
// raster's own, rotation about z.
void place(AetHandle& h, const Vector3f& pos, const Vector3f& center, float sx, float sy, float rot = 0.0f);

}  // namespace cockpit
