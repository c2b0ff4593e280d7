/*
 * Turns the current uniform switches into a pair of ARB vertex and fragment programs and binds
 * them. load_all_shaders reserves program ids for the variants in the static tables without
 * reading source, so it must run before bind_shader can find anything. bind_program then builds
 * digit strings from uniform_value, looks up the ids and requests the source file of a variant on
 * its first use. Between begin_displaylist_shader and end_displaylist_shader those requests are
 * queued instead of run. current_vp and current_fp mirror the GL bindings so that repeated binds
 * can be skipped.
 */
#include "render/shader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug.h"
#include "core/prjutil.h"
#include "render/graphics.h"

namespace {
const char* kFile = "src/shader";
const char* kShaderDir = "./shader/asm";

const UniformName kBlinnUnis[] = {U_VTX_BLEND,        U_LIT_MAIN,         U_LIT_POINT,  U_TEX_CUBEMAP,
                                  U_TEX_ENVMAP_STAGE, U_TEX_SPECULAR,     U_TEX_SHADOW, U_TEX_BLEND_COLOR0,
                                  U_TEX_BLEND_COLOR1, U_TEX_BLEND_COLOR2, U_FRESNEL,    U_FOG,
                                  U_COL_SOURCE};
const UniformName kSkyUnis[] = {U_TEX_BLEND_COLOR0, U_TEX_BLEND_COLOR1, U_TEX_BLEND_COLOR2,
                                U_TEX_BLEND_COLOR3};
const UniformName kSeaUnis[] = {U_FOG};
const UniformName kDeckUnis[] = {U_TEX_BLEND_COLOR2};

// The maxima stand in the same order as kBlinnUnis, and the two counts must equal the product of
// (maximum + 1) over their row. For blinn_frag_cubemap the vertex row gives 3*2*3*2*2 = 72.
// Changing a maximum without its count leaves variants without ids.
const SubShaderTable kBlinnSubs[] = {
    {BLINN_VERT_DEFAULT,
     "blinn_vert_default",
     {2, 1, 1, 1, 4, 0, 2, 0, 0, 0, 1, 1, 1},
     {0, 0, 0, 1, 4, 1, 2, 3, 3, 3, 0, 0, 0},
     2880,
     3840},
    {BLINN_FRAG_DEFAULT,
     "blinn_frag_default",
     {2, 0, 1, 0, 4, 0, 2, 0, 0, 0, 1, 1, 0},
     {0, 0, 0, 0, 4, 1, 2, 3, 3, 3, 0, 0, 0},
     360,
     1920},
    {BLINN_FRAG_CUBEMAP,
     "blinn_frag_cubemap",
     {2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0},
     {0, 0, 0, 0, 4, 1, 2, 3, 3, 3, 0, 0, 0},
     72,
     1920},
};
const SubShaderTable kSkySubs[] = {{SKY_DEFAULT, "sky_default", {0, 0, 0, 0}, {0, 3, 3, 3}, 1, 64}};
const SubShaderTable kSeaSubs[] = {
    {SEA_DEFAULT, "sea_default", {1}, {0}, 2, 1},
    {SEA_SHADOW, "sea_shadow", {1}, {0}, 2, 1},
    {SEA_NONREF, "sea_nonref", {1}, {0}, 2, 1},
};
// With no uniforms the digit string is empty and the product is 1, so the file name has two dots
// in a row: "refrac_default..vp".
const SubShaderTable kRefracSubs[] = {{REFRAC_DEFAULT, "refrac_default", {}, {}, 1, 1}};
const SubShaderTable kDeckSubs[] = {{DECK_DEFAULT, "deck_default", {0}, {1}, 1, 2}};

// Row order must follow the ShaderName values, since get_shader_table indexes by them.
const ShaderTable shader_table[SHADER_MAX] = {
    {"FFP", 0, nullptr, 0, nullptr},        {"BLINN", 3, kBlinnSubs, 13, kBlinnUnis},
    {"SKY", 1, kSkySubs, 4, kSkyUnis},      {"SEA", 3, kSeaSubs, 1, kSeaUnis},
    {"REFRAC", 1, kRefracSubs, 0, nullptr}, {"DECK", 1, kDeckSubs, 1, kDeckUnis},
};

struct BindFuncTable {
  const char* name;
  ShaderBindFunc func;
};
// Shaders without a row here fall back to their first sub-shader in bind_shader.
const BindFuncTable bind_func_table[] = {{"BLINN", bind_blinn}, {"SEA", bind_sea}};

std::map<std::string, Shader> shader_all;
int uniform_value[U_MAX];
bool uniform_lock[U_MAX];
// Zero means that no program is known to be bound, which makes the next bind_program call GL.
GLuint current_vp = 0, current_fp = 0;
LoadReqQueue load_req_queue;
bool flg_displaylist = false;
int program_count = 0;

bool valid_uniform(int uni) {
  if (uni >= 1 && uni < U_MAX) return true;
  db_tracef("No such uniform name. %d\n", uni);
  return false;
}

int uniform_default(int uni) { return (uni == U_LIT_MAIN || uni == U_FOG) ? 1 : 0; }

// Reports a program that did not compile, in the GL error trace format.
void report_program_error(const char* path, int line) {
  const char* err = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
  GLint pos = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
  char msg[640];
  std::snprintf(msg, sizeof msg, "shader program error '%s' at %d in '%s'", err ? err : "", int(pos), path);
  prj_tracef("** OpenGL ERROR:%s:%d: %sd\n", kFile, line, msg);
}

// Pushing at the front means that a postponed batch is later loaded newest request first.
void request_load(GLuint prog, const std::string& file, int is_vp) {
  if (flg_displaylist)
    load_req_queue.push_front(LoadReqArg{prog, file, is_vp});
  else
    load_code_file(prog, file.c_str(), is_vp);
}
}  // namespace

const ShaderTable* get_shader_table(int row) {
  return (row >= 0 && row < SHADER_MAX) ? &shader_table[row] : nullptr;
}

// Treats k as a mixed-radix number with the first uniform as the lowest digit. For sky_default's
// fragment maxima {0,3,3,3}, k = 6 gives 0, then 6 % 4 = 2, then 1, then 0: "0210". What is left
// of k after the last digit is dropped, so k must stay below the variant count to give a unique
// string.
std::string shader_variant_digits(const ShaderTable& shader, const SubShaderTable& sub, bool is_vp, int k) {
  const int* mx = is_vp ? sub.vp_unival_max : sub.fp_unival_max;
  std::string digits;
  for (int i = 0; i < shader.num_uniform; ++i) {
    int base = mx[i] + 1;
    digits += char('0' + k % base);
    k /= base;
  }
  return digits;
}

std::string shader_variant_name(const ShaderTable& shader, const SubShaderTable& sub, bool is_vp, int k) {
  return std::string(sub.fname_base) + "." + shader_variant_digits(shader, sub, is_vp, k) +
         (is_vp ? ".vp" : ".fp");
}

// Sets the switches to 0, not to the defaults of reset_uniform, so U_LIT_MAIN and U_FOG stay off
// until that is called. The shader map is left as it is.
void init_shader() {
  for (int i = 0; i < U_MAX; ++i) {
    uniform_value[i] = 0;
    uniform_lock[i] = false;
  }
  current_vp = current_fp = 0;
  load_req_queue.clear();
  flg_displaylist = false;
}

void load_all_shaders() {
  program_count = 0;
  // Row 0 has no sub-shaders and gets no map entry, so binding "FFP" by name reports it as not
  // found.
  for (int row = 1; row < SHADER_MAX; ++row) {
    const ShaderTable& t = shader_table[row];
    Shader sh;
    sh.name = t.name;
    for (int s = 0; s < t.num_sub; ++s) {
      const SubShaderTable& st = t.sub[s];
      SubShader sub;
      sub.sub_name = st.sub_name;
      sub.vp_unival_max.assign(st.vp_unival_max, st.vp_unival_max + t.num_uniform);
      sub.fp_unival_max.assign(st.fp_unival_max, st.fp_unival_max + t.num_uniform);
      sub.vp_fname_base = sub.fp_fname_base = st.fname_base;
      std::vector<GLuint> vids(size_t(st.num_vp)), fids(size_t(st.num_fp));
      glGenProgramsARB(st.num_vp, vids.data());
      glGenProgramsARB(st.num_fp, fids.data());
      for (int k = 0; k < st.num_vp; ++k) {
        std::string d = shader_variant_digits(t, st, true, k);
        // bind_program must build exactly the same digits to find this id again. The loaded flag
        // starts false because just the id exists so far.
        sub.vp[d] = vids[size_t(k)];
        sub.vp_loaded[d] = false;
      }
      for (int k = 0; k < st.num_fp; ++k) {
        std::string d = shader_variant_digits(t, st, false, k);
        sub.fp[d] = fids[size_t(k)];
        sub.fp_loaded[d] = false;
      }
      program_count += st.num_vp + st.num_fp;
      sh.subs.push_back(std::move(sub));
    }
    sh.use_unis.assign(t.use_uniform, t.use_uniform + t.num_uniform);
    sh.bind_func = nullptr;
    for (const BindFuncTable& b : bind_func_table)
      if (sh.name == b.name) sh.bind_func = b.func;
    // Map nodes keep their address, so pointers handed out by find_shader survive later
    // insertions.
    shader_all[sh.name] = std::move(sh);
  }
  ogl_error_trace(kFile, 200);
}

void dest_shader() {}

// A locked uniform ignores the new value silently.
void set_uniform(int uni, int ival) {
  if (!valid_uniform(uni)) return;
  if (!uniform_lock[uni]) uniform_value[uni] = ival;
}

int get_uniform(int uni) { return valid_uniform(uni) ? uniform_value[uni] : 0; }

// Writes the value even if the uniform is already locked, so the latest lock wins.
void lock_uniform(int uni, int ival) {
  if (!valid_uniform(uni)) return;
  uniform_value[uni] = ival;
  uniform_lock[uni] = true;
}

// The uniform keeps ival after the unlock; the value from before the lock is not restored.
void unlock_uniform(int uni, int ival) {
  if (!valid_uniform(uni)) return;
  uniform_value[uni] = ival;
  uniform_lock[uni] = false;
}

// U_LIT_POINT and locked uniforms keep their values across a reset.
void reset_uniform() {
  for (int u = 1; u < U_MAX; ++u) {
    if (u == U_LIT_POINT || uniform_lock[u]) continue;
    uniform_value[u] = uniform_default(u);
  }
}

Shader* find_shader(const char* name) {
  if (!name) return nullptr;
  auto it = shader_all.find(name);
  return it == shader_all.end() ? nullptr : &it->second;
}

void bind_shader(const char* name) {
  Shader* sh = find_shader(name);
  if (!sh) {
    db_tracef("Cannot found %s\n", name ? name : "");
    return;
  }
  if (sh->bind_func) {
    sh->bind_func(sh);
  } else if (!sh->subs.empty()) {
    bind_program(sh, sh->subs.front().sub_name);
  }
}

void bind_shader(const std::string& name) { bind_shader(name.c_str()); }

// Returns 0 on success. On -1 the bound programs and the enable state are unchanged.
int bind_program(Shader* shader, SubShaderName sub_name) {
  if (!shader) return -1;
  SubShader* sub = nullptr;
  for (SubShader& s : shader->subs)
    if (s.sub_name == sub_name) sub = &s;
  if (!sub) {
    db_tracef("Cannot found SubShaderName %d\n", int(sub_name));
    return -1;
  }
  std::string vd, fd;
  for (size_t i = 0; i < shader->use_unis.size(); ++i) {
    int v = uniform_value[shader->use_unis[i]];
    // Values above a stage's maximum are clamped, so one switch can matter to one stage and not
    // the other. In blinn_vert_default, U_LIT_MAIN at 1 gives '1' in the vertex key (maximum 1)
    // and '0' in the fragment key (maximum 0). Negative values are not clamped and match no
    // variant.
    vd += char('0' + (v < sub->vp_unival_max[i] ? v : sub->vp_unival_max[i]));
    fd += char('0' + (v < sub->fp_unival_max[i] ? v : sub->fp_unival_max[i]));
  }
  auto vi = sub->vp.find(vd);
  auto fi = sub->fp.find(fd);
  GLuint vid = vi == sub->vp.end() ? 0 : vi->second;
  GLuint fid = fi == sub->fp.end() ? 0 : fi->second;
  // GL does not generate program id 0, so it can stand for a missing variant.
  if (vid == 0 || fid == 0) {
    db_tracef("shader '%s' for param '%s','%s' is not found.\n", shader->name.c_str(), vd.c_str(),
              fd.c_str());
    return -1;
  }
  if (!sub->vp_loaded[vd]) {
    // Set before the request, so a queued file is not queued twice and a file that fails to open
    // is not retried on later binds.
    sub->vp_loaded[vd] = true;
    request_load(vid, sub->vp_fname_base + "." + vd + ".vp", 1);
  }
  if (!sub->fp_loaded[fd]) {
    sub->fp_loaded[fd] = true;
    request_load(fid, sub->fp_fname_base + "." + fd + ".fp", 0);
  }
  // Must follow the loads: load_code_file puts the previously current program back, so the new one
  // still has to be bound here.
  if (vid != current_vp) {
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vid);
    current_vp = vid;
  }
  if (fid != current_fp) {
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fid);
    current_fp = fid;
  }
  glEnable(GL_VERTEX_PROGRAM_ARB);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  return 0;
}

// U_TEX_NORMAL is not among kBlinnUnis, so it never reaches a file name; it just picks the
// sub-shader. Without it the vertex variant is used, whatever the cubemap switch says.
int bind_blinn(Shader* shader) {
  SubShaderName sub = BLINN_VERT_DEFAULT;
  if (uniform_value[U_TEX_NORMAL] != 0)
    sub = uniform_value[U_TEX_CUBEMAP] == 1 ? BLINN_FRAG_CUBEMAP : BLINN_FRAG_DEFAULT;
  return bind_program(shader, sub);
}

// The environment map stage selects the sub-shader and the texture unit whose cube map is limited
// to its base level: unit 1 for stage 2, unit 0 for other nonzero stages. Stage 0 touches no
// texture state.
int bind_sea(Shader* shader) {
  int stage = uniform_value[U_TEX_ENVMAP_STAGE];
  SubShaderName sub = SEA_DEFAULT;
  if (stage == 0) {
    sub = SEA_NONREF;
  } else if (stage == 2) {
    glActiveTexture(GL_TEXTURE1);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    sub = SEA_SHADOW;
  } else {
    glActiveTexture(GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  }
  return bind_program(shader, sub);
}

void unbind_shader() {
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  // Clearing the cached ids forces a real glBindProgramARB on the next bind, even for the same
  // variant.
  current_vp = current_fp = 0;
}

void begin_displaylist_shader() { flg_displaylist = true; }

void end_displaylist_shader() {
  flg_displaylist = false;
  for (const LoadReqArg& r : load_req_queue) load_code_file(r.prog, r.file.c_str(), r.is_vp);
  load_req_queue.clear();
}

// Uploads one source file into prog and leaves the binding as the cache records it. If the file
// cannot be opened, the id stays without code.
void load_code_file(GLuint prog, const char* file, int is_vp) {
  char path[512];
  std::snprintf(path, sizeof path, "%s/%s", kShaderDir, file ? file : "");
  FILE* fp = std::fopen(path, "rb");
  if (!fp) {
    db_tracef("cannot open %s\n", path);
    return;
  }
  std::fseek(fp, 0, SEEK_END);
  long size = std::ftell(fp);
  std::fseek(fp, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(fp);
    return;
  }
  // The extra zero byte ends the text, because the upload length is taken with strlen.
  std::vector<char> buf(size_t(size) + 1, 0);
  size_t got = std::fread(buf.data(), 1, size_t(size), fp);
  std::fclose(fp);
  buf[got] = 0;
  GLenum target = is_vp ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
  ogl_error_trace(kFile, 330);
  glBindProgramARB(target, prog);
  glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(buf.data())), buf.data());
  GLint pos = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
  // GL reports position -1 when the program string was accepted.
  if (pos != -1) {
    report_program_error(path, 340);
    glGetError();  // the error is reported above
  }
  // Loading bound prog; the manager's idea of the bound program must follow.
  GLuint& cur = is_vp ? current_vp : current_fp;
  if (cur != prog) {
    glBindProgramARB(target, cur);
  }
}

GLuint get_current_vp() { return current_vp; }
GLuint get_current_fp() { return current_fp; }
const LoadReqQueue& get_shader_load_queue() { return load_req_queue; }
int get_shader_program_count() { return program_count; }
