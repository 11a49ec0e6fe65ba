#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/understanding/planning/MivoraPlanModel.h"

namespace mivora {
namespace {

const PlanProposal kProposal{MivoraPlan::Route::files, "invoices", "", "", "", ""};

// Answers at once, or, when told to hold, only gives up once its stop is requested.
class ScriptedPlanModel final : public MivoraPlanModel {
 public:
  ScriptedPlanModel(std::optional<PlanProposal> answer, bool holds)
      : answer_(std::move(answer)), holds_(holds) {}

  std::optional<PlanProposal> propose(std::string_view query, std::stop_token stop) override {
    {
      std::lock_guard lock(mutex_);
      lastQuery_ = std::string(query);
    }
    std::optional<PlanProposal> answer = answer_;
    if (holds_) {
      std::mutex waitMutex;
      std::condition_variable_any never;
      std::unique_lock lock(waitMutex);
      never.wait(lock, stop, [] { return false; });
      sawStop_ = stop.stop_requested();
      answer.reset();
    }
    ++finishedCalls_;
    return answer;
  }
  void prewarm() override {}

  std::string lastQuery() const {
    std::lock_guard lock(mutex_);
    return lastQuery_;
  }
  bool sawStop() const { return sawStop_; }
  int finishedCalls() const { return finishedCalls_; }

 private:
  const std::optional<PlanProposal> answer_;
  const bool holds_;
  mutable std::mutex mutex_;
  std::string lastQuery_;  // guarded by mutex_
  std::atomic<bool> sawStop_ = false;
  std::atomic<int> finishedCalls_ = 0;
};

constexpr auto kGenerousLimit = std::chrono::hours(1);
constexpr auto kTinyLimit = std::chrono::milliseconds(1);

TEST(MivoraPlanModelRace, answerBeforeTheLimitIsTakenWithoutWaitingForTheLimit) {
  ScriptedPlanModel model(kProposal, /*holds=*/false);
  EXPECT_EQ(model.proposeWithin("invoices from may", kGenerousLimit), kProposal);
  EXPECT_EQ(model.lastQuery(), "invoices from may");
}

TEST(MivoraPlanModelRace, modelWithoutAProposalGivesNone) {
  ScriptedPlanModel model(std::nullopt, /*holds=*/false);
  EXPECT_EQ(model.proposeWithin("anything", kGenerousLimit), std::nullopt);
}

TEST(MivoraPlanModelRace, slowModelIsCancelledAndHasFinishedWhenTheCallReturns) {
  ScriptedPlanModel model(kProposal, /*holds=*/true);
  EXPECT_EQ(model.proposeWithin("invoices", kTinyLimit), std::nullopt);
  EXPECT_TRUE(model.sawStop());
  EXPECT_EQ(model.finishedCalls(), 1);
}

TEST(MivoraPlanModelRace, limitThatIsNotAPositiveNumberCancelsAtOnce) {
  for (const double seconds : {-1.0, std::nan("")}) {
    ScriptedPlanModel model(kProposal, /*holds=*/true);
    EXPECT_EQ(model.proposeWithin("invoices", std::chrono::duration<double>(seconds)),
              std::nullopt);
    EXPECT_EQ(model.finishedCalls(), 1);
  }
}

}  // namespace
}  // namespace mivora
