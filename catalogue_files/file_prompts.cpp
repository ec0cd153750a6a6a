// The file-name prompts: the file chooser titled and filtered from the
// string table, the overwrite question, and the Tape Data File's prompt that
// joins the two and prepares the file.
#include "catalogue_files/file_prompts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/string_ids.h"
#include "platform/window/window_layer.h"

namespace {

// Anything at `path`, a directory too: the overwrite question names it.
bool NameTaken(const char* path) {
  std::error_code error;
  return path[0] != '\0' && std::filesystem::exists(path, error);
}

// Leaves an empty file at `path`. Whether that worked is the caller's
// business: it opens the file itself and reports a failure there.
void CreateEmptyFile(const char* path) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
}

}  // namespace

int askFileName(HWND owner, HINSTANCE instance, int kind, char* name, int nameSize, char* path,
                int pathSize, int keep, int verb) {
  char typeName[128] = "";
  char verbText[128] = "";
  LoadString(instance, static_cast<UINT>(IDS_TYPE_FIRST + kind), typeName, sizeof typeName);
  LoadString(instance, static_cast<UINT>(IDS_VERB_FIRST + verb), verbText, sizeof verbText);
  char title[256];
  std::strcpy(title, verbText);
  std::strcat(title, typeName);

  // One byte more than the text can take, so that the list of pairs always
  // ends in two NULs.
  char filter[129] = {};
  int filterLength =
      LoadString(instance, static_cast<UINT>(IDS_FILTER_FIRST + kind), filter, sizeof filter - 1);
  if (filterLength <= 0) return 0;
  // The text's last character separates the pairs; the chooser wants NULs.
  const char separator = filter[filterLength - 1];
  for (int i = 0; i < filterLength; ++i) {
    if (filter[i] == separator) filter[i] = '\0';
  }

  if (keep == 0) {
    path[0] = '\0';
    name[0] = '\0';
  }

  // The chooser writes into buffers of its own, so that a choice too long
  // for the caller's buffers is refused with a message instead of looking
  // like a cancel.
  char chosenPath[kFilePathSize] = "";
  char chosenName[kFileNameSize] = "";
  std::snprintf(chosenPath, sizeof chosenPath, "%s", path);

  OPENFILENAME description{};
  description.lStructSize = sizeof description;
  description.hwndOwner = owner;
  description.hInstance = instance;
  description.lpstrFilter = filter;
  description.nFilterIndex = 1;
  description.lpstrFile = chosenPath;
  description.nMaxFile = sizeof chosenPath;
  description.lpstrFileTitle = chosenName;
  description.nMaxFileTitle = sizeof chosenName;
  description.lpstrTitle = title;
  description.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileName(&description)) return 0;
  // A prompt changes the current directory, so only a whole path keeps
  // naming the file chosen.
  std::error_code error;
  std::string whole = std::filesystem::absolute(chosenPath, error).string();
  if (error) whole = chosenPath;

  if (whole.size() >= static_cast<std::size_t>(pathSize) ||
      std::strlen(chosenName) >= static_cast<std::size_t>(nameSize)) {
    ShowMessage(IDS_NAME_TOO_LONG, whole.c_str(), nullptr, nullptr, program.appName, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  std::memcpy(path, whole.c_str(), whole.size() + 1);
  std::strcpy(name, chosenName);
  return 1;
}

bool confirmOverwrite(const char* path) {
  if (!NameTaken(path)) return true;
  return ShowMessage(IDS_OVERWRITE, "", nullptr, nullptr, program.appName,
                     MB_ICONQUESTION | MB_YESNO) == IDYES;
}

int chooseDataFile(int kind, char* name, int nameSize, char* path, int pathSize, int mode) {
  if (askFileName(GetActiveWindow(), program.appInstance, kind, name, nameSize, path, pathSize, 1, kVerbOpen) == 0) {
    return 0;
  }
  if (mode == kFileToWrite && !confirmOverwrite(path)) return 0;
  // A new name gets its empty file at once, so that opening a name that does
  // not exist starts a new catalogue file. An existing file is left whole
  // even for writing: the save replaces it only once the new one is complete.
  if (!NameTaken(path)) CreateEmptyFile(path);
  return 1;
}
