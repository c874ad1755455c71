// Files of the game folder. Names inside the game are CP932 and may use '\' or '/' between
// folders; on disk they are UTF-8. Every component is matched without regard to ASCII letter
// case, as the Windows file system does. A path that begins with '/' is absolute, any other is
// relative to the current directory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The on-disk (UTF-8) path of an existing file or folder, or "" when there is none.
std::string ResolvePath(std::string_view cp932Path);

// Opens a file with a C stdio mode. Reading needs an existing file; writing creates the last
// component under the name given (or reuses an existing one of any letter case) in an existing folder.
FILE* OpenFile(std::string_view cp932Path, const char* mode);

bool FileExists(std::string_view cp932Path);

// False when a name given relative to a folder would leave it: it begins at the root or has a ".."
// step (with either separator; a trail byte 0x5C is no separator).
bool StaysInFolder(std::string_view cp932Name);

// The CP932 names of the regular files in a folder (unsorted); empty when the folder is missing.
std::vector<std::string> ListFolder(std::string_view cp932Folder);

// The names in one folder, read once: many look-ups of names that may be missing there cost one
// listing, not a look through the folder for each. Has answers for a name without folders as
// FileExists of it in that folder does (a missing folder has no names).
class FolderNames {
 public:
  explicit FolderNames(std::string_view cp932Folder);
  bool Has(std::string_view cp932Name) const;

 private:
  std::vector<std::string> names_;  // as on disk
};

// Writes data to path through a temporary file in the same folder, flushed and synced, then
// renamed over the old file, and the folder synced, so that a crash never leaves a torn file.
// Returns false on any failure and leaves the old file as it was. The temporary file is named
// ".morowa-" + name + ".tmp", which no search for the game's own files matches.
bool WriteFileAtomically(std::string_view cp932Path, const void* data, size_t size);
// Removes the temporary files that an interrupted write left in a folder; the number removed.
int RemoveTemporaryFiles(std::string_view cp932Folder);
// The last modification time of a file in nanoseconds since the epoch; false when it is missing.
bool FileModificationTime(std::string_view cp932Path, int64_t* nanoseconds);
// Renames a file (both names in the same folder); false on failure.
bool RenameFile(std::string_view cp932From, std::string_view cp932To);

// The current directory as an on-disk path, and changing it.
std::string CurrentDirectory();
bool ChangeDirectory(std::string_view cp932Path);

}  // namespace platform
