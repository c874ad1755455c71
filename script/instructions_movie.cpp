// The movie instructions: a full-screen movie that holds the script, a movie as the scene's
// background, one in the inset frame, and the stop of the last two.
#include <cstdio>
#include <cstring>

#include "devices/movie/movie.h"
#include "display/planes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/timers.h"
#include "shell/config.h"
#include "text/message.h"
#include "text/window.h"

namespace {

using Op = const DecodedInstruction&;

// Stays silent once a close has been requested. The numbered error text is itself the format and
// receives the path, so it can take no argument but that one string.
void ShowMovieBox(int text, const char* path) {
  if (!IsCloseConfirmed()) ShowScriptBox(1, ScriptErrorText(text), path);
}

// A load reopens the background or inset movie by the name saved with it. A name longer than its
// field is not saved at all: cut short, it could open another file.
void RememberMovieName(const char* name) {
  std::memset(g_movieName, 0, sizeof g_movieName);  // nothing of an earlier name goes into a save
  // The strict comparison leaves room for the closing NUL, which the memset above has already
  // supplied.
  if (std::strlen(name) < kMovieNameBytes) {
    std::memcpy(g_movieName, name, std::strlen(name));
    return;
  }
  std::fprintf(stderr,
               "morowa: movie %s: the name is longer than %d bytes; a saved game will not bring it back\n",
               platform::Cp932ToUtf8(name).c_str(), int(kMovieNameBytes - 1));
}

// Turns layer 0 into a plain full-screen picture for the movie: unscaled, unrotated, with no
// overlays and zoomed about 512, 384, the middle of 1024 by 768. Anything left from the previous
// background would be applied to the movie.
void PlaceBackgroundMovie(const char* name) {
  LayerRecord& bg = g_layers[0];
  if (bg.animated) {
    UnloadAnimation(0, 0);
    bg.animated = 0;
  }
  CreatePlane(kBackgroundPlane, 1024, 768);
  bg.visible = 1;
  bg.transformed = 0;
  bg.scaleX = bg.scaleY = 1.0;
  bg.angle = 0;
  g_backgroundZoomCentre = g_backgroundZoomTarget = {512, 384};
  bg.overlayMask = 0;
  // The layer shows no image file now; the name a load needs is kept in g_movieName.
  bg.imageName[0] = 0;
  RememberMovieName(name);
  bg.srcRect = bg.dstRect = {0, 0, 1024, 768};
}

void PlaceInsetMovie(const char* name) {
  InsetFrame& f = g_insetFrame;
  FreeInsetMask();
  const RECT frame = g_movieInfo.frameRect;
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // The plane reaches to the frame's right and bottom edges, as the source rectangle keeps its
  // offset. A frame of 16, 8, 336, 248 needs a plane of 336 by 248 though the picture shown is 320
  // by 240.
  CreatePlane(kInsetFramePlane, frame.right, frame.bottom);
  RememberMovieName(name);
  f.pictureRect = f.srcRect = frame;
  f.pictureInfo.width = frame.right;
  f.pictureInfo.height = frame.bottom;
  f.name[0] = 0;
  const int x = SystemVar(SystemVariable::InsetMovieX), y = SystemVar(SystemVariable::InsetMovieY);
  f.dstRect = {x, y, x + w, y + h};
  f.overlayMask = 0;
  f.shown = 1;
  f.moving = 0;
  LoadInsetMovieMask(name);
}

// Modes 0 and 1 play full screen and hold the script, 2 is the background and 3 the inset frame; a
// missing or other mode is ignored.
StepResult RunMovie(Op in) {
  const int m = in.operandCount > 0 ? int(int8_t(in.operands[0])) : -1;
  const char* name = in.stringCount > 0 && in.strings[0] ? in.strings[0] : "";
  if (m < 0 || m > 3) return StepResult::Continue;
  ComposeScene(0);
  g_movieSkippable = m;
  char path[kMoviePathBytes];
  // snprintf returns the length it needed, so a result of the buffer's size or more means the path
  // was cut.
  const bool fits = std::snprintf(path, sizeof path, "%s/%s", g_gameFolder, name) < int(sizeof path);
  const bool inside = platform::StaysInFolder(name);
  if (!inside)
    std::fprintf(stderr, "morowa: movie %s: the name reaches outside the game folder\n",
                 platform::Cp932ToUtf8(name).c_str());
  // The tests before OpenMovie keep a cut path, or one outside the game folder, from being opened.
  if (!fits || !inside || !OpenMovie(path, nullptr, 0)) {
    ShowMovieBox(15, path);
    return StepResult::Fatal;
  }
  if (!StartMovie()) {
    ShowMovieBox(16, path);
    // The movie is already open here, so a failed start must release it.
    ReleaseMovie();
    return StepResult::Fatal;
  }
  // Set only once the movie has started, so a failure leaves the earlier mode; modes 0..3 are
  // stored as 1..4.
  g_movieMode = m + 1;
  if (m <= 1) {
    g_autoMode.on = 0;
    MessageState& s = g_messageState;
    s.skipThisMessage = s.skipMode = s.waitClick = 0;
    HideMessageWindow(0);
    return StepResult::Yield;
  }
  // Placing comes after the opening because PlaceInsetMovie takes its frame from g_movieInfo. The
  // script goes on while these movies play.
  if (m == 2)
    PlaceBackgroundMovie(name);
  else
    PlaceInsetMovie(name);
  return StepResult::Continue;
}

}  // namespace

StepResult RunMovieInstruction(const DecodedInstruction& in, const ScriptPass& pass, bool* handled) {
  (void)pass;
  *handled = true;
  switch (in.info->code) {
    case 0x61:
      return RunMovie(in);
    case 0xa6:
      StopSceneMovie();
      return StepResult::Continue;
    default:
      *handled = false;
      return StepResult::Continue;
  }
}
