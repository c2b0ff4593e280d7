// The OpenGL state dump: the fixed-function state as text on standard output.
//
// Every value is read into a zeroed buffer and the GL error is cleared after
// each query: states this GL lacks (the imaging subset, texture units past
// the fixed-function ones) raise an error and leave the buffer untouched, so
// they print as zero and no error is left for the caller's next check.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "render/ogl_util.h"

// The # operator takes its operand before macro expansion, so GLNAME(GL_LESS) yields the value
// 0x0201 together with the text "GL_LESS". Passing the enum through another macro first would
// expand it and turn the text into digits, so the tables use this macro directly.
#define GLNAME(e) \
  { e, #e }

// A const array at namespace scope has internal linkage by default; the extern declarations in
// ogl_util.h, seen first, make these tables visible to other files. The entry with a null name
// ends a table, so a new name must go before it. This table covers 32 units and serves both the
// active unit and the client-side active unit.
const GlNameStr gl_texture_unit_str[] = {
    GLNAME(GL_TEXTURE0),  GLNAME(GL_TEXTURE1),  GLNAME(GL_TEXTURE2),  GLNAME(GL_TEXTURE3),
    GLNAME(GL_TEXTURE4),  GLNAME(GL_TEXTURE5),  GLNAME(GL_TEXTURE6),  GLNAME(GL_TEXTURE7),
    GLNAME(GL_TEXTURE8),  GLNAME(GL_TEXTURE9),  GLNAME(GL_TEXTURE10), GLNAME(GL_TEXTURE11),
    GLNAME(GL_TEXTURE12), GLNAME(GL_TEXTURE13), GLNAME(GL_TEXTURE14), GLNAME(GL_TEXTURE15),
    GLNAME(GL_TEXTURE16), GLNAME(GL_TEXTURE17), GLNAME(GL_TEXTURE18), GLNAME(GL_TEXTURE19),
    GLNAME(GL_TEXTURE20), GLNAME(GL_TEXTURE21), GLNAME(GL_TEXTURE22), GLNAME(GL_TEXTURE23),
    GLNAME(GL_TEXTURE24), GLNAME(GL_TEXTURE25), GLNAME(GL_TEXTURE26), GLNAME(GL_TEXTURE27),
    GLNAME(GL_TEXTURE28), GLNAME(GL_TEXTURE29), GLNAME(GL_TEXTURE30), GLNAME(GL_TEXTURE31),
    {0, nullptr},
};
// Shared by the alpha, depth and stencil test rows, because GL uses the same eight comparison
// values for all three.
const GlNameStr gl_test_func_str[] = {
    GLNAME(GL_NEVER),    GLNAME(GL_LESS),   GLNAME(GL_EQUAL),  GLNAME(GL_LEQUAL), GLNAME(GL_GREATER),
    GLNAME(GL_NOTEQUAL), GLNAME(GL_GEQUAL), GLNAME(GL_ALWAYS), {0, nullptr},
};
// GL_ZERO has the value 0, the same number as the end entry, and only the null name tells the two
// apart. A zero left behind by a failed query therefore prints as GL_ZERO here and not as
// "Unknown".
const GlNameStr gl_blend_func_str[] = {
    GLNAME(GL_ZERO),
    GLNAME(GL_ONE),
    GLNAME(GL_SRC_COLOR),
    GLNAME(GL_ONE_MINUS_SRC_COLOR),
    GLNAME(GL_DST_COLOR),
    GLNAME(GL_ONE_MINUS_DST_COLOR),
    GLNAME(GL_SRC_ALPHA),
    GLNAME(GL_ONE_MINUS_SRC_ALPHA),
    GLNAME(GL_DST_ALPHA),
    GLNAME(GL_ONE_MINUS_DST_ALPHA),
    GLNAME(GL_CONSTANT_COLOR),
    GLNAME(GL_ONE_MINUS_CONSTANT_COLOR),
    GLNAME(GL_CONSTANT_ALPHA),
    GLNAME(GL_ONE_MINUS_CONSTANT_ALPHA),
    GLNAME(GL_SRC_ALPHA_SATURATE),
    {0, nullptr},
};
// GL_BLEND_EQUATION is the same enum value as GL_BLEND_EQUATION_RGB, so the row that uses this
// table shows the colour equation; a separately set alpha equation does not appear in the dump.
const GlNameStr gl_blend_equation_str[] = {
    GLNAME(GL_MIN),
    GLNAME(GL_MAX),
    GLNAME(GL_FUNC_ADD),
    GLNAME(GL_FUNC_SUBTRACT),
    GLNAME(GL_FUNC_REVERSE_SUBTRACT),
    {0, nullptr},
};
// Element types of the client vertex arrays. A type outside this list, such as a half float,
// prints as "Unknown".
const GlNameStr gl_type_str[] = {
    GLNAME(GL_BYTE),           GLNAME(GL_UNSIGNED_BYTE), GLNAME(GL_SHORT),
    GLNAME(GL_UNSIGNED_SHORT), GLNAME(GL_INT),           GLNAME(GL_UNSIGNED_INT),
    GLNAME(GL_FLOAT),          GLNAME(GL_DOUBLE),        {0, nullptr},
};
// Used for the culled face as well as for the face that colour material tracks.
const GlNameStr gl_face_str[] = {
    GLNAME(GL_FRONT),
    GLNAME(GL_BACK),
    GLNAME(GL_FRONT_AND_BACK),
    {0, nullptr},
};
const GlNameStr gl_material_str[] = {
    GLNAME(GL_EMISSION),
    GLNAME(GL_AMBIENT),
    GLNAME(GL_DIFFUSE),
    GLNAME(GL_SPECULAR),
    GLNAME(GL_AMBIENT_AND_DIFFUSE),
    {0, nullptr},
};
// These are the window's buffers plus GL_NONE, which is 0. While a framebuffer object is bound the
// draw and read buffers are normally colour attachments, which are not listed and print as
// "Unknown".
const GlNameStr gl_buffer_str[] = {
    GLNAME(GL_NONE),       GLNAME(GL_FRONT_LEFT),     GLNAME(GL_FRONT_RIGHT), GLNAME(GL_BACK_LEFT),
    GLNAME(GL_BACK_RIGHT), GLNAME(GL_FRONT),          GLNAME(GL_BACK),        GLNAME(GL_LEFT),
    GLNAME(GL_RIGHT),      GLNAME(GL_FRONT_AND_BACK), GLNAME(GL_AUX0),        GLNAME(GL_AUX1),
    GLNAME(GL_AUX2),       GLNAME(GL_AUX3),           {0, nullptr},
};
const GlNameStr gl_feedback_type_str[] = {
    GLNAME(GL_2D),
    GLNAME(GL_3D),
    GLNAME(GL_3D_COLOR),
    GLNAME(GL_3D_COLOR_TEXTURE),
    GLNAME(GL_4D_COLOR_TEXTURE),
    {0, nullptr},
};
// GL_FOG_COORDINATE has the same value as the newer name GL_FOG_COORD; the dump shows whichever
// spelling stands in the table.
const GlNameStr gl_fog_source_str[] = {
    GLNAME(GL_FOG_COORDINATE),
    GLNAME(GL_FRAGMENT_DEPTH),
    {0, nullptr},
};
// One table for the hint rows of both kGeneralState and kTextureUnitState, as every GL hint takes
// one of these three values.
const GlNameStr gl_hint_str[] = {
    GLNAME(GL_FASTEST),
    GLNAME(GL_NICEST),
    GLNAME(GL_DONT_CARE),
    {0, nullptr},
};
const GlNameStr gl_fog_mode_str[] = {
    GLNAME(GL_LINEAR),
    GLNAME(GL_EXP),
    GLNAME(GL_EXP2),
    {0, nullptr},
};
const GlNameStr gl_front_face_str[] = {
    GLNAME(GL_CW),
    GLNAME(GL_CCW),
    {0, nullptr},
};
const GlNameStr gl_color_control_str[] = {
    GLNAME(GL_SEPARATE_SPECULAR_COLOR),
    GLNAME(GL_SINGLE_COLOR),
    {0, nullptr},
};
// The sixteen bitwise operations glLogicOp accepts. GL_INVERT is also a stencil operation with the
// same value, so it appears in that table too.
const GlNameStr gl_logic_op_mode_str[] = {
    GLNAME(GL_CLEAR),       GLNAME(GL_SET),          GLNAME(GL_COPY),       GLNAME(GL_COPY_INVERTED),
    GLNAME(GL_NOOP),        GLNAME(GL_INVERT),       GLNAME(GL_AND),        GLNAME(GL_NAND),
    GLNAME(GL_OR),          GLNAME(GL_NOR),          GLNAME(GL_XOR),        GLNAME(GL_EQUIV),
    GLNAME(GL_AND_REVERSE), GLNAME(GL_AND_INVERTED), GLNAME(GL_OR_REVERSE), GLNAME(GL_OR_INVERTED),
    {0, nullptr},
};
// The matrix mode can also name one of the 32 program matrices of the ARB vertex and fragment
// program extensions, hence the long tail after the four classic modes. GL_COLOR is a valid mode
// only where the imaging subset exists.
const GlNameStr gl_matrix_str[] = {
    GLNAME(GL_MODELVIEW),
    GLNAME(GL_PROJECTION),
    GLNAME(GL_TEXTURE),
    GLNAME(GL_COLOR),
    GLNAME(GL_MATRIX0_ARB),
    GLNAME(GL_MATRIX1_ARB),
    GLNAME(GL_MATRIX2_ARB),
    GLNAME(GL_MATRIX3_ARB),
    GLNAME(GL_MATRIX4_ARB),
    GLNAME(GL_MATRIX5_ARB),
    GLNAME(GL_MATRIX6_ARB),
    GLNAME(GL_MATRIX7_ARB),
    GLNAME(GL_MATRIX8_ARB),
    GLNAME(GL_MATRIX9_ARB),
    GLNAME(GL_MATRIX10_ARB),
    GLNAME(GL_MATRIX11_ARB),
    GLNAME(GL_MATRIX12_ARB),
    GLNAME(GL_MATRIX13_ARB),
    GLNAME(GL_MATRIX14_ARB),
    GLNAME(GL_MATRIX15_ARB),
    GLNAME(GL_MATRIX16_ARB),
    GLNAME(GL_MATRIX17_ARB),
    GLNAME(GL_MATRIX18_ARB),
    GLNAME(GL_MATRIX19_ARB),
    GLNAME(GL_MATRIX20_ARB),
    GLNAME(GL_MATRIX21_ARB),
    GLNAME(GL_MATRIX22_ARB),
    GLNAME(GL_MATRIX23_ARB),
    GLNAME(GL_MATRIX24_ARB),
    GLNAME(GL_MATRIX25_ARB),
    GLNAME(GL_MATRIX26_ARB),
    GLNAME(GL_MATRIX27_ARB),
    GLNAME(GL_MATRIX28_ARB),
    GLNAME(GL_MATRIX29_ARB),
    GLNAME(GL_MATRIX30_ARB),
    GLNAME(GL_MATRIX31_ARB),
    {0, nullptr},
};
// Looked up twice for one row, since GL_POLYGON_MODE returns a front mode and a back mode.
const GlNameStr gl_poly_mode_str[] = {
    GLNAME(GL_POINT),
    GLNAME(GL_LINE),
    GLNAME(GL_FILL),
    {0, nullptr},
};
const GlNameStr gl_render_mode_str[] = {
    GLNAME(GL_RENDER),
    GLNAME(GL_SELECT),
    GLNAME(GL_FEEDBACK),
    {0, nullptr},
};
const GlNameStr gl_shade_str[] = {
    GLNAME(GL_FLAT),
    GLNAME(GL_SMOOTH),
    {0, nullptr},
};
// Serves the three stencil rows: stencil fail, depth fail and depth pass. GL_ZERO is 0 here as
// well, so a failed read shows that name.
const GlNameStr gl_stencil_op_str[] = {
    GLNAME(GL_KEEP), GLNAME(GL_ZERO),      GLNAME(GL_REPLACE), GLNAME(GL_INCR), GLNAME(GL_INCR_WRAP),
    GLNAME(GL_DECR), GLNAME(GL_DECR_WRAP), GLNAME(GL_INVERT),  {0, nullptr},
};

const char* gl_bool_str(u32 value) { return value ? "GL_TRUE" : "GL_FALSE"; }

// Linear search in which the first match wins. The caller has to pick the table that belongs to
// the state, because GL reuses numbers: 0 is GL_ZERO in the blend table but GL_NONE in the buffer
// table. The result points to a string literal, so it stays valid and must not be freed.
const char* get_gl_name_str(const GlNameStr* table, u32 value) {
  // The test of p itself only matters for a null table, which gives "Unknown" at once. The end is
  // found by the null name and not by the value, so that entries whose value is 0 can still match.
  for (const GlNameStr* p = table; p && p->str; ++p)
    if (p->value == value) return p->str;
  // Reached for values newer than the tables as well as for wrong ones, so callers can print the
  // result without a null check.
  return "Unknown";
}

namespace {

// Selects both the glGet function that print_state calls and the number of values it prints. The
// kind has to agree with what GL returns for the enum: one that is too small for the state drops
// values, and one read into a shorter buffer than GL fills would overrun it.
enum Kind {
  BOOL,
  INT,
  FLOAT,
  FLOAT2,
  FLOAT3,
  FLOAT4,
  INT2,
  INT4,
  BOOL4,
  MATRIX,
  // One enum value, printed through the row's name table.
  NAME,
  // Two enum values, front then back, both printed through the row's table.
  POLY_MODE,
  // A list whose length has to be asked for first, so it needs a buffer of its own.
  FIRST_FORMAT
};

// One line of the dump: what to query, the label to print, how to read it and, for the kinds that
// print names, the table to search. The table is null for the plain kinds.
struct GlState {
  GLenum pname;
  const char* name;
  Kind kind;
  const GlNameStr* table;
};

// A row that prints plain values. As in GLNAME, #e keeps the enum's spelling for the label.
#define S(e, k) \
  { e, #e, k, nullptr }
// A row that prints one enum by name. GL_POLYGON_MODE needs a table and a different kind, which
// neither macro provides, so its row is written out in full.
#define N(e, t) \
  { e, #e, NAME, t }

// The array order is the print order. Most rows are global, but the current texture coordinates,
// the raster texture coordinates and the transposed texture matrix belong to the active texture
// unit, so this table shows them for whichever unit the caller left active. Colours and depth
// values use float kinds, because an integer query would scale them, turning 1.0 into the largest
// int.
const GlState kGeneralState[] = {
    N(GL_ACTIVE_TEXTURE, gl_texture_unit_str),
    N(GL_ALPHA_TEST_FUNC, gl_test_func_str),
    S(GL_ALPHA_TEST_REF, FLOAT),
    S(GL_ATTRIB_STACK_DEPTH, INT),
    S(GL_AUTO_NORMAL, BOOL),
    S(GL_AUX_BUFFERS, INT),
    S(GL_BLEND, BOOL),
    S(GL_BLEND_COLOR, FLOAT4),
    N(GL_BLEND_DST_ALPHA, gl_blend_func_str),
    N(GL_BLEND_DST_RGB, gl_blend_func_str),
    N(GL_BLEND_EQUATION, gl_blend_equation_str),
    N(GL_BLEND_SRC_ALPHA, gl_blend_func_str),
    N(GL_BLEND_SRC_RGB, gl_blend_func_str),
    N(GL_CLIENT_ACTIVE_TEXTURE, gl_texture_unit_str),
    S(GL_CLIENT_ATTRIB_STACK_DEPTH, INT),
    S(GL_CLIP_PLANE0, BOOL),
    S(GL_CLIP_PLANE1, BOOL),
    S(GL_CLIP_PLANE2, BOOL),
    S(GL_CLIP_PLANE3, BOOL),
    S(GL_CLIP_PLANE4, BOOL),
    S(GL_CLIP_PLANE5, BOOL),
    S(GL_COLOR_ARRAY, BOOL),
    S(GL_COLOR_ARRAY_SIZE, INT),
    S(GL_COLOR_ARRAY_STRIDE, INT),
    N(GL_COLOR_ARRAY_TYPE, gl_type_str),
    S(GL_COLOR_CLEAR_VALUE, FLOAT4),
    S(GL_COLOR_LOGIC_OP, BOOL),
    S(GL_COLOR_MATERIAL, BOOL),
    N(GL_COLOR_MATERIAL_FACE, gl_face_str),
    N(GL_COLOR_MATERIAL_PARAMETER, gl_material_str),
    S(GL_COLOR_MATRIX, MATRIX),
    S(GL_COLOR_MATRIX_STACK_DEPTH, INT),
    S(GL_COLOR_SUM, BOOL),
    S(GL_COLOR_TABLE, BOOL),
    S(GL_COLOR_WRITEMASK, BOOL4),
    S(GL_COMPRESSED_TEXTURE_FORMATS, FIRST_FORMAT),
    S(GL_CONVOLUTION_1D, BOOL),
    S(GL_CONVOLUTION_2D, BOOL),
    S(GL_CULL_FACE, BOOL),
    N(GL_CULL_FACE_MODE, gl_face_str),
    S(GL_CURRENT_COLOR, FLOAT4),
    S(GL_CURRENT_FOG_COORDINATE, FLOAT),
    S(GL_CURRENT_INDEX, INT),
    S(GL_CURRENT_NORMAL, FLOAT3),
    S(GL_CURRENT_RASTER_COLOR, FLOAT4),
    S(GL_CURRENT_RASTER_DISTANCE, FLOAT),
    S(GL_CURRENT_RASTER_INDEX, INT),
    S(GL_CURRENT_RASTER_POSITION, FLOAT4),
    S(GL_CURRENT_RASTER_POSITION_VALID, BOOL),
    S(GL_CURRENT_RASTER_TEXTURE_COORDS, FLOAT4),
    S(GL_CURRENT_SECONDARY_COLOR, FLOAT4),
    S(GL_CURRENT_TEXTURE_COORDS, FLOAT4),
    S(GL_DEPTH_BIAS, FLOAT),
    S(GL_DEPTH_BITS, INT),
    S(GL_DEPTH_CLEAR_VALUE, FLOAT),
    N(GL_DEPTH_FUNC, gl_test_func_str),
    S(GL_DEPTH_RANGE, FLOAT2),
    S(GL_DEPTH_SCALE, FLOAT),
    S(GL_DEPTH_TEST, BOOL),
    S(GL_DEPTH_WRITEMASK, BOOL),
    S(GL_DITHER, BOOL),
    S(GL_DOUBLEBUFFER, BOOL),
    N(GL_DRAW_BUFFER, gl_buffer_str),
    S(GL_EDGE_FLAG, BOOL),
    S(GL_EDGE_FLAG_ARRAY, BOOL),
    S(GL_EDGE_FLAG_ARRAY_STRIDE, INT),
    S(GL_FEEDBACK_BUFFER_SIZE, INT),
    N(GL_FEEDBACK_BUFFER_TYPE, gl_feedback_type_str),
    S(GL_FOG, BOOL),
    S(GL_FOG_COORDINATE_ARRAY, BOOL),
    S(GL_FOG_COORDINATE_ARRAY_STRIDE, INT),
    N(GL_FOG_COORDINATE_ARRAY_TYPE, gl_type_str),
    N(GL_FOG_COORDINATE_SOURCE, gl_fog_source_str),
    S(GL_FOG_COLOR, FLOAT4),
    S(GL_FOG_DENSITY, FLOAT),
    S(GL_FOG_END, FLOAT),
    N(GL_FOG_HINT, gl_hint_str),
    S(GL_FOG_INDEX, INT),
    N(GL_FOG_MODE, gl_fog_mode_str),
    S(GL_FOG_START, FLOAT),
    N(GL_FRONT_FACE, gl_front_face_str),
    N(GL_GENERATE_MIPMAP_HINT, gl_hint_str),
    S(GL_GREEN_BIAS, FLOAT),
    S(GL_GREEN_BITS, INT),
    S(GL_GREEN_SCALE, FLOAT),
    S(GL_HISTOGRAM, BOOL),
    S(GL_INDEX_ARRAY, BOOL),
    S(GL_INDEX_ARRAY_STRIDE, INT),
    N(GL_INDEX_ARRAY_TYPE, gl_type_str),
    S(GL_INDEX_BITS, INT),
    S(GL_INDEX_CLEAR_VALUE, INT),
    S(GL_INDEX_LOGIC_OP, BOOL),
    S(GL_INDEX_MODE, BOOL),
    S(GL_INDEX_OFFSET, INT),
    S(GL_INDEX_SHIFT, INT),
    S(GL_INDEX_WRITEMASK, INT),
    S(GL_LIGHT0, BOOL),
    S(GL_LIGHT1, BOOL),
    S(GL_LIGHT2, BOOL),
    S(GL_LIGHT3, BOOL),
    S(GL_LIGHT4, BOOL),
    S(GL_LIGHT5, BOOL),
    S(GL_LIGHT6, BOOL),
    S(GL_LIGHT7, BOOL),
    S(GL_LIGHTING, BOOL),
    S(GL_LIGHT_MODEL_AMBIENT, FLOAT4),
    N(GL_LIGHT_MODEL_COLOR_CONTROL, gl_color_control_str),
    S(GL_LIGHT_MODEL_LOCAL_VIEWER, BOOL),
    S(GL_LIGHT_MODEL_TWO_SIDE, BOOL),
    S(GL_LINE_SMOOTH, BOOL),
    N(GL_LINE_SMOOTH_HINT, gl_hint_str),
    S(GL_LINE_STIPPLE, BOOL),
    S(GL_LINE_STIPPLE_PATTERN, INT),
    S(GL_LINE_STIPPLE_REPEAT, INT),
    S(GL_LINE_WIDTH, FLOAT),
    S(GL_LINE_WIDTH_GRANULARITY, FLOAT),
    S(GL_LINE_WIDTH_RANGE, FLOAT2),
    S(GL_LIST_BASE, INT),
    S(GL_LIST_INDEX, INT),
    S(GL_LIST_MODE, INT),
    N(GL_LOGIC_OP_MODE, gl_logic_op_mode_str),
    N(GL_MATRIX_MODE, gl_matrix_str),
    S(GL_MAX_3D_TEXTURE_SIZE, INT),
    S(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, INT),
    S(GL_MAX_ATTRIB_STACK_DEPTH, INT),
    S(GL_MAX_CLIP_PLANES, INT),
    S(GL_MAX_COLOR_MATRIX_STACK_DEPTH, INT),
    S(GL_MAX_CUBE_MAP_TEXTURE_SIZE, INT),
    S(GL_MAX_ELEMENTS_INDICES, INT),
    S(GL_MAX_ELEMENTS_VERTICES, INT),
    S(GL_MAX_EVAL_ORDER, INT),
    S(GL_MAX_LIGHTS, INT),
    S(GL_MAX_LIST_NESTING, INT),
    S(GL_MAX_MODELVIEW_STACK_DEPTH, INT),
    S(GL_MAX_NAME_STACK_DEPTH, INT),
    S(GL_MAX_PIXEL_MAP_TABLE, INT),
    S(GL_MAX_PROJECTION_STACK_DEPTH, INT),
    S(GL_MAX_TEXTURE_LOD_BIAS, INT),
    S(GL_MAX_TEXTURE_SIZE, INT),
    S(GL_MAX_TEXTURE_STACK_DEPTH, INT),
    S(GL_MAX_TEXTURE_UNITS, INT),
    S(GL_MAX_VIEWPORT_DIMS, INT2),
    S(GL_MINMAX, BOOL),
    S(GL_MODELVIEW_MATRIX, MATRIX),
    S(GL_MODELVIEW_STACK_DEPTH, INT),
    S(GL_MULTISAMPLE, BOOL),
    S(GL_NAME_STACK_DEPTH, INT),
    S(GL_NORMAL_ARRAY, BOOL),
    S(GL_NORMAL_ARRAY_STRIDE, INT),
    N(GL_NORMAL_ARRAY_TYPE, gl_type_str),
    S(GL_NORMALIZE, BOOL),
    S(GL_NUM_COMPRESSED_TEXTURE_FORMATS, INT),
    S(GL_PACK_ALIGNMENT, INT),
    S(GL_PACK_IMAGE_HEIGHT, INT),
    S(GL_PACK_LSB_FIRST, BOOL),
    S(GL_PACK_ROW_LENGTH, INT),
    S(GL_PACK_SKIP_IMAGES, INT),
    S(GL_PACK_SKIP_PIXELS, INT),
    S(GL_PACK_SKIP_ROWS, INT),
    S(GL_PACK_SWAP_BYTES, BOOL),
    N(GL_PERSPECTIVE_CORRECTION_HINT, gl_hint_str),
    S(GL_POINT_DISTANCE_ATTENUATION, FLOAT3),
    S(GL_POINT_FADE_THRESHOLD_SIZE, FLOAT),
    S(GL_POINT_SIZE, FLOAT),
    S(GL_POINT_SIZE_GRANULARITY, FLOAT),
    S(GL_POINT_SIZE_MAX, FLOAT),
    S(GL_POINT_SIZE_MIN, FLOAT),
    S(GL_POINT_SIZE_RANGE, FLOAT2),
    S(GL_POINT_SMOOTH, BOOL),
    N(GL_POINT_SMOOTH_HINT, gl_hint_str),
    {GL_POLYGON_MODE, "GL_POLYGON_MODE", POLY_MODE, gl_poly_mode_str},
    S(GL_POLYGON_OFFSET_FACTOR, FLOAT),
    S(GL_POLYGON_OFFSET_UNITS, FLOAT),
    S(GL_POLYGON_OFFSET_FILL, BOOL),
    S(GL_POLYGON_OFFSET_LINE, BOOL),
    S(GL_POLYGON_OFFSET_POINT, BOOL),
    S(GL_POLYGON_SMOOTH, BOOL),
    N(GL_POLYGON_SMOOTH_HINT, gl_hint_str),
    S(GL_POLYGON_STIPPLE, BOOL),
    S(GL_PROJECTION_MATRIX, MATRIX),
    S(GL_PROJECTION_STACK_DEPTH, INT),
    N(GL_READ_BUFFER, gl_buffer_str),
    S(GL_RED_BIAS, FLOAT),
    S(GL_RED_BITS, INT),
    S(GL_RED_SCALE, FLOAT),
    N(GL_RENDER_MODE, gl_render_mode_str),
    S(GL_RESCALE_NORMAL, BOOL),
    S(GL_RGBA_MODE, BOOL),
    S(GL_SAMPLE_ALPHA_TO_COVERAGE, BOOL),
    S(GL_SAMPLE_ALPHA_TO_ONE, BOOL),
    S(GL_SAMPLE_BUFFERS, INT),
    S(GL_SAMPLE_COVERAGE, BOOL),
    S(GL_SAMPLE_COVERAGE_VALUE, FLOAT),
    S(GL_SAMPLE_COVERAGE_INVERT, BOOL),
    S(GL_SAMPLES, INT),
    S(GL_SCISSOR_BOX, INT4),
    S(GL_SCISSOR_TEST, BOOL),
    S(GL_SECONDARY_COLOR_ARRAY, BOOL),
    S(GL_SECONDARY_COLOR_ARRAY_SIZE, INT),
    S(GL_SECONDARY_COLOR_ARRAY_STRIDE, INT),
    N(GL_SECONDARY_COLOR_ARRAY_TYPE, gl_type_str),
    S(GL_SELECTION_BUFFER_SIZE, INT),
    S(GL_SEPARABLE_2D, BOOL),
    N(GL_SHADE_MODEL, gl_shade_str),
    S(GL_SMOOTH_LINE_WIDTH_RANGE, FLOAT2),
    S(GL_SMOOTH_LINE_WIDTH_GRANULARITY, FLOAT),
    S(GL_SMOOTH_POINT_SIZE_RANGE, FLOAT2),
    S(GL_SMOOTH_POINT_SIZE_GRANULARITY, FLOAT),
    S(GL_STENCIL_BITS, INT),
    S(GL_STENCIL_CLEAR_VALUE, INT),
    N(GL_STENCIL_FAIL, gl_stencil_op_str),
    N(GL_STENCIL_FUNC, gl_test_func_str),
    N(GL_STENCIL_PASS_DEPTH_FAIL, gl_stencil_op_str),
    N(GL_STENCIL_PASS_DEPTH_PASS, gl_stencil_op_str),
    S(GL_STENCIL_REF, INT),
    S(GL_STENCIL_TEST, BOOL),
    S(GL_STENCIL_VALUE_MASK, INT),
    S(GL_STENCIL_WRITEMASK, INT),
    S(GL_STEREO, BOOL),
    S(GL_SUBPIXEL_BITS, INT),
    S(GL_TRANSPOSE_COLOR_MATRIX, MATRIX),
    S(GL_TRANSPOSE_MODELVIEW_MATRIX, MATRIX),
    S(GL_TRANSPOSE_PROJECTION_MATRIX, MATRIX),
    S(GL_TRANSPOSE_TEXTURE_MATRIX, MATRIX),
    S(GL_UNPACK_ALIGNMENT, INT),
    S(GL_UNPACK_IMAGE_HEIGHT, INT),
    S(GL_UNPACK_LSB_FIRST, BOOL),
    S(GL_UNPACK_ROW_LENGTH, INT),
    S(GL_UNPACK_SKIP_IMAGES, INT),
    S(GL_UNPACK_SKIP_PIXELS, INT),
    S(GL_UNPACK_SKIP_ROWS, INT),
    S(GL_UNPACK_SWAP_BYTES, BOOL),
    S(GL_VERTEX_ARRAY, BOOL),
    S(GL_VERTEX_ARRAY_SIZE, INT),
    S(GL_VERTEX_ARRAY_STRIDE, INT),
    N(GL_VERTEX_ARRAY_TYPE, gl_type_str),
    S(GL_VIEWPORT, FLOAT4),
    S(GL_ZOOM_X, FLOAT),
    S(GL_ZOOM_Y, FLOAT),
};
// The array takes its length from the initialiser, so a row lost or doubled in an edit would
// otherwise go unnoticed. Adding or removing a row means changing this number and its message.
static_assert(sizeof kGeneralState / sizeof kGeneralState[0] == 239, "the general state has 239 lines");

// These rows depend on the selected unit and are printed once per unit. The coordinate array rows
// follow the client-side unit and most of the others follow the active unit, which is why
// print_gl_texture_unit_state switches both.
const GlState kTextureUnitState[] = {
    S(GL_TEXTURE_1D, BOOL),
    S(GL_TEXTURE_BINDING_1D, INT),
    S(GL_TEXTURE_2D, BOOL),
    S(GL_TEXTURE_BINDING_2D, INT),
    S(GL_TEXTURE_3D, BOOL),
    S(GL_TEXTURE_BINDING_3D, INT),
    S(GL_TEXTURE_BINDING_CUBE_MAP, INT),
    N(GL_TEXTURE_COMPRESSION_HINT, gl_hint_str),
    S(GL_TEXTURE_COORD_ARRAY, BOOL),
    S(GL_TEXTURE_COORD_ARRAY_SIZE, INT),
    S(GL_TEXTURE_COORD_ARRAY_STRIDE, INT),
    N(GL_TEXTURE_COORD_ARRAY_TYPE, gl_type_str),
    S(GL_TEXTURE_CUBE_MAP, BOOL),
    S(GL_TEXTURE_GEN_Q, BOOL),
    S(GL_TEXTURE_GEN_R, BOOL),
    S(GL_TEXTURE_GEN_S, BOOL),
    S(GL_TEXTURE_GEN_T, BOOL),
    S(GL_TEXTURE_MATRIX, MATRIX),
    S(GL_TEXTURE_STACK_DEPTH, INT),
};
// The same guard as for the general state: an added row has to be counted here.
static_assert(sizeof kTextureUnitState / sizeof kTextureUnitState[0] == 19, "a texture unit has 19 lines");

#undef S
#undef N

// Closes each state block; it is passed as an argument to "%s" and carries its own newline.
constexpr const char* kRule = "=====================================================\n";

// Bounded: without a current context the error may never read as none.
void clear_gl_error() {
  // A single glGetError returns and resets one error flag, and GL may hold several, so it is
  // called until none is left. This also consumes an error that was pending before the dump began;
  // code that wants to see its own errors has to check them before calling a print function.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// The caller supplies a buffer large enough for everything pname returns, already filled with the
// value to keep if the query fails. Floating-point state read this way is rounded to an integer,
// as happens to GL_MAX_TEXTURE_LOD_BIAS.
void get_ints(GLenum pname, GLint* v) {
  glGetIntegerv(pname, v);
  clear_gl_error();
}
// The same contract as get_ints. Integer state is converted to float, so either kind of number can
// be read through here; a matrix writes 16 values.
void get_floats(GLenum pname, GLfloat* v) {
  glGetFloatv(pname, v);
  clear_gl_error();
}
// GL converts any non-zero state to GL_TRUE here, so a row that uses a boolean kind loses its
// actual number.
void get_bools(GLenum pname, GLboolean* v) {
  glGetBooleanv(pname, v);
  clear_gl_error();
}

// Prints the label, then reads the state with the function its kind calls for and prints the
// values on the same line, except that a matrix goes on four lines of its own.
void print_state(const GlState& s) {
  // The label is padded and cut to exactly 39 characters so the equals signs line up: "GL_FOG" is
  // followed by 33 spaces.
  std::printf("%-39.39s = ", s.name);
  // The buffers are cleared on every call, so a failed query cannot show the previous row's
  // values. Their sizes limit the kinds: at most 4 integers, 16 floats or 4 booleans, which means
  // that a matrix must not be read through an integer kind.
  GLint i[4] = {};
  GLfloat f[16] = {};
  GLboolean b[4] = {};
  switch (s.kind) {
    case BOOL:
      get_bools(s.pname, b);
      std::printf("%s\n", gl_bool_str(b[0]));
      break;
    case BOOL4:
      get_bools(s.pname, b);
      std::printf("%s, %s, %s, %s\n", gl_bool_str(b[0]), gl_bool_str(b[1]), gl_bool_str(b[2]),
                  gl_bool_str(b[3]));
      break;
    // Printed as signed, so a bit mask with all 32 bits set, such as a stencil write mask, appears
    // as -1.
    case INT:
      get_ints(s.pname, i);
      std::printf("%d\n", i[0]);
      break;
    case INT2:
      get_ints(s.pname, i);
      std::printf("%d, %d\n", i[0], i[1]);
      break;
    // The scissor box is x, y, width and height. It prints as whole numbers, while GL_VIEWPORT
    // goes through FLOAT4, where a width of 640 appears as 640.000000.
    case INT4:
      get_ints(s.pname, i);
      std::printf("%d, %d, %d, %d\n", i[0], i[1], i[2], i[3]);
      break;
    case FLOAT:
      get_floats(s.pname, f);
      std::printf("%f\n", double(f[0]));
      break;
    case FLOAT2:
      get_floats(s.pname, f);
      std::printf("%f, %f\n", double(f[0]), double(f[1]));
      break;
    case FLOAT3:
      get_floats(s.pname, f);
      std::printf("%f, %f, %f\n", double(f[0]), double(f[1]), double(f[2]));
      break;
    case FLOAT4:
      get_floats(s.pname, f);
      std::printf("%f, %f, %f, %f\n", double(f[0]), double(f[1]), double(f[2]), double(f[3]));
      break;
    // The 16 values are printed in the order GL returns them, which is by column. Each printed
    // line of GL_MODELVIEW_MATRIX is thus a column of the matrix, and the translation f[12],
    // f[13], f[14] stands on the fourth line. The GL_TRANSPOSE_ rows come back by row, so there
    // the translation ends the first three lines, at f[3], f[7] and f[11].
    case MATRIX:
      get_floats(s.pname, f);
      std::printf("\n");
      for (int r = 0; r < 4; ++r)
        std::printf("\t%f, %f, %f, %f\n", double(f[4 * r]), double(f[4 * r + 1]), double(f[4 * r + 2]),
                    double(f[4 * r + 3]));
      break;
    // Enums are read as integers and cast to u32 to match the table's value type.
    case NAME:
      get_ints(s.pname, i);
      std::printf("%s\n", get_gl_name_str(s.table, u32(i[0])));
      break;
    case POLY_MODE:
      get_ints(s.pname, i);
      std::printf("%s, %s\n", get_gl_name_str(s.table, u32(i[0])), get_gl_name_str(s.table, u32(i[1])));
      break;
    case FIRST_FORMAT: {
      // One value per compressed format; only the first is shown.
      get_ints(GL_NUM_COMPRESSED_TEXTURE_FORMATS, i);
      // GL writes as many values as it has formats, which may exceed the four that i can hold. At
      // least one element is kept, so with a count of 0 the read of formats[0] below stays in
      // bounds and prints 0.
      std::vector<GLint> formats(size_t(std::max(i[0], 1)), 0);
      get_ints(s.pname, formats.data());
      std::printf("%d\n", formats[0]);
      break;
    }
  }
}

}  // namespace

// A shorter dump with only the matrix mode and the two main matrices, independent of the state
// tables. Each line holds one column of the matrix, since GL returns the values by column.
void print_ogl_matrices() {
  GLint mode = 0;
  GLfloat mv[16] = {}, pr[16] = {};
  get_ints(GL_MATRIX_MODE, &mode);
  get_floats(GL_MODELVIEW_MATRIX, mv);
  get_floats(GL_PROJECTION_MATRIX, pr);
  // The mode is printed as its hexadecimal enum value and not by name: 1700 is GL_MODELVIEW and
  // 1701 is GL_PROJECTION.
  std::printf("mat mode %x\n", unsigned(mode));
  std::printf("modelview\n");
  for (int r = 0; r < 4; ++r)
    std::printf("  %f %f %f %f\n", double(mv[4 * r]), double(mv[4 * r + 1]), double(mv[4 * r + 2]),
                double(mv[4 * r + 3]));
  std::printf("projection\n");
  for (int r = 0; r < 4; ++r)
    std::printf("  %f %f %f %f\n", double(pr[4 * r]), double(pr[4 * r + 1]), double(pr[4 * r + 2]),
                double(pr[4 * r + 3]));
}

void print_gl_state() {
  std::printf("OpenGL State=========================================\n");
  for (const GlState& s : kGeneralState) print_state(s);
  std::printf("%s", kRule);
  // Standard output is usually fully buffered when it goes to a file or a pipe; flushing gets the
  // whole block out even if the program stops abnormally soon afterwards.
  std::fflush(stdout);
}

// Selects the unit, prints the rows of kTextureUnitState for it and then puts the caller's
// selection back. GL tracks the active unit and the client-side unit separately, so both are
// saved, switched and restored.
void print_gl_texture_unit_state(int unit) {
  // The defaults are GL_TEXTURE0 and not 0, because they are handed back to glActiveTexture and
  // glClientActiveTexture if the queries fail, and 0 is no valid unit there.
  GLint active = GL_TEXTURE0, client = GL_TEXTURE0;
  get_ints(GL_ACTIVE_TEXTURE, &active);
  get_ints(GL_CLIENT_ACTIVE_TEXTURE, &client);
  std::printf("Texture Unit [%2d]===================================\n", unit);
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
  // GL raises an error for a unit number beyond its limit; it is cleared here, before the rows are
  // read.
  clear_gl_error();
  for (const GlState& s : kTextureUnitState) print_state(s);
  std::printf("%s", kRule);
  std::fflush(stdout);
  // Restoring comes after the last row has been read, as the queries depend on the switched units.
  glActiveTexture(GLenum(active));
  glClientActiveTexture(GLenum(client));
  clear_gl_error();
}

// Each call restores the units it found, so the caller's selection survives the loop. Output is 16
// blocks of 19 states each.
void print_gl_texture_state() {
  for (int unit = 0; unit < 16; ++unit) print_gl_texture_unit_state(unit);
}
