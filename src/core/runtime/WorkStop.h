#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace mivora {

// Tells a piece of background work that nobody wants its result any more (the preview row was
// left, the window closed, a newer preview asked for), and ends what it waits on meanwhile.
// Whoever asked for the work keeps the stop and calls `stop()`; the work looks at `stopped()`
// before each costly step, and a step that waits on another process registers how to end that
// wait (`Ending`). The work's thread names its stop for the calls below it (`Scope`), so the
// services it goes through need no parameter for it. Any thread.
class WorkStop {
 public:
  // Stops the work: later `stopped()` answers true, and the wait registered now is ended.
  void stop();
  bool stopped() const;

  // While it lives, `end` is what `stop()` calls to end the wait under way. `registered()` is
  // false when the work was stopped before it registered (then `end` is never called, and the
  // wait should not start). `end` is never called once the ending is gone.
  class Ending {
   public:
    Ending(const std::shared_ptr<WorkStop>& stop, std::function<void()> end);
    ~Ending();
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
    bool registered() const { return registered_; }

   private:
    std::shared_ptr<WorkStop> stop_;
    bool registered_ = false;
  };

  // While it lives, `current()` on this thread is `stop`; the one before comes back after it.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<WorkStop> stop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<WorkStop> previous_;
  };

  // The stop of the work this thread does now; nothing outside a `Scope`.
  static std::shared_ptr<WorkStop> current();

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;           // guarded by mutex_
  std::function<void()> ending_;   // guarded by mutex_
};

}  // namespace mivora
