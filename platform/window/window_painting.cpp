// Painting: device contexts over a QPainter during a window's paint, the
// stock objects and fonts, text metrics, text and line drawing, invalidation.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_painting.h"
#include "platform/window/window_painting_internal.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Pixel size of the system font, and also what CreateFontIndirect uses when lfHeight is 0.
constexpr int kSystemFontPixels = 16;
constexpr const char* kSansFace = "Liberation Sans";

// Registry of the live device contexts. A handle is looked up here before it is dereferenced, so
// one that was released, or whose paint is over, is turned away. The set is allocated once and
// left alive, so it still works while other statics are destroyed at exit.
std::unordered_set<DeviceContextObject*>& Contexts() {
  static auto* contexts = new std::unordered_set<DeviceContextObject*>;
  return *contexts;
}

std::unordered_set<GdiObject*>& Objects() {
  static auto* objects = new std::unordered_set<GdiObject*>;
  return *objects;
}

// Gate for the drawing and measuring calls: it compares the pointer with the registry without
// reading through it, and gives null for an unknown handle.
DeviceContextObject* ContextOf(HDC context) {
  return context != nullptr && Contexts().count(context) ? context : nullptr;
}

// Sets the font in both the record and the painter, because measuring reads the first and drawing
// the second; they have to stay in step.
void InitContext(DeviceContextObject* context, HWND window, QPainter* painter) {
  context->window = window;
  context->painter = painter;
  context->font = GetStockObject(SYSTEM_FONT);
  painter->setFont(context->font->font);
  Contexts().insert(context);
}

const QFont& FontOf(const DeviceContextObject* context) {
  return context->font ? context->font->font : SystemFont();
}

// `kind` decides which of the two fields is filled; the `stock` mark is what makes DeleteObject
// leave the object alone.
GdiObject* MakeStock(GdiObject::Kind kind) {
  auto* stock = new GdiObject;
  stock->stock = true;
  stock->kind = kind;
  if (kind == GdiObject::Kind::Brush) stock->brush = QBrush(Qt::white);
  else stock->font = SystemFont();
  Objects().insert(stock);
  return stock;
}

bool SelectedSomewhere(HGDIOBJ object) {
  for (DeviceContextObject* context : Contexts()) {
    if (context->font == object) return true;
  }
  return false;
}

}  // namespace

// Tests the address only, so a handle already deleted gives false rather than being read.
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

// Points become pixels at 96 per inch, and adding 36, half of 72, rounds to the nearest. For 8
// points: (8 * 96 + 36) / 72 = 804 / 72, which gives 11 (exactly 10.67).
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
    PaintLater(this);
    return;
  }
  QPainter painter(this);
  // The background goes on before WM_PAINT is sent, so whatever the procedure draws lies on top of
  // it.
  if (IsGdiObject(record->painting.background)) painter.fillRect(rect(), record->painting.background->brush);
  // This context lives on the stack, so its handle is good only for the length of this paint. With
  // no scratch image in it, ReleaseDC refuses it and does not try to delete it.
  DeviceContextObject context;
  InitContext(&context, window, &painter);
  record->painting.context = &context;
  // The procedure runs inside this call, while the painter is still open; BeginPaint finds the
  // context through the record.
  SendMessage(window, WM_PAINT, 0, 0);
  record->painting.context = nullptr;  // the record outlives its window
  // Must happen before the function returns, or the registry would keep the address of a dead
  // stack object.
  Contexts().erase(&context);
}

}  // namespace window_layer

using namespace window_layer;

// Each stock object is made on first request and the same handle is returned from then on; other
// numbers give null.
HGDIOBJ GetStockObject(int object) {
  static GdiObject* whiteBrush = nullptr;
  static GdiObject* systemFont = nullptr;
  switch (object) {
    case WHITE_BRUSH:
      if (whiteBrush == nullptr) whiteBrush = MakeStock(GdiObject::Kind::Brush);
      return whiteBrush;
    case SYSTEM_FONT:
      if (systemFont == nullptr) systemFont = MakeStock(GdiObject::Kind::Font);
      return systemFont;
    default: return nullptr;
  }
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowObject* record = Lookup(window);
  if (record == nullptr || paint == nullptr) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  if (record->painting.context) {
    paint->hdc = record->painting.context;
    RECT client;
    GetClientRect(window, &client);
    // During a paint the rectangle is the whole client area, even if only a part was invalidated.
    paint->rcPaint = client;
  } else {
    paint->hdc = GetDC(window);
  }
  return paint->hdc;
}

// Releases only a context that BeginPaint took from GetDC. The paint's own context is recognised
// by comparing handles and stays open until paintEvent ends it.
void EndPaint(HWND window, const PAINTSTRUCT* paint) {
  WindowObject* record = Lookup(window);
  if (paint == nullptr) return;
  if (record == nullptr || paint->hdc != record->painting.context) ReleaseDC(window, paint->hdc);
}

// A painter needs a device to be active, so a one-pixel image stands behind it. The caller owns
// the context until ReleaseDC.
HDC GetDC(HWND window) {
  auto* context = new DeviceContextObject;
  context->scratch = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32);
  context->scratchPainter = std::make_unique<QPainter>(context->scratch.get());
  InitContext(context, window, context->scratchPainter.get());
  return context;
}

int ReleaseDC(HWND, HDC context) {
  DeviceContextObject* found = ContextOf(context);
  // A missing scratch image marks the context of a running paint, which is not on the heap.
  if (found == nullptr || found->scratch == nullptr) return 0;
  Contexts().erase(found);
  // The painter is ended while its image still exists; deleting the record then frees both.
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
  std::memset(metrics, 0, sizeof *metrics);  // the character set: 0, ANSI
  metrics->tmHeight = measure.height();
  metrics->tmAscent = measure.ascent();
  metrics->tmDescent = measure.descent();
  // The part of the line height beyond the character size: a height of 18 for a 16 pixel font
  // gives 2. It is held at 0 when the font reports less.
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
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  return TRUE;
}

DWORD GetTextExtent(HDC context, const char* text, int length) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || text == nullptr) return 0;
  // A negative length means the text runs to its terminating zero.
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const QFontMetrics measure(FontOf(found));
  const int width = measure.horizontalAdvance(FromProgramText(text, length));
  // A text 200 wide and 18 high packs to 18 * 65536 + 200 = 1179848.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(measure.height())));
}

HFONT CreateFontIndirect(const LOGFONT* description) {
  if (description == nullptr) return nullptr;
  // One byte more than the field, so a name that fills all 32 bytes still ends in a zero.
  char face[LF_FACESIZE + 1] = "";
  std::memcpy(face, description->lfFaceName, LF_FACESIZE);
  QFont font(face[0] ? QString::fromLatin1(face) : QString::fromLatin1(kSansFace));
  if (description->lfHeight < 0) {
    font.setPixelSize(-description->lfHeight);
  } else if (description->lfHeight > 0) {
    // A positive height is the whole cell; Qt sizes by the character height.
    font.setPixelSize(description->lfHeight);
    const int cell = QFontMetrics(font).height();
    if (cell > 0) {
      // Scales the size by wanted over measured height. For lfHeight 20 and a measured cell of 23:
      // 20 * 20 / 23 = 17.39, so 17 pixels. The floor of 1 keeps the size valid for Qt.
      font.setPixelSize(std::max(
          1, static_cast<int>(std::lround(1.0 * description->lfHeight * description->lfHeight / cell))));
    }
  } else {
    font.setPixelSize(kSystemFontPixels);
  }
  // Weight 0 means no preference and becomes normal; other values are held within 100 to 900.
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

// Returns the former font so the caller can put it back, which is needed before DeleteObject will
// accept the font selected here.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || !IsGdiObject(object) || object->kind != GdiObject::Kind::Font) return nullptr;
  HGDIOBJ former = found->font;
  found->font = object;
  found->painter->setFont(object->font);
  return former;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Comes first because the next tests read the object, which is sound only for a registered
  // address.
  if (!IsGdiObject(object)) return FALSE;
  if (object->stock) return TRUE;
  if (SelectedSomewhere(object)) return FALSE;  // still in use by a context
  Objects().erase(object);
  delete object;
  return TRUE;
}

BOOL TextOut(HDC context, int x, int y, const char* text, int length) {
  DeviceContextObject* found = ContextOf(context);
  if (found == nullptr || text == nullptr) return FALSE;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const QString shown = FromProgramText(text, length);
  const QFont& font = FontOf(found);
  const QFontMetrics measure(font);
  QPainter* painter = found->painter;
  painter->setFont(font);
  // The cell is filled before the text is drawn, so new text replaces what stood there, such as a
  // longer number.
  painter->fillRect(QRect(x, y, measure.horizontalAdvance(shown), measure.height()), Qt::white);
  painter->setPen(Qt::black);
  // Qt places text by its baseline, while y is the top of the cell: with y 10 and an ascent of 15
  // the baseline is at 25.
  painter->drawText(QPointF(x, y + measure.ascent()), shown);
  return TRUE;
}

// Draws nothing; it only sets where the next LineTo starts.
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
  // Stored before `to` is shortened below, so joined lines meet: from (0,5) to (10,5) paints x 0
  // to 9, and the next line starts at 10.
  found->position = to;
  if (from == to) return TRUE;
  // The end point is not drawn, as on the platform.
  if (from.y() == to.y()) to.rx() -= to.x() > from.x() ? 1 : -1;
  else if (from.x() == to.x()) to.ry() -= to.y() > from.y() ? 1 : -1;
  QPainter* painter = found->painter;
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
  painter->setPen(QPen(Qt::black, 0));
  painter->setBrush(Qt::NoBrush);
  // A line one pixel long shrinks to its start: (3,5) to (4,5) leaves just the point (3,5).
  if (from == to) painter->drawPoint(from);
  else painter->drawLine(from, to);
  return TRUE;
}

// The erase flag is ignored, since paintEvent fills the background itself whenever the window has
// a brush.
void InvalidateRect(HWND window, const RECT* rect, BOOL) {
  WindowObject* record = Lookup(window);
  QWidget* area = record ? AreaOf(record) : nullptr;
  if (area == nullptr) return;
  // Right and bottom lie outside the rectangle: left 10 and right 50 give a width of 40.
  if (rect) area->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
  else area->update();
}
