#pragma once

#include <chrono>
#include <memory>

#include "core/understanding/planning/ModelPlanning.h"
#include "platform/LanguageModelService.h"

namespace mivora {

// The planning model on the platform's on-device language model: one structured question per
// proposal (the people of a mail or messages query; six words for a code query's concept), in a
// session of its own, raced against a time bound. Holds no state between calls.
class OnDevicePlanner final : public ModelPlanning {
 public:
  static constexpr std::chrono::milliseconds kDefaultBound{5000};
  static constexpr const char* kPeopleInstructions =
      "You read a search query typed into a launcher. List the people it is about, copying "
      "names exactly as typed. Do not answer the query.";
  static constexpr const char* kVocabularyInstructions =
      "A developer is searching their code for a function about a concept. Suggest vocabulary "
      "that would appear in the names of such functions.";
  static constexpr const char* kVocabularyPromptPrefix = "Concept: ";
  static constexpr int kVocabularySize = 6;

  explicit OnDevicePlanner(std::shared_ptr<LanguageModelService> service,
                           std::chrono::milliseconds bound = kDefaultBound);

  bool isAvailable() const override;
  // Mail and messages ask for people, code for vocabulary; files and any ask nothing. The
  // proposal sets only `people` or `relatedTerms`.
  std::optional<QueryPlan> propose(std::string_view query, QueryPlan::Source source,
                                   std::stop_token stop) override;
  void prewarm() override;

  // The answer schemas.
  static nlohmann::ordered_json peopleSchema();
  static nlohmann::ordered_json vocabularySchema();

 private:
  // The session's answer, or nothing when it fails, the bound passes or `stop` is requested;
  // returns only once the request has ended.
  std::optional<nlohmann::json> raced(LanguageModelSession& session, const GuidedRequest& request,
                                      std::stop_token stop) const;

  std::shared_ptr<LanguageModelService> service_;
  std::chrono::milliseconds bound_;
};

}  // namespace mivora
