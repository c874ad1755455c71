// A small modal window of controls (texts, radio buttons, check boxes, lists that step through their
// items, a slider and buttons) drawn with the system's Japanese font. The owner keeps the values:
// every change is reported, and the owner may rewrite any control before the next drawing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

enum class FormControlKind { Text, Radio, Check, List, Slider, Button };

struct FormControl {
  FormControlKind kind = FormControlKind::Text;
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;                // CP932: a text's lines, a label
  std::vector<std::string> items;  // a list's items (CP932)
  int value = 0;                   // checked, the list item, the slider position
  int minValue = 0, maxValue = 0;  // the slider's range
  int group = 0;                   // radio buttons of one group exclude each other
  bool enabled = true;
};

// The id the change callback gets once the window manager's frame around the form is known (some
// milliseconds after it is shown; never where it draws none); FormWindowFrame then gives the frame's
// width on each side (left, top, right, bottom).
constexpr int kFormFrameKnown = -1;
Rect FormWindowFrame();

// Runs the form until OK (the button okId, or Return while it is enabled) or Cancel (cancelId,
// Escape or the window's close button). 1 OK, 0 Cancel, -1 when no window can be shown.
int RunFormWindow(const std::string& cp932Caption, int width, int height, std::vector<FormControl>& controls,
                  int okId, int cancelId,
                  const std::function<void(std::vector<FormControl>&, int id)>& changed);

}  // namespace platform
