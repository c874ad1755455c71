// The command line on any bytes, as one line and as the arguments the Linux entry joins (split at
// zero bytes): the start name stays within its buffer and ends in a zero.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

void Parse(const std::string& line) {
  char startName[kStartNameSize];
  std::memset(startName, 0, sizeof startName);  // as the caller hands it over
  int isSaveFile = -1;
  ParseCommandLine(line.c_str(), startName, &isSaveFile);
  if (startName[kStartNameSize - 1] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Parse(bytes.c_str());  // cut at the first zero, as argv
  std::vector<std::string> args;
  for (size_t at = 0; at <= bytes.size();) {
    const size_t end = std::min(bytes.find('\0', at), bytes.size());
    args.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  Parse(CommandLineFromArguments(args));
  return 0;
}
