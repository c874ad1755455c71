/*
 * Converts text between CP932 and UTF-8 through one iconv loop that the strict and the lenient
 * forms share. The strict forms give up at the first bad sequence, while the lenient ones step
 * over a single byte and go on. The exact form converts there and back and compares.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

// iconv descriptors are not thread-safe; conversions are rare and short, so one lock serves.
std::mutex g_iconvLock;

bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool lenient) {
  out.clear();
  std::lock_guard<std::mutex> hold(g_iconvLock);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Appended before the error check, as iconv may have converted some characters before it
    // stopped.
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1)) {
      // The buffer is full, not the input bad: src has already moved on, so the next round resumes
      // there.
      if (errno == E2BIG) continue;
      if (!lenient) {
        ok = false;
        break;
      }
      out.push_back('?');  // EILSEQ or EINVAL (a lone lead byte at the end)
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool Cp932ToUtf8(std::string_view in, std::string& out) { return Convert("UTF-8", "CP932", in, out, false); }
bool Utf8ToCp932(std::string_view in, std::string& out) { return Convert("CP932", "UTF-8", in, out, false); }

bool Utf8ToCp932Exactly(std::string_view in, std::string& out) {
  std::string back;
  // If just the comparison fails, out keeps the converted text although the result is false.
  return Utf8ToCp932(in, out) && Cp932ToUtf8(out, back) && back == in;
}

std::string Cp932ToUtf8(std::string_view in) {
  std::string out;
  Convert("UTF-8", "CP932", in, out, true);
  return out;
}

std::string Utf8ToCp932(std::string_view in) {
  std::string out;
  Convert("CP932", "UTF-8", in, out, true);
  return out;
}

}  // namespace platform
