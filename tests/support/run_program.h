// Runs the real program headless in FOLDER/game with the test seam's control file
// FOLDER/control.txt, its stderr in FOLDER/stderr.txt and its data folders under FOLDER.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

// The program's exit code, -1 when it did not end within two minutes.
inline int RunProgramWithSeam(const std::filesystem::path& folder) {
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
