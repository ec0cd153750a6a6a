// How the catalogue's texts (code page 437, as the records hold them) reach
// standard output in the text formats, decided once for the run: on a
// terminal in UTF-8 with control characters escaped, so that a label or a
// note cannot move the cursor or make the terminal answer; into a file or a
// pipe as the exact bytes, as Zendril's dumps hold them. Every subcommand's
// text output goes through here.
#pragma once

#include <string>
#include <string_view>

enum class TextEncoding {
  kAuto,   // UTF-8 on a terminal, the exact bytes elsewhere
  kUtf8,   // UTF-8 wherever the output goes
  kCp437,  // the exact bytes wherever the output goes
};

// Sets how texts are shown: `encoding` as the user chose it, and whether
// standard output is a terminal (which escapes control characters).
void ChooseShownText(TextEncoding encoding, bool terminal);

// True when texts become UTF-8 / when control characters are escaped.
bool ShownInUtf8();
bool ShownOnTerminal();

// A text of the catalogue (a field: no line ends of its own) as shown.
std::string ShownText(std::string_view text);
// Lines of text as shown: their CR, LF and tab stay, the rest as ShownText.
std::string ShownLines(std::string_view text);

// `text` with every control character written as an escape ("\t", "\n",
// "\r", else "\xHH": C0, DEL, and with `c1` the bytes 0x80 to 0x9F, which a
// terminal of one byte per character may take for controls); `keep` lists
// those left as they are. For UTF-8 text `c1` is false: its bytes 0x80 to
// 0x9F are parts of characters.
std::string EscapeControls(std::string_view text, bool c1, std::string_view keep = {});
