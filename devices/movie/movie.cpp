#include "devices/movie/movie.h"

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
