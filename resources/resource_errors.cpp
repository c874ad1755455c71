/*
 * Keeps the newest failed lookup and the newest opened member, both stamped from one rising
 * counter, and words the failure text from whichever is newer. While the calling thread has a hold
 * in force, the note functions queue their calls instead, and Replay later feeds that queue
 * through the same functions. The shared records have no lock, so calls that are not held belong
 * on one thread.
 */
#include "resources/resource_errors.h"

#include <cstdio>
#include <set>

namespace {

struct Note {
  std::string archive, member, reason;
  unsigned serial = 0;
};

Note g_lastFailure, g_lastOpened;
thread_local ResourceNotes* t_held = nullptr;
unsigned g_serial;
std::set<std::string> g_reportedArchives;

// The file name inside a game path (folder + '\\' or '/' + name).
std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Setting bit 0x20 on both letters ignores case, so "pvoice2" passes the "PVOICE" test; a "+"
// anywhere in the name is enough too.
bool IsOptionalArchive(const std::string& name) {
  if (name.find('+') != std::string::npos) return true;
  auto startsWith = [&](const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
      if (i >= name.size() || (name[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
  };
  return startsWith("PCHIP") || startsWith("PVOICE");
}

}  // namespace

void NoteArchiveProblem(const std::string& archivePath, const char* member, const char* reason) {
  if (t_held) {
    t_held->calls.push_back(
        {ResourceNotes::Call::Problem, archivePath, member ? member : "", reason, member != nullptr});
    return;
  }
  const std::string archive = FileNameOf(archivePath);
  g_lastFailure = Note{archive, member ? member : "", reason, ++g_serial};
  const bool archiveWide = member == nullptr || std::string(reason) != "not found";
  if (!archiveWide) return;
  if (std::string(reason) == "missing" && IsOptionalArchive(archive)) return;
  // insert yields false for a name already in the set, so a second problem with the same archive
  // prints nothing, even for another reason.
  if (!g_reportedArchives.insert(archive).second) return;
  std::fprintf(stderr, "morowa: %s: %s\n", archive.c_str(), reason);
}

void NoteResourceOpened(const std::string& archivePath, const char* member) {
  if (t_held) {
    t_held->calls.push_back(
        {ResourceNotes::Call::Opened, archivePath, member ? member : "", "", member != nullptr});
    return;
  }
  g_lastOpened = Note{FileNameOf(archivePath), member ? member : "", "", ++g_serial};
}

void NoteResourceLoaded() {
  if (t_held) {
    t_held->calls.push_back({ResourceNotes::Call::Loaded, "", "", "", false});
    return;
  }
  g_lastFailure = Note{};
  g_lastOpened = Note{};
}

std::string DescribeLastResourceFailure() {
  // After a successful load both serials are 0: this test fails and the next one returns the empty
  // text.
  if (g_lastOpened.serial > g_lastFailure.serial)
    return g_lastOpened.archive + ": " + g_lastOpened.member + ": cannot decode";
  if (g_lastFailure.serial == 0) return "";
  std::string s = g_lastFailure.archive;
  if (!g_lastFailure.member.empty()) s += ": " + g_lastFailure.member;
  return s + ": " + g_lastFailure.reason;
}

void ResourceNotes::Replay() const {
  for (const Call& c : calls) {
    const char* member = c.hasMember ? c.member.c_str() : nullptr;
    switch (c.kind) {
      case Call::Opened:
        NoteResourceOpened(c.archivePath, member);
        break;
      case Call::Problem:
        NoteArchiveProblem(c.archivePath, member, c.reason.c_str());
        break;
      case Call::Loaded:
        NoteResourceLoaded();
        break;
    }
  }
}

// The earlier hold is kept so that nested holds unwind in order, on the thread that made them.
HoldResourceNotes::HoldResourceNotes(ResourceNotes* into) : outer_(t_held) { t_held = into; }
HoldResourceNotes::~HoldResourceNotes() { t_held = outer_; }
