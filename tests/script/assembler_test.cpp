/*
 * Checks that script text and script bytes convert into each other without loss, starting from the
 * opcode table that gives each instruction its code, mnemonic, operand layout and length. Round
 * trips run both ways: sample text for every opcode goes to bytes and back, and random bytes go to
 * text and back. Other tests pin exact offsets, error messages and the stored file form, a body of
 * rotated bytes followed by an eight-byte trailer. The last test runs the same conversions through
 * the command-line kit, where each command reads a file that an earlier one wrote.
 */
#include <fstream>
#include <random>
#include <set>

#include "script/opcodes.h"
#include "tests/script/script_fixture.h"

namespace {

// Assembles text that is expected to be valid. A failure is reported with the assembler's message
// but does not stop the caller, because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<uint8_t> Asm(const std::string& text) {
  std::vector<uint8_t> body;
  std::string error;
  EXPECT_TRUE(AssembleScript(text, body, error)) << error;
  return body;
}

TEST(Opcodes, TableMatchesTheInstructionLengths) {
  size_t count;
  const OpcodeInfo* table = OpcodeTable(&count);
  EXPECT_EQ(count, 128u);  // 127 instructions and the end-of-script code
  std::set<std::string> mnemonics;
  for (size_t i = 0; i < count; ++i) {
    const OpcodeInfo& op = table[i];
    SCOPED_TRACE(op.mnemonic);
    // Codes must rise strictly, which also rules out duplicates.
    if (i) {
      EXPECT_LT(table[i - 1].code, op.code);
    }
    EXPECT_EQ(FindOpcode(op.code), &op);
    EXPECT_TRUE(mnemonics.insert(op.mnemonic).second);
    // The base length is the opcode byte plus the operands, with a string counted as its
    // terminating zero alone, so real text makes the instruction longer.
    size_t length = 1;
    for (const char* k = op.layout; *k; ++k) length += *k == 's' ? 1 : OperandSize(*k);
    EXPECT_EQ(length, op.baseLength);
    // Decoding is bounded by the body: the instruction decodes whole, one byte less overruns.
    std::vector<uint8_t> bytes(op.baseLength, 0);
    // With all operand bytes zero, strings are empty, so the instruction has exactly its base
    // length.
    bytes[0] = op.code;
    DecodedInstruction in;
    EXPECT_EQ(DecodeInstruction(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, &in), DecodeResult::Ok);
    EXPECT_EQ(in.length, op.baseLength);
    // A one-byte instruction is left out, as one byte less would leave no opcode to read.
    if (op.baseLength > 1) {
      EXPECT_EQ(DecodeInstruction(bytes.data(), static_cast<uint32_t>(bytes.size() - 1), 0, &in),
                DecodeResult::Overrun);
    }
  }
  EXPECT_EQ(FindOpcode(0x00), nullptr);
  EXPECT_EQ(FindOpcode(0xfe), nullptr);
}

// Text for one instruction of every opcode, operands at the edges of their ranges.
std::string SampleLine(const OpcodeInfo& op, bool low) {
  // IF and choice have syntax of their own that the layout letters do not describe. The IF samples
  // aim at LEND because an IF can only skip forward, while plain jumps can go back to L0. The
  // longer choice covers the three actions: 6 takes a label, 7 a string and 3 four numbers.
  if (op.code == kOpIf) return low ? "if v5 < v6, LEND" : "if 42, -1, 32767, LEND";
  if (op.code == kOpChoice)
    return low ? "choice"
               : "choice {1, \"はい\", 0, 1, 6, L0}, {-2, \"い\\\"え\\\\\", 1, 40, 7, \"title\"}, "
                 "{3, \"x\\x81\", 0, 0, 3, 1, 5, 1, -7}";
  std::string s = op.mnemonic;
  bool first = true;
  for (const char* k = op.layout; *k; ++k) {
    // This layout letter has no operand in the text, so it must not add a comma either.
    if (*k == 'r') continue;
    s += first ? " " : ", ";
    first = false;
    switch (*k) {
      case 'B':
        s += low ? "0" : "255";
        break;
      case 'b':
        s += low ? "-128" : "127";
        break;
      case 'W':
        s += low ? "0" : "65535";
        break;
      case 'w':
        s += low ? "-32768" : "32767";
        break;
      case 'D':
        s += low ? "0" : "4294967295";
        break;
      case 'J':
        s += "L0";
        break;
      case 's':
        s += low ? "\"\"" : "\"名前\\\\n\\t\\x7f\"";
        break;
    }
  }
  return s;
}

TEST(Assembler, DisassemblyOfEveryOpcodeGivesTheTextBack) {
  size_t count;
  const OpcodeInfo* table = OpcodeTable(&count);
  std::string text = "L0:\n";
  // Each opcode appears twice, so the disassembler must also carry on past an end-of-script code
  // that has more lines after it.
  for (size_t i = 0; i < count; ++i)
    for (bool low : {true, false}) text += "  " + SampleLine(table[i], low) + "\n";
  text += "LEND:\n";
  std::vector<uint8_t> body = Asm(text);
  // The disassembler names the end label by its offset.
  std::string expected = text;
  // Each replacement removes one LEND and adds none, so the loop ends when the last is gone.
  for (size_t at; (at = expected.find("LEND")) != std::string::npos;)
    expected.replace(at, 4, "L" + std::to_string(body.size()));
  EXPECT_EQ(DisassembleScript(body.data(), body.size()), expected);
}

TEST(Assembler, LabelsStringsAndRawBytes) {
  // Labels are named by byte offset, as the disassembler writes them, so the text can come back
  // unchanged. The var takes 8 bytes, the IF ends at 19, and the msg and goto reach 46. The byte
  // 0xfe is no opcode and stays a db; 1000 lies outside the body and stays a number.
  const std::string text =
      "  var 1, 5, 0, 10\n"
      "L8:\n"
      "  if v5 >= 10, L46\n"
      "  msg 1, 0, 0, \"こんにちは\\\\n世界\"\n"
      "  goto L8\n"
      "L46:\n"
      "  db 0xfe\n"
      "  goto 1000\n"
      "  eos\n"
      "L53:\n";
  std::vector<uint8_t> body = Asm(text + "  goto L53\n");
  EXPECT_EQ(body.size(), 58u);
  EXPECT_EQ(DisassembleScript(body.data(), body.size()), text + "  goto L53\n");
  // The skip counts from the end of the 11-byte IF.
  EXPECT_EQ(body[8], 0x01);
  // The IF starts at 8 and is 11 bytes long, so its skip to L46 is 46 - 19 = 27.
  EXPECT_EQ(body[14], 46 - 19);
  // Named labels assemble to the same bytes.
  EXPECT_EQ(Asm("  var 1, 5, 0, 10\nagain:\n  if v5 >= 10, out\n  msg 1, 0, 0, \"こんにちは\\\\n世界\"\n"
                "  goto again\nout:\n  db 0xfe\n  goto 1000\n  eos\nend:\n  goto end\n"),
            body);
}

TEST(Assembler, RefusesBadText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"pause\nfrobnicate 1", "line 2: unknown mnemonic frobnicate"},
      {"var 1, 70000, 0, 0", "line 1: number 70000 out of range -32768..32767"},
      {"goto nowhere", "line 1: unknown label nowhere"},
      {"top:\nif v1 == 1, top", "line 2: an IF can only skip forward"},
      {"msg 1, 0, 0, \"open", "line 1: string without its closing quote"},
      {"msg 1, 0, 0, \"a\\x00b\"", "line 1: a string cannot hold a zero byte"},
      {"msg 1, 0, 0, \"\xF0\x9F\x98\x80\"", "line 1: text that has no CP932 form"},
      {"a:\na:", "line 2: label defined twice: a"},
      {"var 1, 2, 3", "line 1: expected ','"},
      {"pause 1", "line 1: unexpected text after the operands"},
      {"choice {1,\"a\",0,1,7,\"x\"},{1,\"a\",0,1,7,\"x\"},{1,\"a\",0,1,7,\"x\"},{1,\"a\",0,1,7,\"x\"},"
       "{1,\"a\",0,1,7,\"x\"},{1,\"a\",0,1,7,\"x\"}",
       "line 1: at most 5 choice entries"},
      {"choice {1, \"a\", 0, 1, 4, 0}", "line 1: a choice entry's action is 3, 6 or 7"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> body;
    std::string error;
    EXPECT_FALSE(AssembleScript(c.text, body, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Assembler, AnyBodyDisassemblesAndAssemblesBack) {
  // The fixed seed gives the same bodies on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> body(random() % 200);
    // Three bytes in four take any value and the fourth is below 16. Lengths run from 0 to 199, so
    // empty bodies and instructions cut off at the end have to survive too.
    for (uint8_t& b : body) b = static_cast<uint8_t>(random() % 4 ? random() % 0x100 : random() % 0x10);
    std::string text = DisassembleScript(body.data(), body.size());
    EXPECT_EQ(Asm(text), body) << text;
  }
}

TEST(Assembler, WrapRotatesTheBodyAndAppendsTheTrailer) {
  const uint8_t body[] = {0x08, 0x00, 0xff, 0x81};
  std::vector<uint8_t> file = WrapScriptBody(body, sizeof body, 0x04030201, 7);
  ASSERT_EQ(file.size(), 12u);
  for (size_t i = 0; i < sizeof body; ++i) {
    EXPECT_EQ(file[i], RotateScriptByteForStorage(body[i]));
    EXPECT_EQ(RestoreScriptByte(file[i]), body[i]);
  }
  // The trailer is two little-endian 32-bit words after the four body bytes, so the low byte 0x01
  // comes first and the second word starts at 8.
  EXPECT_EQ(file[4], 0x01);
  EXPECT_EQ(file[8], 7);
  std::vector<uint8_t> back;
  uint32_t trailer[2];
  ASSERT_TRUE(UnwrapScriptFile(file.data(), file.size(), back, trailer));
  EXPECT_EQ(back, std::vector<uint8_t>(body, body + sizeof body));
  EXPECT_EQ(trailer[0], 0x04030201u);
  // Seven bytes cannot hold the eight-byte trailer.
  EXPECT_FALSE(UnwrapScriptFile(file.data(), 7, back, trailer));
}

// The kit's commands: asm, disasm, zun wrap and zun unwrap.
TEST_F(ScriptTest, KitAssemblesAndDisassembles) {
  const std::string text = "L0:\n  msg 1, 0, 0, \"テスト\"\n  goto L0\n";
  WriteFile("a.txt", std::vector<uint8_t>(text.begin(), text.end()));
  std::string kit = MOROWA_KIT;
  // The commands use relative names while read looks in dir_, so the working directory must be
  // dir_.
  ASSERT_EQ(std::system((kit + " asm a.txt a.zun").c_str()), 0);
  ASSERT_EQ(std::system((kit + " disasm a.zun > b.txt").c_str()), 0);
  ASSERT_EQ(std::system((kit + " zun unwrap a.zun a.body").c_str()), 0);
  ASSERT_EQ(std::system((kit + " zun wrap a.body c.zun").c_str()), 0);
  auto read = [&](const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("b.txt"), text);
  // Wrapping the bare body must give the same trailer as asm does, or the files would differ.
  EXPECT_EQ(read("c.zun"), read("a.zun"));
  EXPECT_NE(std::system((kit + " asm missing.txt x.zun 2>/dev/null").c_str()), 0);
  WriteFile("bad.txt", {'n', 'o', 'p', 'e'});
  EXPECT_NE(std::system((kit + " asm bad.txt x.zun 2>/dev/null").c_str()), 0);
  // Three bytes are too few for a trailer, so disasm must exit with an error.
  WriteFile("short.zun", {1, 2, 3});
  EXPECT_NE(std::system((kit + " disasm short.zun 2>/dev/null").c_str()), 0);
}

}  // namespace
