#pragma once

#include <QLocalServer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileLock.h"

class QLocalSocket;

namespace mivora {

// One running launcher per user and data folder. Which start runs it is decided by a lock
// (`<socket>.lock`, beside the socket) that the launcher takes before it listens and holds
// until it stops taking requests: two starts at one instant cannot both become launchers. The
// launcher listens on a local socket that only its user may connect to and answers each
// request it takes; a later start sends it what the user asked for, waits for that answer and
// exits, waiting for the socket while the launcher is still starting. A launcher on its way out
// stops listening and lets go of the lock before the work it does last, so a start made then
// is answered by none and runs the launcher itself. Only the lock's holder replaces or removes
// a socket file, so none removes another's. Either side drops a connection whose other end
// runs as another user. Main thread.
class QtSingleInstance {
 public:
  enum class Message { present, toggle };

  explicit QtSingleInstance(std::filesystem::path socketPath);
  ~QtSingleInstance();
  QtSingleInstance(const QtSingleInstance&) = delete;
  QtSingleInstance& operator=(const QtSingleInstance&) = delete;

  enum class Forwarding {
    delivered,    // a running instance took the message and said so
    noInstance,   // none answers: this start runs the launcher
    unreachable,  // one runs but cannot take the message now: this start ends
  };
  // Hands the message to a running instance and waits for its answer. One that lets the
  // connection go unanswered (it stopped listening on its way out) counts as none. One that
  // keeps it without answering for `kAnswerPatience` (its main thread does not come round) is
  // unreachable; `waiting` (when given) is told once after `kTellStartingAfter`. An instance
  // that has ended but cannot finish (a thread of it waits on storage that stopped answering)
  // still holds its socket and takes connections without answering them: it counts as none,
  // with one line in the failure log, and `listen` takes its place. One that is stopped
  // (SIGSTOP) is alive but reads nothing until it is continued: unreachable. Each unreachable
  // one is said in one line of the failure log, which `problem` (when given) receives too,
  // for the user.
  Forwarding forward(Message message, std::string* problem = nullptr,
                     const std::function<void(std::string_view)>& waiting = {}) const;
  // Hands the message to the running launcher as `forward` does; when none answers, takes the
  // launcher's lock (`noInstance`: this start is the launcher, and holds the lock until the
  // object goes). While another start holds the lock, it is still starting: the message is
  // handed over as soon as it listens, `waiting` (when given) told once after
  // `kTellStartingAfter`; one that takes longer than `kStartingPatience` is unreachable, with
  // `problem` saying so. A lock that cannot be used (no folder of this user's for it) leaves
  // this start the launcher, with one line in the failure log.
  Forwarding forwardOrClaim(Message message, std::string* problem = nullptr,
                            const std::function<void(std::string_view)>& waiting = {});
  // Listens for later instances, replacing a socket left behind by one that ended (the
  // launcher's lock is held, so no running launcher owns it); false when the socket cannot be
  // made (the program then runs without a single-instance guard), or when this start could not
  // use the lock and a socket is there already (it may be a running launcher's).
  bool listen(std::function<void(Message)> onMessage);
  // Takes no more requests: the socket is closed and removed, requests not yet answered are
  // dropped unanswered (their starts run the launcher themselves), then the lock is let go of.
  // What a launcher does first on its way out. Calling it again does nothing.
  void stopListening();

  // How long a start waits for a launcher that holds the lock but does not listen yet: longer
  // than a start waits for a held store.
  static constexpr std::chrono::milliseconds kStartingPatience{60'000};
  static constexpr std::chrono::milliseconds kTellStartingAfter{2'000};
  // How long a start waits for the running launcher's answer to a request it took.
  static constexpr std::chrono::milliseconds kAnswerPatience{60'000};
  // What the launcher answers to each request it takes.
  static constexpr std::string_view kAnswer = "ok";
  // The lock that makes a start the launcher: the socket's name with ".lock" appended.
  static std::filesystem::path lockPathFor(const std::filesystem::path& socketPath);

  // "$XDG_RUNTIME_DIR/orvanta-<hash>.sock", else the same name in a folder only this user may
  // enter ("$XDG_CACHE_HOME/orvanta", or "<temporary folder>/orvanta-<uid>" when that one is
  // not this user's or too long for a socket; made and checked here, never through a link),
  // the hash taken of the data folder so that instances over different homes never meet.
  // Empty when neither folder is this user's: nothing listens or connects there.
  static std::filesystem::path socketPathFor(const std::filesystem::path& dataFolder);

  static std::string_view text(Message message);
  static std::optional<Message> messageFrom(std::string_view text);

 private:
  void readMessage(QLocalSocket* connection);
  Forwarding awaitAnswer(QLocalSocket& socket, std::string* problem,
                         const std::function<void(std::string_view)>& waiting) const;

  // Takes the launcher's lock; whether this start is the launcher.
  bool claim();

  std::filesystem::path socketPath_;
  std::unique_ptr<FileLock> lock_;  // held by the launcher for its life
  bool lockUnusable_ = false;       // claimed without a lock: no socket there is replaced
  QLocalServer server_;
  std::function<void(Message)> onMessage_;
};

}  // namespace mivora
