// The current message: MessageState, and the preparation of raw message text (ruby notation, control
// codes, line-breaking rules) into text plus per-byte attribute arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/tween.h"

constexpr int kMessageBytes = 1024;  // text, speaker name and every per-byte array
// Font percents the layout word (9 bits) can carry and that still give a glyph at least a pixel high.
constexpr int kMinFontPercent = 5;
constexpr int kMaxFontPercent = 511;
constexpr int kRubyEntries = 20;
constexpr int kRubyTextBytes = 32;  // 30 bytes of ruby and its NUL, padded
constexpr int kRubyMaxBytes = 30;
constexpr uint16_t kNoLink = 0xFFFF;
constexpr int kKeywordCount = 257;  // keyword ids 0..256

struct RubyEntry {
  int32_t basePos;    // byte position of the base in the prepared text
  int32_t rubyChars;  // ruby length in characters
  int32_t baseBytes;  // base length in bytes
  char ruby[kRubyTextBytes];
};

struct RubyTable {
  uint32_t count;  // at most 20
  RubyEntry entries[kRubyEntries];
};

// The message record shared by the reveal, the windows, the input commands, the backlog and the saves.
// Field order and sizes are those of the slot files (15,384 bytes); saves go through Write/ReadMessageState.
// MessageState::mode of a continuation of the previous message: it makes no backlog entry of its own.
constexpr int32_t kContinuationMode = 3;

struct MessageState {
  uint32_t sceneNumber;
  uint32_t resumeSkipAfterChoice;
  uint32_t skipMode;
  uint32_t skipThisMessage;
  uint32_t skipStopped;
  uint32_t waitClick;
  uint32_t hiddenByUser;
  uint32_t waiting;
  uint32_t hasName;
  uint32_t isRead;
  uint32_t showAllRequest;
  uint32_t fullyShown;
  uint32_t backdropDirty;
  uint32_t keepText;
  uint32_t codesOnly;
  uint32_t lineSteps;
  uint32_t pageOutRunning;
  uint32_t keepFades;
  uint32_t lineStepsRequested;
  uint32_t endsWithBreak;
  uint32_t altFont;
  int32_t drawnColumn;
  int32_t drawnLine;
  int32_t fontPercent;
  int32_t skin;
  int32_t mode;
  int32_t bytesShown;
  int32_t nameColour;
  int32_t textColour;
  uint32_t timedReveal;
  int32_t timedRevealMs;
  uint32_t timedRevealStart;
  uint32_t allAtOnce;
  int32_t lineAlign[3];  // 0 left, 1 centre, 2 right
  int32_t lineBytes[3];
  RubyTable ruby;
  uint8_t byteColour[kMessageBytes];
  int32_t pendingMovePos;  // -1 none
  int32_t linkCount;
  int32_t byteWait[kMessageBytes];  // ms before the byte; 999 selects the slow cadence
  uint8_t byteEffect[kMessageBytes];
  uint32_t byteLayout[kMessageBytes];  // font percent, then the packed layout word
  uint16_t byteLink[kMessageBytes];    // keyword id, kNoLink none
  char speakerName[kMessageBytes];
  char text[kMessageBytes];
};

constexpr size_t kRubyEntryFileSize = 44;
constexpr size_t kRubyTableFileSize = 4 + kRubyEntries * kRubyEntryFileSize;
constexpr size_t kMessageStateFileSize = 33 * 4 + 6 * 4 + kRubyTableFileSize + kMessageBytes + 2 * 4 +
                                         kMessageBytes * (4 + 1 + 4 + 2) + 2 * kMessageBytes;
static_assert(kRubyTableFileSize == 884);
static_assert(kMessageStateFileSize == 15384, "MessageState is stored whole in every slot file");

extern MessageState g_messageState;
// Either skip flag is on: skip mode, or the automatic skip of a message already read.
int IsSkipping();
// The message text is the text field of the message record.
inline char (&g_messageText)[kMessageBytes] = g_messageState.text;

// The running pause before a byte with a wait value (the reveal owns it; preparation resets it).
extern TweenTimer g_bytePause;

// Slot-file form: exactly kMessageStateFileSize little-endian bytes.
void WriteMessageState(const MessageState& state, uint8_t* out);
// 1 and *state filled when the bytes hold a usable record (terminated strings, ruby count and
// positions, colours, links and alignment in range); 0 and *state unchanged otherwise.
int ReadMessageState(const uint8_t* in, size_t size, MessageState* state);

// Size of the character at p with `remaining` bytes left (remaining >= 1): 2 for a lead byte
// followed by a trail byte of code page 932, else 1.
int CharacterLength(const unsigned char* p, size_t remaining);
// The offset of the next two bytes `pair` of text[from, length) that start at a character, or -1:
// a double-byte character's trail byte can be a backslash or a lead byte.
int FindPairAtCharacter(const char* text, int from, int length, const char pair[2]);
// The next line-break pair (backslash, "n").
inline int FindLineBreakPair(const char* text, int from, int length) {
  return FindPairAtCharacter(text, from, length, "\\n");
}

int GetControlCodeLength(const char* p);
void ParseRubyMarkup(char* text, int keepTable);
void PrepareMessageText(int baseColour, char* text, int reprepare, int keepCount);
int ApplyKinsokuBreaks(char* text);

int StartsWithLineStartForbidden(const char* p);
// rule: kKinsokuLineEnd or kKinsokuLineStart. out holds the line being broken (NUL-terminated, with
// room for two more bytes); on success the pair ends it and moved holds the bytes taken off.
constexpr int kKinsokuLineEnd = 0;
constexpr int kKinsokuLineStart = 1;
int FindKinsokuBreak(char* out, int* moved, int rule);
void ShiftAttributeArrays(int srcOffset, int moved, int inserted);
int IsLastCharSingleByte(const char* text, int length);
