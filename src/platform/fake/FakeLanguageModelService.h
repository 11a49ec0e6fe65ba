#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/LanguageModelService.h"

namespace mivora {

// A scripted language model for tests. Every request is answered by the responder (no
// answer until one is set); sessions are numbered from 1 in order of creation, and the fake
// records which session was prewarmed or asked, and with which instructions sessions began.
// Sessions keep the service alive, so it must be held by a shared_ptr.
class FakeLanguageModelService final
    : public LanguageModelService,
      public std::enable_shared_from_this<FakeLanguageModelService> {
 public:
  using Responder =
      std::function<std::optional<nlohmann::json>(const GuidedRequest&, std::stop_token)>;

  struct Request {
    int session = 0;
    GuidedRequest request;
  };

  explicit FakeLanguageModelService(bool available = true) : available_(available) {}

  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  // Every request gets this answer.
  void answerWith(nlohmann::json answer) {
    setResponder([answer = std::move(answer)](const GuidedRequest&, std::stop_token) {
      return std::optional<nlohmann::json>(answer);
    });
  }

  int sessionsMade() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(instructions_.size());
  }
  std::vector<std::string> instructions() const {
    std::lock_guard lock(mutex_);
    return instructions_;
  }
  std::vector<int> prewarmedSessions() const {
    std::lock_guard lock(mutex_);
    return prewarmed_;
  }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  bool isAvailable() const override { return available_; }

  std::unique_ptr<LanguageModelSession> makeSession(std::string_view instructions) override {
    std::lock_guard lock(mutex_);
    instructions_.emplace_back(instructions);
    return std::make_unique<Session>(shared_from_this(), static_cast<int>(instructions_.size()));
  }

 private:
  class Session final : public LanguageModelSession {
   public:
    Session(std::shared_ptr<FakeLanguageModelService> service, int number)
        : service_(std::move(service)), number_(number) {}

    void prewarm() override {
      std::lock_guard lock(service_->mutex_);
      service_->prewarmed_.push_back(number_);
    }

    std::optional<nlohmann::json> respond(const GuidedRequest& request,
                                          std::stop_token stop) override {
      Responder responder;
      {
        std::lock_guard lock(service_->mutex_);
        service_->requests_.push_back({number_, request});
        responder = service_->responder_;
      }
      if (!responder) return std::nullopt;
      return responder(request, std::move(stop));
    }

   private:
    std::shared_ptr<FakeLanguageModelService> service_;
    int number_;
  };

  const bool available_;
  mutable std::mutex mutex_;
  Responder responder_;                    // guarded by mutex_
  std::vector<std::string> instructions_;  // guarded by mutex_; one per session made
  std::vector<int> prewarmed_;             // guarded by mutex_
  std::vector<Request> requests_;          // guarded by mutex_
};

}  // namespace mivora
