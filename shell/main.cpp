// Process entry: the arguments become the command line the game parses (CommandLineFromArguments);
// the add-on archives are looked for in the game folder, then WinMain runs.
#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "resources/archive.h"
#include "shell/shell.h"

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
  const std::string commandLine = CommandLineFromArguments(std::vector<std::string>(argv + 1, argv + argc));
  ProbeOptionalArchives();
  const int status = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
  // Every way out, the refusals before the window included, leaves no lock socket behind.
  platform::ReleaseSingleInstance();
  return status;
}
