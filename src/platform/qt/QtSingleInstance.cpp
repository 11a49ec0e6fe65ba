#include "platform/qt/QtSingleInstance.h"

#include <QLocalSocket>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/runtime/FailureReport.h"
#include "platform/Checksum.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr int kConnectTimeoutMs = 500;
// How often a start that waits for a launcher still starting asks again.
constexpr std::chrono::milliseconds kClaimRetryInterval{100};
// How often a start that waits for the launcher's answer looks whether it is still connected.
constexpr std::chrono::milliseconds kAnswerLookInterval{100};
constexpr int kMaxMessageBytes = 64;
// The longest path a local socket can be bound to.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// A start's wait on another launcher: told once to `waiting` after `kTellStartingAfter`, given
// up after its patience with one line in the failure log, which `problem` receives too.
class StartWait {
 public:
  using Waiting = std::function<void(std::string_view)>;
  StartWait(std::chrono::milliseconds patience, std::string* problem, const Waiting& waiting)
      : patience_(patience), problem_(problem), waiting_(waiting) {}

  // True once the patience is spent, the failure told in the words `gaveUp` makes of the
  // seconds waited; before that, `stillWaiting` is told once.
  bool spent(const std::function<std::string(long long seconds)>& gaveUp,
             std::string_view stillWaiting) {
    const auto waited = std::chrono::steady_clock::now() - started_;
    if (waited >= patience_) {
      const std::string what =
          gaveUp(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
      FailureReport::shared().note("single instance", what);
      if (problem_ != nullptr) *problem_ = what;
      return true;
    }
    if (waiting_ && !told_ && waited >= QtSingleInstance::kTellStartingAfter) {
      told_ = true;
      waiting_(stillWaiting);
    }
    return false;
  }

 private:
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  const std::chrono::milliseconds patience_;
  std::string* const problem_;
  const Waiting& waiting_;
  bool told_ = false;
};

// "<temporary folder>/orvanta-<uid>": a name of this user's own that every start finds again,
// made when missing; empty, with a line in the failure report, when something else holds the
// name (another user's folder, a link, a file), rather than a folder no later start would find.
fs::path temporarySocketFolder() {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  const fs::path folder =
      (error ? fs::path("/tmp") : temporary) / ("orvanta-" + std::to_string(::getuid()));
  ::mkdir(folder.c_str(), S_IRWXU);  // an existing one is checked below like a new one
  if (isOwnPrivateFolder(folder)) return folder;
  FailureReport::shared().note("single instance",
                               folder.string() + " is not a folder of this user's that only "
                               "they may enter; each start runs its own launcher until it "
                               "is removed");
  return {};
}

// Where the socket lives without a runtime folder: "$XDG_CACHE_HOME/orvanta", a folder only
// this user may enter (checked, never through a link), so nobody else can listen there first.
// When that folder is not this user's, or a socket's path there would be too long, the
// temporary folder's "orvanta-<uid>".
fs::path privateSocketFolder(std::size_t nameLength) {
  const fs::path cache = paths::xdgCacheHome() / "orvanta";
  if (createPrivateFolder(cache) || !isOwnPrivateFolder(cache)) return temporarySocketFolder();
  if (cache.string().size() + 1 + nameLength <= kMaxSocketPath) return cache;
  return temporarySocketFolder();
}

// The process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return descriptor >= 0 &&
         ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof peer && peer.uid == ::getuid();
}

// The process that listens at the other end of a connected local socket.
std::optional<pid_t> listenerOf(qintptr descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (descriptor < 0 ||
      ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      size != sizeof peer || peer.pid <= 0) {
    return std::nullopt;
  }
  return peer.pid;
}

// The state letter of the process's stat record ('R', 'S', 'T', 'Z', …); absent when the
// process is gone, a blank when the record cannot be read.
std::optional<char> processState(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string record;
  if (!std::getline(stat, record)) return std::nullopt;
  // The state follows the command name, which is in parentheses and may hold anything.
  const auto close = record.rfind(')');
  if (close == std::string::npos || close + 2 >= record.size()) return ' ';
  return record[close + 2];
}

// Whether the process has ended (its stat record says Z or X, or it is gone) though its socket
// still takes connections: a thread of it is stuck in the kernel and keeps its files open.
bool hasEnded(pid_t process) {
  const std::optional<char> state = processState(process);
  return !state || *state == 'Z' || *state == 'X' || *state == 'x';
}

// Whether the process is stopped (by SIGSTOP or a terminal, or held by a debugger): the kernel
// still queues connections to its socket, but nothing reads them until it is continued.
bool isStopped(pid_t process) {
  const std::optional<char> state = processState(process);
  return state && (*state == 'T' || *state == 't');
}

}  // namespace

QtSingleInstance::QtSingleInstance(std::filesystem::path socketPath)
    : socketPath_(std::move(socketPath)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
}

QtSingleInstance::~QtSingleInstance() { server_.close(); }

std::filesystem::path QtSingleInstance::socketPathFor(const std::filesystem::path& dataFolder) {
  const std::string hash = md5Hex((dataFolder / "").lexically_normal().string()).substr(0, 16);
  const std::string name = "orvanta-" + hash + ".sock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / name;
  const fs::path folder = privateSocketFolder(name.size());
  // No folder of ours: an empty path, on which nothing listens or connects.
  return folder.empty() ? fs::path() : folder / name;
}

std::string_view QtSingleInstance::text(Message message) {
  return message == Message::toggle ? "toggle" : "present";
}

std::optional<QtSingleInstance::Message> QtSingleInstance::messageFrom(std::string_view text) {
  if (text == "toggle") return Message::toggle;
  if (text == "present") return Message::present;
  return std::nullopt;
}

QtSingleInstance::Forwarding QtSingleInstance::forward(
    Message message, std::string* problem,
    const std::function<void(std::string_view)>& waiting) const {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_.string()));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return Forwarding::noInstance;
  // Whoever listens as another user is no instance of ours and learns nothing.
  if (!peerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return Forwarding::noInstance;
  }
  const std::optional<pid_t> listener = listenerOf(socket.socketDescriptor());
  if (listener && hasEnded(*listener)) {
    socket.abort();
    FailureReport::shared().note(
        "single instance", "the launcher that listens on " + socketPath_.string() +
                               " (process " + std::to_string(*listener) +
                               ") has ended but cannot let go of it (a thread of it waits on "
                               "storage that does not answer); this start takes its place");
    return Forwarding::noInstance;
  }
  // A request left in its socket would wait unseen until it is continued, if ever.
  if (listener && isStopped(*listener)) {
    socket.abort();
    const std::string pid = std::to_string(*listener);
    const std::string what = "the running launcher (process " + pid +
                             ") is stopped and cannot show its panel; continue it (kill -CONT " +
                             pid + ") or end it, then start Orvanta again";
    FailureReport::shared().note("single instance", what);
    if (problem != nullptr) *problem = what;
    return Forwarding::unreachable;
  }
  const std::string line = std::string(text(message)) + "\n";
  socket.write(line.data(), static_cast<qint64>(line.size()));
  if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return Forwarding::noInstance;
  const Forwarding answered = awaitAnswer(socket, problem, waiting);
  if (answered == Forwarding::delivered) socket.disconnectFromServer();
  return answered;
}

// A request counts as delivered once the launcher answers it: one on its way out closes the
// connection unanswered, and this start then runs the launcher itself.
QtSingleInstance::Forwarding QtSingleInstance::awaitAnswer(
    QLocalSocket& socket, std::string* problem,
    const std::function<void(std::string_view)>& waiting) const {
  StartWait wait(kAnswerPatience, problem, waiting);
  while (true) {
    if (socket.canReadLine()) {
      const QByteArray answer = socket.readLine(kMaxMessageBytes).trimmed();
      return std::string_view(answer.constData(), static_cast<std::size_t>(answer.size())) ==
                     kAnswer
                 ? Forwarding::delivered
                 : Forwarding::noInstance;
    }
    if (socket.state() != QLocalSocket::ConnectedState) return Forwarding::noInstance;
    const bool spent = wait.spent(
        [](long long seconds) {
          return "the running launcher took this start's request but has not answered it for " +
                 std::to_string(seconds) + " s; end it, then start Orvanta again";
        },
        "the running Orvanta has not answered yet; this start waits for it");
    if (spent) {
      socket.abort();
      return Forwarding::unreachable;
    }
    socket.waitForReadyRead(static_cast<int>(kAnswerLookInterval.count()));
  }
}

std::filesystem::path QtSingleInstance::lockPathFor(const std::filesystem::path& socketPath) {
  return socketPath.string() + ".lock";
}

bool QtSingleInstance::claim() {
  if (socketPath_.empty()) return true;  // no folder of ours: no guard, as before any lock
  // A short wait lets the lock look whether its holder has ended but cannot let go of it.
  auto lock = std::make_unique<FileLock>(lockPathFor(socketPath_), FileLock::kRetryInterval);
  if (lock->outcome() == FileLock::Outcome::unavailable) {
    FailureReport::shared().note("single instance", "the lock " +
                                                        lockPathFor(socketPath_).string() +
                                                        " cannot be used: " + lock->problem() +
                                                        "; this start runs its own launcher");
    lockUnusable_ = true;
    return true;
  }
  if (!lock->held()) return false;
  if (lock->tookOverFrom() != 0) {
    FailureReport::shared().note(
        "single instance", "the launcher lock was held by process " +
                               std::to_string(lock->tookOverFrom()) +
                               ", which has ended but cannot let go of it; this start takes "
                               "its place");
  }
  lock_ = std::move(lock);
  return true;
}

QtSingleInstance::Forwarding QtSingleInstance::forwardOrClaim(
    Message message, std::string* problem,
    const std::function<void(std::string_view)>& waiting) {
  StartWait wait(kStartingPatience, problem, waiting);
  while (true) {
    const Forwarding forwarded = forward(message, problem, waiting);
    if (forwarded != Forwarding::noInstance) return forwarded;
    if (claim()) return Forwarding::noInstance;
    // Another start holds the lock and does not listen yet: it is starting.
    const bool spent = wait.spent(
        [this](long long seconds) {
          return "another start of Orvanta holds " + lockPathFor(socketPath_).string() +
                 " but has not taken requests for " + std::to_string(seconds) +
                 " s; end it, then start Orvanta again";
        },
        "another start of Orvanta is still starting; this request goes to it once it is ready");
    if (spent) return Forwarding::unreachable;
    std::this_thread::sleep_for(kClaimRetryInterval);
  }
}

bool QtSingleInstance::listen(std::function<void(Message)> onMessage) {
  onMessage_ = std::move(onMessage);
  const QString path = QString::fromStdString(socketPath_.string());
  // Listening puts the socket in place of any file there. Without the lock (it could not be
  // used) a file there may be a running launcher's socket, and is kept.
  std::error_code unknown;
  if (lockUnusable_ && fs::symlink_status(socketPath_, unknown).type() != fs::file_type::not_found)
    return false;
  if (!server_.listen(path)) {
    // This start holds the launcher's lock, so a socket file there is one left by a launcher
    // that ended.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) return false;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
      if (!peerIsThisUser(connection->socketDescriptor())) {
        connection->abort();
        connection->deleteLater();
        continue;
      }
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
    // The start that sent it ends once it reads this.
    const std::string answer = std::string(kAnswer) + "\n";
    connection->write(answer.data(), static_cast<qint64>(answer.size()));
    connection->flush();
  }
}

void QtSingleInstance::stopListening() {
  if (server_.isListening()) {
    // Closing removes the socket file, while the lock still says this launcher owns it.
    server_.close();
    // The connections taken so far are the server's children; those not answered yet are
    // dropped, and their starts find no launcher.
    for (QLocalSocket* connection : server_.findChildren<QLocalSocket*>()) connection->abort();
  }
  lock_.reset();
}

}  // namespace mivora
