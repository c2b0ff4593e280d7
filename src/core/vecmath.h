// Vector and matrix value types.
//
// Plain single-precision values (no heap, no virtual functions). Matrix4 keeps
// its elements row by row (mRC = row R, column C) and multiplies column vectors
// on the right, so its memory image is the transpose of an OpenGL matrix.
#pragma once
#include <cmath>
#include <cstring>

namespace prj {
namespace vecmath {

// Components start at 0 and the arithmetic works in place. Each component is computed only from
// its own counterparts, so an argument may be the object itself.
template <class T>
struct Tuple2 {
  T x = 0, y = 0;
  constexpr Tuple2() = default;
  constexpr Tuple2(T x_, T y_) : x(x_), y(y_) {}
  void set(T x_, T y_) { x = x_, y = y_; }
  void set(const Tuple2& t) { x = t.x, y = t.y; }
  void add(const Tuple2& t) { x += t.x, y += t.y; }
  void scale(T s) { x *= s, y *= s; }
  // Blends (1 - a) * t1 + a * t2. The weight is not clamped: a = 1.5 between 0 and 10 gives 15.
  void interpolate(const Tuple2& t1, const Tuple2& t2, T a) {
    T b = T(1) - a;
    x = b * t1.x + a * t2.x;
    y = b * t1.y + a * t2.y;
  }
};

template <class T>
struct Vector2 : Tuple2<T> {
  constexpr Vector2() = default;
  constexpr Vector2(T x_, T y_) : Tuple2<T>(x_, y_) {}
  constexpr Vector2(const Tuple2<T>& t) : Tuple2<T>(t) {}
  T lengthSquared() const { return this->x * this->x + this->y * this->y; }
  T length() const { return std::sqrt(lengthSquared()); }
  void normalize() {
    T len = length();
    if (len == T(0)) return;
    T k = T(1) / len;
    this->x *= k, this->y *= k;
  }
};

template <class T>
struct Tuple3 {
  T x = 0, y = 0, z = 0;
  constexpr Tuple3() = default;
  constexpr Tuple3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
  void set(T x_, T y_, T z_) { x = x_, y = y_, z = z_; }
  void set(const Tuple3& t) { x = t.x, y = t.y, z = t.z; }
  void get(T* v) const { v[0] = x, v[1] = y, v[2] = z; }
  void add(const Tuple3& t) { x += t.x, y += t.y, z += t.z; }
  void add(const Tuple3& t1, const Tuple3& t2) { x = t1.x + t2.x, y = t1.y + t2.y, z = t1.z + t2.z; }
  void sub(const Tuple3& t) { x -= t.x, y -= t.y, z -= t.z; }
  void sub(const Tuple3& t1, const Tuple3& t2) { x = t1.x - t2.x, y = t1.y - t2.y, z = t1.z - t2.z; }
  void scale(T s) { x *= s, y *= s, z *= s; }
  void scale(T s, const Tuple3& t) { x = s * t.x, y = s * t.y, z = s * t.z; }
  // this = s * t1 + t2: s = 2, t1 = (1, 0, 0) and t2 = (5, 5, 5) give (7, 5, 5). Either operand
  // may be this.
  void scaleAdd(T s, const Tuple3& t1, const Tuple3& t2) {
    x = s * t1.x + t2.x, y = s * t1.y + t2.y, z = s * t1.z + t2.z;
  }
  void interpolate(const Tuple3& t, T a) {
    T b = T(1) - a;
    x = b * x + a * t.x, y = b * y + a * t.y, z = b * z + a * t.z;
  }
  Tuple3& operator+=(const Tuple3& t) {
    add(t);
    return *this;
  }
  Tuple3& operator-=(const Tuple3& t) {
    sub(t);
    return *this;
  }
};

// A direction or displacement. Matrix4::transform picks its overload by this type and leaves the
// translation out, whereas a Point3 is translated.
template <class T>
struct Vector3 : Tuple3<T> {
  constexpr Vector3() = default;
  constexpr Vector3(T x_, T y_, T z_) : Tuple3<T>(x_, y_, z_) {}
  explicit Vector3(const T* v) : Tuple3<T>(v[0], v[1], v[2]) {}
  constexpr Vector3(const Tuple3<T>& t) : Tuple3<T>(t) {}
  T dot(const Vector3& v) const { return this->x * v.x + this->y * v.y + this->z * v.z; }
  // this = v1 x v2 (right-handed); v1 or v2 may be this.
  void cross(const Vector3& v1, const Vector3& v2) {
    // Locals hold the result until the end, or writing x would spoil the later terms when an
    // operand is this. Example: (1, 0, 0) x (0, 1, 0) gives cz = 1 * 1 - 0 * 0 = 1, so (0, 0, 1).
    T cx = v1.y * v2.z - v1.z * v2.y;
    T cy = v1.z * v2.x - v1.x * v2.z;
    T cz = v1.x * v2.y - v1.y * v2.x;
    this->x = cx, this->y = cy, this->z = cz;
  }
  T lengthSquared() const { return this->x * this->x + this->y * this->y + this->z * this->z; }
  T length() const { return std::sqrt(lengthSquared()); }
  void normalize() {
    T len = length();
    if (len == T(0)) return;
    T k = T(1) / len;
    this->x *= k, this->y *= k, this->z *= k;
  }
  void normalize(const Vector3& v) {
    *this = v;
    normalize();
  }
  // Angle to v in [0, pi]; atan2 of cross and dot stays accurate near 0 and pi.
  T angle(const Vector3& v) const {
    Vector3 c;
    c.cross(*this, v);
    // The cross length is proportional to the sine and the dot to the cosine by the same factor,
    // the product of both lengths, so neither vector has to be normalized first.
    return std::fabs(std::atan2(c.length(), dot(v)));
  }
};

template <class T>
struct Point3 : Tuple3<T> {
  constexpr Point3() = default;
  constexpr Point3(T x_, T y_, T z_) : Tuple3<T>(x_, y_, z_) {}
  constexpr Point3(const Tuple3<T>& t) : Tuple3<T>(t) {}
  T distanceSquared(const Point3& p) const {
    T dx = this->x - p.x, dy = this->y - p.y, dz = this->z - p.z;
    return dx * dx + dy * dy + dz * dz;
  }
  T distance(const Point3& p) const { return std::sqrt(distanceSquared(p)); }
};

template <class T>
struct Tuple4 {
  T x = 0, y = 0, z = 0, w = 0;
  constexpr Tuple4() = default;
  constexpr Tuple4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
  void set(T x_, T y_, T z_, T w_) { x = x_, y = y_, z = z_, w = w_; }
  void set(const Tuple4& t) { *this = t; }
  void add(const Tuple4& t) { x += t.x, y += t.y, z += t.z, w += t.w; }
  void add(const Tuple4& t1, const Tuple4& t2) {
    x = t1.x + t2.x, y = t1.y + t2.y, z = t1.z + t2.z, w = t1.w + t2.w;
  }
  void sub(const Tuple4& t1, const Tuple4& t2) {
    x = t1.x - t2.x, y = t1.y - t2.y, z = t1.z - t2.z, w = t1.w - t2.w;
  }
  void scale(T s) { x *= s, y *= s, z *= s, w *= s; }
};

template <class T>
struct Vector4 : Tuple4<T> {
  constexpr Vector4() = default;
  constexpr Vector4(T x_, T y_, T z_, T w_) : Tuple4<T>(x_, y_, z_, w_) {}
  constexpr Vector4(const Tuple4<T>& t) : Tuple4<T>(t) {}
  T lengthSquared() const {
    return this->x * this->x + this->y * this->y + this->z * this->z + this->w * this->w;
  }
  T length() const { return std::sqrt(lengthSquared()); }
  void normalize() {
    T len = length();
    if (len == T(0)) return;
    T k = T(1) / len;
    this->x *= k, this->y *= k, this->z *= k, this->w *= k;
  }
  void set3(const Tuple3<T>& t) { this->x = t.x, this->y = t.y, this->z = t.z; }
};

template <class T>
struct Quat4 : Tuple4<T> {
  constexpr Quat4() = default;
  constexpr Quat4(T x_, T y_, T z_, T w_) : Tuple4<T>(x_, y_, z_, w_) {}
};

template <class T>
struct Matrix3 {
  T m00 = 0, m01 = 0, m02 = 0;
  T m10 = 0, m11 = 0, m12 = 0;
  T m20 = 0, m21 = 0, m22 = 0;
};

// The elements are the only data, so store, load and ref can treat the object as an array with mRC
// at index 4 * R + C. Adding a field or a virtual function, or reordering the elements, would
// break that.
template <class T>
struct Matrix4 {
  T m00 = 0, m01 = 0, m02 = 0, m03 = 0;
  T m10 = 0, m11 = 0, m12 = 0, m13 = 0;
  T m20 = 0, m21 = 0, m22 = 0, m23 = 0;
  T m30 = 0, m31 = 0, m32 = 0, m33 = 0;

  // The zero matrix, not the identity.
  constexpr Matrix4() = default;
  explicit Matrix4(const T* v) { std::memcpy(this, v, sizeof(*this)); }
  constexpr Matrix4(T a00, T a01, T a02, T a03, T a10, T a11, T a12, T a13, T a20, T a21, T a22, T a23, T a30,
                    T a31, T a32, T a33)
      : m00(a00),
        m01(a01),
        m02(a02),
        m03(a03),
        m10(a10),
        m11(a11),
        m12(a12),
        m13(a13),
        m20(a20),
        m21(a21),
        m22(a22),
        m23(a23),
        m30(a30),
        m31(a31),
        m32(a32),
        m33(a33) {}

  void set(T a00, T a01, T a02, T a03, T a10, T a11, T a12, T a13, T a20, T a21, T a22, T a23, T a30, T a31,
           T a32, T a33) {
    *this = Matrix4(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
  }
  void set(const Matrix4& m) { *this = m; }
  constexpr Matrix4& setIdentity() {
    *this = Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return *this;
  }
  // Column 0..3 gets (x, y, z, w) top to bottom; other numbers change nothing.
  void setColumn(int column, T x, T y, T z, T w) {
    if (column < 0 || column > 3) return;
    T e[16];
    store(e);
    e[column] = x, e[4 + column] = y, e[8 + column] = z, e[12 + column] = w;
    load(e);
  }
  void setTranslation(const Vector3<T>& t) { m03 = t.x, m13 = t.y, m23 = t.z; }
  void get(Vector3<T>* trans) const { trans->set(m03, m13, m23); }

  // this = a * b; this may be a or b (both are read before anything is written).
  void mul(const Matrix4& a, const Matrix4& b) {
    T x[16], y[16], r[16];
    a.store(x);
    b.store(y);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        r[i * 4 + j] = x[i * 4 + 0] * y[0 + j] + x[i * 4 + 1] * y[4 + j] + x[i * 4 + 2] * y[8 + j] +
                       x[i * 4 + 3] * y[12 + j];
      }
    }
    load(r);
  }
  void mul(const Matrix4& m) { mul(*this, m); }
  void mul(T s) {
    T e[16];
    store(e);
    for (T& v : e) v *= s;
    load(e);
  }

  // The mul_ operations append on the right: the one appended last acts first.
  void mul_translate(T tx, T ty, T tz) {
    // Adds the offset, measured in the current axes, to the last column. After mul_scale(2, 2, 2)
    // on the identity, mul_translate(1, 0, 0) moves the origin to x = 2; in the other order it
    // ends at x = 1.
    m03 += m00 * tx + m01 * ty + m02 * tz;
    m13 += m10 * tx + m11 * ty + m12 * tz;
    m23 += m20 * tx + m21 * ty + m22 * tz;
    m33 += m30 * tx + m31 * ty + m32 * tz;
  }
  void mul_translate(const Vector3<T>& t) { mul_translate(t.x, t.y, t.z); }
  // Scales the first three columns. The bottom row is not touched, which equals the full product
  // as long as m30, m31 and m32 are 0, as in an affine matrix.
  void mul_scale(T sx, T sy, T sz) {
    m00 *= sx, m01 *= sy, m02 *= sz;
    m10 *= sx, m11 *= sy, m12 *= sz;
    m20 *= sx, m21 *= sy, m22 *= sz;
  }
  void mul_scale(const Vector3<T>& s) { mul_scale(s.x, s.y, s.z); }
  void mul_rotate_x(T rad) { mul_rotate_x(std::sin(rad), std::cos(rad)); }
  void mul_rotate_y(T rad) { mul_rotate_y(std::sin(rad), std::cos(rad)); }
  void mul_rotate_z(T rad) { mul_rotate_z(std::sin(rad), std::cos(rad)); }
  void mul_rotate_x(T s, T c) {
    rot_cols(m01, m02, s, c);
    rot_cols(m11, m12, s, c);
    rot_cols(m21, m22, s, c);
    rot_cols(m31, m32, s, c);
  }
  // The column pair is (2, 0), not (0, 2): a positive turn about y carries z towards x, and this
  // order lets rot_cols use the same signs as for the other axes.
  void mul_rotate_y(T s, T c) {
    rot_cols(m02, m00, s, c);
    rot_cols(m12, m10, s, c);
    rot_cols(m22, m20, s, c);
    rot_cols(m32, m30, s, c);
  }
  void mul_rotate_z(T s, T c) {
    rot_cols(m00, m01, s, c);
    rot_cols(m10, m11, s, c);
    rot_cols(m20, m21, s, c);
    rot_cols(m30, m31, s, c);
  }
  // Pure rotation about Y.
  void rotY(T rad) {
    T s = std::sin(rad), c = std::cos(rad);
    *this = Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
  }

  // Expands over row pairs: each 2x2 minor of rows 0 and 1 is multiplied by the minor of rows 2
  // and 3 on the other two columns. For diag(2, 3, 4, 1) only s[0] = 6 and c[5] = 4 are nonzero,
  // so the result is 24.
  T determinant() const {
    T s[6], c[6];
    minors(s, c);
    return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
  }
  // Inverse by cofactors; a matrix whose determinant is exactly 0 stays as it is.
  // The adjugate is built four lanes at a time so that the compiler can keep
  // each row in one vector register.
  void invert() {
    T s[6], c[6];
    minors(s, c);
    T det = s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    // Avoids dividing by 0. Nothing is returned, so a caller that must know whether the matrix was
    // inverted has to test determinant() first.
    if (det == T(0)) return;
    const T k = T(1) / det;
    // Lane j belongs to column j of the result. The source rows come as 1, 0, 3, 2 because the
    // cofactors for column 0 need row 1, those for column 1 need row 0, and so on; P, Q, R and U
    // hold source columns 0 to 3.
    const T P[4] = {m10, m00, m30, m20}, Q[4] = {m11, m01, m31, m21};
    const T R[4] = {m12, m02, m32, m22}, U[4] = {m13, m03, m33, m23};
    T K[6][4];
    for (int i = 0; i < 6; ++i) K[i][0] = K[i][1] = c[i], K[i][2] = K[i][3] = s[i];
    // The checkerboard of cofactor signs with 1 / det folded in. For diag(2, 3, 4, 1), k = 1 / 24
    // and r[0] = 3 * 4 / 24 = 0.5, the reciprocal of m00.
    const T even[4] = {k, -k, k, -k}, odd[4] = {-k, k, -k, k};
    T r[16];
    for (int j = 0; j < 4; ++j) {
      r[0 + j] = (Q[j] * K[5][j] - R[j] * K[4][j] + U[j] * K[3][j]) * even[j];
      r[4 + j] = (P[j] * K[5][j] - R[j] * K[2][j] + U[j] * K[1][j]) * odd[j];
      r[8 + j] = (P[j] * K[4][j] - Q[j] * K[2][j] + U[j] * K[0][j]) * even[j];
      r[12 + j] = (P[j] * K[3][j] - Q[j] * K[1][j] + R[j] * K[0][j]) * odd[j];
    }
    load(r);
  }
  void invert(const Matrix4& m) {
    *this = m;
    invert();
  }
  // Rigid inverse: exact only for rotation plus translation (no scale).
  void invert_fast() {
    // The inverse of x' = R x + t is x = R^T x' - R^T t, where R^T is the transpose. The old
    // translation and upper triangle are saved first because both are overwritten below.
    T tx = m03, ty = m13, tz = m23;
    T a01 = m01, a02 = m02, a12 = m12;
    m01 = m10, m02 = m20, m12 = m21;
    m10 = a01, m20 = a02, m21 = a12;
    // The m values read here are already the transposed ones, so this must follow the swap. A
    // quarter turn about z with offset (5, 0, 0) ends with offset (0, 5, 0).
    m03 = -(m00 * tx + m01 * ty + m02 * tz);
    m13 = -(m10 * tx + m11 * ty + m12 * tz);
    m23 = -(m20 * tx + m21 * ty + m22 * tz);
  }
  void transpose() {
    Matrix4 t(m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33);
    *this = t;
  }
  void transpose(const Matrix4& m) {
    *this = m;
    transpose();
  }
  // Both names do the same swap in place, so a second call brings the first layout back.
  void vm_to_gl() { transpose(); }
  void gl_to_vm() { transpose(); }
  // The 16 elements in storage order (for OpenGL after vm_to_gl).
  T* ref() { return reinterpret_cast<T*>(this); }
  const T* ref() const { return reinterpret_cast<const T*>(this); }

  // Inputs are read completely before the output is written, so in and out may alias.
  void transform(const Point3<T>& in, Point3<T>* out) const {
    // The bottom row is ignored and there is no divide by w; for a projection use the Tuple4
    // overload and divide afterwards.
    T x = in.x, y = in.y, z = in.z;
    out->x = m00 * x + m01 * y + m02 * z + m03;
    out->y = m10 * x + m11 * y + m12 * z + m13;
    out->z = m20 * x + m21 * y + m22 * z + m23;
  }
  void transform(const Vector3<T>& in, Vector3<T>* out) const {
    // Leaves out m03, m13 and m23, so directions turn and scale but do not shift.
    T x = in.x, y = in.y, z = in.z;
    out->x = m00 * x + m01 * y + m02 * z;
    out->y = m10 * x + m11 * y + m12 * z;
    out->z = m20 * x + m21 * y + m22 * z;
  }
  void transform(Vector3<T>* v) const { transform(*v, v); }
  void transform(const Tuple4<T>& in, Tuple4<T>* out) const {
    T x = in.x, y = in.y, z = in.z, w = in.w;
    out->x = m00 * x + m01 * y + m02 * z + m03 * w;
    out->y = m10 * x + m11 * y + m12 * z + m13 * w;
    out->z = m20 * x + m21 * y + m22 * z + m23 * w;
    out->w = m30 * x + m31 * y + m32 * z + m33 * w;
  }

 private:
  void store(T* e) const { std::memcpy(e, this, sizeof(*this)); }
  void load(const T* e) { std::memcpy(this, e, sizeof(*this)); }
  // (a, b) = (a c - b s, b c + a s): the two columns of one row turned together.
  static void rot_cols(T& a, T& b, T s, T c) {
    // The same as multiplying the row on the right by a rotation: with s = 1 and c = 0, (a, b) =
    // (1, 0) becomes (0, -1). Both results are computed before either is stored, since each needs
    // the old a and b.
    T na = a * c + b * s;
    T nb = b * c - a * s;
    a = na, b = nb;
  }
  // 2x2 minors of the upper two rows (s) and the lower two rows (c).
  void minors(T* s, T* c) const {
    // Both arrays run over the column pairs 01, 02, 03, 12, 13, 23 in that order. The determinant
    // pairs s[i] with c[5 - i], so changing the order here means changing it there and in invert.
    s[0] = m00 * m11 - m10 * m01;
    s[1] = m00 * m12 - m10 * m02;
    s[2] = m00 * m13 - m10 * m03;
    s[3] = m01 * m12 - m11 * m02;
    s[4] = m01 * m13 - m11 * m03;
    s[5] = m02 * m13 - m12 * m03;
    c[0] = m20 * m31 - m30 * m21;
    c[1] = m20 * m32 - m30 * m22;
    c[2] = m20 * m33 - m30 * m23;
    c[3] = m21 * m32 - m31 * m22;
    c[4] = m21 * m33 - m31 * m23;
    c[5] = m22 * m33 - m32 * m23;
  }
};

typedef Vector2<float> Vector2f;
typedef Vector3<float> Vector3f;
typedef Point3<float> Point3f;
typedef Vector4<float> Vector4f;
typedef Matrix4<float> Matrix4f;

// Matrix4f with the convenience operations of the display code.
struct PrjMatrix : Matrix4<float> {
  constexpr PrjMatrix() = default;
  constexpr PrjMatrix(const Matrix4<float>& m) : Matrix4<float>(m) {}
  // Needed before the append operations: a default PrjMatrix is all zeros, and appending to zeros
  // leaves zeros.
  void init() { setIdentity(); }
  void translate(const Vector3f& v) { mul_translate(v); }
  void translate_neg(const Vector3f& v) { mul_translate(-v.x, -v.y, -v.z); }
  // Appended z, y, x, so a vector is turned about x first, then y, then z.
  void rotate_zyx(const Vector3f& rot) {
    mul_rotate_z(rot.z);
    mul_rotate_y(rot.y);
    mul_rotate_x(rot.x);
  }
  void calc_point(const Vector3f& src, Vector3f* dst) const {
    if (!dst) return;
    // The Point3f copy selects the overload that adds the translation, and lets src and dst be the
    // same object.
    Point3f p(src);
    transform(p, &p);
    dst->set(p);
  }
  void calc_point(const Point3f& src, Point3f* dst) const {
    if (dst) transform(src, dst);
  }
  void calc_vector(const Vector3f& src, Vector3f* dst) const {
    if (dst) transform(src, dst);
  }
  // The forward direction: the rotation part applied to (0, 0, -1).
  void get_vector_z(Vector3f* v) const {
    // Minus the third column, so its length is 1 only while the rotation part carries no scale.
    if (v) v->set(-m02, -m12, -m22);
  }
};

}  // namespace vecmath
}  // namespace prj

using prj::vecmath::Matrix4f;
using prj::vecmath::Point3f;
using prj::vecmath::PrjMatrix;
using prj::vecmath::Vector2f;
using prj::vecmath::Vector3f;
using prj::vecmath::Vector4f;
// VEC3, Vector3 and Vector3f are one type, so they mix without conversion, and functions cannot be
// overloaded on the difference.
typedef prj::vecmath::Tuple2<float> Tuple2;
typedef prj::vecmath::Vector2<float> Vector2;
typedef prj::vecmath::Vector2<float> VEC2;
typedef prj::vecmath::Tuple3<float> Tuple3;
typedef prj::vecmath::Vector3<float> Vector3;
typedef prj::vecmath::Vector3<float> VEC3;
typedef prj::vecmath::Point3<float> Point3;
typedef prj::vecmath::Tuple4<float> Tuple4;
typedef prj::vecmath::Vector4<float> Vector4;
typedef prj::vecmath::Quat4<float> Quat4;
typedef prj::vecmath::Matrix3<float> Matrix3;
typedef prj::vecmath::Matrix4<float> Matrix4;
typedef prj::vecmath::Matrix4<float> MATRIX;
