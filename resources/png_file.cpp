/*
 * Converts whole pictures between raw pixels and PNG bytes with libpng's png_image calls, in the
 * pixel format the caller names. Both directions clear their output first and leave it empty on
 * failure.
 */
#include "resources/png_file.h"

#include <png.h>

#include <cstring>

bool EncodePngFile(const void* pixels, int width, int height, uint32_t pngFormat, std::vector<uint8_t>& out,
                   const void* colormap, int colormapEntries) {
  out.clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = pngFormat;
  image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
  // With a null buffer libpng only works out the size, so the second call can write into a buffer
  // that is large enough; it then sets size to the bytes written.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) return false;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap)) {
    out.clear();
    return false;
  }
  out.resize(size);
  return true;
}

bool DecodePngFile(const uint8_t* bytes, size_t size, uint32_t pngFormat, std::vector<uint8_t>& pixels,
                   int* width, int* height, std::string* error) {
  pixels.clear();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    if (error) *error = image.message;
    return false;
  }
  if (image.width > 16384 || image.height > 16384) {
    // A successful begin needs a free on this early exit; png_image_finish_read and a failed begin
    // release the image themselves.
    png_image_free(&image);
    if (error) *error = "picture too large";
    return false;
  }
  image.format = pngFormat;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    if (error) *error = image.message;
    pixels.clear();
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}
