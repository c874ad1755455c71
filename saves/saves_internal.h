// What the saves' own files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A whole slot file (at most the largest shape a slot can take).
bool ReadSlotFile(const std::string& path, std::vector<uint8_t>& out);
// Set while a load has torn the running scene down and not yet rebuilt it.
extern int g_loadTornDown;
// The quick-save button no longer shows the last quick save.
void ClearQuickSaveLit();
