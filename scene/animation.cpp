// Frame animations: the ".anm" reader, the frame planes of a slot and the stepping of its tracks.
#include "scene/animation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/planes.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "resources/record_io.h"
#include "resources/zok.h"

namespace {

bool IsSlot(int slot) { return slot >= 0 && slot < kLayerCount; }

uint32_t ReadU32(const uint8_t* p) { return LoadLe32(p); }
int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }

// The frame picture "<name>.zok" and the archive it is looked up in: the background lookup for
// slot 0, the sprite lookup for the others. False when the slot's name cannot make one.
bool FramePicture(int slot, char (&file)[32], char (&archive)[32]) {
  const char* name = g_animSlots[slot].name;
  const size_t length = strnlen(name, sizeof g_animSlots[slot].name);
  // A name that fills all 13 bytes came from no file this reader accepted (a damaged save).
  if (length == 0 || length >= sizeof g_animSlots[slot].name) return false;
  std::snprintf(file, sizeof file, "%.*s.zok", int(length), name);
  if (slot == 0) {
    const char* found = FindImageArchive(file);
    std::snprintf(archive, sizeof archive, "%s", found ? found : "");
  } else {
    char found[32] = {};
    FindSpriteArchive(found, file);
    std::snprintf(archive, sizeof archive, "%s", found);
  }
  return true;
}

// The frame count of the slot's picture, 0 when it cannot be found.
int FramePictureCount(int slot, char (&file)[32], char (&archive)[32]) {
  if (!FramePicture(slot, file, archive)) return 0;
  return std::max(0, GetZokFrameCount(archive, file));
}

// The steps of a track that count: before the first frame value -1.
int CountSteps(const AnimationTrack& track) {
  for (int i = 0; i < kAnimationSteps; ++i)
    if (track.frame[i] == -1) return i;
  return kAnimationSteps;
}

}  // namespace

int ReadAnimationFile(const uint8_t* data, size_t size, AnimationSlot* slot) {
  if (!data || !slot || size < kAnmFileSize) return 0;
  if (strnlen(reinterpret_cast<const char*>(data), kAnmNameBytes) >= kAnmNameBytes || data[0] == 0) return 0;
  // Parsed aside first: a refused file leaves the slot as it was.
  static AnimationTrack tracks[kAnimationTracks];
  int counts[kAnimationTracks];
  const uint8_t* p = data + kAnmNameBytes;
  for (int t = 0; t < kAnimationTracks; ++t) {
    AnimationTrack& track = tracks[t];
    track.loop = ReadI32(p);
    p += 4;
    for (int i = 0; i < kAnimationSteps; ++i, p += kAnmStepBytes) {
      track.frame[i] = ReadI32(p);
      track.stepMs[i] = ReadU32(p + 4);
      track.fadePercent[i] = ReadI32(p + 8);
    }
    counts[t] = CountSteps(track);
    // Frame value f is held in plane base + f and described by frameInfo[f]: both hold 100.
    for (int i = 0; i < counts[t]; ++i)
      if (track.frame[i] < 0 || track.frame[i] >= kAnimationFrames) return 0;
  }
  std::memcpy(slot->name, data, kAnmNameBytes);
  std::memcpy(slot->tracks, tracks, sizeof tracks);
  for (int t = 0; t < kAnimationTracks; ++t) slot->trackStates[t].frameCount = counts[t];
  return 1;
}

int LoadAnimation(int slot, const char* name, const char* archive) {
  if (!IsSlot(slot) || !name || !name[0]) return 0;
  FILE* stream = nullptr;
  uint32_t memberSize = 0;
  ArchiveEntry loose = {0, nullptr};
  if (archive && archive[0]) {
    stream = LocateArchiveEntry(archive, name, &memberSize);
    if (stream && memberSize < kAnmFileSize) {
      std::fclose(stream);
      return 0;
    }
  } else {
    OpenArchiveEntry(nullptr, &loose, name, nullptr);
    stream = loose.stream;
  }
  if (!stream) return 0;
  // Exactly one file's worth: the member's stream ends at the member, a loose file at its end.
  std::vector<uint8_t> bytes(kAnmFileSize);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), stream);
  if (loose.stream)
    CloseArchiveEntry(&loose);
  else
    std::fclose(stream);
  if (!ReadAnimationFile(bytes.data(), got, &g_animSlots[slot])) return 0;
  return LoadAnimationFrames(slot);
}

int LoadAnimationFrames(int slot) {
  if (!IsSlot(slot)) return 0;
  char file[32], archive[32];
  const int n = FramePictureCount(slot, file, archive);
  if (n <= 0 || n > kAnimationFrames) return 0;
  AnimationSlot& s = g_animSlots[slot];
  // A step showing a frame the picture lacks would draw a plane of some other picture.
  for (int t = 0; t < kAnimationTracks; ++t) {
    const int count = std::clamp(s.trackStates[t].frameCount, 0, kAnimationSteps);
    for (int i = 0; i < count; ++i)
      if (s.tracks[t].frame[i] >= n) return 0;
  }
  const PlaneId base = AnimationPlaneBase(slot);
  for (int f = 0; f < n; ++f) {
    ZokFrameInfo info{};
    int bits = 0;
    if (!LoadImageToPlaneWithInfo(file, base + f, f + 1, &info, &bits, archive)) return 0;
    s.frameInfo[f] = info;
  }
  return 1;
}

void UnloadAnimation(int slot, int keep) {
  if (!IsSlot(slot)) return;
  char file[32], archive[32];
  const int n = std::min(FramePictureCount(slot, file, archive), int(kAnimationFrames));
  if (n <= 0) return;
  const PlaneId base = AnimationPlaneBase(slot);
  for (int f = 0; f < n; ++f) FreePlane(base + f);
  if (!keep) std::memset(&g_animSlots[slot], 0, sizeof g_animSlots[slot]);
}

int ComputeAnimationStep(int slot, int track, uint32_t elapsedMs, double* fadeOut) {
  double fade = 1.0;
  int result = -1;
  if (IsSlot(slot) && track >= 0 && track < kAnimationTracks) {
    const AnimationTrack& steps = g_animSlots[slot].tracks[track];
    const AnimationTrackState& state = g_animSlots[slot].trackStates[track];
    // Both may come from a save: kept inside the step arrays.
    const int count = std::clamp(state.frameCount, 0, kAnimationSteps);
    const int shown = std::clamp(state.step, 0, kAnimationSteps - 1);
    uint64_t start = 0;
    int found = -1;
    for (int i = 0; i < count; ++i) {
      const uint64_t end = start + steps.stepMs[i];
      if (end >= elapsedMs) {
        found = i;
        break;
      }
      start = end;
    }
    if (found < 0) {
      result = shown >= count - 1 ? -1 : shown + 1;
    } else {
      const int32_t share = steps.fadePercent[found];
      if (share != 0) {
        const int64_t fadeMs = int64_t(share * 0.01 * steps.stepMs[found]);
        const int64_t into = int64_t(elapsedMs) - int64_t(start);
        if (fadeMs != 0 && into < fadeMs) fade = double(into) / double(fadeMs);
      }
      result = found - shown > 1 ? shown + 1 : found;
    }
  }
  if (fadeOut) *fadeOut = fade;
  return result;
}

uint32_t StepAnimations(int firstSlot) {
  const uint32_t now = platform::NowMs();
  uint32_t changed = 0;
  for (int n = std::max(firstSlot, 0); n < kLayerCount; ++n) {
    AnimationSlot& slot = g_animSlots[n];
    if (g_layers[n].visible) {
      for (int t = 0; t < kAnimationTracks; ++t) {
        AnimationTrackState& state = slot.trackStates[t];
        if (!state.running) continue;
        // A track restarted by a load waits for its start: until then it keeps its step.
        if (int32_t(now - state.startMs) < 0) continue;
        const int step = ComputeAnimationStep(n, t, now - state.startMs, &state.fade);
        if (step != state.step) {
          if (step >= 0) {
            state.step = step;
          } else if (slot.tracks[t].loop != 0 && !state.stopAtEnd) {
            state.startMs = now;
            state.step = 0;
            state.restarted = 1;
          } else {
            state.finished = 1;
            state.running = 0;
            state.waited = 0;
          }
          changed |= 1u << n;
        }
        // A fading background frame is part of the page: recomposed every frame.
        if (n == 0 && state.running && state.fade != 1.0) changed |= 1u;
      }
    }
    if (slot.redrawRequest) {
      changed = 7;
      slot.redrawRequest = 0;
    }
  }
  return changed;
}

// Only a track that is stepped can end and let its wait go: a wait left on a stopped one (an abort
// of the script that waited, a slot file saved so) or on one of a hidden layer, whose tracks stand
// still, holds nothing: the script that waits could never show the layer again.
int IsAnimationWaited() {
  for (int n = 0; n < kLayerCount; ++n) {
    if (!g_layers[n].visible) continue;
    for (const AnimationTrackState& state : g_animSlots[n].trackStates)
      if (state.waited && state.running) return 1;
  }
  return 0;
}

void StopAllAnimationTracks() {
  for (AnimationSlot& slot : g_animSlots)
    for (AnimationTrackState& state : slot.trackStates) state.running = 0, state.waited = 0;
}
