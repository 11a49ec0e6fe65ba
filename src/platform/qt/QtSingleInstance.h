#pragma once

#include <QLocalServer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// One running launcher per user and data folder. The first instance listens on a local socket
// that only its user may connect to; a later start sends it what the user asked for and exits.
// Either side drops a connection whose other end runs as another user.
// Main thread.
class QtSingleInstance {
 public:
  enum class Message { present, toggle };

  explicit QtSingleInstance(std::filesystem::path socketPath);
  ~QtSingleInstance();
  QtSingleInstance(const QtSingleInstance&) = delete;
  QtSingleInstance& operator=(const QtSingleInstance&) = delete;

  enum class Forwarding {
    delivered,    // a running instance has the message
    noInstance,   // none answers: this start runs the launcher
    unreachable,  // one runs but cannot take the message now: this start ends
  };
  // Hands the message to a running instance. An instance that has ended but cannot finish (a
  // thread of it waits on storage that stopped answering) still holds its socket and takes
  // connections without answering them: it counts as none, with one line in the failure log,
  // and `listen` takes its place. One that is stopped (SIGSTOP) is alive but reads nothing
  // until it is continued: unreachable, with one line in the failure log, which `problem`
  // (when given) receives too, for the user.
  Forwarding forward(Message message, std::string* problem = nullptr) const;
  // Listens for later instances, replacing a socket left behind by one that ended; false when
  // the socket cannot be made (the program then runs without a single-instance guard).
  bool listen(std::function<void(Message)> onMessage);

  // "$XDG_RUNTIME_DIR/orvanta-<hash>.sock", else the same name in a folder only this user may
  // enter ("$XDG_CACHE_HOME/orvanta", or "<temporary folder>/orvanta-<uid>" when that one is
  // not this user's or too long for a socket; made and checked here, never through a link),
  // the hash taken of the data folder so that instances over different homes never meet.
  // Empty when neither folder is this user's: nothing listens or connects there.
  static std::filesystem::path socketPathFor(const std::filesystem::path& dataFolder);

  static std::string_view text(Message message);
  static std::optional<Message> messageFrom(std::string_view text);

 private:
  void readMessage(class QLocalSocket* connection);

  std::filesystem::path socketPath_;
  QLocalServer server_;
  std::function<void(Message)> onMessage_;
};

}  // namespace mivora
