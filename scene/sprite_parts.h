// The two lip-sync records through which a voice line drives a mouth track of a character's
// animation: the voice instruction starts the track, the interpreter lets it close once the
// voices have stopped, and a slot save records it stopped.
#pragma once

#include <cstdint>

struct AnimationTrackState;

constexpr int kLipSyncLines = 2;  // 0 the primary voice, 1 the second voice of a message

struct LipSyncRecord {
  int32_t slot;          // animation slot 0..6 whose track is the line's mouth
  int32_t storedPan;     // the voice's pan operand: tenths of the pan range, or 101 for automatic
  int32_t track;         // the mouth track in that slot
  int32_t reserved;      // cleared when a voice starts
  int32_t playing;       // the line's voice started
  int32_t armed;         // the voice started the mouth track of this line
  int32_t followsLayer;  // the automatic pan found the speaker's layer
  int32_t anchorX;       // anchor x of the matching pan record
  int32_t layer;         // the speaker's layer 1..6
};
static_assert(sizeof(LipSyncRecord) == 36, "LipSyncRecord is stored as a 36-byte block");

extern LipSyncRecord g_lipSync[kLipSyncLines];

// Both records zeroed (game start, a return to the title, a load).
void ClearLipSync();

// The mouth track that line drives (its record playing and armed), or null when it drives none or
// its slot or track lies outside the animation slots.
AnimationTrackState* GetLipSyncTrack(int line);

// Once no voice of the current bank sounds, every driven mouth track closes at the end of its pass.
void EndLipSyncOfStoppedVoices();

// While a slot file is written the driven mouth tracks stand stopped; the resume gives each back
// the running flag it had. Resume with the record the suspend filled, once.
struct LipSyncSuspension {
  int32_t held[kLipSyncLines];
  int32_t wasRunning[kLipSyncLines];
};
void SuspendLipSyncTracks(LipSyncSuspension* out);
void ResumeLipSyncTracks(const LipSyncSuspension* suspension);
