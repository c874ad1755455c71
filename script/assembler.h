// The text form of scripts, for morowa-kit and the tests: one instruction per line, a mnemonic per
// opcode (the table of script/opcodes.h), named labels for jump and skip targets, strings in UTF-8
// (stored as CP932).
//
//   ; a comment
//   L0:
//     var 1, 5, 0, 10            ; operands in layout order, reserved bytes left out
//     if v5 >= 10, L0            ; compare a variable with a literal or (v6) a variable
//     if 0x21, 5, 6, L0          ; the same IF with its compare byte written out
//     msg 1, 0, 0, "こんにちは\\n"  ; escapes: \" \\ \n \t \xNN (a raw CP932 byte)
//     choice {1, "はい", 0, 1, 6, L0}, {2, "いいえ", 0, 1, 7, "title"}, {3, "x", 0, 1, 3, 1, 5, 0, 2}
//     goto L0                    ; a label or an absolute body offset
//     db 0xfe                    ; raw bytes (what the disassembler prints for non-instructions)
//
// Disassembling assembled text gives it back when its labels are named as the disassembler names
// them ("L" and the decimal body offset); assembling a disassembly gives the same body back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The plain body (neither rotated nor with its trailer). False with "line N: reason" in error.
bool AssembleScript(std::string_view text, std::vector<uint8_t>& body, std::string& error);
std::string DisassembleScript(const uint8_t* body, size_t size);

// A ".zun" file: the body rotated as the loader expects, then the two trailer words.
std::vector<uint8_t> WrapScriptBody(const uint8_t* body, size_t size, uint32_t trailer0 = 0,
                                    uint32_t trailer1 = 0);
// The plain body and trailer of a ".zun" file; false when it is shorter than its trailer.
bool UnwrapScriptFile(const uint8_t* file, size_t size, std::vector<uint8_t>& body, uint32_t trailer[2]);
