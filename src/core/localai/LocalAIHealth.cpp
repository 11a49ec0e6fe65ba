#include "core/localai/LocalAIHealth.h"

#include <array>
#include <utility>

#include "core/runtime/MainLoop.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using State = LocalAIStatus::State;

struct LoadErrorSentence {
  std::array<std::string_view, 2> keywords;  // either one; an empty one matches nothing
  std::string_view sentence;
};

// Tested in order on the lower-cased load error; the first match decides, so a text naming
// both the GPU and memory gets the graphics sentence.
constexpr std::array<LoadErrorSentence, 5> kLoadErrorSentences = {{
    {{"no module named", ""}, LocalAIHealth::kComponentMissing},
    {{"metal", "gpu"}, LocalAIHealth::kGraphicsFailed},
    {{"memory", ""}, LocalAIHealth::kNotEnoughMemory},
    {{"safetensors", "config.json"}, LocalAIHealth::kFilesDamaged},
    {{"repo id", ""}, LocalAIHealth::kFilesDamaged},
}};

}  // namespace

LocalAIHealth::LocalAIHealth(MainLoop& mainLoop, BackgroundRunner background, Checks checks)
    : mainLoop_(mainLoop), background_(std::move(background)), checks_(std::move(checks)) {}

std::shared_ptr<LocalAIHealth> LocalAIHealth::make(MainLoop& mainLoop, BackgroundRunner background,
                                                   Checks checks) {
  return std::shared_ptr<LocalAIHealth>(
      new LocalAIHealth(mainLoop, std::move(background), std::move(checks)));
}

void LocalAIHealth::setStatus(LocalAIStatus status) {
  if (status == status_) return;
  status_ = std::move(status);
  const auto observers = observers_;  // an observer may stop observing while told
  for (const auto& [id, changed] : observers) changed(status_);
}

std::optional<LocalAIStatus> LocalAIHealth::settledWithoutCheck() const {
  if (!checks_.isEnabled()) return LocalAIStatus::of(State::off);
  if (!checks_.isSupported()) return LocalAIStatus::of(State::unsupported);
  if (!checks_.isInstalled()) return LocalAIStatus::of(State::notInstalled);
  return std::nullopt;
}

void LocalAIHealth::refresh() {
  const std::uint64_t generation = ++generation_;
  if (auto settled = settledWithoutCheck()) {
    setStatus(std::move(*settled));
    return;
  }
  setStatus(LocalAIStatus::of(State::checking));
  std::weak_ptr<LocalAIHealth> weak = weak_from_this();
  background_([weak, generation, loadAndVerify = checks_.loadAndVerify, &mainLoop = mainLoop_] {
    LocalAIStatus result = loadAndVerify();
    mainLoop.post([weak, generation, result = std::move(result)]() mutable {
      const auto health = weak.lock();
      if (health && health->generation_ == generation) health->setStatus(std::move(result));
    });
  });
}

void LocalAIHealth::reportFailure(std::string message) {
  if (status_.state == State::working) setStatus(LocalAIStatus::notWorking(std::move(message)));
}

LocalAIHealth::ObserverId LocalAIHealth::observe(std::function<void(const LocalAIStatus&)> changed) {
  const ObserverId id = nextObserver_++;
  observers_.emplace(id, std::move(changed));
  return id;
}

void LocalAIHealth::stopObserving(ObserverId id) { observers_.erase(id); }

std::string LocalAIHealth::describeFailure(bool modelNotInstalled, std::string_view description) {
  if (modelNotInstalled) return std::string(kFilesMissing);
  if (text::lowercased(description).find("runtime is not installed") != std::string::npos) {
    return std::string(kRuntimeMissing);
  }
  return describe(description);
}

std::string LocalAIHealth::describe(std::optional<std::string_view> loadError) {
  if (!loadError || loadError->empty()) return std::string(kDidNotStart);
  const std::string lowered = text::lowercased(*loadError);
  for (const auto& [keywords, sentence] : kLoadErrorSentences) {
    for (std::string_view keyword : keywords) {
      if (!keyword.empty() && lowered.find(keyword) != std::string::npos) {
        return std::string(sentence);
      }
    }
  }
  return std::string(kDidNotStart);
}

}  // namespace mivora
