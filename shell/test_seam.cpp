#include "shell/test_seam.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "resources/archive.h"
#include "resources/png_file.h"
#include "scene/face_portrait.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/backlog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/reveal.h"
#include "text/window.h"

namespace {

enum class Action { Click, RightClick, Press, Move, Warp, KeyDown, KeyUp, Png, Raw, State, Frames, Close };

// What a "when" line waits for; every condition of the line must hold.
struct Condition {
  enum Kind { Shown, Choice, Script, Variable, After } kind;
  std::string name;  // Script
  int a = 0, b = 0;  // Variable: index and value; After: passes
};

struct Command {
  int pass;
  Action action;
  int x, y;      // pointer
  int scancode;  // keys
  int plane;     // pictures
  std::string file;
  std::vector<int> variables;
};

// A "when" line: its conditions, the command it carries out (pass unused) and its text for messages.
struct Trigger {
  std::vector<Condition> conditions;
  std::vector<Command> commands;  // an input's press and release, or one output
  std::string line;
};

struct Seam {
  bool active = false;
  std::deque<Trigger> triggers;
  int readyPass = 0;           // the first pass whose end may fire the next trigger
  int lastFiredPass = -1;      // the pass whose end fired the last trigger
  std::string lastInputAt;     // script and pc when the last triggered input was given
  int choiceSteadySince = -1;  // the first pass of the current settled choice, -1 none
  int stopAfter = -1;
  bool seeded = false;
  uint32_t seed = 0;
  bool realClock = false;
  std::string firstFrameFile;  // "" once written
  int pass = 0;
  bool closeAsked = false;
  int pointerX = 0, pointerY = 0;
  std::vector<Command> commands;
  FramePassCalls real;
};

Seam g_seam;

// Mouse buttons counted from 1, so that a release can be told from a key by its sign.
constexpr int kLeftButton = 1, kRightButton = 2;

int ScancodeOf(const std::string& name) {
  // The keyboard state's indices (DirectInput key codes).
  static const struct {
    const char* name;
    int code;
  } kKeys[] = {
      {"return", 0x1C}, {"space", 0x39},  {"escape", 0x01},   {"up", 0xC8},    {"down", 0xD0},
      {"left", 0xCB},   {"right", 0xCD},  {"lctrl", 0x1D},    {"rctrl", 0x9D}, {"tab", 0x0F},
      {"f1", 0x3B},     {"f2", 0x3C},     {"f3", 0x3D},       {"f4", 0x3E},    {"f6", 0x40},
      {"f7", 0x41},     {"f8", 0x42},     {"f9", 0x43},       {"f10", 0x44},   {"home", 0xC7},
      {"end", 0xCF},    {"pageup", 0xC9}, {"pagedown", 0xD1},
  };
  for (const auto& k : kKeys)
    if (name == k.name) return k.code;
  return -1;
}

// The command words after "at P" or after a "when" line's conditions, into out (pass `pass`).
bool ParseAction(const std::string& what, std::istringstream& in, int pass, std::vector<Command>& out) {
  Command c{};
  c.pass = pass;
  if (what == "click" || what == "rclick" || what == "move" || what == "warp") {
    c.action = what == "click"    ? Action::Click
               : what == "rclick" ? Action::RightClick
               : what == "move"   ? Action::Move
                                  : Action::Warp;
    if (!(in >> c.x >> c.y)) return false;
    out.push_back(c);
    if (c.action == Action::Click || c.action == Action::RightClick) {
      Command up = c;
      up.pass = c.pass + 1;
      up.action = Action::KeyUp;  // marks the button's release below
      up.scancode = c.action == Action::Click ? -kLeftButton : -kRightButton;
      out.push_back(up);
    }
    return true;
  }
  if (what == "drag") {
    // Left button down at the first point, the pointer halfway and then at the second, the button
    // up there: two passes apart each, so that every step is taken in.
    int x1, y1;
    if (!(in >> c.x >> c.y >> x1 >> y1)) return false;
    c.action = Action::Press;
    out.push_back(c);
    Command move = c;
    move.action = Action::Move;
    move.pass = c.pass + 2;
    move.x = (c.x + x1) / 2;
    move.y = (c.y + y1) / 2;
    out.push_back(move);
    move.pass = c.pass + 4;
    move.x = x1;
    move.y = y1;
    out.push_back(move);
    Command up = move;
    up.pass = c.pass + 6;
    up.action = Action::KeyUp;
    up.scancode = -kLeftButton;
    out.push_back(up);
    return true;
  }
  if (what == "key" || what == "hold" || what == "release") {
    std::string name;
    if (!(in >> name) || (c.scancode = ScancodeOf(name)) < 0) return false;
    c.action = what == "release" ? Action::KeyUp : Action::KeyDown;
    out.push_back(c);
    if (what == "key") {
      c.pass += 1;
      c.action = Action::KeyUp;
      out.push_back(c);
    }
    return true;
  }
  if (what == "png" || what == "raw") {
    c.action = what == "png" ? Action::Png : Action::Raw;
    if (!(in >> c.plane >> c.file)) return false;
    out.push_back(c);
    return true;
  }
  if (what == "state") {
    c.action = Action::State;
    if (!(in >> c.file)) return false;
    int v;
    while (in >> v) c.variables.push_back(v);
    out.push_back(c);
    return true;
  }
  if (what == "frames") {
    c.action = Action::Frames;
    if (!(in >> c.file)) return false;
    out.push_back(c);
    return true;
  }
  if (what == "close") {
    c.action = Action::Close;
    out.push_back(c);
    return true;
  }
  return false;
}

// One condition word of a "when" line; false when the word is no condition.
bool ParseCondition(const std::string& word, Condition* c) {
  if (word == "shown") return c->kind = Condition::Shown, true;
  if (word == "choice") return c->kind = Condition::Choice, true;
  if (word.rfind("script=", 0) == 0 && word.size() > 7) {
    c->kind = Condition::Script;
    c->name = word.substr(7);
    return true;
  }
  if (word.rfind("var=", 0) == 0)
    return c->kind = Condition::Variable, std::sscanf(word.c_str() + 4, "%d:%d", &c->a, &c->b) == 2;
  if (word.rfind("after=", 0) == 0)
    return c->kind = Condition::After, std::sscanf(word.c_str() + 6, "%d", &c->a) == 1 && c->a >= 0;
  return false;
}

bool ParseLine(const std::string& line, std::vector<Command>& out, std::deque<Trigger>& triggers,
               int* stopAfter) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  if (word == "passes") return static_cast<bool>(in >> *stopAfter) && *stopAfter >= 0;
  if (word == "when") {
    Trigger t;
    t.line = line;
    std::string w;
    while (in >> w) {
      Condition c{};
      if (ParseCondition(w, &c)) {
        t.conditions.push_back(c);
        continue;
      }
      if (!ParseAction(w, in, 0, t.commands)) return false;
      std::string rest;
      if (in >> rest) return false;
      triggers.push_back(std::move(t));
      return true;
    }
    return false;
  }
  int pass = 0;
  std::string what;
  if (word != "at" || !(in >> pass >> what) || pass < 0) return false;
  return ParseAction(what, in, pass, out);
}

void FeedKey(int scancode, bool down) { platform::InjectKey(uint8_t(scancode), down); }

void FeedButton(int button, bool down) { platform::InjectMouseButton(button - 1, down); }

void MovePointer(int x, int y, bool jump = false) {
  if (jump)
    platform::InjectPointerJump(x, y);
  else
    platform::InjectMouseMotion(x - g_seam.pointerX, y - g_seam.pointerY);
  platform::SetCursorClientPos(g_mainWindow, x, y);
  g_seam.pointerX = x;
  g_seam.pointerY = y;
}

// A plane's pixels locked for reading while one lives; ok() false when it has none.
class LockedPlane {
 public:
  explicit LockedPlane(int plane) : surface_(PlaneSurface(plane)) {
    if (surface_ != nullptr &&
        platform::LockSurface(surface_, &pixels_, &pitch_) != platform::SurfaceResult::Ok)
      pixels_ = nullptr;
    if (pixels_ != nullptr) {
      format_ = &platform::SurfaceFormatOf(surface_);
      width_ = platform::SurfaceWidth(surface_);
      height_ = platform::SurfaceHeight(surface_);
    }
  }
  ~LockedPlane() {
    if (pixels_ != nullptr) platform::UnlockSurface(surface_);
  }
  LockedPlane(const LockedPlane&) = delete;
  LockedPlane& operator=(const LockedPlane&) = delete;
  bool ok() const { return pixels_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  const platform::SurfaceFormat& format() const { return *format_; }
  uint32_t Pixel(int x, int y) const {
    const uint8_t* row = static_cast<const uint8_t*>(pixels_) + size_t(y) * size_t(pitch_);
    return format_->bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                       : reinterpret_cast<const uint16_t*>(row)[x];
  }

 private:
  platform::Surface* surface_;
  void* pixels_ = nullptr;
  int pitch_ = 0, width_ = 0, height_ = 0;
  const platform::SurfaceFormat* format_ = nullptr;
};

// The plane as RGB rows, or false when it cannot be read.
bool ReadPlaneRgb(int plane, std::vector<uint8_t>& rgb, int* width, int* height) {
  const LockedPlane locked(plane);
  if (!locked.ok()) return false;
  const platform::SurfaceFormat& f = locked.format();
  const int w = locked.width(), h = locked.height();
  rgb.resize(size_t(w) * size_t(h) * 3);
  auto channel = [](uint32_t pixel, uint32_t mask) -> uint8_t {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = locked.Pixel(x, y);
      uint8_t* out = &rgb[(size_t(y) * w + x) * 3];
      out[0] = channel(p, f.rMask);
      out[1] = channel(p, f.gMask);
      out[2] = channel(p, f.bMask);
    }
  *width = w;
  *height = h;
  return true;
}

void WritePlane(const Command& c) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!ReadPlaneRgb(c.plane, rgb, &w, &h)) {
    std::fprintf(stderr, "test seam: plane %d cannot be read\n", c.plane);
    return;
  }
  std::vector<uint8_t> png;
  const std::vector<uint8_t>* data = &rgb;
  if (c.action == Action::Png) {
    if (!EncodePngFile(rgb.data(), w, h, PNG_FORMAT_RGB, png)) return;
    data = &png;
  }
  std::ofstream out(c.file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
}

std::string Utf8(const char* cp932, size_t size) {
  return platform::Cp932ToUtf8(std::string(cp932, ::strnlen(cp932, size)));
}

void WriteState(const Command& c) {
  const MessageState& m = g_messageState;
  std::ofstream out(c.file);
  out << "pass " << g_seam.pass << "\n";
  out << "script " << Utf8(g_scriptVm.name, sizeof g_scriptVm.name) << "\n";
  out << "pc " << (g_scriptVm.body != nullptr ? GetScriptPcOffset() : 0) << "\n";
  out << "message " << m.waiting << " " << m.fullyShown << " " << m.bytesShown << " " << m.hasName << "\n";
  out << "skip " << m.skipMode << " " << m.skipThisMessage << " " << g_autoMode.on << "\n";
  out << "waits " << g_scriptTimer.waiting << " " << g_clickWait.waiting << " " << m.waitClick << "\n";
  out << "speaker " << Utf8(m.speakerName, sizeof m.speakerName) << "\n";
  out << "text " << Utf8(m.text, sizeof m.text) << "\n";
  out << "window " << g_messageWindowFade.shown << " " << g_messageWindowFade.fading << "\n";
  out << "choice " << g_choices.active << " " << g_choices.count << "\n";
  for (uint32_t i = 0; i < g_choices.count && i < 5; ++i)
    out << "row " << i << " " << g_choices.entries[i].enabled << " " << g_choices.entries[i].hovered << " "
        << Utf8(g_choices.entries[i].text, sizeof g_choices.entries[i].text) << "\n";
  out << "pointer " << g_cursorGamePos.x << " " << g_cursorGamePos.y << " " << g_mouseIsActiveDevice << "\n";
  out << "choicewindow " << IsChoiceWindowShown() << " " << IsChoiceWindowFading() << "\n";
  out << "transition " << IsTransitionActive() << "\n";
  out << "addons " << g_voicePacksPresent << " " << g_imagePackPresent << "\n";
  // The full-screen pages: backlog (open, first line, lines, a voice replayed from a row and the entry and
  // line it came from), glossary (list open and its category, detail open, keyword, page), settings open.
  out << "pages " << g_backlog.screenOpen << " " << g_backlogScreen.topLine << " "
      << g_backlogScreen.lineCount << " " << g_backlogScreen.voiceReplayed << " " << g_backlogVoiceLine.entry
      << " " << g_backlogVoiceLine.line << " " << IsKeywordListOpen() << " " << g_keywordList.category << " "
      << IsKeywordDetailOpen() << " " << g_keywordDetail.keywordId << " " << g_keywordDetail.page << " "
      << IsConfigScreenOpen() << "\n";
  for (int i = 0; i < kLayerCount; ++i) {
    const LayerRecord& l = g_layers[i];
    if (l.imageName[0] == 0 && !l.visible) continue;
    out << "layer " << i << " " << l.visible << " " << l.dstRect.left << " " << l.dstRect.top << " "
        << (l.mask != nullptr) << " " << Utf8(l.imageName, sizeof l.imageName) << "\n";
  }
  for (int v : c.variables)
    if (v >= 0 && v < kScriptVariableCount) out << "var " << v << " " << g_scriptVariables[v] << "\n";
  // The backlog, oldest first; tab-separated, a choice's rows joined by "|".
  const uint32_t count =
      g_backlog.count < uint32_t(kBacklogEntries) ? g_backlog.count : uint32_t(kBacklogEntries);
  out << "backlog " << count << " " << g_backlog.nextIndex << "\n";
  for (uint32_t k = 0; k < count; ++k) {
    const BacklogEntry& e =
        g_backlog.entries[(g_backlog.nextIndex + kBacklogEntries - count + k) % kBacklogEntries];
    std::string text;
    if (e.isChoice) {
      for (int r = 0; r < e.choiceCount && r < kBacklogChoiceRows; ++r)
        text += (r ? "|" : "") + Utf8(e.text + r * kBacklogChoiceTextBytes, kBacklogChoiceTextBytes);
    } else {
      text = Utf8(e.text, sizeof e.text);
    }
    out << "entry\t" << k << "\t" << e.isChoice << "\t" << e.chosenRow << "\t"
        << Utf8(e.speakerName, sizeof e.speakerName) << "\t" << text << "\n";
  }
  // The scene-replay screen: open, mode, play icon, then the play list's records.
  if (const HxrScreen* h = g_hxrScreen) {
    out << "replay " << h->open << " " << h->mode << " " << h->playIcon;
    for (int k = 0; k < h->playListLength; ++k) out << " " << h->playList[k];
    out << "\n";
    // Its slot files that exist, as hex bytes.
    for (int slot = 0; slot < kHxrSlots; ++slot) {
      FILE* f = platform::OpenFile(HxrSlotPath(slot), "rb");
      if (!f) continue;
      out << "replayslot " << slot << " ";
      for (int b; (b = std::fgetc(f)) != EOF;)
        out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
      out << "\n";
      std::fclose(f);
    }
  }
  // Every read flag that is set: scene and id.
  for (int scene = 0; scene < kReadFlagScenes; ++scene)
    for (int b = 0; b < kReadFlagPageBytes; ++b)
      if (uint8_t bits = g_readFlags.bits[scene * kReadFlagPageBytes + b])
        for (int bit = 0; bit < 8; ++bit)
          if (bits & (1u << bit)) out << "read " << scene << " " << b * 8 + bit << "\n";
}

// What went out: the pass, the frames presented so far and whether music plays.
void WriteFrames(const Command& c) {
  std::ofstream out(c.file);
  out << "pass " << g_seam.pass << "\npresents " << g_displayDevice.framesPresented << "\nbgm "
      << IsBgmPlaying() << "\n";
}

// Where the script stands: its name and pc.
std::string Progress() {
  return Utf8(g_scriptVm.name, sizeof g_scriptVm.name) + ":" +
         std::to_string(g_scriptVm.body != nullptr ? GetScriptPcOffset() : 0);
}

bool Holds(const Condition& c) {
  const MessageState& m = g_messageState;
  switch (c.kind) {
    case Condition::Shown:
      // A message that waits for a click, whole and in a settled window, and not the one the last
      // triggered input went to.
      return m.waiting && m.fullyShown && !AreTextFadesPending() && m.waitClick && !m.hiddenByUser &&
             g_messageWindowFade.shown && !g_messageWindowFade.fading && !g_choices.active &&
             !IsTransitionActive() && Progress() != g_seam.lastInputAt;
    case Condition::Choice:
      return g_seam.choiceSteadySince >= 0 && g_seam.pass > g_seam.choiceSteadySince;
    case Condition::Script:
      return Utf8(g_scriptVm.name, sizeof g_scriptVm.name) == c.name;
    case Condition::Variable:
      return c.a >= 0 && c.a < kScriptVariableCount && g_scriptVariables[c.a] == c.b;
    case Condition::After:
      return g_seam.pass - g_seam.lastFiredPass >= c.a;
  }
  return false;
}

// A choice open in a box that has ended its fade, with no transition running and the pointer's
// glide onto the first row over (the game takes no pointer input during it; while the keyboard
// leads, the glide waits for the mouse and does not count).
bool ChoiceSettled() {
  return g_choices.active && IsChoiceWindowShown() && !IsChoiceWindowFading() &&
         !g_messageState.hiddenByUser && !IsTransitionActive() &&
         !(g_cursorGlide.active && g_mouseIsActiveDevice == 1);
}

// At the end of a pass: the "when" lines in order, each once, the first whose conditions hold.
// Outputs are written at once; input is given from the next pass on, and the line after it waits
// until that input has been taken in.
void FireTriggers() {
  while (!g_seam.triggers.empty() && g_seam.pass >= g_seam.readyPass) {
    const Trigger& t = g_seam.triggers.front();
    for (const Condition& c : t.conditions)
      if (!Holds(c)) return;
    bool input = false;
    for (Command c : t.commands) {
      switch (c.action) {
        case Action::Png:
        case Action::Raw:
          WritePlane(c);
          break;
        case Action::State:
          WriteState(c);
          break;
        case Action::Frames:
          WriteFrames(c);
          break;
        case Action::Close:
          g_seam.stopAfter = g_seam.pass;
          break;
        default:
          c.pass += g_seam.pass + 1;
          g_seam.readyPass = std::max(g_seam.readyPass, c.pass);
          g_seam.commands.push_back(c);
          input = true;
          break;
      }
    }
    if (input) g_seam.lastInputAt = Progress();
    g_seam.lastFiredPass = g_seam.pass;
    g_seam.triggers.pop_front();
  }
}

// Before the pass reads its input: this pass's events, then one poll of the devices.
void SeamReadInput(InputButtons* keys, InputButtons* pad) {
  for (const Command& c : g_seam.commands) {
    if (c.pass != g_seam.pass) continue;
    switch (c.action) {
      case Action::Move:
        MovePointer(c.x, c.y);
        break;
      case Action::Warp:
        MovePointer(c.x, c.y, true);
        break;
      case Action::Click:
      case Action::RightClick:
      case Action::Press:
        MovePointer(c.x, c.y);
        FeedButton(c.action == Action::RightClick ? kRightButton : kLeftButton, true);
        break;
      case Action::KeyDown:
        FeedKey(c.scancode, true);
        break;
      case Action::KeyUp:
        if (c.scancode < 0)
          FeedButton(-c.scancode, false);
        else
          FeedKey(c.scancode, false);
        break;
      default:
        break;
    }
  }
  if (!g_seam.realClock) platform::StepPeriodicTimers();
  g_seam.real.readInput(keys, pad);
}

// Whether any pixel of the plane has colour; read in place and ended at the first that has, so
// that the first-frame probe does not slow the frames it times.
bool PlaneShowsSomething(int plane) {
  const LockedPlane locked(plane);
  if (!locked.ok()) return false;
  const platform::SurfaceFormat& f = locked.format();
  const uint32_t colour = f.rMask | f.gMask | f.bMask;
  for (int y = 0; y < locked.height(); ++y)
    for (int x = 0; x < locked.width(); ++x)
      if ((locked.Pixel(x, y) & colour) != 0) return true;
  return false;
}

// After the present: this pass's pictures and summaries, then the close once the last pass ran.
void SeamPresentFrame() {
  g_seam.real.presentFrame();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();  // before the probe's own time
  if (!g_seam.firstFrameFile.empty() && PlaneShowsSomething(1)) {
    std::ofstream(g_seam.firstFrameFile)
        << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << "\n";
    g_seam.firstFrameFile.clear();
  }
  for (const Command& c : g_seam.commands) {
    if (c.pass != g_seam.pass) continue;
    if (c.action == Action::Png || c.action == Action::Raw) WritePlane(c);
    if (c.action == Action::State) WriteState(c);
    if (c.action == Action::Frames) WriteFrames(c);
    if (c.action == Action::Close) g_seam.stopAfter = g_seam.pass;
  }
  // The box is drawn whole, rows with their texts, from the pass after its fade ended.
  if (!ChoiceSettled())
    g_seam.choiceSteadySince = -1;
  else if (g_seam.choiceSteadySince < 0)
    g_seam.choiceSteadySince = g_seam.pass;
  FireTriggers();
  if (g_seam.stopAfter >= 0 && g_seam.pass >= g_seam.stopAfter && !g_seam.closeAsked &&
      !g_seam.triggers.empty())
    std::fprintf(stderr, "test seam: %zu \"when\" lines never fired, the first: %s\n", g_seam.triggers.size(),
                 g_seam.triggers.front().line.c_str());
  if (g_seam.stopAfter >= 0 && g_seam.pass >= g_seam.stopAfter && !g_seam.closeAsked) {
    g_seam.closeAsked = true;
    RequestClose(g_mainWindow);
  }
  ++g_seam.pass;
}

// A close that never completes must not keep a test waiting.
int SeamPumpMessages(int* quitCode) {
  if (g_seam.closeAsked && g_seam.pass > g_seam.stopAfter + 200) {
    if (quitCode != nullptr) *quitCode = 3;
    return 0;
  }
  return g_seam.real.pumpMessages(quitCode);
}

}  // namespace

int InstallTestSeam() {
  const char* path = std::getenv("MOROWA_TEST_SEAM");
  if (path == nullptr || path[0] == 0 || g_seam.active) return 1;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "test seam: cannot read %s\n", path);
    return 0;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string first;
    if (words >> first && first == "seed") {
      g_seam.seeded = static_cast<bool>(words >> g_seam.seed);
      if (g_seam.seeded) continue;
    }
    if (first == "realclock") {
      g_seam.realClock = true;
      continue;
    }
    if (first == "firstframe" && words >> g_seam.firstFrameFile) continue;
    if (!ParseLine(line, g_seam.commands, g_seam.triggers, &g_seam.stopAfter)) {
      std::fprintf(stderr, "test seam: %s line %d: cannot use \"%s\"\n", path, number, line.c_str());
      return 0;
    }
  }
  if (!g_seam.realClock) platform::UseTestClock(true, 1000);
  g_seam.active = true;
  g_seam.real = g_framePassCalls;
  g_framePassCalls.readInput = SeamReadInput;
  g_framePassCalls.presentFrame = SeamPresentFrame;
  g_framePassCalls.pumpMessages = SeamPumpMessages;
  return 1;
}

int IsTestSeamActive() { return g_seam.active ? 1 : 0; }

void TestSeamSeed(uint32_t* seed) {
  if (g_seam.active && g_seam.seeded) *seed = g_seam.seed;
}
