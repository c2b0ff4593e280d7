// The global matrix stack: the display code composes the placement of what it
// draws on the top entry, the current matrix M, and hands it to OpenGL.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

struct MatrixStackInfo {
  Matrix4f buffer[128];
  Matrix4f* current;
  i32 count;
  i32 max;
  // Pushes skipped on a full stack; their pops are absorbed so the entry
  // below stays the caller's parent.
  i32 over;
  // Stands in for the top entry while pushes are skipped, so that the work
  // of the too-deep caller never touches the real top.
  Matrix4f spill;
  // Frame of the last overflow trace (one per frame).
  u32 trace_frame;
  bool traced;

  constexpr MatrixStackInfo()
      : buffer{}, current(buffer), count(0), max(128), over(0), spill{}, trace_frame(0), traced(false) {
    buffer[0].setIdentity();
  }
  bool push();
  bool pop();
};

extern MatrixStackInfo matrix_stack_info;
extern MatrixStackInfo* msi;

void prj_init_matrix();
void prj_dest_matrix();

// Stack shape.
int prj_get_matrix_stack_count();
// Returns the new top, or null when the stack is full.
Matrix4f* prj_push_matrix();
// Returns the depth after the pop.
int prj_pop_matrix();
void prj_push_unit_matrix();
void prj_push_load_matrix(const Matrix4f* m);
void prj_push_load_matrix(const Matrix4f& m);
void prj_push_multi_matrix(const Matrix4f* m);
void prj_push_multi_matrix(const Matrix4f& m);

// Whole-matrix operations on M.
void prj_unit_matrix();
void prj_get_matrix(Matrix4f* m);
void prj_load_matrix(const Matrix4f* m);
void prj_load_matrix(const Matrix4f& m);
void prj_multi_matrix(const Matrix4f* m);
void prj_multi_matrix(const Matrix4f& m);
void prj_invert_matrix();
void prj_transpose_matrix();
void prj_unit_translate();
void prj_unit_rotation();
void prj_translate(float x, float y, float z);
void prj_translate(const Vector3f* v);
void prj_translate(const Vector3f& v);
void prj_translate_neg(const Vector3f* v);
void prj_translate_neg(const Vector3f& v);
void prj_get_translate(Vector3f* v);
void prj_set_translate(const Vector3f& v);
void prj_rotate_x(float rad);
void prj_rotate_y(float rad);
void prj_rotate_z(float rad);
void prj_rotate_zyx(float x, float y, float z);
void prj_rotate_zyx(const Vector3f* rv);
void prj_rotate_zyx(const Vector3f& rv);
void prj_rotate_xyz(const Vector3f* rv);
void prj_rotate_xsc(float s, float c);
void prj_rotate_ysc(float s, float c);
void prj_rotate_zsc(float s, float c);
void prj_scale(float x, float y, float z);
void prj_scale(const Vector3f* sv);
void prj_scale(const Vector3f& sv);
void prj_calc_billboard(const Vector3f& eye);
void prj_apply_matrix_to_gl();
void prj_apply_matrix_to_gl(const Matrix4f& m);

// Points and vectors through M (the output may be the input).
void prj_calc_point(Vector3f* dst, const Vector3f* src);
void prj_calc_point(Vector3f* dst, const Vector3f& src);
Vector2f* prj_calc_point(Vector2f* dst, const Vector2f* src);
Vector2f* prj_calc_point(Vector2f* dst, const Vector2f& src);
void prj_calc_vector(Vector3f* dst, const Vector3f* src);
void prj_calc_vector(Vector3f* dst, const Vector3f& src);
Vector2f* prj_calc_vector(Vector2f* dst, const Vector2f* src);
Vector2f* prj_calc_vector(Vector2f* dst, const Vector2f& src);
void prj_transform(Vector3f* dst, const Vector3f& src);
void prj_get_unit_vector_z(Vector3f* v);
Vector3f* prj_get_scale(Vector3f* v);

// Operations on a given matrix.
void prj_get_unit_matrix(Matrix4f* m);
Matrix4f* prj_copy_matrix(Matrix4f* dst, const Matrix4f* src);
void prj_matrix_calc_vector(Matrix4f* m, Vector3f* dst, const Vector3f* src);
void prj_get_matrix_scale(Matrix4f* m, Vector3f* v);
void prj_solve_matrix_rotation_zyx(Matrix4f* m, Vector3f* rot);
void prj_solve_matrix_rotation_yxz(Matrix4f* m, Vector3f* rot);
