#include "app/FatalMessageWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <utility>

#include "platform/RotatingLogFile.h"

namespace mivora {
namespace {

bool onTheWidgetsThread() {
  const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  return application != nullptr && QThread::currentThread() == application->thread();
}

}  // namespace

FatalHandler FatalMessageWindow::showingBefore(FatalHandler ending) {
  return [ending = std::move(ending)](const std::string& message) {
    if (onTheWidgetsThread()) {
      QMessageBox window(QMessageBox::Critical, QStringLiteral("Orvanta"),
                         QString::fromStdString(text(message)), QMessageBox::Ok);
      window.exec();
    }
    if (ending) ending(message);
  };
}

std::string FatalMessageWindow::text(const std::string& message) {
  return "Orvanta has stopped because of a problem it cannot get past:\n\n" + message +
         "\n\nIf a folder or file is named above, check that it exists, that you may write to "
         "it and that its disk has free space, then start Orvanta again. This message is also "
         "kept in " + RotatingLogFile::failureLogFile().string() + ".";
}

}  // namespace mivora
