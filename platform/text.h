// Code page 932 (the game's Shift-JIS) and UTF-8 (the disk, the terminal, SDL).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Lead bytes of a double-byte CP932 character: 0x81..0x9F and 0xE0..0xFC.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Conversions through iconv "CP932" (not "SHIFT_JIS", which maps 0x5C, 0x815C and 0x8160 otherwise).
// Both return false and leave out empty on a sequence that does not convert.
bool Cp932ToUtf8(std::string_view in, std::string& out);
bool Utf8ToCp932(std::string_view in, std::string& out);
// Utf8ToCp932, and true only when the CP932 text comes back as in: "〜" (U+301C), "—" and "−"
// become "～", "―" and "－", so a file name with them would name another file.
bool Utf8ToCp932Exactly(std::string_view in, std::string& out);

// Lenient forms for display and logs: an unconvertible byte becomes '?'.
std::string Cp932ToUtf8(std::string_view in);
std::string Utf8ToCp932(std::string_view in);

}  // namespace platform
