// morowa-kit arc: write, list and read ".ARC" archives.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "resources/archive.h"
#include "resources/archive_writer.h"
#include "tools/kit.h"

namespace {

// Packs files into an archive, lists its members and extracts one of them. Member names are UTF-8
// on the command line and CP932 in the archive, and each command converts at its own edge. Pack
// holds all members in memory and writes only after BuildArchive succeeds, so a bad input leaves
// the output file alone. IsRegularFile lets SplitPackArgument tell a file whose name contains "="
// from the FILE=NAME form.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// FILE, or FILE=NAME to store the file under another member name. An argument that names an
// existing file is always taken whole.
void SplitPackArgument(const std::string& arg, std::string& file, std::string& name) {
  // The last "=" is the separator: if no file has the whole name, "a=b.png=C.ZOK" stores the file
  // "a=b.png" as "C.ZOK".
  size_t eq = arg.rfind('=');
  if (!IsRegularFile(arg) && eq != std::string::npos && eq > 0) {
    file = arg.substr(0, eq);
    name = arg.substr(eq + 1);
  } else {
    file = arg;
    // Only the last path component becomes the member name, so "art/BG.ZOK" is stored as "BG.ZOK".
    name = std::filesystem::path(arg).filename().string();
  }
}

int Pack(const std::vector<std::string>& args) {
  if (args.size() < 2) return kit::Fail("usage: arc pack OUT.ARC FILE[=NAME.EXT]...");
  std::vector<ArchiveMember> members;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string file, name;
    SplitPackArgument(args[i], file, name);
    ArchiveMember m;
    // The empty name that an argument such as "x.png=" yields is refused here too.
    if (!platform::Utf8ToCp932(name, m.name) || m.name.empty())
      return kit::Fail("%s: member name has no CP932 form", name.c_str());
    if (!kit::ReadWholeFile(file, m.data)) return kit::Fail("%s: cannot read", file.c_str());
    members.push_back(std::move(m));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!BuildArchive(members, bytes, error)) return kit::Fail("%s", platform::Cp932ToUtf8(error).c_str());
  if (!kit::WriteWholeFile(args[0], bytes.data(), bytes.size()))
    return kit::Fail("%s: cannot write", args[0].c_str());
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: arc list ARC");
  std::vector<uint8_t> bytes;
  if (!kit::ReadWholeFile(args[0], bytes)) return kit::Fail("%s: cannot read", args[0].c_str());
  std::vector<ArchiveListing> listing;
  std::string error;
  if (!ListArchive(bytes, listing, error)) return kit::Fail("%s: %s", args[0].c_str(), error.c_str());
  for (const ArchiveListing& item : listing)
    std::printf("%s %u %u\n", platform::Cp932ToUtf8(item.name).c_str(), item.size, item.offset);
  return 0;
}

// Reads the member through the game's own lookup.
int Get(const std::vector<std::string>& args) {
  if (args.size() != 3) return kit::Fail("usage: arc get ARC NAME OUT");
  std::string archive, name;
  // OpenArchiveEntry takes the archive path as well as the member name in CP932, so both are
  // converted.
  if (!platform::Utf8ToCp932(args[0], archive))
    return kit::Fail("%s: path has no CP932 form", args[0].c_str());
  if (!platform::Utf8ToCp932(args[1], name)) return kit::Fail("%s: name has no CP932 form", args[1].c_str());
  ArchiveEntry entry;
  OpenArchiveEntry(archive.c_str(), &entry, name.c_str(), nullptr);
  // The open call's outcome is read from entry.stream; null is reported as a missing member.
  if (!entry.stream) return kit::Fail("%s: no member %s", args[0].c_str(), args[1].c_str());
  std::vector<unsigned char> data(entry.size);
  size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), entry.stream);
  CloseArchiveEntry(&entry);
  // The length is compared after CloseArchiveEntry, so the entry is also closed when the read came
  // up short, and no partial file is written.
  if (got != data.size()) return kit::Fail("%s: member %s is cut short", args[0].c_str(), args[1].c_str());
  static const unsigned char kNone = 0;  // fwrite wants a pointer even for nothing
  if (!kit::WriteWholeFile(args[2], data.empty() ? &kNone : data.data(), data.size()))
    return kit::Fail("%s: cannot write", args[2].c_str());
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("arc", "pack", "OUT.ARC FILE[=NAME.EXT]...  members named as their files, or NAME.EXT",
                   Pack);
MOROWA_KIT_COMMAND("arc", "list", "ARC                         one line per member: NAME.EXT SIZE OFFSET",
                   List);
MOROWA_KIT_COMMAND("arc", "get", "ARC NAME OUT                 read NAME through the game's member lookup",
                   Get);
