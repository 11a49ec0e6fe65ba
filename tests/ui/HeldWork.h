#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/shell/BackgroundRunner.h"

namespace mivora::uitest {

// A background runner that holds the work handed to it until the test runs it, on a thread of
// its own as the shared pool would. Whatever the work posts to the main thread is taken when
// the main thread next handles its events.
class HeldWork {
 public:
  BackgroundRunner runner() {
    return [this](std::function<void()> work) { works_.push_back(std::move(work)); };
  }
  std::size_t size() const { return works_.size(); }
  // Runs the work handed over `index`-th and waits for it to end.
  void runOnWorker(std::size_t index) { std::thread(std::move(works_.at(index))).join(); }

 private:
  std::vector<std::function<void()>> works_;
};

}  // namespace mivora::uitest
