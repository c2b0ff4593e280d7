// Stand-in for the memory of the battery-backed SRAM and the EEPROM chip:
// plain files in the working tree. They are opened without following a
// link and only when they are regular files, so a link placed there never
// redirects a write.
#pragma once
#include <string>

namespace platform {

// At start-up: a missing file is fine (it is created); a link or anything
// but a regular file is refused with one message naming `what`, and `path`
// is cleared so the device lives in memory only.
bool standin_file_check(std::string* path, const char* what);

// Opens `path` with `flags` (O_CREAT makes it 0644), refusing a link or a
// file that is not regular; -1 on failure.
int standin_file_open(const std::string& path, int flags);

// Writes `n` bytes at `offset` into a file of `size` bytes, creating its
// directories, and syncs it.
bool standin_file_write(const std::string& path, size_t size, const void* data, size_t n, size_t offset);

// Reads up to `n` bytes from the start; the number read.
size_t standin_file_read(const std::string& path, void* data, size_t n);

}  // namespace platform
