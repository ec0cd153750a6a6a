// What the layer's files share of resources: the instance that holds the
// resource module, finding templates by name, and icons drawn at a size.
// Not for use outside platform/window.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/window/window_resources.h"

struct InstanceObject {
  ResourceModule resources;
};

struct IconObject {
  QIcon icon;  // at the sizes a desktop asks for: the window icon of the class
};

struct CursorObject {};

namespace window_layer {

// The one instance, made once and given new resources on each call.
HINSTANCE CreateInstance(const ResourceModule& resources);
// Null when there is no such template (a null instance: the one instance).
const DialogTemplate* FindDialog(HINSTANCE instance, const char* name);
const MenuTemplate* FindMenu(HINSTANCE instance, const char* name);
// The icon drawn at size × size pixels; null when there is none.
QPixmap IconPixmap(HINSTANCE instance, const char* name, int size = 32);

}  // namespace window_layer
