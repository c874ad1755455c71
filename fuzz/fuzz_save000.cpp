// The system save "save000" from any bytes: only its exact size is read; the input also fills the
// front of a file of that size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "saves/saves.h"
#include "screens/glossary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DecodeSystemSave(data, size) != (size == kSystemSaveFileSize ? 1 : 0)) __builtin_trap();
  std::vector<uint8_t> file(kSystemSaveFileSize);
  std::memcpy(file.data(), data, size < file.size() ? size : file.size());
  if (!DecodeSystemSave(file.data(), file.size())) __builtin_trap();
  for (uint8_t state : g_keywordStates)
    if (state > 2) __builtin_trap();
  return 0;
}
