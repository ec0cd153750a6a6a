// Zendril's three icons as SVG text: the drawings of resources/icons/, which
// the desktop's icon theme gets too, so the windows and the desktop show the
// same pictures.
#pragma once

extern const char* const kZendrilIcon;  // zendril.svg: a tape cartridge
extern const char* const kDirFileIcon;  // zendril-dir-file.svg: a folder with a sheet
extern const char* const kSearchIcon;   // zendril-search.svg: a magnifying glass
