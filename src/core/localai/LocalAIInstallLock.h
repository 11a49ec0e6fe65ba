#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace mivora {

// One local-AI install at a time: the environment installer and the model download each hold
// it for their whole run, so a second run (another window's install flow, a repeated
// "Download") waits until the first has ended instead of rebuilding the same folders beside
// it. The program gives its one lock to every installer (`InstallServices`).
class LocalAIInstallLock {
 public:
  // Held while it lives; released when destroyed.
  class Hold {
   public:
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class LocalAIInstallLock;
    explicit Hold(LocalAIInstallLock* lock) : lock_(lock) {}
    LocalAIInstallLock* lock_;
  };

  // Waits until no other install runs and takes the lock; none when `stop` is requested while
  // waiting (the run ends as cancelled).
  std::optional<Hold> acquire(std::stop_token stop);

  // Whether an install is running now (for display only: it may end at once).
  bool isHeld() const;

 private:
  void release();

  mutable std::mutex mutex_;
  std::condition_variable_any released_;
  bool held_ = false;  // guarded by mutex_
};

}  // namespace mivora
