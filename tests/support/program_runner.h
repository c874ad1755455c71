// Runs the real program headless in a game folder, driven by a test seam control file.
#pragma once

#include <filesystem>

// Starts the program in gameFolder with the control file, dummy SDL drivers, a Japanese locale and
// the runtime and data folders under home; its stderr goes to stderrFile. The exit code, or -1 when
// it did not end within two minutes (it is then killed).
int RunProgramWithSeam(const std::filesystem::path& gameFolder, const std::filesystem::path& control,
                       const std::filesystem::path& stderrFile, const std::filesystem::path& home);
