// Message boxes and window titles composed of a string-table text and the
// run-time texts that follow it.
#include "catalogue_files/show_message.h"

#include <cstring>

#include "catalogue_files/program_state.h"
#include "platform/window/window_layer.h"

namespace {

// Appends `text` to the `size`-byte buffer holding `buffer`, cutting it
// where the buffer is full; the result stays terminated.
void Append(char* buffer, std::size_t size, const char* text) {
  if (text == nullptr) return;
  std::size_t used = std::strlen(buffer);
  std::size_t room = size - 1 - used;
  std::size_t length = std::strlen(text);
  if (length > room) length = room;
  std::memcpy(buffer + used, text, length);
  buffer[used + length] = '\0';
}

// The string-table text `id` (empty for id 0) followed by the given texts.
template <std::size_t N>
void Compose(char (&buffer)[N], int id, const char* text1, const char* text2 = nullptr,
             const char* text3 = nullptr) {
  buffer[0] = '\0';
  if (id != 0 && LoadString(appInstance, static_cast<UINT>(id), buffer, N) <= 0) buffer[0] = '\0';
  Append(buffer, N, text1);
  Append(buffer, N, text2);
  Append(buffer, N, text3);
}

}  // namespace

int ShowMessage(int id, const char* text1, const char* text2, const char* text3,
                const char* caption, UINT style) {
  char text[256];
  Compose(text, id, text1, text2, text3);
  return MessageBox(GetFocus(), text, caption, style);
}

void SetTitle(HWND window, int id, const char* text) {
  char title[128];
  Compose(title, id, text);
  SetWindowText(window, title);
}
