// The script's music record and the name of the last voice line, both written by the sound
// instructions; the music record is saved with every slot and read back to restart or re-level the
// current piece.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kBgmNameBytes = 260;
constexpr int kLastVoiceNameBytes = 20;

struct BgmState {
  int32_t playing;  // a piece is current (also when muted music only remembered it)
  int32_t loops;
  int32_t balance;           // 0..10: tenths of the music volume for the main stream, the rest for ".sub"
  char name[kBgmNameBytes];  // member of "bgm.arc", with ".ogg"
};
// Stored as 272 bytes: four-byte fields, no padding.
static_assert(sizeof(BgmState) == 272, "BgmState is stored as a 272-byte block");
constexpr size_t kBgmStateFileSize = 272;
void WriteBgmState(const BgmState& state, uint8_t* out);
int ReadBgmState(const uint8_t* in, size_t size, BgmState* out);

extern BgmState g_bgmState;
// The member name of the last voice line started (copied to the clipboard on request).
extern char g_lastVoiceName[kLastVoiceNameBytes];
