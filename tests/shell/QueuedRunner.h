#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "core/shell/BackgroundRunner.h"

namespace mivora::shelltest {

// Background work that waits until the test runs it, so a test can act while work is in flight.
class QueuedRunner {
 public:
  QueuedRunner() = default;
  QueuedRunner(const QueuedRunner&) = delete;
  QueuedRunner& operator=(const QueuedRunner&) = delete;

  // Queued jobs often hold the runner themselves (to queue follow-up work), so the runner holds
  // the queue weakly: a strong hold would form a cycle that keeps unrun jobs alive for ever.
  // Work handed over once this queue is gone is dropped, as it could never run.
  BackgroundRunner runner() {
    return [weakJobs = std::weak_ptr(jobs_)](std::function<void()> work) {
      if (auto jobs = weakJobs.lock()) jobs->push_back(std::move(work));
    };
  }
  // Runs the queued jobs, including those they queue. Returns how many ran.
  int runAll() {
    int ran = 0;
    while (!jobs_->empty()) {
      auto job = std::move(jobs_->front());
      jobs_->pop_front();
      job();
      ++ran;
    }
    return ran;
  }
  bool empty() const { return jobs_->empty(); }

 private:
  std::shared_ptr<std::deque<std::function<void()>>> jobs_ =
      std::make_shared<std::deque<std::function<void()>>>();
};

}  // namespace mivora::shelltest
