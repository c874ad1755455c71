#include "resources/image_stream.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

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

bool AllocateAligned8(size_t size, void** allocationOut, uint8_t** alignedOut) {
  *allocationOut = nullptr;
  *alignedOut = nullptr;
  if (size == 0 || size > SIZE_MAX - 7) return false;
  void* block = std::calloc(1, size + 7);
  if (!block) return false;
  uintptr_t address = reinterpret_cast<uintptr_t>(block);
  *allocationOut = block;
  *alignedOut = static_cast<uint8_t*>(block) + ((8 - (address & 7)) & 7);
  return true;
}
