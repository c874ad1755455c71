#include "resources/image_stream.h"

#include <malloc.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/files.h"
#include "resources/record_io.h"

bool ImageStream::Skip(uint64_t n) {
  if (n > left) return false;
  if (std::fseek(stream, static_cast<long>(n), SEEK_CUR) != 0) return false;
  left -= n;
  return true;
}

bool ImageStream::ReadU16(uint16_t* v) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  *v = LoadLe16(b);
  return true;
}

bool ImageStream::ReadU32(uint32_t* v) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  *v = LoadLe32(b);
  return true;
}

bool ImageStream::ReadI32(int32_t* v) {
  uint32_t u;
  if (!ReadU32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

uint64_t LooseFileBytesLeft(FILE* stream) {
  struct stat st;
  if (!stream || ::fstat(::fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  long position = std::ftell(stream);
  if (position < 0 || static_cast<uint64_t>(position) > static_cast<uint64_t>(st.st_size)) return 0;
  return static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(position);
}

bool OpenImageInput(const char* fileName, const char* archiveName, ImageStream* out) {
  out->stream = nullptr;
  out->left = 0;
  if (!fileName) return false;
  if (archiveName && *archiveName) {
    uint32_t size = 0;
    out->stream = LocateArchiveEntry(archiveName, fileName, &size);
    out->left = size;
  } else {
    out->stream = platform::OpenFile(fileName, "rb");
    out->left = LooseFileBytesLeft(out->stream);
  }
  return out->stream != nullptr;
}

void CloseImageInput(ImageStream* in) {
  if (in->stream) std::fclose(in->stream);
  in->stream = nullptr;
  in->left = 0;
}

namespace {

// Every picture load reads its packed bytes and unpacks them into blocks of a megabyte or more,
// each mapped afresh and its pages faulted in one by one, which cost more than the unpacking.
// The last few blocks let go are kept, their pages in place, for the next load of a like size.
constexpr size_t kKeptMinBytes = size_t(256) << 10;
constexpr size_t kKeptMaxBytes = size_t(8) << 20;
constexpr int kKeptBlocks = 3;
// Blocks no load took or let go of for this long go back to the system: a page that stays still
// keeps no spare memory.
constexpr uint32_t kKeptIdleMs = 2000;

struct KeptBlocks {
  std::mutex lock;
  void* blocks[kKeptBlocks] = {};
  size_t sizes[kKeptBlocks] = {};
  uint64_t ages[kKeptBlocks] = {};  // when each was let go
  uint64_t clock = 0;
  size_t total = 0;
  uint32_t lastUseMs = 0;
  std::atomic<bool> any{false};  // read by the idle check without the lock

  void* Remove(int i) {
    total -= sizes[i];
    sizes[i] = 0;
    return std::exchange(blocks[i], nullptr);
  }
  int Oldest() const {
    int oldest = -1;
    for (int i = 0; i < kKeptBlocks; ++i)
      if (blocks[i] && (oldest < 0 || ages[i] < ages[oldest])) oldest = i;
    return oldest;
  }
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;  // never destroyed: a helper may let go of a block late
  return *kept;
}

// The smallest kept block of at least bytes and not half as much again (a small load does not
// take a large block that a full-size one will want).
void* TakeKept(size_t bytes) {
  if (bytes < kKeptMinBytes || bytes > kKeptMaxBytes) return nullptr;
  KeptBlocks& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  k.lastUseMs = platform::NowMs();
  int best = -1;
  for (int i = 0; i < kKeptBlocks; ++i)
    if (k.blocks[i] && k.sizes[i] >= bytes && k.sizes[i] - bytes <= bytes / 2 &&
        (best < 0 || k.sizes[i] < k.sizes[best]))
      best = i;
  return best < 0 ? nullptr : k.Remove(best);
}

}  // namespace

void ReleaseDecodeBlock(void* allocation) {
  if (!allocation) return;
  const size_t bytes = malloc_usable_size(allocation);
  if (bytes < kKeptMinBytes || bytes > kKeptMaxBytes) {
    std::free(allocation);
    return;
  }
  void* evicted[kKeptBlocks + 1] = {};
  {
    KeptBlocks& k = Kept();
    std::lock_guard<std::mutex> hold(k.lock);
    // The oldest go first, until the block has a place and the total its room.
    for (int n = 0; n <= kKeptBlocks; ++n) {  // with all gone it has both
      int free = -1;
      for (int i = 0; i < kKeptBlocks && free < 0; ++i)
        if (!k.blocks[i]) free = i;
      if (free >= 0 && k.total + bytes <= kKeptMaxBytes) {
        k.blocks[free] = allocation;
        k.sizes[free] = bytes;
        k.ages[free] = ++k.clock;
        k.total += bytes;
        k.lastUseMs = platform::NowMs();
        k.any.store(true, std::memory_order_relaxed);
        allocation = nullptr;
        break;
      }
      evicted[n] = k.Remove(k.Oldest());
    }
  }
  for (void* block : evicted) std::free(block);
  std::free(allocation);
}

void LetGoOfIdleDecodeBlocks(uint32_t nowMs) {
  KeptBlocks& k = Kept();
  if (!k.any.load(std::memory_order_relaxed)) return;
  void* idle[kKeptBlocks] = {};
  {
    std::lock_guard<std::mutex> hold(k.lock);
    // A load later in the pass than nowMs is recent too.
    if (static_cast<int32_t>(nowMs - k.lastUseMs) < static_cast<int32_t>(kKeptIdleMs)) return;
    for (int i = 0; i < kKeptBlocks; ++i)
      if (k.blocks[i]) idle[i] = k.Remove(i);
    k.any.store(false, std::memory_order_relaxed);
  }
  for (void* block : idle) std::free(block);
}

size_t KeptDecodeBlockBytes() {
  KeptBlocks& k = Kept();
  std::lock_guard<std::mutex> hold(k.lock);
  return k.total;
}

bool AllocateAligned8(size_t size, void** allocationOut, uint8_t** alignedOut, bool zeroed) {
  *allocationOut = nullptr;
  *alignedOut = nullptr;
  if (size == 0 || size > SIZE_MAX - 7) return false;
  void* block = TakeKept(size + 7);
  if (block && zeroed) std::memset(block, 0, size + 7);
  if (!block) block = zeroed ? std::calloc(1, size + 7) : std::malloc(size + 7);
  if (!block) return false;
  uintptr_t address = reinterpret_cast<uintptr_t>(block);
  *allocationOut = block;
  *alignedOut = static_cast<uint8_t*>(block) + ((8 - (address & 7)) & 7);
  return true;
}
