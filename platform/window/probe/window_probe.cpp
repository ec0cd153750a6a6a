// A Qt plugin that a process test loads into a program built on the window
// layer, to see the program's windows from inside while it runs as it is
// installed: QT_PLUGIN_PATH=<folder above generic/> and
// QT_QPA_GENERIC_PLUGINS=window_probe. Once the main window shows, the probe
// writes what it sees to the file WINDOW_PROBE_REPORT, chooses the menu item
// WINDOW_PROBE_CHOOSE ("Help/Info>Help - Index": the texts without "&"),
// reports the window that opens, then chooses WINDOW_PROBE_QUIT, so the
// program ends by its own command. Report lines, tab-separated:
//   main <title> <icon sizes>   the main window, and its window icon's sizes
//   list <lines>                the lines of its first list box
//   opened <title> [<file>]     the window that opened (a help viewer: its file)
// After 20 s without an end it writes "timeout" and ends the process.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {

QString Plain(QString text) { return text.remove('&'); }

QWidget* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && !widget->findChildren<QMenuBar*>().isEmpty()) return widget;
  }
  return nullptr;
}

// The menu item at `path` ("Bar item>Pop-up item>..."), or null.
QAction* FindAction(QWidget* window, const QString& path) {
  const QStringList parts = path.split('>');
  QList<QAction*> actions;
  for (QMenuBar* bar : window->findChildren<QMenuBar*>()) actions += bar->actions();
  QAction* found = nullptr;
  for (const QString& part : parts) {
    found = nullptr;
    for (QAction* action : actions) {
      if (Plain(action->text()) == part) found = action;
    }
    if (found == nullptr) return nullptr;
    actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
  }
  return found;
}

class Probe : public QObject {
 public:
  Probe() {
    report_.setFileName(qEnvironmentVariable("WINDOW_PROBE_REPORT"));
    if (!report_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this] { Step(); });
    timer->start(50);
    QTimer::singleShot(20000, this, [this] {
      Write({"timeout"});
      std::_Exit(3);
    });
  }

 private:
  void Write(const QStringList& fields) {
    QTextStream(&report_) << fields.join('\t') << '\n';
    report_.flush();
  }

  void Choose(QWidget* window, const char* variable) {
    const QString path = qEnvironmentVariable(variable);
    QAction* action = FindAction(window, path);
    if (action == nullptr) {
      Write({"no-item", path});
      return;
    }
    action->trigger();
  }

  void Step() {
    QWidget* window = MainWindow();
    if (window == nullptr) return;
    if (stage_ == 0) {
      // The first fill of the list follows the window's creation.
      auto* list = window->findChild<QListWidget*>();
      if (list == nullptr || list->count() == 0 || window->windowTitle().isEmpty()) {
        if (++waited_ < 20) return;
      }
      QStringList sizes;
      for (const QSize& size : window->windowIcon().availableSizes()) sizes << QString::number(size.width());
      Write({"main", window->windowTitle(), sizes.join(' ')});
      if (list) {
        for (int i = 0; i < list->count(); ++i) Write({"list", list->item(i)->text()});
      }
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) before_.insert(widget);
      }
      stage_ = 1;
      Choose(window, "WINDOW_PROBE_CHOOSE");
      return;
    }
    if (stage_ == 1) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || before_.contains(widget)) continue;
        QStringList fields = {"opened", widget->windowTitle()};
        if (auto* viewer = qobject_cast<QTextBrowser*>(widget)) fields << viewer->source().toLocalFile();
        Write(fields);
        stage_ = 2;
        Choose(window, "WINDOW_PROBE_QUIT");
        return;
      }
    }
  }

  QFile report_;
  int stage_ = 0;
  int waited_ = 0;
  QSet<QWidget*> before_;
};

}  // namespace

class WindowProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key == "window_probe" ? new Probe : nullptr;
  }
};

#include "window_probe.moc"
