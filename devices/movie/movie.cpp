#include "devices/movie/movie.h"

#include <cstring>

int32_t g_movieMode;
int32_t g_movieSkippable;
void ReleaseMovie() {}
void PauseMovie() {}
void ResumeMovie() {}
void StopMovie() {}
int OpenMovie(const char* fileName, void* directDraw, int resume) { return 0; }
int StartMovie() { return 0; }
int IsFullScreenMoviePlaying() { return 0; }
int DrawMovieFrame(int plane, const RECT* rect, int noRewind) { return 0; }
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveMovieState(uint8_t* out) { std::memset(out, 0, kMovieStateFileSize); }
int CheckMovieState(const uint8_t* in, size_t size) { return in && size == kMovieStateFileSize ? 1 : 0; }
void LoadMovieState(const uint8_t* in) {}
