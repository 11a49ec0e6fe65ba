#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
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

// The form with a deadline: returns when every job has finished, or when `deadline` has
// passed, whichever comes first. A job still running then is left to end on its own and its
// result is dropped: `onResult` is never called after this returns, so it may hold the
// caller's locals, but the jobs must own everything they read. Returns how many jobs were left
// running. Safe to call from a pool worker, as `fanOutAndWait` is.
template <typename Result>
std::size_t fanOutAndWaitUntil(ThreadPool& pool, std::vector<std::function<Result()>> jobs,
                               std::function<void(Result&&)> onResult,
                               std::chrono::steady_clock::time_point deadline) {
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t remaining = 0;               // guarded by mutex
    std::function<void(Result&&)> onResult;  // guarded by mutex; empty once the wait has ended
  };
  auto state = std::make_shared<State>();
  state->remaining = jobs.size();
  state->onResult = std::move(onResult);
  for (auto& job : jobs) {
    pool.submit([state, job = std::move(job)]() mutable {
      std::optional<Result> result;
      try {
        result.emplace(job());
      } catch (...) {
        FailureReport::shared().note("fan-out", "a job threw");
      }
      job = nullptr;  // what the job owns goes with it, before the waiter hears of its end
      std::lock_guard lock(state->mutex);
      if (result && state->onResult) state->onResult(std::move(*result));
      --state->remaining;
      state->finished.notify_all();
    });
  }
  std::unique_lock lock(state->mutex);
  state->finished.wait_until(lock, deadline, [&state] { return state->remaining == 0; });
  state->onResult = nullptr;
  return state->remaining;
}

}  // namespace mivora
