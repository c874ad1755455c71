/*
 * Keeps the ring of recorded messages and answered choices and the per-scene read bitmaps, and
 * turns the ring into slot bytes and back. The entry at nextIndex is always the one under
 * construction: voice operations fill its voice fields first, then a commit adds text and
 * attributes and steps the ring on. An append instead goes back to the last committed message,
 * replaces its text and takes over the voice waiting in the entry under construction. Saving and
 * loading share one field list, and a loaded ring replaces the caller's only after each entry has
 * passed its range checks.
 */
#include "text/backlog.h"

#include <algorithm>
#include <cstring>

#include "display/transition.h"
#include "platform/zero_pages.h"
#include "resources/record_io.h"
#include "scene/layer_motion.h"
#include "screens/backlog_screen.h"
#include "screens/input_commands.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "text/choice_window.h"
#include "text/novel_page.h"

Backlog g_backlog;
ReadFlags g_readFlags;
int32_t g_readMessageCounts[kReadFlagScenes];
int32_t g_seenChoiceCounts[kReadFlagScenes];

namespace {

// Bytes of text (at most limit, never ending inside a double-byte character) that fit a field.
size_t FittingBytes(const char* text, size_t limit) {
  // Steps by whole characters and stops before the one that would pass the limit. With a limit of
  // 19 and ten two-byte characters, n reaches 18 and the next character would make 20, so the
  // result is 18.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  while (p[n] != 0) {
    size_t remaining = std::strlen(reinterpret_cast<const char*>(p + n));
    size_t len = size_t(CharacterLength(p + n, remaining));
    if (n + len > limit) break;
    n += len;
  }
  return n;
}

// A zero-terminated copy into a field of fieldBytes, cut at a character boundary. Returns the bytes copied.
size_t CopyCut(char* field, size_t fieldBytes, const char* text) {
  // Clearing the whole field first supplies the terminator, since at most fieldBytes - 1 bytes are
  // copied, and leaves no remains of a longer earlier string. A null text gives an empty field.
  std::memset(field, 0, fieldBytes);
  if (!text) return 0;
  size_t n = FittingBytes(text, fieldBytes - 1);
  std::memcpy(field, text, n);
  return n;
}

// The slot is reused once the ring has wrapped, so its fields keep the values of the entry that
// was there before until an operation overwrites them.
BacklogEntry& Building() { return g_backlog.entries[g_backlog.nextIndex % kBacklogEntries]; }

void AdvanceRing() {
  // Index 255 is followed by 0. The count stops at 256, and from then on each step gives up the
  // oldest entry.
  g_backlog.nextIndex = (g_backlog.nextIndex + 1) % kBacklogEntries;
  if (g_backlog.count < kBacklogEntries) g_backlog.count++;
}

// The text of the current message with everything that goes with it, as a commit or an append
// records it. The text stops where the per-byte colour and layout data of the entry end, so
// that every recorded byte has its attributes.
void TakeMessageText(BacklogEntry& e) {
  MessageState& m = g_messageState;
  std::memset(e.text, 0, sizeof e.text);
  // At most 176 bytes are taken, so the n + 1 attributes copied below, which include the
  // terminator's, fit the 177 elements of the entry's arrays.
  size_t n = FittingBytes(m.text, kBacklogByteData - 1);
  std::memcpy(e.text, m.text, n);
  std::memset(e.byteColour, 0, sizeof e.byteColour);
  std::memset(e.byteLayout, 0, sizeof e.byteLayout);
  std::memcpy(e.byteColour, m.byteColour, n + 1);
  std::memcpy(e.byteLayout, m.byteLayout, (n + 1) * sizeof(uint32_t));
  // Counts the cut text, not the message's own, so the line count agrees with what is stored. The
  // call also rewrites the line lengths in the message state, which is why m is not const.
  e.lineCount = CountMessageLines(e.text, m.lineBytes);
  // Ruby whose base lies beyond the cut has nothing to sit on.
  std::memset(&e.ruby, 0, sizeof e.ruby);
  // Kept items are packed without gaps, because the entry's own count is the write index. With n =
  // 176, a base at 174 of 4 bytes ends at 178 and is dropped, while one of 2 bytes ends at 176 and
  // stays.
  for (uint32_t k = 0; k < m.ruby.count && k < uint32_t(kRubyEntries); ++k) {
    const RubyEntry& r = m.ruby.entries[k];
    if (r.basePos < 0 || r.baseBytes < 0 || size_t(r.basePos) + size_t(r.baseBytes) > n) continue;
    e.ruby.entries[e.ruby.count] = r;
    e.ruby.entries[e.ruby.count].ruby[kRubyTextBytes - 1] = 0;
    e.ruby.count++;
  }
  std::memcpy(e.lineAlign, m.lineAlign, sizeof e.lineAlign);
  std::memcpy(e.byteLink, m.byteLink, sizeof e.byteLink);
}

void CommitMessage() {
  // The slot must be completely filled before AdvanceRing, after which Building() names a
  // different entry. Voice fields are left as they are, because the voice operations set them
  // earlier in this same slot.
  BacklogEntry& e = Building();
  const MessageState& m = g_messageState;
  e.endsPage = m.lineSteps ? 1 : 0;
  e.altFont = m.altFont ? 1 : 0;
  e.isChoice = 0;
  e.hasName = m.hasName ? 1 : 0;
  if (m.hasName) {
    e.nameColour = m.nameColour;
    // Written only when there is a name, so the field may hold an older speaker otherwise and
    // hasName has to be checked before it is used.
    CopyCut(e.speakerName, sizeof e.speakerName, m.speakerName);
  }
  // An append keeps the size and colour its entry was committed with.
  e.fontPercent = m.fontPercent;
  e.textColour = m.textColour;
  TakeMessageText(e);
  e.appendCount = 0;
  // Stores how many lines the novel page had in use at the moment of the commit, not a value
  // derived from this entry.
  e.pageLinesBefore = g_novelPage.linesUsed;
  AdvanceRing();
}

void CommitChoices(int chosenRow) {
  BacklogEntry& e = Building();
  e.isChoice = 1;
  e.chosenRow = chosenRow;
  // The clamp keeps the loop inside the five text rows and five enabled flags of an entry.
  const int rows = int(std::min<uint32_t>(g_choices.count, kBacklogChoiceRows));
  e.choiceCount = e.lineCount = rows;
  std::memset(e.text, 0, sizeof e.text);
  std::memset(e.choiceEnabled, 0, sizeof e.choiceEnabled);
  for (int i = 0; i < rows; ++i) {
    e.choiceEnabled[i] = g_choices.entries[i].enabled ? 1 : 0;
    // The extra byte guarantees a terminator even when the source text fills all its bytes.
    // CopyCut then shortens it to 58 bytes plus the zero. The rows start at offsets 0, 59, 118,
    // 177 and 236 of the text field.
    char row[kMessageBytes + 1];
    std::memcpy(row, g_choices.entries[i].text, kMessageBytes);
    row[kMessageBytes] = 0;
    CopyCut(e.text + i * kBacklogChoiceTextBytes, kBacklogChoiceTextBytes, row);
  }
  AdvanceRing();
  // The ring has already moved, so this resets the append count of the next slot, not of the
  // choice just stored.
  Building().appendCount = 0;
}

// Extends the last committed message. A single choice entry on top of it is stepped over, which
// needs at least two entries in the ring. An entry that already has two parts is left alone.
void AppendText(int withVoice) {
  if (g_backlog.count == 0) return;
  // Adding 255 steps back by one without an unsigned value going below zero: nextIndex 0 gives
  // 255.
  uint32_t index = (g_backlog.nextIndex + kBacklogEntries - 1) % kBacklogEntries;
  if (g_backlog.entries[index].isChoice) {
    if (g_backlog.count < 2) return;
    index = (index + kBacklogEntries - 1) % kBacklogEntries;
  }
  BacklogEntry& p = g_backlog.entries[index];
  if (p.appendCount < 0 || p.appendCount >= kBacklogMaxAppends) return;
  // The stored text is replaced by the whole current message, not extended by the new piece. The
  // part only notes the line where the addition starts.
  TakeMessageText(p);
  AppendedPart& part = p.parts[p.appendCount];
  std::memset(&part, 0, sizeof part);
  part.startLine = g_messageState.drawnLine;
  BacklogEntry& e = Building();
  // The voice operations ran before this append and wrote to the slot under construction, so their
  // data is moved from there into the part.
  if (withVoice == 1) {
    part.hasVoice = 1;
    part.voicePan = e.voicePan;
    part.voiceReverb = e.voiceReverb;
    std::memcpy(part.voiceName, e.voiceName, sizeof part.voiceName);
    part.voiceName[sizeof part.voiceName - 1] = 0;
    part.hasVoice2 = e.hasVoice2;
    part.voicePan2 = e.voicePan2;
    part.voiceReverb2 = e.voiceReverb2;
    std::memcpy(part.voiceName2, e.voiceName2, sizeof part.voiceName2);
    part.voiceName2[sizeof part.voiceName2 - 1] = 0;
    part.voiceGroup2 = e.voiceGroup2;
    e.hasVoice = 0;  // the voice now belongs to the message it was appended to
  }
  p.appendCount++;
}

}  // namespace

// The arguments change meaning with the operation. For voices a, b and c are group, pan and
// reverb; for a choice commit a is the chosen row; for an append a is 1 when the waiting voice
// goes with it. Unknown operations do nothing.
void RecordBacklogEntry(int operation, const char* name, int a, int b, int c) {
  BacklogEntry& e = Building();
  switch (operation) {
    case BacklogPrimaryVoice:
      // A primary voice wipes the second one, so a second voice has to be recorded after the
      // primary it accompanies.
      e.hasVoice2 = e.voicePan2 = e.voiceReverb2 = e.voiceGroup2 = 0;
      std::memset(e.voiceName2, 0, sizeof e.voiceName2);
      e.hasVoice = 1;
      e.voiceGroup = a != 0;
      e.voicePan = b;
      e.voiceReverb = c;
      CopyCut(e.voiceName, sizeof e.voiceName, name);
      break;
    case BacklogSecondVoice:
      e.hasVoice2 = 1;
      e.voiceGroup2 = a != 0;
      e.voicePan2 = b;
      e.voiceReverb2 = c;
      CopyCut(e.voiceName2, sizeof e.voiceName2, name);
      break;
    case BacklogCommitMessage:
      CommitMessage();
      break;
    case BacklogCommitChoices:
      CommitChoices(a);
      break;
    case BacklogAppendText:
      AppendText(a);
      break;
    default:
      break;
  }
}

int CountMessageLines(const char* text, int32_t* lineBytes) {
  // Zeroed up front so that lines the text does not reach read as 0 bytes.
  if (lineBytes) lineBytes[0] = lineBytes[1] = lineBytes[2] = 0;
  if (!text) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const size_t total = std::strlen(text);
  int lines = 0;
  size_t pos = 0;
  auto emit = [&](size_t bytes) {
    if (lineBytes && lines < kBacklogWindowLines) lineBytes[lines] = int32_t(bytes);
    lines++;
  };
  for (;;) {
    // One segment up to the next line-break pair, cut into lines of at most 56 bytes.
    size_t end = pos;
    // Walking by characters keeps a backslash value in the second byte of a double-byte character
    // from being taken for the start of a break.
    while (end < total && !(p[end] == '\\' && end + 1 < total && p[end + 1] == 'n')) {
      end += size_t(CharacterLength(p + end, total - end));
    }
    if (end > total) end = total;
    size_t start = pos;
    // The body runs at least once, so an empty segment still counts as a line. Empty text gives
    // one line of 0 bytes, and text ending in a break pair has an empty last line.
    do {
      size_t n = start;
      while (n < end) {
        size_t len = size_t(CharacterLength(p + n, end - n));
        // Sixty single-byte characters give lines of 56 and 4 bytes. A two-byte character that
        // would straddle byte 56 moves to the next line whole.
        if (n + len - start > size_t(kBacklogLineBytes)) break;
        n += len;
      }
      if (n == start && n < end) n += size_t(CharacterLength(p + n, end - n));  // never stall
      emit(n - start);
      start = n;
    } while (start < end);
    if (end >= total) break;
    pos = end + 2;
  }
  // Only the returned count is limited here; emit has already kept the stored lengths to the first
  // three lines.
  if (!g_messageState.codesOnly && lines > kBacklogWindowLines) lines = kBacklogWindowLines;
  return lines;
}

void OpenBacklog() {
  if (g_backlog.count > 0 && !g_backlog.screenOpen) LoadBacklogScreen();
}

BacklogEntry* NewestBacklogEntry() {
  if (g_backlog.count == 0) return nullptr;
  return &g_backlog.entries[(g_backlog.nextIndex + kBacklogEntries - 1) % kBacklogEntries];
}

int IsNewestEntryPageEnd() {
  const BacklogEntry* e = NewestBacklogEntry();
  return e && e->endsPage ? 1 : 0;
}

void MarkMessageRead(int id, int isChoice) {
  const uint32_t scene = g_messageState.sceneNumber;
  // The scene is the one current in the message state, not an argument. Ids outside 0..7999 would
  // land in another scene's page, so they are ignored.
  if (scene >= uint32_t(kReadFlagScenes) || id < 0 || id >= kReadFlagIds) return;
  // Scene 2, id 13 uses byte 2 * 1000 + 1 = 2001 and bit 5, mask 0x20.
  uint8_t& byte = g_readFlags.bits[scene * kReadFlagPageBytes + uint32_t(id) / 8];
  const uint8_t bit = uint8_t(1u << (id & 7));
  // Leaving early for a bit already set makes the counters count distinct ids. Messages and
  // choices share one id space per scene, so an id is counted under the kind that marked it first.
  if (byte & bit) return;
  byte |= bit;
  if (isChoice)
    g_seenChoiceCounts[scene]++;
  else
    g_readMessageCounts[scene]++;
}

int IsMessageRead(int id, int force) {
  const uint32_t scene = g_messageState.sceneNumber;
  if (scene >= uint32_t(kReadFlagScenes) || id < 0 || id >= kReadFlagIds) return 0;
  // In replay mode everything reads as unread unless the caller forces a look at the real bit.
  if (!force && SystemVar(SystemVariable::ReplayMode) != 0) return 0;
  return (g_readFlags.bits[scene * kReadFlagPageBytes + uint32_t(id) / 8] >> (id & 7)) & 1;
}

int TestAndClearSkipMode() {
  // A held skip key ends skip mode before the test below, and the flag is used up by this call.
  // The result therefore describes the state after the clear.
  if (g_skipKeyHeld) g_messageState.skipMode = 0;
  g_skipKeyHeld = 0;
  return (IsSkipping() || g_autoMode.on) ? 1 : 0;
}

// Zeroing also resets screenOpen and the entry under construction, including any voice already
// recorded for it.
void ClearBacklog() { platform::ZeroBytes(&g_backlog, sizeof g_backlog); }

int GetBacklogVoiceGroup() { return Building().voiceGroup; }

// ---- Slot-file form.

namespace {

// The field order of an entry, shared by the writer and the reader. Io has I32/U32/U16/Bytes and a
// Pad(n) for the two alignment bytes.
template <typename E, typename Io>
void EntryFields(E& e, Io& io) {
  // This order is the file format: moving, adding or removing a field shifts everything after it
  // and makes existing slots unreadable. E is const when writing and mutable when reading.
  io.I32(e.lineCount);
  io.I32(e.pageLinesBefore);
  io.I32(e.hasName);
  io.I32(e.hasVoice);
  io.I32(e.voicePan);
  io.I32(e.voiceReverb);
  io.Bytes(e.voiceName, sizeof e.voiceName);
  io.I32(e.isChoice);
  io.I32(e.voiceGroup);
  io.I32(e.hasVoice2);
  io.I32(e.voicePan2);
  io.I32(e.voiceReverb2);
  io.Bytes(e.voiceName2, sizeof e.voiceName2);
  io.I32(e.voiceGroup2);
  io.I32(e.endsPage);
  io.I32(e.altFont);
  io.I32(e.choiceCount);
  io.I32(e.chosenRow);
  for (auto& v : e.choiceEnabled) io.I32(v);
  io.I32(e.fontPercent);
  io.I32(e.nameColour);
  io.I32(e.textColour);
  io.I32(e.appendCount);
  // Both parts are stored whatever appendCount says, which keeps the entry size fixed.
  for (auto& part : e.parts) {
    io.I32(part.startLine);
    io.I32(part.hasVoice);
    io.I32(part.voicePan);
    io.I32(part.voiceReverb);
    io.Bytes(part.voiceName, sizeof part.voiceName);
    io.I32(part.hasVoice2);
    io.I32(part.voicePan2);
    io.I32(part.voiceReverb2);
    io.Bytes(part.voiceName2, sizeof part.voiceName2);
    io.I32(part.voiceGroup2);
  }
  for (auto& v : e.lineAlign) io.I32(v);
  io.Bytes(e.byteColour, sizeof e.byteColour);
  io.Bytes(e.speakerName, sizeof e.speakerName);
  for (auto& v : e.byteLink) io.U16(v);
  // The 177 colour bytes and 57 name bytes make 234, two past a multiple of four; these two bytes
  // bring the layout words back into alignment.
  io.Pad(2);
  for (auto& v : e.byteLayout) io.U32(v);
  io.U32(e.ruby.count);
  for (auto& r : e.ruby.entries) {
    io.I32(r.basePos);
    io.I32(r.rubyChars);
    io.I32(r.baseBytes);
    io.Bytes(r.ruby, sizeof r.ruby);
  }
  io.Bytes(e.text, sizeof e.text);
}

// Takes values where the reader takes references, so that the same calls in EntryFields work in
// both directions.
struct EntryWriter {
  RecordWriter w;
  void I32(int32_t v) { w.I32(v); }
  void U32(uint32_t v) { w.U32(v); }
  void U16(uint16_t v) { w.U16(v); }
  void Bytes(const void* s, size_t n) { w.Bytes(s, n); }
  void Pad(size_t n) { w.Zeros(n); }
};

struct EntryReader {
  RecordReader r;
  void I32(int32_t& v) { v = r.I32(); }
  void U32(uint32_t& v) { v = r.U32(); }
  void U16(uint16_t& v) { v = r.U16(); }
  void Bytes(void* d, size_t n) { r.Bytes(d, n); }
  void Pad(size_t n) { r.Skip(n); }
};

template <size_t N>
bool Terminated(const char (&s)[N]) {
  return std::memchr(s, 0, N) != nullptr;
}

// Runs on all 256 slots, including those never written, so each check has to accept an entry that
// is entirely zero.
bool EntryUsable(const BacklogEntry& e) {
  if (!Terminated(e.voiceName) || !Terminated(e.voiceName2) || !Terminated(e.speakerName)) return false;
  for (const AppendedPart& part : e.parts)
    if (!Terminated(part.voiceName) || !Terminated(part.voiceName2)) return false;
  if (e.appendCount < 0 || e.appendCount > kBacklogMaxAppends) return false;
  if (e.choiceCount < 0 || e.choiceCount > kBacklogChoiceRows) return false;
  if (e.isChoice) {
    // Each of the five 59-byte rows needs its own terminator, even beyond choiceCount; one zero
    // somewhere in the field would not stop a row from running into the next.
    for (int i = 0; i < kBacklogChoiceRows; ++i)
      if (!std::memchr(e.text + i * kBacklogChoiceTextBytes, 0, kBacklogChoiceTextBytes)) return false;
  } else if (!Terminated(e.text)) {
    return false;
  }
  if (e.ruby.count > uint32_t(kRubyEntries)) return false;
  for (uint32_t k = 0; k < e.ruby.count; ++k) {
    const RubyEntry& r = e.ruby.entries[k];
    if (!Terminated(r.ruby) || r.basePos < 0 || r.basePos >= kBacklogTextBytes || r.baseBytes < 0 ||
        r.baseBytes > kBacklogTextBytes || r.rubyChars < 0 || r.rubyChars > kRubyMaxBytes)
      return false;
  }
  for (int32_t a : e.lineAlign)
    if (a < 0 || a > 2) return false;
  if (e.nameColour < 0 || e.nameColour > 15 || e.textColour < 0 || e.textColour > 15) return false;
  // The novel page places lines by these: out of range they would overflow its sums. (An entry
  // never written has all of them 0.)
  if (e.fontPercent < 0 || e.fontPercent > kMaxFontPercent || e.lineCount < 0 ||
      e.lineCount > kMessageBytes || e.pageLinesBefore < 0 || e.pageLinesBefore > kMessageBytes)
    return false;
  for (uint8_t c : e.byteColour)
    if (c > 15) return false;
  for (uint16_t link : e.byteLink)
    if (link >= kKeywordCount && link != kNoLink) return false;
  return true;
}

}  // namespace

void WriteBacklog(const Backlog& backlog, uint8_t* out) {
  RecordWriter w{out};
  w.U32(backlog.screenOpen);
  w.U32(backlog.count);
  w.U32(backlog.nextIndex);
  for (const BacklogEntry& e : backlog.entries) {
    // The adapter holds a copy of the cursor, so the advanced position must be copied back or each
    // entry would overwrite the first.
    EntryWriter ew{w};
    EntryFields(e, ew);
    w = ew.w;
  }
}

int ReadBacklog(const uint8_t* in, size_t size, Backlog* backlog) {
  // The record has a fixed size, so this single check covers all the reads that follow.
  if (!in || !backlog || size < kBacklogFileSize) return 0;
  // Decoding goes into this buffer first, so a failure halfway leaves the caller's backlog
  // untouched. Being static, it is shared by all calls, which must not overlap.
  static Backlog b;  // 1.1 MB: kept off the stack
  std::memset(&b, 0, sizeof b);
  RecordReader r{in};
  b.screenOpen = r.U32();
  b.count = r.U32();
  b.nextIndex = r.U32();
  // A count of 256 is a full ring, but an index of 256 would be outside the array.
  if (b.count > uint32_t(kBacklogEntries) || b.nextIndex >= uint32_t(kBacklogEntries)) return 0;
  for (BacklogEntry& e : b.entries) {
    EntryReader er{r};
    EntryFields(e, er);
    r = er.r;
    if (!EntryUsable(e)) return 0;
  }
  *backlog = b;
  return 1;
}
