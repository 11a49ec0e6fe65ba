#pragma once

#include "platform/LanguageModelService.h"

namespace mivora {

// Linux offers no on-device language model, so model routing never starts and query
// understanding keeps its rule plans.
class UnavailableLanguageModelService final : public LanguageModelService {
 public:
  bool isAvailable() const override { return false; }

  std::unique_ptr<LanguageModelSession> makeSession(std::string_view) override {
    return std::make_unique<Session>();
  }

 private:
  class Session final : public LanguageModelSession {
   public:
    void prewarm() override {}
    std::optional<nlohmann::json> respond(const GuidedRequest&, std::stop_token) override {
      return std::nullopt;
    }
  };
};

}  // namespace mivora
