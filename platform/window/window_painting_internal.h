// What the layer's files share of painting: the objects behind HGDIOBJ and
// HDC, the system font and the fonts of dialog templates. Not for use
// outside platform/window.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <memory>

#include "platform/window/window_types.h"

struct GdiObject {
  enum class Kind { Font, Brush };
  Kind kind = Kind::Font;
  bool stock = false;
  QFont font;
  QBrush brush;
};

struct DeviceContextObject {
  HWND window = nullptr;
  QPainter* painter = nullptr;  // the paint's, or the scratch one that measures only
  std::unique_ptr<QImage> scratch;
  std::unique_ptr<QPainter> scratchPainter;
  HGDIOBJ font = nullptr;
  QPoint position;
};

namespace window_layer {

bool IsGdiObject(HGDIOBJ object);
// The program's system font: the default of every device context.
const QFont& SystemFont();
// A font from a template's point size and face name (pixels at 96 per inch).
QFont TemplateFont(int pointSize, const char* faceName);

}  // namespace window_layer
