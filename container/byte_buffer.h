// A growable heap byte buffer (no exceptions: append reports failure).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct ciso_bytes_t {
  uint8_t* data = nullptr;
  size_t size = 0, capacity = 0;

  ciso_bytes_t() = default;
  ~ciso_bytes_t() { free(data); }
  ciso_bytes_t(const ciso_bytes_t&) = delete;
  ciso_bytes_t& operator=(const ciso_bytes_t&) = delete;

  // Appends len bytes (zeros when src is null). False when memory runs out.
  bool append(const void* src, size_t len) {
    if (len == 0) return true;
    if (len > capacity - size) {
      size_t grown = capacity ? capacity : 256;
      while (grown - size < len) {
        if (grown > SIZE_MAX / 2) return false;
        grown *= 2;
      }
      auto* p = static_cast<uint8_t*>(realloc(data, grown));
      if (!p) return false;
      data = p, capacity = grown;
    }
    if (src) memcpy(data + size, src, len);
    else memset(data + size, 0, len);
    size += len;
    return true;
  }
};
