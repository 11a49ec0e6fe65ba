#include "core/diagnostics/LiveEvalRun.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/diagnostics/LiveEvalInput.h"
#include "core/diagnostics/LiveEvalPlanText.h"
#include "core/diagnostics/LiveEvalRecords.h"
#include "core/diagnostics/LiveEvalReport.h"
#include "core/model/EnumText.h"
#include "core/runtime/FailureReport.h"

namespace mivora::LiveEval {
namespace {

constexpr std::string_view kNoResultTitle = "—";

using Jobs = std::vector<std::function<void()>>;

std::int64_t wholeMs(Date::duration elapsed) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// One run from input to report; keeps itself alive through the jobs it posts.
class Replay : public std::enable_shared_from_this<Replay> {
 public:
  Replay(Paths paths, Environment environment, std::function<void(int)> finished)
      : paths_(std::move(paths)),
        env_(std::move(environment)),
        finished_(std::move(finished)) {}

  void start() {
    InputFile file = readInput(paths_.input);
    if (!file.inputs) {
      *env_.errors << "cannot read " << paths_.input.string()
                   << (file.problem.empty() ? "" : ": " + file.problem) << '\n';
      finished_(kExitFailure);
      return;
    }
    inputs_ = std::move(*file.inputs);
    runJobs(env_.preparations, 0, [self = shared_from_this()] { self->startLauncher(); });
  }

 private:
  // The per-query wait state.
  struct Watch {
    Date start;
    std::optional<Date> firstResult;
    Date lastChange;
    std::string lastSignature;
  };

  // Runs the jobs one after another off the main thread, then `then` on the main thread.
  void runJobs(const Jobs& jobs, std::size_t index, std::function<void()> then) {
    if (index == jobs.size()) {
      then();
      return;
    }
    env_.runInBackground([self = shared_from_this(), &jobs, index, then = std::move(then)]() {
      try {
        jobs[index]();
      } catch (...) {
        // A warm-up that fails leaves its part cold; the queries still run.
        FailureReport::shared().note("live evaluation", "a preparation or warm-up threw");
      }
      self->env_.mainLoop->post([self, &jobs, index, then = std::move(then)]() mutable {
        self->runJobs(jobs, index + 1, std::move(then));
      });
    });
  }

  void startLauncher() {
    launcher_ = env_.makeLauncher();
    launcher_->onChange([this] { launcherChanged(); });  // the launcher dies with this run
    runJobs(env_.warmUps, 0, [self = shared_from_this()] {
      self->whenSettled(kStartUpTimeLimit, [self] { self->nextQuery(); });
    });
  }

  Date now() const { return env_.clock->now(); }

  // Runs `then` on the main loop once the launcher has settled, or when `limit` has passed.
  void whenSettled(std::chrono::milliseconds limit, std::function<void()> then) {
    const std::uint64_t wait = ++waitNumber_;
    afterWait_ = std::move(then);
    env_.mainLoop->postAfter(limit, [self = shared_from_this(), wait] { self->endWait(wait); });
    if (launcher_->isSettled()) endWaitSoon();
  }

  // Later on the main loop, so that the launcher's own call that settled it has returned.
  void endWaitSoon() {
    env_.mainLoop->post(
        [self = shared_from_this(), wait = waitNumber_] { self->endWait(wait); });
  }

  void endWait(std::uint64_t wait) {
    if (wait != waitNumber_ || !afterWait_) return;
    std::function<void()> then = std::move(afterWait_);
    afterWait_ = nullptr;
    then();
  }

  void launcherChanged() {
    if (measuring_) {
      noteOwnResults();
      noteSignature();
    }
    if (afterWait_ && launcher_->isSettled()) endWaitSoon();
  }

  void nextQuery() {
    if (rows_.size() == inputs_.size()) {
      writeAndFinish();
      return;
    }
    launcher_->setQuery({});
    whenSettled(kQueryTimeLimit, [self = shared_from_this()] { self->typeQuery(); });
  }

  // The query's row is recorded once its search has settled, at the latest at the time limit.
  void typeQuery() {
    watch_ = Watch{.start = now()};
    watch_.lastChange = watch_.start;
    watch_.lastSignature = settleSignature(launcher_->candidates());
    measuring_ = true;
    launcher_->setQuery(inputs_[rows_.size()].q);
    whenSettled(kQueryTimeLimit, [self = shared_from_this()] { self->recordRow(); });
  }

  // The first result is the first non-empty list the query's own search shows: rows an
  // earlier query left on screen do not count, however long they stay.
  void noteOwnResults() {
    if (!watch_.firstResult && launcher_->showsOwnRows() && !launcher_->candidates().empty()) {
      watch_.firstResult = now();
    }
  }

  void noteSignature() {
    std::string signature = settleSignature(launcher_->candidates());
    if (signature == watch_.lastSignature) return;
    watch_.lastSignature = std::move(signature);
    watch_.lastChange = now();
  }

  // The ids of the reported results, then the status line: the settle time is that of the
  // last change of either.
  std::string settleSignature(const std::vector<SearchCandidate>& candidates) const {
    std::string signature;
    const std::size_t count = std::min(candidates.size(), kReportedResults);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) signature += '|';
      signature += candidates[i].id();
    }
    return signature + launcher_->statusMessage();
  }

  void recordRow() {
    measuring_ = false;
    const Input& input = inputs_[rows_.size()];
    Row row;
    row.id = input.id;
    row.query = input.q;
    const std::optional<MivoraPlan> plan = launcher_->currentPlan();
    if (plan) {
      row.route = std::string(toString(plan->route));
      row.plan = describe(*plan);
    }
    if (watch_.firstResult) row.firstResultMs = wholeMs(*watch_.firstResult - watch_.start);
    row.settledMs = wholeMs(watch_.lastChange - watch_.start);
    row.settled = launcher_->isSettled();
    row.status = launcher_->statusMessage();
    row.understood = launcher_->detectedIntentDescription();
    for (const auto& [stage, ms] : launcher_->debugStages()) row.stages[stage] = ms;
    row.results = resultsFor(launcher_->candidates());
    rows_.push_back(std::move(row));
    printProgress(rows_.back());
    nextQuery();
  }

  void printProgress(const Row& row) const {
    const std::string_view firstTitle =
        row.results.empty() ? kNoResultTitle : std::string_view(row.results.front().title);
    *env_.errors << '[' << rows_.size() << '/' << inputs_.size() << "] " << row.query << " → "
                 << firstTitle << '\n'
                 << std::flush;
  }

  void writeAndFinish() {
    if (!writeReport(paths_.output, renderReport(rows_))) {
      *env_.errors << "cannot write " << paths_.output.string() << '\n';
      finished_(kExitFailure);
      return;
    }
    finished_(kExitSuccess);
  }

  Paths paths_;
  Environment env_;
  std::function<void(int)> finished_;
  std::vector<Input> inputs_;
  std::unique_ptr<EvaluatedLauncher> launcher_;
  std::vector<Row> rows_;
  Watch watch_;
  bool measuring_ = false;  // from typing a query until its row is recorded
  std::uint64_t waitNumber_ = 0;     // the wait under way; a wait ends once
  std::function<void()> afterWait_;  // what runs when the wait under way ends
};

}  // namespace

void run(const Paths& paths, Environment environment, std::function<void(int status)> finished) {
  std::make_shared<Replay>(paths, std::move(environment), std::move(finished))->start();
}

}  // namespace mivora::LiveEval
