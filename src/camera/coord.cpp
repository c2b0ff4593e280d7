/*
 * Bundles the current camera's matrices, viewpoint offset and focal length with the screen size
 * into a CoordCamera, and hands that snapshot to the core conversions. The wrappers rebuild the
 * snapshot on each call, so code converting many points under one camera can take it once through
 * get_coord_camera. Screen coordinates have their origin at the centre with y up; raster
 * coordinates start at the top left with y down.
 */
#include "camera/coord.h"

#include "camera/camera.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/screen.h"

CoordCamera* get_coord_camera(CoordCamera* cam) {
  // The getters' results are not checked, so identity matrices and a zero offset go in first as
  // the fallback.
  cam->mat.setIdentity();
  cam->inv.setIdentity();
  cam->ofs = Vector2f();
  get_camera_matrix(&cam->mat);
  get_camera_inverse_matrix(&cam->inv);
  get_camera_vpoint_offset(&cam->ofs);
  cam->focus = get_camera_focus();
  cam->width = float(get_screen_width());
  cam->height = float(get_screen_height());
  return cam;
}

namespace {

CoordCamera current_camera() {
  CoordCamera cam;
  get_coord_camera(&cam);
  return cam;
}

}  // namespace

float calc_coord_world2view(const Vector3f& world, Vector3f* view) {
  return calc_coord_world2view(current_camera(), world, view);
}
Vector3f* calc_coord_view2world(const Vector3f& view, Vector3f* world) {
  return calc_coord_view2world(current_camera(), view, world);
}
float calc_coord_world2screen(const Vector3f& world, Vector3f* screen) {
  return calc_coord_world2screen(current_camera(), world, screen);
}
float calc_coord_view2screen(const Vector3f& view, Vector3f* screen) {
  return calc_coord_view2screen(current_camera(), view, screen);
}
float calc_coord_screen2view(const Vector3f& screen, Vector3f* view) {
  return calc_coord_screen2view(current_camera(), screen, view);
}
float calc_coord_screen2world(const Vector3f& screen, Vector3f* world) {
  return calc_coord_screen2world(current_camera(), screen, world);
}
float calc_coord_world2raster(const Vector3f& world, Vector3f* raster) {
  return calc_coord_world2raster(current_camera(), world, raster);
}
float calc_coord_view2raster(const Vector3f& view, Vector3f* raster) {
  return calc_coord_view2raster(current_camera(), view, raster);
}
float calc_coord_raster2world(const Vector3f& raster, Vector3f* world) {
  return calc_coord_raster2world(current_camera(), raster, world);
}
float calc_coord_raster2view(const Vector3f& raster, Vector3f* view) {
  return calc_coord_raster2view(current_camera(), raster, view);
}
void calc_coliball_3d2d(ColiBall* dst, const ColiBall* src) {
  calc_coliball_3d2d(current_camera(), dst, src);
}

Vector3f* calc_coord_screen2raster(const Vector3f& screen, Vector3f* raster) {
  float w = float(get_screen_width()), h = float(get_screen_height());
  // On a 640x480 screen, (0, 0) becomes (320, 240) and (-320, 240) becomes (0, 0); z passes
  // through.
  raster->set(w / 2 + screen.x, h / 2 - screen.y, screen.z);
  return raster;
}

Vector3f* calc_coord_raster2screen(const Vector3f& raster, Vector3f* screen) {
  float w = float(get_screen_width()), h = float(get_screen_height());
  screen->set(raster.x - w / 2, h / 2 - raster.y, raster.z);
  return screen;
}

bool is_raster_in_screen(const Vector3f& raster, float thx, float thy, float thz) {
  float w = float(get_screen_width()), h = float(get_screen_height());
  // The x and y margins are inclusive and the depth limit is strict: with width 640 and thx 10, x
  // may run from 10 to 630.
  return raster.z < thz && thx <= raster.x && raster.x <= w - thx && thy <= raster.y && raster.y <= h - thy;
}

float calc_light_cone_angle() {
  Vector3f eye;
  get_camera_position(&eye);
  // The inverse is taken on a pushed copy, so the caller's current matrix survives.
  prj_push_matrix();
  prj_invert_matrix();
  prj_calc_point(&eye, eye);
  prj_pop_matrix();
  return prj_atan2(eye.y, eye.x) + 3.14159265f / 2;
}
