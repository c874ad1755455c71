/*
 * Writes and reads the system save and the numbered slots, and answers questions about which saves
 * exist. SaveGame writes the system save, then builds a slot in memory, an optional packed
 * thumbnail followed by a body of fixed size, and writes it atomically. Readers locate the body
 * from the file's header and size before they decode anything. The newest slot is found by file
 * time, then by serial. What exists is cached per folder in g_saveFlags, and g_loadFailure keeps
 * the reason for a failed load until the next attempt.
 */
#include "saves/saves.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/blend.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resources/lzss.h"
#include "resources/record_io.h"
#include "resources/zok_writer.h"
#include "saves/saves_internal.h"
#include "saves/slot_file.h"
#include "scene/repaint.h"
#include "scene/sprite_parts.h"
#include "screens/glossary.h"
#include "script/timers.h"
#include "shell/game.h"
#include "text/choice_window.h"
#include "text/reveal.h"
#include "text/window.h"

// Released with std::free, so the buffer must come from malloc or its kin. SaveGame uses it only
// while g_nextSaveThumbnailValid is set as well.
uint8_t* g_nextSaveThumbnail;
uint32_t g_nextSaveThumbnailValid;
// Stays set until ProcessAutoSaveRequest has tried to save or found the same place saved already;
// a load and the return to the title also clear it.
uint32_t g_autoSaveRequested;

namespace {

// Ordinary slots 1 to 100 are manual and 101 to 105 quick. Auto saves count 1 to 5 on their own,
// so slot 3 names two different files depending on isAuto.
constexpr int kQuickFirst = 101, kQuickLast = 105, kAutoSlots = 5, kManualLast = 100;
// Bounds the memory one read may take: header, body and up to 1 MiB of packed thumbnail.
constexpr size_t kLargestSlotFile = kThumbnailHeaderSize + kSlotBodySize + (1u << 20);

// The save/load screen's flags that the saves keep up to date.
struct SaveFlags {
  int known;  // the searches below have run in folder
  char folder[sizeof g_saveFolder];
  int saveExists;
  int quickSaveExists;
  // Set by a quick save made while a choice or message waits, and cleared by ClearQuickSaveLit; a
  // change of folder does not touch it.
  int quickSaveLit;
};
SaveFlags g_saveFlags;
int g_autoSaveHeld;

// The folder may fill its array without a closing zero, hence strnlen. An empty folder gives the
// bare name, since a leading "/" would point at the root.
std::string InFolder(const char* name) {
  std::string path(g_saveFolder, strnlen(g_saveFolder, sizeof g_saveFolder));
  if (!path.empty()) path += "/";
  return path + name;
}

bool IsSlot(int slot, int isAuto) {
  return isAuto ? slot >= 1 && slot <= kAutoSlots : slot >= 1 && slot <= kQuickLast;
}

// A whole file of at most maxSize bytes.
bool ReadWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out) {
  FILE* f = platform::OpenFile(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  // ftell gives -1 on failure, so the sign is tested before the cast to size_t.
  ok = size >= 0 && size_t(size) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(size_t(size));
    // By now out has its full size, so after a failed read its contents mean nothing; callers may
    // use them only on true.
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

// Text into a fixed field, cut on a character boundary so that it always ends in a zero.
void CopyText(char* dst, size_t size, const char* src, size_t srcSize) {
  const auto* in = reinterpret_cast<const unsigned char*>(src);
  // The source field need not end in a zero; srcSize bounds the search. The target size must be at
  // least 1, because size - 1 below would wrap at 0.
  const size_t length = strnlen(src, srcSize);
  size_t n = 0;
  while (n < length) {
    const size_t c = CharacterLength(in + n, length - n);
    // A character that would not leave room for the zero is dropped whole. With size 8 and
    // two-byte characters, three take 6 bytes; a fourth would make 8, more than 7, so the copy
    // stops at 6.
    if (n + c > size - 1) break;
    n += c;
  }
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, size - n);
}

// What was found in one save folder says nothing of another.
void RefreshSaveFlags() {
  // The disk is searched once per folder. Until the folder changes, the two exist flags are then
  // kept up to date by SaveGame.
  if (g_saveFlags.known && std::strncmp(g_saveFlags.folder, g_saveFolder, sizeof g_saveFolder) == 0) return;
  g_saveFlags.known = 1;
  std::memcpy(g_saveFlags.folder, g_saveFolder, sizeof g_saveFolder);
  g_saveFlags.quickSaveExists = 0;
  for (int slot = kQuickFirst; slot <= kQuickLast; ++slot)
    if (SaveSlotExists(slot, 0)) g_saveFlags.quickSaveExists = 1;
  g_saveFlags.saveExists = AnySaveExists();
}

}  // namespace

// ---- The system save.

void EncodeSystemSave(uint8_t* out) {
  // The order of these writes is the file format and must match DecodeSystemSave step for step.
  // The caller provides kSystemSaveFileSize bytes.
  RecordWriter w{out};
  w.U32(g_playTime.totalMs);
  // Variables from 1000 up are shared by all saves; 0 to 999 belong to each slot.
  for (int i = 1000; i < kScriptVariableCount; ++i) w.I16(g_scriptVariables[i]);
  w.Bytes(g_readFlags.bits, sizeof g_readFlags.bits);
  for (int32_t v : g_readMessageCounts) w.I32(v);
  for (int32_t v : g_seenChoiceCounts) w.I32(v);
  w.Bytes(g_keywordStates, sizeof g_keywordStates);
}
// Keeps the constant in step with the writer. The doubled g_readMessageCounts stands for both
// count arrays, so the two must stay the same size; 2000 * 2 is the 16-bit variables from 1000 up.
static_assert(kSystemSaveFileSize ==
              4 + 2000 * 2 + sizeof(ReadFlags) + 2 * sizeof g_readMessageCounts + sizeof g_keywordStates);

// The size is checked before anything is assigned, so a refused buffer leaves the current state as
// it was.
int DecodeSystemSave(const uint8_t* data, size_t size) {
  if (!data || size != kSystemSaveFileSize) return 0;
  RecordReader r{data};
  g_playTime.totalMs = r.U32();
  for (int i = 1000; i < kScriptVariableCount; ++i) g_scriptVariables[i] = r.I16();
  r.Bytes(g_readFlags.bits, sizeof g_readFlags.bits);
  for (int32_t& v : g_readMessageCounts) v = r.I32();
  for (int32_t& v : g_seenChoiceCounts) v = r.I32();
  // A keyword is unknown, encountered or viewed: anything beyond counts as viewed.
  for (uint8_t& v : g_keywordStates) {
    const uint8_t state = r.U8();
    v = state > 2 ? 2 : state;
  }
  return 1;
}

int ReadSystemSave() {
  const std::string path = InFolder("save000");
  std::vector<uint8_t> bytes;
  // No system save yet is an ordinary case: 0 without a message, and nothing is renamed.
  if (!platform::FileExists(path)) return 0;
  // The limit is the exact size, so a longer file fails in the read and a shorter one in the
  // comparison.
  if (!ReadWholeFile(path, kSystemSaveFileSize, bytes) || bytes.size() != kSystemSaveFileSize) {
    // Kept aside, so that the next system save does not overwrite what the player may still want.
    const std::string aside = InFolder("save000.bad");
    std::fprintf(stderr,
                 "morowa: the system save %s is damaged or cannot be read; it is kept as %s and the "
                 "read marks, persistent variables and glossary start afresh\n",
                 platform::Cp932ToUtf8(path).c_str(), platform::Cp932ToUtf8(aside).c_str());
    platform::RenameFile(path, aside);
    return 0;
  }
  return DecodeSystemSave(bytes.data(), bytes.size());
}

// Call it straight after the failed write, because the reason comes from errno.
void SayNotWritten(const char* what, const std::string& cp932Path) {
  const std::string why = std::strerror(errno);  // before the conversion can change errno
  std::fprintf(stderr, "morowa: %s %s could not be written: %s\n", what,
               platform::Cp932ToUtf8(cp932Path).c_str(), why.c_str());
}

int WriteSystemSave() {
  std::vector<uint8_t> bytes(kSystemSaveFileSize);
  EncodeSystemSave(bytes.data());
  const std::string path = InFolder("save000");
  if (platform::WriteFileAtomically(path, bytes.data(), bytes.size())) return 1;
  SayNotWritten("the system save", path);
  return 0;
}

void RemoveSaveLeftovers() {
  platform::RemoveTemporaryFiles(std::string(g_saveFolder, strnlen(g_saveFolder, sizeof g_saveFolder)));
}

// ---- Slots on disk.

namespace {

// Gives an empty name for a slot out of range, which callers use as their range test. Slot 7
// becomes "save007" and auto slot 3 "asave3", each with the extension.
std::string SaveSlotName(int slot, int isAuto) {
  if (!IsSlot(slot, isAuto)) return "";
  char name[sizeof g_saveExtension + 16];
  if (isAuto)
    std::snprintf(name, sizeof name, "asave%1d.%s", slot, g_saveExtension);
  else
    std::snprintf(name, sizeof name, "save%03d.%s", slot, g_saveExtension);
  return name;
}

// The save folder's names, for a search over many slots: most of them are missing.
platform::FolderNames SaveFolderNames() {
  return platform::FolderNames(std::string_view(g_saveFolder, strnlen(g_saveFolder, sizeof g_saveFolder)));
}

}  // namespace

// An empty name is passed on as it is: put through InFolder it would become the folder's own path.
std::string SaveSlotPath(int slot, int isAuto) {
  const std::string name = SaveSlotName(slot, isAuto);
  return name.empty() ? name : InFolder(name.c_str());
}

int SaveSlotExists(int slot, int isAuto) {
  const std::string path = SaveSlotPath(slot, isAuto);
  return !path.empty() && platform::FileExists(path) ? 1 : 0;
}

// One set of folder names serves up to 5 + 5 + 100 = 110 lookups, instead of a disk query for each
// slot.
int AnySaveExists() {
  const platform::FolderNames names = SaveFolderNames();
  auto has = [&names](int slot, int isAuto) { return names.Has(SaveSlotName(slot, isAuto)); };
  for (int slot = kQuickFirst; slot <= kQuickLast; ++slot)
    if (has(slot, 0)) return 1;
  for (int slot = 1; slot <= kAutoSlots; ++slot)
    if (has(slot, 1)) return 1;
  for (int slot = 1; slot <= kManualLast; ++slot)
    if (has(slot, 0)) return 1;
  return 0;
}

int SaveExists() {
  RefreshSaveFlags();
  return g_saveFlags.saveExists;
}

int QuickSaveExists() {
  RefreshSaveFlags();
  return g_saveFlags.quickSaveExists;
}

int IsQuickSaveDoneSounding() { return g_saveFlags.quickSaveLit && IsSlotPlaying(7) ? 1 : 0; }

// secondsOut may be null when only existence matters; on failure it is left unchanged.
int ReadSaveSlotTime(int slot, int isAuto, int64_t* secondsOut) {
  int64_t ns = 0;
  const std::string path = SaveSlotPath(slot, isAuto);
  if (path.empty() || !platform::FileModificationTime(path, &ns)) return 0;
  if (secondsOut) *secondsOut = ns / 1000000000;
  return 1;
}

namespace {

// The first bytes of the blocks of a slot file whose shape is whole: serial, name and pc offset.
bool ReadSlotHead(int slot, int isAuto, uint8_t (&head)[25]) {
  // The 25 bytes are the serial (4), the script name (17) and the place in the script (4). Only
  // the header and these are read, so searching many slots does not pull in bodies of over a
  // megabyte.
  const std::string path = SaveSlotPath(slot, isAuto);
  FILE* f = path.empty() ? nullptr : platform::OpenFile(path, "rb");
  if (!f) return false;
  uint8_t header[kThumbnailHeaderSize] = {};
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = size >= long(kSlotBodySize) && std::fseek(f, 0, SEEK_SET) == 0 &&
       std::fread(header, 1, sizeof header, f) == sizeof header;
  size_t body = 0;
  if (ok) {
    // The shape test looks at the header and the size alone.
    RecordReader r{header + 28};
    const uint32_t packed = r.U32();
    // The sizes must add up exactly: with 50,000 packed bytes the file is header + 50,000 +
    // kSlotBodySize, and the body starts after the thumbnail. Otherwise the file must be one bare
    // body, starting at 0.
    const bool thumb =
        std::memcmp(header, "ZOKF", 4) == 0 && size_t(size) == kThumbnailHeaderSize + packed + kSlotBodySize;
    body = thumb ? kThumbnailHeaderSize + packed : 0;
    ok = thumb || size_t(size) == kSlotBodySize;
  }
  ok = ok && std::fseek(f, long(body), SEEK_SET) == 0 && std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  return ok;
}

}  // namespace

// The serial is zeroed before the read, so a file of the wrong shape gives 0. FindNewestSave
// ignores the result and relies on that: such a file loses a tie on time to one with a higher
// serial.
int ReadSaveSerial(int slot, int isAuto, uint32_t* serial) {
  uint8_t head[25];
  if (serial) *serial = 0;
  if (!ReadSlotHead(slot, isAuto, head)) return 0;
  if (serial) *serial = RecordReader{head}.U32();
  return 1;
}

int ReadAutoSaveHeader(int slot, int32_t* pcOffset, char name[17]) {
  uint8_t head[25];
  if (!ReadSlotHead(slot, 1, head)) return 0;
  // The 17 bytes are copied as stored with no zero added, so a caller that wants a string needs a
  // larger, zeroed buffer.
  if (name) std::memcpy(name, head + 4, kSlotScriptNameBytes);
  if (pcOffset) *pcOffset = RecordReader{head + 21}.I32();
  return 1;
}

// With neither flag the search covers 1 to 105, quick slots included; isAuto overrides quick.
// Gives -1 when nothing is found.
int FindNewestSave(int quick, int isAuto) {
  int first = 1, last = kQuickLast;
  if (isAuto)
    last = kAutoSlots;
  else if (quick)
    first = kQuickFirst;
  int best = -1;
  int64_t bestTime = 0;
  uint32_t bestSerial = 0;
  const platform::FolderNames names = SaveFolderNames();
  for (int slot = first; slot <= last; ++slot) {
    int64_t t = 0;
    const std::string name = SaveSlotName(slot, isAuto);
    if (!names.Has(name) || !platform::FileModificationTime(InFolder(name.c_str()), &t)) continue;
    uint32_t serial = 0;
    ReadSaveSerial(slot, isAuto, &serial);
    // The serial only breaks ties: of two files with the same time and serials 10 and 12, the
    // second wins. If both are equal, the lower slot stays.
    if (best < 0 || t > bestTime || (t == bestTime && serial > bestSerial)) {
      best = slot, bestTime = t, bestSerial = serial;
    }
  }
  return best;
}

int GetNewestQuickSaveSlot() {
  const int newest = FindNewestSave(1, 0);
  return newest > 0 ? newest : 0;
}

// The quick slots form a ring: after 103 comes 104, and after 105, or when there is none yet (-1),
// comes 101.
int GetNextQuickSaveSlot() {
  const int newest = FindNewestSave(1, 0);
  return newest < kQuickFirst || newest >= kQuickLast ? kQuickFirst : newest + 1;
}

// Leaves g_nextSaveThumbnailValid alone, which is why SaveGame tests the pointer as well as the
// flag.
void FreeNextSaveThumbnail() {
  std::free(g_nextSaveThumbnail);
  g_nextSaveThumbnail = nullptr;
}

// ---- Writing a slot.

int SaveGame(int slot, int isAuto) {
  // Written first, whatever becomes of the slot: its result is ignored, and it happens even when
  // the slot number is out of range.
  WriteSystemSave();
  const std::string path = SaveSlotPath(slot, isAuto);
  if (path.empty()) return 0;
  std::vector<uint8_t> packed;
  // The thumbnail is packed in memory first, so the header is written once with its size.
  const bool thumbnail = g_nextSaveThumbnailValid && g_nextSaveThumbnail &&
                         PackLzss(g_nextSaveThumbnail, kThumbnailBytes, packed) && !packed.empty();
  // Without a usable thumbnail the game is still saved; the file is then the body alone.
  const size_t head = thumbnail ? kThumbnailHeaderSize + packed.size() : 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(head + kSlotBodySize);
  } catch (...) {
    return 0;
  }
  if (thumbnail) {
    WriteThumbnailHeader(uint32_t(packed.size()), bytes.data());
    std::memcpy(bytes.data() + kThumbnailHeaderSize, packed.data(), packed.size());
  }
  // Manual slots are written from the paused save/load screen: the clocks count to the pause.
  const bool manual = !isAuto && slot <= kManualLast;
  // If the clock was paused at 60,000 and the player saves at 75,000, clockNow is 60,000, so the
  // 15 seconds spent on the screen are not counted. Quick and auto saves use the present time.
  const uint32_t clockNow = manual && g_gameClockPaused ? g_gameClockPauseStart : platform::NowMs();
  LipSyncSuspension lipSync;
  SuspendLipSyncTracks(&lipSync);
  EncodeSlotBody(bytes.data() + head, platform::NowMs(), clockNow);
  // Resumed right after encoding, ahead of the early return for a failed write, so that return
  // cannot leave the tracks suspended.
  ResumeLipSyncTracks(&lipSync);
  if (!platform::WriteFileAtomically(path, bytes.data(), bytes.size())) {
    SayNotWritten("the save", path);
    return 0;
  }
  // Has to come before the flags are set below, so that they describe the current folder; for a
  // new folder it resets and searches again.
  RefreshSaveFlags();
  if (!isAuto && slot >= kQuickFirst) {
    g_saveFlags.quickSaveExists = 1;
    if (g_choices.active || g_messageState.waitClick) g_saveFlags.quickSaveLit = 1;
  }
  g_saveFlags.saveExists = 1;
  return 1;
}

// Repaints the scene for the capture, takes the picture, and repaints it for the player before
// saving. If the capture fails, a thumbnail kept from before stays in place and may be used.
// Either way it serves one save only: it is invalidated and freed whether or not the save
// succeeded.
int SaveWithThumbnail(int slot, int isAuto) {
  RedrawMessageText(1);
  RepaintScene(1, 1);
  uint8_t* thumbnail = nullptr;
  if (CaptureScreenThumbnail(&thumbnail)) {
    FreeNextSaveThumbnail();
    g_nextSaveThumbnail = thumbnail;
    g_nextSaveThumbnailValid = 1;
  }
  RepaintScene(0, 1);
  RedrawMessageText(1);
  const int saved = SaveGame(slot, isAuto);
  g_nextSaveThumbnailValid = 0;
  FreeNextSaveThumbnail();
  return saved;
}

// Meant to be called again and again: while a message is still appearing, a choice window is
// fading or a transition runs, it returns with the request still set and a later call tries again.
void ProcessAutoSaveRequest() {
  if (!g_autoSaveRequested) return;
  const MessageState& m = g_messageState;
  if (m.waitClick && !m.fullyShown) return;
  if (g_choices.active && IsChoiceWindowFading()) {
    g_autoSaveHeld = 1;
    return;
  }
  // The first call after a choice window's fade is passed over too, so the save comes at least one
  // call later.
  if (g_autoSaveHeld) {
    g_autoSaveHeld = 0;
    return;
  }
  if (IsTransitionActive()) return;
  const int newest = FindNewestSave(0, 1);
  int slot = 1;
  if (newest > 0) {
    char name[kScriptNameSize] = {};
    int32_t offset = -1;
    // If the newest auto save already stands at this place in this script, nothing is written.
    // Repeated requests at one spot would otherwise push the older auto saves out of the ring.
    // Names are compared without regard to case over the stored bytes.
    if (ReadAutoSaveHeader(newest, &offset, name) &&
        strncasecmp(name, g_scriptVm.name, kSlotScriptNameBytes) == 0 &&
        uint32_t(offset) == GetScriptPcOffset()) {
      g_autoSaveRequested = 0;
      return;
    }
    // The auto slots are used in turn: 3 is followed by 4, and 5 by 5 % 5 + 1 = 1.
    slot = newest % kAutoSlots + 1;
  }
  SaveWithThumbnail(slot, 1);
  g_autoSaveRequested = 0;
}

// ---- Reading a slot file.

int CheckSlotFile(const uint8_t* data, size_t size) {
  size_t body = 0;
  if (!LocateSlotBody(data, size, &body, nullptr)) return 0;
  // Decodes into a temporary image that is then thrown away. These are the checks LoadGame makes
  // before it turns to the script.
  std::unique_ptr<SlotImage> image(new (std::nothrow) SlotImage);
  return image && DecodeSlotBody(data + body, image.get()) ? 1 : 0;
}

int ReadSlotFileThumbnail(const uint8_t* data, size_t size, uint8_t* out) {
  size_t body = 0;
  uint32_t packed = 0;
  // packed is 0 for a slot saved without a thumbnail, which therefore gives 0 just as a damaged
  // file does.
  if (!out || !LocateSlotBody(data, size, &body, &packed) || packed == 0) return 0;
  return DecodeLzss(data + kThumbnailHeaderSize, packed, out, kThumbnailBytes) == kThumbnailBytes ? 1 : 0;
}

int ReadSaveSlotThumbnail(int slot, int isAuto, uint8_t* out) {
  std::vector<uint8_t> bytes;
  const std::string path = SaveSlotPath(slot, isAuto);
  return !path.empty() && ReadSlotFile(path, bytes) && ReadSlotFileThumbnail(bytes.data(), bytes.size(), out)
             ? 1
             : 0;
}

// The summary is zeroed first and marked valid last, so after a failure it reads as invalid. An
// active choice takes precedence over a message; a save with neither is still valid, with empty
// texts.
int SummariseSlotFile(const uint8_t* data, size_t size, SaveSlotSummary* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  size_t body = 0;
  if (!LocateSlotBody(data, size, &body, nullptr)) return 0;
  std::unique_ptr<SlotImage> image(new (std::nothrow) SlotImage);
  if (!image || !DecodeSlotBody(data + body, image.get())) return 0;
  const ChoiceTable& c = image->choices;
  const MessageState& m = image->message;
  if (c.active) {
    out->isChoice = 1;
    out->choiceCount = int32_t(c.count);
    // choiceCount keeps the full number while at most five entries are copied: a count of 7 comes
    // with five texts, so a reader must bound its own loop.
    for (uint32_t i = 0; i < c.count && i < 5; ++i) {
      out->choiceEnabled[i] = c.entries[i].enabled ? 1 : 0;
      CopyText(out->choiceText[i], sizeof out->choiceText[i], c.entries[i].text, sizeof c.entries[i].text);
    }
  } else if (m.waiting) {
    out->hasSpeaker = m.hasName ? 1 : 0;
    if (m.hasName) CopyText(out->speaker, sizeof out->speaker, m.speakerName, sizeof m.speakerName);
    CopyText(out->text, sizeof out->text, m.text, sizeof m.text);
  }
  out->valid = 1;
  return 1;
}

int ReadSaveSlotSummary(int slot, int isAuto, SaveSlotSummary* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  std::vector<uint8_t> bytes;
  const std::string path = SaveSlotPath(slot, isAuto);
  if (path.empty() || !ReadSlotFile(path, bytes)) return 0;
  return SummariseSlotFile(bytes.data(), bytes.size(), out);
}

// Set to 1 by LoadGame as it gives up the old scene, and back to 0 when the new one stands.
int g_loadTornDown;

int LoadGameTornDown() { return g_loadTornDown; }

bool ReadSlotFile(const std::string& path, std::vector<uint8_t>& out) {
  return ReadWholeFile(path, kLargestSlotFile, out);
}

void ClearQuickSaveLit() { g_saveFlags.quickSaveLit = 0; }

// ---- Why a load gave 0.

namespace {

std::string g_loadFailure;

std::string SlotSizeProblem(size_t size) {
  const std::string bytes = std::to_string(size) + " bytes";
  if (size < kSlotBodySize)
    return bytes + ", shorter than any save (at least " + std::to_string(kSlotBodySize) +
           "): cut short or damaged";
  return bytes + ", not the size of a save of this version (" + std::to_string(kSlotBodySize) +
         ", after a thumbnail when it has one): damaged or from another version";
}

// A file the load could not read: missing, not a file, of no save's size or refused by the system.
std::string UnreadableProblem(const std::string& path) {
  // Runs after the read has already failed, so it looks at the disk again and names the first
  // cause it finds. The last answer is for a file that opens but could not be read whole.
  const std::string disk = platform::ResolvePath(path);
  if (disk.empty()) return "no such file";
  std::error_code error;
  if (std::filesystem::is_directory(disk, error)) return "a folder, not a save file";
  const uintmax_t size = std::filesystem::file_size(disk, error);
  if (!error && size > kLargestSlotFile) return SlotSizeProblem(size_t(size));
  FILE* f = platform::OpenFile(path, "rb");
  if (!f) return std::string("cannot be opened (") + std::strerror(errno) + ")";
  std::fclose(f);
  return "cannot be read";
}

}  // namespace

void ForgetLoadGameFailure() { g_loadFailure.clear(); }

// Always gives 0, so LoadGame can return its result directly. A slot out of range is handled
// first, as it has no path to describe. size matters only for WrongSize, and scriptName only for
// the two script problems.
int FailLoadGame(int slot, int isAuto, SlotLoadProblem problem, size_t size, const char* scriptName) {
  const std::string path = SaveSlotPath(slot, isAuto);
  if (path.empty()) {
    g_loadFailure = std::string(isAuto ? "auto slot " : "slot ") + std::to_string(slot) +
                    ": no such slot (saves are 1 to 105, auto saves 1 to 5)";
    return 0;
  }
  // The saved name may fill all its bytes without a closing zero, so its length is bounded before
  // the conversion to UTF-8.
  const std::string script =
      scriptName ? platform::Cp932ToUtf8(std::string(scriptName, strnlen(scriptName, kSlotScriptNameBytes)))
                 : std::string();
  std::string why;
  switch (problem) {
    case SlotLoadProblem::Unreadable:
      why = UnreadableProblem(path);
      break;
    case SlotLoadProblem::WrongSize:
      why = SlotSizeProblem(size);
      break;
    case SlotLoadProblem::NoMemory:
      why = "not enough memory to read it";
      break;
    case SlotLoadProblem::Damaged:
      why = "damaged: the game state it holds fails its checks";
      break;
    case SlotLoadProblem::ScriptMissing:
      why = "its script " + script + ".zun is missing or damaged";
      break;
    case SlotLoadProblem::PlaceOutsideScript:
      why = "its place lies outside its script " + script + ".zun: damaged or from another version";
      break;
  }
  g_loadFailure = platform::Cp932ToUtf8(path) + ": " + why;
  return 0;
}

// Empty after a load that succeeded, because LoadGame forgets the old reason before it starts.
std::string DescribeLoadGameFailure() { return g_loadFailure; }
