// clipboard-offer <text> [<extra type>...]
// Takes the desktop's clipboard with the text as plain text plus each extra type (holding the
// text too), as a password manager does when it marks a copy, and keeps offering it until it
// is ended. Prints "offered" once the clipboard is its own.
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: clipboard-offer <text> [<extra type>...]\n", stderr);
    return 2;
  }
  QGuiApplication application(argc, argv);
  auto* data = new QMimeData;
  const QByteArray text(argv[1]);
  data->setText(QString::fromUtf8(text));
  for (int i = 2; i < argc; ++i) data->setData(QString::fromUtf8(argv[i]), text);
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  std::puts("offered");
  std::fflush(stdout);
  return QGuiApplication::exec();
}
