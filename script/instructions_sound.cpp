// The instructions that start and stop music, sound effects and voices and read the music
// position. Each stores what it started in the script's records (music, the five sound-effect
// channels, the lip-sync records of the voice lines) so that the settings, the volume keys and a
// load can restart or re-level it. A missing sound shows its name and the script goes on.
// Sound-effect channels outside 0..4 and voice groups other than 0 and 1 are refused: the
// instruction consumes its operands and ends the pass as laid out, without effect.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/sound_instructions.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"

BgmState g_bgmState;
char g_lastVoiceName[kLastVoiceNameBytes];

namespace {

constexpr int kAutoPan = 101;
constexpr int kNoSpeakerPan = 9999;
constexpr int kAmbientChannelOffset = 100;

using Op = const DecodedInstruction&;

int64_t Arg(Op in, int i) { return i < in.operandCount ? in.operands[i] : 0; }
const char* Str(Op in, int i) { return i < in.stringCount && in.strings[i] ? in.strings[i] : ""; }

StepResult YieldIf(bool condition) { return condition ? StepResult::Yield : StepResult::Continue; }

// A channel volume of 0..10 at a class volume setting of 0..1000.
int32_t StreamVolume(int64_t channelVolume, int32_t setting) {
  return int32_t(channelVolume * setting * 0.1);
}

// The member name: the script's name, with ".ogg" when it has no extension (a new music piece too:
// "m01.ogg" given whole would become "m01.ogg.ogg", which no archive can hold). A name that does
// not fit is cut; it then names no member and fails as a missing file would.
void MemberName(const char* name, char* out, size_t size) {
  std::snprintf(out, size, std::strchr(name, '.') ? "%s" : "%s.ogg", name);
}

void CopyBounded(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// "ファイル[%s]がオープンできません". Without a sound device every start fails: that is no missing file,
// and the game plays on silently.
void ShowOpenFailure(const char* name) {
  if (!g_soundSystem || !g_soundSystem->manager) return;
  if (!IsCloseConfirmed()) ShowScriptBox(1, ScriptErrorText(15), name);
}

bool IsScriptSeChannel(int64_t c) { return c >= 0 && c < kScriptSeChannelCount; }

int32_t ClassVolume(const SeChannel& c) {
  return g_gameConfig[c.fromVoiceArchives ? ConfigIndex::AmbientVolume : ConfigIndex::SeVolume];
}
bool IsClassMuted(const SeChannel& c) {
  return g_gameConfig[c.fromVoiceArchives ? ConfigIndex::AmbientMute : ConfigIndex::SeMute] != 0;
}

void ClearSeWaits(SeChannel& c) { c.endless = c.waitForFade = c.waitForEnd = c.active = 0; }

void LevelBgm(uint32_t rampMs) {
  int32_t volume = g_gameConfig[ConfigIndex::BgmVolume];
  SetBgmVolume(0, rampMs, StreamVolume(g_bgmState.balance, volume));
  SetBgmVolume(1, rampMs, StreamVolume(10 - g_bgmState.balance, volume));
}

void PlayMusic(Op in) {
  const int crossFade = Arg(in, 0) != 0;
  const uint32_t fadeMs = uint32_t(Arg(in, 1));
  const int32_t loops = int32_t(Arg(in, 3));
  const uint32_t delayMs = uint32_t(Arg(in, 4));
  g_bgmState.balance = int32_t(Arg(in, 2));
  char member[kBgmNameBytes];
  MemberName(Str(in, 0), member, sizeof member);
  if (g_bgmState.playing) {
    if (strcasecmp(member, g_bgmState.name) == 0) {
      LevelBgm(0);
      g_bgmState.loops = loops;
      return;
    }
    g_bgmState.playing = 0;
  }
  CopyBounded(g_bgmState.name, sizeof g_bgmState.name, member);
  g_bgmState.loops = loops;
  if (g_gameConfig[ConfigIndex::BgmMute]) {
    g_bgmState.playing = 1;  // unmuting starts it
    return;
  }
  int32_t volume = g_gameConfig[ConfigIndex::BgmVolume];
  if (!PlayBgm(g_bgmState.name, 0, StreamVolume(g_bgmState.balance, volume), crossFade, fadeMs, loops,
               delayMs)) {
    ShowOpenFailure(g_bgmState.name);
    g_bgmState.playing = 0;
    return;
  }
  // Not every piece has a second layer.
  PlayBgm(g_bgmState.name, 1, StreamVolume(10 - g_bgmState.balance, volume), crossFade, fadeMs, loops,
          delayMs);
  g_bgmState.playing = 1;
}

void StopMusic(Op in) {
  uint32_t ms = uint32_t(Arg(in, 1));
  if (Arg(in, 0) != 0 && ms != 0) {
    FadeOutBgm(0, ms);
    FadeOutBgm(1, ms);
  } else {
    StopBgm(0);
    StopBgm(1);
  }
  g_bgmState.playing = 0;
}

void SetMusicBalance(Op in) {
  g_bgmState.balance = int32_t(Arg(in, 0));
  if (!g_gameConfig[ConfigIndex::BgmMute]) LevelBgm(uint32_t(Arg(in, 1)));
}

void ReadMusicPosition(Op in) {
  int16_t* minutes = ScriptVariable(Arg(in, 0));
  int16_t* seconds = ScriptVariable(Arg(in, 1));
  int16_t* millis = ScriptVariable(Arg(in, 2));
  int16_t m = -1, s = -1, f = -1;
  if (IsBgmPlaying()) {
    double t = GetBgmPosition();
    double whole = std::floor(t);
    m = int16_t(whole * (1.0 / 60));
    s = int16_t(std::fmod(whole, 60));
    f = int16_t((t - whole) * 1000);
  }
  if (minutes) *minutes = m;
  if (seconds) *seconds = s;
  if (millis) *millis = f;
}

StepResult PlaySoundEffect(Op in) {
  const bool wait = Arg(in, 2) != 0;
  int c = int8_t(Arg(in, 0));
  int fromVoiceArchives = 0;
  if (c >= kAmbientChannelOffset) {
    c -= kAmbientChannelOffset;
    fromVoiceArchives = 1;
  }
  if (!IsScriptSeChannel(c)) return YieldIf(wait);
  const int loopsByte = int8_t(Arg(in, 1));
  const int fadeIn = Arg(in, 3) != 0 && Arg(in, 4) != 0;
  const uint32_t fadeMs = uint32_t(Arg(in, 4));
  SeChannel& record = g_seChannels[c];
  ClearSeWaits(record);
  record.fromVoiceArchives = fromVoiceArchives;
  StopSe(c);
  char member[kBgmNameBytes];
  MemberName(Str(in, 0), member, sizeof member);
  record.active = 1;
  CopyBounded(record.name, sizeof record.name, member);
  record.endless = loopsByte == -1;
  record.volume = int32_t(int8_t(Arg(in, 5)));
  record.delayMs = int32_t(Arg(in, 6));
  record.pan = int32_t(int8_t(Arg(in, 7))) * 10;
  record.reverb = int32_t(int8_t(Arg(in, 8)));
  if (IsClassMuted(record)) {
    record.waitForEnd = 0;
    return StepResult::Continue;
  }
  if (!(IsSkipping() && !record.endless)) {
    int32_t loops = loopsByte >= 1 ? loopsByte - 1 : loopsByte;
    int32_t pan = g_gameConfig[ConfigIndex::VoicePanOff] ? 0 : record.pan;
    if (!PlaySeOrVoice(c, member, 0, StreamVolume(record.volume, ClassVolume(record)), loops, fadeIn, fadeMs,
                       uint32_t(record.delayMs), pan, record.reverb, fromVoiceArchives))
      ShowOpenFailure(member);
  }
  // A channel that stayed silent is found so by the next pass's busy test, which clears the wait.
  record.waitForEnd = wait ? 1 : 0;
  if (!wait) return StepResult::Continue;
  HideWindowForWait();
  return StepResult::Yield;
}

void StopSoundEffect(Op in) {
  int64_t c = Arg(in, 0);
  for (int i = 0; i < kScriptSeChannelCount; ++i) {
    if (c != -1 && c != i) continue;
    StopSe(i);
    ClearSeWaits(g_seChannels[i]);
  }
}

void SetSoundEffectVolume(Op in) {
  int64_t c = Arg(in, 0);
  if (!IsScriptSeChannel(c)) return;
  SeChannel& record = g_seChannels[c];
  record.volume = int32_t(Arg(in, 1));
  if (!IsClassMuted(record))
    SetSlotVolume(int(c), uint32_t(Arg(in, 2)), StreamVolume(record.volume, ClassVolume(record)));
}

void FadeOutSoundEffect(Op in) {
  int64_t c = Arg(in, 0);
  if (!IsScriptSeChannel(c)) return;
  if (SoundStream* stream = GetSlotStream(int(c))) StartStreamFadeOut(stream, uint32_t(Arg(in, 1)));
  ClearSeWaits(g_seChannels[c]);
}

// 0x31 and 0x32: the busy test holds the script while the flag is set and the channel sounds.
void WaitForSoundEffect(Op in, bool forFade) {
  int64_t c = Arg(in, 0);
  if (!IsScriptSeChannel(c)) return;
  SeChannel& record = g_seChannels[c];
  if (IsClassMuted(record) || !record.active || !IsSlotPlaying(int(c))) return;
  (forFade ? record.waitForFade : record.waitForEnd) = 1;
  HideWindowForWait();
}

AnimationTrackState* MouthTrack(int64_t slot, int64_t track) {
  if (slot < 0 || slot >= kLayerCount || track < 0 || track >= kAnimationTracks) return nullptr;
  return &g_animSlots[slot].trackStates[track];
}

void PlayVoice(Op in, int line) {
  const int flags = int(Arg(in, 0));
  const int group = int(int16_t(Arg(in, 3)));
  const int panOperand = int(int8_t(Arg(in, 4)));
  const int32_t reverb = int32_t(int8_t(Arg(in, 5)));
  const char* name = Str(in, 0);
  LipSyncRecord& lip = g_lipSync[line];
  // The previous voice of this line lets its mouth run to the end of its pass.
  if (lip.playing && lip.armed)
    if (AnimationTrackState* mouth = MouthTrack(lip.slot, lip.track)) mouth->stopAtEnd = 1;

  int32_t anchorX = 0, layer = 0;
  int found = ComputeVoicePan(name, g_layers, &anchorX, &layer);
  char member[kBgmNameBytes];
  MemberName(name, member, sizeof member);
  lip.followsLayer = 0;
  lip.storedPan = panOperand;
  lip.reserved = 0;
  int32_t pan = panOperand * 10;
  if (panOperand == kAutoPan) {
    pan = 0;
    if (found != kNoSpeakerPan) {
      pan = found;
      lip.followsLayer = 1;
      lip.anchorX = anchorX;
      lip.layer = layer;
    }
  }
  if (g_gameConfig[ConfigIndex::VoicePanOff]) pan = 0;
  RecordBacklogEntry(line == 0 ? BacklogPrimaryVoice : BacklogSecondVoice, member, group, pan, reverb);

  if (!IsSkipping()) {
    // The stop before a second line keeps the bank, so that both lines of a message share it.
    StopVoice(line);
    if (!IsVoiceGroupMuted(group) && (group == 0 || group == 1)) {
      int channel = VoiceChannel(g_voiceBank, group, line);
      if (PlaySeOrVoice(channel, member, 1, GetVoiceChannelVolume(channel), 0, 0, 0, 0, pan, reverb, 0))
        lip.playing = 1;
      else
        ShowOpenFailure(member);
      int slot = int(int16_t(ScriptValue(Arg(in, 1), flags & 1)));
      int track = int(int16_t(ScriptValue(Arg(in, 2), flags & 2)));
      if (slot != -1) {
        if (AnimationTrackState* mouth = MouthTrack(slot, track)) {
          mouth->stopAtEnd = 0;
          mouth->running = 1;
          mouth->startMs = platform::NowMs();
          lip.slot = slot;
          lip.track = track;
          lip.armed = 1;
        }
      }
      DuckAmbientSounds();
    }
  }
  CopyBounded(g_lastVoiceName, sizeof g_lastVoiceName, member);
}

}  // namespace

StepResult RunSoundInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  (void)pass;
  *handled = true;
  switch (in.info->code) {
    case 0x21:
      PlayMusic(in);
      return StepResult::Continue;
    case 0x22:
      StopMusic(in);
      return StepResult::Continue;
    case 0x30:
      SetMusicBalance(in);
      return StepResult::Continue;
    case 0x33:
      ReadMusicPosition(in);
      return StepResult::Continue;
    case 0x25:
      return PlaySoundEffect(in);
    case 0x26:
      StopSoundEffect(in);
      return StepResult::Continue;
    case 0x28:
      SetSoundEffectVolume(in);
      return StepResult::Continue;
    case 0x29:
      FadeOutSoundEffect(in);
      return StepResult::Continue;
    case 0x31:
      WaitForSoundEffect(in, false);
      return StepResult::Yield;
    case 0x32:
      WaitForSoundEffect(in, true);
      return StepResult::Yield;
    case kOpVoice:
      PlayVoice(in, 0);
      return StepResult::Continue;
    case kOpSecondVoice:
      PlayVoice(in, 1);
      return StepResult::Continue;
    case 0x24:
      StopVoice(-1);
      return StepResult::Continue;
    default:
      *handled = false;
      return StepResult::Continue;
  }
}
