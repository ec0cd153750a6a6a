// The string-table texts that the file commands load (the ids of
// string_ids.h), written once: the program's string table holds them, and
// the tests read them from here.
#pragma once

#include <vector>

#include "platform/window/window_layer.h"

std::vector<StringTemplate> FileCommandStrings();
