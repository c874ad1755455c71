// Texture sets: one picture as a grid of 256x256 Direct3D textures, made from a frame of a ".zel"
// member of "Chip_3D.arc" (the textured dialog's pictures) or copied from a plane's surface (the
// two pages of the shatter). A set made from a file can rebuild its textures after a device loss.
// Every texture failure is fatal: the box "D3D Error(Chip)", "info.txt", and the program closes.
#pragma once

#include <cstdint>

#include "platform/d3d_device.h"
#include "platform/surface.h"

constexpr int kTextureTileSize = 256;
constexpr const char kTextureArchive[] = "Chip_3D.arc";

namespace TextureStatus {
constexpr int Ok = 0;
constexpr int CreateFailed = 1;
constexpr int OpenFailed = 2;
constexpr int NoPixelFormat = 3;
constexpr int NoTextureSize = 4;
constexpr int Other = 5;  // a surface or texture refused to lock
}  // namespace TextureStatus

struct TextureSet {
  int32_t status;
  int32_t width, height;
  int32_t tileCount, tilesX, tilesY;
  platform::D3DTexture** tiles;  // tileCount, row by row; null entries are missing tiles
  int32_t fromSurface;           // 1: a copy of a surface, never rebuilt
  int32_t frameX, frameY;        // the frame's placement offset
  int32_t frame;                 // from 0
  char archive[260];
  char entry[260];
};

// Frame (from 0) of the member of "Chip_3D.arc"; a failure reports itself. A member that is not a
// four-plane picture gives a set of blank tiles, said on stderr. Returns set.
TextureSet* LoadTextureSetFromZel(TextureSet* set, platform::D3DDevice* device, const char* entryName,
                                  int frame);
// The same from any archive, without the report (the kit and the fuzz target read through it).
TextureSet* BuildTextureSetFromArchive(TextureSet* set, platform::D3DDevice* device, const char* archive,
                                       const char* entryName, int frame);
TextureSet* CreateTextureSetFromSurface(TextureSet* set, platform::D3DDevice* device,
                                        platform::Surface* surface, int bitsPerPixel);
void ReleaseTextureSet(TextureSet* set);
// Before the device goes: the tile textures released, the set and its tile array kept.
void ReleaseTextureSetTiles(TextureSet* set);
int RestoreTextureSet(TextureSet* set, platform::D3DDevice* device);
void ReportTextureError(const TextureSet* set, const char* name);

// The status text in UTF-8 ("[%s]のオープンに失敗しました" filled with the name); "" out of range.
const char* TextureStatusFormat(int status);
