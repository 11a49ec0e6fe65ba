#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace mivora {

// The helper processes (orvanta-storage-look) looking at storage for the storage judge: each
// started from a thread of its own, which waits for its end. A process whose thread is stuck
// in the kernel cannot end; one waiting for a child can. The helpers end with the program
// (their death signal), or with the judge (`endAll`). Any thread.
class StorageLooks {
 public:
  // How a look ended.
  enum class Seen { answered, failed, noHelper };

  // Looks at `path` through the helper and waits for its end.
  Seen look(const std::string& path);
  // Ends the helpers still looking; no other is started.
  void endAll();

 private:
  std::optional<pid_t> start(const std::string& program, const std::string& path);

  std::mutex mutex_;
  std::set<pid_t> running_;  // guarded by mutex_; not reaped yet
  bool closed_ = false;      // guarded by mutex_
};

}  // namespace mivora
