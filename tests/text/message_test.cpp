#include "text/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "script/script.h"
#include "shell/config.h"

namespace {

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The reset a message instruction does before preparing.
void ResetMessage() {
  g_messageState = {};
  g_messageState.fontPercent = 100;
  g_messageState.codesOnly = 1;
  g_messageState.pendingMovePos = -1;
}

std::string Prepare(const std::string& raw, int colour = 0) {
  ResetMessage();
  std::strncpy(g_messageText, raw.c_str(), kMessageBytes - 1);
  ParseRubyMarkup(g_messageText, 0);
  PrepareMessageText(colour, g_messageText, 0, 0);
  ApplyKinsokuBreaks(g_messageText);
  return g_messageText;
}

TEST(MessageState, RecordMatchesTheSlotFileLayout) {
  static MessageState s;
  s = {};
  s.sceneNumber = 0x01020304;
  s.fontPercent = 120;
  s.lineAlign[2] = 2;
  s.ruby.count = 1;
  s.ruby.entries[0].basePos = 7;
  std::strcpy(s.ruby.entries[0].ruby, "ab");
  s.byteColour[0] = 5;
  s.pendingMovePos = -1;
  s.byteLink[1023] = 0x00FF;
  std::strcpy(s.text, "text");
  std::vector<uint8_t> bytes(kMessageStateFileSize);
  WriteMessageState(s, bytes.data());
  auto u32 = [&](size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  };
  EXPECT_EQ(u32(0), 0x01020304u);
  EXPECT_EQ(u32(23 * 4), 120u);        // fontPercent
  EXPECT_EQ(u32(33 * 4 + 2 * 4), 2u);  // lineAlign[2]
  EXPECT_EQ(u32(156), 1u);             // ruby count
  EXPECT_EQ(u32(160), 7u);             // first ruby basePos
  EXPECT_EQ(bytes[160 + 12], 'a');     // its text
  EXPECT_EQ(bytes[1040], 5);           // byteColour[0]
  EXPECT_EQ(u32(2064), 0xFFFFFFFFu);   // pendingMovePos
  EXPECT_EQ(bytes[13334], 0xFF);       // byteLink[1023], low byte
  EXPECT_EQ(std::memcmp(&bytes[14360], "text", 5), 0);

  static MessageState back;
  ASSERT_EQ(ReadMessageState(bytes.data(), bytes.size(), &back), 1);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);

  // Damaged records change nothing.
  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {{156, 21}, {1040, 16}, {33 * 4, 3}, {13334, 0x01}, {23 * 4, 0}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = bytes;
    bad[d.at] = d.value;
    if (d.at == 13334) bad[13335] = 0x01;  // link 0x0101 = 257
    back.sceneNumber = 99;
    EXPECT_EQ(ReadMessageState(bad.data(), bad.size(), &back), 0) << d.at;
    EXPECT_EQ(back.sceneNumber, 99u);
  }
  std::vector<uint8_t> unterminated = bytes;
  std::memset(&unterminated[14360], 'x', 1024);
  EXPECT_EQ(ReadMessageState(unterminated.data(), unterminated.size(), &back), 0);
  EXPECT_EQ(ReadMessageState(bytes.data(), bytes.size() - 1, &back), 0);
}

TEST(Ruby, BaseStaysAndTheRubyGoesToTheTable) {
  // Codes before the ruby do not count in its base position.
  EXPECT_EQ(Prepare("%C000Fa" + Sj("{漢字:かんじ}") + "b"), "a" + Sj("漢字") + "b");
  ASSERT_EQ(g_messageState.ruby.count, 1u);
  const RubyEntry& e = g_messageState.ruby.entries[0];
  EXPECT_EQ(e.basePos, 1);
  EXPECT_EQ(e.baseBytes, 4);
  EXPECT_EQ(e.rubyChars, 3);
  EXPECT_EQ(std::string(e.ruby), Sj("かんじ"));
}

TEST(Ruby, CodesInsideABaseAreNoPartOfIt) {
  // The colour code in the first base is stripped like any other: neither that base nor the ruby
  // after it may take its bytes.
  EXPECT_EQ(Prepare(Sj("{漢") + "%C000F" + Sj("字:かんじ}x{字:じ}")), Sj("漢字x字"));
  ASSERT_EQ(g_messageState.ruby.count, 2u);
  EXPECT_EQ(g_messageState.ruby.entries[0].basePos, 0);
  EXPECT_EQ(g_messageState.ruby.entries[0].baseBytes, 4);
  EXPECT_EQ(g_messageState.ruby.entries[1].basePos, 5);
  EXPECT_EQ(g_messageState.ruby.entries[1].baseBytes, 2);
  EXPECT_EQ(g_messageState.byteColour[2], 1);  // the code still colours the rest of the base
  // A line break inside the base stays in the text and in the base.
  EXPECT_EQ(Prepare("{a%Nb:x}"), "a\\nb");
  EXPECT_EQ(g_messageState.ruby.entries[0].baseBytes, 4);
}

TEST(Ruby, BadNotationLeavesTheTextAsItIs) {
  const std::string cases[] = {
      "a{" + Sj("漢") + ":" + std::string(31, 'x') + "}",  // ruby longer than 30 bytes
      "a{" + Sj("漢") + ":abc",                            // ends inside the ruby
      "a{" + Sj("漢"),                                     // ends inside the base
  };
  for (const std::string& raw : cases) {
    ResetMessage();
    std::strcpy(g_messageText, raw.c_str());
    ParseRubyMarkup(g_messageText, 0);
    EXPECT_EQ(std::string(g_messageText), raw);
    EXPECT_EQ(g_messageState.ruby.count, 0u);
  }
}

TEST(Ruby, TwentyFirstIsDroppedAndTrailBytesAreNoBraces) {
  std::string raw;
  for (int i = 0; i < 21; ++i) raw += "{a:b}";
  EXPECT_EQ(Prepare(raw), std::string(21, 'a'));
  EXPECT_EQ(g_messageState.ruby.count, 20u);
  EXPECT_EQ(g_messageState.ruby.entries[19].basePos, 19);
  // ボ (83 7B) and マ (83 7D) carry brace trail bytes; ソ (83 5C) a backslash before 'n'.
  const std::string tricky = "\x83\x7B\x83\x7D\x83\x5Cn";
  EXPECT_EQ(Prepare(tricky), tricky);
  EXPECT_EQ(g_messageState.ruby.count, 0u);
  EXPECT_EQ(g_messageState.endsWithBreak, 0u);
  EXPECT_EQ(g_messageState.codesOnly, 0u);
}

TEST(ControlCodes, LengthsFollowTheTableOrder) {
  struct Case {
    const char* p;
    int length;
  } cases[] = {
      {"\\n", 0},   {"%LCx", 3},   {"%C000F", 6}, {"%C00", 2},  {"%TS012", 6}, {"%TS1", 3},  {"%TEx", 3},
      {"%AS05", 5}, {"%WS100", 6}, {"%T123", 5},  {"%XS24", 5}, {"%XE", 3},    {"%X123", 5}, {"%as01", 5},
      {"%FF", 3},   {"%123", 4},   {"%1", 1},     {"abc", 0},   {"%W", 2},     {"%V", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(GetControlCodeLength(c.p), c.length) << c.p;
}

TEST(ControlCodes, EffectsOnTextAndAttributes) {
  MessageState& m = g_messageState;
  // Colours, and a short %C that only removes itself.
  EXPECT_EQ(Prepare("a%C000Fb%C00"), "ab00");
  EXPECT_EQ(m.byteColour[0], 0);
  EXPECT_EQ(m.byteColour[1], 1);
  EXPECT_EQ(m.byteColour[2], 1);
  EXPECT_EQ(Prepare("%CZZZZa", 3), "a");
  EXPECT_EQ(m.byteColour[0], 3);

  // A link with too few digits ends: the digit stays as a character.
  EXPECT_EQ(Prepare("%TS012ab%TEc%TS1"), "abc1");
  EXPECT_EQ(m.byteLink[0], 12);
  EXPECT_EQ(m.byteLink[1], 12);
  EXPECT_EQ(m.byteLink[2], kNoLink);
  EXPECT_EQ(m.byteLink[3], kNoLink);
  EXPECT_EQ(m.linkCount, 1);
  EXPECT_EQ(Prepare("%TS999a"), "a");  // no such keyword
  EXPECT_EQ(m.byteLink[0], kNoLink);

  // Waits: a %T pause before one byte survives the running %WS wait; the byte after the text holds
  // a final pause.
  EXPECT_EQ(Prepare("%WS100a%T500b%WEc%T250"), "abc");
  EXPECT_EQ(m.byteWait[0], 100);
  EXPECT_EQ(m.byteWait[1], 500);
  EXPECT_EQ(m.byteWait[2], 0);
  EXPECT_EQ(m.byteWait[3], 250);

  EXPECT_EQ(Prepare("%AS05a%AEb%as99c"), "abc");
  EXPECT_EQ(m.byteEffect[0], 6);
  EXPECT_EQ(m.byteEffect[1], 0);
  EXPECT_EQ(m.byteEffect[2], 100);

  EXPECT_EQ(Prepare("%K%FF%LCa%Nb\\nc%P%p%FE%FS%X123"), "a\\nb\\nc");
  EXPECT_EQ(m.keepText, 1u);
  EXPECT_EQ(m.allAtOnce, 1u);
  EXPECT_EQ(m.lineAlign[2], 1);
  EXPECT_EQ(m.endsWithBreak, 0u);

  EXPECT_EQ(Prepare("ab%Wc"), "abc");
  EXPECT_EQ(m.pendingMovePos, 2);

  // A text of codes only, ending in a break.
  EXPECT_EQ(Prepare("%K\\n"), "\\n");
  EXPECT_EQ(m.codesOnly, 1u);
  EXPECT_EQ(m.endsWithBreak, 1u);

  // The last byte is always a character, a lone lead byte included.
  EXPECT_EQ(Prepare("ab%"), "ab%");
  EXPECT_EQ(Prepare("ab\\"), "ab\\");
  EXPECT_EQ(Prepare("ab\x82"), "ab\x82");
  EXPECT_EQ(m.byteLayout[2], 100u);
}

TEST(ControlCodes, FontPercent) {
  struct Case {
    const char* raw;
    int percent;
  } cases[] = {
      {"%XS24a", 99},
      {"%XS00a", 99},
      {"%XS99a", 99},
      {"%XSzza", 99},
      {"%XS12a", 49},
      {"%XS48a", 199},
      {"%120a", 120},
      {"%abca", 100},
      {"%120%XEa", 100},
      // Percents the layout cannot carry are ignored.
      {"%000a", 100},
      {"%999a", 100},
      {"%004a", 100},
      {"%XS01a", 100},
  };
  for (const Case& c : cases) {
    Prepare(c.raw);
    EXPECT_EQ(g_messageState.fontPercent, c.percent) << c.raw;
    EXPECT_EQ(g_messageState.byteLayout[0], uint32_t(c.percent)) << c.raw;
  }
}

TEST(ControlCodes, LineStepsOnlyWithoutSkipOrFastEffects) {
  g_scriptLock = 0;
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  Prepare("%Oa");
  EXPECT_EQ(g_messageState.lineSteps, 1u);
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  Prepare("%Ea");
  EXPECT_EQ(g_messageState.lineSteps, 0u);
  g_scriptLock = 1;
  Prepare("%Ea");
  EXPECT_EQ(g_messageState.lineSteps, 1u);
  g_scriptLock = 0;
  g_gameConfig[ConfigIndex::FastEffects] = 0;
}

TEST(ControlCodes, ReprepareContinuesTheShownAttributes) {
  Prepare("%C000Fab%TS005c");
  std::string appended = std::string(g_messageText) + "de%TEf";
  std::strcpy(g_messageText, appended.c_str());
  PrepareMessageText(0, g_messageText, 1, 3);
  EXPECT_EQ(std::string(g_messageText), "abcdef");
  EXPECT_EQ(g_messageState.byteColour[3], 1);
  EXPECT_EQ(g_messageState.byteLink[3], 5);
  EXPECT_EQ(g_messageState.byteLink[5], kNoLink);
}

TEST(Kinsoku, Breaks) {
  const std::string a = Sj("あ"), maru = Sj("。"), open = Sj("「"), close = Sj("」");
  struct Case {
    std::string raw, prepared;
  } cases[] = {
      // A full line followed by "。": the last "あ" goes down with it.
      {Repeat(a, 28) + maru, Repeat(a, 27) + "\\n" + a + maru},
      // "「" at the end of a full line moves to the next line.
      {Repeat(a, 27) + open + a, Repeat(a, 27) + "\\n" + open + a},
      // Several forbidden characters at the start go down together with the one before them.
      {Repeat(a, 28) + maru + close, Repeat(a, 27) + "\\n" + a + maru + close},
      // A text ending with an opening bracket at the end of a full line.
      {Repeat(a, 27) + open, Repeat(a, 27) + "\\n" + open},
      {Repeat(a, 55) + open, Repeat(a, 28) + Repeat(a, 27) + "\\n" + open},
      // A break of the text's own ends the line: nothing to check.
      {Repeat(a, 28) + "\\n" + maru, Repeat(a, 28) + "\\n" + maru},
      // Half-width forms, compared as single bytes.
      {std::string(56, 'x') + "?", std::string(55, 'x') + "\\nx?"},
      {std::string(55, 'x') + "(y", std::string(55, 'x') + "\\n(y"},
      // A line of nothing but forbidden characters: the text stays unbroken.
      {Repeat(maru, 29), Repeat(maru, 29)},
      {Repeat(open, 29), Repeat(open, 29)},
  };
  for (const Case& c : cases) EXPECT_EQ(Prepare(c.raw), c.prepared) << platform::Cp932ToUtf8(c.raw);

  // A lead byte split at the line end goes down: no break is needed after 55 bytes and the next
  // line starts with the whole character.
  EXPECT_EQ(Prepare(std::string(55, 'x') + a + "y"), std::string(55, 'x') + a + "y");
}

TEST(Kinsoku, AttributesAndRubyMoveWithTheBreak) {
  const std::string a = Sj("あ"), maru = Sj("。");
  Prepare(Repeat(a, 27) + "%C000F" + a + "{" + maru + ":x}");
  MessageState& m = g_messageState;
  ASSERT_EQ(std::string(g_messageText), Repeat(a, 27) + "\\n" + a + maru);
  EXPECT_EQ(m.byteColour[53], 0);
  EXPECT_EQ(m.byteLink[54], kNoLink);
  EXPECT_EQ(m.byteLayout[54], 0u);
  EXPECT_EQ(m.byteColour[56], 1);  // the moved "あ"
  EXPECT_EQ(m.byteColour[58], 1);  // "。"
  EXPECT_EQ(m.ruby.entries[0].basePos, 58);
}

TEST(Kinsoku, WidthFollowsTheFontPercent) {
  const std::string a = Sj("あ"), maru = Sj("。");
  // 50 %: 1344 / 12 = 112 bytes a line.
  EXPECT_EQ(Prepare("%050" + Repeat(a, 56) + maru), Repeat(a, 55) + "\\n" + a + maru);
}

TEST(Kinsoku, LongTextsStayInsideTheBuffer) {
  const std::string a = Sj("あ"), maru = Sj("。");
  // Every line needs a break; the text fills the buffer.
  std::string raw;
  while (raw.size() + 58 <= kMessageBytes - 1) raw += Repeat(a, 28) + maru;
  raw += std::string(kMessageBytes - 1 - raw.size(), 'x');
  std::string prepared = Prepare(raw);
  EXPECT_LE(prepared.size(), size_t(kMessageBytes - 1));
  EXPECT_NE(prepared.find("\\n" + a + maru), std::string::npos);
  // Opening brackets at the end of a long text, and a text of brackets only.
  Prepare(Repeat(a, 400) + Repeat(Sj("（"), 110));
  Prepare(Repeat(Sj("（"), 511));
  Prepare(Repeat(a, 511) + "\x81");
  // Breaks that push a ruby base past the last byte drop the ruby: the state stays one a slot
  // file can give back.
  raw = Repeat(a, 28) + maru;
  for (int k = 0; k < 17; ++k) raw += Repeat(a, 26) + maru;
  raw += std::string(1014 - raw.size(), 'y') + "{ab:c}";
  Prepare(raw);
  EXPECT_EQ(g_messageState.ruby.count, 0u);
  static uint8_t record[kMessageStateFileSize];
  static MessageState back;
  WriteMessageState(g_messageState, record);
  EXPECT_EQ(ReadMessageState(record, sizeof record, &back), 1);
  // A novel-mode page's line number goes past the window's seven lines.
  g_messageState.drawnLine = 12;
  WriteMessageState(g_messageState, record);
  EXPECT_EQ(ReadMessageState(record, sizeof record, &back), 1);
}

TEST(Kinsoku, LastCharacterSize) {
  const std::string s = "a" + Sj("あ") + "b\x82";
  EXPECT_EQ(IsLastCharSingleByte(s.c_str(), 1), 1);
  EXPECT_EQ(IsLastCharSingleByte(s.c_str(), 3), 0);
  EXPECT_EQ(IsLastCharSingleByte(s.c_str(), 2), 1);  // a lead byte cut from its trail
  EXPECT_EQ(IsLastCharSingleByte(s.c_str(), 5), 1);
  EXPECT_EQ(IsLastCharSingleByte(s.c_str(), 0), 0);
  EXPECT_EQ(StartsWithLineStartForbidden(Sj("っ").c_str()), 1);
  EXPECT_EQ(StartsWithLineStartForbidden(Sj("”").c_str()), 1);
  EXPECT_EQ(StartsWithLineStartForbidden("\xA1"), 1);
  EXPECT_EQ(StartsWithLineStartForbidden(Sj("あ").c_str()), 0);
}

}  // namespace
