// Code page 437 from UTF-8, its letters and their capitals, through the C
// library.
#include "tape_program/code_page.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The length of the UTF-8 sequence at the start of `text` when it is a whole
// one (a lead byte and its continuation bytes), else 1: the bytes a
// character the code page lacks takes, or the one byte that is no UTF-8.
size_t SequenceLength(const char* text, size_t left) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > left) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The converter from UTF-8, one per thread (iconv keeps state in it), opened
// once.
iconv_t FromUtf8() {
  thread_local struct Held {
    iconv_t cd = iconv_open("CP437", "UTF-8");
    ~Held() {
      if (cd != kNoConverter) iconv_close(cd);
    }
  } held;
  return held.cd;
}

// The Unicode form of the code page byte `b`, through `toUnicode`
// (CP437 to WCHAR_T); false when the converter has none.
bool WideOf(iconv_t toUnicode, int b, wchar_t& code) {
  char in = static_cast<char>(b);
  char* inp = &in;
  size_t inLeft = 1;
  char* outp = reinterpret_cast<char*>(&code);
  size_t outLeft = sizeof code;
  return iconv(toUnicode, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
}

// The code page's letters from 0x80 up, learned from their Unicode forms
// (each byte turned into a wide character), by Unicode's own rules (C.UTF-8) whatever
// the program's locale.
const std::array<bool, 256>& LetterTable() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> letter{};
    iconv_t toUnicode = iconv_open("WCHAR_T", "CP437");
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    for (int b = 0x80; b < 256 && toUnicode != kNoConverter && unicode != static_cast<locale_t>(0); ++b) {
      wchar_t code = 0;
      if (!WideOf(toUnicode, b, code)) continue;
      letter[b] = iswalpha_l(static_cast<wint_t>(code), unicode) != 0;
    }
    if (toUnicode != kNoConverter) iconv_close(toUnicode);
    if (unicode != static_cast<locale_t>(0)) freelocale(unicode);
    return letter;
  }();
  return table;
}

// The capital of each code page byte, learned as the letters are: a byte's
// Unicode form upper-cased (towupper) and turned back into the code page;
// a byte keeps itself when that capital is not in the code page.
const std::array<char, 256>& UpperTable() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> upper{};
    for (int b = 0; b < 256; ++b) upper[b] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    iconv_t toUnicode = iconv_open("WCHAR_T", "CP437");
    iconv_t fromUnicode = iconv_open("CP437", "WCHAR_T");
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const bool ready = toUnicode != kNoConverter && fromUnicode != kNoConverter && unicode != static_cast<locale_t>(0);
    for (int b = 0x80; b < 256 && ready; ++b) {
      wchar_t code = 0;
      if (!WideOf(toUnicode, b, code)) continue;
      wchar_t capital = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(code), unicode));
      if (capital == code) continue;
      char* capitalp = reinterpret_cast<char*>(&capital);
      size_t capitalLeft = sizeof capital;
      char back = 0;
      char* backp = &back;
      size_t backLeft = 1;
      if (iconv(fromUnicode, &capitalp, &capitalLeft, &backp, &backLeft) == static_cast<size_t>(-1)) {
        iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
        continue;  // no such capital in the code page
      }
      upper[b] = back;
    }
    if (toUnicode != kNoConverter) iconv_close(toUnicode);
    if (fromUnicode != kNoConverter) iconv_close(fromUnicode);
    if (unicode != static_cast<locale_t>(0)) freelocale(unicode);
    return upper;
  }();
  return table;
}

}  // namespace

char Cp437Upper(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 ? c : UpperTable()[byte];
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string Utf8ToCp437(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  iconv_t cd = FromUtf8();
  std::string out;
  out.resize(utf8.size());  // never more characters than bytes
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outp = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (cd != kNoConverter && iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    // A character the code page lacks, or no UTF-8 at all: one "_".
    const size_t skipped = SequenceLength(in, inLeft);
    in += skipped;
    inLeft -= skipped;
    *outp++ = '_';
    --outLeft;
    if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(outp - out.data()));
  return out;
}

bool IsCp437Letter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && LetterTable()[byte];
}
