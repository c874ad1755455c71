// morowa-kit: subcommand registry. Each kit_*.cpp registers its commands with MOROWA_KIT_COMMAND.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kit {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* family;  // first word: "arc", "lzss", "zok", "asm", ...
  const char* name;    // second word, or "" for a one-word command
  const char* usage;   // argument synopsis shown by --help
  CommandFn run;
};

std::vector<Command>& Registry();

struct Registrar {
  Registrar(const char* family, const char* name, const char* usage, CommandFn run) {
    Registry().push_back({family, name, usage, run});
  }
};

// Prints "morowa-kit: MESSAGE" to stderr and returns 1, the exit code for bad input.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// A decimal integer within [low, high], the whole word.
bool ParseInt(const std::string& word, long long low, long long high, long long* out);
// The words of a description line, without what follows a "#".
std::vector<std::string> LineWords(std::string line);

}  // namespace kit

#define MOROWA_KIT_CAT2(a, b) a##b
#define MOROWA_KIT_CAT(a, b) MOROWA_KIT_CAT2(a, b)
#define MOROWA_KIT_COMMAND(family, name, usage, fn) \
  static ::kit::Registrar MOROWA_KIT_CAT(kitRegistrar_, __LINE__)(family, name, usage, fn)
