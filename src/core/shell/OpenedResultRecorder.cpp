#include "core/shell/OpenedResultRecorder.h"

#include "core/capture/ActivityHistory.h"
#include "core/model/IndexPolicy.h"
#include "core/model/UserSettings.h"

namespace mivora {
namespace {

class HistoryRecorder final : public OpenedResultRecorder {
 public:
  HistoryRecorder(std::shared_ptr<ActivityHistory> history, std::shared_ptr<UserSettings> settings)
      : history_(std::move(history)), settings_(std::move(settings)) {}

  void recordOpened(const SearchCandidate& candidate, Date now) override {
    history_->record(candidate, MivoraActivity::Kind::opened, std::nullopt,
                     IndexPolicy::fromSettings(*settings_), now);
  }

 private:
  const std::shared_ptr<ActivityHistory> history_;
  const std::shared_ptr<UserSettings> settings_;
};

}  // namespace

std::shared_ptr<OpenedResultRecorder> OpenedResultRecorder::into(
    std::shared_ptr<ActivityHistory> history, std::shared_ptr<UserSettings> settings) {
  return std::make_shared<HistoryRecorder>(std::move(history), std::move(settings));
}

}  // namespace mivora
