// Help: one QTextBrowser that shows the help file, an HTML file, from its
// start; found beside the program, where an installed program keeps its
// data, or in the current directory.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>

#include <string>

#include "platform/window/window_classes_internal.h"
#include "platform/window/window_help.h"
#include "platform/window/window_prompts.h"

namespace {

QString FindHelpFile(const char* helpFile) {
  const QString name = QFile::decodeName(helpFile);
  if (QFileInfo(name).isAbsolute() || name.contains('/')) return QFileInfo::exists(name) ? name : QString();
  // Beside the program (a build folder), then where an installed program's
  // data lies (bin/../share/<program>/), then the current directory.
  const QString programDir = QCoreApplication::applicationDirPath();
  const QString installed = programDir + "/../share/" + QCoreApplication::applicationName();
  for (const QString& directory : {programDir, installed, QDir::currentPath()}) {
    const QDir place(QDir::cleanPath(directory));
    if (place.exists(name)) return place.filePath(name);
    // Written on a system that ignores the case of names.
    for (const QString& entry : place.entryList(QDir::Files)) {
      if (entry.compare(name, Qt::CaseInsensitive) == 0) return place.filePath(entry);
    }
  }
  return QString();
}

}  // namespace

BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD) {
  static QPointer<QTextBrowser> viewer;
  if (command == HELP_QUIT) {
    if (viewer) viewer->close();
    return TRUE;
  }
  const QString path = helpFile ? FindHelpFile(helpFile) : QString();
  if (path.isEmpty()) {
    const std::string text = std::string("Cannot find the help file ") + (helpFile ? helpFile : "") + ".";
    MessageBox(window, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (!viewer) {
    viewer = new QTextBrowser;
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setOpenExternalLinks(false);
    viewer->resize(560, 480);
  }
  viewer->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
  const QString title = viewer->documentTitle();
  viewer->setWindowTitle(title.isEmpty() ? "Help - " + QFileInfo(path).fileName() : title);
  viewer->moveCursor(QTextCursor::Start);  // the index is the file's start
  viewer->show();
  window_layer::BringToFront(viewer);
  return TRUE;
}
