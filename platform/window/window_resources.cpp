// The resource module of the one instance: templates, menus, strings and
// icons found by name without regard to case; icons drawn at any size.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window_resources.h"
#include "platform/window/window_resources_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// The sizes of a class's window icon: those of the desktop's icon themes.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Serves templates, strings and icons from the single module that CreateInstance stores. The
// lookups reach it through ModuleOf and find nothing until CreateInstance has run. Returned by
// reference, so that CreateInstance can set the pointer.
InstanceObject*& TheInstance() {
  static InstanceObject* instance = nullptr;
  return instance;
}

const ResourceModule* ModuleOf(HINSTANCE instance) {
  if (instance == nullptr) instance = TheInstance();
  return instance ? &instance->resources : nullptr;
}

// The entry of `entries` whose name is `name`, or null.
template <typename Entry>
const Entry* Named(const std::vector<Entry>& entries, const char* name) {
  // With duplicate names the first entry wins.
  for (const Entry& entry : entries) {
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

const IconTemplate* FindIcon(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  return module ? Named(module->icons, name) : nullptr;
}

}  // namespace

HINSTANCE CreateInstance(const ResourceModule& resources) {
  InstanceObject*& instance = TheInstance();
  if (instance == nullptr) instance = new InstanceObject;  // lives as long as the process
  // Replaces the former module, so template pointers obtained earlier from FindDialog or FindMenu
  // must not be used afterwards.
  instance->resources = resources;
  return instance;
}

const DialogTemplate* FindDialog(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  return module ? Named(module->dialogs, name) : nullptr;
}

const MenuTemplate* FindMenu(HINSTANCE instance, const char* name) {
  const ResourceModule* module = ModuleOf(instance);
  return module ? Named(module->menus, name) : nullptr;
}

QPixmap IconPixmap(HINSTANCE instance, const char* name, int size) {
  const IconTemplate* icon = FindIcon(instance, name);
  if (icon == nullptr) return QPixmap();
  if (icon->svg != nullptr) {
    QSvgRenderer drawing(QByteArray(icon->svg));
    // A drawing that cannot be read gives a null pixmap; the XPM is not tried instead.
    if (!drawing.isValid()) return QPixmap();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show wherever the drawing paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.render(&painter);
    // Painting must be finished before the image is converted.
    painter.end();
    return QPixmap::fromImage(image);
  }
  if (icon->xpm == nullptr) return QPixmap();
  const QPixmap picture(icon->xpm);
  if (picture.isNull() || picture.width() == size) return picture;
  return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace window_layer

using namespace window_layer;

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
  const ResourceModule* module = ModuleOf(instance);
  if (buffer == nullptr || size <= 0) return 0;
  // Terminated before the search, so the caller has an empty string when no entry is found.
  buffer[0] = '\0';
  if (module == nullptr) return 0;
  for (const StringTemplate& entry : module->strings) {
    if (entry.id == id && entry.text) return CopyOut(entry.text, buffer, size);
  }
  return 0;
}

HICON LoadIcon(HINSTANCE instance, const char* iconName) {
  // Loaded icons are kept by name, so a repeated call returns the same pointer, even after
  // CreateInstance has set new resources. Each icon is allocated separately and stays in place as
  // the vector grows.
  static std::vector<std::pair<std::string, std::unique_ptr<IconObject>>> loaded;
  if (instance == nullptr || iconName == nullptr) return nullptr;
  for (auto& [name, icon] : loaded) {
    if (SameName(name.c_str(), iconName)) return icon.get();
  }
  // Tried once at the default size; a missing icon is not remembered, and the next call searches
  // again.
  if (IconPixmap(instance, iconName).isNull()) return nullptr;
  auto icon = std::make_unique<IconObject>();
  for (int size : kIconSizes) icon->icon.addPixmap(IconPixmap(instance, iconName, size));
  loaded.emplace_back(iconName, std::move(icon));
  return loaded.back().second.get();
}

HCURSOR LoadCursor(HINSTANCE, const char*) {
  // One shared object for all calls; callers must not delete it.
  static CursorObject arrow;
  return &arrow;
}
