#include "core/shell/PreviewScheduler.h"

#include "core/capture/ActivityHistory.h"
#include "core/files/FileCandidateProvider.h"
#include "core/files/PreviewService.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/WorkStop.h"

namespace mivora {

// Shared with the jobs in flight, which may outlive the scheduler; touched on the main thread
// only, except `environment`, which is read-only.
struct PreviewScheduler::State {
  PreviewScheduler::Environment environment;
  PreviewScheduler::Callbacks callbacks;
  std::uint64_t currentJob = 0;  // a job publishes only while it is the current one
  // Stops the current job's reading and drawing once a newer one replaces it.
  std::shared_ptr<WorkStop> currentStop;
};

struct PreviewScheduler::Job {
  std::uint64_t number;
  SearchCandidate candidate;
  std::vector<std::string> terms;
  IndexPolicy policy;
  // Any thread: stopped once the job is no longer current, so that its background steps
  // neither start nor go on reading or drawing for nobody.
  std::shared_ptr<WorkStop> stop = std::make_shared<WorkStop>();
};

namespace {

bool isCurrent(std::uint64_t current, std::uint64_t job) { return current == job; }

// A view that could not be recorded leaves the activity as it was; the preview goes on.
void recordViewed(const std::function<void(const SearchCandidate&)>& record,
                  const SearchCandidate& candidate) {
  try {
    record(candidate);
  } catch (...) {
    FailureReport::shared().note("preview scheduler", "recording a viewed file threw");
  }
}

}  // namespace

PreviewScheduler::Environment PreviewScheduler::live(MainLoop& mainLoop,
                                                    const ShellServices& services) {
  Environment environment;
  environment.mainLoop = &mainLoop;
  environment.runInBackground = sharedPoolRunner();
  environment.extractedText = [files = services.files](const std::string& path) {
    return files().extractedText(path);
  };
  environment.buildContent = [preview = services.preview](
                                const SearchCandidate& candidate,
                                const std::vector<std::string>& terms, const IndexPolicy& policy,
                                const std::optional<std::string>& extracted) {
    return PreviewService::content(preview, candidate, terms, policy, extracted);
  };
  environment.thumbnail = [preview = services.preview](const Url& file, double side) {
    return PreviewService::thumbnail(preview, file, side);
  };
  environment.policy = [settings = services.settings] {
    return IndexPolicy::fromSettings(*settings);
  };
  environment.recordsActivity = [settings = services.settings] {
    return settings->activityContextEnabled();
  };
  environment.recordViewed = [history = services.activityHistory, clock = services.clock,
                              settings = services.settings](const SearchCandidate& candidate) {
    history()->record(candidate, MivoraActivity::Kind::viewed, std::nullopt,
                      IndexPolicy::fromSettings(*settings), clock->now());
  };
  return environment;
}

PreviewScheduler::PreviewScheduler(Environment environment, Callbacks callbacks)
    : state_(std::make_shared<State>(State{std::move(environment), std::move(callbacks)})) {}

PreviewScheduler::~PreviewScheduler() { cancel(); }

void PreviewScheduler::cancel() {
  ++state_->currentJob;
  if (state_->currentStop) state_->currentStop->stop();
}

void PreviewScheduler::schedule(bool previewVisible,
                                const std::optional<SearchCandidate>& selected,
                                const std::vector<std::string>& terms) {
  if (!previewVisible) return;
  cancel();
  if (!selected) {
    if (state_->callbacks.setContent) state_->callbacks.setContent(std::nullopt);
    if (state_->callbacks.setThumbnail) state_->callbacks.setThumbnail(std::nullopt);
    return;
  }
  auto job = std::make_shared<Job>(
      Job{state_->currentJob, *selected, terms, state_->environment.policy()});
  state_->currentStop = job->stop;
  std::shared_ptr<State> state = state_;
  state->environment.mainLoop->postAfter(kQuietPeriod, [state, job] {
    if (!isCurrent(state->currentJob, job->number)) return;
    state->environment.runInBackground([state, job] {
      if (job->stop->stopped()) return;
      const WorkStop::Scope scope(job->stop);
      std::optional<std::string> extracted;
      if (const auto& path = job->candidate.path(); path && path->isFileUrl()) {
        extracted = state->environment.extractedText(path->filePath());
      }
      PreviewContent content =
          state->environment.buildContent(job->candidate, job->terms, job->policy, extracted);
      state->environment.mainLoop->post([state, job, content = std::move(content)]() mutable {
        publishContent(state, job, std::move(content));
      });
    });
  });
}

void PreviewScheduler::publishContent(const std::shared_ptr<State>& state,
                                      const std::shared_ptr<Job>& job, PreviewContent content) {
  if (!isCurrent(state->currentJob, job->number)) return;
  bool hidden = content.contentsHidden;
  if (state->callbacks.setContent) state->callbacks.setContent(std::move(content));
  // The old thumbnail never stays beside new content.
  if (state->callbacks.setThumbnail) state->callbacks.setThumbnail(std::nullopt);
  if (job->candidate.type() != SearchCandidateType::file) return;
  bool record = state->environment.recordsActivity && state->environment.recordsActivity() &&
                state->environment.recordViewed;
  if (hidden || !job->candidate.path()) {
    if (record) {
      state->environment.runInBackground([state, job] {
        recordViewed(state->environment.recordViewed, job->candidate);
      });
    }
    return;
  }
  makeThumbnail(state, job, record);
}

void PreviewScheduler::makeThumbnail(const std::shared_ptr<State>& state,
                                     const std::shared_ptr<Job>& job, bool record) {
  state->environment.runInBackground([state, job, record] {
    if (record) recordViewed(state->environment.recordViewed, job->candidate);
    // A thumbnail nobody waits for any more is not made.
    if (job->stop->stopped()) return;
    const WorkStop::Scope scope(job->stop);
    std::optional<ThumbnailImage> image =
        state->environment.thumbnail(*job->candidate.path(), kThumbnailSidePoints);
    state->environment.mainLoop->post([state, job, image = std::move(image)]() mutable {
      if (!isCurrent(state->currentJob, job->number)) return;
      if (state->callbacks.setThumbnail) state->callbacks.setThumbnail(std::move(image));
    });
  });
}

}  // namespace mivora
