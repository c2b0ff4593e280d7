// The OpenGL state dump against the window's context (Mesa's compatibility
// profile under Xvfb): its lines, their order and forms, the name tables,
// the texture units restored and no GL error left behind.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/game_window.h"
#include "render/ogl_util.h"

namespace {

// The general state's names in the order they are printed.
const char* const kStateOrder =
    "GL_ACTIVE_TEXTURE GL_ALPHA_TEST_FUNC GL_ALPHA_TEST_REF GL_ATTRIB_STACK_DEPTH GL_AUTO_NORMAL "
    "GL_AUX_BUFFERS "
    "GL_BLEND GL_BLEND_COLOR GL_BLEND_DST_ALPHA GL_BLEND_DST_RGB GL_BLEND_EQUATION GL_BLEND_SRC_ALPHA "
    "GL_BLEND_SRC_RGB GL_CLIENT_ACTIVE_TEXTURE GL_CLIENT_ATTRIB_STACK_DEPTH GL_CLIP_PLANE0 GL_CLIP_PLANE1 "
    "GL_CLIP_PLANE2 GL_CLIP_PLANE3 GL_CLIP_PLANE4 GL_CLIP_PLANE5 GL_COLOR_ARRAY GL_COLOR_ARRAY_SIZE "
    "GL_COLOR_ARRAY_STRIDE GL_COLOR_ARRAY_TYPE GL_COLOR_CLEAR_VALUE GL_COLOR_LOGIC_OP GL_COLOR_MATERIAL "
    "GL_COLOR_MATERIAL_FACE GL_COLOR_MATERIAL_PARAMETER GL_COLOR_MATRIX GL_COLOR_MATRIX_STACK_DEPTH "
    "GL_COLOR_SUM "
    "GL_COLOR_TABLE GL_COLOR_WRITEMASK GL_COMPRESSED_TEXTURE_FORMATS GL_CONVOLUTION_1D GL_CONVOLUTION_2D "
    "GL_CULL_FACE GL_CULL_FACE_MODE GL_CURRENT_COLOR GL_CURRENT_FOG_COORDINATE GL_CURRENT_INDEX "
    "GL_CURRENT_NORMAL "
    "GL_CURRENT_RASTER_COLOR GL_CURRENT_RASTER_DISTANCE GL_CURRENT_RASTER_INDEX GL_CURRENT_RASTER_POSITION "
    "GL_CURRENT_RASTER_POSITION_VALID GL_CURRENT_RASTER_TEXTURE_COORDS GL_CURRENT_SECONDARY_COLOR "
    "GL_CURRENT_TEXTURE_COORDS GL_DEPTH_BIAS GL_DEPTH_BITS GL_DEPTH_CLEAR_VALUE GL_DEPTH_FUNC GL_DEPTH_RANGE "
    "GL_DEPTH_SCALE GL_DEPTH_TEST GL_DEPTH_WRITEMASK GL_DITHER GL_DOUBLEBUFFER GL_DRAW_BUFFER GL_EDGE_FLAG "
    "GL_EDGE_FLAG_ARRAY GL_EDGE_FLAG_ARRAY_STRIDE GL_FEEDBACK_BUFFER_SIZE GL_FEEDBACK_BUFFER_TYPE GL_FOG "
    "GL_FOG_COORDINATE_ARRAY GL_FOG_COORDINATE_ARRAY_STRIDE GL_FOG_COORDINATE_ARRAY_TYPE "
    "GL_FOG_COORDINATE_SOURCE "
    "GL_FOG_COLOR GL_FOG_DENSITY GL_FOG_END GL_FOG_HINT GL_FOG_INDEX GL_FOG_MODE GL_FOG_START GL_FRONT_FACE "
    "GL_GENERATE_MIPMAP_HINT GL_GREEN_BIAS GL_GREEN_BITS GL_GREEN_SCALE GL_HISTOGRAM GL_INDEX_ARRAY "
    "GL_INDEX_ARRAY_STRIDE GL_INDEX_ARRAY_TYPE GL_INDEX_BITS GL_INDEX_CLEAR_VALUE GL_INDEX_LOGIC_OP "
    "GL_INDEX_MODE "
    "GL_INDEX_OFFSET GL_INDEX_SHIFT GL_INDEX_WRITEMASK GL_LIGHT0 GL_LIGHT1 GL_LIGHT2 GL_LIGHT3 GL_LIGHT4 "
    "GL_LIGHT5 "
    "GL_LIGHT6 GL_LIGHT7 GL_LIGHTING GL_LIGHT_MODEL_AMBIENT GL_LIGHT_MODEL_COLOR_CONTROL "
    "GL_LIGHT_MODEL_LOCAL_VIEWER GL_LIGHT_MODEL_TWO_SIDE GL_LINE_SMOOTH GL_LINE_SMOOTH_HINT GL_LINE_STIPPLE "
    "GL_LINE_STIPPLE_PATTERN GL_LINE_STIPPLE_REPEAT GL_LINE_WIDTH GL_LINE_WIDTH_GRANULARITY "
    "GL_LINE_WIDTH_RANGE "
    "GL_LIST_BASE GL_LIST_INDEX GL_LIST_MODE GL_LOGIC_OP_MODE GL_MATRIX_MODE GL_MAX_3D_TEXTURE_SIZE "
    "GL_MAX_CLIENT_ATTRIB_STACK_DEPTH GL_MAX_ATTRIB_STACK_DEPTH GL_MAX_CLIP_PLANES "
    "GL_MAX_COLOR_MATRIX_STACK_DEPTH "
    "GL_MAX_CUBE_MAP_TEXTURE_SIZE GL_MAX_ELEMENTS_INDICES GL_MAX_ELEMENTS_VERTICES GL_MAX_EVAL_ORDER "
    "GL_MAX_LIGHTS "
    "GL_MAX_LIST_NESTING GL_MAX_MODELVIEW_STACK_DEPTH GL_MAX_NAME_STACK_DEPTH GL_MAX_PIXEL_MAP_TABLE "
    "GL_MAX_PROJECTION_STACK_DEPTH GL_MAX_TEXTURE_LOD_BIAS GL_MAX_TEXTURE_SIZE GL_MAX_TEXTURE_STACK_DEPTH "
    "GL_MAX_TEXTURE_UNITS GL_MAX_VIEWPORT_DIMS GL_MINMAX GL_MODELVIEW_MATRIX GL_MODELVIEW_STACK_DEPTH "
    "GL_MULTISAMPLE GL_NAME_STACK_DEPTH GL_NORMAL_ARRAY GL_NORMAL_ARRAY_STRIDE GL_NORMAL_ARRAY_TYPE "
    "GL_NORMALIZE "
    "GL_NUM_COMPRESSED_TEXTURE_FORMATS GL_PACK_ALIGNMENT GL_PACK_IMAGE_HEIGHT GL_PACK_LSB_FIRST "
    "GL_PACK_ROW_LENGTH "
    "GL_PACK_SKIP_IMAGES GL_PACK_SKIP_PIXELS GL_PACK_SKIP_ROWS GL_PACK_SWAP_BYTES "
    "GL_PERSPECTIVE_CORRECTION_HINT "
    "GL_POINT_DISTANCE_ATTENUATION GL_POINT_FADE_THRESHOLD_SIZE GL_POINT_SIZE GL_POINT_SIZE_GRANULARITY "
    "GL_POINT_SIZE_MAX GL_POINT_SIZE_MIN GL_POINT_SIZE_RANGE GL_POINT_SMOOTH GL_POINT_SMOOTH_HINT "
    "GL_POLYGON_MODE "
    "GL_POLYGON_OFFSET_FACTOR GL_POLYGON_OFFSET_UNITS GL_POLYGON_OFFSET_FILL GL_POLYGON_OFFSET_LINE "
    "GL_POLYGON_OFFSET_POINT GL_POLYGON_SMOOTH GL_POLYGON_SMOOTH_HINT GL_POLYGON_STIPPLE "
    "GL_PROJECTION_MATRIX "
    "GL_PROJECTION_STACK_DEPTH GL_READ_BUFFER GL_RED_BIAS GL_RED_BITS GL_RED_SCALE GL_RENDER_MODE "
    "GL_RESCALE_NORMAL "
    "GL_RGBA_MODE GL_SAMPLE_ALPHA_TO_COVERAGE GL_SAMPLE_ALPHA_TO_ONE GL_SAMPLE_BUFFERS GL_SAMPLE_COVERAGE "
    "GL_SAMPLE_COVERAGE_VALUE GL_SAMPLE_COVERAGE_INVERT GL_SAMPLES GL_SCISSOR_BOX GL_SCISSOR_TEST "
    "GL_SECONDARY_COLOR_ARRAY GL_SECONDARY_COLOR_ARRAY_SIZE GL_SECONDARY_COLOR_ARRAY_STRIDE "
    "GL_SECONDARY_COLOR_ARRAY_TYPE GL_SELECTION_BUFFER_SIZE GL_SEPARABLE_2D GL_SHADE_MODEL "
    "GL_SMOOTH_LINE_WIDTH_RANGE GL_SMOOTH_LINE_WIDTH_GRANULARITY GL_SMOOTH_POINT_SIZE_RANGE "
    "GL_SMOOTH_POINT_SIZE_GRANULARITY GL_STENCIL_BITS GL_STENCIL_CLEAR_VALUE GL_STENCIL_FAIL GL_STENCIL_FUNC "
    "GL_STENCIL_PASS_DEPTH_FAIL GL_STENCIL_PASS_DEPTH_PASS GL_STENCIL_REF GL_STENCIL_TEST "
    "GL_STENCIL_VALUE_MASK "
    "GL_STENCIL_WRITEMASK GL_STEREO GL_SUBPIXEL_BITS GL_TRANSPOSE_COLOR_MATRIX GL_TRANSPOSE_MODELVIEW_MATRIX "
    "GL_TRANSPOSE_PROJECTION_MATRIX GL_TRANSPOSE_TEXTURE_MATRIX GL_UNPACK_ALIGNMENT GL_UNPACK_IMAGE_HEIGHT "
    "GL_UNPACK_LSB_FIRST GL_UNPACK_ROW_LENGTH GL_UNPACK_SKIP_IMAGES GL_UNPACK_SKIP_PIXELS "
    "GL_UNPACK_SKIP_ROWS "
    "GL_UNPACK_SWAP_BYTES GL_VERTEX_ARRAY GL_VERTEX_ARRAY_SIZE GL_VERTEX_ARRAY_STRIDE GL_VERTEX_ARRAY_TYPE "
    "GL_VIEWPORT GL_ZOOM_X GL_ZOOM_Y";

// The closing line of the general dump and of each texture unit's block, compared as a whole.
const std::string kRule = "=====================================================";

// Cuts the text at each separator and drops empty pieces. Blank lines in a dump therefore do not
// count towards the line numbers used by the tests, and the newline at the end adds no extra
// entry.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string l; std::getline(in, l, sep);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// Standard output of fn, line by line.
template <typename F>
std::vector<std::string> output_of(F fn) {
  // The first flush sends text still buffered from earlier to the real output, so it does not end
  // up in the capture. The second pushes what fn printed into the capture before it is read.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  fn();
  std::fflush(stdout);
  return split(testing::internal::GetCapturedStdout(), '\n');
}

// The state lines (matrix rows are tab-led continuations): name -> value.
struct StateLine {
  // The value is empty for a matrix, whose numbers follow on lines of their own.
  std::string name, value;
};
// Parses the lines from index from up to, but not including, index to, which lets callers leave
// out the banners. A badly formed line is reported as a failure but still gets an entry, so the
// order of the rest can be compared.
std::vector<StateLine> state_lines(const std::vector<std::string>& out, size_t from, size_t to) {
  std::vector<StateLine> v;
  for (size_t i = from; i < to; ++i) {
    // Looking at the first character needs no length check, since split drops empty lines.
    if (out[i][0] == '\t') continue;
    const size_t eq = out[i].find(" = ");
    // Names are padded to 39 columns, so the separator has to start at column 39 on each state
    // line.
    EXPECT_EQ(eq, 39u) << out[i];
    // Searches backwards from the last column of the name field to strip the padding. For GL_BLEND
    // the last letter is at 7, so the first 8 characters are kept.
    const size_t end = out[i].find_last_not_of(' ', 38);
    v.push_back({out[i].substr(0, end + 1), eq == std::string::npos ? "" : out[i].substr(eq + 3)});
  }
  return v;
}
// Gives the value of the first line with this name. The marker for a missing name differs from the
// empty value of a matrix line, so a failed comparison shows which of the two happened.
std::string value_of(const std::vector<StateLine>& v, const std::string& name) {
  for (const StateLine& l : v)
    if (l.name == name) return l.value;
  return "<none>";
}

// Gives each test a window context with no pending GL error, and parses the general dump.
class OglDump : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_game_window()) GTEST_SKIP() << "needs a display (xvfb-run)";
    // GL keeps an error until it is asked for. Clearing old ones here means that an error found at
    // the end of a test was raised during that test.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // The general state between its banners; the banners checked.
  static std::vector<StateLine> general_state() {
    const std::vector<std::string> out = output_of(print_gl_state);
    EXPECT_GE(out.size(), 2u);
    // A function that returns a value cannot use the ASSERT macros, so the early return is written
    // out. Without it, front and back would be called on an empty list.
    if (out.size() < 2) return {};
    EXPECT_EQ(out.front(), "OpenGL State=========================================");
    EXPECT_EQ(out.back(), kRule);
    return state_lines(out, 1, out.size() - 1);
  }
};

TEST_F(OglDump, TheGeneralStateHas239LinesInOrderAndLeavesNoError) {
  const std::vector<StateLine> lines = general_state();
  const std::vector<std::string> order = split(kStateOrder, ' ');
  // Checks the expected table itself before the dump, so that a name lost from the table is not
  // blamed on the printing. Both sizes must hold before the loop may index the two lists together.
  ASSERT_EQ(order.size(), 239u);
  ASSERT_EQ(lines.size(), 239u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].name, order[i]) << "line " << i;
  // Some of the names are not supported by every context, and asking for them raises GL errors.
  // The dump has to swallow these, or the next error check in the program would report them.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "errors of the queries are cleared";
  // The imaging subset is not offered here: its states read as zero.
  EXPECT_EQ(value_of(lines, "GL_HISTOGRAM"), "GL_FALSE");
  EXPECT_EQ(value_of(lines, "GL_COLOR_MATRIX_STACK_DEPTH"), "0");
  EXPECT_EQ(value_of(lines, "GL_MATRIX_MODE"), "GL_MODELVIEW");
  // Front and back faces have their own polygon mode, hence two values on one line.
  EXPECT_EQ(value_of(lines, "GL_POLYGON_MODE"), "GL_FILL, GL_FILL");
  EXPECT_EQ(value_of(lines, "GL_COLOR_WRITEMASK"), "GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE");
}

TEST_F(OglDump, ValuesPrintByTheirKind) {
  // Sets values that differ from the usual ones where it can, so that a dump printing fixed or
  // stale values would be caught.
  glDisable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glLineWidth(2.0f);
  glMatrixMode(GL_MODELVIEW);
  // The push keeps the window's own model-view matrix. It is popped only after the dump, which
  // must see the translated one.
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  const std::vector<std::string> out = output_of(print_gl_state);
  glPopMatrix();
  // Puts back the values that other tests in this process expect, before any check is made.
  glDepthFunc(GL_LESS);
  glClearColor(0, 0, 0, 0);
  glLineWidth(1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // GL_BLEND has 8 letters, so 31 spaces bring it to 39 columns. The whole line is compared here
  // because state_lines would hide the padding.
  const std::string blend = std::string("GL_BLEND") + std::string(31, ' ') + " = GL_FALSE";
  size_t mv = 0;
  bool blend_seen = false;
  for (size_t i = 0; i < out.size(); ++i) {
    blend_seen |= out[i] == blend;
    // A search with rfind limited to position 0 asks whether the line starts with the name. The
    // space after the name keeps out longer names with the same beginning.
    if (out[i].rfind("GL_MODELVIEW_MATRIX ", 0) == 0) mv = i;
  }
  EXPECT_TRUE(blend_seen);
  ASSERT_GT(mv, 0u);
  EXPECT_EQ(out[mv].substr(39), " = ");
  EXPECT_EQ(out[mv + 1], "\t1.000000, 0.000000, 0.000000, 0.000000");
  // GL returns matrices column by column, so the translation (1, 2, 3) forms the fourth printed
  // row and not the last number of each row.
  EXPECT_EQ(out[mv + 4], "\t1.000000, 2.000000, 3.000000, 1.000000") << "in the order GL returns them";
  const std::vector<StateLine> lines = state_lines(out, 1, out.size() - 1);
  EXPECT_EQ(value_of(lines, "GL_DEPTH_FUNC"), "GL_LEQUAL");
  EXPECT_EQ(value_of(lines, "GL_COLOR_CLEAR_VALUE"), "0.250000, 0.500000, 0.750000, 1.000000");
  EXPECT_EQ(value_of(lines, "GL_LINE_WIDTH"), "2.000000");
  EXPECT_EQ(value_of(lines, "GL_DEPTH_RANGE"), "0.000000, 1.000000");
  // This limit depends on the driver, so the expected text is made from a query instead of being
  // fixed.
  GLint dims[2] = {};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  EXPECT_EQ(value_of(lines, "GL_MAX_VIEWPORT_DIMS"),
            std::to_string(dims[0]) + ", " + std::to_string(dims[1]));
}

TEST_F(OglDump, AValueOutsideItsTableIsUnknown) {
  // The name tables are searched by value. The samples include the last name of the numbered
  // ranges for texture units and matrices, which a table cut short would lose, and a value that is
  // in no table.
  EXPECT_STREQ(get_gl_name_str(gl_test_func_str, GL_LEQUAL), "GL_LEQUAL");
  EXPECT_STREQ(get_gl_name_str(gl_test_func_str, 0x1234), "Unknown");
  EXPECT_STREQ(get_gl_name_str(gl_texture_unit_str, GL_TEXTURE31), "GL_TEXTURE31");
  EXPECT_STREQ(get_gl_name_str(gl_matrix_str, GL_MATRIX31_ARB), "GL_MATRIX31_ARB");
  EXPECT_STREQ(get_gl_name_str(gl_buffer_str, GL_AUX3), "GL_AUX3");
  EXPECT_STREQ(gl_bool_str(0), "GL_FALSE");
  // Any value other than zero counts as true, not just 1.
  EXPECT_STREQ(gl_bool_str(7), "GL_TRUE");
  // A frame buffer object draws to a colour attachment, which the buffer table lacks.
  GLuint fbo = 0, tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // A null pointer makes GL allocate the 4 by 4 image without filling it; its contents do not
  // matter, as nothing is drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  // The dump has to run while the frame buffer object is bound, because binding 0 again makes the
  // draw buffer one of the window's own.
  const std::vector<StateLine> lines = general_state();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &tex);
  EXPECT_EQ(value_of(lines, "GL_DRAW_BUFFER"), "Unknown");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OglDump, TheTextureUnitsPrintAndTheActiveUnitsAreRestored) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // Three different units are used on purpose: the texture sits on unit 1, the active unit is 3
  // and the client unit is 2. If the dump left its last unit selected, reset both to 0 or mixed
  // them up, the checks below would fail.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, tex);
  glEnable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE3);
  glClientActiveTexture(GL_TEXTURE2);
  const std::vector<std::string> out = output_of(print_gl_texture_state);
  // Read straight after the dump, before the clean-up below selects other units.
  GLint active = 0, client = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
  EXPECT_EQ(active, GL_TEXTURE3);
  EXPECT_EQ(client, GL_TEXTURE2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "units past the fixed-function ones leave no error";
  // Enabling and binding apply to the active unit, so unit 1 must be selected before its texture
  // can be turned off. Afterwards both selectors return to unit 0.
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);

  // 16 blocks: the header, 19 states (the matrix on 5 lines), the rule.
  ASSERT_EQ(out.size(), 16u * (1 + 19 + 4 + 1));
  for (int unit = 0; unit < 16; ++unit) {
    SCOPED_TRACE(unit);
    const size_t at = size_t(unit) * 25;
    char head[64];
    // The unit number is padded to two places, so single digits have a space after the bracket.
    std::snprintf(head, sizeof head, "Texture Unit [%2d]===================================", unit);
    EXPECT_EQ(out[at], head);
    EXPECT_EQ(out[at + 24], kRule);
    // The range holds 23 lines. Four of them are matrix rows that start with a tab and are
    // skipped, which leaves 19.
    const std::vector<StateLine> lines = state_lines(out, at + 1, at + 24);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0].name, "GL_TEXTURE_1D");
    EXPECT_EQ(lines[7].name, "GL_TEXTURE_COMPRESSION_HINT");
    EXPECT_EQ(lines[7].value, "GL_DONT_CARE");
    EXPECT_EQ(lines[18].name, "GL_TEXTURE_STACK_DEPTH");
    // Only unit 1 was given a texture, so a dump that failed to switch units would show the same
    // values in each block.
    EXPECT_EQ(value_of(lines, "GL_TEXTURE_2D"), unit == 1 ? "GL_TRUE" : "GL_FALSE");
    // The texture has been deleted by now, but the text was captured earlier and the variable
    // still holds its number.
    EXPECT_EQ(value_of(lines, "GL_TEXTURE_BINDING_2D"), unit == 1 ? std::to_string(tex) : "0");
  }
}

TEST_F(OglDump, TheMatricesPrintTheModeAndBothMatrices) {
  // Each matrix gets its own easily recognised content, a scale for the projection and a
  // translation for the model-view, so that swapped output would show.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glScalef(2, 3, 4);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(5, 6, 7);
  // The model-view mode is current at this point, and the first line of the output must report it.
  const std::vector<std::string> out = output_of(print_ogl_matrices);
  // The model-view stack is popped first because its mode is still selected. The projection needs
  // a switch of mode, and the last call returns to the model-view mode.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // One line for the mode, then a title and four rows for each of the two matrices: 1 + 2 * 5 =
  // 11.
  ASSERT_EQ(out.size(), 11u);
  // The mode is printed in hexadecimal; 0x1700 is GL_MODELVIEW.
  EXPECT_EQ(out[0], "mat mode 1700");
  EXPECT_EQ(out[1], "modelview");
  // Rows 2 to 5 belong to the model-view matrix. The translation is in the last of them, since the
  // numbers come in GL's column order.
  EXPECT_EQ(out[5], "  5.000000 6.000000 7.000000 1.000000");
  EXPECT_EQ(out[6], "projection");
  EXPECT_EQ(out[7], "  2.000000 0.000000 0.000000 0.000000");
  EXPECT_EQ(out[9], "  0.000000 0.000000 4.000000 0.000000");
}

}  // namespace
