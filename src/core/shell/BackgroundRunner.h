#pragma once

#include <functional>

#include "core/runtime/ThreadPool.h"

namespace mivora {

// Runs a piece of blocking work away from the main thread. The launcher's helpers take one so
// that tests can run the work inline and keep every step on the manual main loop.
using BackgroundRunner = std::function<void(std::function<void()>)>;

// The program's runner: the shared thread pool.
inline BackgroundRunner sharedPoolRunner() {
  return [](std::function<void()> work) { ThreadPool::shared().submit(std::move(work)); };
}

// Tests: runs the work at once on the calling thread.
inline BackgroundRunner inlineRunner() {
  return [](std::function<void()> work) { work(); };
}

}  // namespace mivora
