// Process entry: the arguments become the command line the game parses (CP932, blanks between
// arguments); the add-on archives are looked for in the game folder, then WinMain runs.
#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "resources/archive.h"
#include "shell/shell.h"

namespace {

// The shell has taken the quotes away: an argument with a blank gets them back, after "/l" for a
// file name so that the option still reads "/l" followed by the quoted name.
std::string QuoteArgument(const std::string& arg) {
  if (arg.find_first_of(" \t") == std::string::npos) return arg;
  if (arg.compare(0, 2, "/l") == 0 && arg.find('"') == std::string::npos)
    return "/l\"" + arg.substr(2) + "\"";
  return "\"" + arg + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: morowa [/s] [/w] [/n] [/l<save file>]\n"
          "Plays the game in the current folder (start it from the game folder, under a Japanese locale).\n"
          "  /l<file>   start with a saved game: saveNNN (a manual or quick save) or asaveN (an auto save)\n"
          "  /s         show the start-up settings dialog\n"
          "  /w         the mouse wheel does nothing\n"
          "  --version  print the version\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("morowa %s\n", MOROWA_VERSION);
      return 0;
    }
  }
  // Blocks of a megabyte and more (decoded pictures, frames) are mapped on their own and go back
  // to the system when freed. The C library would raise that bound after the first such block is
  // freed, and the heaps of game start's helper threads would then keep megabytes nothing reuses.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // The window system converts the title through the C library's locale; numbers stay in "C".
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += QuoteArgument(platform::Utf8ToCp932(argv[i]));
  }
  ProbeOptionalArchives();
  return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
