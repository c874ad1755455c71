// The loaders that fill planes from image files, and the rebuild of planes from their sources.
#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/screen_record.h"
#include "resources/image_stream.h"
#include "resources/resource_errors.h"
#include "resources/zok.h"
#include "scene/layer_motion.h"
#include "scene/repaint.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/reveal.h"

namespace {

struct Allocation {
  void* block = nullptr;
  Allocation() = default;
  Allocation(const Allocation&) = delete;
  Allocation& operator=(const Allocation&) = delete;
  ~Allocation() { ReleaseDecodeBlock(block); }
  void Take(Allocation& from) {
    ReleaseDecodeBlock(block);
    block = std::exchange(from.block, nullptr);
  }
};

int DecodeFrameNow(const char* name, int imageNo, const char* archive, int colourFilter, Allocation* buffer,
                   uint8_t** planes, ZokFrameInfo* info, int* bits) {
  if (!GetZokFrameInfo(name, archive, info, bits, imageNo, 0)) return 0;
  return LoadZokRgbFrame(info, name, archive, &buffer->block, planes, imageNo, colourFilter);
}

// An 8-bit mask's frame; its record gives the size.
int DecodeMaskNow(const char* name, int imageNo, const char* archive, Allocation* buffer, uint8_t** pixels,
                  ZokFrameInfo* info) {
  int bits = 0;
  if (!GetZokFrameInfo(name, archive, info, &bits, imageNo, 1) || bits != 8) return 0;
  return LoadZokIndexedFrame(name, archive, info, &buffer->block, pixels, imageNo, 0);
}

struct AheadItem {
  enum State { Waiting, Decoding, Decoded, Failed, Taken };
  std::string name, archive;
  bool mask = false;
  bool loose = false;      // a file of the game folder, not an archive member
  bool checkOnly = false;  // only checked: no plane's memory goes with it
  State state = Waiting;
  Allocation buffer;
  uint8_t* planes = nullptr;
  ZokFrameInfo info{};
  int bits = 0;
  platform::PreparedBlock block;  // the plane's memory, its pages in place
  ResourceNotes notes;
};

struct AheadSet {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<AheadItem>> items;  // not changed once the helpers run
  std::vector<std::thread> helpers;
  bool stopping = false;
  int taken = 0, decodedByTheLoad = 0;
  size_t held = 0;  // bytes decoded and not yet taken
};
// The helpers wait while this much lies decoded and untaken, so that running far ahead of the loads
// does not raise the peak of memory.
constexpr size_t kAheadHeldBytes = size_t(12) << 20;

size_t HeldBytes(const AheadItem& item) {
  return size_t(item.info.width) * size_t(item.info.height) * (item.mask ? 1 : 4) + item.block.bytes();
}
// The display's planes are 32 bits a pixel but where the device says otherwise, which is known only
// once it is set up: a block of another size is simply not taken.
constexpr int kPreparedBitsPerPixel = 32;
// The main thread's: a helper that loads (the scene-replay screen's check) decodes by itself.
thread_local AheadSet* g_ahead = nullptr;

void DecodeAhead(AheadSet* set) {
  for (;;) {
    AheadItem* item = nullptr;
    {
      std::unique_lock<std::mutex> hold(set->lock);
      set->changed.wait(hold, [&] { return set->stopping || set->held < kAheadHeldBytes; });
      if (set->stopping) return;
      for (auto& i : set->items)
        if (i->state == AheadItem::Waiting) {
          item = i.get();
          break;
        }
      if (!item) return;
      item->state = AheadItem::Decoding;
    }
    bool ok = false;
    try {
      HoldResourceNotes hold(&item->notes);
      const char* archive = item->loose ? nullptr : item->archive.c_str();
      ok = item->mask
               ? DecodeMaskNow(item->name.c_str(), 1, archive, &item->buffer, &item->planes, &item->info) != 0
               : DecodeFrameNow(item->name.c_str(), 1, archive, 0, &item->buffer, &item->planes, &item->info,
                                &item->bits) != 0;
      // The plane it will be uploaded to gets its pages here too, not on the loading thread.
      if (ok && !item->mask && !item->checkOnly)
        item->block = platform::PreparedBlock(item->info.width, item->info.height, kPreparedBitsPerPixel);
    } catch (...) {
      ok = false;
    }
    {
      std::lock_guard<std::mutex> hold(set->lock);
      item->state = ok ? AheadItem::Decoded : AheadItem::Failed;
      if (ok) set->held += HeldBytes(*item);
    }
    set->changed.notify_all();
  }
}

// Marks an item the load asks for as taken, once no helper works on it: true when a helper made it,
// false when the load is to make it itself (a failure, or one not begun).
bool ClaimAhead(AheadSet* set, AheadItem* item, std::unique_lock<std::mutex>& hold) {
  set->changed.wait(hold, [&] { return item->state != AheadItem::Decoding; });
  const bool made = item->state == AheadItem::Decoded;
  item->state = AheadItem::Taken;
  if (!made) {
    ++set->decodedByTheLoad;
    return false;
  }
  ++set->taken;
  set->held -= HeldBytes(*item);
  set->changed.notify_all();  // a helper may wait for room
  return true;
}

// The picture (or mask) decoded ahead, when it was; false sends the load to decode it itself.
bool TakeDecodedAhead(bool mask, const char* name, int imageNo, const char* archive, int colourFilter,
                      Allocation* buffer, uint8_t** planes, ZokFrameInfo* info, int* bits,
                      platform::PreparedBlock* block) {
  AheadSet* set = g_ahead;
  if (!set || imageNo != 1 || colourFilter != 0 || !name) return false;
  std::unique_lock<std::mutex> hold(set->lock);
  AheadItem* item = nullptr;
  for (auto& i : set->items)
    if (i->state != AheadItem::Taken && i->mask == mask && i->name == name &&
        i->loose == (archive == nullptr) && (i->loose || i->archive == archive)) {
      item = i.get();
      break;
    }
  if (!item || !ClaimAhead(set, item, hold)) return false;
  buffer->Take(item->buffer);
  *planes = item->planes;
  *info = item->info;
  if (bits) *bits = item->bits;
  if (block) *block = std::move(item->block);
  const ResourceNotes notes = std::move(item->notes);
  hold.unlock();
  notes.Replay();
  return true;
}

// Reads frame imageNo into buffer; the frame's record is the one actually decoded. A picture decoded
// ahead may come with its plane's memory.
int DecodeFrame(const char* name, int imageNo, const char* archive, int colourFilter, Allocation* buffer,
                uint8_t** planes, ZokFrameInfo* info, int* bits, platform::PreparedBlock* block = nullptr) {
  if (TakeDecodedAhead(false, name, imageNo, archive, colourFilter, buffer, planes, info, bits, block))
    return 1;
  return DecodeFrameNow(name, imageNo, archive, colourFilter, buffer, planes, info, bits);
}

// Reads and uploads frame imageNo; the buffer is sized from the frame actually decoded.
int LoadFrame(const char* name, PlaneId plane, int imageNo, const char* archive, int colourFilter,
              bool refuseOddWidth, ZokFrameInfo* frameOut, int* bitsOut) {
  if (plane < 0 || plane >= kPlaneCount || !name) return 0;
  ZokFrameInfo info{};
  int bits = 0;
  Allocation buffer;
  uint8_t* planes = nullptr;
  platform::PreparedBlock block;
  if (!DecodeFrame(name, imageNo, archive, colourFilter, &buffer, &planes, &info, &bits, &block)) return 0;
  {
    const platform::SurfaceBlockOffer offer(&block);
    if (!CreatePlane(plane, info.width, info.height)) return 0;
  }
  if (refuseOddWidth && (info.width & 1)) return 0;
  if (!UploadPlanarImage(planes, plane, info.width, info.height, imageNo, archive, name, colourFilter))
    return 0;
  if (frameOut) *frameOut = info;
  if (bitsOut) *bitsOut = bits;
  NoteResourceLoaded();
  return 1;
}

}  // namespace

int ReloadPlaneSource(PlaneId plane) {
  const PlaneSource source = g_planeSources[plane];  // the loaders rewrite the record
  if (!source.name[0]) return 1;
  if (source.hasOverlays)
    return LoadImageWithOverlays(plane, uint32_t(source.overlayMask), source.archive, source.name,
                                 source.colourFilter);
  // Without the odd-width refusal: a source recorded was uploaded once, by either loader, and a
  // frame loaded with its record (the odd widths the screens' parts may have) must come back too.
  return LoadFrame(source.name, plane, source.imageNo, source.archive, source.colourFilter, false, nullptr,
                   nullptr);
}

int LoadImageToPlane(const char* name, PlaneId plane, int imageNo, const char* archive, int colourFilter) {
  return LoadFrame(name, plane, imageNo, archive, colourFilter, true, nullptr, nullptr);
}

int LoadImageToPlaneWithInfo(const char* name, PlaneId plane, int imageNo, ZokFrameInfo* frameOut,
                             int* bitsPerPixelOut, const char* archive) {
  return LoadFrame(name, plane, imageNo, archive, 0, false, frameOut, bitsPerPixelOut);
}

int CheckImageFrame(const char* name, int imageNo, const char* archive, bool refuseOddWidth,
                    ZokFrameInfo* frameOut, int* bitsPerPixelOut) {
  if (!name) return 0;
  ZokFrameInfo info{};
  int bits = 0;
  Allocation buffer;
  uint8_t* planes = nullptr;
  if (!DecodeFrame(name, imageNo, archive, 0, &buffer, &planes, &info, &bits)) return 0;
  if (refuseOddWidth && (info.width & 1)) return 0;
  if (frameOut) *frameOut = info;
  if (bitsPerPixelOut) *bitsPerPixelOut = bits;
  NoteResourceLoaded();
  return 1;
}

PicturesDecodedAhead::PicturesDecodedAhead(const AheadPicture* pictures, int count, int threads) {
  if (g_ahead || count <= 0 || threads <= 0) return;
  AheadSet* set = new (std::nothrow) AheadSet;
  if (!set) return;
  try {
    for (int k = 0; k < count; ++k) {
      const AheadPicture& p = pictures[k];
      if (!p.name) continue;
      auto item = std::make_unique<AheadItem>();
      item->name = p.name;
      item->loose = p.archive == nullptr;
      item->mask = p.mask;
      item->checkOnly = p.checkOnly;
      if (!item->loose) item->archive = p.archive;
      set->items.push_back(std::move(item));
    }
    for (int t = 0; t < threads && t < count; ++t) set->helpers.emplace_back(DecodeAhead, set);
  } catch (...) {
    // fewer helpers, or none: the loads decode what is left themselves
  }
  if (set->helpers.empty()) {
    delete set;
    return;
  }
  g_ahead = set;
  owner_ = true;
}

PicturesDecodedAhead::~PicturesDecodedAhead() {
  AheadSet* set = g_ahead;
  if (!owner_ || !set) return;
  g_ahead = nullptr;
  {
    std::lock_guard<std::mutex> hold(set->lock);
    set->stopping = true;
  }
  set->changed.notify_all();
  for (std::thread& t : set->helpers) t.join();
  delete set;
  // The helpers' heaps keep what they decoded into: given back, not held for the rest of the run.
  malloc_trim(0);
}

void PicturesDecodedAhead::WaitForHelpers() const {
  AheadSet* set = owner_ ? g_ahead : nullptr;
  if (!set) return;
  std::unique_lock<std::mutex> hold(set->lock);
  set->changed.wait(hold, [&] {
    if (set->held >= kAheadHeldBytes) return true;  // the helpers wait for loads to take some
    for (auto& i : set->items)
      if (i->state == AheadItem::Waiting || i->state == AheadItem::Decoding) return false;
    return true;
  });
}

int PicturesDecodedAhead::taken() const { return owner_ && g_ahead ? g_ahead->taken : 0; }
int PicturesDecodedAhead::decodedByTheLoad() const {
  return owner_ && g_ahead ? g_ahead->decodedByTheLoad : 0;
}

int LoadImageWithOverlays(PlaneId plane, uint32_t overlayMask, const char* archive, const char* name,
                          int colourFilter) {
  if (!LoadImageToPlane(name, plane, 1, archive, colourFilter)) return 0;
  if (overlayMask == 0) return 1;
  for (int i = 0; i < 32 && (overlayMask >> i) != 0; ++i) {
    if (!(overlayMask >> i & 1)) continue;
    ZokFrameInfo info{};
    int bits = 0;
    if (!GetZokFrameInfo(name, archive, &info, &bits, i + 2, 0)) return 0;
    Allocation buffer;
    uint8_t* planes = nullptr;
    if (!LoadZokRgbFrame(&info, name, archive, &buffer.block, &planes, i + 2, colourFilter)) return 0;
    if (!PutPlanarImage(planes, plane, info.width, info.height, info.x, info.y, overlayMask, info.reserved))
      return 0;
  }
  NoteResourceLoaded();
  return 1;
}

int LoadMaskImage(const char* archive, const char* name, int imageNo, void** allocationOut, uint8_t** maskOut,
                  int* widthOut, int* heightOut) {
  if (!allocationOut || !maskOut) return 0;
  *allocationOut = nullptr;
  *maskOut = nullptr;
  Allocation buffer;
  uint8_t* pixels = nullptr;
  ZokFrameInfo info{};
  if (!TakeDecodedAhead(true, name, imageNo, archive, 0, &buffer, &pixels, &info, nullptr, nullptr) &&
      !DecodeMaskNow(name, imageNo, archive, &buffer, &pixels, &info))
    return 0;
  *allocationOut = std::exchange(buffer.block, nullptr);
  *maskOut = pixels;
  if (widthOut) *widthOut = info.width;
  if (heightOut) *heightOut = info.height;
  NoteResourceLoaded();
  return 1;
}

int RecreateAllPlanes() {
  for (PlaneId plane = 0; plane < kPlaneCount; ++plane) {
    if (!g_planeSizes[plane].exists) continue;
    if (!CreatePlane(plane, g_planeSizes[plane].width, g_planeSizes[plane].height)) return 0;
    if (!ReloadPlaneSource(plane)) return 0;
  }
  if (g_movieMode != 0) {
    if (OpenMovie(nullptr, nullptr, 1)) {
      StartMovie();
    } else {
      StopLostSceneMovie();
      g_movieMode = 0;
      ReleaseMovie();
    }
  }
  RedrawActiveScreen();
  RedrawMessageText(0);
  return RestoreEffectTextures();
}

int ReloadLostPlanes() {
  ForgetScreenOps();
  for (PlaneId plane = 0; plane < kPlaneCount; ++plane) {
    platform::Surface* s = g_planes[plane];
    if (!s || !platform::IsSurfaceLost(s)) continue;
    if (platform::RestoreSurface(s) != platform::SurfaceResult::Ok) return 0;
    platform::FillSurfaceRect(s, nullptr, 0);
    if (!ReloadPlaneSource(plane)) return 0;
  }
  return 1;
}
