#pragma once

#include <memory>
#include <mutex>

#include "core/understanding/planning/MivoraPlanModel.h"
#include "platform/LanguageModelService.h"

namespace mivora {

// The route planner over the platform's on-device language model. Every proposal runs in a
// fresh session, the one prewarmed after the previous proposal when there is one, and leaves
// a newly prewarmed session for the next.
class AppleMivoraPlanModel final : public MivoraPlanModel {
 public:
  explicit AppleMivoraPlanModel(std::shared_ptr<LanguageModelService> service);

  // Asks the model at temperature 0 with the query alone as the prompt; a failed request,
  // an answer that does not decode and a cancelled request all give nothing.
  std::optional<PlanProposal> propose(std::string_view query, std::stop_token stop) override;

  void prewarm() override;

 private:
  std::unique_ptr<LanguageModelSession> takeSession();
  std::unique_ptr<LanguageModelSession> newSession();

  const std::shared_ptr<LanguageModelService> service_;
  std::mutex mutex_;
  std::unique_ptr<LanguageModelSession> warmed_;  // guarded by mutex_
};

}  // namespace mivora
