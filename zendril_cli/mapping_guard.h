// A mapped file that shrinks under its reader: the pages past its new end
// raise SIGBUS on the next touch, which would end the program without a
// word. Each mapping is registered with the message to give instead; the
// handler writes it and ends the program with the error status. A touch
// costs nothing more: the guard only acts once the signal comes.
#pragma once

#include <cstddef>
#include <string>

// Registers `size` bytes at `begin` with `line` (a whole line, written as it
// is); false when the table of guarded mappings is full (the caller reads
// the file instead). `line` must live until UnguardMapping.
bool GuardMapping(const void* begin, std::size_t size, const std::string& line);
void UnguardMapping(const void* begin);
