/*
 * Creates and deletes static GL buffer objects for vertices and indices, and keeps a running byte
 * total and a peak for each kind. The public calls differ only in the GL target, the counters and
 * the message they hand to two shared helpers. The counters are plain statics without locking, and
 * the GL calls need a current context.
 */
#include "render/ogl_buffer_object.h"

#include "core/debug.h"
#include "render/graphics.h"

namespace {
BufObjMgr bufobj_mgr{};
const char* kFile = "src/ogl_buffer_object";

GLuint create_buffer(GLenum target, u32 size, void* buf, i32* all, i32* peak, int line) {
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  glBindBufferARB(target, name);
  glBufferDataARB(target, GLsizeiptrARB(size), buf, GL_STATIC_DRAW_ARB);
  // Left bound, an array buffer would turn later client array pointers into offsets.
  glBindBufferARB(target, 0);
  ogl_error_trace(kFile, line);
  *all += i32(size);
  if (*all > *peak) *peak = *all;
  return name;
}

// Needs no size from the caller: GL reports the buffer's own, so a 4096-byte buffer takes 4096 off
// the total. A name GL does not know leaves the total alone.
void free_buffer(GLenum target, GLuint name, i32* all, const char* msg, int line) {
  if (!glIsBufferARB(name)) {
    db_tracef("%s", msg);
    return;
  }
  GLint size = 0;
  glBindBufferARB(target, name);
  glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
  glBindBufferARB(target, 0);
  *all -= size;
  glDeleteBuffersARB(1, &name);
  ogl_error_trace(kFile, line);
}
}  // namespace

void init_buffer_object_manager() { bufobj_mgr = BufObjMgr{}; }

GLuint create_vertex_buffer(u32 size, void* buf) {
  return create_buffer(GL_ARRAY_BUFFER_ARB, size, buf, &bufobj_mgr.vb_all_size, &bufobj_mgr.vb_peak_size, 75);
}

GLuint create_index_buffer(u32 size, void* buf) {
  return create_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, size, buf, &bufobj_mgr.ib_all_size,
                       &bufobj_mgr.ib_peak_size, 100);
}

void free_vertex_buffer(GLuint vb) {
  free_buffer(GL_ARRAY_BUFFER_ARB, vb, &bufobj_mgr.vb_all_size,
              "free_vertex_buffer(): vb is not buffer object.\n", 133);
}

void free_index_buffer(GLuint ib) {
  free_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, ib, &bufobj_mgr.ib_all_size,
              "free_index_buffer(): ib is not buffer object.\n", 159);
}

void get_vertex_buffer_memory_info(i32* now_size, i32* peak_size) {
  if (now_size) *now_size = bufobj_mgr.vb_all_size;
  if (peak_size) *peak_size = bufobj_mgr.vb_peak_size;
}

void get_index_buffer_memory_info(i32* now_size, i32* peak_size) {
  if (now_size) *now_size = bufobj_mgr.ib_all_size;
  if (peak_size) *peak_size = bufobj_mgr.ib_peak_size;
}
