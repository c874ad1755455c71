// The voice panning table "pan.dat": which sprite picture belongs to which speaker, and the layer
// position at which that speaker sounds centred. A voice with automatic pan follows its speaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LayerRecord;
struct LipSyncRecord;

constexpr int kVoicePanNoSpeaker = 9999;
constexpr int kAutoVoicePan = 101;  // stored pan of a voice that follows its speaker
constexpr size_t kPanImageNameBytes = 13;
constexpr size_t kPanVoicePrefixBytes = 15;
constexpr size_t kPanRecordFileSize = 32;
static_assert(4 + kPanImageNameBytes + kPanVoicePrefixBytes == kPanRecordFileSize,
              "a pan.dat record is 32 bytes");

struct PanRecord {
  int32_t anchorX;                         // layer x at which the speaker is centred
  char imageName[kPanImageNameBytes];      // NUL-terminated
  char voicePrefix[kPanVoicePrefixBytes];  // NUL-terminated; empty matches every voice
};

struct PanTable {
  int32_t count = 0;
  std::vector<PanRecord> records;
};

// Reads the table; a missing, short or damaged file gives an empty table.
PanTable LoadPanTable(const char* fileName);
// The same from bytes already in memory.
PanTable ParsePanTable(const uint8_t* data, size_t size);

extern PanTable* g_panTable;
// Builds g_panTable from the file (1, or 0 when memory runs out); an unusable file leaves it empty.
int CreatePanTable(const char* fileName);
void DestroyPanTable();

// The first record whose imageName equals name (at most nameBytes bytes), ignoring case.
const PanRecord* FindPanRecord(const PanTable& table, const char* name, size_t nameBytes);

// Pan -1000..1000 of a sprite layer against a speaker's anchor.
int ComputeSpritePan(const LayerRecord& layer, int32_t anchorX);
// The pan of the speaker's layer (1..6) for a voice, kVoicePanNoSpeaker when no visible layer matches;
// anchorX and layer are set only when one does.
int ComputeVoicePan(const char* voiceName, const LayerRecord* layers, int32_t* anchorX, int32_t* layer);
// The pan a sounding voice line gets now, with ConfigIndex::VoicePanOff applied.
int32_t VoiceLinePan(const LipSyncRecord& line, const LayerRecord* layers);
// Re-pans the sounding voices of both lines (after a layer has moved).
void UpdateVoicePan();
