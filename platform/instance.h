// One running copy per user session: a lock file named from the window caption, in
// $XDG_RUNTIME_DIR (else /tmp), held with flock for the whole run. The first copy listens on a
// local socket beside it; a second start knocks there, and the first brings its window of that
// class and caption to the front (restoring it when minimised) at its next event pump.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class InstanceStart {
  First,   // this process holds the lock and answers knocks
  Second,  // another copy runs and has been asked to come to the front
  Failed,  // no lock could be made (an unwritable folder): nothing to say about other copies
};

InstanceStart AcquireSingleInstance(const char* className, std::string_view cp932Caption);
// Gives up the lock and the socket (also done by the end of the process).
void ReleaseSingleInstance();

// The lock file's path for a caption (for tests and messages).
std::string InstanceLockPath(std::string_view cp932Caption);

}  // namespace platform
