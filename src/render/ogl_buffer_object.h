// Vertex and index buffer objects of loaded meshes, with the bytes in use and the peak.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/types.h"

struct BufObjMgr {
  i32 vb_peak_size;
  i32 vb_all_size;
  i32 ib_peak_size;
  i32 ib_all_size;
};
typedef BufObjMgr tag_BufObjMgr;

void init_buffer_object_manager();
GLuint create_vertex_buffer(u32 size, void* buf);
GLuint create_index_buffer(u32 size, void* buf);
void free_vertex_buffer(GLuint vb);
void free_index_buffer(GLuint ib);
void get_vertex_buffer_memory_info(i32* now_size, i32* peak_size);
void get_index_buffer_memory_info(i32* now_size, i32* peak_size);
