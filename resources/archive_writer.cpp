/*
 * Turns named members into the bytes of one archive, and reads such bytes back as a list of names,
 * sizes and offsets. Building checks the names, collects members into one group per extension,
 * sorts each index, works out the total size and only then fills in the tables and data. Listing
 * walks the same layout and checks each range against the buffer before reading from it. On
 * failure both leave the output empty and a reason in error.
 */
#include "resources/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "resources/archive.h"
#include "resources/record_io.h"

namespace {

// The first '.' outside a double-byte character, as the lookup finds it.
size_t FindFirstDot(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size())
      ++i;
    else if (c == '.')
      return i;
  }
  return std::string_view::npos;
}

// Extensions are stored with single-byte letters in lower case; a trail byte keeps its value.
std::string LowerExtension(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // A trail byte can have the value of a capital letter, and changing it would turn the
    // character into another one, so the pair is skipped whole.
    if (platform::IsLeadByte(c) && i + 1 < out.size())
      ++i;
    else if (c >= 'A' && c <= 'Z')
      out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { StoreLe32(&out[at], v); }

uint32_t GetU32(const std::vector<uint8_t>& in, uint64_t at) { return LoadLe32(&in[at]); }

struct Item {
  std::string stem;
  std::string key;  // stem "." ext, as the lookup builds it
  // Points into the caller's members, so no data is copied until the archive is filled.
  const std::vector<uint8_t>* data;
};

struct Group {
  std::string ext;
  std::vector<Item> items;
};

}  // namespace

bool BuildArchive(const std::vector<ArchiveMember>& members, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::vector<Group> groups;
  for (const ArchiveMember& m : members) {
    size_t dot = FindFirstDot(m.name);
    if (m.name.find('\0') != std::string::npos) {
      error = m.name + ": a name cannot hold a zero byte";
      return false;
    }
    if (dot == std::string::npos) {
      error = m.name + ": no extension";
      return false;
    }
    std::string stem = m.name.substr(0, dot);
    // Everything after the first dot is the extension: A.B.C gives the stem A and the extension
    // b.c, which fits, while A.TAR.GZ gives tar.gz and is refused below as too long.
    std::string ext = LowerExtension(std::string_view(m.name).substr(dot + 1));
    if (stem.empty()) {
      error = m.name + ": empty name";
      return false;
    }
    if (stem.size() > kArchiveEntryNameSize - 1) {
      error = m.name + ": name longer than 12 bytes";
      return false;
    }
    if (ext.empty() || ext.size() > kArchiveGroupExtSize - 1) {
      error = m.name + ": extension must have 1 to 3 bytes";
      return false;
    }
    // The lookup takes the first group whose extension matches byte by byte without ASCII case.
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const Group& x) { return CompareArchiveKey(x.ext, ext) == 0; });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{ext, {}});
    g->items.push_back(Item{stem, stem + "." + ext, &m.data});
  }
  std::sort(groups.begin(), groups.end(),
            [](const Group& a, const Group& b) { return CompareArchiveKey(a.ext, b.ext) < 0; });
  for (Group& g : groups) {
    // Sorting by stem alone would give another order, because the dot takes part in the
    // comparison: A-1.bmp comes before A.bmp, since '-' (0x2D) is below '.' (0x2E).
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const Item& a, const Item& b) { return CompareArchiveKey(a.key, b.key) < 0; });
    // Equal keys are neighbours after the sort, so one look back finds a duplicate. Case does not
    // tell names apart: a.BMP and A.bmp collide.
    for (size_t i = 1; i < g.items.size(); ++i) {
      if (CompareArchiveKey(g.items[i - 1].key, g.items[i].key) == 0) {
        error = g.items[i].key + ": two members with this name";
        return false;
      }
    }
  }

  // For members of 10 and 5 bytes in one group, header and table take 4 + 12 = 16 bytes and the
  // index 42, so data starts at 58 and the archive ends at 73. The sums are 64-bit so that the
  // limit check sees the true size.
  uint64_t end = kArchiveHeaderSize + uint64_t{kArchiveGroupSize} * groups.size();
  for (const Group& g : groups) end += uint64_t{kArchiveIndexEntrySize} * g.items.size();
  uint64_t dataStart = end;
  for (const Group& g : groups)
    for (const Item& item : g.items) end += item.data->size();
  if (end > UINT32_MAX) {
    error = "archive larger than 4 GiB";
    return false;
  }

  // The zero fill also supplies the closing zeros of extensions and names, as only their text is
  // copied in.
  out.assign(static_cast<size_t>(end), 0);
  PutU32(out, 0, static_cast<uint32_t>(groups.size()));
  size_t index = kArchiveHeaderSize + kArchiveGroupSize * groups.size();
  size_t data = static_cast<size_t>(dataStart);
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const Group& g = groups[gi];
    size_t at = kArchiveHeaderSize + kArchiveGroupSize * gi;
    std::memcpy(&out[at], g.ext.data(), g.ext.size());
    PutU32(out, at + 4, static_cast<uint32_t>(g.items.size()));
    PutU32(out, at + 8, static_cast<uint32_t>(index));
    for (const Item& item : g.items) {
      std::memcpy(&out[index], item.stem.data(), item.stem.size());
      PutU32(out, index + 13, static_cast<uint32_t>(item.data->size()));
      PutU32(out, index + 17, static_cast<uint32_t>(data));
      // An empty last member has an offset equal to out.size(), where out has no element to refer
      // to.
      if (!item.data->empty()) std::memcpy(&out[data], item.data->data(), item.data->size());
      data += item.data->size();
      index += kArchiveIndexEntrySize;
    }
  }
  return true;
}

namespace {

bool ListInto(const std::vector<uint8_t>& bytes, std::vector<ArchiveListing>& out, std::string& error) {
  const uint64_t size = bytes.size();
  if (size < kArchiveHeaderSize) {
    error = "shorter than its group count";
    return false;
  }
  uint64_t groupCount = GetU32(bytes, 0);
  // In 64 bits a 32-bit count times 12 cannot wrap, so a huge count fails here instead of passing
  // as a small one.
  if (kArchiveHeaderSize + groupCount * kArchiveGroupSize > size) {
    error = "group table runs past the end of the file";
    return false;
  }
  for (uint64_t g = 0; g < groupCount; ++g) {
    uint64_t at = kArchiveHeaderSize + g * kArchiveGroupSize;
    const char* extField = reinterpret_cast<const char*>(&bytes[at]);
    size_t extLength = ::strnlen(extField, kArchiveGroupExtSize);
    if (extLength == kArchiveGroupExtSize) {
      error = "group " + std::to_string(g) + ": extension without its zero";
      return false;
    }
    std::string ext(extField, extLength);
    uint64_t entryCount = GetU32(bytes, at + 4);
    uint64_t indexOffset = GetU32(bytes, at + 8);
    if (indexOffset + entryCount * kArchiveIndexEntrySize > size) {
      error = "group " + ext + ": index runs past the end of the file";
      return false;
    }
    for (uint64_t e = 0; e < entryCount; ++e) {
      uint64_t p = indexOffset + e * kArchiveIndexEntrySize;
      const char* nameField = reinterpret_cast<const char*>(&bytes[p]);
      size_t nameLength = ::strnlen(nameField, kArchiveEntryNameSize);
      if (nameLength == kArchiveEntryNameSize) {
        error = "group " + ext + ", entry " + std::to_string(e) + ": name without its zero";
        return false;
      }
      ArchiveListing item{std::string(nameField, nameLength) + "." + ext, GetU32(bytes, p + 13),
                          GetU32(bytes, p + 17)};
      // Ending exactly at the file's end is allowed, which lets an empty member sit there.
      if (uint64_t{item.offset} + item.size > size) {
        error = item.name + ": data runs past the end of the file";
        return false;
      }
      out.push_back(std::move(item));
    }
  }
  return true;
}

}  // namespace

bool ListArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveListing>& out, std::string& error) {
  out.clear();
  bool ok = ListInto(bytes, out, error);
  // ListInto appends as it goes, so a failure halfway leaves entries that are dropped here.
  if (!ok) out.clear();
  return ok;
}
