// The GPU program manager: variant file names from the uniform switches, lazy
// loading from "./shader/asm", binding, locking and postponed loads.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/types.h"

enum UniformName {
  U_NONE = 0,
  U_COL_SOURCE = 1,
  U_FOG = 2,
  U_FRESNEL = 3,
  U_LIT_MAIN = 4,
  U_LIT_POINT = 5,
  U_TEX_BLEND_COLOR0 = 6,
  U_TEX_BLEND_COLOR1 = 7,
  U_TEX_BLEND_COLOR2 = 8,
  U_TEX_BLEND_COLOR3 = 9,
  U_TEX_CUBEMAP = 10,
  U_TEX_ENVMAP_STAGE = 11,
  U_TEX_NORMAL = 12,
  U_TEX_SHADOW = 13,
  U_TEX_SPECULAR = 14,
  U_VTX_BLEND = 15,
  U_MAX = 16,
};

enum ShaderName {
  SHADER_FFP = 0,
  BLINN__DUMMY = 1,
  SKY__DUMMY = 2,
  SEA__DUMMY = 3,
  REFRAC__DUMMY = 4,
  DECK__DUMMY = 5,
  SHADER_MAX = 6,
};

enum SubShaderName {
  SUB_SHADER_FFP = 0,
  BLINN_VERT_DEFAULT = 1,
  BLINN_FRAG_DEFAULT = 2,
  BLINN_FRAG_CUBEMAP = 3,
  SKY_DEFAULT = 4,
  SEA_DEFAULT = 5,
  SEA_SHADOW = 6,
  SEA_NONREF = 7,
  REFRAC_DEFAULT = 8,
  DECK_DEFAULT = 9,
};

constexpr int SHADER_UNIFORM_MAX = 13;

// Static description. The variant file names are every combination of the
// digits 0..maximum (first digit fastest); shader_variant_name builds them.
struct SubShaderTable {
  SubShaderName sub_name;
  const char* fname_base;
  int vp_unival_max[SHADER_UNIFORM_MAX];
  int fp_unival_max[SHADER_UNIFORM_MAX];
  int num_vp, num_fp;
};

struct ShaderTable {
  const char* name;
  int num_sub;
  const SubShaderTable* sub;
  int num_uniform;
  const UniformName* use_uniform;
};

// Rows 0..5 (null outside).
const ShaderTable* get_shader_table(int row);
// The digit string of variant k of a sub-shader (is_vp: vertex maxima).
std::string shader_variant_digits(const ShaderTable& shader, const SubShaderTable& sub, bool is_vp, int k);
// "base.digits.vp" / "base.digits.fp".
std::string shader_variant_name(const ShaderTable& shader, const SubShaderTable& sub, bool is_vp, int k);

struct Shader;
typedef int (*ShaderBindFunc)(Shader*);

struct SubShader {
  SubShaderName sub_name;
  std::vector<int> vp_unival_max, fp_unival_max;
  std::map<std::string, GLuint> vp, fp;
  std::map<std::string, bool> vp_loaded, fp_loaded;
  std::string vp_fname_base, fp_fname_base;
};

struct Shader {
  std::string name;
  std::vector<SubShader> subs;
  std::vector<UniformName> use_unis;
  ShaderBindFunc bind_func = nullptr;
};

struct LoadReqArg {
  GLuint prog;
  std::string file;
  int is_vp;
};
typedef std::list<LoadReqArg> LoadReqQueue;

void init_shader();
void load_all_shaders();
void dest_shader();
void set_uniform(int uni, int ival);
int get_uniform(int uni);
void lock_uniform(int uni, int ival);
void unlock_uniform(int uni, int ival);
void reset_uniform();
void bind_shader(const char* name);
void bind_shader(const std::string& name);
int bind_program(Shader* shader, SubShaderName sub);
int bind_blinn(Shader* shader);
int bind_sea(Shader* shader);
void unbind_shader();
void begin_displaylist_shader();
void end_displaylist_shader();
void load_code_file(GLuint prog, const char* file, int is_vp);

// Inspection for the debug tools and tests.
Shader* find_shader(const char* name);
GLuint get_current_vp();
GLuint get_current_fp();
const LoadReqQueue& get_shader_load_queue();
// Number of program ids reserved by load_all_shaders.
int get_shader_program_count();
