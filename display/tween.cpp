/*
 * Advances a millisecond timer through its start delay and its passes, and turns the result into a
 * progress fraction. AdvanceTween uses time for the delay first and gives the surplus to the
 * current pass, so a large step loses no time there. The fixed 28-byte form lets a timer be stored
 * and resumed midway.
 */
#include "display/tween.h"

#include "resources/record_io.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) { StoreLe32(p, v); }

uint32_t GetU32(const uint8_t* p) { return LoadLe32(p); }

}  // namespace

void AdvanceTween(TweenTimer* timer, uint32_t ms) {
  if (!timer || !timer->active) return;
  if (timer->delay) {
    timer->delayElapsed += ms;
    if (timer->delayElapsed < timer->delay) return;
    // With a delay of 100, 90 already waited and 30 more, 20 ms go to the pass. Clearing delay
    // below makes later calls skip this block.
    ms = timer->delayElapsed - timer->delay;
    timer->started = 1;
    timer->delay = 0;
  }
  if (ms == 0) return;
  timer->elapsed += ms;
  if (timer->repeat != 0 && timer->elapsed > timer->duration) {
    if (timer->duration == 0) {
      // Every pass of an empty timer ends at once: the counted passes run out now, an endless one
      // stays at its (empty) end.
      if (timer->repeat > 0) timer->repeat = 0;
      timer->elapsed = 0;
    } else {
      // Same as subtracting one duration at a time while elapsed > duration, without the loop.
      uint32_t passes = (timer->elapsed - 1) / timer->duration;
      // With duration 100, elapsed 250 wraps by 2 passes to 50, while 200 wraps by 1 to 100.
      // Elapsed thus stays in 1..duration, and a pass can rest exactly at its end.
      timer->elapsed -= passes * timer->duration;
      if (timer->repeat > 0)
        timer->repeat = passes >= uint32_t(timer->repeat) ? 0 : timer->repeat - int32_t(passes);
      return;
    }
  }
  if (timer->repeat == 0) {
    if (timer->elapsed > timer->duration) timer->elapsed = timer->duration;
    if (timer->elapsed == timer->duration) timer->active = 0;
  }
}

double GetTweenProgress(const TweenTimer* timer) {
  // A finished timer is inactive and so reads 0.0, not 1.0.
  if (!timer || !timer->active) return 0.0;
  if (timer->duration == 0) return 1.0;
  return double(timer->elapsed) / double(timer->duration);
}

void WriteTweenTimer(uint8_t* out, const TweenTimer& t) {
  // The order must match ReadTweenTimer; a repeat of -1 is stored as 0xFFFFFFFF and reads back as
  // -1.
  const uint32_t v[7] = {uint32_t(t.repeat), uint32_t(t.active),  t.elapsed,
                         t.duration,         uint32_t(t.started), t.delay,
                         t.delayElapsed};
  for (int i = 0; i < 7; ++i) PutU32(out + 4 * i, v[i]);
}

void ReadTweenTimer(const uint8_t* in, TweenTimer* t) {
  t->repeat = int32_t(GetU32(in));
  t->active = int32_t(GetU32(in + 4));
  t->elapsed = GetU32(in + 8);
  t->duration = GetU32(in + 12);
  t->started = int32_t(GetU32(in + 16));
  t->delay = GetU32(in + 20);
  t->delayElapsed = GetU32(in + 24);
}
