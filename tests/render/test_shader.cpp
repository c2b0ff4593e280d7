// Checks how the shader manager turns a shader name and the current uniforms into a vertex and a
// fragment program, when it reads their files and what it leaves bound. Most manager tests enter a
// ShaderDir, a working directory of their own, because programs are read from shader/asm below the
// current directory; they then set uniforms, call bind_shader and compare the current ids with
// those stored per digit string. Uniforms, locks and loaded marks are shared by the whole process,
// so the fixture starts a fresh manager before and after a test. The remaining tests check the
// name tables, the program generator and the pixels of one lit quad.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fixtures/game_window.h"
#include "fixtures/shader_builder.h"
#include "render/ogl_util.h"
#include "render/shader.h"

namespace {

// A working directory with its own shader/asm for one test.
class ShaderDir {
 public:
  // Removes what an earlier run left under the same name before entering the folder, so a stale
  // program cannot satisfy a test that expects a missing file.
  explicit ShaderDir(const std::string& name) {
    root_ = std::string(KZR_BUILD_DIR) + "/shader_test_" + name;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::filesystem::create_directories(root_ + "/shader/asm", ec);
    // An empty string marks the old directory as unknown; the destructor then makes no attempt to
    // return to it.
    if (!getcwd(cwd_, sizeof cwd_)) cwd_[0] = 0;
    if (chdir(root_.c_str()) != 0) root_.clear();
  }
  // The folder goes with the test.
  ~ShaderDir() {
    // Going back comes first, because the folder about to be removed is the current directory.
    if (cwd_[0] && chdir(cwd_) != 0) std::perror("chdir");
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  // The path is relative, so it depends on the constructor having changed directory. A file that
  // can't be opened is passed over silently and shows up as a failed expectation in the test.
  void write(const std::string& name, const std::string& text) const {
    FILE* fp = std::fopen(("shader/asm/" + name).c_str(), "wb");
    if (!fp) return;
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
  }
  void generate(const std::string& name) const { write(name, fixtures::build_shader_program(name)); }

 private:
  std::string root_;
  char cwd_[1024];
};

// Tells whether a program string has been loaded into an id: the tests take 0 as not loaded. The
// length can be queried only for the bound program, so the id is bound for a moment and the
// previous one put back; otherwise the query would disturb the bindings that the tests compare.
GLint program_length(GLenum target, GLuint id) {
  GLint cur = 0;
  glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &cur);
  glBindProgramARB(target, id);
  GLint len = 0;
  glGetProgramivARB(target, GL_PROGRAM_LENGTH_ARB, &len);
  glBindProgramARB(target, GLuint(cur));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return len;
}

// Asks GL itself, whereas get_current_vp and get_current_fp give the manager's own record. The
// rebinding test depends on the two being able to differ.
GLint bound_program(GLenum target) {
  GLint cur = 0;
  glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &cur);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "binding query";
  return cur;
}

// Returns a pointer into the manager's own entry, or null when the shader or the sub-shader is not
// there. It should not be kept across init_shader.
SubShader* sub_of(const char* shader, SubShaderName name) {
  Shader* sh = find_shader(shader);
  if (!sh) return nullptr;
  for (SubShader& s : sh->subs)
    if (s.sub_name == name) return &s;
  return nullptr;
}

class ShaderManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_game_window()) GTEST_SKIP() << "no display";
    // A fresh manager: nothing loaded, nothing tried.
    init_shader();
    load_all_shaders();
    // Unlocking has to precede reset_uniform, since a locked uniform keeps its value through a
    // reset. Index 0 is skipped because valid indexes start at 1.
    for (int u = 1; u < U_MAX; ++u) unlock_uniform(u, 0);
    reset_uniform();
    unbind_shader();
  }
  void TearDown() override {
    unbind_shader();
    for (int u = 1; u < U_MAX; ++u) unlock_uniform(u, 0);
    // The programs this test bound came from its own folder, or were tried
    // there and missing, and stay marked loaded: a fresh manager lets later
    // draws load the build tree's programs.
    if (!IsSkipped()) {
      init_shader();
      load_all_shaders();
    }
  }
};

// A name is the base, a digit string and the extension, and the number of variants is the product
// of (maximum + 1) over the digits. The last fragment name of the first row ends in 0001412333000,
// which gives 2 x 5 x 2 x 3 x 4 x 4 x 4 = 3840.
TEST(ShaderTables, VariantNamesAndCounts) {
  struct Case {
    int row, sub;
    int num_vp, num_fp;
    const char* first_vp;
    const char* last_fp;
  } cases[] = {
      {1, 0, 2880, 3840, "blinn_vert_default.0000000000000.vp", "blinn_vert_default.0001412333000.fp"},
      {1, 1, 360, 1920, "blinn_frag_default.0000000000000.vp", "blinn_frag_default.0000412333000.fp"},
      {1, 2, 72, 1920, "blinn_frag_cubemap.0000000000000.vp", "blinn_frag_cubemap.0000412333000.fp"},
      {2, 0, 1, 64, "sky_default.0000.vp", "sky_default.0333.fp"},
      {3, 0, 2, 1, "sea_default.0.vp", "sea_default.0.fp"},
      {3, 2, 2, 1, "sea_nonref.0.vp", "sea_nonref.0.fp"},
      {4, 0, 1, 1, "refrac_default..vp", "refrac_default..fp"},
      {5, 0, 1, 2, "deck_default.0.vp", "deck_default.1.fp"},
  };
  for (const Case& c : cases) {
    const ShaderTable* t = get_shader_table(c.row);
    const SubShaderTable& s = t->sub[c.sub];
    EXPECT_EQ(s.num_vp, c.num_vp);
    EXPECT_EQ(s.num_fp, c.num_fp);
    EXPECT_EQ(shader_variant_name(*t, s, true, 0), c.first_vp);
    EXPECT_EQ(shader_variant_name(*t, s, false, s.num_fp - 1), c.last_fp);
  }
  const ShaderTable* sky = get_shader_table(2);
  EXPECT_EQ(shader_variant_name(*sky, sky->sub[0], false, 1), "sky_default.0100.fp");  // first digit fastest
  // The first digit has maximum 0 and takes up no index, so the second counts 0 to 3 and index 4
  // carries into the third.
  EXPECT_EQ(shader_variant_name(*sky, sky->sub[0], false, 4), "sky_default.0010.fp");
  auto files = fixtures::list_shader_files();
  // The rows above add up to 11068; the other 3 come from sub-shaders not listed there.
  EXPECT_EQ(files.size(), 11071u);
  // A set drops duplicates, so an equal size shows that no two variants share a file name.
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), 11071u);
  EXPECT_EQ(get_shader_table(6), nullptr);
}

TEST_F(ShaderManager, EveryVariantGetsAProgramIdAtStart) {
  EXPECT_EQ(get_shader_program_count(), 11071);
  SubShader* s = sub_of("BLINN", BLINN_VERT_DEFAULT);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->vp.size(), 2880u);
  EXPECT_EQ(s->fp.size(), 3840u);
  // At the start a variant has its id but no program text yet; the file is read when the variant
  // is first bound.
  EXPECT_FALSE(s->vp_loaded["0100000000010"]);
  EXPECT_EQ(s->vp_fname_base, "blinn_vert_default");
  EXPECT_NE(find_shader("SEA")->bind_func, nullptr);
  EXPECT_EQ(find_shader("SKY")->bind_func, nullptr);
  EXPECT_EQ(find_shader("FFP"), nullptr);
}

TEST_F(ShaderManager, BlinnDefaultsPickTheirDigitStrings) {
  // The folder stays empty. A missing file still makes the variant's id current and marks it
  // loaded, so selection can be tested without writing programs.
  ShaderDir dir("blinn");
  bind_shader("BLINN");
  SubShader* s = sub_of("BLINN", BLINN_VERT_DEFAULT);
  EXPECT_EQ(get_current_vp(), s->vp["0100000000010"]);
  // The vertex string has a 1 in its second and twelfth digits. The fragment maxima,
  // 0001412333000, allow just 0 in those places, so the same uniforms give all zeros here.
  EXPECT_EQ(get_current_fp(), s->fp["0000000000000"]);
  EXPECT_TRUE(s->vp_loaded["0100000000010"]);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
}

TEST_F(ShaderManager, BlinnChoosesItsSubShader) {
  ShaderDir dir("blinn_sub");
  // Without a normal map the vertex-lit sub-shader is used even when a cube map is set. With one,
  // a cube value of exactly 1 selects the cube map variant, and 0 or 2 the plain fragment-lit one.
  struct Case {
    int normal, cube;
    SubShaderName sub;
  } cases[] = {{0, 1, BLINN_VERT_DEFAULT},
               {1, 1, BLINN_FRAG_CUBEMAP},
               {1, 0, BLINN_FRAG_DEFAULT},
               {1, 2, BLINN_FRAG_DEFAULT}};
  for (const Case& c : cases) {
    set_uniform(U_TEX_NORMAL, c.normal);
    set_uniform(U_TEX_CUBEMAP, c.cube);
    bind_shader("BLINN");
    SubShader* s = sub_of("BLINN", c.sub);
    bool found = false;
    // The digit string doesn't matter here, so the current id is looked for among all vertex
    // variants of the expected sub-shader.
    for (auto& kv : s->vp) found = found || kv.second == get_current_vp();
    EXPECT_TRUE(found) << c.normal << " " << c.cube;
  }
}

TEST_F(ShaderManager, SkyDigitsAreClampedPerProgram) {
  ShaderDir dir("sky");
  // 7 exceeds both maxima of the second digit: the fragment program takes it as 3, the vertex
  // program, whose maximum is 0, as 0.
  set_uniform(U_TEX_BLEND_COLOR1, 7);
  bind_shader("SKY");
  SubShader* s = sub_of("SKY", SKY_DEFAULT);
  EXPECT_EQ(get_current_vp(), s->vp["0000"]);
  EXPECT_EQ(get_current_fp(), s->fp["0300"]);
}

TEST_F(ShaderManager, RefracHasAnEmptyDigitString) {
  ShaderDir dir("refrac");
  // With no digits in the name there is a single variant, whatever the uniforms hold.
  for (int u = 1; u < U_MAX; ++u) set_uniform(u, 3);
  bind_shader(std::string("REFRAC"));
  SubShader* s = sub_of("REFRAC", REFRAC_DEFAULT);
  EXPECT_EQ(s->vp.count(""), 1u);
  EXPECT_EQ(get_current_vp(), s->vp[""]);
  EXPECT_EQ(get_current_fp(), s->fp[""]);
}

TEST_F(ShaderManager, SeaChoosesBySecondStage) {
  ShaderDir dir("sea");
  struct Case {
    int stage;
    SubShaderName sub;
    GLenum unit;
  } cases[] = {{0, SEA_NONREF, 0},
               {2, SEA_SHADOW, GL_TEXTURE1},
               {1, SEA_DEFAULT, GL_TEXTURE0},
               {3, SEA_DEFAULT, GL_TEXTURE0}};
  for (const Case& c : cases) {
    // Unit 3 is a marker that no case selects. The first case, whose unit is 0 in the table, must
    // leave it active; the others must move to the unit they name.
    glActiveTexture(GL_TEXTURE3);
    set_uniform(U_TEX_ENVMAP_STAGE, c.stage);
    // Fog shows in the vertex digit alone: the sea fragment programs have maximum 0 there, hence
    // "1" and "0" below.
    set_uniform(U_FOG, 1);
    bind_shader("SEA");
    SubShader* s = sub_of("SEA", c.sub);
    EXPECT_EQ(get_current_vp(), s->vp["1"]) << c.stage;
    EXPECT_EQ(get_current_fp(), s->fp["0"]) << c.stage;
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(GLenum(active), c.unit ? c.unit : GLenum(GL_TEXTURE3)) << c.stage;
  }
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(ShaderManager, LockedUniformSurvivesResetAndSet) {
  // The default for fog is 1, as the check after the later reset shows, so a lock at 0 can be told
  // apart from a reset that went through.
  lock_uniform(U_FOG, 0);
  reset_uniform();
  EXPECT_EQ(get_uniform(U_FOG), 0);
  set_uniform(U_FOG, 1);
  EXPECT_EQ(get_uniform(U_FOG), 0);
  unlock_uniform(U_FOG, 1);
  set_uniform(U_FOG, 0);
  EXPECT_EQ(get_uniform(U_FOG), 0);
  // Defaults; the point-light switch is not reset.
  set_uniform(U_LIT_POINT, 1);
  set_uniform(U_TEX_SHADOW, 2);
  set_uniform(U_LIT_MAIN, 0);
  reset_uniform();
  EXPECT_EQ(get_uniform(U_LIT_POINT), 1);
  EXPECT_EQ(get_uniform(U_TEX_SHADOW), 0);
  EXPECT_EQ(get_uniform(U_LIT_MAIN), 1);
  EXPECT_EQ(get_uniform(U_FOG), 1);
  // Indexes outside 1..15 are ignored.
  for (int u : {0, 16, -1, 99}) {
    set_uniform(u, 5);
    lock_uniform(u, 5);
    EXPECT_EQ(get_uniform(u), 0);
  }
  // reset_uniform leaves this switch alone, so it is put back by hand for the tests that follow.
  set_uniform(U_LIT_POINT, 0);
}

TEST_F(ShaderManager, SameMaterialTwiceIssuesNoBind) {
  ShaderDir dir("rebind");
  bind_shader("BLINN");
  GLuint vp = get_current_vp();
  ASSERT_NE(vp, 0u);
  EXPECT_EQ(bound_program(GL_VERTEX_PROGRAM_ARB), GLint(vp));
  // Bind another program behind the manager's back: a second bind of the same
  // material must not bind again.
  GLuint other = 0;
  glGenProgramsARB(1, &other);
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, other);
  bind_shader("BLINN");
  EXPECT_EQ(bound_program(GL_VERTEX_PROGRAM_ARB), GLint(other));
  // Unbinding makes the manager forget its current pair, which is why the next bind reaches GL
  // although the material is the same.
  unbind_shader();
  bind_shader("BLINN");  // after unbind the pair is bound again
  EXPECT_EQ(bound_program(GL_VERTEX_PROGRAM_ARB), GLint(vp));
  glDeleteProgramsARB(1, &other);
}

TEST_F(ShaderManager, UnknownNamesBindNothing) {
  ShaderDir dir("unknown");
  bind_shader("DECK");
  GLuint vp = get_current_vp(), fp = get_current_fp();
  bind_shader("NOSUCH");
  bind_shader(static_cast<const char*>(nullptr));
  EXPECT_EQ(get_current_vp(), vp);
  EXPECT_EQ(get_current_fp(), fp);
  // A sub-shader that belongs to another shader is refused with -1, and the current pair stays as
  // it was.
  EXPECT_EQ(bind_program(find_shader("DECK"), SKY_DEFAULT), -1);
  // Values are clamped from above only, so -1 is not raised to 0 and no digit string matches it.
  set_uniform(U_TEX_BLEND_COLOR2, -1);  // below 0: no such variant
  EXPECT_EQ(bind_program(find_shader("DECK"), DECK_DEFAULT), -1);
  EXPECT_EQ(get_current_vp(), vp);
  EXPECT_EQ(bind_program(nullptr, DECK_DEFAULT), -1);
}

TEST_F(ShaderManager, AMissingFileIsTriedOnce) {
  ShaderDir dir("missing");
  set_uniform(U_TEX_BLEND_COLOR2, 1);
  bind_shader("DECK");
  SubShader* s = sub_of("DECK", DECK_DEFAULT);
  GLuint fp = s->fp["1"];
  EXPECT_EQ(get_current_fp(), fp);
  EXPECT_EQ(program_length(GL_FRAGMENT_PROGRAM_ARB, fp), 0);
  // The file appears later: the variant counts as loaded and is not read again.
  dir.generate("deck_default.1.fp");
  // Without the unbind, the second bind would be skipped as a repeat of the same pair. With it,
  // the bind does run, and the loaded mark alone keeps the file from being read.
  unbind_shader();
  bind_shader("DECK");
  EXPECT_EQ(program_length(GL_FRAGMENT_PROGRAM_ARB, fp), 0);
  // A variant first bound now is read.
  dir.generate("deck_default.0.fp");
  set_uniform(U_TEX_BLEND_COLOR2, 0);
  bind_shader("DECK");
  EXPECT_GT(program_length(GL_FRAGMENT_PROGRAM_ARB, s->fp["0"]), 0);
}

TEST_F(ShaderManager, PostponedLoadsRunNewestFirst) {
  ShaderDir dir("postponed");
  for (const char* n : {"sky_default.0000.vp", "sky_default.0100.fp", "sky_default.0200.fp"}) dir.generate(n);
  // From here until end_displaylist_shader, binding selects programs as usual but puts their file
  // loads in a queue.
  begin_displaylist_shader();
  set_uniform(U_TEX_BLEND_COLOR1, 1);
  bind_shader("SKY");
  set_uniform(U_TEX_BLEND_COLOR1, 2);
  bind_shader("SKY");
  const LoadReqQueue& q = get_shader_load_queue();
  // Two binds give three requests, not four: both use vertex variant 0000, which is requested
  // once.
  ASSERT_EQ(q.size(), 3u);
  auto it = q.begin();
  // Each request goes to the front: the latest first.
  EXPECT_EQ(it->file, "sky_default.0200.fp");
  EXPECT_EQ(it->is_vp, 0);
  ++it;
  EXPECT_EQ(it->file, "sky_default.0100.fp");
  ++it;
  EXPECT_EQ(it->file, "sky_default.0000.vp");
  EXPECT_EQ(it->is_vp, 1);
  SubShader* s = sub_of("SKY", SKY_DEFAULT);
  EXPECT_EQ(program_length(GL_FRAGMENT_PROGRAM_ARB, s->fp["0200"]), 0);  // not yet read
  // Works through the queue. Loading a program means binding it, so the current pair has to be
  // bound again afterwards, as the last two checks require.
  end_displaylist_shader();
  EXPECT_TRUE(get_shader_load_queue().empty());
  EXPECT_GT(program_length(GL_FRAGMENT_PROGRAM_ARB, s->fp["0200"]), 0);
  EXPECT_GT(program_length(GL_FRAGMENT_PROGRAM_ARB, s->fp["0100"]), 0);
  EXPECT_GT(program_length(GL_VERTEX_PROGRAM_ARB, s->vp["0000"]), 0);
  // The loads leave the manager's programs bound.
  EXPECT_EQ(bound_program(GL_FRAGMENT_PROGRAM_ARB), GLint(get_current_fp()));
  EXPECT_EQ(bound_program(GL_VERTEX_PROGRAM_ARB), GLint(get_current_vp()));
}

TEST_F(ShaderManager, CompileErrorsReachStandardError) {
  ShaderDir dir("broken");
  // "nothing" is not declared in the program, so the assembler rejects it.
  dir.write("deck_default.0.vp", "!!ARBvp1.0\nMOV result.position, nothing;\nEND\n");
  dir.generate("deck_default.0.fp");
  testing::internal::CaptureStderr();
  bind_shader("DECK");
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(err.rfind("** OpenGL ERROR:src/shader:", 0), 0u) << err;
  EXPECT_NE(err.find("deck_default.0.vp"), std::string::npos) << err;
  // The failed load raises a GL error. The manager must have fetched it, or it would surface in
  // some unrelated later check.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Compiles a sample of the generated variants of every sub-shader under Mesa:
// every value of every digit appears, plus a stride through the table.
TEST_F(ShaderManager, GeneratedProgramsCompile) {
  std::vector<std::string> sample;
  for (int row = 1; row < SHADER_MAX; ++row) {
    const ShaderTable* t = get_shader_table(row);
    for (int s = 0; s < t->num_sub; ++s) {
      const SubShaderTable& st = t->sub[s];
      for (int vp = 0; vp < 2; ++vp) {
        int n = vp ? st.num_vp : st.num_fp;
        const int* mx = vp ? st.vp_unival_max : st.fp_unival_max;
        // The set merges repeated indexes; with a single variant, for example, 0 and n - 1 are the
        // same.
        std::set<int> ks = {0, n - 1};
        // 97 is prime and larger than any digit's range, so successive steps change the low digits
        // too. For 3840 variants this adds 40 indexes, 0 to 3783.
        for (int k = 0; k < n; k += 97) ks.insert(k);
        // Digit i at value v, the others at their maxima.
        int stride = 1;
        // The index is a mixed-radix number with the first digit lowest. Sky fragments, with
        // maxima 0, 3, 3, 3, have strides 1, 1, 4, 16, so all_max = 3 + 12 + 48 = 63.
        int all_max = 0;
        for (int i = 0; i < t->num_uniform; ++i) {
          all_max += mx[i] * stride;
          stride *= mx[i] + 1;
        }
        stride = 1;
        for (int i = 0; i < t->num_uniform; ++i) {
          // Lowers one digit from its maximum and leaves the rest. For the third sky digit at 1
          // this is 63 - (3 - 1) x 4 = 55, the string 0313.
          for (int v = 0; v <= mx[i]; ++v) ks.insert(all_max - (mx[i] - v) * stride);
          stride *= mx[i] + 1;
        }
        for (int k : ks) sample.push_back(shader_variant_name(*t, st, vp != 0, k));
      }
    }
  }
  ASSERT_GT(sample.size(), 200u);
  int failed = 0;
  // glGetError returns one recorded error at a time. Old ones are drained first so that they
  // aren't blamed on the first sample.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint ids[2] = {0, 0};  // one per target: an id keeps the target it was first bound to
  glGenProgramsARB(2, ids);
  for (const std::string& name : sample) {
    std::string text = fixtures::build_shader_program(name);
    ASSERT_FALSE(text.empty()) << name;
    GLenum target =
        name.compare(name.size() - 3, 3, ".vp") == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
    glBindProgramARB(target, ids[target == GL_VERTEX_PROGRAM_ARB ? 0 : 1]);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    // -1 means that the last program string loaded without an error; otherwise this is the byte
    // offset where assembly stopped.
    GLint pos = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
    GLenum e = glGetError();
    if (pos != -1 || e != GL_NO_ERROR) {
      ++failed;
      // Four failures are printed in full; later ones are just counted, which keeps the log
      // readable if a shared piece of the generator breaks.
      if (failed < 5)
        ADD_FAILURE() << name << ": "
                      << reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)) << " at "
                      << pos << " gl error " << e << "\n"
                      << text.substr(size_t(pos > 0 ? pos : 0), 80);
    }
    glBindProgramARB(target, 0);
  }
  glDeleteProgramsARB(2, ids);
  EXPECT_EQ(failed, 0) << "of " << sample.size();
}

TEST(ShaderBuilder, RefusesNamesOutsideTheTables) {
  // The names fail in different ways: a digit above its maximum, too few digits, an unknown base,
  // a wrong extension, a digit where none belongs, and no name at all.
  for (const char* n : {"blinn_vert_default.0200000000010.vp", "sky_default.000.fp", "nosuch.0.vp",
                        "deck_default.2.fp", "deck_default.0.xp", "refrac_default.0.vp", ""}) {
    EXPECT_TRUE(fixtures::build_shader_program(n).empty()) << n;
  }
  EXPECT_FALSE(fixtures::build_shader_program("refrac_default..fp").empty());
}

}  // namespace

namespace {

// The generated lit program pair on one full-screen quad facing the eye
// and the light head-on (lambert and highlight at their peak), read back
// from the screen target. Fragment parameter 4 as the scene sets it with a
// strong specular factor: (lambert 1, -, specular 5, base 1) less the base.
struct LitQuad {
  unsigned char px[4];
};
// Loads the programs into ids of its own, without the shader manager, so no files or uniforms are
// involved. It needs graphics to be up; without a screen target the result is all zeros.
LitQuad draw_lit_quad(const float specular[4], float alpha_write) {
  LitQuad out{};
  RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  if (!scr) return out;
  GLuint ids[2] = {0, 0};
  glGenProgramsARB(2, ids);
  const std::string vp = fixtures::build_shader_program("blinn_vert_default.0100000000010.vp");
  const std::string fp = fixtures::build_shader_program("blinn_vert_default.0000000000000.fp");
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, ids[0]);
  glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(vp.size()), vp.data());
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, ids[1]);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(fp.size()), fp.data());
  glEnable(GL_VERTEX_PROGRAM_ARB);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  // With identity matrices the corners at -1 and 1 are clip coordinates, so the quad covers the
  // whole target and the centre pixel is sure to lie on it.
  for (GLenum m : {GLenum(GL_MATRIX0_ARB), GLenum(GL_MODELVIEW), GLenum(GL_PROJECTION)}) {
    glMatrixMode(m);
    glPushMatrix();
    glLoadIdentity();
  }
  // Parameters 24 to 26 become the first three rows of an identity matrix, (1,0,0,0), (0,1,0,0)
  // and (0,0,1,0).
  for (int r = 0; r < 3; ++r)
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(24 + r), r == 0, r == 1, r == 2, 0);
  glVertexAttrib4fARB(7, 0, 0, 0, 0);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 0, 0, 1000, 0);  // the eye, far
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, 0, 0, 1, 0);  // the light
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 4, 0, 0, 0, 0);  // no ambient
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 5, 0, 0, 0, 0);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 1, 1, 1, 1);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 3, 0, alpha_write, 0, 0);
  // Lambert 1 - 1 = 0, specular 5 - 1 = 4, base 1.
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 4, 0, 0, 4, 1);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 11, 1, 1, 1, 0);
  const GLfloat diffuse[4] = {0.25f, 0.25f, 0.25f, 0.5f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 16);
  scr->accume.begin_render();
  // Saves the enable switches and the colour mask changed below; glPopAttrib restores them after
  // the read.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glVertex3f(-1, 1, 0);
  glEnd();
  glFinish();
  auto px = fixtures::read_pixels(scr->accume.width / 2, scr->accume.height / 2, 1, 1);
  glPopAttrib();
  scr->accume.end_render();
  for (int i = 0; i < 4; ++i) out.px[i] = px[size_t(i)];
  for (GLenum m : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW), GLenum(GL_MATRIX0_ARB)}) {
    glMatrixMode(m);
    glPopMatrix();
  }
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDeleteProgramsARB(2, ids);
  return out;
}

// A model whose material has no specular colour keeps its diffuse colour
// under a strong scene specular factor; a white one takes the highlight.
TEST(PlaceholderPrograms, TheHighlightIsTheMaterials) {
  if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  // Only the diffuse part is left: 0.25 x 255 = 63.75, so about 64.
  const LitQuad matte = draw_lit_quad(black, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(matte.px[c]), 64, 2) << c;
  // 0.25 + 4 x 1 = 4.25 is far above 1 and is stored as 255.
  const LitQuad shiny = draw_lit_quad(white, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(int(shiny.px[c]), 255) << c;
}

// Where the draw writes alpha, alpha is the colour's range in quarters (the
// exposure reads luma x alpha x 8); elsewhere it stays the material's.
TEST(PlaceholderPrograms, AlphaCarriesTheRangeWhereItIsWritten) {
  if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
  const float black[4] = {0, 0, 0, 1}, grey[4] = {0.25f, 0.25f, 0.25f, 1}, white[4] = {1, 1, 1, 1};
  // The expected alpha is the range divided by 4, in bytes: 1 / 4 gives 64, 1.25 / 4 = 0.3125
  // gives 80, and 4.25 / 4 is held at 255. With write 0 the diffuse alpha 0.5 comes through as
  // 128.
  struct Case {
    const float* specular;
    float write;
    int alpha;
  } cases[] = {
      {black, 1, 64},   // an ordinary colour: range 1
      {grey, 1, 80},    // 0.25 + 4 x 0.25: range 1.25
      {white, 1, 255},  // 0.25 + 4: beyond four times, held at 1
      {black, 0, 128},  // not written: the material's alpha 0.5
  };
  for (const Case& c : cases)
    EXPECT_NEAR(int(draw_lit_quad(c.specular, c.write).px[3]), c.alpha, 2) << c.alpha;
}

}  // namespace
