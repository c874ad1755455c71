// Writing and listing ".ARC" archives, for morowa-kit and the tests (the game only reads them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveMember {
  std::string name;  // CP932 "NAME.EXT": a name of 1..12 bytes, an extension of 1..3 bytes
  std::vector<uint8_t> data;
};

// The bytes of an archive holding the members: one group per extension (letter case ignored),
// each index sorted by CompareArchiveKey so that the game's lookup finds every member. False with a
// one-line reason (CP932) for a name the lookup could not find or the format cannot hold.
bool BuildArchive(const std::vector<ArchiveMember>& members, std::vector<uint8_t>& out, std::string& error);

struct ArchiveListing {
  std::string name;  // "NAME.EXT" as stored, CP932
  uint32_t size;
  uint32_t offset;
};

// Every member in the file's group and index order. False with a reason when the group table, an
// index, a name or a member does not lie within the bytes.
bool ListArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveListing>& out, std::string& error);
