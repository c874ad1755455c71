/*
 * Draws the speaker's face beside the message window and one movable picture over the screen,
 * replays voice lines from the backlog, and stores the two pictures in save files. Both pictures
 * come from LoadMaskedPicture, which fills a plane and hands over a mask block that the global
 * state then owns. The face is blended once with a copy of the screen behind it and that result is
 * reused until composed is cleared, while the overlay is blended afresh on each draw. Saved forms
 * hold names and positions only, so loading reads the pictures again; the Check functions must
 * pass before the Load functions are called.
 */
#include "scene/face_portrait.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "display/blend.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "resources/record_io.h"
#include "resources/zok.h"
#include "screens/config_screen.h"
#include "screens/save_load_screen.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/window.h"

FacePortrait g_facePortrait;
OverlayPicture g_overlayPicture;
// The backlog entry and line that ReplayVoice uses while the backlog screen is open.
BacklogVoiceLine g_backlogVoiceLine;

static_assert(kFacePortraitFileSize == 4 + 4 + 2 * 4 + kPictureNameBytes);
static_assert(kOverlayPictureFileSize == 4 + kPictureNameBytes + 4 * 4 + 2 * 4 + 4 + 4 + 4 * 4 + 2 * 4);

namespace {

// Saved coordinates beyond this are refused: they could only come from a damaged file.
constexpr int32_t kCoordinateLimit = 1 << 20;

// Both pointers are cleared through the references, so a second call does nothing. Only the
// allocation is freed; mask is dropped along with it.
void FreeBlock(void*& allocation, uint8_t*& mask) {
  std::free(allocation);
  allocation = nullptr;
  mask = nullptr;
}

bool CopyBase(char (&out)[kPictureNameBytes], const char* name) {
  if (!name) return false;
  const size_t n = strnlen(name, kPictureNameBytes);
  // A name that fills the whole field has no room for its terminator and is refused, not cut
  // short. The rest of the field is zeroed, so no stale bytes reach the save file.
  if (n >= kPictureNameBytes) return false;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name, n);
  return true;
}

bool Terminated(const uint8_t* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

// Copies the part of src's rectangle that lies on both planes to dst at `to` (rectangles outside a
// plane would make the whole blit fail).
void CopyClipped(PlaneId dst, POINT to, PlaneId src, RECT from) {
  int dw = 0, dh = 0, sw = 0, sh = 0;
  if (!GetPlaneSize(dst, &dw, &dh) || !GetPlaneSize(src, &sw, &sh)) return;
  int dx = to.x - from.left, dy = to.y - from.top;  // destination minus source
  // r is the part of the source that is kept; a bound from the destination is turned into source
  // coordinates by subtracting dx or dy. Copying to x = -10 gives dx = -10, so the left edge
  // becomes 10 and lands on 0. On an 800 wide destination, copying from 0 to x = 700 cuts the
  // right edge at 100.
  RECT r{std::max({from.left, 0, -dx}), std::max({from.top, 0, -dy}), std::min({from.right, sw, dw - dx}),
         std::min({from.bottom, sh, dh - dy})};
  if (r.right <= r.left || r.bottom <= r.top) return;
  const RECT target{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  const BlitEntry list[2] = {{dst, src, &r, &target, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
}

RECT FaceBox() {
  ConfigPoint p{};
  GetMessageWindowPos(&p);
  // A square of 47 + 125 = 172 by 180 - 8 = 172 that sticks out 47 to the left of the window
  // position. For a window at (100, 400) it is 53, 408 to 225, 580.
  return RECT{p.x - 47, p.y + 8, p.x + 125, p.y + 180};
}

}  // namespace

int LoadMaskedPicture(const char* base, PlaneId plane, ZokFrameInfo* frame, void** maskAllocation,
                      uint8_t** mask) {
  *maskAllocation = nullptr;
  *mask = nullptr;
  // The outputs are already null here, so after a failure the caller can free them without a
  // check. It also means that the caller must have freed an earlier block first, or its pointer is
  // lost.
  char picture[32], maskName[32];
  // snprintf returns the length it wanted to write, so a result of 32 or more means that the name
  // was cut off and would find the wrong member.
  if (!base || std::snprintf(picture, sizeof picture, "%s.zok", base) >= int(sizeof picture) ||
      std::snprintf(maskName, sizeof maskName, "%s.msk", base) >= int(sizeof maskName))
    return 0;
  ZokFrameInfo info{};
  int bits = 0;
  if (!LoadImageToPlaneWithInfo(picture, plane, 1, &info, &bits, FindImageArchive(picture))) return 0;
  void* block = nullptr;
  uint8_t* pixels = nullptr;
  int w = 0, h = 0, pw = 0, ph = 0;
  // BlendPlanes reads the mask with the plane's width as its stride: anything else would misread.
  if (!LoadMaskImage(FindImageArchive(maskName), maskName, 1, &block, &pixels, &w, &h) ||
      !GetPlaneSize(plane, &pw, &ph) || w != pw || h != ph) {
    // The picture is already in its plane at this point, so it is released as well: the caller
    // gets both picture and mask or neither.
    std::free(block);
    FreePlane(plane);
    return 0;
  }
  if (frame) *frame = info;
  *maskAllocation = block;
  *mask = pixels;
  return 1;
}

// ---- Face portrait.

int LoadFaceImage(const char* name) {
  FacePortrait& f = g_facePortrait;
  // Asking for the face already loaded keeps its composed copy and avoids reading the archive on
  // each repeated request.
  if (name && f.loaded && std::strncmp(name, f.name, kPictureNameBytes) == 0) return 1;
  FreeBlock(f.maskAllocation, f.mask);
  // The old face is given up before the new one is tried, so a null, overlong or unloadable name
  // leaves no face at all.
  f = FacePortrait{};
  char base[kPictureNameBytes];
  if (!CopyBase(base, name)) return 0;
  if (!LoadMaskedPicture(base, kFacePicturePlane, nullptr, &f.maskAllocation, &f.mask)) return 0;
  f.loaded = 1;
  std::memcpy(f.name, base, sizeof base);
  return 1;
}

void FreeFaceImage() {
  FacePortrait& f = g_facePortrait;
  if (!f.maskAllocation) return;
  FreeBlock(f.maskAllocation, f.mask);
  f = FacePortrait{};
}

void FreeFacePortrait() {
  FreeBlock(g_facePortrait.maskAllocation, g_facePortrait.mask);
  g_facePortrait = FacePortrait{};
}

// Keeps the picture and mask; the next DrawFaceImage takes a new copy of the screen. Needed
// whenever what lies behind the face has changed.
void RecomposeFacePortrait() { g_facePortrait.composed = 0; }
void FlagFacePortraitRedraw() { g_facePortrait.composed = 0; }

void DrawFaceImage() {
  FacePortrait& f = g_facePortrait;
  const MessageState& m = g_messageState;
  const bool keepWindow = SystemVar(SystemVariable::KeepWindowDuringWaits) != 0;
  const bool choice = IsChoiceActive() != 0;
  // The face shows during a click wait or a choice, or with the window when that is kept up during
  // waits. The next line then hides it while the user has hidden the window or the window is
  // fading.
  if (!((m.waitClick || choice) || (keepWindow && g_messageWindowFade.shown))) return;
  if (m.hiddenByUser || !f.loaded || !f.mask || g_messageWindowFade.fading) return;
  if (choice) {
    const BacklogEntry* newest = NewestBacklogEntry();
    // During a choice the face stays only if the newest backlog entry is a message and not the
    // choice itself.
    if (!newest || newest->isChoice) return;
  }
  const RECT box = FaceBox();
  // Composing copies the screen, so the result is valid only as long as that background stays.
  // While a transition runs under a kept window the background changes, so it is composed again on
  // each draw.
  if (!f.composed || (keepWindow && g_transition.active)) {
    if (!CreatePlane(kFaceComposedPlane, kFaceBoxSize, kFaceBoxSize)) return;
    // CopyClipped leaves out parts of the box that lie off the screen; the fill gives those a
    // known value.
    FillPlane(kFaceComposedPlane, 0);
    CopyClipped(kFaceComposedPlane, POINT{0, 0}, 1, box);
    int w = 0, h = 0;
    GetPlaneSize(kFacePicturePlane, &w, &h);
    // The drawn size is cut to the box, but the mask length covers the full picture, since the
    // mask has the plane's width and height.
    BlendPlanes(kFaceComposedPlane, kFaceComposedPlane, kFacePicturePlane, POINT{0, 0}, POINT{0, 0},
                POINT{0, 0}, SIZE{std::min(w, kFaceBoxSize), std::min(h, kFaceBoxSize)}, 0, f.mask, MaskAlpha,
                size_t(w) * size_t(h));
    f.composed = 1;
  }
  CopyClipped(1, POINT{box.left, box.top}, kFaceComposedPlane, RECT{0, 0, kFaceBoxSize, kFaceBoxSize});
}

// ---- Overlay picture.

int ShowOverlayPicture(int x, int y, const char* name) {
  OverlayPicture& o = g_overlayPicture;
  // LoadMaskedPicture overwrites both pointers, so the old mask must be freed before the call.
  FreeBlock(o.maskAllocation, o.mask);
  char base[kPictureNameBytes];
  ZokFrameInfo frame{};
  if (!CopyBase(base, name) ||
      !LoadMaskedPicture(base, kOverlayPicturePlane, &frame, &o.maskAllocation, &o.mask)) {
    o.shown = 0;
    return 0;
  }
  std::memcpy(o.name, base, sizeof base);
  o.x = x, o.y = y;
  o.moving = 0;  // a new picture stands where it is put; a glide of the old one is over
  int w = 0, h = 0;
  // The size comes from the plane, which LoadMaskedPicture has checked against the mask, so the
  // two agree when blended.
  GetPlaneSize(kOverlayPicturePlane, &w, &h);
  o.width = w, o.height = h;
  o.shown = 1;
  return 1;
}

void HideOverlayPicture() {
  OverlayPicture& o = g_overlayPicture;
  // Name, position and movement are left as they are; only the plane, the mask and the shown flag
  // go.
  if (!o.shown) return;
  FreePlane(kOverlayPicturePlane);
  FreeBlock(o.maskAllocation, o.mask);
  o.shown = 0;
}

void MoveOverlayPicture(int x, int y, uint32_t ms, uint32_t nowMs) {
  OverlayPicture& o = g_overlayPicture;
  // Starts from the current position, so a move ordered during a glide goes on from the last
  // computed point without a jump.
  o.fromX = o.x, o.fromY = o.y;
  o.toX = x, o.toY = y;
  o.moveMs = ms;
  // The pass's time, as the drawing later in the pass measures from it: the clock read now could
  // lie past it (a picture just loaded), and the glide would end before it began.
  o.moveStart = nowMs;
  o.moving = 1;
}

int IsOverlayPictureShown() { return g_overlayPicture.shown ? 1 : 0; }

void DrawOverlayPicture(uint32_t nowMs) {
  OverlayPicture& o = g_overlayPicture;
  // The glide is not advanced here either, but it runs on clock time, so it is further along at
  // the next draw unless ShiftOverlayPictureFade moved its start.
  if (IsSaveLoadScreenOpen() || IsConfigScreenOpen()) return;
  if (o.moving) {
    // A start just after nowMs (a pause ended later in this pass) would wrap to a glide long over.
    const uint32_t t = int32_t(nowMs - o.moveStart) < 0 ? 0 : nowMs - o.moveStart;
    // A moveMs of 0 lands here at once, which also keeps the division below away from zero.
    if (t >= o.moveMs) {
      o.x = o.toX, o.y = o.toY;
      o.moving = 0;
    } else {
      // From 100 to 300 in 1000 ms, t = 250 gives 100 + 200 * 250 / 1000 = 150. The product is
      // taken in 64 bits because distance times milliseconds can exceed 32.
      o.x = o.fromX + int32_t(int64_t(o.toX - o.fromX) * t / o.moveMs);
      o.y = o.fromY + int32_t(int64_t(o.toY - o.fromY) * t / o.moveMs);
    }
  }
  if (!o.shown || !o.mask) return;
  BlendPlanes(1, 1, kOverlayPicturePlane, POINT{o.x, o.y}, POINT{o.x, o.y}, POINT{0, 0},
              SIZE{o.width, o.height}, 0, o.mask, MaskAlpha, size_t(o.width) * size_t(o.height));
}

void ShiftOverlayPictureFade(uint32_t d) {
  // Moves the start on by the time that should not count: a start of 1000 and a pause of 400 ms
  // give 1400, so the glide resumes where it stopped.
  if (g_overlayPicture.moving) g_overlayPicture.moveStart += d;
}

// ---- Voice replay.

namespace {

struct ReplayVoiceRecord {
  int32_t present, pan, reverb, group;
  char name[kBacklogVoiceNameBytes + 1];
};

// Brings present and group to 0 or 1. The name field is one byte longer than the stored name and
// starts as zeros, so a name that fills its field still ends in a terminator.
ReplayVoiceRecord Voice(int32_t present, int32_t pan, int32_t reverb, int32_t group, const char* name) {
  ReplayVoiceRecord r{present != 0, pan, reverb, group != 0 ? 1 : 0, {}};
  std::memcpy(r.name, name, strnlen(name, kBacklogVoiceNameBytes));
  return r;
}

// The primary and secondary voice of an entry, or of its appended part `part` (0-based; -1 none).
// An appended part keeps no group for its primary voice: it is the message's.
void VoicesOf(const BacklogEntry& e, int part, ReplayVoiceRecord* primary, ReplayVoiceRecord* secondary) {
  if (part >= 0) {
    const AppendedPart& p = e.parts[part];
    *primary = Voice(p.hasVoice, p.voicePan, p.voiceReverb, e.voiceGroup, p.voiceName);
    *secondary = Voice(p.hasVoice2, p.voicePan2, p.voiceReverb2, p.voiceGroup2, p.voiceName2);
  } else {
    *primary = Voice(e.hasVoice, e.voicePan, e.voiceReverb, e.voiceGroup, e.voiceName);
    *secondary = Voice(e.hasVoice2, e.voicePan2, e.voiceReverb2, e.voiceGroup2, e.voiceName2);
  }
}

// Clamped so that the count can be used to index parts[] whatever the entry holds.
int Appends(const BacklogEntry& e) { return std::clamp(int(e.appendCount), 0, kBacklogMaxAppends); }

int PlayReplayed(const ReplayVoiceRecord& v, int line) {
  // The line picks the channel, 0 for the primary voice and 1 for the secondary, so that both can
  // play together. Muting is left to the caller.
  const int channel = VoiceChannel(g_voiceBank, v.group, line);
  if (channel < 0) return 0;
  const int32_t pan = g_gameConfig[ConfigIndex::VoicePanOff] ? 0 : std::clamp(v.pan, -1000, 1000);
  if (!PlaySeOrVoice(channel, v.name, 1, GetVoiceChannelVolume(channel), 0, 0, 0, 0, pan, v.reverb, 0))
    return 0;
  DuckAmbientSounds();  // as for a voice the script starts
  return 1;
}

}  // namespace

// Looks only at the newest entry's own primary voice, not at its appended parts or a secondary
// voice.
int CanReplayVoice() {
  if (IsChoiceActive()) return 0;
  const BacklogEntry* e = NewestBacklogEntry();
  if (!e || !e->hasVoice) return 0;
  if (IsVoiceGroupMuted(e->voiceGroup != 0 ? 1 : 0)) return 0;
  return g_messageState.timedReveal ? 0 : 1;
}

int ReplayVoice(int latestPart, int fromButton) {
  // Comes before any test, so what was playing stops even if nothing is replayed. The result is 1
  // when there is nothing to play, and 0 when playback fails or, on the backlog screen, when
  // voices are muted.
  StopVoice(-1);
  const bool backlogScreen = g_backlog.screenOpen != 0;
  const BacklogEntry* e = nullptr;
  int part = -1;
  if (backlogScreen) {
    const BacklogVoiceLine at = g_backlogVoiceLine;
    if (at.entry < 0 || at.entry >= kBacklogEntries) return 1;
    e = &g_backlog.entries[at.entry];
    for (int k = 0; k < Appends(*e); ++k)
      if (e->parts[k].startLine <= at.line) part = k;
  } else {
    e = NewestBacklogEntry();
    if (!e) return 1;
    // From the button, or when the latest part is asked for, the last appended part is replayed;
    // otherwise the entry's own voice.
    if ((fromButton || latestPart) && Appends(*e) > 0) part = Appends(*e) - 1;
  }
  ReplayVoiceRecord primary, secondary;
  VoicesOf(*e, part, &primary, &secondary);
  if (primary.present) {
    if (backlogScreen) {
      // On the backlog screen the primary voice ignores its group's mute and obeys only the
      // general setting. Elsewhere a muted group skips it silently and the secondary voice still
      // gets its turn.
      if (g_gameConfig[ConfigIndex::VoiceMute]) return 0;
      if (!PlayReplayed(primary, 0)) return 0;
    } else if (!IsVoiceGroupMuted(primary.group) && !PlayReplayed(primary, 0)) {
      return 0;
    }
  }
  if (secondary.present && !IsVoiceGroupMuted(secondary.group) && !PlayReplayed(secondary, 1)) return 0;
  return 1;
}

// ---- Slot-file forms.

void SaveFacePortrait(uint8_t* out) {
  const FacePortrait& f = g_facePortrait;
  RecordWriter w{out};
  w.I32(f.loaded);
  w.I32(f.composed);
  // Pointers have no meaning in a later run, but the 8 bytes keep their place in the layout.
  w.Zeros(8);  // mask allocation and pointer
  w.Bytes(f.name, kPictureNameBytes);
}

int CheckFacePortrait(const uint8_t* in, size_t size) {
  if (!in || size < kFacePortraitFileSize) return 0;
  RecordReader r{in};
  const int32_t loaded = r.I32();
  // Passes the composed flag (4) and the pointer bytes (8), which leaves r.p at the name for the
  // terminator test.
  r.Skip(12);
  return (loaded == 0 || loaded == 1) && Terminated(r.p, kPictureNameBytes) ? 1 : 0;
}

void LoadFacePortrait(const uint8_t* in) {
  RecordReader r{in};
  const int32_t loaded = r.I32();
  r.Skip(12);
  char name[kPictureNameBytes];
  r.Bytes(name, sizeof name);
  name[kPictureNameBytes - 1] = 0;
  // Without this, LoadFaceImage would take its shortcut for an equal name and keep a copy composed
  // over the screen from before the load.
  FreeFacePortrait();
  if (loaded && name[0]) LoadFaceImage(name);
}

void SaveOverlayPicture(uint8_t* out) {
  const OverlayPicture& o = g_overlayPicture;
  RecordWriter w{out};
  w.I32(o.shown);
  w.Bytes(o.name, kPictureNameBytes);
  for (int32_t v : {o.x, o.y, o.width, o.height}) w.I32(v);
  w.Zeros(8);  // mask allocation and pointer
  w.I32(o.spare);
  w.I32(o.moving);
  for (int32_t v : {o.fromX, o.fromY, o.toX, o.toY}) w.I32(v);
  w.U32(o.moveMs);
  w.U32(o.moveStart);
}

namespace {

struct SavedOverlay {
  int32_t shown;
  char name[kPictureNameBytes];
  int32_t x, y, moving, toX, toY;
};

// Shared by the check and the load, so both see the same fields. The order must follow
// SaveOverlayPicture; the duration and start time at the end are not read.
SavedOverlay ReadSavedOverlay(const uint8_t* in) {
  RecordReader r{in};
  SavedOverlay s{};
  s.shown = r.I32();
  r.Bytes(s.name, kPictureNameBytes);
  s.x = r.I32();
  s.y = r.I32();
  r.Skip(8 + 8 + 4);  // size (read from the picture again), mask pointers, spare
  s.moving = r.I32();
  r.Skip(8);  // the move's start point
  s.toX = r.I32();
  s.toY = r.I32();
  return s;
}

bool InRange(int32_t v) { return v > -kCoordinateLimit && v < kCoordinateLimit; }

}  // namespace

int CheckOverlayPicture(const uint8_t* in, size_t size) {
  if (!in || size < kOverlayPictureFileSize) return 0;
  const SavedOverlay s = ReadSavedOverlay(in);
  if (s.shown != 0 && s.shown != 1) return 0;
  if (s.moving != 0 && s.moving != 1) return 0;
  // The name follows the 4 bytes of shown, hence in + 4.
  if (!Terminated(in + 4, kPictureNameBytes)) return 0;
  return InRange(s.x) && InRange(s.y) && InRange(s.toX) && InRange(s.toY) ? 1 : 0;
}

void LoadOverlayPicture(const uint8_t* in) {
  const SavedOverlay s = ReadSavedOverlay(in);
  OverlayPicture& o = g_overlayPicture;
  HideOverlayPicture();
  // HideOverlayPicture returns early when nothing is shown, so the mask is freed here too before
  // the reset drops its pointer; after a real hide this does nothing.
  FreeBlock(o.maskAllocation, o.mask);
  o = OverlayPicture{};
  if (!s.shown) return;
  // The saved start time belongs to the clock of another run: a glide under way ends at its target.
  const int x = s.moving ? s.toX : s.x, y = s.moving ? s.toY : s.y;
  ShowOverlayPicture(x, y, s.name);
}
