// The tape list window, the program's main window (class "Zendril"): one
// line per tape with the selected tape's note, and the buttons and menu that
// lead to every other part of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/window_layer.h"

// The window procedure of class "Zendril".
LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds the list from the tape table, sets the title to the current Tape
// Data File and shows the first tape's note; with no tapes, the list is empty
// and the note field says "No Tape/File Selected", and the title names no
// file when none is current. Called after every change of the catalogue made
// from this window.
void FillTapeList(HWND window);

// The list line of tape `index` (counted from 0; the line shows index + 1).
void FormatTapeLine(char* line, std::size_t size, int index);

// Closes the views that point into the tables: the search results window
// and every file list window. Run before tapes are moved or erased.
void CloseCatalogueViews();

// The text of the Data Information box: the catalogue's tables, their record
// counts and sizes, and their share of `freeSpace` + the memory in use.
void FormatDataInformation(char* block, std::size_t size, std::uint64_t freeSpace);
