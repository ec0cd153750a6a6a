// Painting: device contexts over a QPainter during a window's paint, fonts,
// pens and brushes, text metrics, text and line drawing, invalidation.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>

#include <cmath>
#include <cstring>

#include "platform/window/window_internal.h"

namespace window_layer {
namespace {

constexpr int kSystemFontPixels = 16;
constexpr const char* kSansFace = "Liberation Sans";

std::unordered_set<DeviceContextObject*>& Contexts() {
  static auto* contexts = new std::unordered_set<DeviceContextObject*>;
  return *contexts;
}

std::unordered_set<GdiObject*>& Objects() {
  static auto* objects = new std::unordered_set<GdiObject*>;
  return *objects;
}

DeviceContextObject* ContextOf(HDC context) {
  return context != nullptr && Contexts().count(context) ? context : nullptr;
}

QColor ColourOf(COLORREF colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void InitContext(DeviceContextObject* context, HWND window, QPainter* painter) {
  context->window = window;
  context->painter = painter;
  context->font = GetStockObject(SYSTEM_FONT);
  context->pen = GetStockObject(BLACK_PEN);
  context->brush = GetStockObject(WHITE_BRUSH);
  context->textColour = RGB(0, 0, 0);
  context->backColour = RGB(255, 255, 255);
  context->backMode = OPAQUE;
  if (painter) painter->setFont(context->font->font);
  Contexts().insert(context);
}

const QFont& FontOf(const DeviceContextObject* context) {
  return context->font ? context->font->font : SystemFont();
}

GdiObject* MakeStock(int object) {
  auto* stock = new GdiObject;
  stock->stock = true;
  switch (object) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH: {
      static const int grey[] = {255, 192, 128, 64, 0};
      stock->kind = GdiObject::Kind::Brush;
      stock->brush = QBrush(QColor(grey[object], grey[object], grey[object]));
      break;
    }
    case NULL_BRUSH:
      stock->kind = GdiObject::Kind::Brush;
      stock->hollow = true;
      break;
    case WHITE_PEN:
    case BLACK_PEN:
      stock->kind = GdiObject::Kind::Pen;
      stock->pen = QPen(object == WHITE_PEN ? Qt::white : Qt::black, 0);
      break;
    case NULL_PEN:
      stock->kind = GdiObject::Kind::Pen;
      stock->hollow = true;
      break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      stock->font = QFont("Liberation Mono");
      stock->font.setPixelSize(13);
      break;
    case ANSI_VAR_FONT:
      stock->font = QFont(kSansFace);
      stock->font.setPixelSize(13);
      break;
    default:  // SYSTEM_FONT, DEVICE_DEFAULT_FONT
      stock->font = SystemFont();
      break;
  }
  Objects().insert(stock);
  return stock;
}

bool SelectedSomewhere(HGDIOBJ object) {
  for (DeviceContextObject* context : Contexts()) {
    if (context->font == object || context->pen == object || context->brush == object) return true;
  }
  return false;
}

}  // namespace

bool IsGdiObject(HGDIOBJ object) { return object != nullptr && Objects().count(object) != 0; }

const QFont& SystemFont() {
  static QFont* font = [] {
    auto* made = new QFont(kSansFace);
    made->setPixelSize(kSystemFontPixels);
    made->setBold(true);
    return made;
  }();
  return *font;
}

QFont TemplateFont(int pointSize, const char* faceName) {
  QFont font(faceName && faceName[0] ? QString::fromLatin1(faceName) : QString::fromLatin1(kSansFace));
  if (pointSize <= 0) pointSize = 8;  // a face without a size
  font.setPixelSize((pointSize * 96 + 36) / 72);
  return font;
}

void ClientWidget::paintEvent(QPaintEvent*) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || record->destroying) return;
  if (PaintWaits(window)) {
    // The program is inside an operation: this window paints after it.
    record->invalid = true;
    PaintLater(this);
    return;
  }
  QPainter painter(this);
  if (IsGdiObject(record->background) && !record->background->hollow) {
    painter.fillRect(rect(), record->background->brush);
  }
  DeviceContextObject context;
  InitContext(&context, window, &painter);
  record->paintContext = &context;
  record->invalid = false;
  SendMessage(window, WM_PAINT, 0, 0);
  record->paintContext = nullptr;  // the record outlives its window
  Contexts().erase(&context);
}

}  // namespace window_layer

using namespace window_layer;

HGDIOBJ GetStockObject(int object) {
  static GdiObject* stock[17] = {};
  if (object < 0 || object > 16 || object == 9 || object == 15) return nullptr;
  if (stock[object] == nullptr) stock[object] = MakeStock(object);
  return stock[object];
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || paint == nullptr) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  if (record->paintContext) {
    paint->hdc = record->paintContext;
    RECT client;
    GetClientRect(window, &client);
    paint->rcPaint = client;
  } else {
    paint->hdc = GetDC(window);
  }
  return paint->hdc;
}

void EndPaint(HWND window, const PAINTSTRUCT* paint) {
  WindowObject* record = Lookup(window);
  if (paint == nullptr) return;
  if (record == nullptr || paint->hdc != record->paintContext) ReleaseDC(window, paint->hdc);
}

HDC GetDC(HWND window) {
  auto* context = new DeviceContextObject;
  context->scratch = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32);
  context->scratchPainter = std::make_unique<QPainter>(context->scratch.get());
  InitContext(context, window, context->scratchPainter.get());
  return context;
}

int ReleaseDC(HWND, HDC context) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || found->scratch == nullptr) return 0;
  Contexts().erase(found);
  found->scratchPainter->end();
  delete found;
  return 1;
}

BOOL GetTextMetrics(HDC context, TEXTMETRIC* metrics) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || metrics == nullptr) return FALSE;
  const QFont& font = FontOf(found);
  const QFontMetrics measure(font);
  const QFontInfo info(font);
  std::memset(metrics, 0, sizeof *metrics);
  metrics->tmHeight = measure.height();
  metrics->tmAscent = measure.ascent();
  metrics->tmDescent = measure.descent();
  metrics->tmInternalLeading = std::max(0, measure.height() - info.pixelSize());
  metrics->tmExternalLeading = std::max(0, measure.leading());
  metrics->tmAveCharWidth = measure.averageCharWidth();
  metrics->tmMaxCharWidth = measure.maxWidth();
  metrics->tmWeight = info.weight();
  metrics->tmItalic = info.italic() ? 1 : 0;
  metrics->tmUnderlined = font.underline() ? 1 : 0;
  metrics->tmStruckOut = font.strikeOut() ? 1 : 0;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFF;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  // The low bit set means a variable pitch, as the platform has it.
  metrics->tmPitchAndFamily = static_cast<BYTE>((info.fixedPitch() ? 0 : 1) | 0x04);
  metrics->tmCharSet = ANSI_CHARSET;
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  return TRUE;
}

DWORD GetTextExtent(HDC context, const char* text, int length) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || text == nullptr) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const QFontMetrics measure(FontOf(found));
  const int width = measure.horizontalAdvance(FromProgramText(text, length));
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(measure.height())));
}

HFONT CreateFontIndirect(const LOGFONT* description) {
  if (description == nullptr) return nullptr;
  char face[LF_FACESIZE + 1] = "";
  std::memcpy(face, description->lfFaceName, LF_FACESIZE);
  QString family = QString::fromLatin1(face);
  if (family.isEmpty()) {
    const int pitch = description->lfPitchAndFamily & 0x03;
    const int group = description->lfPitchAndFamily & 0xF0;
    family = pitch == FIXED_PITCH || group == FF_MODERN ? "Liberation Mono"
             : group == FF_ROMAN                        ? "Liberation Serif"
                                                        : kSansFace;
  }
  QFont font(family);
  if (description->lfHeight < 0) {
    font.setPixelSize(-description->lfHeight);
  } else if (description->lfHeight > 0) {
    // A positive height is the whole cell; Qt sizes by the character height.
    font.setPixelSize(description->lfHeight);
    const int cell = QFontMetrics(font).height();
    if (cell > 0) {
      font.setPixelSize(std::max(
          1, static_cast<int>(std::lround(1.0 * description->lfHeight * description->lfHeight / cell))));
    }
  } else {
    font.setPixelSize(kSystemFontPixels);
  }
  const int weight = description->lfWeight == 0 ? FW_NORMAL : std::clamp(description->lfWeight, 100, 900);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(description->lfItalic != 0);
  font.setUnderline(description->lfUnderline != 0);
  font.setStrikeOut(description->lfStrikeOut != 0);
  auto* made = new GdiObject;
  made->kind = GdiObject::Kind::Font;
  made->font = font;
  Objects().insert(made);
  return made;
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || !IsGdiObject(object)) return nullptr;
  HGDIOBJ former = nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Font:
      former = found->font;
      found->font = object;
      if (found->painter) found->painter->setFont(object->font);
      break;
    case GdiObject::Kind::Pen:
      former = found->pen;
      found->pen = object;
      break;
    case GdiObject::Kind::Brush:
      former = found->brush;
      found->brush = object;
      break;
  }
  return former;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!IsGdiObject(object)) return FALSE;
  if (object->stock) return TRUE;
  if (SelectedSomewhere(object)) return FALSE;  // still in use by a context
  Objects().erase(object);
  delete object;
  return TRUE;
}

BOOL TextOut(HDC context, int x, int y, const char* text, int length) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || found->painter == nullptr || text == nullptr) return FALSE;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const QString shown = FromProgramText(text, length);
  const QFont& font = FontOf(found);
  const QFontMetrics measure(font);
  QPainter* painter = found->painter;
  painter->setFont(font);
  if (found->backMode == OPAQUE) {
    painter->fillRect(QRect(x, y, measure.horizontalAdvance(shown), measure.height()),
                      ColourOf(found->backColour));
  }
  painter->setPen(ColourOf(found->textColour));
  painter->drawText(QPointF(x, y + measure.ascent()), shown);
  return TRUE;
}

DWORD MoveTo(HDC context, int x, int y) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr) return 0;
  const QPoint former = found->position;
  found->position = QPoint(x, y);
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(former.x()), static_cast<WORD>(former.y())));
}

BOOL LineTo(HDC context, int x, int y) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr) return FALSE;
  const QPoint from = found->position;
  QPoint to(x, y);
  found->position = to;
  if (found->painter == nullptr || found->pen == nullptr || found->pen->hollow || from == to) return TRUE;
  // The end point is not drawn, as on the platform.
  if (from.y() == to.y()) to.rx() -= to.x() > from.x() ? 1 : -1;
  else if (from.x() == to.x()) to.ry() -= to.y() > from.y() ? 1 : -1;
  QPainter* painter = found->painter;
  painter->setPen(found->pen->pen);
  painter->setBrush(Qt::NoBrush);
  if (from == to) painter->drawPoint(from);
  else painter->drawLine(from, to);
  return TRUE;
}

COLORREF SetTextColor(HDC context, COLORREF colour) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr) return 0;
  const COLORREF former = found->textColour;
  found->textColour = colour;
  return former;
}

COLORREF SetBkColor(HDC context, COLORREF colour) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr) return 0;
  const COLORREF former = found->backColour;
  found->backColour = colour;
  return former;
}

int SetBkMode(HDC context, int mode) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr) return 0;
  const int former = found->backMode;
  found->backMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
  return former;
}

void InvalidateRect(HWND window, const RECT* rect, BOOL) {
  WindowObject* record = Lookup(window);
  if (record == nullptr) return;
  QWidget* area = record->client ? static_cast<QWidget*>(record->client) : record->widget.data();
  if (area == nullptr) return;
  record->invalid = true;
  if (rect) area->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
  else area->update();
}

void ValidateRect(HWND window, const RECT*) {
  if (WindowObject* record = Lookup(window)) record->invalid = false;
}
