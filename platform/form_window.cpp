// Lists step forwards with a click on their right half (or the Down key while pointed at) and
// backwards on their left half; the Left and Right keys move the slider.
#include "platform/form_window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/backend.h"
#include "platform/font.h"
#include "platform/text.h"
#include "platform/text_canvas.h"

namespace platform {

namespace {

constexpr int kCellWidth = 7, kCellHeight = 14, kLineHeight = 17;
constexpr uint32_t kBackground = 0xFFF0F0F0u, kInk = 0xFF000000u, kGreyInk = 0xFF909090u;
constexpr uint32_t kFace = 0xFFFFFFFFu, kEdge = 0xFF7A7A7Au, kAccent = 0xFF0078D7u;

// Draws into memory; RunFormWindow copies the pixels to the window. The font is borrowed and must
// outlive the painter.
struct Painter {
  Canvas canvas;
  Font* font;
  int ascent;
  // y is the top of the text, not its baseline. With an ascent of 12 and y at 100, the first
  // baseline is 112 and the second line's is 129.
  void Text(const std::string& cp932, int x, int y, uint32_t ink, int maxWidth = 10000) {
    const auto lines = LayOut(font, cp932, maxWidth, kCellWidth);
    for (size_t i = 0; i < lines.size(); ++i)
      canvas.DrawLine(lines[i], x, y + int(i) * kLineHeight + ascent, ink);
  }
  void Box(int x, int y, int w, int h, uint32_t edge, uint32_t face) {
    canvas.Fill(x, y, w, h, edge);
    canvas.Fill(x + 1, y + 1, w - 2, h - 2, face);
  }
};

// Repaints the whole form from the controls' present values, so a change needs no more than a new
// call.
void Draw(Painter& p, const std::vector<FormControl>& controls) {
  p.canvas.Fill(0, 0, p.canvas.width, p.canvas.height, kBackground);
  for (const FormControl& c : controls) {
    const uint32_t ink = c.enabled ? kInk : kGreyInk;
    switch (c.kind) {
      case FormControlKind::Text:
        p.Text(c.text, c.x, c.y, ink, c.width > 0 ? c.width : 10000);
        break;
      case FormControlKind::Radio:
      case FormControlKind::Check:
        p.Box(c.x, c.y + 2, 12, 12, kEdge, kFace);
        // A 6-pixel mark set 3 pixels in from each side of the 12-pixel box.
        if (c.value) p.canvas.Fill(c.x + 3, c.y + 5, 6, 6, kAccent);
        p.Text(c.text, c.x + 18, c.y, ink);
        break;
      case FormControlKind::List: {
        p.Box(c.x, c.y, c.width, c.height, kEdge, kFace);
        // An index out of range shows the nearest item. For an empty list the upper bound is held
        // at 0 so that the clamp stays valid.
        const int i = std::clamp(c.value, 0, std::max(0, int(c.items.size()) - 1));
        if (!c.items.empty()) p.Text(c.items[size_t(i)], c.x + 16, c.y + 3, ink, c.width - 32);
        p.Text("<", c.x + 4, c.y + 3, kAccent);
        p.Text(">", c.x + c.width - 11, c.y + 3, kAccent);
        break;
      }
      case FormControlKind::Slider: {
        p.canvas.Fill(c.x, c.y + c.height / 2 - 1, c.width, 3, kEdge);
        // At least 1, so that equal limits do not divide by zero.
        const int span = std::max(1, c.maxValue - c.minValue);
        // The 8-pixel knob stays inside the track: with x 100, width 108, limits 0 to 100 and
        // value 50, it starts at 100 + 100 * 50 / 100 = 150.
        const int at =
            c.x + (c.width - 8) * (std::clamp(c.value, c.minValue, c.maxValue) - c.minValue) / span;
        p.Box(at, c.y, 8, c.height, kEdge, kAccent);
        break;
      }
      case FormControlKind::Button:
        p.Box(c.x, c.y, c.width, c.height, c.enabled ? kAccent : kEdge, 0xFFE1E1E1u);
        // Bytes times the half-width cell give the text width, as a double-byte character fills
        // two cells. Four bytes take 28 pixels, so an 80-pixel button starts them 26 pixels in.
        p.Text(c.text, c.x + (c.width - int(c.text.size()) * kCellWidth) / 2,
               c.y + (c.height - kCellHeight) / 2, ink);
        break;
    }
  }
}

// Radio and check labels can be clicked too: 6 bytes of text make the area at least 18 + 42 = 60
// pixels wide. The right and bottom edges lie outside, so adjoining controls do not share a pixel.
bool Inside(const FormControl& c, int x, int y) {
  const int w = c.kind == FormControlKind::Radio || c.kind == FormControlKind::Check
                    ? std::max(c.width, 18 + int(c.text.size()) * kCellWidth)
                    : c.width;
  const int h = std::max(c.height, kLineHeight);
  return x >= c.x && y >= c.y && x < c.x + w && y < c.y + h;
}

// The pointer leads into the vector and is good only until the vector is resized, so ids are kept
// and looked up again.
FormControl* Find(std::vector<FormControl>& controls, int id) {
  for (FormControl& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

namespace {
// The border widths as left, top, right, bottom. Zero until the running form learns them, and kept
// after it closes.
Rect g_formFrame{0, 0, 0, 0};
}  // namespace

Rect FormWindowFrame() { return g_formFrame; }

// Runs the form until it ends: 1 for OK, 0 for cancel, close or an end signal, -1 when font or
// window cannot be set up. Controls are edited in place and not restored on 0, so a caller that
// needs the old values must keep a copy.
int RunFormWindow(const std::string& cp932Caption, int width, int height, std::vector<FormControl>& controls,
                  int okId, int cancelId,
                  const std::function<void(std::vector<FormControl>&, int id)>& changed) {
  Font* font = CreateFont("IPAGothic", kCellWidth, kCellHeight, true);
  if (!font) return -1;
  TextMetrics tm{};
  GetTextMetrics(font, &tm);
  SDL_Window* window = SDL_CreateWindow(Cp932ToUtf8(cp932Caption).c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
  // Each step runs only if the one before succeeded, so testing the texture alone covers all
  // three.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STATIC, width, height)
                                  : nullptr;
  if (!texture) {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    DestroyFont(font);
    return -1;
  }
  SDL_RaiseWindow(window);
  Painter painter{Canvas{width, height, std::vector<uint32_t>(size_t(width) * height)}, font,
                  tm.ascent > 0 ? tm.ascent : kCellHeight - 3};
  const Uint32 windowId = SDL_GetWindowID(window);
  // -2 means still running. The slider id is that of the first slider, the one the Left and Right
  // keys move.
  int result = -2, slider = -1, pointed = -1;
  for (const FormControl& c : controls)
    if (c.kind == FormControlKind::Slider && slider < 0) slider = c.id;
  auto okEnabled = [&] {
    const FormControl* ok = Find(controls, okId);
    return ok && ok->enabled;
  };
  // Skips disabled controls and equal values, so the callback hears of real changes only. The
  // value is stored first, so the callback sees the new state.
  auto change = [&](FormControl& c, int value) {
    if (!c.enabled || value == c.value) return;
    c.value = value;
    changed(controls, c.id);
  };
  bool dirty = true, frameKnown = false;
  g_formFrame = Rect{0, 0, 0, 0};
  while (result == -2) {
    // The borders may not be known right after creation, so they are asked for on each pass until
    // one is not zero. The callback then hears of it once, under kFormFrameKnown in place of a
    // control id.
    if (!frameKnown) {
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
          (top | left | bottom | right)) {
        frameKnown = true;
        g_formFrame = Rect{left, top, right, bottom};
        changed(controls, kFormFrameKnown);
        dirty = true;
      }
    }
    if (dirty) {
      Draw(painter, controls);
      SDL_UpdateTexture(texture, nullptr, painter.canvas.pixels.data(), width * 4);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
      dirty = false;
    }
    if (EndSignalPending()) {
      result = 0;
      break;
    }
    SDL_Event e;
    // The 100 ms limit brings the loop back to the end signal and the border check even without
    // input.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    switch (e.type) {
      case SDL_QUIT:
        result = 0;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == windowId && e.window.event == SDL_WINDOWEVENT_CLOSE) result = 0;
        dirty = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
          if (okEnabled()) result = 1;
        } else if (k == SDLK_ESCAPE) {
          result = 0;
        } else if ((k == SDLK_LEFT || k == SDLK_RIGHT) && Find(controls, slider)) {
          FormControl& s = *Find(controls, slider);
          // At either end the clamped value equals the old one, so change does nothing.
          change(s, std::clamp(s.value + (k == SDLK_LEFT ? -1 : 1), s.minValue, s.maxValue));
        } else if ((k == SDLK_DOWN || k == SDLK_UP) && Find(controls, pointed)) {
          FormControl& l = *Find(controls, pointed);
          const int n = int(l.items.size());
          // Adding n - 1 steps back without a negative remainder: from item 0 of 4, (0 + 3) % 4 is
          // 3.
          if (n > 0) change(l, (l.value + (k == SDLK_DOWN ? 1 : n - 1)) % n);
        }
        dirty = true;
        break;
      }
      case SDL_MOUSEMOTION:
        for (const FormControl& c : controls)
          if (c.kind == FormControlKind::List && Inside(c, e.motion.x, e.motion.y)) pointed = c.id;
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (e.button.windowID != windowId || e.button.button != SDL_BUTTON_LEFT) break;
        const int x = e.button.x, y = e.button.y;
        for (FormControl& c : controls) {
          if (!c.enabled || !Inside(c, x, y)) continue;
          switch (c.kind) {
            case FormControlKind::Radio:
              // The others in the group are cleared without a callback, so the single call below
              // already sees one button set.
              for (FormControl& other : controls)
                if (other.kind == FormControlKind::Radio && other.group == c.group && &other != &c)
                  other.value = 0;
              // Cleared first so that change finds a difference and reports the click even on a
              // button that was already set.
              c.value = 0;
              change(c, 1);
              break;
            case FormControlKind::Check:
              change(c, c.value ? 0 : 1);
              break;
            case FormControlKind::List: {
              const int n = int(c.items.size());
              if (n > 0) change(c, (c.value + (x >= c.x + c.width / 2 ? 1 : n - 1)) % n);
              break;
            }
            case FormControlKind::Slider: {
              const int span = c.maxValue - c.minValue;
              // Half the width is added to round to nearest: limits 0 to 100, width 200 and a
              // click 50 pixels in give (5000 + 100) / 200 = 25.
              const int v = c.minValue + (span * (x - c.x) + std::max(1, c.width) / 2) / std::max(1, c.width);
              change(c, std::clamp(v, c.minValue, c.maxValue));
              break;
            }
            case FormControlKind::Button:
              // Disabled controls were passed over above, so a disabled OK button cannot end the
              // form.
              if (c.id == okId) result = 1;
              if (c.id == cancelId) result = 0;
              break;
            case FormControlKind::Text:
              break;
          }
          // One click acts on one control. Stopping here also avoids walking on through a vector
          // the callback may have changed.
          break;
        }
        dirty = true;
        break;
      }
      default:
        break;
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  DestroyFont(font);
  return result;
}

}  // namespace platform
