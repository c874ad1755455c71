// Archives for tests, written by the same code as morowa-kit's "arc pack".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using ArchiveMembers = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Writes an archive to path (on-disk, UTF-8) holding the members, named "NAME.EXT" in CP932 (plain
// ASCII names are the same in both). Fails the calling test (ADD_FAILURE) and returns false on a
// name the format cannot hold or a write error.
bool WriteArchive(const std::string& path, const ArchiveMembers& members);

// The archive's bytes, for tests that damage them before writing; empty after ADD_FAILURE.
std::vector<uint8_t> ArchiveBytes(const ArchiveMembers& members);

// The bytes of a text, for member data.
std::vector<uint8_t> MemberBytes(std::string_view text);
