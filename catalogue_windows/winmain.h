// Zendril's start-up: the window classes, the command-line file, the tape
// list window and the message loop.
#pragma once

#include "platform/window/window_layer.h"

// The entry: registers the classes (unless an earlier instance did), keeps
// the first word of the command line as the Tape Data File to open, creates
// the tape list window and runs the message loop. Returns the exit code: 0
// when a class cannot be registered, else the WM_QUIT code.
int WINMAIN(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showState);

// Registers "Zendril", "Dir_File" and "Search_File"; false when one fails.
bool RegisterZendrilClasses(HINSTANCE instance);

// Copies the first word of the command line into program.tapeFilePath (empty when
// there is none; a word in double quotes, as the window layer passes a name
// with blanks, is what the quotes hold, "" standing for one quote), made a
// whole path against the current directory. A path
// longer than the file system takes (what program.tapeFilePath holds) is refused
// with a message, leaving it empty: false.
bool KeepCommandLineWord(const char* commandLine);

// Installs the catalogue's hooks: closing the views before tapes are
// released, and the fatal message and exit.
void InstallCatalogueHooks();
