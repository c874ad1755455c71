// The movie libraries load on first use; this loads them ahead on a helper thread, so that the
// first movie does not wait for them. Safe to call more than once.
#pragma once

namespace platform {

void WarmMediaLibraries();

}  // namespace platform
