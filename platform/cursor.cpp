#include "platform/cursor.h"

#include <SDL.h>

#include "platform/backend.h"
#include "platform/sdl_access.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace platform {

struct Cursor {
  SystemCursor kind;
  SDL_Cursor* sdl;
};

namespace {
int g_showCount = 0;
Cursor* g_current = nullptr;
}  // namespace

Cursor* LoadSystemCursor(SystemCursor kind) {
  SDL_Cursor* sdl = nullptr;
  if (!IsHeadless())
    sdl =
        SDL_CreateSystemCursor(kind == SystemCursor::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
  return new Cursor{kind, sdl};
}

void DestroyCursor(Cursor* cursor) {
  if (cursor == nullptr) return;
  if (g_current == cursor) g_current = nullptr;
  if (cursor->sdl != nullptr) SDL_FreeCursor(cursor->sdl);
  delete cursor;
}

void SetCursor(Cursor* cursor) {
  if (cursor == g_current) return;
  g_current = cursor;
  if (cursor != nullptr && cursor->sdl != nullptr) SDL_SetCursor(cursor->sdl);
}

SystemCursor CursorKind(const Cursor* cursor) {
  return cursor != nullptr ? cursor->kind : SystemCursor::Arrow;
}

Cursor* CurrentCursor() { return g_current; }

int ShowCursor(bool show) {
  g_showCount += show ? 1 : -1;
  if (IsPlatformStarted()) SDL_ShowCursor(g_showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_showCount;
}

int GetCursorShowCount() { return g_showCount; }

void GetCursorClientPos(Window* window, int* x, int* y) {
  // Over the window, the position its motion events gave: SDL's desktop position is cached and
  // misses a pointer warped by another program. Elsewhere the desktop position less the client
  // origin, so that a pointer outside the window counts too.
  if (IsHeadless() || (window != nullptr && SDL_GetMouseFocus() == GetSdlWindow(window))) {
    detail::GetTrackedCursor(window, x, y);
    return;
  }
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  int ox = 0, oy = 0;
  ClientToScreen(window, &ox, &oy);
  *x = gx - ox;
  *y = gy - oy;
}

void SetCursorClientPos(Window* window, int x, int y) {
  detail::SetTrackedCursor(window, x, y);
  NotePointerWarp(x, y);
  if (!IsHeadless() && window != nullptr) SDL_WarpMouseInWindow(GetSdlWindow(window), x, y);
}

}  // namespace platform
