// Writes MPEG-1 video with MP2 sound in an MPEG program stream (the tools' way to make movies).
// Output is the same on every run for the same input.
#pragma once

#include <cstdint>

namespace platform {

struct MovieWriter;

// width and height even, 16..4095; fps 24, 25, 30, 50 or 60; a key frame every gopFrames frames;
// withSound: 44,100 Hz 16-bit stereo goes with it. Null when the file cannot be written or the
// encoders do not open.
MovieWriter* OpenMovieWriter(const char* path, int width, int height, int fps, int gopFrames, bool withSound);
// One frame of width x height pixels, 3 bytes each (red, green, blue), rows top to bottom.
bool WriteMovieFrame(MovieWriter* writer, const uint8_t* rgb);
// Interleaved stereo samples; give the sound up to each frame's end before the frame.
bool WriteMovieSound(MovieWriter* writer, const int16_t* samples, int frames);
// Flushes the encoders and finishes the file; false when anything failed. Frees the writer.
bool CloseMovieWriter(MovieWriter* writer);

}  // namespace platform
