// The script machine's boxes and the close request of its fatal paths.
#include <cstdarg>
#include <cstdio>

#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/game.h"
#include "shell/shell.h"

// Puts up the script machine's boxes and asks the game to close. Fatal paths report their error
// first and then call RequestClose, whose flag IsCloseConfirmed reads back.
platform::Window* ScriptOwnerWindow() { return g_mainWindow; }

int IsCloseConfirmed() { return g_closeConfirmed ? 1 : 0; }

const char* ScriptErrorText(int n) {
  const char* text = GetErrorText(n);
  return text ? text : "";
}

// Text past 255 bytes is cut. The result is passed on through "%s", so a percent sign in it is not
// read as a format again.
void ShowScriptBox(int errorIcon, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ShowMessage(ScriptOwnerWindow(), errorIcon ? platform::kMessageBoxIconError : platform::kMessageBoxOk,
              ScriptErrorText(17), "%s", text);
}

void RequestClose(platform::Window* window) {
  // Set before the message is posted, so its handler already finds the flag; a null window still
  // sets it.
  g_closeConfirmed = 1;
  if (window) platform::PostWindowMessage(window, platform::WindowMessage::Close);
}
