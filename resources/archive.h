// Read-only ".ARC" archives: extension groups of sorted 21-byte index entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// An opened archive member or loose file: the member's size (0 for a loose file) and a stream
// positioned at its first byte, or null. The receiver closes the stream (CloseArchiveEntry).
// A member's stream covers the member alone: positions count from its first byte, reads end at
// its last byte and SEEK_END is the member's end. It has no file descriptor (fileno gives -1).
struct ArchiveEntry {
  uint32_t size;
  FILE* stream;
};

extern int g_voicePacksPresent;
extern int g_imagePackPresent;

// With an archive name: the member entryName of the archive in folder (the current directory when
// null). With a null archive name: entryName as a loose file, size 0. {0, null} on failure.
void OpenArchiveEntry(const char* archiveName, ArchiveEntry* entryOut, const char* entryName,
                      const char* folder);
// The member of the archive in g_gameFolder, positioned; its size in sizeOut. Null on failure.
FILE* LocateArchiveEntry(const char* archiveName, const char* entryName, uint32_t* sizeOut);
void CloseArchiveEntry(ArchiveEntry* entry);
// The archive to read a background, event or system picture (or a file looked up like one) from.
const char* FindImageArchive(const char* fileName);
// Writes the archive to read a sprite picture from into archiveOut (at least 16 bytes).
void FindSpriteArchive(char* archiveOut, const char* fileName);
void ProbeOptionalArchives();

// On-disk layout: uint32 groupCount, then groupCount groups {char ext[4], uint32 entryCount,
// uint32 indexOffset}; each index holds entryCount entries {char name[13], uint32 size,
// uint32 offset}, packed, sorted by CompareArchiveKey of "name.ext".
constexpr uint32_t kArchiveHeaderSize = 4;
constexpr uint32_t kArchiveGroupSize = 12;
constexpr uint32_t kArchiveGroupExtSize = 4;
constexpr uint32_t kArchiveIndexEntrySize = 21;
constexpr uint32_t kArchiveEntryNameSize = 13;

// The order of index keys, which the lookup's halving search relies on: bytes compared after ASCII
// lower-case letters become upper case (trail bytes of double-byte characters too), taken as signed
// 8-bit values; a text that ends while the other goes on is the smaller. <0, 0 or >0.
int CompareArchiveKey(std::string_view a, std::string_view b);
