// Runs the real program for the end-to-end tests: in a game folder, headless (dummy SDL drivers), under
// a Japanese locale, with its runtime and data folders inside the test's own folder, optionally driven
// by a test seam control file, with its stderr in a file, a time limit and an optional signal.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  std::filesystem::path gameFolder;  // the working folder
  std::filesystem::path home;        // XDG_RUNTIME_DIR, and XDG_DATA_HOME = home/data
  std::filesystem::path dataHome;    // when set, XDG_DATA_HOME instead
  std::filesystem::path control;     // the test seam's control file; empty: no seam
  std::filesystem::path stderrFile;  // empty: the test's own stderr
  bool appendStderr = false;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> environment;  // set after the defaults above
  std::vector<std::string> unsetEnvironment;                     // then removed
  std::chrono::milliseconds timeLimit{std::chrono::minutes(2)};  // from the start
  // When not 0: after this long a program still running gets signalNumber.
  std::chrono::milliseconds signalAfter{0};
  int signalNumber = SIGTERM;
};

struct ProgramOutcome {
  int status = -1;         // the exit code, 128 + n for signal n, -1 when it did not end in time (killed)
  bool signalled = false;  // the signal of signalAfter was sent
  double seconds = 0;      // from the start, or from the signal when one was sent
  std::string stderrText;  // the stderr file's text afterwards
};

// Starts the program; the child's pid.
pid_t StartProgram(const ProgramRun& run);
// The exit status of a started program (as ProgramOutcome::status), or -1 when it has not ended within
// limit (it then runs on).
int WaitForProgram(pid_t pid, std::chrono::milliseconds limit);
// Starts the program and waits for its end, sending the signal and killing it at the limit.
ProgramOutcome RunProgram(const ProgramRun& run);
// The usual end-to-end run: FOLDER/game with FOLDER/control.txt, stderr into FOLDER/stderr.txt, the
// data folders under FOLDER; the exit status.
int RunSeamProgram(const std::filesystem::path& folder);

// A fresh folder (removed first) with a copy of the demo game in folder/game and an empty folder/out.
void PrepareDemoFolder(const std::filesystem::path& folder);
// folder/control.txt: the head (e.g. "passes 3000\n"), then each line with "{NAME}" replaced by the
// path folder/out/NAME.
void WriteControlFile(const std::filesystem::path& folder, const std::string& head,
                      const std::vector<std::string>& lines);
