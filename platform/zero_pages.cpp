#include "platform/zero_pages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kMaxPage = 64 * 1024;
const uint8_t kZeros[kMaxPage] = {};

size_t PageSize() {
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 && size_t(size) <= kMaxPage ? size_t(size) : size_t(4096);
  }();
  return page;
}

}  // namespace

void ZeroBytes(void* data, size_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  const size_t page = PageSize();
  for (size_t at = 0; at < bytes;) {
    // Up to the next page boundary, so that a page is read or written whole.
    const size_t into = size_t(reinterpret_cast<uintptr_t>(p + at) & (page - 1));
    const size_t chunk = std::min(bytes - at, page - into);
    if (std::memcmp(p + at, kZeros, chunk) != 0) std::memset(p + at, 0, chunk);
    at += chunk;
  }
}

}  // namespace platform
