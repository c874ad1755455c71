// asm / disasm: the text form of scripts.
#include <cstdio>
#include <string>

#include "script/assembler.h"
#include "tools/kit.h"

namespace {

// Turns script text into a script file and back. Assemble hands the whole text to AssembleScript,
// wraps the resulting body with WrapScriptBody and writes the output only when assembling
// succeeded. Disassemble goes the other way, unwrapping the file before DisassembleScript sees it,
// and prints to standard output.
int Assemble(const std::vector<std::string>& args) {
  if (args.size() != 2) return kit::Fail("usage: asm IN.txt OUT.zun");
  std::vector<unsigned char> text;
  if (!kit::ReadWholeFile(args[0], text)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> body;
  std::string error;
  if (!AssembleScript(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), body, error))
    return kit::Fail("%s: %s", args[0].c_str(), error.c_str());
  std::vector<uint8_t> file = WrapScriptBody(body.data(), body.size());
  if (!kit::WriteWholeFile(args[1], file.data(), file.size()))
    return kit::Fail("cannot write %s", args[1].c_str());
  return 0;
}

int Disassemble(const std::vector<std::string>& args) {
  if (args.size() != 1) return kit::Fail("usage: disasm IN.zun");
  std::vector<unsigned char> file;
  if (!kit::ReadWholeFile(args[0], file)) return kit::Fail("cannot read %s", args[0].c_str());
  std::vector<uint8_t> body;
  uint32_t trailer[2];
  // The trailer is split off here and not printed, so the text describes the body alone.
  if (!UnwrapScriptFile(file.data(), file.size(), body, trailer))
    return kit::Fail("%s is shorter than a script's 8-byte trailer", args[0].c_str());
  std::string text = DisassembleScript(body.data(), body.size());
  // Writing by length keeps the output whole even if the text holds a zero byte.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

MOROWA_KIT_COMMAND("asm", "", "IN.txt OUT.zun", Assemble);
MOROWA_KIT_COMMAND("disasm", "", "IN.zun", Disassemble);
