// The OpenCV filters of display/image_ops.cpp, built as a module of their own that the game opens
// on first use (or ahead, on a helper thread): OpenCV and the libraries it brings cost the start
// of every run 3 ms and more otherwise. Plain C calls, so that no OpenCV type crosses.
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of 3 (blue, green, red) or 4 (and alpha) bytes a pixel, stride bytes apart.
struct FilterImage {
  uint8_t* pixels;
  int width, height, channels;
  size_t stride;
};

extern "C" {
// Each returns 1, or 0 when OpenCV refused (an exception); out has the size asked for and in's
// channels. Resizes with cubic interpolation when both sides grow, else by area.
int MorowaFilterResize(const FilterImage* in, FilterImage* out);
// Turns by angle degrees and scales about (centreX, centreY) of in, then moves by (shiftX, shiftY);
// what falls outside in is black and clear.
int MorowaFilterRotateScale(const FilterImage* in, FilterImage* out, double centreX, double centreY,
                            double angle, double scale, double shiftX, double shiftY);
// A normalised aperture x aperture box blur, and a 3x3 kernel, both with the edges repeated.
int MorowaFilterBox(const FilterImage* in, FilterImage* out, int aperture);
int MorowaFilter3x3(const FilterImage* in, FilterImage* out, const float kernel[9]);
}
