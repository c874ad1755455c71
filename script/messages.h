// The message, append and choice instructions, and the choice table they fill: a choice row that the
// player picks is carried out by ExecuteChoice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
struct Window;
}

constexpr int kChoiceRows = 5;
constexpr int kChoiceTextBytes = 1024;
constexpr int kChoiceScriptNameBytes = 262;

enum ChoiceActionKind : uint8_t {
  ChoiceActionVariable = 3,
  ChoiceActionJump = 6,
  ChoiceActionLoadScript = 7,
};

struct ChoiceEntry {
  uint32_t enabled;     // offered: its condition (literal or variable) was non-zero
  uint8_t actionKind;   // ChoiceActionKind
  uint8_t varSubOp;     // Variable: as the variable instruction's sub-operation
  uint32_t hovered;     // highlighted
  uint32_t jumpOffset;  // Jump: from the start of the body
  int16_t choiceId;     // read-flag id (the id space of the scene's messages)
  int32_t varIndex;     // Variable: the variable changed
  int16_t value;        // Variable: the operand, a variable's value taken when the choice appeared
  char text[kChoiceTextBytes];
  char scriptName[kChoiceScriptNameBytes];  // LoadScript
};

struct ChoiceTable {
  uint32_t active;
  uint32_t dirty;   // the box is rebuilt
  uint32_t opened;  // the window under the box is rebuilt once
  uint32_t count;   // at most kChoiceRows
  uint32_t enabledCount;
  ChoiceEntry entries[kChoiceRows];
};

// Sizes in the slot file.
constexpr size_t kChoiceEntryFileSize = 1312;
constexpr size_t kChoiceTableFileSize = 20 + kChoiceRows * kChoiceEntryFileSize;
static_assert(kChoiceEntryFileSize == 26 + kChoiceTextBytes + kChoiceScriptNameBytes);
static_assert(kChoiceTableFileSize == 6580, "the choice table is stored whole in every slot file");
// Slot-file form; Read refuses counts above 5 and unterminated texts (1/0, *out unchanged on 0).
void WriteChoiceTable(const ChoiceTable& table, uint8_t* out);
int ReadChoiceTable(const uint8_t* in, size_t size, ChoiceTable* out);

extern ChoiceTable g_choices;
// The mode of the message before the current one (3: a continuation).
extern int32_t g_previousMessageMode;

int IsChoiceActive();
// Carries out row `row` of g_choices once the player picked it. 0 when the row is not one of the
// table, or when the script of a load action cannot be loaded (the program then closes).
int ExecuteChoice(int row, platform::Window* ownerWindow);
