// Read-only ".ARC" archives: extension groups of sorted 21-byte index entries.
#pragma once

#include <cstdint>
#include <cstdio>

// An opened archive member or loose file: the member's size (0 for a loose file) and a stream
// positioned at its first byte, or null. The receiver closes the stream (CloseArchiveEntry).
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
