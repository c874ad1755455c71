/*
 * Turns CP932 game paths into names on a case-sensitive disk and does the file work on them. A
 * path is first converted to UTF-8 with '/' separators, then tried as written, and only when that
 * fails is it matched component by component by reading folders. Functions that need an existing
 * file stop at an empty result, while those that may create one resolve the parent folder and add
 * the last name as given. Nothing is remembered between calls except in FolderNames, which keeps
 * the listing its constructor read.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace platform {

namespace {

// WriteFileAtomically builds names from this pair and RemoveTemporaryFiles recognises leftovers by
// it, so both depend on the same spelling.
constexpr char kTempPrefix[] = ".morowa-";
constexpr char kTempSuffix[] = ".tmp";

// Splits a UTF-8 path on '/' (the CP932 '\' has become '/' before this).
std::vector<std::string> SplitComponents(const std::string& path) {
  // Empty parts are dropped: "a//b/" gives "a" and "b". A leading '/' leaves no trace either, so
  // callers must test the first character themselves.
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// folder "" is the current directory, "/" the root.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// Finds name in folder ignoring ASCII case; "" when absent.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  std::string exact = Join(folder, name);
  // The exact spelling wins when "Save" and "SAVE" lie side by side; otherwise the first match
  // readdir delivers is taken.
  if (Exists(exact)) return exact;
  if (name == "." || name == "..") return "";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      // The result carries the spelling on disk, not the one asked for.
      found = Join(folder, e->d_name);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Converts a game path to UTF-8 with '/' separators. The conversion happens before the
// separator swap so that a trail byte 0x5C never passes for a backslash.
bool ToDiskPath(std::string_view cp932Path, std::string& out) {
  if (!Cp932ToUtf8(cp932Path, out)) return false;
  for (char& c : out)
    if (c == '\\') c = '/';
  // An empty path counts as a failure, so callers that test the first character have one to look
  // at.
  return !out.empty();
}

// Resolves every component but the last; gives the resolved folder and the last name.
bool ResolveParent(const std::string& diskPath, std::string& folder, std::string& last) {
  std::vector<std::string> parts = SplitComponents(diskPath);
  if (parts.empty()) return false;
  const std::string root = diskPath[0] == '/' ? "/" : "";
  last = parts.back();
  // The folder as written, when it exists, is what matching each component would give (an exact
  // name is always taken first): one look instead of one a component.
  folder = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder = Join(folder, parts[i]);
  if (parts.size() == 1 || Exists(folder)) return true;
  // Example: for "Data/BGM/a.ogg" with "data/bgm" on disk, folder grows from "" to "data" to
  // "data/bgm", and last stays "a.ogg".
  folder = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string next = MatchInFolder(folder, parts[i]);
    if (next.empty()) return false;
    folder = next;
  }
  last = parts.back();
  return true;
}

std::string ResolveDisk(const std::string& diskPath) {
  if (Exists(diskPath)) return diskPath;
  std::string folder, last;
  if (!ResolveParent(diskPath, folder, last)) return "";
  return MatchInFolder(folder, last);
}

}  // namespace

bool StaysInFolder(std::string_view cp932Name) {
  std::string disk;
  // A name that does not convert names no file: opening it fails on its own.
  if (!ToDiskPath(cp932Name, disk)) return true;
  if (disk[0] == '/') return false;
  for (const std::string& part : SplitComponents(disk))
    if (part == "..") return false;
  return true;
}

std::string ResolvePath(std::string_view cp932Path) {
  std::string disk;
  if (!ToDiskPath(cp932Path, disk)) return "";
  return ResolveDisk(disk);
}

FILE* OpenFile(std::string_view cp932Path, const char* mode) {
  std::string disk;
  if (!ToDiskPath(cp932Path, disk)) return nullptr;
  std::string resolved = ResolveDisk(disk);
  // An existing file is opened under its on-disk spelling, so writing "SAVE.DAT" reuses "save.dat"
  // and makes no second file.
  if (!resolved.empty()) return std::fopen(resolved.c_str(), mode);
  if (mode[0] == 'r') return nullptr;
  std::string folder, last;
  if (!ResolveParent(disk, folder, last)) return nullptr;
  return std::fopen(Join(folder, last).c_str(), mode);
}

bool FileExists(std::string_view cp932Path) { return !ResolvePath(cp932Path).empty(); }

std::vector<std::string> ListFolder(std::string_view cp932Folder) {
  std::vector<std::string> names;
  // The empty name must be handled here, because ResolvePath answers "" for it, which means
  // failure.
  std::string folder = cp932Folder.empty() ? "." : ResolvePath(cp932Folder);
  if (folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string full = folder + "/" + e->d_name;
    struct stat st;
    // stat follows links, so a link to a regular file is listed; folders, "." and ".." drop out
    // here.
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string name;
    if (Utf8ToCp932(e->d_name, name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

FolderNames::FolderNames(std::string_view cp932Folder) {
  const std::string folder = cp932Folder.empty() ? "." : ResolvePath(cp932Folder);
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names_.emplace_back(e->d_name);
  ::closedir(dir);
}

bool FolderNames::Has(std::string_view cp932Name) const {
  std::string name;
  // The listing covers one folder, so a name with a separator cannot be answered from it.
  if (!ToDiskPath(cp932Name, name) || name.find('/') != std::string::npos) return false;
  for (const std::string& n : names_)
    if (::strcasecmp(n.c_str(), name.c_str()) == 0) return true;
  return false;
}

bool WriteFileAtomically(std::string_view cp932Path, const void* data, size_t size) {
  std::string disk;
  if (!ToDiskPath(cp932Path, disk)) return false;
  std::string target = ResolveDisk(disk);
  std::string folder, last;
  if (!ResolveParent(disk, folder, last)) return false;
  if (target.empty()) target = Join(folder, last);
  // The temporary file goes beside the target because rename cannot cross file systems:
  // "save/a.dat" is written as "save/.morowa-a.dat.tmp".
  const size_t slash = target.find_last_of('/');
  std::string temp = slash == std::string::npos
                         ? kTempPrefix + target + kTempSuffix
                         : target.substr(0, slash + 1) + kTempPrefix + target.substr(slash + 1) + kTempSuffix;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal before anything was written is no failure; the same bytes are tried again. A
      // short write just advances p and goes round.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  ok = ok && ::fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even after a failed
  // write.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  std::string dirName = folder.empty() ? "." : folder;
  // The rename lasts only once the folder is synced too.
  int dfd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  const bool synced = ::fsync(dfd) == 0;
  ::close(dfd);
  return synced;
}

int RemoveTemporaryFiles(std::string_view cp932Folder) {
  std::string folder = cp932Folder.empty() ? "." : ResolvePath(cp932Folder);
  if (folder.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // The paths are collected first, so that the folder does not change while readdir walks it.
  std::vector<std::string> doomed;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // The two sizes count their terminating zeros, hence 9 + 5 - 2 = 12: a name needs at least 13
    // characters, one of them between prefix and suffix. The length test also keeps the
    // subtraction below from wrapping.
    if (name.size() > sizeof kTempPrefix + sizeof kTempSuffix - 2 && name.rfind(kTempPrefix, 0) == 0 &&
        name.compare(name.size() - (sizeof kTempSuffix - 1), std::string::npos, kTempSuffix) == 0)
      doomed.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& path : doomed) removed += ::unlink(path.c_str()) == 0 ? 1 : 0;
  return removed;
}

bool FileModificationTime(std::string_view cp932Path, int64_t* nanoseconds) {
  std::string path = ResolvePath(cp932Path);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *nanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool RenameFile(std::string_view cp932From, std::string_view cp932To) {
  std::string from = ResolvePath(cp932From), disk, folder, last;
  // The new last name is taken as given, not matched against the folder, so a rename that changes
  // only letter case works.
  if (from.empty() || !ToDiskPath(cp932To, disk) || !ResolveParent(disk, folder, last)) return false;
  return ::rename(from.c_str(), Join(folder, last).c_str()) == 0;
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return ".";
  return buffer;
}

bool ChangeDirectory(std::string_view cp932Path) {
  // This moves the whole process: relative paths used afterwards start from the new folder.
  std::string resolved = ResolvePath(cp932Path);
  return !resolved.empty() && ::chdir(resolved.c_str()) == 0;
}

}  // namespace platform
