// The movie player: at most one movie, played from a file of the game folder into the plane that
// the movie mode names, one frame per game frame, pulled synchronously by the frame driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"

namespace platform {
struct MovieStream;
}

// 0 none, 1 full screen (waits for its end), 2 full screen and skippable, 3 background, 4 inset frame.
extern int32_t g_movieMode;
extern int32_t g_movieSkippable;
constexpr size_t kMovieNameBytes = 13;
// The name of the background or inset movie, saved to reopen it after a load; empty when the name
// was too long for it.
extern char g_movieName[kMovieNameBytes];

constexpr int kMoviePathBytes = 260;

struct MoviePlayer {
  platform::MovieStream* stream;  // non-null: a movie is open
};

struct MovieInfo {
  RECT frameRect;              // the movie's frame size
  int64_t position;            // stream time in 100 ns units, remembered whenever the stream stops
  char name[kMoviePathBytes];  // the path it was opened from, to reopen it
};

extern MoviePlayer g_moviePlayer;
extern MovieInfo g_movieInfo;

// fileName: the path (game folder, separator, the script's name); null with resume: the remembered
// movie, which is then positioned at the remembered time. 1 when the movie opened.
int OpenMovie(const char* fileName, void* directDraw, int resume);
// Starts the stream; 0 (nothing started) when the frame size is outside 1..4096.
int StartMovie();
void StopMovie();
void PauseMovie();
void ResumeMovie();
void ReleaseMovie();
int IsFullScreenMoviePlaying();
// The next frame into rect of the plane (scaled with the smoothing setting when the sizes
// differ). 1 when the stream had ended: modes 3 and 4 then start again from the beginning unless
// noRewind, the others release the movie; also 1 when no movie is open (a background or inset
// movie is then stopped, StopLostSceneMovie).
int DrawMovieFrame(PlaneId plane, const RECT* rect, int noRewind);
// The movie's volume for a music volume setting of 0..1000, in hundredths of a decibel.
int32_t MovieVolumeFor(int32_t setting);

// The movie's block of a save slot: uint32 mode, int64 position in 100 ns (0 without an open
// movie), char[13] name. A background or inset movie whose name was too long keeps its mode and
// has an empty name.
constexpr size_t kMovieStateFileSize = 25;
void SaveMovieState(uint8_t* out);
int CheckMovieState(const uint8_t* in, size_t size);
// Reopens a background movie into plane 14 or an inset movie into plane 2034 at the saved time
// and starts it. One that cannot be reopened (its file is gone, its name was not saved) is left
// stopped, as StopSceneMovie leaves it, and said on stderr; any other mode leaves mode 0.
void LoadMovieState(const uint8_t* in);
// The inset movie's mask let go.
void FreeInsetMask();
// The inset movie's mask in place of any other: the movie's name up to its last "." with ".msk",
// of the movie's frame size. None when it is missing or of another size.
void LoadInsetMovieMask(const char* movieName);
// Ends a background or inset movie: mode 0 and the movie released, then the background layer
// hidden, or the inset frame hidden without its mask. Other modes: nothing.
void StopSceneMovie();
// A background or inset movie whose stream is gone (a reopen failed) is ended as StopSceneMovie
// ends it, with a line on stderr, not left shown waiting for frames. Other modes: nothing.
void StopLostSceneMovie();
