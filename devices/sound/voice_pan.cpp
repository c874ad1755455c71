/*
 * Works out how far left or right a voice sounds from where its speaker's sprite stands. The table
 * loaded by CreatePanTable links a picture name to a voice prefix and an anchor; ComputeVoicePan
 * looks for a visible layer whose record fits the voice and passes its position to
 * ComputeSpritePan. UpdateVoicePan repeats that last step for voices already sounding, using the
 * layer and anchor kept in each line's g_lipSync record, so it needs no table lookup.
 */
#include "devices/sound/voice_pan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/files.h"
#include "resources/record_io.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"

PanTable* g_panTable = nullptr;

namespace {

// Game file names compare like the C library's case-blind compare: ASCII letters only.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool HasTerminator(const char* field, size_t bytes) { return std::memchr(field, 0, bytes) != nullptr; }

}  // namespace

// A count no table of speakers comes near: refused, rather than a block of empty records made for it.
constexpr int32_t kMostPanRecords = 65536;

PanTable ParsePanTable(const uint8_t* data, size_t size) {
  PanTable table;
  if (!data || size < 4) return table;
  const int32_t count = RecordReader{data}.I32();
  if (count < 0 || count > kMostPanRecords) return table;
  // A file shorter than its count keeps the records it holds; the missing ones (and the missing
  // bytes of a cut one) are zero: empty names, which only a picture with an empty name matches.
  std::vector<uint8_t> bytes(size_t(count) * kPanRecordFileSize, 0);
  if (!bytes.empty()) std::memcpy(bytes.data(), data + 4, std::min(bytes.size(), size - 4));
  std::vector<PanRecord> records(static_cast<size_t>(count));
  RecordReader in{bytes.data()};
  for (PanRecord& r : records) {
    r.anchorX = in.I32();
    in.Bytes(r.imageName, sizeof r.imageName);
    in.Bytes(r.voicePrefix, sizeof r.voicePrefix);
    // One unterminated name refuses the whole table: nothing has been moved into the result yet,
    // so it is returned empty.
    if (!HasTerminator(r.imageName, sizeof r.imageName) ||
        !HasTerminator(r.voicePrefix, sizeof r.voicePrefix))
      return table;
  }
  table.count = count;
  table.records = std::move(records);
  return table;
}

PanTable LoadPanTable(const char* fileName) {
  FILE* f = fileName ? platform::OpenFile(fileName, "rb") : nullptr;
  if (!f) return PanTable{};
  std::vector<uint8_t> bytes;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 4 && std::fseek(f, 0, SEEK_SET) == 0) {
    uint8_t head[4];
    if (std::fread(head, 1, 4, f) == 4) {
      const int32_t count = RecordReader{head}.I32();
      // Only as much as the count asks for and the file holds; the parser refuses the rest.
      if (count >= 0 && count <= kMostPanRecords) {
        try {
          // With a count of 3 and a file of 80 bytes this is 4 + min(96, 76) = 80 bytes; the
          // parser then fills the missing 20 bytes of the third record with zeros.
          bytes.resize(4 + std::min<size_t>(size_t(count) * kPanRecordFileSize, size_t(size) - 4));
        } catch (...) {
          bytes.clear();
        }
        if (!bytes.empty()) {
          std::memcpy(bytes.data(), head, 4);
          if (std::fread(bytes.data() + 4, 1, bytes.size() - 4, f) != bytes.size() - 4) bytes.clear();
        }
      }
    }
  }
  std::fclose(f);
  return ParsePanTable(bytes.data(), bytes.size());
}

int CreatePanTable(const char* fileName) {
  // The old table goes first, so when memory runs out g_panTable is null and ComputeVoicePan
  // reports no speaker.
  DestroyPanTable();
  PanTable* table = new (std::nothrow) PanTable;
  if (!table) return 0;
  try {
    *table = LoadPanTable(fileName);
  } catch (...) {
    delete table;
    return 0;
  }
  g_panTable = table;
  return 1;
}

void DestroyPanTable() {
  delete g_panTable;
  g_panTable = nullptr;
}

const PanRecord* FindPanRecord(const PanTable& table, const char* name, size_t nameBytes) {
  if (!name) return nullptr;
  // Both names may fill their fields without a terminator, so the lengths are bounded. Comparing
  // lengths first keeps a name from matching one it merely begins.
  const size_t n = strnlen(name, nameBytes);
  for (const PanRecord& r : table.records) {
    const size_t rn = strnlen(r.imageName, sizeof r.imageName);
    if (rn != n) continue;
    size_t i = 0;
    while (i < n && Fold(r.imageName[i]) == Fold(name[i])) ++i;
    if (i == n) return &r;
  }
  return nullptr;
}

int ComputeSpritePan(const LayerRecord& layer, int32_t anchorX) {
  const int64_t halfWidth = (int64_t(layer.srcRect.right) - layer.srcRect.left) / 2;
  // A picture 256 wide has a half width of 128. With its left edge at 480 and the anchor at 160,
  // the pan is 320 / (128 + 512) × 1000 = 500. The subtraction is done in 64 bits so that extreme
  // positions do not overflow.
  const double pan = double(int64_t(layer.dstRect.left) - anchorX) / double(halfWidth + 512) * 1000.0;
  // A source rectangle that makes the divisor zero gives an infinity (clamped below) or, at the
  // anchor itself, no number: centred.
  if (std::isnan(pan)) return 0;
  if (pan <= -1000.0) return -1000;
  if (pan >= 1000.0) return 1000;
  return int(pan);
}

// The lowest-numbered layer that fits wins. Only the first record of a picture is tried: when its
// prefix does not fit, the search goes on to the next layer, not to another record of the same
// picture.
int ComputeVoicePan(const char* voiceName, const LayerRecord* layers, int32_t* anchorX, int32_t* layer) {
  if (!voiceName || !layers || !g_panTable) return kVoicePanNoSpeaker;
  for (int i = 1; i <= kSpriteCount; ++i) {
    if (!layers[i].visible) continue;
    const PanRecord* r = FindPanRecord(*g_panTable, layers[i].imageName, sizeof layers[i].imageName);
    if (!r) continue;
    const size_t n = strnlen(r->voicePrefix, sizeof r->voicePrefix);
    size_t k = 0;
    while (k < n && voiceName[k] && Fold(voiceName[k]) == Fold(r->voicePrefix[k])) ++k;
    if (k != n) continue;
    if (anchorX) *anchorX = r->anchorX;
    if (layer) *layer = i;
    return ComputeSpritePan(layers[i], r->anchorX);
  }
  return kVoicePanNoSpeaker;
}

int32_t VoiceLinePan(const LipSyncRecord& line, const LayerRecord* layers) {
  if (g_gameConfig[ConfigIndex::VoicePanOff]) return 0;
  if (line.followsLayer) {
    if (!layers || line.layer < 1 || line.layer > kSpriteCount) return 0;
    return ComputeSpritePan(layers[line.layer], line.anchorX);
  }
  // Stored pans are in hundredths and the slots take thousandths, so 50 becomes 500. A voice
  // marked automatic but tied to no layer is centred.
  return line.storedPan == kAutoVoicePan ? 0 : line.storedPan * 10;
}

void UpdateVoicePan() {
  for (int line = 0; line < 2; ++line) {
    // A line has a channel in each of two banks, and both may be sounding at once. They get the
    // same pan, computed once.
    const int c0 = VoiceChannel(g_voiceBank, 0, line), c1 = VoiceChannel(g_voiceBank, 1, line);
    if (c0 < 0 || c1 < 0) continue;
    const int s0 = kVoiceSlotBase + c0, s1 = kVoiceSlotBase + c1;
    const int playing0 = IsSlotPlaying(s0), playing1 = IsSlotPlaying(s1);
    if (!playing0 && !playing1) continue;
    const int32_t pan = VoiceLinePan(g_lipSync[line], g_layers);
    if (playing0) SetSlotPan(s0, pan);
    if (playing1) SetSlotPan(s1, pan);
  }
}
