// The whole program on the real clock, headless with a real renderer (SDL's software renderer on
// the dummy video driver when no display is set; the display's renderer under DISPLAY): the CPU
// time of the process per second of wall time on a still message page, on a page that keeps
// revealing text and on the title with its music, each against one core; the time from exec to
// the first frame with content against the time to exec a program that opens an empty SDL window
// with a renderer and presents once; and the peak anonymous memory of each case, and of a run
// through the demo on the test clock, against that of the empty window. Each case runs about 4.5 s (1.5 s to
// settle, 3 s measured).
#include <SDL.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/startup_config.h"
#include "tests/support/startup_settings.h"
#include "tests/support/story_play.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 1.5, kMeasureSeconds = 3.0;

struct Case {
  const char* what;
  const char* script;
};

// A room and one message that waits for a click: after its reveal nothing on screen moves but the
// click-wait icon.
const char* const kStill = R"(
  bg 0, 0, 0, 0, "BG02l"
  bgmode 1
  transition 25, 30, 0
  msg 10, 0, 15, "静かな部屋に、午後の光が差し込んでいる。%K"
  pause
)";

// Messages that release themselves once shown: the text is always being revealed.
const char* const kReveal = R"(
top:
  bg 0, 0, 0, 0, "BG02l"
  bgmode 1
  transition 25, 30, 0
again:
  msg 10, 0, 15, "静かな部屋に、午後の光が差し込んでいる。窓の外では風が木の葉を揺らし、遠くで鳥が鳴いている。"
  msg 11, 0, 15, "ねえ、今日は何の日か覚えてる？　えっと……ちょっと待って。思い出せそうで思い出せない。"
  goto again
)";

// The demo's title: the sky, its music with the second layer, and the choice waiting.
const char* const kTitle = R"(
  load "title"
)";

const Case kCases[] = {
    {"still message page", kStill},
    {"revealing page", kReveal},
    {"title with music", kTitle},
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// CPU time of every thread of the process, in ns.
int64_t ProcessCpuNs(pid_t pid) {
  int64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

// RssAnon of the process in kB, -1 when it is gone.
long AnonKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

int64_t ReadNs(const fs::path& file) {
  std::ifstream in(file);
  int64_t ns = -1;
  in >> ns;
  return in ? ns : -1;
}

struct Run {
  double startupMs = -1;  // exec to the first content frame
  double cpuPerSecond = -1;
  long peakAnonKb = 0;
};

void Environment(const fs::path& home) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LANG", "ja_JP.UTF-8", 1);
  unsetenv("LC_ALL");
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
}

// Waits up to seconds for the child; SIGKILL after that.
void Reap(pid_t pid, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The program started in folder's game with the control file, stderr and user folders of home.
pid_t Launch(const fs::path& folder, const fs::path& home) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir((folder / "game").c_str()) != 0) _exit(126);
    if (!std::freopen((home / "stderr.txt").c_str(), "w", stderr)) _exit(126);
    Environment(home);
    setenv("MOROWA_TEST_SEAM", (home / "control.txt").c_str(), 1);
    // Another build of the program (an older one, to compare) may be named.
    const char* program = std::getenv("MOROWA_BENCH_PROGRAM");
    if (!program) program = MOROWA_PROGRAM;
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

Run RunProgram(const fs::path& folder, const Case& c) {
  Run run;
  fs::remove(folder / "game" / "START.zun");
  std::ofstream(folder / "start.txt") << c.script;
  const std::string assemble = std::string(MOROWA_KIT) + " asm " + (folder / "start.txt").string() + " " +
                               (folder / "game" / "START.zun").string();
  if (std::system(assemble.c_str()) != 0) return run;
  const fs::path first = folder / "first.txt";
  fs::remove(first);
  std::ofstream(folder / "control.txt") << "realclock\nfirstframe " << first.string() << "\n";
  const int64_t start = NowNs();
  const pid_t pid = Launch(folder, folder);
  // Memory is sampled every 10 ms from the start; the CPU window opens once the page settled.
  int64_t firstNs = -1, cpuStart = -1, windowStart = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long anon = AnonKb(pid);
    if (anon < 0) break;
    run.peakAnonKb = std::max(run.peakAnonKb, anon);
    const int64_t now = NowNs();
    if (firstNs < 0) {
      firstNs = ReadNs(first);
      if (firstNs < 0 && now - start > 20'000'000'000) break;
      continue;
    }
    if (cpuStart < 0) {
      if (now - firstNs >= int64_t(kSettleSeconds * 1e9)) cpuStart = ProcessCpuNs(pid), windowStart = now;
      continue;
    }
    if (now - windowStart >= int64_t(kMeasureSeconds * 1e9)) {
      run.cpuPerSecond = double(ProcessCpuNs(pid) - cpuStart) / double(now - windowStart);
      break;
    }
  }
  kill(pid, SIGTERM);
  Reap(pid, 5);
  if (firstNs > 0) run.startupMs = double(firstNs - start) / 1e6;
  return run;
}

// The reference: this program again, opening an empty window with a renderer and presenting once.
Run RunEmptyWindow(const fs::path& folder, const char* self) {
  Run run;
  const fs::path first = folder / "empty.txt";
  fs::remove(first);
  const int64_t start = NowNs();
  const pid_t pid = fork();
  if (pid == 0) {
    Environment(folder);
    execl(self, self, "--empty-window", first.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (;;) {
    const long anon = AnonKb(pid);
    if (anon < 0) break;
    run.peakAnonKb = std::max(run.peakAnonKb, anon);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Reap(pid, 5);
  const int64_t shown = ReadNs(first);
  if (shown > 0) run.startupMs = double(shown - start) / 1e6;
  return run;
}

int EmptyWindow(const char* file) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("empty", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024, 768, 0);
  if (!window) return 1;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 40, 60, 90, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  std::ofstream(file) << NowNs() << "\n";
  SDL_Delay(300);  // alive long enough for its memory to be seen
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// The demo played through on the test clock, its input given when the game reaches each state: the
// story (kStoryFirstAnswer: the first answer, with its weather and movie scenes), then the
// scene-replay screen with one scene played back, then the extras' fog-and-light tour, back to the
// title.
const char* const kDemoTour[] = {
    "when choice script=title move 500 310",
    "when after=40 move 500 310",
    "when after=3 click 500 310",
    "when script=replay after=90 move 489 255",
    "when after=2 drag 489 255 150 450",
    "when after=10 move 278 209",
    "when after=2 click 278 209",
    "when shown script=ev01 key return",
    "when script=replay after=90 move 940 38",
    "when after=2 click 940 38",
    "when choice script=title move 500 250",
    "when after=40 move 500 250",
    "when after=3 click 500 250",
    "when choice script=extras key down",
    "when key down",
    "when key return",
    "when shown script=effects after=10 key return",
    "when shown key return",
    "when shown key return",
    "when choice script=title state END",
    "when close",
};

// Peak anonymous memory through the demo tour; -1 when the tour did not reach its end.
long RunDemoTour(const fs::path& folder) {
  const fs::path home = folder / "tour", end = home / "end.txt";
  fs::remove_all(home);
  fs::create_directories(home / "data");
  fs::remove(folder / "game" / "START.zun");  // the cases' own first script; the demo's is in its archive
  {
    std::ofstream control(home / "control.txt");
    control << "passes 8000\nseed 7\n";
    std::vector<const char*> lines(std::begin(kStoryFirstAnswer), std::end(kStoryFirstAnswer));
    lines.insert(lines.end(), std::begin(kDemoTour), std::end(kDemoTour));
    for (const char* line : lines) {
      std::string text = line;
      if (const size_t at = text.find("END"); at != std::string::npos) text.replace(at, 3, end.string());
      control << text << "\n";
    }
  }
  const pid_t pid = Launch(folder, home);
  // The test clock runs as fast as the machine allows: sampled more often than the still cases.
  // An ended child reads no memory (it has none left, or is gone): Reap then collects it.
  long peak = 0;
  const auto limit = Clock::now() + std::chrono::seconds(120);
  for (long anon; (anon = AnonKb(pid)) >= 0 && Clock::now() < limit;) {
    peak = std::max(peak, anon);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Reap(pid, 5);
  return fs::exists(end) ? peak : -1;
}

// The least any program pays for the game's periodic work: a 15 ms loop and a 15 ms timer thread
// that wake and do nothing, measured as the game is. Each wake costs the scheduler, far more so on
// a virtual machine than on bare hardware.
double WakeFloorCpuPerSecond() {
  const pid_t pid = fork();
  if (pid == 0) {
    std::mutex lock;
    std::condition_variable wake;
    std::thread timer([&] {
      std::unique_lock<std::mutex> hold(lock);
      auto next = Clock::now();
      for (;;) {
        next += std::chrono::milliseconds(15);
        wake.wait_until(hold, next);
      }
    });
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(0.5));
  const int64_t start = ProcessCpuNs(pid), startNs = NowNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
  const double cpu = double(ProcessCpuNs(pid) - start) / double(NowNs() - startNs);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return cpu;
}

void PrintLine(const char* what, const char* reference, double a, double b, const char* unit) {
  std::printf("%s vs %s: ratio %.3f (%.3f %s per op, %.3f %s per op)\n", what, reference, b > 0 ? a / b : 0.0,
              a, unit, b, unit);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--empty-window") == 0) return EmptyWindow(argv[2]);
  const fs::path folder = fs::temp_directory_path() / ("morowa_bench_idle_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "data");
  std::error_code error;
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game", fs::copy_options::recursive,
           error);
  if (error) {
    std::fprintf(stderr, "bench_idle: no demo game folder: %s\n", error.message().c_str());
    return 1;
  }
  // The settings the start-up dialog writes when its defaults are kept (a 1024 x 768 window,
  // pillarbox, waiting for the vertical blank), so that it does not open.
  StartupConfig config = KeptStartupSettings();
  config.stretchMode = static_cast<uint32_t>(StretchMode::Pillarbox);
  config.vsyncWait = 1;
  WriteStartupSettings(folder / "game", config);

  Run empty;
  for (int i = 0; i < 3; ++i) {
    const Run r = RunEmptyWindow(folder, argv[0]);
    if (r.startupMs > 0 && (empty.startupMs < 0 || r.startupMs < empty.startupMs))
      empty.startupMs = r.startupMs;
    empty.peakAnonKb = std::max(empty.peakAnonKb, r.peakAnonKb);
  }
  const double wakeFloor = WakeFloorCpuPerSecond();
  double bestStartup = -1;
  int failed = 0;
  for (const Case& c : kCases) {
    const Run r = RunProgram(folder, c);
    if (r.cpuPerSecond < 0) {
      std::fprintf(stderr, "bench_idle: %s: the program showed no frame or ended early\n", c.what);
      ++failed;
      continue;
    }
    const std::string what = std::string(c.what) + " CPU";
    PrintLine(what.c_str(), "one core", r.cpuPerSecond * 1000.0, 1000.0, "ms/s");
    PrintLine(what.c_str(), "an empty 15 ms loop and 15 ms timer", r.cpuPerSecond * 1000.0,
              wakeFloor * 1000.0, "ms/s");
    if (r.startupMs > 0 && (bestStartup < 0 || r.startupMs < bestStartup)) bestStartup = r.startupMs;
    const std::string memory = std::string(c.what) + " peak anonymous memory";
    PrintLine(memory.c_str(), "empty SDL window and renderer", r.peakAnonKb / 1024.0,
              empty.peakAnonKb / 1024.0, "MB");
  }
  if (const long tourKb = RunDemoTour(folder); tourKb > 0)
    PrintLine("demo tour peak anonymous memory", "empty SDL window and renderer", tourKb / 1024.0,
              empty.peakAnonKb / 1024.0, "MB");
  else
    std::fprintf(stderr, "bench_idle: the demo tour did not reach its end\n"), ++failed;
  if (bestStartup > 0 && empty.startupMs > 0) {
    PrintLine("start-up to first content frame", "empty SDL window and renderer", bestStartup,
              empty.startupMs, "ms");
    // Each case's first picture comes in through a transition that shows nothing in its first
    // pass: its first content frame is the second pass's, at least 15 ms after the first.
    PrintLine("start-up to first content frame", "empty SDL window and renderer, then one 15 ms pass",
              bestStartup, empty.startupMs + 15.0, "ms");
  }
  if (!std::getenv("MOROWA_BENCH_KEEP")) fs::remove_all(folder);
  return failed ? 1 : 0;
}
