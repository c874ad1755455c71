// What went wrong with the game's files, said once on stderr: a start-up failure names the archive
// and member and the reason, and an archive that cannot be used is reported the first time.
#pragma once

#include <string>

// A lookup in archivePath failed: reason is "missing", "not found", "index damaged", ...
// Archives whose absence is normal (patches and add-ons) are reported only when damaged.
void NoteArchiveProblem(const std::string& archivePath, const char* member, const char* reason);
// A member was opened: if a later load fails, this is the file that could not be decoded.
void NoteResourceOpened(const std::string& archivePath, const char* member);
// "ARCHIVE: MEMBER: REASON" of the last failure (or "MEMBER could not be decoded" when the last
// file opened is newer than it); empty when nothing failed.
std::string DescribeLastResourceFailure();
