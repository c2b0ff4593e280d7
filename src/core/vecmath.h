// Vector and matrix types.
#pragma once

namespace prj {
namespace vecmath {

struct Vector2f {
  float x = 0, y = 0;
  Vector2f() = default;
  Vector2f(float x_, float y_) : x(x_), y(y_) {}
};

struct Vector3f {
  float x = 0, y = 0, z = 0;
  Vector3f() = default;
  Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct Vector4f {
  float x = 0, y = 0, z = 0, w = 0;
  Vector4f() = default;
  Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

}  // namespace vecmath
}  // namespace prj

using prj::vecmath::Vector2f;
using prj::vecmath::Vector3f;
using prj::vecmath::Vector4f;
