// The backlog (a ring of the last 256 messages and answered choices, saved with each slot) and the
// read flags (per scene, which messages and choices the player has seen, kept in the system save).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/message.h"

constexpr int kBacklogEntries = 256;
constexpr int kBacklogVoiceNameBytes = 20;
constexpr int kBacklogByteData = 177;  // per-byte colour and layout of an entry's text
constexpr int kBacklogSpeakerBytes = 57;
constexpr int kBacklogTextBytes = 296;
constexpr int kBacklogChoiceRows = 5;
constexpr int kBacklogChoiceTextBytes = 59;  // five of them fill the text field
constexpr int kBacklogMaxAppends = 2;
constexpr int kBacklogLineBytes = 56;  // a window line at 100 %
constexpr int kBacklogWindowLines = 3;

struct AppendedPart {
  int32_t startLine;
  int32_t hasVoice;
  int32_t voicePan;
  int32_t voiceReverb;
  char voiceName[kBacklogVoiceNameBytes];
  int32_t hasVoice2;
  int32_t voicePan2;
  int32_t voiceReverb2;
  char voiceName2[kBacklogVoiceNameBytes];
  int32_t voiceGroup2;
};

struct BacklogEntry {
  int32_t lineCount;  // display lines of the message, or the number of choices
  int32_t pageLinesBefore;
  int32_t hasName;
  int32_t hasVoice;
  int32_t voicePan;
  int32_t voiceReverb;
  char voiceName[kBacklogVoiceNameBytes];
  int32_t isChoice;
  int32_t voiceGroup;
  int32_t hasVoice2;
  int32_t voicePan2;
  int32_t voiceReverb2;
  char voiceName2[kBacklogVoiceNameBytes];
  int32_t voiceGroup2;
  int32_t endsPage;
  int32_t altFont;
  int32_t choiceCount;
  int32_t chosenRow;
  int32_t choiceEnabled[kBacklogChoiceRows];
  int32_t fontPercent;
  int32_t nameColour;
  int32_t textColour;
  int32_t appendCount;
  AppendedPart parts[kBacklogMaxAppends];
  int32_t lineAlign[3];
  uint8_t byteColour[kBacklogByteData];
  char speakerName[kBacklogSpeakerBytes];
  uint16_t byteLink[kMessageBytes];
  uint32_t byteLayout[kBacklogByteData];
  RubyTable ruby;
  char text[kBacklogTextBytes];  // a choice entry: five texts of 59 bytes
};

struct Backlog {
  uint32_t screenOpen;
  uint32_t count;      // at most 256
  uint32_t nextIndex;  // the entry being built
  BacklogEntry entries[kBacklogEntries];
};

// Sizes in the slot file.
constexpr size_t kAppendedPartFileSize = 72;
constexpr size_t kBacklogEntryFileSize = 4468;
constexpr size_t kBacklogFileSize = 12 + kBacklogEntries * kBacklogEntryFileSize;
static_assert(kAppendedPartFileSize == 4 * 4 + 20 + 3 * 4 + 20 + 4);
static_assert(kBacklogEntryFileSize == 0x104c + kBacklogTextBytes);
static_assert(0x104c == 0xcd8 + kRubyTableFileSize);
static_assert(kBacklogFileSize == 1143820, "the backlog is stored whole in every slot file");

constexpr int kReadFlagScenes = 1000;
constexpr int kReadFlagPageBytes = 1000;
constexpr int kReadFlagIds = kReadFlagPageBytes * 8;  // ids 0..7999 per scene

struct ReadFlags {
  uint8_t bits[kReadFlagScenes * kReadFlagPageBytes];
};
static_assert(sizeof(ReadFlags) == 1000000);

extern Backlog g_backlog;
extern ReadFlags g_readFlags;
extern int32_t g_readMessageCounts[kReadFlagScenes];
extern int32_t g_seenChoiceCounts[kReadFlagScenes];

enum BacklogOperation : int {
  BacklogPrimaryVoice = 0,
  BacklogCommitMessage = 1,
  BacklogCommitChoices = 2,
  BacklogAppendText = 3,
  BacklogSecondVoice = 4,
};

void RecordBacklogEntry(int operation, const char* name, int a, int b, int c);
// Display lines of text (at most 3 unless the current message is codes-only); the byte length of
// each of the first 3 lines goes to lineBytes when given.
int CountMessageLines(const char* text, int32_t* lineBytes);
void OpenBacklog();
int IsNewestEntryPageEnd();
// The newest complete entry, (nextIndex - 1) mod 256; null while the backlog is empty.
BacklogEntry* NewestBacklogEntry();
void MarkMessageRead(int id, int isChoice);
int IsMessageRead(int id, int force);
int TestAndClearSkipMode();
// The whole backlog cleared (the clear-backlog instruction, a new game).
void ClearBacklog();
// The voice group recorded in the entry being built.
int GetBacklogVoiceGroup();

// Slot-file form: exactly kBacklogFileSize little-endian bytes.
void WriteBacklog(const Backlog& backlog, uint8_t* out);
// 1 and *backlog filled when the bytes hold a usable record (count, index, appended parts, choice
// rows, ruby table and terminated strings in range); 0 and *backlog unchanged otherwise.
int ReadBacklog(const uint8_t* in, size_t size, Backlog* backlog);
