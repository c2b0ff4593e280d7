// Coordinate conversions through the current camera and the current screen
// mode (the conversions themselves, on a given CoordCamera, are core's).
#pragma once
#include "core/prjutil.h"

CoordCamera* get_coord_camera(CoordCamera* cam);
float calc_coord_world2view(const Vector3f& world, Vector3f* view);
Vector3f* calc_coord_view2world(const Vector3f& view, Vector3f* world);
float calc_coord_world2screen(const Vector3f& world, Vector3f* screen);
float calc_coord_view2screen(const Vector3f& view, Vector3f* screen);
float calc_coord_screen2view(const Vector3f& screen, Vector3f* view);
float calc_coord_screen2world(const Vector3f& screen, Vector3f* world);
float calc_coord_world2raster(const Vector3f& world, Vector3f* raster);
float calc_coord_view2raster(const Vector3f& view, Vector3f* raster);
float calc_coord_raster2world(const Vector3f& raster, Vector3f* world);
float calc_coord_raster2view(const Vector3f& raster, Vector3f* view);
void calc_coliball_3d2d(ColiBall* dst, const ColiBall* src);
Vector3f* calc_coord_screen2raster(const Vector3f& screen, Vector3f* raster);
Vector3f* calc_coord_raster2screen(const Vector3f& raster, Vector3f* screen);
bool is_raster_in_screen(const Vector3f& raster, float thx, float thy, float thz);
// Heading of the camera seen from the current matrix's frame, plus pi/2.
float calc_light_cone_angle();
