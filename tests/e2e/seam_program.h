// Runs the real program in a copy of the demo game folder under the test seam.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// Runs the program in folder/game with folder/control.txt, stderr into folder/stderr.txt, headless.
// The exit code, -1 when it did not end within two minutes.
inline int RunSeamProgram(const std::filesystem::path& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((folder / "game").c_str()) != 0) _exit(126);
    if (!std::freopen((folder / "stderr.txt").c_str(), "w", stderr)) _exit(126);
    setenv("MOROWA_TEST_SEAM", (folder / "control.txt").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    unsetenv("LC_ALL");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    execl(MOROWA_PROGRAM, MOROWA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A fresh folder/out and a copy of the demo game in folder/game, and folder/control.txt: header,
// then each line with "{NAME}" replaced by the path of folder/out/NAME.
template <class Lines>
inline void PrepareSeamFolder(const std::filesystem::path& folder, const std::string& header,
                              const Lines& lines) {
  namespace fs = std::filesystem;
  fs::remove_all(folder);
  fs::create_directories(folder / "out");
  fs::copy(fs::path(MOROWA_BINARY_DIR) / "demo" / "game", folder / "game", fs::copy_options::recursive);
  std::ofstream control(folder / "control.txt");
  control << header;
  for (std::string line : lines) {
    const size_t open = line.find('{'), close = line.find('}');
    if (open != std::string::npos && close != std::string::npos && close > open)
      line = line.substr(0, open) + (folder / "out" / line.substr(open + 1, close - open - 1)).string() +
             line.substr(close + 1);
    control << line << "\n";
  }
}
