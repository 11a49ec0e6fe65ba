#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace mivora {

QtPasteboard::QtPasteboard()
    : changed_(QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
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

}  // namespace mivora
