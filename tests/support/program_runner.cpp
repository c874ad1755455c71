/*
 * Forks a child that sets up its own folder, stderr and environment and then becomes the program,
 * while the parent polls for its end. RunProgram adds the time limit, the optional signal and the
 * reading of stderr; RunSeamProgram fills in such a run for one test folder. PrepareDemoFolder has
 * to come before WriteControlFile, since it removes the folder with any control file in it.
 */
#include "tests/support/program_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Signal 9 gives 128 + 9 = 137, as a shell reports it.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Polls for the end until deadline: the status, or -1.
int WaitUntil(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // The end is tested before the deadline, so even a limit of 0 reports a program that has
    // already ended. A pid that was reaped earlier no longer matches here and runs to the deadline
    // for -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return StatusOf(status);
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

pid_t StartProgram(const ProgramRun& run) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // From here on this is the child. It leaves with _exit, which skips the exit handlers and stdio
  // buffers copied from the test program.
  if (chdir(run.gameFolder.c_str()) != 0) _exit(126);
  if (!run.stderrFile.empty() && !std::freopen(run.stderrFile.c_str(), run.appendStderr ? "a" : "w", stderr))
    _exit(126);
  if (run.control.empty())
    unsetenv("MOROWA_TEST_SEAM");
  else
    setenv("MOROWA_TEST_SEAM", run.control.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LANG", "ja_JP.UTF-8", 1);
  unsetenv("LC_ALL");
  setenv("XDG_RUNTIME_DIR", run.home.c_str(), 1);
  setenv("XDG_DATA_HOME", (run.dataHome.empty() ? run.home / "data" : run.dataHome).c_str(), 1);
  for (const auto& [name, value] : run.environment) setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : run.unsetEnvironment) unsetenv(name.c_str());
  // The array borrows the strings of run.args, which live until execv replaces the process image.
  std::vector<char*> argv{const_cast<char*>(MOROWA_PROGRAM)};
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(MOROWA_PROGRAM, argv.data());
  // Reached only when execv fails.
  _exit(127);
}

int WaitForProgram(pid_t pid, std::chrono::milliseconds limit) {
  return WaitUntil(pid, Clock::now() + limit);
}

ProgramOutcome RunProgram(const ProgramRun& run) {
  ProgramOutcome outcome;
  const auto start = Clock::now();
  const pid_t pid = StartProgram(run);
  if (pid < 0) return outcome;
  const auto deadline = start + run.timeLimit;
  auto from = start;
  if (run.signalAfter.count() > 0) {
    // This wait stops at the signal's time or the deadline, whichever is earlier: with signalAfter
    // 5 s and timeLimit 3 s no signal is sent.
    outcome.status = WaitUntil(pid, std::min(deadline, start + run.signalAfter));
    if (outcome.status == -1 && Clock::now() < deadline) {
      kill(pid, run.signalNumber);
      outcome.signalled = true;
      from = Clock::now();
    }
  }
  if (outcome.status == -1) outcome.status = WaitUntil(pid, deadline);
  outcome.seconds = std::chrono::duration<double>(Clock::now() - from).count();
  if (outcome.status == -1) {
    kill(pid, SIGKILL);
    // Reaps the killed child; its status is dropped, so the outcome stays -1 rather than 137.
    waitpid(pid, nullptr, 0);
  }
  if (!run.stderrFile.empty()) {
    std::ifstream in(run.stderrFile);
    outcome.stderrText.assign(std::istreambuf_iterator<char>(in), {});
  }
  return outcome;
}

int RunSeamProgram(const std::filesystem::path& folder) {
  ProgramRun run;
  run.gameFolder = folder / "game";
  run.home = folder;
  run.control = folder / "control.txt";
  run.stderrFile = folder / "stderr.txt";
  const ProgramOutcome outcome = RunProgram(run);
  // A run that did not end well says why in the test's output (a sanitizer's report, the game's text).
  if (outcome.status != 0)
    std::cerr << "the program ended with " << outcome.status << "; it printed:\n"
              << outcome.stderrText << "\n";
  return outcome.status;
}

void PrepareDemoFolder(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "out");
  std::filesystem::copy(std::filesystem::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game",
                        std::filesystem::copy_options::recursive);
}

void WriteControlFile(const std::filesystem::path& folder, const std::string& head,
                      const std::vector<std::string>& lines) {
  std::ofstream control(folder / "control.txt");
  control << head;
  for (std::string line : lines) {
    // Each pass replaces the first pair left: in folder /t, "raw {a}" becomes "raw /t/out/a". An
    // opening brace without a closing one stays as written.
    for (size_t open; (open = line.find('{')) != std::string::npos;) {
      const size_t close = line.find('}', open);
      if (close == std::string::npos) break;
      line = line.substr(0, open) + (folder / "out" / line.substr(open + 1, close - open - 1)).string() +
             line.substr(close + 1);
    }
    control << line << "\n";
  }
}
