// Thousands separators in decimal digit strings.
#include "catalogue/thousands.h"

#include <charconv>
#include <cstring>

namespace {

// Opens a gap before the last `tail` characters of text (length n) and puts
// a comma in it.
void InsertCommaBefore(char* text, std::size_t n, std::size_t tail) {
  std::memmove(text + n - tail + 1, text + n - tail, tail + 1);  // with the NUL
  text[n - tail] = ',';
}

}  // namespace

char* InsertThousands(char* text) {
  const std::size_t n = std::strlen(text);
  if (n > 3) InsertCommaBefore(text, n, 3);
  // The second comma goes before "ddd,ddd", the last seven characters.
  if (n > 6) InsertCommaBefore(text, n + 1, 7);
  return text;
}

void AppendThousands(std::string& out, std::uint32_t value) {
  char text[16];
  *std::to_chars(text, text + 10, value).ptr = '\0';
  out.append(InsertThousands(text));
}

std::string ThousandsText(std::uint32_t value) {
  std::string text;
  AppendThousands(text, value);
  return text;
}
