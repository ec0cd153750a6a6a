// The XPM data of Zendril's icons (32 x 32, one character per pixel).
#pragma once

extern const char* const kZendrilIcon[];
extern const char* const kDirFileIcon[];
extern const char* const kSearchIcon[];
