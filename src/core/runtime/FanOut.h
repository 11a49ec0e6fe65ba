#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {

// Runs every job on the pool at once and hands each job's result to `onResult` in the order
// the jobs finish. `onResult` calls never overlap, so the caller's merge state needs no lock.
// `onDone` runs once, after the last `onResult`, on the thread of the last job to finish (or
// at once when there are no jobs). A job that throws contributes no result. Nothing here
// waits: no worker is held while the children run.
template <typename Result>
void fanOut(ThreadPool& pool, std::vector<std::function<Result()>> jobs,
            std::function<void(Result&&)> onResult, std::function<void()> onDone) {
  if (jobs.empty()) {
    onDone();
    return;
  }
  struct State {
    std::mutex mutex;
    std::size_t remaining;
    std::function<void(Result&&)> onResult;  // called under mutex
    std::function<void()> onDone;
  };
  auto state = std::make_shared<State>();
  state->remaining = jobs.size();
  state->onResult = std::move(onResult);
  state->onDone = std::move(onDone);

  for (auto& job : jobs) {
    pool.submit([state, job = std::move(job)] {
      std::optional<Result> result;
      try {
        result.emplace(job());
      } catch (...) {
        FailureReport::shared().note("fan-out", "a job threw");
      }
      bool last = false;
      {
        std::lock_guard lock(state->mutex);
        if (result) state->onResult(std::move(*result));
        last = --state->remaining == 0;
      }
      if (last) state->onDone();
    });
  }
}

// The blocking form: returns when every job has finished and its result has been handed to
// `onResult`. Safe to call from a pool worker, because the pool starts a new worker for
// every job that finds none idle.
template <typename Result>
void fanOutAndWait(ThreadPool& pool, std::vector<std::function<Result()>> jobs,
                   std::function<void(Result&&)> onResult) {
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  fanOut<Result>(pool, std::move(jobs), std::move(onResult), [finished] { finished->set_value(); });
  done.wait();
}

}  // namespace mivora
