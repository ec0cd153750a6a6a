/*
 * Prepares code page 437 text for standard output by two flags, which ChooseShownText sets and
 * Shown applies; until it is called both are false and text passes through as its exact bytes.
 */
#include "zendril_cli/shown_text.h"

#include "platform/dos/dos.h"

namespace {

bool utf8 = false;
bool terminal = false;

std::string Shown(std::string_view text, std::string_view keep) {
  const std::string converted = utf8 ? dos::Cp437ToUtf8(text) : std::string(text);
  // Escaping runs after conversion, so c1 must be off for UTF-8: byte 0x80 becomes C3 87, and that
  // 0x87 would be escaped as a control.
  return terminal ? EscapeControls(converted, !utf8, keep) : converted;
}

}  // namespace

void ChooseShownText(TextEncoding encoding, bool onTerminal) {
  terminal = onTerminal;
  utf8 = encoding == TextEncoding::kUtf8 || (encoding == TextEncoding::kAuto && onTerminal);
}

bool ShownInUtf8() { return utf8; }
bool ShownOnTerminal() { return terminal; }

std::string ShownText(std::string_view text) { return Shown(text, {}); }

std::string ShownLines(std::string_view text) { return Shown(text, "\r\n\t"); }

std::string EscapeControls(std::string_view text, bool c1, std::string_view keep) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 0x82 would be negative, pass as below 0x20 and index kHex out of
    // bounds.
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F || (c1 && byte >= 0x80 && byte < 0xA0);
    if (!control || keep.find(c) != std::string_view::npos) {
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}
