/*
 * Translates script text to bytecode and back. AssembleScript hands lines to an Assembler, which
 * tokenizes and encodes them while noting label offsets; Finish then patches the targets and joins
 * the bytes, so a label may be used before it is defined. DisassembleScript decodes the whole body
 * first to learn where lines start, then writes text, falling back to db lines for bytes that
 * instruction text would lose. The wrap and unwrap functions convert between a body and its stored
 * file form.
 */
#include "script/assembler.h"

#include <cstring>
#include <map>
#include <set>

#include "platform/text.h"
#include "resources/record_io.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

// ---- Tokens of one line.

enum class Tok { Number, String, Ident, Comma, Op, LBrace, RBrace, Colon };

struct Token {
  explicit Token(Tok k) : kind(k) {}
  Tok kind;
  int64_t number = 0;
  std::string text;  // identifier, operator, or the string's CP932 bytes
};

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string literal's contents from UTF-8 with escapes to CP932.
bool ParseString(std::string_view line, size_t* pos, std::string& out, std::string& error) {
  out.clear();
  // Text is collected here and converted in stretches, because bytes given as \x escapes are
  // already CP932 and must not pass through the conversion.
  std::string run;  // UTF-8 waiting for conversion
  auto flush = [&]() {
    if (run.empty()) return true;
    std::string cp;
    if (!platform::Utf8ToCp932(run, cp)) {
      error = "text that has no CP932 form";
      return false;
    }
    out += cp;
    run.clear();
    return true;
  };
  size_t i = *pos + 1;
  // Bytes are compared singly: in UTF-8 a quote or backslash byte cannot be part of a longer
  // character.
  while (i < line.size() && line[i] != '"') {
    char c = line[i];
    if (c != '\\') {
      run.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;
    char e = line[i + 1];
    i += 2;
    if (e == '"' || e == '\\') {
      run.push_back(e);
    } else if (e == 'n') {
      run.push_back('\n');
    } else if (e == 't') {
      run.push_back('\t');
    } else if (e == 'x' && i + 1 < line.size() && HexValue(line[i]) >= 0 && HexValue(line[i + 1]) >= 0) {
      // Converting the pending text first keeps it ahead of the raw byte in out. Exactly two hex
      // digits are read, so \x414 is the byte 0x41 followed by the character 4.
      if (!flush()) return false;
      out.push_back(static_cast<char>(HexValue(line[i]) * 16 + HexValue(line[i + 1])));
      i += 2;
    } else {
      error = "unknown escape in a string";
      return false;
    }
  }
  if (i >= line.size()) {
    error = "string without its closing quote";
    return false;
  }
  if (!flush()) return false;
  // Strings are stored with a zero terminator, so one inside, as from \x00, would cut the text
  // short and shift what follows.
  if (out.find('\0') != std::string::npos) {
    error = "a string cannot hold a zero byte";
    return false;
  }
  *pos = i + 1;
  return true;
}

bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == ';') {
      // A semicolon starts a comment; one inside a string is consumed by ParseString and does not
      // get here.
      break;
    } else if (c == '"') {
      Token t(Tok::String);
      if (!ParseString(line, &i, t.text, error)) return false;
      tokens.push_back(std::move(t));
    } else if ((c >= '0' && c <= '9') ||
               (c == '-' && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9')) {
      bool negative = c == '-';
      if (negative) ++i;
      int base = 10;
      if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        base = 16;
        i += 2;
      }
      uint64_t v = 0;
      size_t digits = 0;
      while (i < line.size() && HexValue(line[i]) >= 0 && HexValue(line[i]) < base) {
        v = v * base + HexValue(line[i]);
        // The limit keeps v * base far from overflowing 64 bits, yet lies above the uint32 range
        // because the absolute target of an IF can exceed it, as with an end offset of 21 plus a
        // skip of 0xffffffff.
        if (v > (1ull << 40)) {
          error = "number too large";
          return false;
        }
        ++i;
        ++digits;
      }
      // Rejects a bare 0x and digits running into a name, such as 12ab, instead of splitting them
      // into two tokens.
      if (!digits || (i < line.size() && IsIdentChar(line[i]))) {
        error = "malformed number";
        return false;
      }
      Token t(Tok::Number);
      t.number = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
      tokens.push_back(t);
    } else if (IsIdentStart(c)) {
      size_t start = i;
      while (i < line.size() && IsIdentChar(line[i])) ++i;
      Token t(Tok::Ident);
      t.text = std::string(line.substr(start, i - start));
      tokens.push_back(std::move(t));
    } else if (c == ',') {
      tokens.emplace_back(Tok::Comma);
      ++i;
    } else if (c == '{') {
      tokens.emplace_back(Tok::LBrace);
      ++i;
    } else if (c == '}') {
      tokens.emplace_back(Tok::RBrace);
      ++i;
    } else if (c == ':') {
      tokens.emplace_back(Tok::Colon);
      ++i;
    } else if (c == '>' || c == '<' || c == '=' || c == '!') {
      Token t(Tok::Op);
      t.text.push_back(c);
      ++i;
      if (i < line.size() && line[i] == '=') {
        t.text.push_back('=');
        ++i;
      }
      if (t.text == "=" || t.text == "!") {
        error = "unknown operator";
        return false;
      }
      tokens.push_back(std::move(t));
    } else {
      error = std::string("unexpected character '") + c + "'";
      return false;
    }
  }
  return true;
}

// ---- Assembling.

struct Target {
  std::string label;  // empty: absolute offset
  int64_t offset = 0;
  int line = 0;
};

// One instruction, encoded with room left for its targets.
struct Item {
  int line;
  uint32_t offset;
  std::vector<uint8_t> bytes;
  struct Fixup {
    size_t at;  // position in bytes of the uint32
    Target target;
    bool relative;  // an IF skip: counts from the end of the instruction
  };
  std::vector<Fixup> fixups;
};

// The index is the comparison code in an IF's first operand byte; code 0 has no operator, so If
// can use 0 for not found.
const char* const kCompareOps[] = {nullptr, ">=", "<=", "==", "!=", ">", "<"};

class Parser {
 public:
  Parser(const std::vector<Token>& tokens) : t_(tokens) {}
  bool AtEnd() const { return i_ >= t_.size(); }
  const Token* Peek() const { return AtEnd() ? nullptr : &t_[i_]; }
  bool Take(Tok kind) {
    if (AtEnd() || t_[i_].kind != kind) return false;
    ++i_;
    return true;
  }
  const Token* Next() { return AtEnd() ? nullptr : &t_[i_++]; }

 private:
  const std::vector<Token>& t_;
  size_t i_ = 0;
};

// Writes the n low bytes, lowest first. A negative number arrives in two's complement, so -2 as a
// two-byte operand gives fe ff.
void PutLe(std::vector<uint8_t>& out, uint64_t v, size_t n) {
  for (size_t k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Upper-case kinds are unsigned, lower-case ones signed. Other letters return false and leave lo
// and hi as they were.
bool RangeOf(char kind, int64_t* lo, int64_t* hi) {
  switch (kind) {
    case 'B':
      *lo = 0;
      *hi = 0xff;
      return true;
    case 'b':
      *lo = -128;
      *hi = 127;
      return true;
    case 'W':
      *lo = 0;
      *hi = 0xffff;
      return true;
    case 'w':
      *lo = -32768;
      *hi = 32767;
      return true;
    case 'D':
      *lo = 0;
      *hi = 0xffffffffll;
      return true;
    default:
      return false;
  }
}

class Assembler {
 public:
  // Defines a label, or encodes an instruction or db line at the current offset_. Offsets grow by
  // the encoded size at once, which is why a target takes its full four bytes while its value is
  // still unknown.
  bool Line(int number, std::string_view line, std::string& error) {
    line_ = number;
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens, error)) return Fail(error, std::string(error));
    if (tokens.empty()) return true;
    Parser p(tokens);
    if (tokens.size() >= 2 && tokens[0].kind == Tok::Ident && tokens[1].kind == Tok::Colon) {
      if (labels_.count(tokens[0].text)) return Fail(error, "label defined twice: " + tokens[0].text);
      // The label names the offset of the next instruction, or the end of the body when none
      // follows.
      labels_[tokens[0].text] = offset_;
      if (tokens.size() > 2) return Fail(error, "a label stands on a line of its own");
      return true;
    }
    const Token* m = p.Next();
    if (m->kind != Tok::Ident) return Fail(error, "expected a mnemonic");
    Item item;
    item.line = number;
    item.offset = offset_;
    if (m->text == "db") {
      if (!Bytes(p, item, error)) return false;
    } else {
      const OpcodeInfo* info = FindOpcodeByMnemonic(m->text.c_str());
      if (!info) return Fail(error, "unknown mnemonic " + m->text);
      item.bytes.push_back(info->code);
      bool ok = info->code == kOpIf ? If(p, item, error) : Operands(p, info, item, error);
      if (!ok) return false;
    }
    if (!p.AtEnd()) return Fail(error, "unexpected text after the operands");
    offset_ += static_cast<uint32_t>(item.bytes.size());
    // Offsets are held in uint32, so the script is stopped just short of 2^32 bytes.
    if (offset_ >= 0xfffffff0u) return Fail(error, "script too large");
    items_.push_back(std::move(item));
    return true;
  }

  // Must run after the last Line call, when the labels are known. It patches the items in place
  // and appends them in source order, so on failure body may hold the part already joined.
  bool Finish(std::vector<uint8_t>& body, std::string& error) {
    body.clear();
    for (Item& item : items_) {
      for (const Item::Fixup& f : item.fixups) {
        int64_t target = f.target.offset;
        if (!f.target.label.empty()) {
          auto it = labels_.find(f.target.label);
          // Fail reports line_, which would otherwise still name the last line read instead of the
          // one holding this target.
          line_ = item.line;
          if (it == labels_.end()) return Fail(error, "unknown label " + f.target.label);
          target = it->second;
        }
        // A written IF target is absolute, but the bytes hold the distance from the instruction's
        // end. An IF of 11 bytes at offset 10 ends at 21, so a label at 30 stores 9, while a
        // target at 10 gives -11 and fails.
        int64_t value = f.relative ? target - static_cast<int64_t>(item.offset + item.bytes.size()) : target;
        line_ = item.line;
        if (value < 0 || value > 0xffffffffll)
          return Fail(error, f.relative ? "an IF can only skip forward" : "target out of range");
        for (size_t k = 0; k < 4; ++k) item.bytes[f.at + k] = static_cast<uint8_t>(value >> (8 * k));
      }
      body.insert(body.end(), item.bytes.begin(), item.bytes.end());
    }
    return true;
  }

 private:
  bool Fail(std::string& error, const std::string& why) {
    error = "line " + std::to_string(line_) + ": " + why;
    return false;
  }

  bool Number(Parser& p, char kind, std::vector<uint8_t>& out, std::string& error) {
    const Token* t = p.Next();
    int64_t lo = 0, hi = 0;
    RangeOf(kind, &lo, &hi);
    if (!t || t->kind != Tok::Number) return Fail(error, "expected a number");
    if (t->number < lo || t->number > hi)
      return Fail(error, "number " + std::to_string(t->number) + " out of range " + std::to_string(lo) +
                             ".." + std::to_string(hi));
    PutLe(out, static_cast<uint64_t>(t->number), OperandSize(kind));
    return true;
  }

  bool String(Parser& p, std::vector<uint8_t>& out, std::string& error) {
    const Token* t = p.Next();
    if (!t || t->kind != Tok::String) return Fail(error, "expected a string");
    out.insert(out.end(), t->text.begin(), t->text.end());
    out.push_back(0);
    return true;
  }

  bool TargetOperand(Parser& p, Item& item, bool relative, std::string& error) {
    const Token* t = p.Next();
    Target target;
    target.line = line_;
    if (t && t->kind == Tok::Ident) {
      target.label = t->text;
    } else if (t && t->kind == Tok::Number) {
      target.offset = t->number;
    } else {
      return Fail(error, "expected a label or an offset");
    }
    // The position is taken before the placeholder goes in, so it points at the first of the four
    // zero bytes that Finish overwrites.
    item.fixups.push_back({item.bytes.size(), target, relative});
    PutLe(item.bytes, 0, 4);
    return true;
  }

  bool Comma(Parser& p, std::string& error) {
    return p.Take(Tok::Comma) ? true : Fail(error, "expected ','");
  }

  bool Bytes(Parser& p, Item& item, std::string& error) {
    do {
      if (!Number(p, 'B', item.bytes, error)) return false;
    } while (p.Take(Tok::Comma));
    return true;
  }

  static bool VariableName(const Token* t, int64_t* index) {
    if (!t || t->kind != Tok::Ident || t->text.size() < 2 || t->text[0] != 'v') return false;
    int64_t v = 0;
    // The bound is tested before a further digit is taken, so a long run of digits cannot overflow
    // v; v32767 is the highest name accepted.
    for (size_t k = 1; k < t->text.size(); ++k) {
      if (t->text[k] < '0' || t->text[k] > '9' || v > 32767) return false;
      v = v * 10 + (t->text[k] - '0');
    }
    *index = v;
    return v <= 32767;
  }

  // Accepts two spellings: a readable comparison such as v2 >= v3, and the raw fields as numbers
  // for encodings the first cannot express. Both give the comparison code, variable, right side,
  // skip and a zero byte.
  bool If(Parser& p, Item& item, std::string& error) {
    int64_t variable;
    if (VariableName(p.Peek(), &variable)) {
      p.Next();
      const Token* op = p.Next();
      int compare = 0;
      for (int k = 1; k <= 6; ++k)
        if (op && op->kind == Tok::Op && op->text == kCompareOps[k]) compare = k;
      if (!compare) return Fail(error, "expected a comparison");
      int64_t rhs;
      const Token* r = p.Next();
      if (VariableName(r, &rhs)) {
        // Bit 0x10 marks the right side as a variable: v2 >= v3 encodes as 11, 02 00, 03 00.
        compare |= 0x10;
      } else if (r && r->kind == Tok::Number && r->number >= -32768 && r->number <= 32767) {
        rhs = r->number;
      } else {
        return Fail(error, "expected a variable or a number");
      }
      PutLe(item.bytes, static_cast<uint64_t>(compare), 1);
      PutLe(item.bytes, static_cast<uint64_t>(variable), 2);
      PutLe(item.bytes, static_cast<uint64_t>(rhs), 2);
    } else {
      if (!Number(p, 'B', item.bytes, error) || !Comma(p, error) || !Number(p, 'w', item.bytes, error) ||
          !Comma(p, error) || !Number(p, 'w', item.bytes, error))
        return false;
    }
    if (!Comma(p, error)) return false;
    // The skip counts from the end of the instruction: the fixup is resolved once its size is known.
    if (!TargetOperand(p, item, true, error)) return false;
    // This zero is part of the instruction, so it counts in the size from which the skip is
    // measured.
    item.bytes.push_back(0);
    return true;
  }

  bool Choices(Parser& p, Item& item, std::string& error) {
    // The count comes before the entries but is known after them, so its place is remembered and
    // filled in at the end.
    size_t countAt = item.bytes.size();
    item.bytes.push_back(0);  // count
    item.bytes.push_back(0);  // reserved
    int count = 0;
    while (p.Take(Tok::LBrace)) {
      if (++count > kMaxChoiceEntries) return Fail(error, "at most 5 choice entries");
      if (!Number(p, 'w', item.bytes, error) || !Comma(p, error) || !String(p, item.bytes, error) ||
          !Comma(p, error) || !Number(p, 'B', item.bytes, error) || !Comma(p, error) ||
          !Number(p, 'w', item.bytes, error) || !Comma(p, error) || !Number(p, 'B', item.bytes, error))
        return false;
      // The last number written was the one-byte action kind, so the final byte is its value and
      // decides the fields that follow: 3 takes four numbers, 6 a jump target, 7 a string.
      uint8_t kind = item.bytes.back();
      if (!Comma(p, error)) return false;
      if (kind == 3) {
        if (!Number(p, 'B', item.bytes, error) || !Comma(p, error) || !Number(p, 'w', item.bytes, error) ||
            !Comma(p, error) || !Number(p, 'B', item.bytes, error) || !Comma(p, error) ||
            !Number(p, 'w', item.bytes, error))
          return false;
        item.bytes.push_back(0);
      } else if (kind == 6) {
        if (!TargetOperand(p, item, false, error)) return false;
        item.bytes.push_back(0);
      } else if (kind == 7) {
        if (!String(p, item.bytes, error)) return false;
      } else {
        return Fail(error, "a choice entry's action is 3, 6 or 7");
      }
      if (!p.Take(Tok::RBrace)) return Fail(error, "expected '}'");
      if (!p.Take(Tok::Comma)) break;
    }
    item.bytes[countAt] = static_cast<uint8_t>(count);
    return true;
  }

  bool Operands(Parser& p, const OpcodeInfo* info, Item& item, std::string& error) {
    bool first = true;
    if (info->code == kOpChoice) return Choices(p, item, error);
    for (const char* k = info->layout; *k; ++k) {
      // A reserved byte has no text, so it must be handled before the comma check, or the line
      // would need a comma for it.
      if (*k == 'r') {
        item.bytes.push_back(0);
        continue;
      }
      if (!first && !Comma(p, error)) return false;
      first = false;
      bool ok;
      if (*k == 's')
        ok = String(p, item.bytes, error);
      else if (*k == 'J')
        ok = TargetOperand(p, item, false, error);
      else
        ok = Number(p, *k, item.bytes, error);
      if (!ok) return false;
    }
    return true;
  }

  int line_ = 0;
  uint32_t offset_ = 0;
  std::vector<Item> items_;
  std::map<std::string, uint32_t> labels_;
};

// ---- Disassembling.

std::string QuoteString(const char* cp932) {
  std::string out = "\"";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cp932);
  size_t n = std::strlen(cp932);
  auto escape = [&](unsigned char c) {
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  };
  for (size_t i = 0; i < n;) {
    // CP932 trail bytes can equal ASCII ones, including the backslash, so a pair is taken whole; a
    // lead byte with nothing after it is handled alone.
    size_t len = (platform::IsLeadByte(p[i]) && i + 1 < n) ? 2 : 1;
    std::string_view ch(reinterpret_cast<const char*>(p + i), len);
    unsigned char c = p[i];
    if (len == 1 && c < 0x80) {
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7f) {
        escape(c);
      } else {
        out.push_back(static_cast<char>(c));
      }
    } else {
      // Written as text only when it comes back as the same bytes.
      std::string utf8, back;
      // Some CP932 characters have more than one code, and converting back picks one of them. If
      // that is not the original code, the bytes are written as \x escapes, which ParseString
      // passes through unchanged.
      if (platform::Cp932ToUtf8(ch, utf8) && platform::Utf8ToCp932(utf8, back) && back == ch)
        out += utf8;
      else
        for (size_t k = 0; k < len; ++k) escape(p[i + k]);
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

struct Line {
  uint32_t offset;
  uint32_t length;
  bool instruction;
  DecodedInstruction in;
};

std::string LabelName(uint64_t offset) { return "L" + std::to_string(offset); }

}  // namespace

// Stops at the first bad line, with body still untouched because it is Finish that clears and
// fills it.
bool AssembleScript(std::string_view text, std::vector<uint8_t>& body, std::string& error) {
  Assembler a;
  int number = 1;
  size_t start = 0;
  // Equality is allowed so that what follows a final newline, or an empty script, still counts as
  // a line, an empty one that encodes nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!a.Line(number, text.substr(start, end - start), error)) return false;
    ++number;
    start = end + 1;
  }
  return a.Finish(body, error);
}

std::string DisassembleScript(const uint8_t* body, size_t size) {
  uint32_t bodySize = size > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(size);
  std::vector<Line> lines;
  std::set<uint32_t> starts;
  for (uint32_t offset = 0; offset < bodySize;) {
    // The default is a one-byte db line: when the bytes here cannot be written as an instruction,
    // decoding is tried again at the next byte.
    Line line{offset, 1, false, {}};
    DecodeResult r = DecodeInstruction(body, bodySize, offset, &line.in);
    // An instruction is written as text only when the text gives its bytes back: its reserved
    // bytes must be 0 and every choice row kept.
    if (r == DecodeResult::Ok && !line.in.reservedNonZero && !line.in.choicesDropped) {
      line.instruction = true;
      line.length = line.in.length;
    } else if (r == DecodeResult::Overrun) {
      // An instruction running past the end yields up to 16 bytes at once; at offset 100 of a
      // 107-byte body that is 7.
      line.length = std::min<uint32_t>(16, bodySize - offset);
    }
    starts.insert(offset);
    lines.push_back(line);
    offset += line.length;
  }
  // The end of the body is a valid target although no line starts there.
  starts.insert(bodySize);

  std::set<uint64_t> labels;
  // A target becomes a label when it falls on a line's start; one inside a line stays an absolute
  // number. The call also records the label, so the texts must be complete before labels are
  // printed.
  auto target = [&](uint64_t t) {
    if (t <= bodySize && starts.count(static_cast<uint32_t>(t))) {
      labels.insert(t);
      return LabelName(t);
    }
    return std::to_string(t);
  };
  // First pass names the targets, second writes the lines.
  std::vector<std::string> texts;
  for (const Line& line : lines) {
    std::string s = "  ";
    if (!line.instruction) {
      s += "db ";
      for (uint32_t k = 0; k < line.length; ++k) {
        if (k) s += ", ";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", body[line.offset + k]);
        s += hex;
      }
      texts.push_back(s);
      continue;
    }
    const DecodedInstruction& in = line.in;
    s += in.info->mnemonic;
    if (in.info->code == kOpIf) {
      int compare = static_cast<int>(in.operands[0]);
      int64_t variable = in.operands[1], rhs = in.operands[2];
      int nibble = compare & 0x0f;
      bool rhsVar = (compare & 0x10) != 0;
      // Adding in 64 bits keeps a huge skip from wrapping round to a small offset that could match
      // a line.
      uint64_t t = static_cast<uint64_t>(line.offset) + in.length + static_cast<uint64_t>(in.operands[3]);
      // The readable form needs code 1 to 6, no bits above 0x10 and non-negative variable numbers,
      // since If does not accept v-1. Codes such as 7 or 0x21 are written as raw numbers.
      if (nibble >= 1 && nibble <= 6 && (compare & ~0x1f) == 0 && variable >= 0 && (!rhsVar || rhs >= 0)) {
        s += " v" + std::to_string(variable) + " " + kCompareOps[nibble] + " " + (rhsVar ? "v" : "") +
             std::to_string(rhs);
      } else {
        s += " " + std::to_string(compare) + ", " + std::to_string(variable) + ", " + std::to_string(rhs);
      }
      s += ", " + target(t);
      texts.push_back(s);
      continue;
    }
    if (in.info->code == kOpChoice) {
      for (int c = 0; c < in.choiceCount; ++c) {
        const DecodedChoiceEntry& e = in.choices[c];
        s += c ? ", {" : " {";
        s += std::to_string(e.choiceId) + ", " + QuoteString(e.text) + ", " +
             std::to_string(e.conditionIsVariable) + ", " + std::to_string(e.condition) + ", " +
             std::to_string(e.actionKind) + ", ";
        if (e.actionKind == 3)
          s += std::to_string(e.subOp) + ", " + std::to_string(e.variable) + ", " +
               std::to_string(e.valueIsVariable) + ", " + std::to_string(e.value);
        else if (e.actionKind == 6)
          s += target(e.offset);
        else
          s += QuoteString(e.script);
        s += "}";
      }
      texts.push_back(s);
      continue;
    }
    // Numbers and strings sit in separate arrays and are indexed apart; reserved bytes advance
    // neither index.
    int number = 0, string = 0;
    bool first = true;
    for (const char* k = in.info->layout; *k; ++k) {
      if (*k == 'r') continue;
      s += first ? " " : ", ";
      first = false;
      if (*k == 's')
        s += QuoteString(in.strings[string++]);
      else if (*k == 'J')
        s += target(static_cast<uint64_t>(in.operands[number++]));
      else
        s += std::to_string(in.operands[number++]);
    }
    texts.push_back(s);
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (labels.count(lines[i].offset)) out += LabelName(lines[i].offset) + ":\n";
    out += texts[i] + "\n";
  }
  // A target at the very end has no line to precede, so its label is written last.
  if (labels.count(bodySize)) out += LabelName(bodySize) + ":\n";
  return out;
}

// The two trailer words follow the body without the byte rotation, and UnwrapScriptFile reads them
// back the same way.
std::vector<uint8_t> WrapScriptBody(const uint8_t* body, size_t size, uint32_t trailer0, uint32_t trailer1) {
  std::vector<uint8_t> file;
  file.reserve(size + kScriptTrailerSize);
  for (size_t i = 0; i < size; ++i) file.push_back(RotateScriptByteForStorage(body[i]));
  PutLe(file, trailer0, 4);
  PutLe(file, trailer1, 4);
  return file;
}

bool UnwrapScriptFile(const uint8_t* file, size_t size, std::vector<uint8_t>& body, uint32_t trailer[2]) {
  // A file holding nothing but the trailer gives an empty body; a shorter one fails with the
  // outputs untouched.
  if (size < kScriptTrailerSize) return false;
  size_t bodySize = size - kScriptTrailerSize;
  body.resize(bodySize);
  for (size_t i = 0; i < bodySize; ++i) body[i] = RestoreScriptByte(file[i]);
  for (int w = 0; w < 2; ++w) {
    trailer[w] = LoadLe32(file + bodySize + 4 * w);
  }
  return true;
}
