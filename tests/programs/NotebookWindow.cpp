// notebook-window <title> <tab>...
// A window with the title and a tab widget holding one page per tab name, for the tests that
// read windows and their tabs through the accessibility bus (run it with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1). Prints "shown" once the window is on the screen.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: notebook-window <title> <tab>...\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  QTabWidget window;
  window.setWindowTitle(QString::fromUtf8(argv[1]));
  for (int i = 2; i < argc; ++i) {
    const QString name = QString::fromUtf8(argv[i]);
    window.addTab(new QLabel(name + " page"), name);
  }
  window.resize(480, 320);
  window.show();
  std::puts("shown");
  std::fflush(stdout);
  return QApplication::exec();
}
