#include "ui/launcher/ApplicationIcon.h"

#include <QString>

#include "core/model/MivoraResources.h"

namespace mivora {

QIcon ApplicationIcon::icon() {
  const auto file = MivoraResources::bundle().url("orvanta", "svg", "");
  if (!file) return QIcon();
  return QIcon(QString::fromStdString(file->string()));
}

}  // namespace mivora
