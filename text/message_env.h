// What message preparation reads from the sound channels and the backlog.
#pragma once

// The %V reveal time: 2 x truncate(0.01 x PCM bytes) of the voice on line 0 of the message's voice
// group in the current bank, 0 when that group is muted or nothing plays there.
int VoiceRevealMs();
