// Slot-file form of a script sound-effect channel.
#include <cstdint>

#include "devices/sound/sound_channels.h"
#include "resources/record_io.h"

void WriteSeChannel(const SeChannel& c, uint8_t* out) {
  RecordWriter w{out};
  w.I32(c.active), w.I32(c.delayMs), w.I32(c.endless), w.I32(c.waitForEnd), w.I32(c.waitForFade);
  w.I32(c.fromVoiceArchives), w.I32(c.volume), w.I32(c.pan), w.I32(c.reverb);
  w.Text(c.name, sizeof c.name);
}
static_assert(kSeChannelFileSize == 9 * 4 + sizeof(SeChannel::name));

int ReadSeChannel(const uint8_t* in, size_t size, SeChannel* out) {
  if (!in || !out || size < kSeChannelFileSize) return 0;
  RecordReader r{in};
  SeChannel c{};
  c.active = r.I32(), c.delayMs = r.I32(), c.endless = r.I32(), c.waitForEnd = r.I32(),
  c.waitForFade = r.I32();
  c.fromVoiceArchives = r.I32(), c.volume = r.I32(), c.pan = r.I32(), c.reverb = r.I32();
  // Volume, pan and reverb are taken as the script gave them: the channels bound them as they play.
  // The volume stays within the signed byte its operand is: a larger one would overflow the
  // products with the class volume that a load and the settings form.
  if (c.volume < INT8_MIN || c.volume > INT8_MAX) return 0;
  if (!r.Text(c.name, sizeof c.name)) return 0;
  *out = c;
  return 1;
}
