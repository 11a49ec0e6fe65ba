#include "core/understanding/planning/MivoraPlanModel.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {
namespace {

// Shared with the asking task, which may still be unlocking after the caller woke up.
struct Race {
  std::mutex mutex;
  std::condition_variable ended;
  bool answered = false;                 // guarded by mutex
  std::optional<PlanProposal> proposal;  // guarded by mutex
  std::stop_source stop;
};

std::chrono::steady_clock::duration boundedWait(std::chrono::duration<double> timeout) {
  if (!(timeout.count() > 0)) return std::chrono::steady_clock::duration::zero();
  if (timeout >= MivoraPlanModel::kLongestTimeout) return MivoraPlanModel::kLongestTimeout;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
}

}  // namespace

std::optional<PlanProposal> MivoraPlanModel::proposeWithin(std::string_view query,
                                                           std::chrono::duration<double> timeout) {
  auto race = std::make_shared<Race>();
  ThreadPool::shared().submit([this, race, query = std::string(query)] {
    std::optional<PlanProposal> proposal;
    try {
      proposal = propose(query, race->stop.get_token());
    } catch (...) {
      // A failed proposal is no proposal.
      FailureReport::shared().note("plan model", "a proposal threw");
    }
    std::lock_guard lock(race->mutex);
    race->proposal = std::move(proposal);
    race->answered = true;
    race->ended.notify_all();
  });

  std::unique_lock lock(race->mutex);
  if (race->ended.wait_for(lock, boundedWait(timeout), [&] { return race->answered; })) {
    return std::move(race->proposal);
  }
  race->stop.request_stop();
  race->ended.wait(lock, [&] { return race->answered; });
  return std::nullopt;
}

}  // namespace mivora
