#include "platform/qt/QtPasteboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <utility>

namespace mivora {
namespace {

// What Qt's clipboard held as the reader was made: its types, and the plain text in a byte
// array that shares Qt's own storage until the reading thread copies it out.
class QtClipboardSnapshot final : public PasteboardReader {
 public:
  explicit QtClipboardSnapshot(const QMimeData* data) {
    if (data == nullptr) return;
    formats_ = data->formats();
    const QString textType = QString::fromLatin1(Pasteboard::kTextType);
    if (formats_.contains(textType)) text_ = data->data(textType);
  }

  std::vector<std::string> types(std::stop_token) override {
    std::vector<std::string> types;
    for (const QString& type : std::as_const(formats_)) types.push_back(type.toStdString());
    return types;
  }
  std::optional<std::string> plainText(std::stop_token) override {
    if (!text_) return std::nullopt;
    return std::string(text_->constData(), static_cast<std::size_t>(text_->size()));
  }

 private:
  QStringList formats_;
  std::optional<QByteArray> text_;
};

}  // namespace

QtPasteboard::QtPasteboard(std::shared_ptr<DesktopClipboard> desktop)
    : desktop_(std::move(desktop)),
      changed_(QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                [this] { ++changeCount_; })) {}

QtPasteboard::~QtPasteboard() { QObject::disconnect(changed_); }

void QtPasteboard::write(const Contents& contents) {
  auto* data = new QMimeData;
  for (const auto& [type, bytes] : contents) {
    data->setData(QString::fromStdString(type),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
}

Pasteboard::Contents QtPasteboard::read() const {
  Contents contents;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return contents;
  for (const QString& type : data->formats()) {
    const QByteArray bytes = data->data(type);
    contents.emplace(type.toStdString(), std::string(bytes.constData(), bytes.size()));
  }
  return contents;
}

std::vector<std::string> QtPasteboard::types() const {
  std::vector<std::string> types;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return types;
  for (const QString& type : data->formats()) types.push_back(type.toStdString());
  return types;
}

std::shared_ptr<PasteboardReader> QtPasteboard::reader() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (desktop_ && !clipboard->ownsClipboard()) return desktop_->reader();
  return std::make_shared<QtClipboardSnapshot>(clipboard->mimeData());
}

}  // namespace mivora
