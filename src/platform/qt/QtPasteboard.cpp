#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace mivora {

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

}  // namespace mivora
