/*
 * Turns a script message into display text plus parallel arrays in g_messageState that hold the
 * colour, wait, effect, layout and link of the byte at the same index. ParseRubyMarkup works while
 * the control codes are still in the text but records positions as if they were gone;
 * PrepareMessageText then strips the codes and fills the arrays; ApplyKinsokuBreaks inserts line
 * breaks last and shifts arrays and ruby along with them. That order matters, because byte
 * positions settled by one step are used by the next. The whole state can also be written to a
 * fixed-size record and read back with checks.
 */
#include "text/message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "display/transition.h"
#include "resources/record_io.h"
#include "scene/layer_motion.h"
#include "screens/glossary.h"
#include "script/script.h"
#include "shell/config.h"
#include "text/choice_window.h"
#include "text/layout.h"
#include "text/message_env.h"
#include "text/novel_page.h"

// Index k of the byte arrays belongs to byte k of the prepared text. Code that inserts or removes
// text bytes has to move all five arrays and the ruby positions together, as ShiftAttributeArrays
// does.
MessageState g_messageState;

int IsSkipping() { return g_messageState.skipMode || g_messageState.skipThisMessage ? 1 : 0; }
TweenTimer g_bytePause;

namespace {

// ---------------------------------------------------------------------------------------------
// Characters

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// The trail range includes the values of '\\', '{' and '}', so a byte that looks like markup may
// be the second half of a character. Scans therefore step by CharacterLength from a known
// character start instead of testing single bytes.
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// ---------------------------------------------------------------------------------------------
// Control codes, matched by byte-exact prefix in table order.

struct ControlCode {
  const char* code;
  // Bytes the code takes after itself. When fewer are left in the text, the code stands alone and
  // takes none of them.
  int digits;
};

// The values are indexes into kControlCodes, so an entry moved or inserted there has to be matched
// here.
enum : int {
  kCodeLineBreak = 0,
  kCodeCentre = 1,
  kCodeColour = 2,
  kCodeLinkStart = 3,
  kCodeLinkEnd = 4,
  kCodeEffectStart = 5,
  kCodeEffectEnd = 6,
  kCodeWaitStart = 7,
  kCodeWaitEnd = 8,
  kCodeRight = 9,
  kCodeLeft = 10,
  kCodeKeep = 11,
  kCodeNewLine = 14,
  kCodeLineStepsO = 15,
  kCodeLeftF = 18,
  kCodeLineStepsE = 19,
  kCodeVoice = 20,
  kCodeMove = 23,
  kCodePause = 24,
  kCodeSizeStart = 25,
  kCodeSizeEnd = 26,
  kCodeEffectStartLower = 28,
  kCodeAllAtOnce = 30,
  kCodePercent = 31,
};

// The first match wins, so a longer code has to stand before its own prefix: "%TS" before "%T",
// "%XS" before "%X". The bare "%" comes last because it matches anything that begins with a
// percent sign.
const ControlCode kControlCodes[32] = {
    {"\\n", 0}, {"%LC", 0}, {"%C", 4},  {"%TS", 3}, {"%TE", 0}, {"%AS", 2}, {"%AE", 0}, {"%WS", 3},
    {"%WE", 0}, {"%LR", 0}, {"%LL", 0}, {"%K", 0},  {"%P", 0},  {"%p", 0},  {"%N", 0},  {"%O", 0},
    {"%FE", 0}, {"%FS", 0}, {"%LF", 0}, {"%E", 0},  {"%V", 0},  {"%WS", 3}, {"%WE", 0}, {"%W", 0},
    {"%T", 3},  {"%XS", 2}, {"%XE", 0}, {"%X", 3},  {"%as", 2}, {"%AE", 0}, {"%FF", 0}, {"%", 3},
};

// The index of the matching entry is the colour value stored for each byte, 0 to 15: "%CF00F"
// selects 8.
const char* const kColourCodes[16] = {"0000", "000F", "5555", "55FF", "5F5F", "77FF", "7F7F", "BFBF",
                                      "F00F", "F44F", "F55F", "F668", "F8FF", "FABF", "FF5F", "FFFF"};

int MatchControlCode(const char* p) {
  for (int i = 0; i < 32; ++i) {
    size_t n = std::strlen(kControlCodes[i].code);
    if (std::strncmp(p, kControlCodes[i].code, n) == 0) return i;
  }
  return -1;
}

// Whether `digits` bytes follow the code (the string ends at its NUL).
bool DigitsFollow(const char* p, int digits) { return digits > 0 && strnlen(p, digits) == size_t(digits); }

// The C library's reading of a number from the first n bytes: spaces, a sign, digits. readable is
// false when no digit was found.
int ReadCodeNumber(const char* p, int n, bool* readable) {
  // The codes ask for at most 4 bytes, so the zeroed buffer stays terminated. Base 10 is given
  // outright so that leading zeros do no harm: "024" reads as 24.
  char buffer[8] = {};
  std::memcpy(buffer, p, size_t(n));
  char* end = nullptr;
  long v = std::strtol(buffer, &end, 10);
  *readable = end != buffer;
  return int(v);
}

// ---------------------------------------------------------------------------------------------
// Kinsoku lists

const char* const kLineEndFull[] = {"\x81\x69", "\x81\x75", "\x81\x77", "\x81\x73", "\x81\x79", "\x81\x67"};
const unsigned char kLineEndHalf[] = {'(', 0xA2};
const char* const kLineStartFull[] = {"\x81\x45", "\x81\x6A", "\x81\x76", "\x81\x78", "\x81\x74", "\x81\x7A",
                                      "\x81\x41", "\x81\x42", "\x81\x5B", "\x81\x48", "\x81\x49", "\x82\x9F",
                                      "\x82\xA1", "\x82\xA3", "\x82\xA5", "\x82\xA7", "\x82\xE1", "\x82\xE3",
                                      "\x82\xE5", "\x82\xC1", "\x83\x40", "\x83\x42", "\x83\x44", "\x83\x46",
                                      "\x83\x48", "\x83\x83", "\x83\x85", "\x83\x87", "\x83\x62", "\x81\x68"};
const unsigned char kLineStartHalf[] = {0xA5, ')',  0xA3, 0xA4, 0xA1, 0xB0, '?',  '!', 0xA7,
                                        0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

template <size_t N>
bool InFullList(const char* const (&list)[N], const char* p) {
  for (const char* entry : list)
    if (p[0] == entry[0] && p[1] == entry[1]) return true;
  return false;
}

template <size_t N>
bool InHalfList(const unsigned char (&list)[N], unsigned char c) {
  for (unsigned char entry : list)
    if (c == entry) return true;
  return false;
}

// The character that ends the first `length` bytes of `text`: its start and size.
void LastCharacter(const char* text, int length, int* start, int* size) {
  // Walks from the start because a byte seen from the end could be a trail or a character of its
  // own. If `length` cuts a double-byte character in two, its lead byte comes back with size 1,
  // which ApplyKinsokuBreaks uses to notice the split. A length of 0 gives start 0 and size 0.
  int i = 0, last = 0;
  while (i < length) {
    last = i;
    i += CharacterLength(reinterpret_cast<const unsigned char*>(text + i), size_t(length - i));
  }
  *start = last;
  *size = length - last;
}

bool IsLineEndForbidden(const char* ch, int size) {
  return size == 2 ? InFullList(kLineEndFull, ch)
                   : InHalfList(kLineEndHalf, static_cast<unsigned char>(ch[0]));
}

bool IsLineStartForbiddenChar(const char* ch, int size) {
  return size == 2 ? InFullList(kLineStartFull, ch)
                   : InHalfList(kLineStartHalf, static_cast<unsigned char>(ch[0]));
}

// ---------------------------------------------------------------------------------------------
// Little-endian record form

template <typename F>
void ForEachHeaderWord(F&& f, auto& s) {
  // The order of these calls is the record layout. WriteMessageState and ReadMessageState both go
  // through this one list, so the two directions cannot drift apart, but a field added, removed or
  // moved here makes existing records unreadable or misread.
  f(s.sceneNumber), f(s.resumeSkipAfterChoice), f(s.skipMode), f(s.skipThisMessage), f(s.skipStopped);
  f(s.waitClick), f(s.hiddenByUser), f(s.waiting), f(s.hasName), f(s.isRead), f(s.showAllRequest);
  f(s.fullyShown), f(s.backdropDirty), f(s.keepText), f(s.codesOnly), f(s.lineSteps), f(s.pageOutRunning);
  f(s.keepFades), f(s.lineStepsRequested), f(s.endsWithBreak), f(s.altFont), f(s.drawnColumn);
  f(s.drawnLine), f(s.fontPercent), f(s.skin), f(s.mode), f(s.bytesShown), f(s.nameColour);
  f(s.textColour), f(s.timedReveal), f(s.timedRevealMs), f(s.timedRevealStart), f(s.allAtOnce);
  for (auto& v : s.lineAlign) f(v);
  for (auto& v : s.lineBytes) f(v);
}

}  // namespace

// -------------------------------------------------------------------------------------------------

int CharacterLength(const unsigned char* p, size_t remaining) {
  // A lead byte with nothing after it, or with an invalid trail, counts as one byte, so a scan
  // moves forward on malformed text and does not step past its end.
  return remaining >= 2 && IsLead(p[0]) && IsTrail(p[1]) ? 2 : 1;
}

// `from` has to be the start of a character, or the walk may take trail bytes for characters. A
// negative value starts at 0.
int FindPairAtCharacter(const char* text, int from, int length, const char pair[2]) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int i = std::max(from, 0); i + 1 < length; i += CharacterLength(p + i, size_t(length - i)))
    if (text[i] == pair[0] && text[i + 1] == pair[1]) return i;
  return -1;
}

int IsLastCharSingleByte(const char* text, int length) {
  if (length <= 0) return 0;
  int start, size;
  LastCharacter(text, length, &start, &size);
  return size == 1 ? 1 : 0;
}

// The "\\n" pair is entry 0 and yields 0 here like ordinary text, because it stays in the prepared
// text. Parameter bytes are counted only when all of them are present: "%TS012" gives 6, but "%TS"
// with two bytes left gives 3.
int GetControlCodeLength(const char* p) {
  if (!p) return 0;
  int code = MatchControlCode(p);
  if (code <= 0) return 0;
  int n = int(std::strlen(kControlCodes[code].code));
  int digits = kControlCodes[code].digits;
  return DigitsFollow(p + n, digits) ? n + digits : n;
}

void ParseRubyMarkup(char* text, int keepTable) {
  if (!text) return;
  RubyTable& table = g_messageState.ruby;
  // With keepTable new entries are added behind the existing ones. A count beyond the table cannot
  // be valid, so it restarts the table in either case.
  if (!keepTable || table.count > kRubyEntries) table.count = 0;
  const uint32_t startCount = table.count;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const size_t len = strnlen(text, kMessageBytes - 1);
  // The result is built apart from `text`, so giving up on a broken notation leaves the text as it
  // was. It cannot outgrow the input, since notations only lose their braces, colon and ruby.
  char work[kMessageBytes];
  size_t o = 0, codeBytes = 0, i = 0;
  while (i < len) {
    const size_t remaining = len - i;
    if (remaining == 1) {  // the last byte is copied as it is
      work[o++] = text[i++];
      break;
    }
    if (CharacterLength(in + i, remaining) == 2) {
      work[o++] = text[i++];
      work[o++] = text[i++];
      continue;
    }
    if (int codeLength = GetControlCodeLength(text + i)) {
      // "%N" stays in the prepared text as a two-byte line break, so it does not shift the bases.
      if (MatchControlCode(text + i) != kCodeNewLine) codeBytes += size_t(codeLength);
      std::memcpy(work + o, text + i, size_t(codeLength));
      o += size_t(codeLength), i += size_t(codeLength);
      continue;
    }
    if (text[i] != '{') {
      work[o++] = text[i++];
      continue;
    }
    // "{base:ruby}"
    RubyEntry entry = {};
    // The base position is counted as if the codes copied so far were already stripped. In
    // "%FFab{X:r}" the brace is met at o = 5 with codeBytes = 3, giving 2, which is where X stands
    // once PrepareMessageText has removed "%FF".
    entry.basePos = int32_t(o - codeBytes);
    size_t j = i + 1;
    while (j < len && text[j] != ':') {
      int n = CharacterLength(in + j, len - j);
      // A code inside the base is stripped later like any other: it is no part of the base.
      const int codeLength = n == 1 && j + 1 < len ? GetControlCodeLength(text + j) : 0;
      const bool stripped = codeLength > 0 && MatchControlCode(text + j) != kCodeNewLine;
      if (codeLength > 0) n = codeLength;
      std::memcpy(work + o, text + j, size_t(n));
      o += size_t(n), j += size_t(n);
      if (stripped)
        codeBytes += size_t(n);
      else
        entry.baseBytes += n;
    }
    if (j >= len) {  // the text ends inside the notation: nothing is changed
      table.count = startCount;
      return;
    }
    ++j;
    size_t rubyBytes = 0;
    while (j < len && text[j] != '}') {
      int n = CharacterLength(in + j, len - j);
      // Ruby that is too long abandons the whole call: notations already parsed in this text are
      // dropped from the table too, and their markup stays in the text. Only entries from before
      // the call remain.
      if (rubyBytes + size_t(n) > kRubyMaxBytes) {
        table.count = startCount;
        return;
      }
      std::memcpy(entry.ruby + rubyBytes, text + j, size_t(n));
      rubyBytes += size_t(n), j += size_t(n), ++entry.rubyChars;
    }
    if (j >= len) {
      table.count = startCount;
      return;
    }
    // When the table is full the ruby is dropped, but its base has already been copied and stays
    // in the text as plain characters.
    if (table.count < kRubyEntries) table.entries[table.count++] = entry;
    i = j + 1;
  }
  work[o] = 0;
  std::memcpy(text, work, o + 1);
}

void PrepareMessageText(int baseColour, char* text, int reprepare, int keepCount) {
  if (!text) return;
  MessageState& m = g_messageState;
  g_bytePause = {};
  // Cleared for each message so that the reveal time set by an earlier "%V" does not carry over.
  SystemVar(SystemVariable::RevealMs) = 0;
  if (baseColour < 0 || baseColour > 15) baseColour = 0;
  int colour = baseColour, wait = 0, effect = 0;
  uint16_t link = kNoLink;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const size_t len = strnlen(text, kMessageBytes - 1);
  // Codes are either removed or replaced by a pair of the same length as the code, so o never
  // passes i. That keeps the output within the buffer and lets attributes of kept bytes be read at
  // i before they are overwritten at o.
  char out[kMessageBytes];
  size_t o = 0, i = 0;
  // Number of leading bytes whose colour, link, effect and size are taken over from the arrays
  // instead of being set anew.
  const size_t keep = reprepare && keepCount > 0 ? size_t(keepCount) : 0;

  auto putByte = [&](char c, bool character, int byteEffect, int percent) {
    out[o] = c;
    m.byteColour[o] = uint8_t(colour);
    m.byteLink[o] = link;
    // A wait already in the slot wins, which is how a "%T" pause placed just before this byte
    // overrides the running "%WS" wait. Anything left there from an earlier message would win as
    // well, so the slots need to be zero beforehand.
    if (m.byteWait[o] == 0) m.byteWait[o] = wait;
    m.byteEffect[o] = uint8_t(character ? byteEffect : 0);
    // Break pairs get percent 0, which MeasureLine and LineWidthBefore take to mean that they have
    // no width. Characters hold the plain percent until LayoutMessageLines packs it into a layout
    // word.
    m.byteLayout[o] = character ? uint32_t(percent) : 0;
    ++o;
  };
  // Text already shown keeps its size and effect when more is appended to it.
  auto keptPercent = [&](size_t at) {
    // A percent as preparation leaves it, or the layout word it became.
    const uint32_t v = m.byteLayout[at];
    const int percent = v > 0x1FF ? LayoutPercent(v) : int(v);
    return percent >= kMinFontPercent && percent <= kMaxFontPercent ? percent : m.fontPercent;
  };

  while (i < len) {
    if (i < keep) {
      // The colour and link of the last kept byte stay in force when the loop reaches the new
      // text, so an appended part goes on in them until a code changes them. The effect does not
      // carry over in this way.
      colour = m.byteColour[i] <= 15 ? m.byteColour[i] : baseColour;
      link = m.byteLink[i];
    }
    const size_t remaining = len - i;
    int code = remaining > 1 ? MatchControlCode(text + i) : -1;
    if (code < 0) {
      int n = CharacterLength(in + i, remaining);
      for (size_t k = 0; k < size_t(n); ++k) {
        if (i + k < keep)
          putByte(text[i + k], true, m.byteEffect[i + k], keptPercent(i + k));
        else
          putByte(text[i + k], true, effect, m.fontPercent);
      }
      i += size_t(n);
      // This function only ever clears codesOnly, so it keeps its incoming value when the text
      // holds nothing but codes and breaks.
      m.codesOnly = 0;
      m.endsWithBreak = 0;
      continue;
    }
    const char* p = text + i;
    const int codeLength = int(std::strlen(kControlCodes[code].code));
    const int digits = kControlCodes[code].digits;
    const bool haveDigits = DigitsFollow(p + codeLength, digits);
    bool readable = false;
    const int number = haveDigits ? ReadCodeNumber(p + codeLength, digits, &readable) : 0;
    // The position moves past the code and its parameters before the switch, so the cases read
    // from p, not from i.
    i += size_t(codeLength + (haveDigits ? digits : 0));

    switch (code) {
      case kCodeLineBreak:
      case kCodeNewLine:
        // Both spellings become the same pair, so later steps look for a single form of line
        // break.
        putByte('\\', false, 0, 0);
        putByte('n', false, 0, 0);
        m.endsWithBreak = 1;
        break;
      case kCodeCentre:
        // Alignment is held for the message, not from this point on: the last such code wins
        // wherever it stands, and the value is copied to the other two entries after the loop.
        m.lineAlign[0] = 1;
        break;
      case kCodeRight:
        m.lineAlign[0] = 2;
        break;
      case kCodeLeft:
      case kCodeLeftF:
        m.lineAlign[0] = 0;
        break;
      case kCodeColour:
        if (haveDigits)
          for (int c = 0; c < 16; ++c)
            if (std::strncmp(p + codeLength, kColourCodes[c], 4) == 0) colour = c;
        break;
      case kCodeLinkStart:
        // A keyword id outside the glossary links nothing.
        if (haveDigits && number >= 0 && number < kKeywordCount) {
          link = uint16_t(number);
          // Each opening adds one, so two links to the same keyword count twice.
          ++m.linkCount;
          MarkKeywordEncountered(number);
        } else {
          link = kNoLink;
        }
        break;
      case kCodeLinkEnd:
        link = kNoLink;
        break;
      case kCodeEffectStart:
      case kCodeEffectStartLower:
        // Stored one higher than written, because 0 means no effect: "%AS00" gives 1 and "%AS07"
        // gives 8. A negative number switches the effect off.
        if (haveDigits) effect = number < 0 ? 0 : number > 99 ? 100 : number + 1;
        break;
      case kCodeEffectEnd:
        effect = 0;
        break;
      case kCodeWaitStart:
        if (haveDigits) wait = number > 0 ? number : 0;
        break;
      case kCodeWaitEnd:
        wait = 0;
        break;
      case kCodeKeep:
        m.keepText = 1;
        break;
      case kCodeLineStepsO:
      case kCodeLineStepsE:
        // While skipping or with fast effects the code is removed and leaves both flags as they
        // were.
        if (!IsSkipping() && !AreEffectsFast()) {
          m.lineSteps = 1;
          m.lineStepsRequested = 1;
        }
        break;
      case kCodeVoice:
        // The value is narrowed to 16 bits, so it is capped first: 40000 ms is stored as 32767,
        // where a bare cast would turn it negative.
        SystemVar(SystemVariable::RevealMs) = int16_t(std::min(VoiceRevealMs(), 32767));
        break;
      case kCodeMove:
        // An offset into the incoming text, codes included, not into the stripped output.
        m.pendingMovePos = int32_t(p - text);
        break;
      case kCodePause:
        // o is the slot of the next byte to be written, so the pause belongs to the character or
        // break that follows the code.
        if (haveDigits && o < kMessageBytes) m.byteWait[o] = number > 0 ? number : 0;
        break;
      case kCodeSizeStart:
        if (haveDigits) {
          // An unreadable number, 0 and 99 all stand for size 24. The percent is truncated: size
          // 20 gives 83, and 24 gives 99, while "%XE" sets 100. A result outside the allowed range
          // leaves the current size alone.
          int size = readable && number != 0 && number != 99 ? number : 24;
          int percent = int(size * 4.166666666666666);
          if (percent >= kMinFontPercent && percent <= kMaxFontPercent) m.fontPercent = percent;
        }
        break;
      case kCodeSizeEnd:
        m.fontPercent = 100;
        break;
      case kCodeAllAtOnce:
        m.allAtOnce = 1;
        break;
      case kCodePercent:
        if (haveDigits) {
          int percent = readable ? number : 100;
          if (percent >= kMinFontPercent && percent <= kMaxFontPercent) m.fontPercent = percent;
        }
        break;
      default:  // removed without effect
        break;
    }
  }

  m.lineAlign[1] = m.lineAlign[0];
  m.lineAlign[2] = m.lineAlign[0];
  // On the novel page one closing break is cut off, and the search from the end finds it at once
  // when this text ended with it. With two breaks at the end, the first one stays. A message of
  // codes and breaks alone keeps its breaks.
  if (IsNovelMode() && m.endsWithBreak && !m.codesOnly) {
    for (size_t k = o; k >= 2; --k) {
      if (out[k - 2] == '\\' && out[k - 1] == 'n') {
        o = k - 2;
        break;
      }
    }
    m.endsWithBreak = 0;
  }
  out[o] = 0;
  std::memcpy(text, out, o + 1);
}

int StartsWithLineStartForbidden(const char* p) {
  if (!p || !*p) return 0;
  int size = CharacterLength(reinterpret_cast<const unsigned char*>(p), strnlen(p, 2));
  return IsLineStartForbiddenChar(p, size) ? 1 : 0;
}

// `out` is one line, NUL-terminated, with room for two more bytes. Forbidden characters are peeled
// off its end, their size goes into `moved`, and the pair is written where they began. For the
// line-start rule, "AB!" followed by '?' loses '!' and then 'B', leaving "A" plus the pair with
// moved = 2, and the next line starts "B!?". When nothing would remain on the line it returns 0
// and writes no pair.
int FindKinsokuBreak(char* out, int* moved, int rule) {
  *moved = 0;
  int length = int(std::strlen(out));
  int start, size;
  while (length > 0) {
    LastCharacter(out, length, &start, &size);
    bool forbidden = rule == kKinsokuLineEnd ? IsLineEndForbidden(out + start, size)
                                             : IsLineStartForbiddenChar(out + start, size);
    if (!forbidden) break;
    length = start;
    *moved += size;
  }
  if (rule == kKinsokuLineStart && length > 0) {
    // The character before the forbidden ones goes down with them and starts the next line.
    LastCharacter(out, length, &start, &size);
    length = start;
    *moved += size;
  }
  if (length <= 0) return 0;
  out[length] = '\\';
  out[length + 1] = 'n';
  out[length + 2] = 0;
  return 1;
}

void ShiftAttributeArrays(int srcOffset, int moved, int inserted) {
  MessageState& m = g_messageState;
  // Index of the new pair in the output: source bytes read, less those sent down, plus pairs
  // inserted earlier. With 56 bytes read, 2 moved and nothing inserted yet, the pair lands at 54
  // and the old entry 54 goes to 56.
  const int p = srcOffset - moved + inserted;
  if (p < 0 || p >= kMessageBytes) return;
  // The two entries pushed past the end of each array are lost. The count is held at 0 or more for
  // a p close to the end.
  const size_t keep = size_t(kMessageBytes - 2 - p > 0 ? kMessageBytes - 2 - p : 0);
  std::memmove(m.byteColour + p + 2, m.byteColour + p, keep * sizeof m.byteColour[0]);
  std::memmove(m.byteWait + p + 2, m.byteWait + p, keep * sizeof m.byteWait[0]);
  std::memmove(m.byteEffect + p + 2, m.byteEffect + p, keep * sizeof m.byteEffect[0]);
  std::memmove(m.byteLayout + p + 2, m.byteLayout + p, keep * sizeof m.byteLayout[0]);
  std::memmove(m.byteLink + p + 2, m.byteLink + p, keep * sizeof m.byteLink[0]);
  for (int k = p; k < p + 2 && k < kMessageBytes; ++k) {
    m.byteColour[k] = 0;
    m.byteWait[k] = 0;
    m.byteEffect[k] = 0;
    m.byteLayout[k] = 0;
    m.byteLink[k] = kNoLink;
  }
  // Ruby pushed past the last byte has nothing left to sit on, as the arrays' last entries.
  const uint32_t count = m.ruby.count <= kRubyEntries ? m.ruby.count : kRubyEntries;
  uint32_t kept = 0;
  for (uint32_t r = 0; r < count; ++r) {
    RubyEntry e = m.ruby.entries[r];
    // Only ruby that starts at or after the pair moves. A base that starts before it and runs
    // across the break keeps its position and length.
    if (e.basePos >= p) e.basePos += 2;
    if (e.basePos < kMessageBytes) m.ruby.entries[kept++] = e;
  }
  m.ruby.count = kept;
}

namespace {

// Holds everything ShiftAttributeArrays changes. A further per-byte array has to be added here and
// to both copy functions, or a failed ApplyKinsokuBreaks would leave it shifted against the text.
struct AttributeSnapshot {
  uint8_t colour[kMessageBytes];
  int32_t wait[kMessageBytes];
  uint8_t effect[kMessageBytes];
  uint32_t layout[kMessageBytes];
  uint16_t link[kMessageBytes];
  RubyTable ruby;
};

void TakeSnapshot(AttributeSnapshot& s) {
  const MessageState& m = g_messageState;
  std::memcpy(s.colour, m.byteColour, sizeof s.colour);
  std::memcpy(s.wait, m.byteWait, sizeof s.wait);
  std::memcpy(s.effect, m.byteEffect, sizeof s.effect);
  std::memcpy(s.layout, m.byteLayout, sizeof s.layout);
  std::memcpy(s.link, m.byteLink, sizeof s.link);
  s.ruby = m.ruby;
}

void RestoreSnapshot(const AttributeSnapshot& s) {
  MessageState& m = g_messageState;
  std::memcpy(m.byteColour, s.colour, sizeof s.colour);
  std::memcpy(m.byteWait, s.wait, sizeof s.wait);
  std::memcpy(m.byteEffect, s.effect, sizeof s.effect);
  std::memcpy(m.byteLayout, s.layout, sizeof s.layout);
  std::memcpy(m.byteLink, s.link, sizeof s.link);
  m.ruby = s.ruby;
}

}  // namespace

// Returns 1 with the breaks inserted, or 0 with text, attributes and ruby as they were when some
// line offers no permitted break. Line width is counted in bytes at the current fontPercent for
// the whole text, so sizes that change inside the text are not considered here.
int ApplyKinsokuBreaks(char* text) {
  if (!text) return 0;
  // At 100 percent a line takes 56 bytes; at 50 percent the height is 12 and the line takes 1344 /
  // 12 = 112.
  const int percent = g_messageState.fontPercent;
  // A line holds at least one double-byte character, whatever the percent.
  const int width = std::max(2, percent == 100 ? 56 : 1344 / std::max(1, int(percent * 0.01 * 24)));
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const int len = int(strnlen(text, kMessageBytes - 1));
  auto pairAt = [&](int k) { return k + 1 < len && text[k] == '\\' && text[k + 1] == 'n'; };

  static AttributeSnapshot snapshot;  // 13 KB: kept off the stack
  TakeSnapshot(snapshot);

  // Every break adds two bytes and a line always keeps at least one byte, so the output stays below
  // three times the input; it is cut to the text's capacity at the end.
  static char out[3 * kMessageBytes + 8];
  int o = 0, src = 0, inserted = 0;
  while (src < len) {
    // Length up to the next break pair or the end of the text, in whole characters so that a trail
    // byte is not mistaken for a backslash.
    int seg = 0;
    while (src + seg < len && !pairAt(src + seg))
      seg += CharacterLength(in + src + seg, size_t(len - src - seg));
    const int lineStart = o;
    bool cut = false;
    bool pairFollowsLine;
    if (seg > width) {
      int n = width, start, size;
      LastCharacter(text + src, n, &start, &size);
      // With a width of 56 and one single-byte character before double-byte ones, byte 56 is a
      // lead byte, so the line takes 55. `cut` records that this line is still full, as its length
      // alone would exclude it from the checks below.
      if (size == 1 && IsLead(in[src + n - 1])) {  // a lead byte split from its trail goes down
        --n;
        cut = true;
      }
      std::memcpy(out + o, text + src, size_t(n));
      o += n, src += n;
      pairFollowsLine = pairAt(src);
    } else {
      const bool pairFollows = src + seg < len;
      const int n = seg + (pairFollows ? 2 : 0);
      std::memcpy(out + o, text + src, size_t(n));
      o += n, src += n;
      pairFollowsLine = pairFollows;
    }
    out[o] = 0;
    const int lineLength = o - lineStart;
    // Only a full line that the text continues without a break of its own is checked. The line is
    // the one just written: a break never reaches back into an earlier line.
    if (pairFollowsLine || lineLength <= 0 || (lineLength < width && !cut)) continue;
    int lastStart, lastSize;
    LastCharacter(out + lineStart, lineLength, &lastStart, &lastSize);
    int moved = 0, broke = -1;
    // The line-end rule is tried first; the start of the next line is looked at only when the last
    // character may stay.
    if (IsLineEndForbidden(out + lineStart + lastStart, lastSize))
      broke = FindKinsokuBreak(out + lineStart, &moved, kKinsokuLineEnd);
    else if (src < len && StartsWithLineStartForbidden(text + src))
      broke = FindKinsokuBreak(out + lineStart, &moved, kKinsokuLineStart);
    // Earlier lines may already have shifted the arrays, so they are put back. `text` has not been
    // written yet and needs no repair.
    if (broke == 0) {
      RestoreSnapshot(snapshot);
      return 0;
    }
    if (broke == 1) {
      // The shift needs src and inserted from before this break, so it comes ahead of the two
      // updates. Stepping src back makes the moved bytes be read again as the start of the next
      // line; as FindKinsokuBreak leaves at least one character behind, the loop still advances.
      ShiftAttributeArrays(src, moved, inserted);
      inserted += 2;
      src -= moved;
      o = lineStart + int(std::strlen(out + lineStart));
    }
  }
  constexpr int kCapacity = kMessageBytes - 1;
  if (o > kCapacity) {
    // Inserted breaks pushed the text past its buffer: cut it on a character boundary, never
    // between the two bytes of a line-break pair.
    int start, size;
    LastCharacter(out, kCapacity + 1, &start, &size);
    o = start + size <= kCapacity ? start + size : start;
    LastCharacter(out, o, &start, &size);
    if (o > 0 && size == 1 && out[start] == '\\' && out[o] == 'n') o = start;
  }
  out[o] = 0;
  std::memcpy(text, out, size_t(o) + 1);
  return 1;
}

// -------------------------------------------------------------------------------------------------

void WriteMessageState(const MessageState& s, uint8_t* out) {
  // All ruby entries and the full arrays are written, whatever is in use, so the record has a
  // constant size. The order has to mirror ReadMessageState call for call.
  RecordWriter w{out};
  ForEachHeaderWord([&](auto v) { w.U32(uint32_t(v)); }, s);
  w.U32(s.ruby.count);
  for (const RubyEntry& e : s.ruby.entries) {
    w.U32(uint32_t(e.basePos));
    w.U32(uint32_t(e.rubyChars));
    w.U32(uint32_t(e.baseBytes));
    w.Bytes(e.ruby, sizeof e.ruby);
  }
  w.Bytes(s.byteColour, sizeof s.byteColour);
  w.U32(uint32_t(s.pendingMovePos));
  w.U32(uint32_t(s.linkCount));
  for (int32_t v : s.byteWait) w.U32(uint32_t(v));
  w.Bytes(s.byteEffect, sizeof s.byteEffect);
  for (uint32_t v : s.byteLayout) w.U32(v);
  for (uint16_t v : s.byteLink) w.U16(v);
  w.Bytes(s.speakerName, sizeof s.speakerName);
  w.Bytes(s.text, sizeof s.text);
}

int ReadMessageState(const uint8_t* in, size_t size, MessageState* state) {
  // The reader is given no length, so this one test has to cover all the reads that follow.
  if (!in || !state || size < kMessageStateFileSize) return 0;
  static MessageState s;  // 15 KB: kept off the stack
  // Fields are read into a separate copy and reach *state only after the checks pass, so a refused
  // record leaves the caller's state untouched. The copy is static, so calls must not overlap.
  s = {};
  RecordReader r{in};
  ForEachHeaderWord([&](auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(r.U32()); }, s);
  s.ruby.count = r.U32();
  for (RubyEntry& e : s.ruby.entries) {
    e.basePos = r.I32();
    e.rubyChars = r.I32();
    e.baseBytes = r.I32();
    r.Bytes(e.ruby, sizeof e.ruby);
  }
  r.Bytes(s.byteColour, sizeof s.byteColour);
  s.pendingMovePos = r.I32();
  s.linkCount = r.I32();
  for (int32_t& v : s.byteWait) v = r.I32();
  r.Bytes(s.byteEffect, sizeof s.byteEffect);
  for (uint32_t& v : s.byteLayout) v = r.U32();
  for (uint16_t& v : s.byteLink) v = r.U16();
  r.Bytes(s.speakerName, sizeof s.speakerName);
  r.Bytes(s.text, sizeof s.text);

  // Both strings need a terminator inside their arrays, or string functions would run on into the
  // neighbouring fields.
  if (!std::memchr(s.text, 0, sizeof s.text) || !std::memchr(s.speakerName, 0, sizeof s.speakerName))
    return 0;
  // The count is checked before it serves as the loop bound. Entries beyond it are not examined.
  if (s.ruby.count > kRubyEntries) return 0;
  for (uint32_t k = 0; k < s.ruby.count; ++k) {
    const RubyEntry& e = s.ruby.entries[k];
    if (!std::memchr(e.ruby, 0, sizeof e.ruby) || e.basePos < 0 || e.basePos >= kMessageBytes ||
        e.baseBytes < 0 || e.baseBytes > kMessageBytes || e.rubyChars < 0 || e.rubyChars > kRubyMaxBytes)
      return 0;
  }
  for (int32_t a : s.lineAlign)
    if (a < 0 || a > 2) return 0;
  if (s.bytesShown < 0 || s.bytesShown > kMessageBytes || s.drawnLine < 0 || s.drawnLine > kMessageBytes ||
      s.drawnColumn < 0)
    return 0;
  // The same limits that PrepareMessageText applies to size codes, so a record cannot bring in a
  // percent the text itself could not set.
  if (s.fontPercent < kMinFontPercent || s.fontPercent > kMaxFontPercent) return 0;
  if (s.nameColour < 0 || s.nameColour > 15 || s.textColour < 0 || s.textColour > 15) return 0;
  // Colours are limited to the 16 known values and links to glossary keywords; kNoLink lies
  // outside that range and is let through separately.
  for (int k = 0; k < kMessageBytes; ++k)
    if (s.byteColour[k] > 15 || (s.byteLink[k] >= kKeywordCount && s.byteLink[k] != kNoLink)) return 0;
  *state = s;
  return 1;
}
