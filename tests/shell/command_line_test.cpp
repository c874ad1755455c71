#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/text.h"
#include "shell/shell.h"

namespace {

struct ParseCase {
  const char* commandLine;  // CP932
  int result;
  const char* startName;  // expected when result is 0
  int isSaveFile;
  int forceDialog;
  int wheelDisabled;
};

class CommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLine, ParsesAsTheGameDoes) {
  const ParseCase& c = GetParam();
  g_forceStartupDialog = 0;
  g_wheelDisabled = 0;
  char name[kStartNameSize];
  std::memset(name, 0x55, sizeof name);
  std::memset(name, 0, sizeof name);
  int isSave = 0;
  EXPECT_EQ(ParseCommandLine(c.commandLine, name, &isSave), c.result) << c.commandLine;
  if (c.result == 0) {
    EXPECT_STREQ(name, c.startName) << c.commandLine;
    EXPECT_EQ(isSave, c.isSaveFile) << c.commandLine;
  }
  EXPECT_EQ(g_forceStartupDialog, c.forceDialog) << c.commandLine;
  EXPECT_EQ(g_wheelDisabled, c.wheelDisabled) << c.commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(ParseCase{"", 0, "START", 0, 0, 0}, ParseCase{"plain words", 0, "START", 0, 0, 0},
                      ParseCase{"/lsave003.dat", 0, "save003.dat", 1, 0, 0},
                      ParseCase{"/l\"my save\\save 7.dat\" /s", 0, "my save\\save 7.dat", 1, 1, 0},
                      ParseCase{"/lsave1 rest", 0, "save1", 1, 0, 0},
                      ParseCase{"/lsave1,/w", 0, "save1", 1, 0, 1}, ParseCase{"/l", -1, "", 0, 0, 0},
                      ParseCase{"/s /l", -1, "", 0, 1, 0}, ParseCase{"/ ", -1, "", 0, 0, 0},
                      ParseCase{"/w /", -1, "", 0, 0, 1}, ParseCase{"/L save1 /S /W", 0, "START", 0, 0, 0},
                      ParseCase{"/n /x /w", 0, "START", 0, 0, 1},
                      // "/" is printable: "s/w" is one token, so the "w" is never seen.
                      ParseCase{"/s/w", 0, "START", 0, 1, 0},
                      // A double-byte name: "セーブ" in CP932; its trail bytes never end the token.
                      ParseCase{"/l\x83\x5A\x81\x5B\x83\x75 /s", 0, "\x83\x5A\x81\x5B\x83\x75", 1, 1, 0},
                      // No closing quote: the value runs to the end of the text and nothing past it is read.
                      ParseCase{"/l\"abc", 0, "abc", 1, 0, 0}, ParseCase{"/l\"ab c", 0, "ab c", 1, 0, 0}));

// What the shell passed, joined into a command line and read back by the parser.
struct ArgumentsCase {
  std::vector<std::string> args;  // UTF-8
  int result;
  const char* startName;  // CP932, expected when result is 0
  int forceDialog;
  int wheelDisabled;
  bool refused;  // an argument could not be carried and is said to be
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << '[' << arg << ']';
}

class CommandLineArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineArguments, ReachTheParserWhole) {
  const ArgumentsCase& c = GetParam();
  g_forceStartupDialog = 0;
  g_wheelDisabled = 0;
  const std::string line = CommandLineFromArguments(c.args);
  char name[kStartNameSize] = {};
  int isSave = 0;
  EXPECT_EQ(ParseCommandLine(line.c_str(), name, &isSave), c.result) << line;
  if (c.result == 0) {
    EXPECT_STREQ(name, c.startName) << line;
    EXPECT_EQ(isSave, c.startName == std::string("START") ? 0 : 1) << line;
  }
  EXPECT_EQ(g_forceStartupDialog, c.forceDialog) << line;
  EXPECT_EQ(g_wheelDisabled, c.wheelDisabled) << line;
  EXPECT_EQ(!g_argumentRefusal.empty(), c.refused) << g_argumentRefusal;
  if (c.refused) {
    // The refusal begins with the argument it is about.
    auto arg = std::find_if(c.args.begin(), c.args.end(),
                            [](const std::string& a) { return a.rfind("/l", 0) == 0; });
    ASSERT_NE(arg, c.args.end());
    EXPECT_EQ(g_argumentRefusal.rfind(*arg, 0), 0u) << g_argumentRefusal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineArguments,
    ::testing::Values(ArgumentsCase{{}, 0, "START", 0, 0, false},
                      ArgumentsCase{{"/s", "/w"}, 0, "START", 1, 1, false},
                      ArgumentsCase{{"/lsave003.dat"}, 0, "save003.dat", 0, 0, false},
                      // Separators in the folders or in the title never start options of their own.
                      ArgumentsCase{{"/l/home/u/a,b/save001"}, 0, "save001", 0, 0, false},
                      ArgumentsCase{{"/lsave1,2.dat"}, 0, "save1,2.dat", 0, 0, false},
                      ArgumentsCase{{"/l/tmp/my saves/save 7.dat", "/w"}, 0, "save 7.dat", 0, 1, false},
                      ArgumentsCase{{"/l/x/セーブ,1/asave2", "/s"}, 0, "asave2", 1, 0, false},
                      ArgumentsCase{{"/l../セーブ 3"}, 0, "\x83\x5A\x81\x5B\x83\x75 3", 0, 0, false},
                      // Only the title is passed on: folders the command line could not carry do not matter.
                      ArgumentsCase{{"/l/x/a\"b\tc/save2"}, 0, "save2", 0, 0, false},
                      ArgumentsCase{{"/l/home/é€😀/save3"}, 0, "save3", 0, 0, false},
                      // The parser's own quoting, typed out, is taken off.
                      ArgumentsCase{{"/l\"/x/my save/save5\""}, 0, "save5", 0, 0, false},
                      // A bare "/l" is the player's own: refused by the parser alone.
                      ArgumentsCase{{"/l"}, -1, "", 0, 0, false},
                      // Titles the command line cannot carry whole, refused rather than cut.
                      ArgumentsCase{{"/l/x/sa\"ve1", "/w"}, -1, "", 0, 0, true},
                      ArgumentsCase{{"/l/x/save1\t2"}, -1, "", 0, 0, true},
                      ArgumentsCase{{"/s", "/l/x/ｾｰﾌﾞ 1"}, -1, "", 1, 0, true},
                      ArgumentsCase{{"/l/x/save😀1"}, -1, "", 0, 0, true},
                      ArgumentsCase{{"/l/x/saves/"}, -1, "", 0, 0, true}));

TEST(CommandLineBounds, UnclosedQuoteReadsNothingPastTheEnd) {
  // The text ends right after the value: anything beyond it must not be parsed as options.
  char buffer[16];
  std::memcpy(buffer, "/l\"abc\0/s", 10);
  g_forceStartupDialog = 0;
  char name[kStartNameSize] = {};
  int isSave = 0;
  EXPECT_EQ(ParseCommandLine(buffer, name, &isSave), 0);
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(g_forceStartupDialog, 0);
}

TEST(CommandLineBounds, LongNameIsCutWithoutSplittingACharacter) {
  // 258 ASCII bytes and then a double-byte character: only 259 bytes fit, so the character goes.
  std::string value(258, 'a');
  value += "\x83\x5A";
  value += "b";
  std::string line = "/l" + value;
  char name[kStartNameSize];
  int isSave = 0;
  ASSERT_EQ(ParseCommandLine(line.c_str(), name, &isSave), 0);
  EXPECT_EQ(std::strlen(name), 258u);
  // 257 ASCII bytes: the character fits exactly.
  std::string value2(257, 'a');
  value2 += "\x83\x5A";
  line = "/l" + value2 + "zzz";
  ASSERT_EQ(ParseCommandLine(line.c_str(), name, &isSave), 0);
  EXPECT_EQ(std::string(name), value2);
}

TEST(ErrorTexts, AreTheSeventeenTextsOfTheTable) {
  const char* expected[17] = {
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
  for (int n = 1; n <= 17; n++) EXPECT_EQ(platform::Cp932ToUtf8(GetErrorText(n)), expected[n - 1]) << n;
  // Stored as CP932: text 10 begins with "ア" (83 41).
  EXPECT_EQ(std::string(GetErrorText(10)).substr(0, 2), "\x83\x41");
  EXPECT_STREQ(GetErrorText(0), "");
  EXPECT_STREQ(GetErrorText(18), "");
}

TEST(ShowMessageText, IsCutTo253BytesAtACharacterAndEndsInCrLf) {
  std::vector<platform::MessageBoxRecord> boxes;
  platform::RecordMessageBoxes(&boxes);
  ShowMessage(nullptr, platform::kMessageBoxIconError, kWindowTitle, "%s", GetErrorText(10));
  // 252 ASCII bytes and a double-byte character at 252..253: the character does not fit.
  std::string longText(252, 'x');
  longText += "\x83\x41tail";
  ShowMessage(nullptr, 0, "cap", "%s", longText.c_str());
  std::string exact(253, 'y');
  ShowMessage(nullptr, 0, "cap", "%s", (exact + "zz").c_str());
  platform::RecordMessageBoxes(nullptr);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, std::string(GetErrorText(10)) + "\r\n");
  EXPECT_EQ(boxes[0].caption, kWindowTitle);
  EXPECT_EQ(boxes[0].type, platform::kMessageBoxIconError);
  EXPECT_EQ(boxes[1].text, std::string(252, 'x') + "\r\n");
  EXPECT_EQ(boxes[2].text, exact + "\r\n");
}

}  // namespace
