// The real program on the real clock in a framed window under a window manager (Xvfb and openbox):
// F5 makes the window cover the screen exactly, F5 again frames it back on the screen. Skipped
// where Xvfb, openbox or the X tools are not there.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "resources/png_file.h"
#include "tests/support/startup_settings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1280, kScreenH = 1024;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir,
            const fs::path& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  if (!std::freopen(log.c_str(), "w", stderr) || !std::freopen(log.c_str(), "a", stdout)) _exit(126);
  unsetenv("LC_ALL");
  unsetenv("SDL_VIDEODRIVER");  // the tests run with the dummy driver
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Ends the processes it holds, last started first, however the test leaves.
struct Processes {
  std::vector<pid_t> pids;
  ~Processes() {
    for (auto p = pids.rbegin(); p != pids.rend(); ++p) Stop(*p);
  }
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

std::string X(const std::string& display, const std::string& command) {
  std::string out;
  if (FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

struct Geometry {
  int x = -1, y = -1, w = 0, h = 0;
  int left = 0, right = 0, top = 0, bottom = 0;  // the window manager's frame
};

int Field(const std::string& text, const std::string& name) {
  const size_t at = text.find(name);
  return at == std::string::npos ? -99999 : std::atoi(text.c_str() + at + name.size());
}

Geometry Read(const std::string& display, const std::string& window) {
  Geometry g;
  const std::string info = X(display, "xwininfo -id " + window);
  g.x = Field(info, "Absolute upper-left X:");
  g.y = Field(info, "Absolute upper-left Y:");
  g.w = Field(info, "Width:");
  g.h = Field(info, "Height:");
  const std::string extents = X(display, "xprop -id " + window + " _NET_FRAME_EXTENTS");
  std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &g.left, &g.right, &g.top,
              &g.bottom);
  return g;
}

// An X server of the test's own (its log in folder), on a display number of its own; "" when it
// does not start. It does not reset when its last client leaves: that would drop the game's
// connection if it came at that moment.
std::string StartXvfb(const fs::path& folder, Processes* processes, int offset, int width = kScreenW,
                      int height = kScreenH) {
  const int number = 200 + (getpid() + offset) % 500;
  const std::string display = ":" + std::to_string(number);
  const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
  const pid_t xvfb = Spawn({"Xvfb", display, "-noreset", "-screen", "0",
                            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                           {}, "", folder / "xvfb.txt");
  processes->pids.push_back(xvfb);
  // Up when its socket answers while it still runs (a display number already taken ends it).
  const bool up = WaitFor(
      [&] {
        return waitpid(xvfb, nullptr, WNOHANG) == 0 && fs::exists(socket) &&
               !X(display, "xwininfo -root").empty();
      },
      3000);
  return up && waitpid(xvfb, nullptr, WNOHANG) == 0 ? display : "";
}

// The game folder with a framed 1024 x 768 window, no start-up dialog, and a loose first script.
void MakeGame(const fs::path& folder, const std::string& script,
              const StartupConfig& settings = KeptStartupSettings()) {
  fs::remove_all(folder);
  fs::create_directories(folder / "data");
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game", fs::copy_options::recursive);
  WriteStartupSettings(folder / "game", settings);
  std::ofstream(folder / "start.txt") << script;
  const std::string assemble = std::string(MOROWA_KIT) + " asm " + (folder / "start.txt").string() + " " +
                               (folder / "game" / "START.zun").string();
  ASSERT_EQ(std::system(assemble.c_str()), 0);
}

// What the game and the X server printed when the test failed, then the folder, however it leaves.
struct Report {
  fs::path folder;
  ~Report() {
    if (testing::Test::HasFailure())
      for (const char* name : {"game.txt", "xvfb.txt", "openbox.txt"}) {
        std::ifstream log(folder / name);
        if (log) std::cerr << name << ":\n" << log.rdbuf() << "\n";
      }
    if (!std::getenv("MOROWA_E2E_KEEP")) fs::remove_all(folder);
  }
};

// openbox on display, then the game of folder, its window looked up afresh at each read: a change
// of mode may make a new one.
struct GameUnderOpenbox {
  GameUnderOpenbox(std::string display, fs::path folder, Processes* processes)
      : display(std::move(display)), folder(std::move(folder)), processes(processes) {}
  std::string display;
  fs::path folder;
  Processes* processes;
  std::string window;
  pid_t game = -1;

  Geometry Read() {
    window = X(display, "xdotool search --onlyvisible --classname morowa");
    window = window.substr(0, window.find('\n'));
    return window.empty() ? Geometry{} : ::Read(display, window);
  }
  bool Ended() const { return waitpid(game, nullptr, WNOHANG) == game; }

  // False when no window came; else once it settled (it may be shown again, or placed again when
  // its frame came): half a second without a change.
  bool Start() {
    const std::string displayEnv = "DISPLAY=" + display;
    processes->pids.push_back(Spawn({"openbox"}, {displayEnv}, "", folder / "openbox.txt"));
    WaitFor(
        [&] {
          return X(display, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        },
        3000);
    // openbox names itself before it is ready: a window mapped in the next tens of milliseconds was
    // never shown in 4 or 5 starts of 20 (SDL then waits for the map for good), and none 100 ms on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder.string();
    const std::string data = "XDG_DATA_HOME=" + (folder / "data").string();
    game = Spawn({MOROWA_PROGRAM}, {displayEnv, runtime, data, "SDL_AUDIODRIVER=dummy", "LANG=ja_JP.UTF-8"},
                 folder / "game", folder / "game.txt");
    processes->pids.push_back(game);
    if (!WaitFor([&] { return Read().w > 0; }, 20000)) return false;
    std::string settled;
    int still = 0;
    WaitFor(
        [&] {
          const Geometry now = Read();
          const std::string key = window + " " + std::to_string(now.x) + " " + std::to_string(now.y) + " " +
                                  std::to_string(now.w) + " " + std::to_string(now.h);
          still = key == settled ? still + 1 : 0;
          settled = key;
          return still >= 10;
        },
        5000);
    return true;
  }
};

TEST(WindowManager, F5CoversTheScreenExactlyAndFramesTheWindowBackOnIt) {
  if (!Have("Xvfb") || !Have("openbox") || !Have("xdotool") || !Have("xwininfo") || !Have("xprop"))
    GTEST_SKIP() << "Xvfb, openbox, xdotool or the X tools are not installed";
  const fs::path folder = fs::temp_directory_path() / ("morowa_wm_" + std::to_string(getpid()));
  // A still scene at once (no opening movie to sit through): a loose "START.zun" comes first.
  ASSERT_NO_FATAL_FAILURE(
      MakeGame(folder, "top:\n  bg 0, 0, 0, 0, \"BG01l\"\n  msg 1, 0, 15, \"F5%K\"\n  goto top\n"));
  Report report{folder};
  Processes processes;
  const std::string display = StartXvfb(folder, &processes, 0);
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start";
  GameUnderOpenbox game{display, folder, &processes};
  ASSERT_TRUE(game.Start()) << "no game window" << (game.Ended() ? " (the game has ended)" : "");
  std::string& window = game.window;
  auto read = [&] { return game.Read(); };

  auto onScreen = [&](const Geometry& g) {
    return g.w == 1024 && g.h == 768 && g.x - g.left >= 0 && g.y - g.top >= 0 &&
           g.x + g.w + g.right <= kScreenW && g.y + g.h + g.bottom <= kScreenH;
  };
  auto covers = [&](const Geometry& g) { return g.x == 0 && g.y == 0 && g.w == kScreenW && g.h == kScreenH; };
  // A key pressed before the window has the focus, or while the game is still starting, is lost:
  // F5 goes again when nothing changed in a while (a toggle that happened changes the window). On a
  // loaded machine the game may answer a key seconds late, so the while is long: a second key sent
  // too soon would toggle the mode back.
  auto toggle = [&](const std::function<bool(const Geometry&)>& reached, Geometry* g) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!WaitFor([&] { return X(display, "xdotool getactivewindow") == window + "\n"; }, 1000))
        X(display, "xdotool windowactivate --sync " + window);
      const Geometry before = read();
      X(display, "xdotool key --clearmodifiers F5");
      if (WaitFor([&] { return reached(*g = read()); }, 6000)) return true;
      // A change under way (the window moves first, then takes the screen) may finish late on a
      // loaded machine: it gets time, not a second key.
      if (g->x != before.x || g->y != before.y || g->w != before.w || g->h != before.h)
        return WaitFor([&] { return reached(*g = read()); }, 10000);
    }
    return false;
  };
  Geometry g;
  EXPECT_TRUE(WaitFor([&] { return onScreen(g = read()); }, 8000))
      << "framed at " << g.x << "," << g.y << " " << g.w << "x" << g.h << " frame " << g.left << "," << g.top;
  EXPECT_TRUE(toggle(covers, &g)) << "full screen at " << g.x << "," << g.y << " " << g.w << "x" << g.h;
  EXPECT_TRUE(toggle(onScreen, &g)) << "framed again at " << g.x << "," << g.y << " " << g.w << "x" << g.h
                                    << " frame " << g.left << "," << g.top;
}

// A screen as tall as the window's client area: the frame the window manager adds after the window
// is shown would take the window's bottom rows past the screen, so the window is placed again, as
// large as fits with its frame, keeping 4:3.
TEST(WindowManager, AWindowItsFrameWouldTakePastTheScreenIsPlacedAgainOnIt) {
  if (!Have("Xvfb") || !Have("openbox") || !Have("xdotool") || !Have("xwininfo") || !Have("xprop"))
    GTEST_SKIP() << "Xvfb, openbox, xdotool or the X tools are not installed";
  constexpr int kWidth = 1366, kHeight = 768;
  const fs::path folder = fs::temp_directory_path() / ("morowa_wmfit_" + std::to_string(getpid()));
  ASSERT_NO_FATAL_FAILURE(
      MakeGame(folder, "top:\n  bg 0, 0, 0, 0, \"BG01l\"\n  msg 1, 0, 15, \"%K\"\n  goto top\n"));
  Report report{folder};
  Processes processes;
  const std::string display = StartXvfb(folder, &processes, 3, kWidth, kHeight);
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start";
  GameUnderOpenbox game{display, folder, &processes};
  ASSERT_TRUE(game.Start()) << "no game window" << (game.Ended() ? " (the game has ended)" : "");
  Geometry g;
  EXPECT_TRUE(WaitFor(
      [&] {
        g = game.Read();
        return g.top > 0 && g.x - g.left >= 0 && g.y - g.top >= 0 && g.x + g.w + g.right <= kWidth &&
               g.y + g.h + g.bottom <= kHeight;
      },
      5000))
      << "framed at " << g.x << "," << g.y << " " << g.w << "x" << g.h << " frame " << g.left << "," << g.top
      << "," << g.right << "," << g.bottom;
  const int room = kHeight - g.top - g.bottom;
  EXPECT_EQ(g.w, room * 4 / 3);
  EXPECT_EQ(g.h, g.w * 3 / 4);
}

// A window image as xwd writes it (32-bit pixels), as RGB; empty when it is not one.
std::vector<uint8_t> ReadXwd(const fs::path& file, int* width, int* height) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](size_t k) {
    const uint8_t* p = bytes.data() + 4 * k;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  if (bytes.size() < 100) return {};
  const uint32_t header = word(0), w = word(4), h = word(5), byteOrder = word(7), bits = word(11),
                 rowBytes = word(12), colours = word(19);
  const size_t first = size_t(header) + size_t(colours) * 12;
  if (bits != 32 || w == 0 || h == 0 || first + size_t(rowBytes) * h > bytes.size()) return {};
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = bytes.data() + first + size_t(y) * rowBytes + size_t(x) * 4;
      const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                        : uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
      uint8_t* out = &rgb[(size_t(y) * w + x) * 3];
      out[0] = uint8_t(v >> 16), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v);
    }
  *width = int(w), *height = int(h);
  return rgb;
}

// A message revealed a few characters a frame sends only the rows that changed to the window
// system: once it stands, the window shows the whole frame, every row of it current. Both ways to
// the window: the frame's texture drawn by the renderer, and the software stretch's back buffer.
void CheckChangedRowsReachTheWindow(int softwareStretch) {
  const fs::path folder = fs::temp_directory_path() /
                          ("morowa_rows_" + std::to_string(getpid()) + "_" + std::to_string(softwareStretch));
  StartupConfig settings = KeptStartupSettings();
  settings.softwareStretch = uint32_t(softwareStretch);
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder,
                                   "  bg 0, 0, 0, 0, \"BG02l\"\n  bgmode 1\n  transition 25, 30, 0\n"
                                   "  msg 10, 0, 15, \"静かな部屋に、午後の光が差し込んでいる。窓の外では風が"
                                   "木の葉を揺らし、遠くで鳥が鳴いている。%K\"\n  pause\n",
                                   settings));
  Report report{folder};
  const fs::path frame = folder / "frame.png";
  std::ofstream(folder / "control.txt") << "realclock\nwhen shown after=40 png 1 " << frame.string() << "\n";
  Processes processes;
  const std::string display = StartXvfb(folder, &processes, 1 + softwareStretch);
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start";
  processes.pids.push_back(
      Spawn({MOROWA_PROGRAM},
            {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + folder.string(),
             "XDG_DATA_HOME=" + (folder / "data").string(), "SDL_AUDIODRIVER=dummy", "LANG=ja_JP.UTF-8",
             "MOROWA_TEST_SEAM=" + (folder / "control.txt").string()},
            folder / "game", folder / "game.txt"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(frame) && fs::file_size(frame) > 0; }, 30000)) << "no frame";
  std::string window = X(display, "xdotool search --onlyvisible --classname morowa");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  X(display, "xwd -silent -id " + window + " -out " + (folder / "window.xwd").string());

  std::ifstream in(frame, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> want;
  int w = 0, h = 0, xw = 0, xh = 0;
  ASSERT_TRUE(DecodePngFile(png.data(), png.size(), PNG_FORMAT_RGB, want, &w, &h));
  const std::vector<uint8_t> shown = ReadXwd(folder / "window.xwd", &xw, &xh);
  ASSERT_EQ(xw, w);
  ASSERT_EQ(xh, h);
  // The click-wait icon keeps turning between the two pictures: its corner is left out.
  long differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!(x >= 860 && y >= 690) &&
          std::memcmp(&want[(size_t(y) * w + x) * 3], &shown[(size_t(y) * w + x) * 3], 3))
        ++differ;
  EXPECT_EQ(differ, 0);
}

TEST(WindowManager, FramesSentByTheirChangedRowsReachTheWindowWhole) {
  if (!Have("Xvfb") || !Have("xdotool") || !Have("xwininfo") || !Have("xwd"))
    GTEST_SKIP() << "Xvfb, xdotool, xwininfo or xwd is not installed";
  for (int softwareStretch : {0, 1}) {
    SCOPED_TRACE(softwareStretch ? "software stretch" : "texture");
    CheckChangedRowsReachTheWindow(softwareStretch);
  }
}

}  // namespace
