#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace mivora::localaitest {

// What a served path does wrong.
struct Fault {
  // Answered with this status (and a short text body) instead of the file.
  std::optional<int> status;
  // Sent in place of the file's body (its length announced).
  std::optional<std::string> wrongBody;
  // Only this many bytes are sent of a longer announced body; then the connection closes.
  std::optional<std::size_t> truncateAfter;
  // After this many bytes nothing more is sent until the server stops.
  std::optional<std::size_t> stallAfter;
  // Sent in pieces of 64 KiB, each handed over on its own.
  bool drip = false;
};

// An HTTP server on 127.0.0.1 (a free port) that serves bodies by path, each with an optional
// fault, and logs every path asked for. Stops (waking stalled answers) when destroyed.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Serves `body` at `path` (starting with "/").
  void serve(const std::string& path, std::string body, Fault fault = {});

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;

  // The paths asked for so far, in order.
  std::vector<std::string> requests() const;

 private:
  struct Entry {
    std::string body;
    Fault fault;
  };
  void answer(const std::string& path, void* response);
  void sendSlowly(std::shared_ptr<const Entry> entry, void* response);
  bool waitUntilStopped();

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;                                   // guarded by mutex_
  std::map<std::string, std::shared_ptr<const Entry>> entries_;  // guarded by mutex_
  std::vector<std::string> requests_;                       // guarded by mutex_
};

}  // namespace mivora::localaitest
