/*
 * Packs name and data pairs into an archive through BuildArchive, in memory or on disk; failures
 * are non-fatal to the running test, so callers carry on with an empty result or false.
 */
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "resources/archive_writer.h"

std::vector<uint8_t> ArchiveBytes(const ArchiveMembers& members) {
  std::vector<ArchiveMember> list;
  for (const auto& [name, data] : members) list.push_back(ArchiveMember{name, data});
  std::vector<uint8_t> bytes;
  std::string error;
  if (!BuildArchive(list, bytes, error)) {
    ADD_FAILURE() << "cannot build the archive: " << error;
    bytes.clear();
  }
  return bytes;
}

bool WriteArchive(const std::string& path, const ArchiveMembers& members) {
  std::vector<ArchiveMember> list;
  for (const auto& [name, data] : members) list.push_back(ArchiveMember{name, data});
  std::vector<uint8_t> bytes;
  std::string error;
  // Built in memory before the file is opened, so a refused member list leaves a file already at
  // path untouched.
  if (!BuildArchive(list, bytes, error)) {
    ADD_FAILURE() << "cannot build " << path << ": " << error;
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands before ok so that it runs even after a short write; it flushes buffered bytes,
  // so a write error may show only here.
  if (f) ok = (std::fclose(f) == 0) && ok;
  if (!ok) ADD_FAILURE() << "cannot write " << path;
  return ok;
}

std::vector<uint8_t> MemberBytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}
