/*
 * Reads an 8-bit RGB PNG from an archive or a loose file into a bottom-up block of blue, green,
 * red rows, and splits such a block into three planes. ReadPngImage opens the entry, DecodePng
 * runs libpng over it through callbacks that stop at the member's end, and the entry is closed
 * again whatever the result. Failures come back as negative codes in the image, which owns the
 * pixels until ClosePngImage or FreePngImage.
 */
#include "resources/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "resources/image_stream.h"
#include "resources/zok.h"

namespace {

// What the decoder reads from: the entry's stream, bounded by the member.
struct PngSource {
  ImageStream in;
};

void ReadPngData(png_structp png, png_bytep data, size_t length) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (!source->in.Read(data, length)) png_error(png, "read past the end of the member");
}

// libpng requires that an error handler does not return; the jump lands at the setjmp in
// DecodePng, which frees what was allocated.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Deflate expands at most 1,032-fold; a header promising more than that from the member is damaged.
bool WithinMember(uint64_t rowBytes, uint64_t height, uint64_t memberBytes) {
  // The extra byte per row is PNG's filter byte. A 640 by 480 picture unpacks to 1921 * 480 =
  // 922080 bytes, so at least 830 bytes must be left in the member.
  return (rowBytes + 1) * height <= memberBytes * 1032 + 65536;
}

// Everything libpng touches lives here, with no C++ object alive across its longjmp.
int DecodePng(PngSource* source, PngImage* image, int headerOnly) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return -2;
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = png_create_info_struct(png);
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    return -2;
  }
  // Volatile because these change after setjmp and are read after the jump back; otherwise their
  // values would be indeterminate.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  volatile int error = -2;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, &endInfo);
    return error;
  }
  png_set_read_fn(png, source, ReadPngData);
  png_set_user_limits(png, kZokMaxSide, kZokMaxSide);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    error = -3;
    png_error(png, "not an 8-bit RGB picture");
  }
  // Rounds up to whole 4-byte units: 5 pixels take 15 bytes and get a stride of 16.
  const uint64_t stride = ((uint64_t{width} * 24 + 31) / 32) * 4;
  if (uint64_t{width} * height > static_cast<uint64_t>(kZokMaxPixels) ||
      !WithinMember(uint64_t{width} * 3, height, source->in.left)) {
    error = -4;
    png_error(png, "larger than allowed");
  }
  if (!headerOnly) {
    error = -4;
    pixels = static_cast<uint8_t*>(std::calloc(stride * height, 1));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, "out of memory");
    error = -2;
    // PNG's top row goes to the last row in memory: with 3 rows, row 0 starts at 2 * stride.
    for (png_uint_32 r = 0; r < height; ++r) rows[r] = pixels + (height - 1 - r) * stride;
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != uint64_t{width} * 3) png_error(png, "unexpected row size");
    png_read_image(png, rows);
    png_read_end(png, endInfo);
  }
  png_destroy_read_struct(&png, &info, &endInfo);
  // Only the row table is freed; the pixels pass to the image, null when only the header was read.
  std::free(rows);
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->bitsPerPixel = 24;
  image->stride = static_cast<int32_t>(stride);
  image->pixels = pixels;
  return 0;
}

}  // namespace

PngImage* ReadPngImage(const char* archiveName, PngImage* image, const char* entryName, int headerOnly) {
  if (!image) return image;
  image->error = 0;
  image->width = image->height = image->bitsPerPixel = image->stride = 0;
  image->pixels = nullptr;
  OpenArchiveEntry(archiveName, &image->entry, entryName, nullptr);
  if (!image->entry.stream) {
    image->error = -1;
    return image;
  }
  PngSource source;
  source.in.stream = image->entry.stream;
  // A loose file's entry size is 0, so its length comes from the file itself.
  source.in.left = archiveName ? image->entry.size : LooseFileBytesLeft(image->entry.stream);
  image->error = DecodePng(&source, image, headerOnly);
  CloseArchiveEntry(&image->entry);
  return image;
}

void ClosePngImage(PngImage* image) {
  if (!image) return;
  std::free(image->pixels);
  image->pixels = nullptr;
  CloseArchiveEntry(&image->entry);
}

void FreePngImage(PngImage* image) {
  if (!image) return;
  ClosePngImage(image);
  // The image must come from new; one held by value is ended with ClosePngImage.
  delete image;
}

void SplitDibToPlanes(const PngImage* image, uint8_t* planes) {
  if (!image || !image->pixels || !planes) return;
  const size_t width = static_cast<size_t>(image->width), height = static_cast<size_t>(image->height);
  const size_t planeSize = width * height;
  uint8_t* blue = planes;
  uint8_t* green = planes + planeSize;
  uint8_t* red = planes + 2 * planeSize;
  for (size_t r = 0; r < height; ++r) {
    // Counts rows from the end of the block to undo the flip, so the planes start with the top
    // row.
    const uint8_t* row = image->pixels + (height - 1 - r) * static_cast<size_t>(image->stride);
    for (size_t c = 0; c < width; ++c) {
      blue[r * width + c] = row[3 * c];
      green[r * width + c] = row[3 * c + 1];
      red[r * width + c] = row[3 * c + 2];
    }
  }
}
