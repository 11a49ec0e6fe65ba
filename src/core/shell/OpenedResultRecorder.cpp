#include "core/shell/OpenedResultRecorder.h"

#include "core/capture/ActivityHistory.h"

namespace mivora {
namespace {

class HistoryRecorder final : public OpenedResultRecorder {
 public:
  explicit HistoryRecorder(std::shared_ptr<ActivityHistory> history)
      : history_(std::move(history)) {}

  void recordOpened(const SearchCandidate& candidate, Date now) override {
    history_->record(candidate, MivoraActivity::Kind::opened, std::nullopt, now);
  }

 private:
  const std::shared_ptr<ActivityHistory> history_;
};

}  // namespace

std::shared_ptr<OpenedResultRecorder> OpenedResultRecorder::into(
    std::shared_ptr<ActivityHistory> history) {
  return std::make_shared<HistoryRecorder>(std::move(history));
}

}  // namespace mivora
