// The message box's own window: the text in the system's Japanese font over a light background,
// and an OK button. Enter, Space, Escape, the button or the window's close button end it.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/font.h"
#include "platform/sdl_access.h"
#include "platform/text.h"
#include "platform/text_canvas.h"
#include "platform/window.h"

namespace platform {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kLineHeight = 22;
constexpr int kMargin = 20;
constexpr int kMaxTextWidth = 600;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
// Colours are 0xAARRGGBB, matching the ARGB8888 texture the canvas is copied to.
constexpr uint32_t kBackground = 0xFFF0F0F0u;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kButtonFace = 0xFFE1E1E1u;
constexpr uint32_t kButtonEdge = 0xFF0078D7u;
constexpr uint32_t kIconRed = 0xFFD03030u;

}  // namespace

// Draws the whole box once into a pixel canvas, then shows that picture until an event ends it.
// Each early false return first releases what was created up to there.
bool RunMessageBoxWindow(Window* owner, const std::string& utf8Text, const std::string& utf8Caption,
                         unsigned type) {
  Font* font = CreateFont("IPAGothic", kCellWidth, kCellHeight, true);
  if (font == nullptr) return false;
  TextMetrics tm{};
  GetTextMetrics(font, &tm);
  std::vector<std::vector<Glyph>> lines = LayOut(font, Utf8ToCp932(utf8Text), kMaxTextWidth, kCellWidth);
  std::vector<Glyph> okLabel = LayOut(font, "OK", kMaxTextWidth, kCellWidth)[0];
  // The glyph lists are drawn further down, so they must not depend on the font any more.
  DestroyFont(font);

  // The icon sits in bits 4 to 7: 0x10, 0x30 and 0x40 all set it and share one red mark, 0x00 has
  // none.
  bool icon = (type & 0xF0) != 0;
  int iconSpace = icon ? 40 : 0;
  int textWidth = 0;
  for (const auto& line : lines) textWidth = std::max(textWidth, LineWidth(line));
  int width = std::max(kMargin * 2 + iconSpace + textWidth, 240);
  int textHeight = static_cast<int>(lines.size()) * kLineHeight;
  // The same box is 20 + max(22, 32) + 20 + 28 + 16 = 116 high, which puts the button's top at 116
  // - 12 - 28 = 76.
  int height = kMargin + std::max(textHeight, icon ? 32 : 0) + kMargin + kButtonHeight + 16;

  SDL_Window* window = SDL_CreateWindow(utf8Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (window == nullptr) return false;
  if (owner != nullptr) {
    SDL_Window* ownerSdl = GetSdlWindow(owner);
    int ox, oy, ow, oh;
    SDL_GetWindowPosition(ownerSdl, &ox, &oy);
    SDL_GetWindowSize(ownerSdl, &ow, &oh);
    // Centred over the owner: an owner at x 100 and 640 wide puts a 240 wide box at 100 + 200 =
    // 300.
    SDL_SetWindowPosition(window, ox + (ow - width) / 2, oy + (oh - height) / 2);
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STATIC, width, height)
                                  : nullptr;
  // A missing renderer leaves the texture null as well, so one test covers both failures.
  if (texture == nullptr) {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return false;
  }

  Canvas canvas{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, kBackground)};
  // Text is placed by its baseline, hence the ascent; 14 is used when the metrics give none.
  int ascent = tm.ascent > 0 ? tm.ascent : kCellHeight - 4;
  if (icon) {
    canvas.Fill(kMargin, kMargin, 32, 32, kIconRed);
    // A white bar centred in the 32 pixel square: 8 + 16 + 8 across.
    canvas.Fill(kMargin + 8, kMargin + 15, 16, 3, 0xFFFFFFFFu);
  }
  for (size_t i = 0; i < lines.size(); i++)
    canvas.DrawLine(lines[i], kMargin + iconSpace, kMargin + static_cast<int>(i) * kLineHeight + ascent,
                    kInk);
  SDL_Rect button{width - kMargin - kButtonWidth, height - 12 - kButtonHeight, kButtonWidth, kButtonHeight};
  // The edge is a full rectangle with the face laid over it, 2 pixels smaller on each side.
  canvas.Fill(button.x, button.y, button.w, button.h, kButtonEdge);
  canvas.Fill(button.x + 2, button.y + 2, button.w - 4, button.h - 4, kButtonFace);
  canvas.DrawLine(okLabel, button.x + (button.w - LineWidth(okLabel)) / 2,
                  button.y + (button.h - kCellHeight) / 2 + ascent, kInk);
  SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), width * 4);

  Uint32 id = SDL_GetWindowID(window);
  std::vector<SDL_Event> keep;  // what belongs to the other windows waits until the box is gone
  bool done = false;
  while (!done) {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (EndSignalPending()) break;
    SDL_Event e;
    // The timeout brings the loop round at least every 100 ms, so a pending end signal is noticed
    // without any input.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    switch (e.type) {
      case SDL_QUIT:
        // Quitting closes the box and is also kept, so that the program's own event loop still
        // sees it.
        keep.push_back(e);
        done = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == id) {
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        } else {
          keep.push_back(e);
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.windowID == id && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
                                     e.key.keysym.sym == SDLK_SPACE || e.key.keysym.sym == SDLK_ESCAPE))
          done = true;
        break;
      // The release counts, not the press, and only with the left button over the OK button.
      case SDL_MOUSEBUTTONUP: {
        SDL_Point p{e.button.x, e.button.y};
        if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT && SDL_PointInRect(&p, &button))
          done = true;
        break;
      }
      case SDL_DISPLAYEVENT:
        keep.push_back(e);
        break;
      default:
        break;  // input meant for the owner is dropped: the owner is disabled while the box is up
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  // Put back after the loop and in their old order; pushed earlier, they would come straight back
  // to this loop.
  for (SDL_Event& e : keep) SDL_PushEvent(&e);
  return true;
}

}  // namespace platform
