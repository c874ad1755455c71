// Whole PNG files in memory, for morowa-kit and the tests (libpng's simplified interface). The game
// itself reads PNG pictures through ReadPngImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// pngFormat is one of libpng's PNG_FORMAT_* values (PNG_FORMAT_RGB, _RGBA, _GRAY, ... with
// PNG_FORMAT_FLAG_LINEAR for 16-bit samples and PNG_FORMAT_FLAG_COLORMAP for a palette, then pixels
// are indices into colormap, whose entries are in the format without the flag).
bool EncodePngFile(const void* pixels, int width, int height, uint32_t pngFormat, std::vector<uint8_t>& out,
                   const void* colormap = nullptr, int colormapEntries = 0);

// Any PNG, converted to pngFormat (8-bit samples). False with a reason on a file libpng refuses.
bool DecodePngFile(const uint8_t* bytes, size_t size, uint32_t pngFormat, std::vector<uint8_t>& pixels,
                   int* width, int* height, std::string* error = nullptr);
