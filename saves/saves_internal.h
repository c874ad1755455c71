// What the saves' own files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A whole slot file (at most the largest shape a slot can take).
bool ReadSlotFile(const std::string& path, std::vector<uint8_t>& out);
// Set while a load has torn the running scene down and not yet rebuilt it.
extern int g_loadTornDown;
// What kept a load from using its slot file, and the note of it that DescribeLoadGameFailure gives
// (a slot without a file name is said to be none); FailLoadGame returns 0.
enum class SlotLoadProblem { Unreadable, WrongSize, NoMemory, Damaged, ScriptMissing, PlaceOutsideScript };
int FailLoadGame(int slot, int isAuto, SlotLoadProblem problem, size_t size = 0,
                 const char* scriptName = nullptr);
void ForgetLoadGameFailure();
// The quick-save button no longer shows the last quick save.
void ClearQuickSaveLit();
