// Code page 437, which the listing and the catalogue hold: text read as
// UTF-8 (labels, archive file names) turned into it, and which of its
// characters are letters and what their capitals are, all from the C library
// (iconv, iswalpha, towupper).
#pragma once

#include <string>
#include <string_view>

// `utf8` in code page 437, one byte per character: a character the code page
// lacks, and a byte that is no UTF-8, become "_".
std::string Utf8ToCp437(std::string_view utf8);

// Whether `text` is plain ASCII, which needs no converting.
bool IsAscii(std::string_view text);

// Whether a code page 437 byte from 0x80 up is a letter (Ä, é, ß ...), not a
// box or other drawing character.
bool IsCp437Letter(char c);

// The capital of a code page 437 character as the code page has it: ASCII
// a..z and the code page's own pairs (ä to Ä, é to É, ñ to Ñ). A letter
// whose capital the code page lacks (à, ï, ß, α) and every other character
// stay as they are.
char Cp437Upper(char c);
