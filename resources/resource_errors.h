// What went wrong with the game's files, said once on stderr: a start-up failure names the archive
// and member and the reason, and an archive that cannot be used is reported the first time.
#pragma once

#include <string>
#include <vector>

// A lookup in archivePath failed: reason is "missing", "not found", "index damaged", ...
// Archives whose absence is normal (patches and add-ons) are reported only when damaged.
void NoteArchiveProblem(const std::string& archivePath, const char* member, const char* reason);
// A member was opened: if a later load fails, this is the file that could not be decoded.
void NoteResourceOpened(const std::string& archivePath, const char* member);
// A picture or mask loaded whole: what was noted before it is no cause of a later failure (its own
// member was opened, and a look-up that found nothing was only a look for an optional twin).
void NoteResourceLoaded();
// "ARCHIVE: MEMBER: REASON" of the last failure (or "MEMBER could not be decoded" when the last
// file opened is newer than it); empty when nothing failed since the last load that worked.
std::string DescribeLastResourceFailure();

// Notes made on a helper thread that decodes ahead of the main thread: held, not taking effect, and
// made to take effect later, in their order, on the thread that takes what was decoded.
struct ResourceNotes {
  struct Call {
    enum Kind { Opened, Problem, Loaded } kind;
    std::string archivePath, member, reason;
    bool hasMember;
  };
  std::vector<Call> calls;
  void Replay() const;
};
// While one lives, the notes this thread makes go into `into` instead.
class HoldResourceNotes {
 public:
  explicit HoldResourceNotes(ResourceNotes* into);
  ~HoldResourceNotes();
  HoldResourceNotes(const HoldResourceNotes&) = delete;
  HoldResourceNotes& operator=(const HoldResourceNotes&) = delete;

 private:
  ResourceNotes* outer_;
};
