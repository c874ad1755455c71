// Lip sync: a voice line's mouth track follows the voice.
#include "scene/sprite_parts.h"

#include <cstring>

#include "devices/sound/sound_channels.h"
#include "scene/scene.h"

// Two voice lines can each drive a mouth track held in g_animSlots. Ending, suspending and
// resuming all reach the track through GetLipSyncTrack, which rereads the record on each call, so
// a line whose record is idle or out of range is passed over.
LipSyncRecord g_lipSync[kLipSyncLines];

void ClearLipSync() { std::memset(g_lipSync, 0, sizeof g_lipSync); }

AnimationTrackState* GetLipSyncTrack(int line) {
  if (line < 0 || line >= kLipSyncLines) return nullptr;
  const LipSyncRecord& lip = g_lipSync[line];
  if (!lip.playing || !lip.armed) return nullptr;
  if (lip.slot < 0 || lip.slot >= kLayerCount || lip.track < 0 || lip.track >= kAnimationTracks)
    return nullptr;
  return &g_animSlots[lip.slot].trackStates[lip.track];
}

void EndLipSyncOfStoppedVoices() {
  if (!GetLipSyncTrack(0) && !GetLipSyncTrack(1)) return;
  if (IsVoicePlaying()) return;
  for (int line = 0; line < kLipSyncLines; ++line)
    if (AnimationTrackState* mouth = GetLipSyncTrack(line)) mouth->stopAtEnd = 1;
}

void SuspendLipSyncTracks(LipSyncSuspension* out) {
  if (!out) return;
  for (int line = 0; line < kLipSyncLines; ++line) {
    AnimationTrackState* mouth = GetLipSyncTrack(line);
    out->held[line] = mouth != nullptr;
    out->wasRunning[line] = mouth ? mouth->running : 0;
    if (mouth) mouth->running = 0;
  }
}

void ResumeLipSyncTracks(const LipSyncSuspension* suspension) {
  if (!suspension) return;
  // Backwards, so that two lines driving the same track leave it as it was before the suspend.
  for (int line = kLipSyncLines - 1; line >= 0; --line) {
    if (!suspension->held[line]) continue;
    if (AnimationTrackState* mouth = GetLipSyncTrack(line)) mouth->running = suspension->wasRunning[line];
  }
}
