// The command line on any bytes: the start name stays within its buffer and ends in a zero.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);  // cut at the first zero, as argv
  char startName[kStartNameSize];
  std::memset(startName, 0, sizeof startName);  // as the caller hands it over
  int isSaveFile = -1;
  ParseCommandLine(line.c_str(), startName, &isSaveFile);
  if (startName[kStartNameSize - 1] != 0) std::abort();
  return 0;
}
