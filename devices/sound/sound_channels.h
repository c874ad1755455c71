// Music, sound-effect and voice channels over the sound slots:
//   sound-effect channel c = 0..9 -> slot c (0..4 the script's, with SeChannel records)
//   voice channel c = 0..8        -> slot 10 + c (bank × 4 + group × 2 + line; 8 takes no voice)
//   music channel b = 0, 1        -> slot 20 + 2b + bgmToggle[b] (1 is the ".sub" layer)
// Main thread only; everything does nothing and returns 0 while there is no sound manager.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kSeChannelCount = 10;
constexpr int kScriptSeChannelCount = 5;
constexpr int kVoiceChannelCount = 9;
constexpr int kVoiceSlotBase = 10;
constexpr int kBgmSlotBase = 20;
constexpr uint32_t kVoiceStopFadeMs = 75;

// One script sound-effect channel; saved raw (56 bytes) with every slot file.
struct SeChannel {
  int32_t active;  // given a sound by the script (even when mute or skipping kept it silent)
  int32_t delayMs;
  int32_t endless;  // loops forever
  int32_t waitForEnd;
  int32_t waitForFade;
  int32_t fromVoiceArchives;  // ambient class
  int32_t volume;             // 0..10, tenths of the class volume
  int32_t pan;                // -1000..1000
  int32_t reverb;             // 0..29
  char name[20];              // member name with its extension
};
static_assert(sizeof(SeChannel) == 56, "SeChannel is stored as a 56-byte block");
constexpr size_t kSeChannelFileSize = 56;
// Slot-file form; Read refuses an unterminated name.
void WriteSeChannel(const SeChannel& channel, uint8_t* out);
int ReadSeChannel(const uint8_t* in, size_t size, SeChannel* out);

extern SeChannel g_seChannels[kScriptSeChannelCount];
extern int32_t g_voiceBank;

// Music.
int PlayBgm(const char* name, int channel, int32_t volume, int crossFade, uint32_t fadeMs, int32_t loops,
            uint32_t delayMs);
void StopBgm(int channel);
int FadeOutBgm(int channel, uint32_t ms);
void SetBgmVolume(int channel, uint32_t rampMs, int32_t volume);
double GetBgmPosition();
int IsBgmPlaying();

// Sound effects and voices.
int PlaySeOrVoice(int channel, const char* name, int isVoice, int32_t volume, int32_t loops, int32_t fadeIn,
                  uint32_t fadeMs, uint32_t delayMs, int32_t pan, int32_t reverb, int32_t fromVoiceArchives);
void StopSe(int channel);
int FindVoicePackArchive(const char* name);

// Script sound-effect channels.
int AreWaitedSoundsPlaying();
// kind 0: the channels of the sound-effect class, 1: the ambient class, 2: all five.
void StopSeChannels(int kind);
inline void StopScriptSoundEffects() { StopSeChannels(2); }

// Voices. line -1 both lines, 0 the primary, 1 the secondary.
int VoiceChannel(int bank, int group, int line);
void StopVoice(int line);
int IsVoicePlaying();
int32_t GetVoiceChannelVolume(int channel);
int IsVoiceGroupMuted(int group);
void SetVoiceMute(int muted);
void SetVoiceVolumeSetting(int32_t volume);

// Ambient ducking: a starting voice silences the ambient script channels at once (when the
// setting is on and ambient sound is not muted); once voices end, the endless ones ramp back over
// 200 ms.
void DuckAmbientSounds();
void RestoreDuckedAmbientSounds();

void PauseAllSounds();
void ResumeAllSounds();
