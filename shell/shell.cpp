#include "shell/shell.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/movie/movie.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/image_ops.h"
#include "display/scaler.h"
#include "display/transition.h"
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/font.h"
#include "platform/instance.h"
#include "platform/locale.h"
#include "platform/media_libraries.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/image_stream.h"
#include "saves/saves.h"
#include "scene/frame_driver.h"
#include "scene/layer_motion.h"
#include "screens/backlog_screen.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/glossary.h"
#include "screens/hotspot_map.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/replay_screen.h"
#include "screens/save_load_screen.h"
#include "screens/system_menu.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/sound_instructions.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/main_window.h"
#include "shell/startup_config.h"
#include "shell/startup_dialog.h"
#include "text/choice_window.h"
#include "text/message.h"
#include "text/reveal.h"

platform::Window* g_mainWindow;
const platform::Accelerator* g_accelerators;
platform::Cursor* g_cursors[2];
int g_appActive = 1;
int g_runInBackground;
int g_stepOnce;
int g_quitting;
int g_closeRequested;
int g_closeConfirmed;
int g_wheelDisabled;
int g_forceStartupDialog;
char g_errorTexts[kErrorTextCount][kErrorTextSize];
int g_cursorVisible;
ClientPoint g_cursorClientPos;
ClientPoint g_cursorGamePos;
ClientPoint g_cursorPreviousPos;
uint32_t g_cursorIdleMs;
CursorGlide g_cursorGlide;
int g_mouseIsActiveDevice = 1;
char g_startName[kStartNameSize];
int g_startIsSaveFile;

namespace {

constexpr platform::Accelerator kAcceleratorTable[] = {
    {platform::kVirtualKeyF5, kCommandToggleScreenMode},
    {platform::kVirtualKeyC, kCommandCopyMessage},
};

// The string table, in UTF-8 here and CP932 in g_errorTexts.
const char* const kErrorTextsUtf8[kErrorTextCount] = {
    "ＭＳ ゴシック",
    "ＭＳ 明朝",
    "(予約)",
    "(予約)",
    "DirectX8以降を使用してください",
    "Plus!又はIE4以降をインストールしてください",
    "DirectDraw初期化に失敗しました",
    "DirectSound初期化に失敗しました",
    "DirectInput初期化に失敗しました",
    "アプリケーション初期化エラーです",
    "レジストリエラーです",
    "本ソフトはサスペンドに対応していません",
    "不明なエラーが発生しました",
    "メモリアロケーションエラー",
    "ファイル[%s]がオープンできません",
    "ドライバ又はハードウェアに互換性が無い為、動画が再生できません\n"
    "『トラブルシューティング』の動画が再生できないの項を参照してください。",
    "スクリプト実行エラー",
};

uint32_t g_previousPassStart;

bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Length of the double-byte character at p (2), or 0 when p does not start one.
int DoubleByteAt(const char* p) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  if (!platform::IsLeadByte(lead)) return 0;
  return IsTrailByte(static_cast<unsigned char>(p[1])) ? 2 : 0;
}

// The longest prefix of text[0..length) of at most limit bytes that ends on a character boundary.
size_t CutAtCharacter(const char* text, size_t length, size_t limit) {
  size_t i = 0;
  while (i < length) {
    size_t step = (platform::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

bool CursorGlideAllowed() {
  return g_gameConfig[ConfigIndex::NoCursorGlide] == 0 && g_gameConfig[ConfigIndex::ConfirmDialogs] != 0;
}

// Windows' show count: raise it until the cursor shows, or lower it until it is hidden.
void ShowSystemCursor() {
  while (platform::ShowCursor(true) < 0) {
  }
}

void HideSystemCursor() {
  while (platform::ShowCursor(false) >= 0) {
  }
}

void ToGame(ClientPoint* p) {
  if (g_displayScaler != nullptr) ScreenToGame(&p->x, &p->y);
}

// Every start-up failure after the window exists ends the same way.
int EndWithText(int text, int status) {
  ShutdownDevices();
  ShowMessage(g_mainWindow, platform::kMessageBoxIconError, kWindowTitle, "%s", GetErrorText(text));
  DestroyTextEntry(g_textEntry);
  g_textEntry = nullptr;
  platform::DestroyWindow(g_mainWindow);
  g_mainWindow = nullptr;
  platform::ShutdownPlatform();
  return status;
}

int EndBeforeWindow(int status) {
  platform::ShutdownPlatform();
  return status;
}

void PrintUsage() {
  std::fputs(
      "usage: morowa [/s] [/w] [/n] [/l<save file>]\n"
      "  /l<file>  start with a saved game: saveNNN (a manual or quick save) or asaveN (an auto save)\n"
      "  /s        show the start-up settings dialog\n"
      "  /w        the mouse wheel does nothing\n",
      stderr);
}

}  // namespace

// ---- Start-up.

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand) {
  std::memset(g_startName, 0, sizeof g_startName);
  switch (platform::AcquireSingleInstance(kWindowClassName, kWindowTitle)) {
    case platform::InstanceStart::Second:
      return 0;
    case platform::InstanceStart::Failed:
      std::fprintf(stderr, "morowa: cannot take the single-instance lock %s: %s\n",
                   platform::InstanceLockPath(kWindowTitle).c_str(), std::strerror(errno));
      return kExitSingleInstance;
    case platform::InstanceStart::First:
      break;
  }
  // After the lock: a second start raises the first copy whatever its command line or locale.
  if (ParseCommandLine(commandLine != nullptr ? commandLine : "", g_startName, &g_startIsSaveFile) == -1) {
    if (!g_argumentRefusal.empty()) std::fprintf(stderr, "morowa: %s\n", g_argumentRefusal.c_str());
    PrintUsage();
    return kExitUsage;
  }
  // Said before any window opens, in both languages: the player may not read the box's Japanese.
  if (!platform::IsSystemLocaleJapanese()) {
    std::fputs(
        "morowa: this game runs only under a Japanese locale (LANG or LC_ALL beginning with \"ja\", "
        "e.g. LANG=ja_JP.UTF-8)\n"
        "morowa: このゲームは日本語ロケールでのみ起動します（例: LANG=ja_JP.UTF-8）\n",
        stderr);
    platform::ReleaseSingleInstance();
    return kExitLocale;
  }
  if (!platform::DisplayReachable()) {
    std::fputs(
        "morowa: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset); "
        "SDL_VIDEODRIVER=dummy runs it without one\n",
        stderr);
    return kExitDevice;
  }
  // A display that is set but cannot be opened (the server is gone or refuses the connection) is a
  // failure: going on would skip the start-up dialog as if there were no display at all.
  if (!platform::InitPlatform()) {
    std::fprintf(stderr, "morowa: cannot open the display: %s\n", platform::PlatformStartError().c_str());
    return kExitDevice;
  }
  // The font list (and fontconfig's set-up) is read on a helper thread while the pictures load.
  platform::WarmFontFamilies();
  if (!CheckSystemRequirements()) {
    std::fputs("morowa: the display could not be set up\n", stderr);
    return EndBeforeWindow(kExitDevice);
  }
  if (ShowStartupDialog(instance) == -1) return EndBeforeWindow(0);
  g_cursors[0] = platform::LoadSystemCursor(platform::SystemCursor::Arrow);
  g_cursors[1] = LoadHandCursor();
  LoadGameConfig();
  if (!RegisterMainWindowClass()) {
    std::fputs("morowa: the window system could not be set up\n", stderr);
    return EndBeforeWindow(kExitDevice);
  }
  StartupConfig startup;
  ReadStartupConfig(&startup);
  g_gameConfig[ConfigIndex::FullScreen] = startup.fullscreen != 0 ? 1 : 0;
  if (!CreateMainWindow()) {
    std::fputs("morowa: the game window could not be opened\n", stderr);
    return EndBeforeWindow(kExitDevice);
  }
  g_accelerators = kAcceleratorTable;
  platform::SetAccelerators(g_mainWindow, kAcceleratorTable, 2);
  platform::ShowWindow(g_mainWindow);
  BeginFramedPlacementCheck(g_mainWindow, platform::NowMs());
  g_textEntry = InitTextEntry(new TextEntry);
  platform::DetachInputMethod(g_mainWindow);
  // The first pictures decode on helpers while the display and sound are set up.
  BeginGameStartLoads();
  int devices =
      InitDevices(startup.padLayout == static_cast<uint32_t>(PadLayout::KeyAssign2Vibration) ? 1 : 0);
  if (devices != 0) {
    EndGameStartLoads();
    static const char* const kDevice[] = {"", "the display", "the sound device", "the input devices"};
    std::fprintf(stderr, "morowa: %s could not be set up\n", kDevice[devices]);
    return EndWithText(devices + 6, kExitDevice);
  }
  if (!InitGame(g_mainWindow, g_startName, g_startIsSaveFile)) {
    EndGameStartLoads();  // InitGame may have failed before it ended them
    const std::string cause = DescribeGameStartFailure();
    std::fprintf(stderr, "morowa: the game could not start: %s\n",
                 cause.empty() ? "its start script or save could not be used" : cause.c_str());
    return EndWithText(10, kExitGameData);
  }
  std::memset(&g_mouseInput, 0, sizeof g_mouseInput);
  g_cursorVisible = 1;
  StartInputTimer();
  BeginFrameLoop();
  // The movie libraries and the image filters' module load on helper threads while the first
  // frames go out.
  platform::WarmMediaLibraries();
  WarmImageFilters();
  int quitCode = 0;
  while (RunFramePass(&quitCode)) {
  }
  ShutdownDevices();
  FreeHandCursor(g_cursors[1]);
  g_cursors[1] = nullptr;
  platform::DestroyCursor(g_cursors[0]);
  g_cursors[0] = nullptr;
  platform::ShutdownPlatform();
  platform::ReleaseSingleInstance();
  return quitCode;
}

// ---- Command line.

int MeasureOptionToken(const char* text) {
  int n = 0;
  for (;;) {
    int dbcs = DoubleByteAt(text + n);
    if (dbcs != 0) {
      n += dbcs;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[n]);
    if (c == 0 || c == ' ' || c == ',' || c < 0x21 || c > 0x7E) return n;
    n++;
  }
}

int MeasureQuotedToken(const char* text) {
  int n = 0;
  for (;;) {
    int dbcs = DoubleByteAt(text + n);
    if (dbcs != 0) {
      n += dbcs;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[n]);
    if (c < 0x20 || c > 0x7E || c == '"') return n;
    n++;
  }
}

int ParseCommandLine(const char* commandLine, char* startNameOut, int* startIsSaveFileOut) {
  const char* p = commandLine;
  while (*p != 0) {
    if (*p != '/') {
      p++;
      continue;
    }
    const char* token = p + 1;
    int length = MeasureOptionToken(token);
    if (length == 0) return -1;
    switch (token[0]) {
      case 'l': {
        if (length == 1) return -1;
        const char* value = token + 1;
        int valueLength = length - 1;
        if (token[1] == '"') {
          value = token + 2;
          valueLength = MeasureQuotedToken(value);
          // The letter and both quotes; without a closing quote the option ends with the text and
          // the scan must not step over the terminator.
          length = valueLength + 3;
          if (value[valueLength] == 0) length = valueLength + 2;
        }
        std::memset(startNameOut, 0, kStartNameSize);
        size_t copied = CutAtCharacter(value, static_cast<size_t>(valueLength), kStartNameSize - 1);
        std::memcpy(startNameOut, value, copied);
        *startIsSaveFileOut = 1;
        break;
      }
      case 'n':
        break;
      case 's':
        g_forceStartupDialog = 1;
        break;
      case 'w':
        g_wheelDisabled = 1;
        break;
      default:
        break;
    }
    p = token + length;
  }
  if (startNameOut[0] == 0) std::strcpy(startNameOut, "START");
  return 0;
}

std::string g_argumentRefusal;

namespace {

// `/l"title"` for the path of a "/l" argument, or "" with *why set when the title cannot be carried.
std::string StartFileOption(std::string path, std::string* why) {
  // The command line's own quoting, typed out by the player, is not part of the name.
  if (!path.empty() && path[0] == '"') {
    path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
  }
  // The game reads nothing of the path but its title: the folders, whatever their names, stay here.
  size_t slash = path.rfind('/');
  std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  if (title.empty()) {
    *why = "it names no file";
    return std::string();
  }
  std::string cp932;
  if (!platform::Utf8ToCp932(title, cp932)) {
    *why = "the file's name has a character that code page 932 does not have";
    return std::string();
  }
  // Inside the quotes blanks and commas are part of the name; anything that would end it there
  // would leave the rest of the name to be read as options.
  if (static_cast<size_t>(MeasureQuotedToken(cp932.c_str())) != cp932.size()) {
    *why =
        "the file's name holds a double quote, a control character or a half-width katakana, which "
        "the game's command line cannot carry";
    return std::string();
  }
  return "/l\"" + cp932 + "\"";
}

}  // namespace

std::string CommandLineFromArguments(const std::vector<std::string>& args) {
  g_argumentRefusal.clear();
  std::string commandLine;
  for (const std::string& arg : args) {
    if (&arg != &args.front()) commandLine += ' ';
    if (arg.size() <= 2 || arg.compare(0, 2, "/l") != 0) {
      commandLine += platform::Utf8ToCp932(arg);
      continue;
    }
    std::string why;
    std::string option = StartFileOption(arg.substr(2), &why);
    if (option.empty()) {
      if (g_argumentRefusal.empty())
        g_argumentRefusal = arg + ": " + why + " (a save is named by its slot, e.g. /lsave001 or /lasave1)";
      option = "/l";
    }
    commandLine += option;
  }
  return commandLine;
}

// ---- Platform check.

void ProbeDirectXVersion(uint32_t* minorOut, uint32_t* levelOut, uint32_t* platformOut, uint32_t* majorOut) {
  // There is no DirectX here: the platform layer stands in for every DirectX 8 facility the game
  // uses, so the probe reports an NT-family system with that level.
  *platformOut = 2;
  *majorOut = 10;
  *minorOut = 0;
  *levelOut = 0x800;
}

int CheckSystemRequirements() {
  uint32_t minor, level, platformId, major;
  ProbeDirectXVersion(&minor, &level, &platformId, &major);
  if (level < 0x800) {
    ShowMessage(nullptr, platform::kMessageBoxIconError, kWindowTitle, "%s", GetErrorText(5));
    return 0;
  }
  return 1;
}

platform::Cursor* LoadHandCursor() { return platform::LoadSystemCursor(platform::SystemCursor::Hand); }

void FreeHandCursor(platform::Cursor* cursor) { platform::DestroyCursor(cursor); }

// ---- Devices.

int InitDevices(int padVibration) {
  if (InitInput(g_mainWindow, padVibration) == 0) return 3;
  if (!InitWindowedDevice(g_mainWindow, 0)) return 1;
  int globalFocus = g_scriptLock ? 0 : g_gameConfig[ConfigIndex::PlayInBackground];
  g_soundSystem = CreateSoundSystem(g_mainWindow, globalFocus);
  if (g_soundSystem == nullptr || GetSoundSystemError(g_soundSystem) != 0) return 2;
  return 0;
}

void ShutdownDevices() {
  ReleaseMovie();
  ShutdownInput();
  ReleaseDisplayDevice();
  DestroySoundSystem();
}

// ---- The frame loop.

int PumpMessages(int* quitCode) { return platform::PumpEvents(quitCode) ? 1 : 0; }

int LogicTicksFor(uint32_t elapsedMs) {
  int32_t ticks = static_cast<int32_t>(elapsedMs) / static_cast<int32_t>(kFrameMs);
  if (ticks < 1) return 1;
  if (ticks > 8) return 8;
  return ticks;
}

FramePassCalls DefaultFramePassCalls() {
  FramePassCalls calls;
  calls.readInput = [](InputButtons* keys, InputButtons* pad) { ReadInput(keys, pad); };
  calls.clearInput = [] { ClearInput(); };
  calls.dispatchFrameInput = DispatchFrameInput;
  calls.updateFrameTimers = [](uint32_t elapsedMs, uint32_t nowMs) { UpdateFrameTimers(elapsedMs, nowMs); };
  calls.runScriptFrame = [](uint32_t nowMs, int skipHeld) { RunScriptFrame(nowMs, skipHeld); };
  calls.updateAndPresentFrame = [](uint32_t elapsedMs, uint32_t nowMs, const ClientPoint* cursorPos) {
    UpdateAndPresentFrame(elapsedMs, nowMs, cursorPos);
  };
  calls.updateCursorVisibility = UpdateCursorVisibility;
  calls.presentFrame = [] { PresentChangedFrame(g_mainWindow); };
  calls.processAutoSaveRequest = [] { ProcessAutoSaveRequest(); };
  calls.pumpMessages = PumpMessages;
  return calls;
}

FramePassCalls g_framePassCalls = DefaultFramePassCalls();

void BeginFrameLoop() { g_previousPassStart = platform::NowMs(); }

int RunFramePass(int* quitCode) {
  const FramePassCalls& calls = g_framePassCalls;
  if (g_quitting) return calls.pumpMessages(quitCode);
  uint32_t now = platform::NowMs();
  uint32_t elapsedMs = now - g_previousPassStart;
  if (g_appActive) {
    calls.readInput(&g_keyInput, &g_padInput);
  } else {
    for (InputButtons* record : {&g_keyInput, &g_padInput}) {
      record->released = record->held;
      record->held = 0;
      record->pressed = 0;
    }
    // The mouse record gets the same treatment: left alone, a click seen before the window lost
    // the focus would be handled again in every pass that runs in the background.
    g_mouseInput.released = g_mouseInput.held;
    g_mouseInput.held = 0;
    g_mouseInput.pressed = 0;
    g_mouseInput.dx = g_mouseInput.dy = g_mouseInput.wheel = 0;
    calls.clearInput();
  }
  if (g_runInBackground || g_appActive || g_stepOnce) {
    int skipHeld = 0;
    int mouseActivity = calls.dispatchFrameInput(&g_padInput, &g_keyInput, now, &skipHeld);
    calls.updateFrameTimers(elapsedMs, now);
    calls.runScriptFrame(now, skipHeld);
    if (!g_quitting) calls.updateAndPresentFrame(elapsedMs, now, &g_cursorClientPos);
    calls.updateCursorVisibility(elapsedMs, mouseActivity);
    g_stepOnce = 0;
  }
  calls.presentFrame();
  CheckFramedPlacement(g_mainWindow, now);
  calls.processAutoSaveRequest();
  LetGoOfIdleDecodeBlocks(now);
  g_previousPassStart = now;
  if (!calls.pumpMessages(quitCode)) return 0;
  for (;;) {
    uint32_t spent = platform::NowMs() - now;
    if (spent >= kFrameMs) break;
    // Input wakes the wait early; the next pass still starts on time.
    platform::WaitForEvents(kFrameMs - spent);
    if (!calls.pumpMessages(quitCode)) return 0;
  }
  return 1;
}

// ---- Input dispatch and the cursor.

int DispatchFrameInput(InputButtons* pad, InputButtons* keys, uint32_t nowMs, int* skipHeldOut) {
  if (keys->pressed != 0 || pad->pressed != 0) {
    g_mouseIsActiveDevice = 0;
    g_cursorGlide.active = 0;
  }
  const MouseInput& mouse = g_mouseInput;
  if (std::abs(mouse.dx) > 2 || std::abs(mouse.dy) > 2 || std::abs(mouse.wheel) > 2 || mouse.pressed != 0) {
    g_mouseIsActiveDevice = 1;
    // The player's own pointer wins over a glide, as a key does: left running, a glide started
    // while the keys led would snatch the pointer away and swallow the click.
    g_cursorGlide.active = 0;
  }
  HandleKeyAndPadInput(g_mainWindow, nowMs, keys, pad);
  uint32_t skipKeys = Bit(KeyBit::LeftControl) | Bit(KeyBit::RightControl);
  *skipHeldOut = ((keys->held & skipKeys) != 0 || (pad->held & Bit(PadBit::Trigger2)) != 0) ? 1 : 0;
  // A button let go while the pointer is not read (off the picture, the keys leading, a glide) still
  // ends a drag: lost, a slider or a dragged scene would follow the pointer with the button up.
  auto unread = [&] {
    if (mouse.released & 1) HandleMouseRelease();
    return 0;
  };
  if (g_mouseIsActiveDevice != 1) return unread();
  if (g_cursorGlide.active) {
    StepCursorGlide(nowMs, g_mainWindow);
    return unread();
  }
  platform::GetCursorClientPos(g_mainWindow, &g_cursorClientPos.x, &g_cursorClientPos.y);
  g_cursorGamePos = g_cursorClientPos;
  ToGame(&g_cursorGamePos);
  int x = g_cursorGamePos.x, y = g_cursorGamePos.y;
  if (x < 0 || x > 1023 || y < 0 || y > 767) return unread();
  HandleMouseMoveAndWheel(x, y, mouse.wheel);
  int result = (mouse.held & 1) != 0 ? 1 : 0;
  if (mouse.pressed & 1) HandleLeftClick(g_mainWindow, x, y);
  if (mouse.released & 1) HandleMouseRelease();
  if (mouse.pressed & 2) {
    HandleRightClick(g_mainWindow, x, y);
    result = 1;
  }
  if (mouse.pressed & 4) {
    if (!IsConfirmDialogOpen()) HandleMiddleClick();
    result = 1;
  }
  if (mouse.pressed & 8) result = 1;
  if ((mouse.pressed & 0xF) == 0) ResetHotspotResult();
  return result;
}

void UpdateCursorVisibility(uint32_t elapsedMs, int mouseActivity) {
  UpdateLinkCursor(g_cursorGamePos.x, g_cursorGamePos.y);
  const ClientPoint& p = g_cursorClientPos;
  bool inside = p.x >= 0 && p.x < g_clientSize.width && p.y >= 0 && p.y < g_clientSize.height;
  if (inside && p.x == g_cursorPreviousPos.x && p.y == g_cursorPreviousPos.y && mouseActivity == 0) {
    if (g_cursorVisible) {
      g_cursorIdleMs += elapsedMs;
      int32_t delay = g_gameConfig[ConfigIndex::CursorHideDelay];
      if ((delay == 0 && g_cursorIdleMs > 5000) || (delay == 1 && g_cursorIdleMs > 30000)) {
        HideSystemCursor();
        g_cursorVisible = 0;
      }
    }
  } else {
    g_cursorIdleMs = 0;
    if (!g_cursorVisible) {
      ShowSystemCursor();
      g_cursorVisible = 1;
    }
  }
  g_cursorPreviousPos = g_cursorClientPos;
}

void StartCursorGlide(int x, int y, uint32_t lengthMs) {
  if (!CursorGlideAllowed()) return;
  // The pointer is about to move where the player should look: make sure it can be seen, so that
  // the flag and the system cursor agree.
  if (!g_cursorVisible || platform::GetCursorShowCount() < 0) ShowSystemCursor();
  g_cursorVisible = 1;
  if (g_displayScaler != nullptr) GameToScreen(&x, &y);
  g_cursorGlide.fromX = g_cursorClientPos.x;
  g_cursorGlide.fromY = g_cursorClientPos.y;
  g_cursorGlide.toX = x;
  g_cursorGlide.toY = y;
  g_cursorGlide.startMs = platform::NowMs();
  g_cursorGlide.lengthMs = lengthMs;
  g_cursorGlide.active = 1;
}

void StartCursorGlideBack() {
  if (!CursorGlideAllowed()) return;
  g_cursorGlide.toX = g_cursorGlide.fromX;
  g_cursorGlide.toY = g_cursorGlide.fromY;
  g_cursorGlide.fromX = g_cursorClientPos.x;
  g_cursorGlide.fromY = g_cursorClientPos.y;
  g_cursorGlide.startMs = platform::NowMs();
  g_cursorGlide.lengthMs = 250;
  g_cursorGlide.active = 1;
}

void StepCursorGlide(uint32_t nowMs, platform::Window* window) {
  CursorGlide& g = g_cursorGlide;
  uint32_t t = nowMs - g.startMs;
  int x, y;
  if (t >= g.lengthMs) {
    x = g.toX;
    y = g.toY;
    g.active = 0;
  } else {
    double f = static_cast<double>(t) / static_cast<double>(g.lengthMs);
    x = static_cast<int>(g.fromX + (g.toX - g.fromX) * f);
    y = static_cast<int>(g.fromY + (g.toY - g.fromY) * f);
  }
  g_cursorClientPos = ClientPoint{x, y};
  g_cursorGamePos = g_cursorClientPos;
  ToGame(&g_cursorGamePos);
  platform::SetCursorClientPos(window, x, y);
}

// ---- Texts and message boxes.

const char* GetErrorText(int n) {
  static bool filled = false;
  if (!filled) {
    for (int i = 0; i < kErrorTextCount; i++) {
      std::string text = platform::Utf8ToCp932(kErrorTextsUtf8[i]);
      std::memset(g_errorTexts[i], 0, kErrorTextSize);
      std::memcpy(g_errorTexts[i], text.data(),
                  text.size() < kErrorTextSize ? text.size() : kErrorTextSize - 1);
    }
    filled = true;
  }
  if (n < 1 || n > kErrorTextCount) return "";
  return g_errorTexts[n - 1];
}

int ShowMessage(platform::Window* owner, unsigned type, const char* caption, const char* format, ...) {
  char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  size_t length = n < 0 ? 0 : std::strlen(text);
  // Room for CR, LF and the terminator, cut where a character ends.
  length = CutAtCharacter(text, length, sizeof text - 3);
  std::memcpy(text + length, "\r\n", 3);
  return platform::ShowMessageBox(owner, text, caption != nullptr ? caption : "", type);
}

void CopyMessageToClipboard() {
  char text[kClipboardBufferSize];
  std::snprintf(text, sizeof text, "%.*s\t%.*s\t%.*s\n", kScriptNameSize, g_scriptVm.name,
                static_cast<int>(sizeof g_lastVoiceName), g_lastVoiceName,
                static_cast<int>(sizeof g_messageText), g_messageText);
  platform::SetClipboardText(text);
}

// ---- Small shared routines.

void FillWords(void* destination, uint16_t value, int count) {
  auto* p = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; i++) std::memcpy(p + 2 * i, &value, 2);
}

void FillDwords(void* destination, uint32_t value, int count) {
  auto* p = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; i++) std::memcpy(p + 4 * i, &value, 4);
}

// No processor probe: every pixel routine has one form, and its SIMD paths give the same pixels.
int GetCpuSimdFlags() { return 0; }

int RoundUpTo8(uint32_t source, uint32_t* destination) {
  *destination = (source + 7u) & ~7u;
  return 1;
}
