// Checked access to loaded data images.
//
// Data files hold 32-bit offsets from the file start. A loaded image keeps
// them as they are (no pointer is ever written into it); its loader validates
// every offset, count and size through a DataImage and refuses a bad file, and
// code reaches records through these typed accessors, which never follow an
// offset out of the image.
#pragma once
#include <cstring>
#include <type_traits>

#include "core/types.h"

namespace prj {

class DataImage {
 public:
  DataImage() = default;
  DataImage(const void* base, size_t size) : base_(static_cast<const u8*>(base)), size_(base ? size : 0) {}

  const u8* base() const { return base_; }
  size_t size() const { return size_; }
  bool valid() const { return base_ != nullptr; }

  // True when count elements of elem bytes starting at off lie inside the
  // image (no arithmetic overflow) and off is a multiple of align.
  bool check(u64 off, u64 count, u64 elem, u64 align = 1) const {
    if (!base_ || (align > 1 && off % align) != 0) return false;
    if (off > size_) return false;
    if (elem != 0 && count > (u64(size_) - off) / elem) return false;
    return true;
  }

  // A record of type T at off, or null when it does not fit or is misaligned.
  template <class T>
  const T* at(u64 off) const {
    static_assert(std::is_trivially_copyable<T>::value, "image records are plain data");
    return check(off, 1, sizeof(T), alignof(T)) ? reinterpret_cast<const T*>(base_ + off) : nullptr;
  }
  // An array of count records at off, or null. A zero count at an in-range
  // offset yields a non-null pointer that must not be read.
  template <class T>
  const T* array(u64 off, u64 count) const {
    static_assert(std::is_trivially_copyable<T>::value, "image records are plain data");
    return check(off, count, sizeof(T), alignof(T)) ? reinterpret_cast<const T*>(base_ + off) : nullptr;
  }
  // A value copied out of the image (any alignment); false when it does not fit.
  template <class T>
  bool read(u64 off, T* out) const {
    static_assert(std::is_trivially_copyable<T>::value, "image records are plain data");
    if (!check(off, 1, sizeof(T))) return false;
    std::memcpy(out, base_ + off, sizeof(T));
    return true;
  }
  // A NUL-terminated string at off, or null when it is not terminated inside the image.
  const char* cstr(u64 off) const {
    if (!base_ || off >= size_) return nullptr;
    const void* nul = std::memchr(base_ + off, 0, size_ - off);
    return nul ? reinterpret_cast<const char*>(base_ + off) : nullptr;
  }
  // The sub-image [off, off + len), or an invalid image when it does not fit.
  DataImage sub(u64 off, u64 len) const {
    return check(off, len, 1) ? DataImage(base_ + off, len) : DataImage();
  }

 private:
  const u8* base_ = nullptr;
  size_t size_ = 0;
};

}  // namespace prj
