/*
 * Opens, plays, draws and saves one movie at a time, held as the stream in g_moviePlayer.
 * OpenMovie prepares a stream, StartMovie sets it running, and DrawMovieFrame then fetches and
 * draws its pictures. The name, position and frame size in g_movieInfo outlive the stream, so a
 * released movie can be opened again where it stood. g_movieMode decides what happens at the end
 * of a movie: modes 3 and 4 loop, others are released. The save functions store mode, position and
 * name, and LoadMovieState rebuilds a looping scene movie from them.
 */
#include "devices/movie/movie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/sound/sound_system.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/text.h"
#include "resources/archive.h"
#include "resources/record_io.h"
#include "scene/scene.h"
#include "shell/config.h"

// 0 is no movie, 1 and 2 are full screen, 3 is the background and 4 the inset.
int32_t g_movieMode;
int32_t g_movieSkippable;
char g_movieName[kMovieNameBytes];
MoviePlayer g_moviePlayer;
MovieInfo g_movieInfo;

namespace {

constexpr int kMaxFrameSide = 4096;
constexpr RECT kWholeScreen{0, 0, 1024, 768};

// Evaluated when a movie is opened, so a later change of the mute setting does not reach a stream
// that is already open.
platform::AudioDevice* SoundDevice() {
  if (g_gameConfig[ConfigIndex::BgmMute] || !g_soundSystem || !g_soundSystem->manager) return nullptr;
  return g_soundSystem->manager->device;
}

// Needs an open stream: callers check for null first, and must call this before closing it.
void RememberPosition() { g_movieInfo.position = platform::MovieStreamTime(g_moviePlayer.stream); }

bool Blit(platform::MovieStream* stream, platform::Surface* surface, const RECT* rect) {
  const platform::SurfaceRect r{rect->left, rect->top, rect->right, rect->bottom};
  return platform::DrawMovieSample(stream, surface, r, g_gameConfig[ConfigIndex::SmoothScaling] != 0);
}

}  // namespace

// Turns a linear setting of 0 to 1000 into hundredths of a decibel: 1000 gives 0, 500 gives -602,
// 100 gives -2000. Zero and below are caught first because the logarithm has no value there.
int32_t MovieVolumeFor(int32_t setting) {
  if (setting <= 0) return platform::kAudioSilence;
  if (setting >= 1000) return 0;
  return int32_t(2000 * std::log10(setting / 1000.0));
}

// The position is read between stop and close, while the stream still exists; OpenMovie with
// resume seeks back to it.
void ReleaseMovie() {
  if (!g_moviePlayer.stream) return;
  platform::StopMovieStream(g_moviePlayer.stream);
  RememberPosition();
  platform::CloseMovieStream(g_moviePlayer.stream);
  g_moviePlayer.stream = nullptr;
}

void PauseMovie() {
  if (!g_moviePlayer.stream) return;
  platform::StopMovieStream(g_moviePlayer.stream);
  RememberPosition();
}

void ResumeMovie() {
  // A running movie stays where it is: its remembered position is older than what it shows.
  if (!g_moviePlayer.stream || platform::IsMovieStreamRunning(g_moviePlayer.stream)) return;
  platform::SeekMovieStream(g_moviePlayer.stream, g_movieInfo.position);
  platform::RunMovieStream(g_moviePlayer.stream);
}

void StopMovie() {
  if (!g_moviePlayer.stream) return;
  platform::StopMovieStream(g_moviePlayer.stream);
  RememberPosition();
  ReleaseMovie();
}

// With resume set, fileName is ignored and the remembered name and position are used. On success
// the movie is open but not running until StartMovie. Returns 0 on failure, with no movie open.
int OpenMovie(const char* fileName, void* directDraw, int resume) {
  (void)directDraw;
  // When resuming while a movie is still open, this also refreshes the position that the seek
  // below uses.
  ReleaseMovie();  // at most one movie
  char path[kMoviePathBytes];
  const char* source = resume ? g_movieInfo.name : fileName;
  // An overlong name is refused, since a cut one could name another file.
  if (!source || std::strlen(source) >= sizeof path) return 0;
  std::snprintf(path, sizeof path, "%s", source);
  const std::string disk = platform::ResolvePath(path);
  if (disk.empty()) return 0;
  platform::MovieStream* stream = platform::OpenMovieStream(disk.c_str(), SoundDevice());
  if (!stream) return 0;
  platform::SetMovieVolume(stream, MovieVolumeFor(g_gameConfig[ConfigIndex::BgmVolume]));
  g_movieInfo.frameRect = {0, 0, platform::MovieFrameWidth(stream), platform::MovieFrameHeight(stream)};
  std::memcpy(g_movieInfo.name, path, sizeof path);
  if (resume) platform::SeekMovieStream(stream, g_movieInfo.position);
  g_moviePlayer.stream = stream;
  return 1;
}

// A refused frame size leaves the stream open; releasing it is up to the caller.
int StartMovie() {
  platform::MovieStream* stream = g_moviePlayer.stream;
  if (!stream) return 0;
  const int w = platform::MovieFrameWidth(stream), h = platform::MovieFrameHeight(stream);
  if (w < 1 || h < 1 || w > kMaxFrameSide || h > kMaxFrameSide) return 0;
  platform::RunMovieStream(stream);
  return 1;
}

int IsFullScreenMoviePlaying() { return g_movieMode == 1 || g_movieMode == 2; }

// Returns 1 when the movie has reached its end or has no stream, otherwise 0, which also covers a
// missing surface or rectangle. A looping movie reports 1 at each end too, even after it has been
// rewound.
int DrawMovieFrame(PlaneId plane, const RECT* rect, int noRewind) {
  platform::Surface* surface = PlaneSurface(plane);
  if (!surface || !rect) return 0;
  platform::MovieStream* stream = g_moviePlayer.stream;
  if (!stream) {
    // A background or inset mode without its movie has nothing left to loop.
    StopLostSceneMovie();
    return 1;
  }
  switch (platform::UpdateMovieSample(stream)) {
    case platform::MovieUpdate::Stopped:
      return 0;
    case platform::MovieUpdate::Frame:
      Blit(stream, surface, rect);
      return 0;
    case platform::MovieUpdate::End:
      break;
  }
  if (g_movieMode == 3 || g_movieMode == 4) {
    // The loop starts again at once, so that no frame goes by without a picture.
    if (!noRewind && platform::SeekMovieStream(stream, 0) &&
        platform::UpdateMovieSample(stream) == platform::MovieUpdate::Frame)
      Blit(stream, surface, rect);
  } else {
    // g_movieMode keeps its value here, so clearing it is left to the caller.
    ReleaseMovie();
  }
  return 1;
}

// The order is mode, low half of the position, high half, then the fixed-length name.
// CheckMovieState and LoadMovieState read the same order, so all three must change together.
void SaveMovieState(uint8_t* out) {
  RecordWriter w{out};
  // A background or inset movie whose name was too long to keep is saved without one: the load
  // then knows that a movie stood there that it cannot bring back.
  w.U32(uint32_t(g_movieMode));
  const int64_t position = g_moviePlayer.stream ? platform::MovieStreamTime(g_moviePlayer.stream) : 0;
  w.U32(uint32_t(uint64_t(position)));
  w.U32(uint32_t(uint64_t(position) >> 32));
  w.Bytes(g_movieName, kMovieNameBytes);
}

// Tests a saved record without touching the current movie: known mode, position not negative, and
// a name that ends within its field.
int CheckMovieState(const uint8_t* in, size_t size) {
  if (!in || size < kMovieStateFileSize) return 0;
  RecordReader r{in};
  const uint32_t mode = r.U32();
  const uint32_t low = r.U32(), high = r.U32();
  const int64_t position = int64_t(uint64_t(high) << 32 | low);
  if (mode > 4 || position < 0) return 0;
  return std::memchr(r.p, 0, kMovieNameBytes) != nullptr;
}

void FreeInsetMask() {
  // maskAlloc is the block to free; mask is only the pointer to the pixels, so both are cleared
  // together.
  std::free(g_insetFrame.maskAlloc);
  g_insetFrame.maskAlloc = nullptr;
  g_insetFrame.mask = nullptr;
}

// Call after OpenMovie, because the mask is compared with the frame size stored there. The mask's
// name is the movie's with its extension replaced: a.mpg gives a.msk.
void LoadInsetMovieMask(const char* movieName) {
  FreeInsetMask();
  // The four extra bytes hold ".msk" when the longest accepted name has no extension to cut off.
  char mask[kMoviePathBytes + 4];
  if (!movieName || std::strlen(movieName) >= kMoviePathBytes) return;
  std::snprintf(mask, sizeof mask, "%s", movieName);
  if (char* dot = std::strrchr(mask, '.')) *dot = 0;
  std::strcat(mask, ".msk");
  InsetFrame& f = g_insetFrame;
  int w = 0, h = 0;
  if (LoadMaskImage(FindImageArchive(mask), mask, 1, &f.maskAlloc, &f.mask, &w, &h) &&
      (w != g_movieInfo.frameRect.right || h != g_movieInfo.frameRect.bottom))
    FreeInsetMask();  // a mask of another size would be read beyond its end
}

// Does nothing in the full-screen modes. The picture is hidden along with the movie, so that its
// last frame does not stay in the scene.
void StopSceneMovie() {
  if (g_movieMode == 3) {
    g_movieMode = 0;
    ReleaseMovie();
    g_layers[0].visible = 0;
  } else if (g_movieMode == 4) {
    g_movieMode = 0;
    ReleaseMovie();
    FreeInsetMask();
    g_insetFrame.shown = 0;
  }
}

void StopLostSceneMovie() {
  if (g_movieMode != 3 && g_movieMode != 4) return;
  std::fprintf(stderr, "morowa: the %s movie %s has lost its stream; it is stopped\n",
               g_movieMode == 3 ? "background" : "inset", platform::Cp932ToUtf8(g_movieInfo.name).c_str());
  StopSceneMovie();
}

void LoadMovieState(const uint8_t* in) {
  RecordReader r{in};
  const uint32_t mode = r.U32();
  const uint32_t low = r.U32(), high = r.U32();
  r.Bytes(g_movieName, kMovieNameBytes);
  g_movieName[kMovieNameBytes - 1] = 0;
  ReleaseMovie();
  g_movieMode = 0;
  // A full-screen movie held the script: the slot resumes after it.
  if (mode != 3 && mode != 4) return;
  // Set before the opening is tried, because StopSceneMovie at the end picks its clean-up by this
  // mode.
  g_movieMode = int32_t(mode);
  char path[kMoviePathBytes];
  const bool named = g_movieName[0] != 0;
  const bool fits = std::snprintf(path, sizeof path, "%s/%s", g_gameFolder, g_movieName) < int(sizeof path);
  if (named && fits && OpenMovie(path, nullptr, 0)) {
    const int w = g_movieInfo.frameRect.right, h = g_movieInfo.frameRect.bottom;
    const bool planeMade = mode == 3 ? CreatePlane(kBackgroundPlane, kWholeScreen.right, kWholeScreen.bottom)
                                     : CreatePlane(kInsetFramePlane, w, h);
    // Must follow OpenMovie: releasing an older movie writes that movie's position into the same
    // field.
    g_movieInfo.position = int64_t(uint64_t(high) << 32 | low);
    // If any of these steps fails, control falls through to the message and StopSceneMovie, which
    // also releases the stream just opened.
    if (planeMade && platform::SeekMovieStream(g_moviePlayer.stream, g_movieInfo.position) && StartMovie()) {
      // The load let the inset movie's mask go with the rest of the scene's pictures.
      if (mode == 4) LoadInsetMovieMask(g_movieName);
      return;
    }
  }
  // The scene the save shows is left as the stop leaves it, not with a frame or a background that
  // waits for a movie that is not there.
  const char* what = mode == 3 ? "background" : "inset";
  if (named)
    std::fprintf(stderr, "morowa: the saved %s movie %s cannot be reopened; the game goes on without it\n",
                 what, platform::Cp932ToUtf8(path).c_str());
  else
    std::fprintf(stderr,
                 "morowa: the saved %s movie cannot be reopened: its name was too long to be saved; the game "
                 "goes on without it\n",
                 what);
  StopSceneMovie();
}
