/*
 * Turns requests for music, sound effects and voices into operations on numbered sound slots,
 * picking the slot, the archive and the volume for each. Music alternates between two slots per
 * channel through bgmToggle, and voices between two banks through g_voiceBank, so a new sound can
 * start while the old one still fades out. The script's effect channels also have records in
 * g_seChannels, which the wait, class stop and ducking functions read to decide which slots to
 * touch. Calls that reach the slots first check that a sound manager exists.
 */
#include "devices/sound/sound_channels.h"

#include <cstring>

#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "resources/archive.h"
#include "shell/config.h"

SeChannel g_seChannels[kScriptSeChannelCount];
int32_t g_voiceBank;

namespace {

bool HaveManager() { return g_soundSystem && g_soundSystem->manager; }

// Reads g_soundSystem without a test, so callers check HaveManager first. Channel 1 with its
// toggle at 1 gives 20 + 2 + 1 = slot 23.
int CurrentBgmSlot(int channel) { return kBgmSlotBase + 2 * channel + g_soundSystem->bgmToggle[channel]; }

bool IsBgmChannel(int channel) { return channel == 0 || channel == 1; }

// The per-stream rule of every stop helper: sounding streams that are not fading out yet fade out
// over 75 ms.
void FadeVoiceSlot(int channel) { FadeOutSlot(kVoiceSlotBase + channel, kVoiceStopFadeMs); }

}  // namespace

int PlayBgm(const char* name, int channel, int32_t volume, int crossFade, uint32_t fadeMs, int32_t loops,
            uint32_t delayMs) {
  if (!HaveManager() || !IsBgmChannel(channel) || !name) return 0;
  char member[260];
  size_t length = std::strlen(name);
  // Leaves room for the terminator: at most 259 characters pass.
  if (length >= sizeof member) return 0;
  std::memcpy(member, name, length + 1);
  if (channel == 1) {
    // The second layer replaces the last four characters; a shorter name has no layer.
    if (length < 4) return 0;
    // Five bytes, so the terminator is copied too: "abc.ogg" becomes "abc.sub".
    std::memcpy(member + length - 4, ".sub", 5);
  }
  int& toggle = g_soundSystem->bgmToggle[channel];
  int current = CurrentBgmSlot(channel);
  if (crossFade)
    FadeOutSlot(current, fadeMs);  // a fade of 0 ms is refused: the old piece plays on
  else
    StopSlot(current);
  // Flipped only after the old piece was stopped or faded, because CurrentBgmSlot follows the
  // toggle: from here on it names the new piece's slot.
  toggle = 1 - toggle;
  // A cross-fade drops delayMs, so that the new piece fades in while the old one fades out.
  return PlayStreamInSlot(CurrentBgmSlot(channel), "bgm.arc", member, volume, loops, crossFade ? 1 : 0,
                          fadeMs, g_gameFolder, crossFade ? 0 : delayMs, 0, 0);
}

// Reaches the current slot only; a piece still fading out from a cross-fade is left to finish its
// fade.
void StopBgm(int channel) {
  if (!HaveManager() || !IsBgmChannel(channel)) return;
  StopSlot(CurrentBgmSlot(channel));
}

int FadeOutBgm(int channel, uint32_t ms) {
  if (!HaveManager() || !IsBgmChannel(channel)) return 0;
  return FadeOutSlot(CurrentBgmSlot(channel), ms);
}

// Sets both slots of the channel, since the toggle names just the newer piece and the older may
// still be sounding.
void SetBgmVolume(int channel, uint32_t rampMs, int32_t volume) {
  if (!HaveManager() || !IsBgmChannel(channel)) return;
  SetSlotVolume(kBgmSlotBase + 2 * channel, rampMs, volume);
  SetSlotVolume(kBgmSlotBase + 2 * channel + 1, rampMs, volume);
}

double GetBgmPosition() {
  if (!HaveManager()) return 0;
  return GetSlotSeconds(CurrentBgmSlot(0));
}

int IsBgmPlaying() {
  if (!HaveManager()) return 0;
  return IsSlotPlaying(CurrentBgmSlot(0));
}

int PlaySeOrVoice(int channel, const char* name, int isVoice, int32_t volume, int32_t loops, int32_t fadeIn,
                  uint32_t fadeMs, uint32_t delayMs, int32_t pan, int32_t reverb, int32_t fromVoiceArchives) {
  if (!HaveManager() || channel < 0 || channel >= kSeChannelCount || !name) return 0;
  int slot = isVoice ? kVoiceSlotBase + channel : channel;
  // The slot is silenced before the search, so the old sound ends even when no archive has the new
  // one.
  StopSlot(slot);
  // Sized for the longest case, a voice with both packs enabled. The order is the priority: the
  // first archive that plays the name wins, so voice.arc serves only names the earlier ones could
  // not.
  const char* archives[4];
  int count = 0;
  if (isVoice) archives[count++] = "voice+.arc";
  if (isVoice || fromVoiceArchives) {
    if (g_voicePacksPresent) {
      if (g_gameConfig[ConfigIndex::VoicePack1]) archives[count++] = "PVOICE1.arc";
      if (g_gameConfig[ConfigIndex::VoicePack2]) archives[count++] = "PVOICE2.arc";
    }
    archives[count++] = "voice.arc";
  } else {
    archives[count++] = "se.arc";
  }
  for (int i = 0; i < count; ++i)
    if (PlayStreamInSlot(slot, archives[i], name, volume, loops, fadeIn, fadeMs, g_gameFolder, delayMs, pan,
                         reverb))
      return 1;
  return 0;
}

void StopSe(int channel) {
  if (!HaveManager() || channel < 0 || channel >= kSeChannelCount) return;
  StopSlot(channel);
}

// Tests for the member by opening and closing it, whatever the pack settings are. Returns 0 or 1
// for the pack, with PVOICE1.arc winning when both have the name, or -1.
int FindVoicePackArchive(const char* name) {
  const char* packs[2] = {"PVOICE1.arc", "PVOICE2.arc"};
  for (int i = 0; i < 2; ++i) {
    ArchiveEntry entry{};
    OpenArchiveEntry(packs[i], &entry, name, nullptr);
    if (entry.stream) {
      CloseArchiveEntry(&entry);
      return i;
    }
  }
  return -1;
}

// Polling also updates the records: a wait flag is cleared once its sound or fade is over. A
// finished end wait clears endless too, which keeps RestoreDuckedAmbientSounds away from that
// channel.
int AreWaitedSoundsPlaying() {
  if (!HaveManager()) return 0;
  int busy = 0;
  for (int i = 0; i < kScriptSeChannelCount; ++i) {
    SeChannel& c = g_seChannels[i];
    SoundStream* s = GetSlotStream(i);
    bool sounding = IsStreamSounding(s);
    if (c.waitForEnd) {
      if (sounding) {
        busy = 1;
      } else {
        c.endless = 0;
        c.waitForEnd = 0;
      }
    }
    if (c.waitForFade) {
      if (sounding && s->fadeDirection != 0)
        busy = 1;
      else
        c.waitForFade = 0;
    }
  }
  return busy;
}

// The class comes from the channel's record, not from the stream in the slot. Records stay as they
// are; only slots stop.
void StopSeChannels(int kind) {
  if (!HaveManager()) return;
  for (int i = 0; i < kScriptSeChannelCount; ++i) {
    bool ambient = g_seChannels[i].fromVoiceArchives != 0;
    if (kind == 2 || (kind == 0 && !ambient) || (kind == 1 && ambient)) StopSlot(i);
  }
}

int VoiceChannel(int bank, int group, int line) {
  static const int kTable[8] = {0, 2, 1, 3, 4, 6, 5, 7};
  if (bank < 0 || bank > 1 || group < 0 || group > 1 || line < 0 || line > 1) return -1;
  return kTable[bank * 4 + line * 2 + group];
}

// Fades the chosen lines in both groups of the current bank, and channel 8 each time. StopVoice(0)
// in bank 0 fades channels 0, 2 and 8, then selects bank 1, where the primary line uses channels 4
// and 6.
void StopVoice(int line) {
  if (!HaveManager() || line < -1 || line > 1) return;
  for (int l = 0; l < 2; ++l) {
    if (line != -1 && l != line) continue;
    for (int group = 0; group < 2; ++group) FadeVoiceSlot(VoiceChannel(g_voiceBank, group, l));
  }
  FadeVoiceSlot(8);
  // The stop before a message's second line keeps the bank, so that both lines of the message
  // play in one bank and every later stop and test reaches both.
  if (line != 1) g_voiceBank = 1 - g_voiceBank;
}

// Looks at the current bank only, so voices left fading in the other bank after a flip do not
// count, nor does channel 8.
int IsVoicePlaying() {
  if (!HaveManager()) return 0;
  int bank = g_voiceBank & 1;
  for (int c = 0; c < 4; ++c)
    if (IsSlotPlaying(kVoiceSlotBase + bank * 4 + c)) return 1;
  return 0;
}

// Channels 2, 3, 6 and 7 are group 1 in VoiceChannel's numbering and take the second volume
// setting.
int32_t GetVoiceChannelVolume(int channel) {
  switch (channel) {
    case 2:
    case 3:
    case 6:
    case 7:
      return g_gameConfig[ConfigIndex::Voice2Volume];
    case 0:
    case 1:
    case 4:
    case 5:
    case 8:
      return g_gameConfig[ConfigIndex::VoiceVolume];
    default:
      return 0;
  }
}

int IsVoiceGroupMuted(int group) {
  if (group == 0) return g_gameConfig[ConfigIndex::VoiceMute];
  if (group == 1) return g_gameConfig[ConfigIndex::Voice2Mute];
  return 0;
}

void SetVoiceMute(int muted) {
  g_gameConfig[ConfigIndex::VoiceMute] = muted;
  g_gameConfig[ConfigIndex::Voice2Mute] = muted;
  if (!HaveManager()) return;
  // Covers both banks and channel 8, since a voice may still sound outside the current bank.
  for (int c = 0; c < kVoiceChannelCount; ++c) FadeVoiceSlot(c);
}

void SetVoiceVolumeSetting(int32_t volume) {
  g_gameConfig[ConfigIndex::VoiceVolume] = volume;
  if (!HaveManager()) return;
  // These must stay the channels for which GetVoiceChannelVolume returns VoiceVolume, or running
  // and newly started voices would differ in level.
  for (int c : {0, 1, 4, 5, 8}) SetSlotVolume(kVoiceSlotBase + c, 0, volume);
}

void DuckAmbientSounds() {
  if (!HaveManager() || !g_gameConfig[ConfigIndex::DuckAmbientForVoice] ||
      g_gameConfig[ConfigIndex::AmbientMute])
    return;
  // Only the slot goes to 0; the record keeps its volume, from which RestoreDuckedAmbientSounds
  // computes the level to return to.
  for (int i = 0; i < kScriptSeChannelCount; ++i)
    if (g_seChannels[i].fromVoiceArchives) SetSlotVolume(i, 0, 0);
}

void RestoreDuckedAmbientSounds() {
  if (!HaveManager()) return;
  for (int i = 0; i < kScriptSeChannelCount; ++i) {
    const SeChannel& c = g_seChannels[i];
    // The record's volume counts tenths of the class volume: 5 with a setting of 800 gives 5 * 800
    // * 0.1 = 400.
    if (c.fromVoiceArchives && c.active && c.endless)
      SetSlotVolume(i, 200, int32_t(c.volume * g_gameConfig[ConfigIndex::AmbientVolume] * 0.1));
  }
}

void PauseAllSounds() {
  if (g_soundSystem) SetAllSoundsPaused(1);
}

void ResumeAllSounds() {
  if (g_soundSystem) SetAllSoundsPaused(0);
}
