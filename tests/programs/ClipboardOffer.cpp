// clipboard-offer <text> [<extra type>...]
//   Takes the desktop's clipboard with the text as plain text plus each extra type (holding the
//   text too), as a password manager does when it marks a copy, and keeps offering it until it
//   is ended. Prints "offered" once the clipboard is its own.
// clipboard-offer --held <file>
//   Takes the clipboard with the file's text as plain text, but holds back the text when it is
//   first asked for, as a busy application does, until it receives SIGUSR1 (at most 5
//   minutes). Prints "offered", then "asked" when the text is first asked for.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr std::time_t kLongestHoldSeconds = 300;

// The text, sent once SIGUSR1 came (blocked in main, so it waits pending until asked for).
class HeldText final : public QMimeData {
 public:
  explicit HeldText(QByteArray text) : text_(std::move(text)) {}

  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& type) const override { return type == "text/plain"; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type != "text/plain") return {};
    if (!released_) {
      std::puts("asked");
      std::fflush(stdout);
      sigset_t release;
      sigemptyset(&release);
      sigaddset(&release, SIGUSR1);
      const timespec longest{.tv_sec = kLongestHoldSeconds, .tv_nsec = 0};
      sigtimedwait(&release, nullptr, &longest);
      released_ = true;
    }
    return text_;
  }

 private:
  QByteArray text_;
  mutable bool released_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool held = argc == 3 && std::strcmp(argv[1], "--held") == 0;
  if (argc < 2 || (!held && argv[1][0] == '-')) {
    std::fputs("usage: clipboard-offer <text> [<extra type>...]\n"
                "       clipboard-offer --held <file>\n",
                stderr);
    return 2;
  }
  sigset_t release;
  sigemptyset(&release);
  sigaddset(&release, SIGUSR1);
  sigprocmask(SIG_BLOCK, &release, nullptr);
  QGuiApplication application(argc, argv);
  QMimeData* data = nullptr;
  if (held) {
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "clipboard-offer: cannot read %s\n", argv[2]);
      return 1;
    }
    data = new HeldText(file.readAll());
  } else {
    data = new QMimeData;
    const QByteArray text(argv[1]);
    data->setText(QString::fromUtf8(text));
    for (int i = 2; i < argc; ++i) data->setData(QString::fromUtf8(argv[i]), text);
  }
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  std::puts("offered");
  std::fflush(stdout);
  return QGuiApplication::exec();
}
