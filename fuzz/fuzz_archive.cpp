// The archive index and member lookup over arbitrary bytes: the input is written as an archive file,
// then names are looked up and every member found is read back and checked against the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/archive.h"
#include "resources/archive_writer.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_archive-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static bool cleanup = [] {
    std::atexit([] {
      ::unlink((folder + "/CHIP+.ARC").c_str());
      ::rmdir(folder.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

// Looks name up; a member found must be exactly the input's bytes at its offset when only one
// member of the archive has that key.
void Check(const std::vector<uint8_t>& input, const std::string& name,
           const std::vector<ArchiveListing>& listing) {
  const ArchiveListing* expected = nullptr;
  int matches = 0;
  for (const ArchiveListing& item : listing)
    if (CompareArchiveKey(item.name, name) == 0) expected = &item, ++matches;
  if (matches != 1) expected = nullptr;
  ArchiveEntry entry;
  OpenArchiveEntry("CHIP+.ARC", &entry, name.c_str(), Folder().c_str());
  if (!entry.stream) {
    if (entry.size != 0) std::abort();
    return;
  }
  std::vector<uint8_t> data(entry.size + 1);
  size_t got = std::fread(data.data(), 1, data.size(), entry.stream);
  CloseArchiveEntry(&entry);
  if (got != entry.size) std::abort();  // short, or ran past the member
  if (expected) {
    if (expected->size != entry.size) std::abort();
    if (std::memcmp(data.data(), input.data() + expected->offset, got) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> input(bytes, bytes + size);
  std::string path = Folder() + "/CHIP+.ARC";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(bytes, 1, size, f);
  std::fclose(f);

  std::vector<ArchiveListing> listing;
  std::string error;
  if (ListArchive(input, listing, error)) {
    for (size_t i = 0; i < listing.size() && i < 16; ++i) Check(input, listing[i].name, listing);
  }
  for (const char* name : {"title.zok", "a.zok", "EV0001l.png", "b", "", "x.y.z", "\x83\x41.msk"})
    Check(input, name, listing);
  return 0;
}
