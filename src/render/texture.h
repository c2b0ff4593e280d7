// Texture manager and TXP texture sets.
#pragma once
#include <GL/gl.h>

#include <cstddef>

#include "core/dataimage.h"
#include "core/types.h"

// A shared texture handle: a slot of the manager's fixed table, so a handle
// always points at valid memory (a released slot reads id 0 and glid 0).
struct TEXTURE {
  i32 ref_count;  // holders; 0 for a free slot
  i32 id;         // 0 marks a free slot
  i16 width, height;
  GLuint glid;
  i32 target;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
  i32 size_texmem;
  const char* name;  // always null
};

constexpr int TEXTURE_SLOT_MAX = 2000;

struct TXTMGR {
  TEXTURE textures[TEXTURE_SLOT_MAX + 1];  // 0..1999 form the hash table
  i16 entry_count;                         // references held over all textures
  i16 alloc_count;                         // live textures
  i32 texmem_now_size;
  i32 texmem_peak_size;
  u32 serial_code;  // counter of generated ids
};
extern TXTMGR texture_manager_work;

// Set and record tags.
constexpr u32 TXP_TAG_SET = 0x03505854;
constexpr u32 TXP_TAG_SET_IDS = 0x13505854;
constexpr u32 TXP_TAG_CUBE = 0x05505854;

void init_texture_manager();
void dest_texture_manager();

// Uploads every texture of a set of set_size bytes. *out receives a new
// null-terminated list of handles (null entries for textures that could not be
// made). Texture i takes id_list[i] when i < id_count and that id is not -1,
// otherwise a generated id. A set whose offsets, counts or sizes do not fit is
// refused (false, nothing uploaded).
// A texture set's checks, without uploading anything (fuzzing, tools).
bool check_texture_set(const void* set, size_t set_size);
bool load_textures(const void* set, size_t set_size, TEXTURE*** out, const u32* id_list, size_t id_count);
// Uploads only texture index of the set; index <= 0 allocates a new list into
// *out (a negative index loads texture 0), a later index fills the list in.
bool load_textures_index(const void* set, size_t set_size, TEXTURE*** out, const u32* id_list,
                         size_t id_count, int index);
// Releases every handle of a list made by load_textures*, then frees it.
bool free_textures(TEXTURE** list);
void release_texture(TEXTURE* h);

// One texture from an older record / a TXP record (the image spans from the
// record to the end of its set); null when it cannot be made.
TEXTURE* set_texture(const prj::DataImage& record, u32 id);
TEXTURE* set_texture2(const prj::DataImage& record, u32 id);
void set_texture_sub(GLenum target, GLint level, GLenum format, GLint internal, GLenum type, GLsizei width,
                     GLsizei height, GLsizei size, const void* data);

TEXTURE* alloc_texture_handle(int id);
// The home slot of an id in the hash table.
int texture_hash_slot(u32 id);
u32 make_tmp_seiral_code();
int get_texture_count();
int get_texture_order(const TEXTURE* h);
bool is_texture_available(const TEXTURE* h);
TEXTURE* get_texture_handle_next(const TEXTURE* h, int offset);
void get_texture_memory_info(i32* now_size, i32* peak_size);
