/*
 * Maps each opcode byte of a script body to a mnemonic, an operand layout and a yield rule, and
 * decodes single instructions by walking that layout. DecodeInstruction looks the byte up through
 * GetIndex, then reads the operands in layout order with ReadNumber and ReadString, handing the
 * rows of a choice to DecodeChoices. These readers share one position that moves forward only
 * after a successful bounds check, so its final value gives the instruction's length. The table
 * and its index are constant once built, and the decoded strings point into the caller's body,
 * which must outlive them.
 */
#include "script/opcodes.h"

#include <cstring>

namespace {

using Y = OpcodeYield;

// Ascending by code. baseLength is checked against the layout by the tests.
const OpcodeInfo kOpcodes[] = {
    {0x01, "if", "BwwKr", 11, Y::Continues},
    {0x02, "choice", "brC", 3, Y::Conditional},
    {0x03, "var", "BwBwr", 8, Y::Continues},
    {0x04, "end", "", 1, Y::Yields},
    {0x05, "waittimer", "Br", 3, Y::Conditional},
    {0x06, "goto", "J", 5, Y::Continues},
    {0x07, "load", "s", 2, Y::Continues},
    {0x08, "pause", "r", 2, Y::Yields},
    {0x09, "call", "s", 2, Y::Continues},
    {0x0a, "return", "", 1, Y::Conditional},
    {0x0b, "timer", "br", 3, Y::Continues},
    {0x0c, "timerexpired", "wr", 4, Y::Continues},
    {0x0d, "fill", "wwwr", 8, Y::Continues},
    {0x0e, "lock", "Br", 3, Y::Continues},
    {0x21, "bgm", "BWbwDs", 12, Y::Continues},
    {0x22, "bgmstop", "BWr", 5, Y::Continues},
    {0x23, "voice", "Bwwwbbs", 11, Y::Continues},
    {0x24, "voicestop", "r", 2, Y::Continues},
    {0x25, "se", "BbBBWbWbbs", 13, Y::Conditional},
    {0x26, "sestop", "br", 3, Y::Continues},
    {0x27, "voice2", "Bwwwbbs", 11, Y::Continues},
    {0x28, "sevolume", "bbWr", 6, Y::Continues},
    {0x29, "sefade", "bWr", 5, Y::Continues},
    {0x30, "bgmbalance", "bWr", 5, Y::Continues},
    {0x31, "sewaitend", "br", 3, Y::Yields},
    {0x32, "sewaitfade", "br", 3, Y::Yields},
    {0x33, "bgmpos", "wwwr", 8, Y::Continues},
    {0x41, "msg", "Wbbs", 6, Y::Yields},
    {0x42, "namedmsg", "Wbbbss", 8, Y::Yields},
    {0x43, "layeranim", "bwwBs", 8, Y::Continues},
    {0x44, "trackfinish", "bbBr", 5, Y::Conditional},
    {0x45, "trackstart", "bbBr", 5, Y::Conditional},
    {0x46, "bg", "wwDBs", 11, Y::Continues},
    {0x47, "bgmode", "Br", 3, Y::Continues},
    {0x48, "sprite", "bwwDBBs", 13, Y::Continues},
    {0x49, "spritevisible", "bBr", 4, Y::Continues},
    {0x4a, "transition", "bWWr", 7, Y::Yields},
    {0x4b, "motion", "BwwDwDDr", 21, Y::Continues},
    {0x4c, "movestart", "BbbDr", 9, Y::Yields},
    {0x4d, "effect", "bbwwwwwr", 14, Y::Conditional},
    {0x4e, "weather", "BbBr", 5, Y::Continues},
    {0x4f, "trackstop", "bbBr", 5, Y::Conditional},
    {0x50, "hotspotload", "s", 2, Y::Continues},
    {0x51, "hotspotread", "wwr", 6, Y::Yields},
    {0x52, "hotspotfree", "rr", 3, Y::Continues},
    {0x53, "overlay", "Bwws", 7, Y::Continues},
    {0x54, "rule", "s", 2, Y::Continues},
    {0x55, "rulefree", "r", 2, Y::Continues},
    {0x56, "overlayhide", "r", 2, Y::Continues},
    {0x57, "overlaymove", "wwDr", 10, Y::Continues},
    {0x58, "framepos", "bbBwwr", 9, Y::Conditional},
    {0x59, "weathermask", "s", 2, Y::Continues},
    {0x60, "weathermaskfree", "r", 2, Y::Continues},
    {0x61, "movie", "bs", 3, Y::Conditional},
    {0x62, "effectoff", "r", 2, Y::Continues},
    {0x63, "spriteadditive", "bBr", 4, Y::Continues},
    {0x64, "spritezoom", "bwwwr", 9, Y::Continues},
    {0x65, "zoomcentre", "wwr", 6, Y::Continues},
    {0x66, "zoomtween", "bwwbwDwDD", 23, Y::Continues},
    {0x67, "zoomstart", "BbbDr", 9, Y::Yields},
    {0x68, "bgzoom", "wwwwr", 10, Y::Continues},
    {0x69, "zoompivot", "br", 3, Y::Continues},
    {0x70, "bothstart", "BbbDr", 9, Y::Yields},
    {0x71, "face", "s", 2, Y::Continues},
    {0x72, "faceoff", "r", 2, Y::Continues},
    {0x73, "inset", "wwDBs", 11, Y::Continues},
    {0x74, "insetshown", "Br", 3, Y::Continues},
    {0x75, "insetwindow", "wwwwr", 10, Y::Continues},
    {0x76, "insetmove", "wwDbBwDr", 18, Y::Yields},
    {0x77, "insetscroll", "wwDr", 10, Y::Yields},
    {0x78, "flash", "BBBDr", 9, Y::Continues},
    {0x79, "flashoff", "r", 2, Y::Continues},
    {0x81, "nop", "rr", 3, Y::Continues},
    {0x82, "waitclick", "wr", 4, Y::Conditional},
    {0x83, "loadscreen", "r", 2, Y::Yields},
    {0x84, "savescreen", "r", 2, Y::Yields},
    {0x85, "savedisable", "br", 3, Y::Continues},
    {0x86, "readengine", "rr", 3, Y::Continues},
    {0x87, "readskip", "wr", 4, Y::Continues},
    {0x88, "readclocks", "rrr", 4, Y::Continues},
    {0x89, "backlogclear", "r", 2, Y::Continues},
    {0x8a, "replayscreen", "r", 2, Y::Yields},
    {0x8b, "configscreen", "r", 2, Y::Yields},
    {0x8c, "scene", "Wr", 4, Y::Continues},
    {0x8d, "quitconfirm", "r", 2, Y::Yields},
    {0x8e, "autosave", "r", 2, Y::Continues},
    {0xa0, "bgscroll", "wwBr", 7, Y::Continues},
    {0xa1, "spriteplace", "bwwBr", 8, Y::Continues},
    {0xa2, "markershow", "bwwr", 7, Y::Continues},
    {0xa3, "markermove", "bwwr", 7, Y::Continues},
    {0xa4, "markerring", "bwwr", 7, Y::Continues},
    {0xa5, "markerhide", "br", 3, Y::Continues},
    {0xa6, "moviestop", "r", 2, Y::Continues},
    {0xa7, "titlecaption", "r", 2, Y::Continues},
    {0xa8, "fog", "BBBBBWWWWWr", 17, Y::Continues},
    {0xa9, "fogoff", "r", 2, Y::Continues},
    {0xaa, "clockcaption", "Bbr", 4, Y::Continues},
    {0xab, "readsave", "r", 2, Y::Continues},
    {0xac, "captionfade", "r", 2, Y::Continues},
    {0xad, "fairy", "bDDr", 11, Y::Continues},
    {0xae, "fairyoff", "r", 2, Y::Continues},
    {0xb1, "zoomtarget", "wwr", 6, Y::Continues},
    {0xb2, "effectdef", "brs", 4, Y::Continues},
    {0xb3, "effectdeffree", "br", 3, Y::Continues},
    {0xb4, "effectstart", "bbwwDBr", 13, Y::Continues},
    {0xb5, "effectstop", "bbDr", 8, Y::Continues},
    {0xb6, "append", "Ws", 4, Y::Yields},
    {0xb7, "object", "bwws", 7, Y::Continues},
    {0xb8, "objectvisible", "bBr", 4, Y::Continues},
    {0xb9, "imageset", "bbr", 4, Y::Continues},
    {0xba, "ticker", "wwBBBBBws", 13, Y::Continues},
    {0xbb, "tickeroff", "r", 2, Y::Continues},
    {0xbc, "layerfilter", "bbbr", 5, Y::Continues},
    {0xbd, "wheelscroll", "Br", 3, Y::Continues},
    {0xbe, "layerswap", "bbr", 4, Y::Continues},
    {0xbf, "flashupdate", "BBBDr", 9, Y::Continues},
    {0xe0, "scenetitle", "s", 2, Y::Continues},
    {0xe2, "quickload", "r", 2, Y::Yields},
    {0xe3, "quicksave", "r", 2, Y::Continues},
    {0xe4, "novelon", "br", 3, Y::Continues},
    {0xe5, "noveloff", "r", 2, Y::Continues},
    {0xe6, "pause2", "rr", 3, Y::Yields},
    {0xe7, "keyword", "wr", 4, Y::Continues},
    {0xe8, "redrawtext", "s", 2, Y::Continues},
    {0xe9, "redraw", "r", 2, Y::Continues},
    {0xea, "layerpicture", "bs", 3, Y::Continues},
    {0xeb, "layerpicturefree", "r", 2, Y::Continues},
    {0xff, "eos", "", 1, Y::Yields},
};

constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

// One slot for each value a uint8_t can hold, so a lookup needs no range check. Codes without a
// row in kOpcodes keep the null they are initialised with. Two rows with the same code would leave
// the later one in the slot.
struct Index {
  const OpcodeInfo* byCode[256] = {};
  Index() {
    for (const OpcodeInfo& op : kOpcodes) byCode[op.code] = &op;
  }
};

const Index& GetIndex() {
  // Built on the first call and kept until the program ends, so the pointers it hands out stay
  // valid.
  static const Index index;
  return index;
}

// n may be at most 4, since a larger shift would exceed the 32-bit result. The bytes 34 12 with n
// = 2 give 0x1234; n = 0 gives 0.
uint32_t ReadLe(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Reads a NUL-terminated string at *pos; false when its NUL lies past the body.
bool ReadString(const uint8_t* body, uint32_t size, uint32_t* pos, const char** out) {
  // The test of *pos comes first because size - *pos is unsigned and would wrap for a position
  // past the end. The search covers only the bytes left in the body.
  const void* nul = *pos < size ? std::memchr(body + *pos, 0, size - *pos) : nullptr;
  if (!nul) return false;
  *out = reinterpret_cast<const char*>(body + *pos);
  *pos = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - body) + 1;
  return true;
}

// Reads n bytes as an unsigned number and steps over them. On failure neither *pos nor *out
// changes; sign extension is left to the caller.
bool ReadNumber(const uint8_t* body, uint32_t size, uint32_t* pos, size_t n, uint32_t* out) {
  // Compares with the bytes left rather than computing *pos + n, which could wrap. With size 10
  // and *pos 8, two bytes are left: a read of 2 succeeds and a read of 4 is refused.
  if (*pos > size || size - *pos < n) return false;
  *out = ReadLe(body + *pos, n);
  *pos += static_cast<uint32_t>(n);
  return true;
}

// Reads count rows, each an id, a text, a condition and an action whose operands depend on its
// kind. Rows have no length field, so each must be read completely to find the next. With the text
// "A", a row of kind 3 takes 2 + 2 + 3 + 1 + 7 = 15 bytes. On failure, the rows finished so far
// remain in out.
DecodeResult DecodeChoices(const uint8_t* body, uint32_t size, uint32_t* pos, int count,
                           DecodedInstruction* out) {
  // The count is a signed byte in the layout, so 0xff arrives here as -1.
  if (count < 0) return DecodeResult::Malformed;
  for (int i = 0; i < count; ++i) {
    // Zeroed for every row, so the fields of the action kinds not used read as 0 or null.
    DecodedChoiceEntry e{};
    uint32_t v;
    if (!ReadNumber(body, size, pos, 2, &v)) return DecodeResult::Overrun;
    // The cast restores the sign that ReadNumber drops: the bytes ff ff become -1.
    e.choiceId = static_cast<int16_t>(v);
    if (!ReadString(body, size, pos, &e.text)) return DecodeResult::Overrun;
    if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;
    e.conditionIsVariable = static_cast<uint8_t>(v);
    if (!ReadNumber(body, size, pos, 2, &v)) return DecodeResult::Overrun;
    e.condition = static_cast<int16_t>(v);
    if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;
    e.actionKind = static_cast<uint8_t>(v);
    switch (e.actionKind) {
      case 3:
        if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;
        e.subOp = static_cast<uint8_t>(v);
        if (!ReadNumber(body, size, pos, 2, &v)) return DecodeResult::Overrun;
        e.variable = static_cast<int16_t>(v);
        if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;
        e.valueIsVariable = static_cast<uint8_t>(v);
        if (!ReadNumber(body, size, pos, 2, &v)) return DecodeResult::Overrun;
        e.value = static_cast<int16_t>(v);
        if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;  // reserved
        // A non-zero reserved byte is only flagged; decoding carries on, and the flag covers the
        // whole instruction.
        if (v) out->reservedNonZero = true;
        break;
      case 6:
        if (!ReadNumber(body, size, pos, 4, &v)) return DecodeResult::Overrun;
        // Kept as read, without comparing it with the size of the body.
        e.offset = v;
        if (!ReadNumber(body, size, pos, 1, &v)) return DecodeResult::Overrun;  // reserved
        if (v) out->reservedNonZero = true;
        break;
      case 7:
        if (!ReadString(body, size, pos, &e.script)) return DecodeResult::Overrun;
        break;
      default:
        // The operand size of an unknown kind is not known, so the start of the next row cannot be
        // found.
        return DecodeResult::Malformed;
    }
    // A list longer than the table is read to its end so the script stays in step; only the
    // first rows are kept.
    if (out->choiceCount < kMaxChoiceEntries)
      out->choices[out->choiceCount++] = e;
    else
      out->choicesDropped = true;
  }
  return DecodeResult::Ok;
}

}  // namespace

const OpcodeInfo* FindOpcode(uint8_t code) { return GetIndex().byCode[code]; }

// Scans the table in order with an exact, case-sensitive comparison. The mnemonic must not be
// null.
const OpcodeInfo* FindOpcodeByMnemonic(const char* mnemonic) {
  for (const OpcodeInfo& op : kOpcodes)
    if (!std::strcmp(op.mnemonic, mnemonic)) return &op;
  return nullptr;
}

// The pointer refers to the static table itself, so the caller must not free it. countOut must not
// be null.
const OpcodeInfo* OpcodeTable(size_t* countOut) {
  *countOut = kOpcodeCount;
  return kOpcodes;
}

// J and K are as wide as D; they differ only in what the value refers to. A character that is no
// fixed-size kind also gives 0.
size_t OperandSize(char kind) {
  switch (kind) {
    case 'B':
    case 'b':
    case 'r':
      return 1;
    case 'W':
    case 'w':
      return 2;
    case 'D':
    case 'J':
    case 'K':
      return 4;
    default:
      return 0;
  }
}

// Only Ok sets length; after any other result it is 0, so a caller cannot step on by it. info is
// set as soon as the opcode is recognised and stays set on a later Overrun or Malformed. For
// example, the bytes 06 10 00 00 00 at offset 0 give operands[0] = 16 and length 5.
DecodeResult DecodeInstruction(const uint8_t* body, uint32_t bodySize, uint32_t offset,
                               DecodedInstruction* out) {
  out->info = nullptr;
  out->offset = offset;
  out->length = 0;
  // Resetting the counts is enough to reuse out: the arrays keep their old contents, and only the
  // entries below each count are valid.
  out->operandCount = out->stringCount = out->choiceCount = 0;
  out->reservedNonZero = false;
  out->choicesDropped = false;
  // Must come before body[offset] is read; it also covers an empty body.
  if (!body || offset >= bodySize) return DecodeResult::Overrun;
  const OpcodeInfo* info = FindOpcode(body[offset]);
  if (!info) return DecodeResult::Unknown;
  out->info = info;
  uint32_t pos = offset + 1;
  for (const char* k = info->layout; *k; ++k) {
    switch (*k) {
      case 's': {
        const char* text;
        if (!ReadString(body, bodySize, &pos, &text)) return DecodeResult::Overrun;
        // A string beyond the array's capacity would still be stepped over, keeping pos right for
        // the operands after it. No layout in the table has more than two.
        if (out->stringCount < kMaxDecodedStrings) out->strings[out->stringCount++] = text;
        break;
      }
      // The count was stored as operands[0] by an earlier step of this loop, so C works only after
      // a numeric kind in the layout.
      case 'C': {
        // The reserved byte after the count.
        DecodeResult r = DecodeChoices(body, bodySize, &pos,
                                       out->operandCount ? static_cast<int>(out->operands[0]) : 0, out);
        if (r != DecodeResult::Ok) return r;
        break;
      }
      default: {
        size_t n = OperandSize(*k);
        uint32_t v;
        if (!ReadNumber(body, bodySize, &pos, n, &v)) return DecodeResult::Overrun;
        // Reserved bytes take no operand slot, so operand indexes count only the other numeric
        // kinds: "BwBwr" fills operands 0 to 3.
        if (*k == 'r') {
          if (v) out->reservedNonZero = true;
          break;
        }
        // Starting from the unsigned value keeps a D above 0x7fffffff positive. The bytes fe ff
        // become -2 as w but 65534 as W.
        int64_t value = v;
        if (*k == 'b') value = static_cast<int8_t>(v);
        if (*k == 'w') value = static_cast<int16_t>(v);
        if (out->operandCount < kMaxDecodedOperands) out->operands[out->operandCount++] = value;
        break;
      }
    }
  }
  // Includes the opcode byte, strings with their NULs and reserved bytes. An IF at offset 20 ends
  // at pos 31, giving 11; the bytes its K operand may skip are not counted.
  out->length = pos - offset;
  return DecodeResult::Ok;
}
