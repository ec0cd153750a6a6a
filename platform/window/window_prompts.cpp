// The prompts of the layer: message boxes (with line breaks and tab
// columns) and the file dialog over Qt's own QFileDialog, each run in the
// layer's modal loop over its owner.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_painting_internal.h"
#include "platform/window/window_prompts.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_text_internal.h"

namespace window_layer {
namespace {

// Text with "\n" line breaks and "\t" moving to the next column of eight
// average character widths.
class TabbedText : public QWidget {
 public:
  // The font is set first because the tab distance is measured from it: an average width of 7
  // pixels gives columns of 56. Empty text still splits into one empty line, so the widget keeps
  // the height of a line.
  TabbedText(const QString& text, QWidget* parent) : QWidget(parent), lines_(text.split('\n')) {
    setFont(SystemFont());
    option_.setWrapMode(QTextOption::NoWrap);
    option_.setTabStopDistance(8 * QFontMetrics(font()).averageCharWidth());
  }
  // As wide as the widest line, rounded up with two pixels to spare, and one font height per line;
  // empty lines count, so "A\n\nB" is three lines high.
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    qreal width = 0;
    for (const QString& line : lines_) width = std::max(width, LineWidth(line));
    return QSize(static_cast<int>(std::ceil(width)) + 2, metrics.height() * static_cast<int>(lines_.size()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    const int height = QFontMetrics(font()).height();
    for (int i = 0; i < lines_.size(); ++i) {
      // Each line gets its own strip: with a height of 16 the third starts at y = 32. The option
      // is the one LineWidth measures with, so tabs fall in the same places in both.
      painter.drawText(QRectF(0, i * height, width(), height), lines_[i], option_);
    }
  }

 private:
  qreal LineWidth(const QString& line) const {
    QTextLayout layout(line, font());
    layout.setTextOption(option_);
    layout.beginLayout();
    QTextLine text = layout.createLine();
    qreal width = 0;
    if (text.isValid()) {
      // Far wider than a message line is expected to be, so the line is laid out whole;
      // naturalTextWidth then gives the part really used, tabs included.
      text.setLineWidth(100000);
      width = text.naturalTextWidth();
    }
    layout.endLayout();
    return width;
  }
  QStringList lines_;
  QTextOption option_;
};

struct BoxButton {
  const char* text;
  int answer;
};

// The low four bits of the style choose the set, and an unknown value gets OK alone. The order
// here is the order on screen and the one MB_DEFBUTTON2 counts in.
std::vector<BoxButton> ButtonsFor(UINT style) {
  switch (style & 0x0F) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_YESNOCANCEL: return {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"&Yes", IDYES}, {"&No", IDNO}};
    default: return {{"OK", IDOK}};
  }
}

class MessageBoxDialog : public QDialog {
 public:
  MessageBoxDialog(const QString& text, const QString& caption, UINT style) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // SP_CustomBase stands for "no icon" until the style's icon bits pick one.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (style & 0xF0) {
      case MB_ICONHAND: icon = QStyle::SP_MessageBoxCritical; break;
      case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
      case MB_ICONEXCLAMATION: icon = QStyle::SP_MessageBoxWarning; break;
      case MB_ICONASTERISK: icon = QStyle::SP_MessageBoxInformation; break;
      default: break;
    }
    if (icon != QStyle::SP_CustomBase) {
      auto* picture = new QLabel(this);
      picture->setPixmap(style_()->standardIcon(icon).pixmap(32, 32));
      picture->setAlignment(Qt::AlignTop);
      row->addWidget(picture);
    }
    row->addWidget(new TabbedText(text, this), 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const std::vector<BoxButton> choices = ButtonsFor(style);
    // MB_DEFBUTTON2 makes the second button the default (and focused).
    const std::size_t defaultButton = (style & MB_DEFBUTTON2) != 0 && choices.size() > 1 ? 1 : 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      auto* button = new QPushButton(QString::fromLatin1(choices[i].text), this);
      // Copied for the handler, because `choices` ends with the constructor while the buttons live
      // on.
      const int answer = choices[i].answer;
      connect(button, &QPushButton::clicked, this, [this, answer] { Finish(answer); });
      if (answer == IDCANCEL) escapeAnswer_ = IDCANCEL;
      if (i == defaultButton) {
        button->setDefault(true);
        button->setFocus();
      }
      buttons->addWidget(button);
    }
    // A lone OK also serves Esc. A Yes/No box has neither Cancel nor a single button, so its
    // escape answer stays 0 and reject() leaves it open until a button is chosen.
    if (choices.size() == 1) escapeAnswer_ = choices.front().answer;
    buttons->addStretch();
    layout->addLayout(buttons);
  }
  int answer() const { return answer_; }
  // The answer doubles as the end mark: 0 means still open, so every button's answer must be
  // nonzero.
  bool finished() const { return answer_ != 0; }

  void reject() override {
    // Esc and the close box answer Cancel, or the only answer there is.
    if (escapeAnswer_ != 0) Finish(escapeAnswer_);
  }

 private:
  QStyle* style_() const { return QApplication::style(); }
  void Finish(int answer) {
    answer_ = answer;
    hide();
  }
  int answer_ = 0;
  int escapeAnswer_ = 0;
};

// Runs a Qt dialog of the layer as the platform runs its own: the owner is
// disabled meanwhile and the program's messages keep being dispatched.
template <typename Done>
void RunPrompt(QWidget* dialog, HWND owner, const char* kind, const std::string& text, Done done,
               bool dispatch = true) {
  HWND top = TopLevelOf(owner);
  // Remembered so that a prompt over a window that was already disabled, say by an outer prompt,
  // does not enable it on closing.
  const bool ownerWasEnabled = top && IsWindowEnabled(top);
  if (top) EnableWindow(top, FALSE);
  StackAbove(dialog, top);
  dialog->show();
  BringToFront(dialog);
  const std::string title = ToProgramText(dialog->windowTitle());
  RunModalLoop(done, [dialog, kind, title, text] {
    ModalInfo info;
    info.widget = dialog;
    info.kind = kind;
    info.title = title;
    info.text = text;
    return info;
  }, dispatch);
  // Looked up again because messages dispatched during the loop may have destroyed the owner. It
  // is enabled before it is activated, as a disabled window cannot take input.
  if (top && Lookup(top) && ownerWasEnabled) {
    EnableWindow(top, TRUE);
    if (top->frame) top->frame->activateWindow();
  }
}

// Qt's filter text for one pair: "Shown (patterns)" unless the shown name
// already ends with exactly those patterns in brackets.
QString QtFilter(const QString& shown, const QString& patterns) {
  // "Text" with "*.txt" becomes "Text (*.txt)"; a shown name that is already "Text (*.txt)" is
  // kept, so the patterns do not appear twice.
  const QString bracketed = "(" + patterns + ")";
  if (shown.endsWith(bracketed)) return shown;
  return shown + " " + bracketed;
}

class FileDialog : public QFileDialog {
 public:
  // The description is borrowed and must outlive the dialog. Qt gets no parent here; RunPrompt
  // deals with the owner.
  FileDialog(OPENFILENAME* description, const QString& title)
      : QFileDialog(nullptr, title), description_(description) {}
  bool done() const { return done_; }
  bool accepted() const { return accepted_; }

  // Each refusal returns without setting done_, so the modal loop goes on and the user can correct
  // the choice. Only a file that passes all the checks fills path_, name_ and directory_; the
  // caller's buffers are not touched here.
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen.first());
    if (file.isDir()) {
      QFileDialog::accept();  // opens the directory
      return;
    }
    HWND none = nullptr;
    // Tested before the file itself, so a missing directory gets its own message rather than "File
    // not found".
    if ((description_->Flags & OFN_PATHMUSTEXIST) && !file.absoluteDir().exists()) {
      const std::string text = ToProgramText(file.absolutePath()) + "\nPath does not exist.\nCheck the path and try again.";
      MessageBox(none, text.c_str(), ToProgramText(windowTitle()).c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if ((description_->Flags & OFN_FILEMUSTEXIST) && !file.exists()) {
      const std::string text = ToProgramText(file.fileName()) + "\nFile not found.\nCheck the file name and try again.";
      MessageBox(none, text.c_str(), ToProgramText(windowTitle()).c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    const QByteArray path = QFile::encodeName(QDir::cleanPath(file.absoluteFilePath()));
    const QByteArray name = QFile::encodeName(file.fileName());
    // Strictly less, to leave room for the terminator: an nMaxFile of 128 takes a path of at most
    // 127 bytes. The sizes are those of the encoded name, where one character may take several
    // bytes.
    const bool pathFits = path.size() < static_cast<int>(description_->nMaxFile);
    const bool nameFits = description_->lpstrFileTitle == nullptr ||
                          name.size() < static_cast<int>(description_->nMaxFileTitle);
    if (!pathFits || !nameFits) {
      // Said here rather than failing as if cancelled, so the user can shorten it.
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s\nThe name is too long: at most %d characters for the name and %d for the whole path.",
                    name.constData(), static_cast<int>(description_->nMaxFileTitle) - 1,
                    static_cast<int>(description_->nMaxFile) - 1);
      MessageBox(none, text, ToProgramText(windowTitle()).c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    path_ = path;
    name_ = name;
    directory_ = file.absolutePath();
    accepted_ = true;
    done_ = true;
    QFileDialog::accept();
  }
  // Ends the loop with accepted_ still false, which GetOpenFileName reports as FALSE.
  void reject() override {
    done_ = true;
    QFileDialog::reject();
  }
  QByteArray path_, name_;
  QString directory_;

 private:
  OPENFILENAME* description_;
  bool done_ = false;
  bool accepted_ = false;
};

}  // namespace
}  // namespace window_layer

using namespace window_layer;

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  const std::string body = text ? text : "";
  const std::string title = caption ? caption : "Error";
  // A handler that is set answers in place of the box, before any widget is made.
  if (TheHooks().answerMessageBox) return TheHooks().answerMessageBox(body, title, style);
  MessageBoxDialog box(FromProgramText(body.c_str()), FromProgramText(title.c_str()), style);
  // MB_SYSTEMMODAL turns dispatching off, so the program's own messages wait until the box is
  // answered.
  RunPrompt(&box, owner, "message", body, [&box] { return box.finished(); }, (style & MB_SYSTEMMODAL) == 0);
  // If the loop ends with no button chosen, the caller gets IDCANCEL and never 0.
  return box.finished() ? box.answer() : IDCANCEL;
}

// lpstrFile is both input, the name first suggested, and output, the chosen path. On cancel this
// function leaves the description as it was.
BOOL GetOpenFileName(OPENFILENAME* description) {
  if (description == nullptr || description->lpstrFile == nullptr || description->nMaxFile == 0) return FALSE;
  if (TheHooks().answerFileDialog) return TheHooks().answerFileDialog(description);

  FileDialog dialog(description, FromProgramText(description->lpstrTitle ? description->lpstrTitle : "Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((description->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
  QStringList filters;
  // The filter is a run of terminated strings in pairs, shown name then patterns, closed by an
  // empty string. "Text\0*.txt;*.doc\0\0" yields "Text (*.txt *.doc)", as Qt separates patterns by
  // blanks.
  for (const char* p = description->lpstrFilter; p && *p;) {
    const QString shown = FromProgramText(p);
    p += std::strlen(p) + 1;
    // A shown name with no patterns after it ends the list and is dropped.
    if (*p == '\0') break;
    const QString patterns = FromProgramText(p).replace(';', ' ');
    p += std::strlen(p) + 1;
    filters << QtFilter(shown, patterns);
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // nFilterIndex counts from 1; with three filters, 0 is taken as 1 and 5 as 3.
    const int index = std::clamp(static_cast<int>(description->nFilterIndex), 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  const QString start = description->lpstrInitialDir ? QFile::decodeName(description->lpstrInitialDir)
                                                     : QDir::currentPath();
  // Set before the file is selected, so that a suggested name without a path is taken in this
  // directory.
  dialog.setDirectory(start);
  if (description->lpstrFile[0] != '\0') dialog.selectFile(QFile::decodeName(description->lpstrFile));

  RunPrompt(&dialog, description->hwndOwner, "file", "", [&dialog] { return dialog.done(); });
  if (!dialog.accepted()) return FALSE;

  // The extra byte is the terminator; accept() has already made sure that both strings fit with
  // it.
  std::memcpy(description->lpstrFile, dialog.path_.constData(), dialog.path_.size() + 1);
  if (description->lpstrFileTitle) {
    std::memcpy(description->lpstrFileTitle, dialog.name_.constData(), dialog.name_.size() + 1);
  }
  // The path ends with the name, so the difference is where the name starts. For "/home/a.txt"
  // that is 11 - 5 = 6, and the extension starts at 6 + 1 + 1 = 8. Without a dot the extension
  // offset is the path's length, which points at the terminator.
  description->nFileOffset = static_cast<UINT>(dialog.path_.size() - dialog.name_.size());
  const int dot = dialog.name_.lastIndexOf('.');
  description->nFileExtension =
      static_cast<UINT>(dot < 0 ? dialog.path_.size() : description->nFileOffset + dot + 1);
  // Changes the directory of the whole process, and so the meaning of relative paths, but only
  // after a file was accepted.
  if (!(description->Flags & OFN_NOCHANGEDIR)) QDir::setCurrent(dialog.directory_);
  return TRUE;
}
