/*
 * Picks a command from the registry by the first one or two words of the command line and runs it
 * on the remaining words, with its return value as the exit status. The helpers in namespace kit
 * serve the commands: they report failure through their result and leave the message to the
 * caller, who passes it to Fail. The registry has to be filled before main looks through it.
 */
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/kit.h"

namespace kit {

// A static inside the function is built on the first call, so the list exists whichever static
// initialiser asks for it first.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// The result is 1 in every case, so a command can report an error and end with a failing exit
// status in one return statement.
int Fail(const char* format, ...) {
  std::fputs("morowa-kit: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 1;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells the two apart. What
  // was read before an error stays in out.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes before ok in the test, so the file is closed after a short write too.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool ParseInt(const std::string& word, long long low, long long high, long long* out) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  // On overflow strtoll returns the nearest limit of long long, which the range test refuses as
  // long as low and high lie inside those limits. *out is left alone on failure.
  if (word.empty() || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

std::vector<std::string> LineWords(std::string line) {
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  std::istringstream words(line);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  return w;
}

}  // namespace kit

static void PrintUsage() {
  std::fputs("usage: morowa-kit COMMAND ...\n", stderr);
  for (const kit::Command& c : kit::Registry())
    std::fprintf(stderr, "  morowa-kit %s%s%s %s\n", c.family, *c.name ? " " : "", c.name, c.usage);
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    PrintUsage();
    return argc < 2 ? 1 : 0;
  }
  for (const kit::Command& c : kit::Registry()) {
    if (std::strcmp(c.family, argv[1]) != 0) continue;
    int first = 2;
    // A command with an empty name is matched by its family alone and gets its arguments from
    // argv[2] on; the others need a second word and start at argv[3].
    if (*c.name) {
      if (argc < 3 || std::strcmp(c.name, argv[2]) != 0) continue;
      first = 3;
    }
    std::vector<std::string> args(argv + first, argv + argc);
    return c.run(args);
  }
  PrintUsage();
  return 1;
}
