// Movie streams: the first video and audio streams of a file (MPEG-1/2 program streams and
// whatever else the decoders know), a stream clock in 100 ns units that runs on the platform clock,
// and a sample that is updated synchronously: the update waits for the frame due next, skips frames
// that are already late and reports the end of the stream. The sound goes into one buffer of the
// audio mixer, resampled to the device's format, and stops and seeks with the clock.
//
// Main thread only, except StopMovieStream, which also wakes an update waiting on another thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"
#include "platform/surface.h"

namespace platform {

struct MovieStream;

// Opens path (UTF-8, on disk) and decodes its first frame: null when the file does not open, has
// no video stream or no frame of it decodes. With an audio device, the first audio stream that
// decodes is played into a mixer buffer of that device; without one the movie is silent.
MovieStream* OpenMovieStream(const char* path, AudioDevice* audio);
void CloseMovieStream(MovieStream* movie);

// The size of the decoded frames.
int MovieFrameWidth(const MovieStream* movie);
int MovieFrameHeight(const MovieStream* movie);
bool MovieHasAudio(const MovieStream* movie);

// The stream clock: run from the current position, stop (the position stays), and the position.
void RunMovieStream(MovieStream* movie);
void StopMovieStream(MovieStream* movie);
bool IsMovieStreamRunning(const MovieStream* movie);
int64_t MovieStreamTime(const MovieStream* movie);
// Positions the stream exactly at time (100 ns from its start): the next update shows the frame
// that is on screen at that time. A time past the end positions at the end. False when the file
// cannot be read from there (the stream then reports its end).
bool SeekMovieStream(MovieStream* movie, int64_t time);

enum class MovieUpdate {
  Frame,    // a new frame is in the sample
  Stopped,  // the clock is stopped: the sample is unchanged and nothing was waited for
  End,      // the stream has ended (or its data could not be decoded any further)
};
// While running, waits (by the platform clock's sleep, at most 250 ms) until the next frame is
// due and puts it into the sample; frames whose successor is already due are skipped. Also keeps
// the sound buffer fed.
MovieUpdate UpdateMovieSample(MovieStream* movie);
// Pacing off (benchmarks, tools): every update takes the next frame at once and the clock follows
// the frames.
void SetMoviePacing(MovieStream* movie, bool on);

// Converts the sample into rect of the surface, in the surface's pixel format, scaled when the
// rectangle is not the frame's size (bilinear when smooth, else nearest). False when the surface
// is busy or lost, rect is empty or outside it, or there is no frame yet.
bool DrawMovieSample(MovieStream* movie, Surface* surface, const SurfaceRect& rect, bool smooth);

// The sound's volume in hundredths of a decibel (-10000 silent .. 0).
void SetMovieVolume(MovieStream* movie, int32_t volume);
int32_t MovieVolume(const MovieStream* movie);

}  // namespace platform
