#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/ProcessWide.h"

namespace mivora {

// Sampling settings of one request; an absent value leaves the platform's default.
struct GenerationOptions {
  std::optional<double> temperature;
  std::optional<int> maximumResponseTokens;
};

// A request for one structured answer (guided generation).
struct GuidedRequest {
  std::string prompt;
  // A JSON Schema object: the answer's fields in order under "properties", each with the
  // guide the model reads in its "description".
  nlohmann::ordered_json schema;
  bool includeSchemaInPrompt = true;
  GenerationOptions options;
};

// A conversation with the on-device model under fixed instructions.
class LanguageModelSession {
 public:
  virtual ~LanguageModelSession() = default;

  // Any thread; returns at once. Lets the platform load what the first request will need.
  virtual void prewarm() = 0;

  // Any thread, one request at a time per session. The answer, a JSON object shaped by the
  // schema, or nothing when the request fails or `stop` is requested; after a stop request it
  // returns promptly.
  virtual std::optional<nlohmann::json> respond(const GuidedRequest& request,
                                                std::stop_token stop) = 0;
};

class LanguageModelService;
template <>
std::shared_ptr<LanguageModelService> platformDefault<LanguageModelService>();

// The platform's on-device language model. Linux has none and reports it unavailable.
class LanguageModelService {
 public:
  virtual ~LanguageModelService() = default;

  // Any thread. Whether the model can answer requests on this machine.
  virtual bool isAvailable() const = 0;

  // Any thread. A new session under the instructions, with no tools. Only meaningful when
  // `isAvailable()`; otherwise every request of the session fails.
  virtual std::unique_ptr<LanguageModelSession> makeSession(std::string_view instructions) = 0;

  // The process-wide service: the Linux one unless a test replaced it.
  static std::shared_ptr<LanguageModelService> shared() { return ProcessWide<LanguageModelService>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the Linux one).
  static void setShared(std::shared_ptr<LanguageModelService> service) {
    ProcessWide<LanguageModelService>::setShared(std::move(service));
  }
};

}  // namespace mivora
