/*
 * Derives a text reveal time from the voice's length, giving 0 when a lookup fails.
 */
#include "text/message_env.h"

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "text/backlog.h"

int VoiceRevealMs() {
  const int group = GetBacklogVoiceGroup();
  if (IsVoiceGroupMuted(group)) return 0;
  const int channel = VoiceChannel(g_voiceBank, group, 0);
  if (channel < 0) return 0;
  const double bytes = GetSlotLength(kVoiceSlotBase + channel);
  if (!(bytes > 0)) return 0;
  // Truncation comes before doubling: 199 bytes give 1, then 2 ms.
  const double ms = 2.0 * double(int64_t(0.01 * bytes));
  // Capping first keeps the cast within int range.
  return ms > 2e9 ? 2000000000 : int(ms);
}
