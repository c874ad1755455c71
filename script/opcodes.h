// The instruction set of ".zun" scripts: one table that the interpreter's decoder and morowa-kit's
// assembler and disassembler all read, so that they can never disagree on an operand layout.
#pragma once

#include <cstddef>
#include <cstdint>

// Operand kinds, one character each in an OpcodeInfo layout string:
//   B uint8  b int8  W uint16  w int16  D uint32   little-endian
//   r one reserved byte (written 0, never read)
//   s a NUL-terminated CP932 string
//   J uint32 jump target: a byte offset from the start of the body
//   K uint32 IF skip: bytes to skip after the end of the IF when the condition is false
//   C the choice entries; their count is the instruction's first operand
enum class OpcodeYield : uint8_t {
  Continues,    // the interpreter goes on with the next instruction in the same pass
  Yields,       // the pass ends
  Conditional,  // yields or continues depending on its operands or on engine state
};

struct OpcodeInfo {
  uint8_t code;
  const char* mnemonic;
  const char* layout;
  uint8_t baseLength;  // bytes with every string empty: the opcode, operands, NULs and reserved bytes
  OpcodeYield yield;
};

constexpr uint8_t kOpIf = 0x01;
constexpr uint8_t kOpChoice = 0x02;
constexpr uint8_t kOpGoto = 0x06;
constexpr uint8_t kOpVoice = 0x23;
constexpr uint8_t kOpSecondVoice = 0x27;
constexpr uint8_t kOpEndOfScript = 0xff;
constexpr size_t kIfLength = 11;
constexpr int kMaxChoiceEntries = 5;

// The entry of an opcode, or null for a byte that is no instruction.
const OpcodeInfo* FindOpcode(uint8_t code);
const OpcodeInfo* FindOpcodeByMnemonic(const char* mnemonic);
// Every defined opcode, in ascending order of code (IF and the end-of-script code included).
const OpcodeInfo* OpcodeTable(size_t* countOut);

// Size in bytes of one fixed-size operand kind (0 for s and C).
size_t OperandSize(char kind);

// One instruction decoded from a body, bounded by the body's size. Numeric operands are kept in
// layout order as int64 (signed kinds sign-extended); strings are pointers into the body.
struct DecodedChoiceEntry {
  int16_t choiceId;
  const char* text;
  uint8_t conditionIsVariable;
  int16_t condition;
  uint8_t actionKind;  // 3 variable operation, 6 jump, 7 load script
  uint8_t subOp;       // kind 3
  int16_t variable;    // kind 3
  uint8_t valueIsVariable;
  int16_t value;
  uint32_t offset;     // kind 6
  const char* script;  // kind 7
};

constexpr int kMaxDecodedOperands = 16;
constexpr int kMaxDecodedStrings = 2;

struct DecodedInstruction {
  const OpcodeInfo* info;
  uint32_t offset;  // of the opcode in the body
  uint32_t length;  // whole instruction
  int operandCount;
  int64_t operands[kMaxDecodedOperands];  // numeric operands, reserved bytes left out
  int stringCount;
  const char* strings[kMaxDecodedStrings];
  int choiceCount;
  DecodedChoiceEntry choices[kMaxChoiceEntries];
  bool reservedNonZero;  // a reserved byte holds something other than 0
  bool choicesDropped;   // rows past the fifth were read over and not kept
};

enum class DecodeResult {
  Ok,
  Unknown,    // the byte at offset is no instruction
  Overrun,    // the instruction (or a string of it) runs past the end of the body, or offset is at the end
  Malformed,  // a choice with a count outside 0..5 or an entry of an unknown action kind
};

DecodeResult DecodeInstruction(const uint8_t* body, uint32_t bodySize, uint32_t offset,
                               DecodedInstruction* out);
