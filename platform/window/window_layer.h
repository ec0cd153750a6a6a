// The window layer: the window classes, messages, controls, dialogs, menus,
// painting, prompts, help and resources that Zendril is written against,
// carried out by Qt 6 Widgets. One header per area; LAYER.md says what
// each call does in Qt.
//
// One thread, one message queue. Window procedures receive a 16-bit wParam
// and a 32-bit lParam; names and argument orders are the usual ones of the
// desktop interface these programs were written for. The layer carries the
// calls the programs make, not that whole interface.
#pragma once

#include "platform/window/window_classes.h"
#include "platform/window/window_controls.h"
#include "platform/window/window_dialogs.h"
#include "platform/window/window_help.h"
#include "platform/window/window_menus.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_painting.h"
#include "platform/window/window_program.h"
#include "platform/window/window_prompts.h"
#include "platform/window/window_resources.h"
#include "platform/window/window_text.h"
#include "platform/window/window_types.h"
