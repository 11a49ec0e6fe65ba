#include "platform/qt/QtSingleInstance.h"

#include <QLocalSocket>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/Checksum.h"

namespace mivora {
namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kMaxMessageBytes = 64;

}  // namespace

QtSingleInstance::QtSingleInstance(std::filesystem::path socketPath)
    : socketPath_(std::move(socketPath)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
}

QtSingleInstance::~QtSingleInstance() { server_.close(); }

std::filesystem::path QtSingleInstance::socketPathFor(const std::filesystem::path& dataFolder) {
  const std::string hash = md5Hex((dataFolder / "").lexically_normal().string()).substr(0, 16);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::filesystem::path(runtime) / ("orvanta-" + hash + ".sock");
  }
  return std::filesystem::path("/tmp") /
         ("orvanta-" + std::to_string(getuid()) + "-" + hash);
}

std::string_view QtSingleInstance::text(Message message) {
  return message == Message::toggle ? "toggle" : "present";
}

std::optional<QtSingleInstance::Message> QtSingleInstance::messageFrom(std::string_view text) {
  if (text == "toggle") return Message::toggle;
  if (text == "present") return Message::present;
  return std::nullopt;
}

bool QtSingleInstance::forward(Message message) const {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_.string()));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  const std::string line = std::string(text(message)) + "\n";
  socket.write(line.data(), static_cast<qint64>(line.size()));
  if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}

bool QtSingleInstance::listen(std::function<void(Message)> onMessage) {
  onMessage_ = std::move(onMessage);
  const QString path = QString::fromStdString(socketPath_.string());
  if (!server_.listen(path)) {
    // Nobody answered `forward`, so a socket file left by an instance that ended is stale.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) return false;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
      QObject::connect(connection, &QLocalSocket::disconnected, connection,
                       &QObject::deleteLater);
      QObject::connect(connection, &QLocalSocket::readyRead, connection,
                       [this, connection] { readMessage(connection); });
    }
  });
  return true;
}

void QtSingleInstance::readMessage(QLocalSocket* connection) {
  if (!connection->canReadLine()) {
    if (connection->bytesAvailable() > kMaxMessageBytes) connection->abort();
    return;
  }
  const QByteArray line = connection->readLine(kMaxMessageBytes).trimmed();
  if (const auto message = messageFrom(std::string_view(line.constData(), line.size()))) {
    if (onMessage_) onMessage_(*message);
  }
}

}  // namespace mivora
