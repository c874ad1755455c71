#include "resources/archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "resources/record_io.h"
#include "resources/resource_errors.h"
#include "shell/config.h"

int g_voicePacksPresent;
int g_imagePackPresent;

namespace {

constexpr const char* kPatchArchive = "CHIP+.ARC";
constexpr const char* kLargeArchive = "LCHIP.ARC";
constexpr const char* kMainArchive = "CHIP.ARC";

constexpr size_t kNotFound = std::string_view::npos;

// Byte position of the first '.' outside a double-byte character, or kNotFound.
size_t FindFirstDot(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == '.') {
      return i;
    }
  }
  return kNotFound;
}

size_t FindLastDot(std::string_view name) {
  size_t last = kNotFound;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == '.') {
      last = i;
    }
  }
  return last;
}

// The last character of text, whole: a trail byte 0x5C or 0x6C is not a '\' or an 'l'.
bool LastCharacterIs(std::string_view text, char wanted) {
  size_t start = kNotFound;
  for (size_t i = 0; i < text.size(); ++i) {
    start = i;
    if (platform::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
  }
  return start != kNotFound && start + 1 == text.size() && text[start] == wanted;
}

std::string_view ExtensionOf(std::string_view name) {
  size_t dot = FindFirstDot(name);
  return dot == kNotFound ? std::string_view() : name.substr(dot + 1);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool IsZok(std::string_view name) { return EqualsIgnoringAsciiCase(ExtensionOf(name), "zok"); }

uint32_t ReadU32(const unsigned char* p) { return LoadLe32(p); }

// Which file a path named when it was opened: the same file unchanged has the same tables.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// File times move in clock ticks of a few ms: a file changed within the last seconds may change
// again under the same time and size, so what was read of it is not kept (a game's archives are
// far older; a tool or test that writes them is not misled).
bool SettledFor(const FileIdentity& identity) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const int64_t nowNs = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  return identity.modifiedNs < nowNs - 2'000'000'000;
}

// An open archive file and its size; every read is bounded by that size.
struct ArchiveFile {
  FILE* file = nullptr;
  int fd = -1;
  uint64_t size = 0;
  FileIdentity identity;

  bool Open(const std::string& path) {
    file = platform::OpenFile(path, "rb");
    if (!file) return false;
    fd = ::fileno(file);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      Close();
      return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    identity = IdentityOf(st);
    return true;
  }

  void Close() {
    if (file) std::fclose(file);
    file = nullptr;
    fd = -1;
  }

  bool ReadAt(uint64_t offset, void* out, size_t n) const {
    if (offset > size || n > size - offset) return false;
    char* p = static_cast<char*>(out);
    while (n > 0) {
      ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }
};

// The header, group table and indexes of one archive file, read once: a picture is looked up
// several times at start-up, and each lookup read the tables afresh in a dozen small reads.
// Reads outside what the lookup reads within the file are not held and fail.
struct ArchiveTables {
  uint64_t size = 0;
  std::vector<std::pair<uint64_t, std::vector<unsigned char>>> regions;

  bool ReadAt(uint64_t offset, void* out, size_t n) const {
    if (offset > size || n > size - offset) return false;
    for (const auto& [start, bytes] : regions) {
      if (offset < start || offset - start > bytes.size() || n > bytes.size() - (offset - start)) continue;
      std::memcpy(out, bytes.data() + (offset - start), n);
      return true;
    }
    return false;
  }
};

// Every range of the file the index lookup may read: the group table and each group's index,
// where they lie within the file (a lookup checks that before it reads).
bool ReadTables(const ArchiveFile& file, ArchiveTables* tables) {
  tables->size = file.size;
  // The indexes of a well-formed archive never overlap, so together they are smaller than the file; a
  // damaged one whose groups all name the same large range would have it copied once per group.
  // Such an archive is looked up without holding its tables.
  uint64_t held = 0;
  auto take = [&](uint64_t offset, uint64_t n) {
    held += n;
    if (held > file.size) return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    if (n > 0 && !file.ReadAt(offset, bytes.data(), bytes.size())) return false;
    tables->regions.emplace_back(offset, std::move(bytes));
    return true;
  };
  unsigned char word[4];
  if (!file.ReadAt(0, word, sizeof word)) return true;  // a lookup fails on the first read
  const uint64_t groupCount = ReadU32(word);
  const uint64_t tableEnd = kArchiveHeaderSize + groupCount * kArchiveGroupSize;
  if (tableEnd > file.size) return take(0, sizeof word);
  if (!take(0, tableEnd)) return false;
  const std::vector<unsigned char> table = tables->regions[0].second;  // the list grows below
  for (uint64_t g = 0; g < groupCount; ++g) {
    const unsigned char* group = table.data() + kArchiveHeaderSize + g * kArchiveGroupSize;
    const uint64_t entries = ReadU32(group + 4), indexOffset = ReadU32(group + 8);
    const uint64_t indexBytes = entries * kArchiveIndexEntrySize;
    if (indexOffset + indexBytes <= file.size && !take(indexOffset, indexBytes)) return false;
  }
  return true;
}

struct Held {
  FileIdentity identity;
  std::shared_ptr<const ArchiveTables> tables;
};

struct TableCache {
  std::mutex lock;
  // One entry per file (device and inode): a file rewritten replaces what was held of it.
  std::map<std::pair<dev_t, ino_t>, Held> tables;
  // Bare archive names found missing in the working folder, with that folder as it was then.
  std::map<std::string, FileIdentity> missing;
};

TableCache& Cache() {
  static TableCache cache;
  return cache;
}

// The tables of the open file, read now when they are not held yet; null when they cannot be.
std::shared_ptr<const ArchiveTables> TablesOf(const ArchiveFile& file) {
  TableCache& cache = Cache();
  const std::pair<dev_t, ino_t> key{file.identity.device, file.identity.inode};
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.tables.find(key);
    if (it != cache.tables.end() && it->second.identity == file.identity) return it->second.tables;
  }
  auto tables = std::make_shared<ArchiveTables>();
  if (!ReadTables(file, tables.get())) return nullptr;
  if (!SettledFor(file.identity)) return tables;
  std::lock_guard<std::mutex> hold(cache.lock);
  Held& held = cache.tables[key];
  held = Held{file.identity, std::move(tables)};
  return held.tables;
}

bool WorkingFolder(FileIdentity* out) {
  struct stat st;
  if (::stat(".", &st) != 0) return false;
  *out = IdentityOf(st);
  return true;
}

struct MemberSpan {
  uint64_t offset;
  uint32_t size;
};

// The index lookup: the first group of the entry's extension, then a halving search of its
// sorted entries. A table, index or member that does not lie within the file fails the lookup.
template <typename Source>
bool FindMember(const Source& archive, std::string_view entryName, MemberSpan* out) {
  std::string_view ext = ExtensionOf(entryName);
  unsigned char word[4];
  if (!archive.ReadAt(0, word, sizeof word)) return false;
  uint64_t groupCount = ReadU32(word);
  if (kArchiveHeaderSize + groupCount * kArchiveGroupSize > archive.size) return false;

  for (uint64_t g = 0; g < groupCount; ++g) {
    unsigned char group[kArchiveGroupSize];
    if (!archive.ReadAt(kArchiveHeaderSize + g * kArchiveGroupSize, group, sizeof group)) return false;
    const char* groupExtField = reinterpret_cast<const char*>(group);
    size_t groupExtLength = ::strnlen(groupExtField, kArchiveGroupExtSize);
    if (groupExtLength == kArchiveGroupExtSize) continue;  // no zero: not an extension at all
    std::string_view groupExt(groupExtField, groupExtLength);
    if (!EqualsIgnoringAsciiCase(groupExt, ext)) continue;

    uint64_t entryCount = ReadU32(group + 4);
    uint64_t indexOffset = ReadU32(group + 8);
    if (indexOffset + entryCount * kArchiveIndexEntrySize > archive.size) return false;
    int64_t lo = 0, hi = static_cast<int64_t>(entryCount) - 1;
    std::string key;
    while (lo <= hi) {
      int64_t mid = (lo + hi) / 2;
      unsigned char entry[kArchiveIndexEntrySize];
      if (!archive.ReadAt(indexOffset + static_cast<uint64_t>(mid) * kArchiveIndexEntrySize, entry,
                          sizeof entry))
        return false;
      const char* nameField = reinterpret_cast<const char*>(entry);
      size_t nameLength = ::strnlen(nameField, kArchiveEntryNameSize);
      if (nameLength == kArchiveEntryNameSize) return false;  // name without its zero
      key.assign(nameField, nameLength);
      key.push_back('.');
      key.append(groupExt);
      int order = CompareArchiveKey(key, entryName);
      if (order == 0) {
        out->size = ReadU32(entry + 13);
        out->offset = ReadU32(entry + 17);
        return out->offset + out->size <= archive.size;
      }
      if (order < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return false;
  }
  return false;
}

// Whether the archive's tables leave the file (a truncated or damaged archive, not a missing member).
template <typename Source>
bool LooksDamaged(const Source& archive) {
  unsigned char word[4];
  if (!archive.ReadAt(0, word, sizeof word)) return true;
  uint64_t groupCount = ReadU32(word);
  if (kArchiveHeaderSize + groupCount * kArchiveGroupSize > archive.size) return true;
  for (uint64_t g = 0; g < groupCount; ++g) {
    unsigned char group[kArchiveGroupSize];
    if (!archive.ReadAt(kArchiveHeaderSize + g * kArchiveGroupSize, group, sizeof group)) return true;
    if (uint64_t{ReadU32(group + 8)} + uint64_t{ReadU32(group + 4)} * kArchiveIndexEntrySize > archive.size)
      return true;
  }
  return false;
}

// A read stream over one member of an archive file: the caller can read nothing outside it.
struct MemberStream {
  FILE* file;
  int fd;
  uint64_t base;
  uint64_t size;
  uint64_t position;
};

ssize_t ReadMemberStream(void* cookie, char* buffer, size_t n) {
  MemberStream* s = static_cast<MemberStream*>(cookie);
  if (s->position >= s->size) return 0;
  uint64_t left = s->size - s->position;
  if (n > left) n = static_cast<size_t>(left);
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(s->fd, buffer + done, n - done, static_cast<off_t>(s->base + s->position));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (got == 0) break;  // the file shrank since the lookup
    done += static_cast<size_t>(got);
    s->position += static_cast<uint64_t>(got);
  }
  return static_cast<ssize_t>(done);
}

int SeekMemberStream(void* cookie, off64_t* offset, int whence) {
  MemberStream* s = static_cast<MemberStream*>(cookie);
  int64_t from;
  switch (whence) {
    case SEEK_SET:
      from = 0;
      break;
    case SEEK_CUR:
      from = static_cast<int64_t>(s->position);
      break;
    case SEEK_END:
      from = static_cast<int64_t>(s->size);
      break;
    default:
      return -1;
  }
  int64_t target = from + static_cast<int64_t>(*offset);
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  s->position = static_cast<uint64_t>(target);
  *offset = target;
  return 0;
}

int CloseMemberStream(void* cookie) {
  MemberStream* s = static_cast<MemberStream*>(cookie);
  int result = std::fclose(s->file);
  delete s;
  return result;
}

// Hands the archive file over to a stream of the member; the file is closed on failure.
FILE* OpenMemberStream(ArchiveFile& archive, const MemberSpan& span) {
  MemberStream* s = new (std::nothrow) MemberStream{archive.file, archive.fd, span.offset, span.size, 0};
  if (!s) {
    archive.Close();
    return nullptr;
  }
  cookie_io_functions_t functions{ReadMemberStream, nullptr, SeekMemberStream, CloseMemberStream};
  FILE* stream = ::fopencookie(s, "rb", functions);
  if (!stream) {
    delete s;
    archive.Close();
    return nullptr;
  }
  archive.file = nullptr;  // owned by the stream now
  return stream;
}

bool OpenMember(const std::string& archivePath, const char* entryName, uint32_t* sizeOut, FILE** streamOut) {
  ArchiveFile archive;
  if (!archive.Open(archivePath)) {
    NoteArchiveProblem(archivePath, entryName, "missing");
    return false;
  }
  MemberSpan span;
  const std::shared_ptr<const ArchiveTables> tables = TablesOf(archive);
  if (tables ? !FindMember(*tables, entryName, &span) : !FindMember(archive, entryName, &span)) {
    const bool damaged = tables ? LooksDamaged(*tables) : LooksDamaged(archive);
    NoteArchiveProblem(archivePath, entryName, damaged ? "index damaged" : "not found");
    archive.Close();
    return false;
  }
  FILE* stream = OpenMemberStream(archive, span);
  if (!stream) return false;
  NoteResourceOpened(archivePath, entryName);
  *sizeOut = span.size;
  *streamOut = stream;
  return true;
}

// Whether the archive in the current directory holds the member (no stream is made).
// A bare name found missing is not looked for again while the working folder is unchanged (an
// archive added, removed or renamed there changes the folder).
bool ArchiveHolds(const char* archiveName, std::string_view entryName) {
  const bool bare = std::strpbrk(archiveName, "\\/") == nullptr;
  FileIdentity folder;
  const bool folderKnown = bare && WorkingFolder(&folder);
  TableCache& cache = Cache();
  if (folderKnown) {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.missing.find(archiveName);
    if (it != cache.missing.end() && it->second == folder) return false;
  }
  ArchiveFile archive;
  if (!archive.Open(archiveName)) {
    if (folderKnown && SettledFor(folder)) {
      std::lock_guard<std::mutex> hold(cache.lock);
      cache.missing[archiveName] = folder;
    }
    return false;
  }
  MemberSpan span;
  const std::shared_ptr<const ArchiveTables> tables = TablesOf(archive);
  bool found = tables ? FindMember(*tables, entryName, &span) : FindMember(archive, entryName, &span);
  archive.Close();
  return found;
}

std::string PngTwin(std::string_view name) {
  size_t dot = FindLastDot(name);
  std::string twin(dot == kNotFound ? name : name.substr(0, dot));
  twin += ".png";
  return twin;
}

}  // namespace

int CompareArchiveKey(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<signed char>(AsciiUpper(a[i]));
    int y = static_cast<signed char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void OpenArchiveEntry(const char* archiveName, ArchiveEntry* entryOut, const char* entryName,
                      const char* folder) {
  if (!entryOut) return;
  entryOut->size = 0;
  entryOut->stream = nullptr;
  if (!entryName) return;
  if (!archiveName) {
    FILE* file = platform::OpenFile(entryName, "rb");
    struct stat st;
    if (file && (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
      std::fclose(file);  // a folder opens for reading here, but is no file
      file = nullptr;
    }
    entryOut->stream = file;
    return;
  }
  std::string path;
  if (folder) {
    path = folder;
    if (!LastCharacterIs(path, '\\')) path.push_back('\\');
  }
  path += archiveName;
  OpenMember(path, entryName, &entryOut->size, &entryOut->stream);
}

FILE* LocateArchiveEntry(const char* archiveName, const char* entryName, uint32_t* sizeOut) {
  if (!archiveName || !entryName) return nullptr;
  std::string path(g_gameFolder, ::strnlen(g_gameFolder, sizeof g_gameFolder));
  path.push_back('\\');
  path += archiveName;
  uint32_t size = 0;
  FILE* stream = nullptr;
  if (!OpenMember(path, entryName, &size, &stream)) return nullptr;
  if (sizeOut) *sizeOut = size;
  return stream;
}

void CloseArchiveEntry(ArchiveEntry* entry) {
  if (!entry || !entry->stream) return;
  std::fclose(entry->stream);
  entry->stream = nullptr;
}

const char* FindImageArchive(const char* fileName) {
  if (!fileName) return kMainArchive;
  std::string_view name(fileName);
  bool zok = IsZok(name);
  if (zok && ArchiveHolds(kPatchArchive, PngTwin(name))) return kPatchArchive;
  if (ArchiveHolds(kPatchArchive, name)) return kPatchArchive;
  if (zok && name.size() >= 2) {
    bool eventOrBackground =
        EqualsIgnoringAsciiCase(name.substr(0, 2), "EV") || EqualsIgnoringAsciiCase(name.substr(0, 2), "BG");
    std::string_view stem = name.substr(0, FindFirstDot(name));
    if (eventOrBackground && (LastCharacterIs(stem, 'l') || LastCharacterIs(stem, 'L'))) return kLargeArchive;
  }
  return kMainArchive;
}

void FindSpriteArchive(char* archiveOut, const char* fileName) {
  if (!archiveOut) return;
  std::string_view name(fileName ? fileName : "");
  int pack = g_gameConfig[ConfigIndex::ImagePack];
  const char* addOn = nullptr;
  if (g_imagePackPresent && pack == 1) addOn = "PCHIP1.arc";
  if (g_imagePackPresent && pack == 2) addOn = "PCHIP2.arc";
  const char* found = nullptr;
  if (IsZok(name)) {
    std::string twin = PngTwin(name);
    if (ArchiveHolds(kPatchArchive, twin))
      found = kPatchArchive;
    else if (addOn && ArchiveHolds(addOn, twin))
      found = addOn;
  }
  if (!found) {
    if (ArchiveHolds(kPatchArchive, name))
      found = kPatchArchive;
    else if (addOn && ArchiveHolds(addOn, name))
      found = addOn;
  }
  if (found) {
    std::snprintf(archiveOut, 16, "%s", found);
    return;
  }
  std::snprintf(archiveOut, 16, "Chip_%c.arc", name.empty() ? '\0' : name[0]);
}

void ProbeOptionalArchives() {
  g_voicePacksPresent = 0;
  g_imagePackPresent = 0;
  if (platform::FileExists("PVOICE1.arc") && platform::FileExists("PVOICE2.arc")) g_voicePacksPresent = 1;
  if (platform::FileExists("PCHIP1.arc")) g_imagePackPresent = 1;
}
