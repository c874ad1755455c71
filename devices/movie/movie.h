// The movie player. Not built yet: no movie opens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"

// 0 none, 1 full screen (waits for its end), 2 full screen and skippable, 3 background, 4 inset frame.
extern int32_t g_movieMode;
extern int32_t g_movieSkippable;

void ReleaseMovie();
void PauseMovie();
void ResumeMovie();
void StopMovie();
// fileName null: the remembered movie; resume: seek to the remembered position.
int OpenMovie(const char* fileName, void* directDraw, int resume);
int StartMovie();
int IsFullScreenMoviePlaying();
// 1 when the movie stream had ended (nothing drawn this frame).
int DrawMovieFrame(int plane, const RECT* rect, int noRewind);

// Slot-file form: Save writes exactly kMovieStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kMovieStateFileSize = 25;
void SaveMovieState(uint8_t* out);
int CheckMovieState(const uint8_t* in, size_t size);
void LoadMovieState(const uint8_t* in);
