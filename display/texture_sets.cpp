/*
 * Cuts one picture, either a frame of an archive member or a surface, into a row-major grid of
 * square textures held by a TextureSet. Both builders reset the set, size the grid, then create
 * and fill one tile after another until one fails; the outcome is left in the set's status. A set
 * from an archive keeps the names it came from, so released or lost tiles can be decoded again,
 * while a set from a surface keeps no source. BuildTextureSetFromArchive leaves reporting a
 * failure to its caller; the other loading and restoring paths report it themselves, which also
 * asks the main window to close.
 */
#include "display/texture_sets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "display/blend.h"
#include "display/display.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/zok.h"
#include "shell/shell.h"

using platform::D3DDevice;
using platform::D3DTexture;
using platform::TextureFormat;

namespace {

constexpr int T = kTextureTileSize;

// Overwrites the tile pointer without freeing it, so it also works on a set never initialised. A
// set that already owns tiles must go through ReleaseTextureSet before it is built again.
void ClearSet(TextureSet* set) {
  set->status = TextureStatus::Ok;
  set->tileCount = set->tilesX = set->tilesY = 0;
  set->tiles = nullptr;
}

// Releases the tile textures; the array stays, with every entry missing.
void ReleaseTiles(TextureSet* set) {
  if (!set->tiles) return;
  // tileCount stays as it is, because RestoreTextureSet walks the same grid to fill the null
  // entries again.
  for (int i = 0; i < set->tileCount; ++i) {
    platform::ReleaseTexture(set->tiles[i]);
    set->tiles[i] = nullptr;
  }
}

// A sized picture: the tile grid and a zeroed tile array. False (status set) when it cannot be.
bool MakeGrid(TextureSet* set, int width, int height, int failStatus) {
  // Each side is bounded before the product is taken, and the product is taken in 64 bits so that
  // it cannot overflow.
  if (width <= 0 || height <= 0 || width > kZokMaxSide || height > kZokMaxSide ||
      int64_t{width} * height > kZokMaxPixels) {
    set->status = failStatus;
    return false;
  }
  set->width = width;
  set->height = height;
  // Rounds up, so a partly filled tile still gets its place: a width of 300 gives (300 + 255) /
  // 256 = 2 columns, a width of 256 gives 1.
  set->tilesX = (width + T - 1) / T;
  set->tilesY = (height + T - 1) / T;
  set->tileCount = set->tilesX * set->tilesY;
  // The trailing () zeroes the entries. A build that stops midway thus leaves null, not garbage,
  // for the tiles it never reached.
  set->tiles = new (std::nothrow) D3DTexture*[size_t(set->tileCount)]();
  if (!set->tiles) {
    set->tileCount = set->tilesX = set->tilesY = 0;
    set->status = TextureStatus::Other;
    return false;
  }
  return true;
}

// A new 256x256 tile, filled with 0, in the format the device offers. Returns the status.
int CreateTile(D3DDevice* device, D3DTexture** out) {
  // The check may change the size and format it is handed. Another size is refused because the
  // grid is laid out in steps of T, and another format because the surface copy writes only these
  // two layouts.
  int w = T, h = T;
  TextureFormat format = TextureFormat::A8R8G8B8;
  if (!platform::CheckTextureRequirements(device, &w, &h, &format)) return TextureStatus::CreateFailed;
  if (format != TextureFormat::A8R8G8B8 && format != TextureFormat::A4R4G4B4)
    return TextureStatus::NoPixelFormat;
  if (w != T || h != T) return TextureStatus::NoTextureSize;
  D3DTexture* t = platform::CreateTexture(device, T, T, format);
  if (!t) return TextureStatus::CreateFailed;
  // The fill is what shows wherever no picture pixel is written later: past the right and bottom
  // edges of the picture, and all over a blank member.
  if (platform::FillTexture(t, 0) != platform::SurfaceResult::Ok) {
    platform::ReleaseTexture(t);
    return TextureStatus::CreateFailed;
  }
  *out = t;
  return TextureStatus::Ok;
}

// A member that opened but holds no four-plane pictures: its tiles stay blank (0).
bool IsBlankMember(const ZokReader& reader) { return reader.error == 0 && reader.kind != ZokKind::FourPlane; }

// The frame's region of the tile decoded into its locked texture. Returns the status.
int DecodeTile(ZokReader* reader, int frame, D3DTexture* t, int column, int row) {
  const platform::TextureMasks m = platform::TextureFormatMasks(platform::TextureFormatOf(t));
  const ZokChannelMasks masks{m.alpha, m.red, m.green, m.blue};
  void* pixels = nullptr;
  int pitch = 0;
  if (platform::LockTexture(t, &pixels, &pitch) != platform::SurfaceResult::Ok) return TextureStatus::Other;
  // In picture coordinates, right and bottom exclusive: column 1, row 0 gives 256, 0, 512, 256. On
  // the last column or row it can reach past the picture.
  ZokClipRect clip{T * column, T * row, T * column + T, T * row + T};
  const int ok = IsBlankMember(*reader) ||
                 DecodeZokFrameToSurface(&masks, frame, reader, pixels, pitch, &clip, m.bitsPerPixel);
  platform::UnlockTexture(t);
  return ok ? TextureStatus::Ok : TextureStatus::OpenFailed;
}

// Cuts names off at 259 characters and turns null into an empty string. The set holds copies, so
// the caller's strings need not outlive the call.
void CopyName(char (&to)[260], const char* from) { std::snprintf(to, sizeof to, "%s", from ? from : ""); }

}  // namespace

// Indexed by status, so the order must follow the TextureStatus values. Only entry 2 takes an
// argument, the member name; a status out of range gives an empty text.
const char* TextureStatusFormat(int status) {
  static const char* const kTexts[] = {"成功",
                                       "テクスチャ作成に失敗しました",
                                       "[%s]のオープンに失敗しました",
                                       "適切なピクセルフォーマットが利用できませんでした",
                                       "適切なテクスチャサイズが利用できませんでした",
                                       "不明なエラーが発生しました"};
  return status >= 0 && status <= 5 ? kTexts[status] : "";
}

TextureSet* BuildTextureSetFromArchive(TextureSet* set, D3DDevice* device, const char* archive,
                                       const char* entryName, int frame) {
  if (!set) return nullptr;
  ClearSet(set);
  set->fromSurface = 0;
  set->frame = frame;
  set->frameX = set->frameY = 0;
  CopyName(set->archive, archive);
  CopyName(set->entry, entryName);
  ZokReader reader{};
  OpenZokReader(archive, &reader, entryName);
  ZokSize size{};
  if (reader.error != 0 || !GetZokReaderFrameSize(frame, &size, nullptr, &reader) ||
      !MakeGrid(set, size.width, size.height, TextureStatus::OpenFailed)) {
    // MakeGrid sets its own status when it fails, so this covers only a failed open or size query.
    if (set->status == TextureStatus::Ok) set->status = TextureStatus::OpenFailed;
    CloseZokReader(&reader);
    return set;
  }
  // A colour or 8-bit picture has no alpha to draw with: a blank set, and the game goes on.
  if (IsBlankMember(reader))
    std::fprintf(stderr, "morowa: %s%s%s: not a four-plane (ZELF) picture; its texture is left blank\n",
                 archive && *archive ? archive : "", archive && *archive ? ": " : "",
                 platform::Cp932ToUtf8(entryName ? entryName : "").c_str());
  set->frameX = reader.frames[frame].x;
  set->frameY = reader.frames[frame].y;
  // Tiles run row by row: in a grid 3 wide, tile 4 is column 1, row 1. Tiles made before a failure
  // stay in the set until it is released.
  for (int i = 0; i < set->tileCount && set->status == TextureStatus::Ok; ++i) {
    set->status = CreateTile(device, &set->tiles[i]);
    if (set->status == TextureStatus::Ok)
      set->status = DecodeTile(&reader, frame, set->tiles[i], i % set->tilesX, i / set->tilesX);
  }
  CloseZokReader(&reader);
  return set;
}

TextureSet* LoadTextureSetFromZel(TextureSet* set, D3DDevice* device, const char* entryName, int frame) {
  BuildTextureSetFromArchive(set, device, kTextureArchive, entryName, frame);
  if (set && set->status != TextureStatus::Ok) ReportTextureError(set, entryName);
  return set;
}

TextureSet* CreateTextureSetFromSurface(TextureSet* set, D3DDevice* device, platform::Surface* surface,
                                        int bitsPerPixel) {
  if (!set) return nullptr;
  ClearSet(set);
  set->fromSurface = 1;
  set->frame = set->frameX = set->frameY = 0;
  CopyName(set->archive, "");
  CopyName(set->entry, "");
  const void* pixels = nullptr;
  int pitch = 0;
  // Once this lock succeeds, every way out has to pass UnlockSurface below, which is why failures
  // in the loop break and don't return.
  if (!surface || platform::LockSurfaceForReading(surface, &pixels, &pitch) != platform::SurfaceResult::Ok) {
    set->status = TextureStatus::Other;
    ReportTextureError(set, "");
    return set;
  }
  const int bpp = platform::SurfaceFormatOf(surface).bitsPerPixel;
  const int bytes = bpp / 8;
  if (MakeGrid(set, platform::SurfaceWidth(surface), platform::SurfaceHeight(surface),
               TextureStatus::Other)) {
    for (int i = 0; i < set->tileCount && set->status == TextureStatus::Ok; ++i) {
      set->status = CreateTile(device, &set->tiles[i]);
      if (set->status != TextureStatus::Ok) break;
      void* to = nullptr;
      int toPitch = 0;
      if (platform::LockTexture(set->tiles[i], &to, &toPitch) != platform::SurfaceResult::Ok) {
        set->status = TextureStatus::Other;
        break;
      }
      const bool wide = platform::TextureFormatOf(set->tiles[i]) == TextureFormat::A8R8G8B8;
      const int x0 = T * (i % set->tilesX), y0 = T * (i / set->tilesX);
      // Edge tiles copy only what the picture has left: at width 300 the second column starts at
      // 256 and takes 44 pixels.
      const int w = std::min(T, set->width - x0), h = std::min(T, set->height - y0);
      for (int y = 0; y < h; ++y) {
        const uint8_t* in =
            static_cast<const uint8_t*>(pixels) + size_t(y0 + y) * size_t(pitch) + size_t(x0) * bytes;
        uint8_t* out = static_cast<uint8_t*>(to) + size_t(y) * size_t(toPitch);
        for (int x = 0; x < w; ++x, in += bytes) {
          uint8_t b, g, r;
          UnpackPixel(bpp, in, &b, &g, &r);
          if (wide) {
            const uint32_t v = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            std::memcpy(out + 4 * x, &v, 4);
          } else {
            // Keeps the top four bits of each channel under full alpha: r 0x80, g 0xFF, b 0x10
            // become 0xF8F1.
            const uint16_t v = uint16_t(0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            std::memcpy(out + 2 * x, &v, 2);
          }
        }
      }
      platform::UnlockTexture(set->tiles[i]);
    }
  }
  platform::UnlockSurface(surface);
  if (set->status != TextureStatus::Ok) ReportTextureError(set, "");
  return set;
}

// Leaves the set empty, so calling it twice does no harm. The status is untouched, and restoring a
// released set that was Ok returns 1 without doing anything.
void ReleaseTextureSet(TextureSet* set) {
  if (!set) return;
  ReleaseTiles(set);
  delete[] set->tiles;
  set->tiles = nullptr;
  set->tileCount = set->tilesX = set->tilesY = 0;
}

void ReleaseTextureSetTiles(TextureSet* set) {
  if (set) ReleaseTiles(set);
}

// Returns 1 when nothing is left to restore, 0 otherwise. A failed creation or decode stays in the
// status, so later calls return 0 at once and the error is reported only once from here.
int RestoreTextureSet(TextureSet* set, D3DDevice* device) {
  if (!set || set->status != TextureStatus::Ok) return 0;
  if (!set->tiles || set->fromSurface) return 1;
  ZokReader reader{};
  OpenZokReader(set->archive, &reader, set->entry);
  int result = 1;
  for (int i = 0; i < set->tileCount; ++i) {
    D3DTexture*& tile = set->tiles[i];
    bool fresh = false;
    if (!tile) {
      set->status = CreateTile(device, &tile);
      if (set->status != TextureStatus::Ok) break;
      fresh = true;
    }
    // A tile just created is not lost but still has no picture, so it must go on to the decode;
    // intact older tiles are skipped.
    if (!fresh && !platform::IsTextureLost(tile)) continue;
    if (platform::RestoreTexture(tile) != platform::SurfaceResult::Ok) {
      // The status stays Ok here, so nothing is reported and a later call tries again from the
      // tiles still lost.
      result = 0;
      break;
    }
    set->status = DecodeTile(&reader, set->frame, tile, i % set->tilesX, i / set->tilesX);
    if (set->status != TextureStatus::Ok) break;
  }
  CloseZokReader(&reader);
  if (set->status != TextureStatus::Ok) {
    ReportTextureError(set, set->entry);
    return 0;
  }
  return result;
}

void ReportTextureError(const TextureSet* set, const char* name) {
  const int status = set ? set->status : TextureStatus::Other;
  // The texts are CP932 like the member name that fills status 2's.
  const std::string format = platform::Utf8ToCp932(TextureStatusFormat(status));
  char text[600];
  if (status == TextureStatus::OpenFailed)
    std::snprintf(text, sizeof text, format.c_str(), name ? name : "");
  else
    std::snprintf(text, sizeof text, "%s", format.c_str());
  // The finished text goes in as an argument, not as the format, so a percent sign in a member
  // name is printed as it stands.
  ShowMessage(g_mainWindow, platform::kMessageBoxOk, "D3D Error(Chip)", "%s", text);
  WriteDeviceReport();
  // Set before the close message is posted, so it already holds when that message is handled.
  // Posting returns at once, and the caller carries on with the failed set.
  g_closeConfirmed = 1;
  if (g_mainWindow) platform::PostWindowMessage(g_mainWindow, platform::WindowMessage::Close);
}
