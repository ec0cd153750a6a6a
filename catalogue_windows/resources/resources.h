// Zendril's resources: the dialog templates, menus, string table and icons
// that the window layer loads by name or number.
#pragma once

#include "platform/window/window_layer.h"

// The whole module, built once; handed to RunWindowProgram by main and to
// window_testing::StartInstance by the tests.
const ResourceModule& ZendrilResources();
