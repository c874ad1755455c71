// A game folder of its own for each script test, with boxes recorded and a test clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/transition.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "screens/confirm_dialog.h"
#include "script/assembler.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "tests/support/game_state.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/novel_page.h"
#include "text/reveal.h"
#include "text/window.h"

// Gives a script test a temporary folder that serves as both working directory and game folder,
// and resets the script machine before and after it. Start assembles script text, writes it as
// START.zun and loads it; a call to Pass then runs one frame. Message boxes land in boxes_, which
// BoxTexts reads back. A derived fixture calls this SetUp before its own and this TearDown after
// its own.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("morowa_script_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", dir_.c_str());
    ClearLeftoverGameState();
    ResetScriptMachine();
    g_closeConfirmed = 0;
    g_mainWindow = nullptr;
    SetDefaultGameConfig();
    platform::RecordMessageBoxes(&boxes_);
    platform::UseTestClock(true, 1000);
  }

  void TearDown() override {
    platform::RecordMessageBoxes(nullptr);
    platform::UseTestClock(false);
    ResetScriptMachine();
    g_closeConfirmed = 0;
    // The working directory moves back before the folder it pointed to is deleted.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static std::vector<uint8_t> Assemble(const std::string& text) {
    std::vector<uint8_t> body;
    std::string error;
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. A
    // failed assembly is reported and the body returned as it stands.
    EXPECT_TRUE(AssembleScript(text, body, error)) << error;
    return body;
  }

  static std::vector<uint8_t> ZunFile(const std::string& text, uint32_t trailer0 = 0) {
    std::vector<uint8_t> body = Assemble(text);
    return WrapScriptBody(body.data(), body.size(), trailer0, 0);
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_TRUE(f);
    // An empty vector may have a null data pointer, so nothing is written, but the file still
    // exists with length zero.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  void WriteScript(const std::string& name, const std::string& text) {
    WriteFile(name + ".zun", ZunFile(text));
  }

  // Writes START and loads it.
  void Start(const std::string& text) {
    WriteScript("START", text);
    // A failed ASSERT leaves only Start; the calling test carries on.
    ASSERT_EQ(LoadScript("START"), 1);
  }

  // The recorded box texts in UTF-8, without the line end the formatter appends.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : boxes_) {
      std::string text = box.text;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      out.push_back(platform::Cp932ToUtf8(text));
    }
    return out;
  }

  int16_t& Var(int i) { return g_scriptVariables[i]; }
  int32_t Pass() { return RunScriptFrame(platform::NowMs(), 0); }

  std::filesystem::path dir_, previous_;
  std::vector<platform::MessageBoxRecord> boxes_;
};
