// Message boxes and window titles composed of a string-table text and the
// run-time texts that follow it.
#include "catalogue_files/show_message.h"

#include <string>

#include "catalogue_files/program_state.h"
#include "platform/window/window_layer.h"

namespace {

// The string-table text `id` (none for id 0) followed by the given texts,
// whole: a text may name a path of any length.
std::string Compose(int id, const char* text1, const char* text2 = nullptr,
                    const char* text3 = nullptr) {
  char loaded[256] = "";
  if (id != 0 && LoadString(program.appInstance, static_cast<UINT>(id), loaded, sizeof loaded) <= 0) {
    loaded[0] = '\0';
  }
  std::string text = loaded;
  for (const char* more : {text1, text2, text3}) {
    if (more != nullptr) text += more;
  }
  return text;
}

}  // namespace

int ShowMessage(int id, const char* text1, const char* text2, const char* text3,
                const char* caption, UINT style) {
  return MessageBox(GetFocus(), Compose(id, text1, text2, text3).c_str(), caption, style);
}

void SetTitle(HWND window, int id, const char* text) {
  SetWindowText(window, Compose(id, text).c_str());
}
