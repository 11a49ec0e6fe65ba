#include "core/localai/RelevanceQuestions.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/Text.h"

namespace mivora::relevance_questions {

namespace {

constexpr std::string_view kQuestionType = "noul";
constexpr std::string_view kMatchCriterion = "This candidate matches the user's intent.";
constexpr std::string_view kMismatchCriterion = "This candidate does not match.";

std::string answerKey(std::size_t position) { return "c" + std::to_string(position); }

// Every text inside the value, repaired to valid UTF-8 (keys included).
nlohmann::json withValidText(const nlohmann::json& value) {
  if (value.is_string()) return text::repairedUtf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    nlohmann::json repaired = nlohmann::json::array();
    for (const auto& element : value) repaired.push_back(withValidText(element));
    return repaired;
  }
  if (value.is_object()) {
    nlohmann::json repaired = nlohmann::json::object();
    for (const auto& [key, element] : value.items()) {
      repaired[text::repairedUtf8(key)] = withValidText(element);
    }
    return repaired;
  }
  return value;
}

}  // namespace

std::string instructions(std::size_t position, std::string_view name, std::string_view query) {
  std::string text = "Is `candidates[";
  text += std::to_string(position);
  text += "]` (";
  text += name;
  text += ") what the user intends to open or find when typing `";
  text += query;
  text += "`?";
  return text::repairedUtf8(text);
}

nlohmann::json state(std::string_view query, std::span<const CandidateFeature> batch) {
  nlohmann::json candidates = nlohmann::json::array();
  for (const auto& candidate : batch) candidates.push_back(withValidText(candidate.toDictionary()));
  return {{"query", text::repairedUtf8(query)}, {"candidates", std::move(candidates)}};
}

nlohmann::json questions(std::string_view query, std::span<const CandidateFeature> batch) {
  nlohmann::json questions = nlohmann::json::object();
  for (std::size_t position = 0; position < batch.size(); ++position) {
    questions[answerKey(position)] = {
        {"type", kQuestionType},
        {"instructions", instructions(position, batch[position].name, query)},
        {"criteria", {{"true", kMatchCriterion}, {"false", kMismatchCriterion}}},
    };
  }
  return questions;
}

RelevanceScores scores(const nlohmann::json& answers, std::span<const CandidateFeature> batch) {
  RelevanceScores scores;
  if (!answers.is_object()) return scores;
  for (std::size_t position = 0; position < batch.size(); ++position) {
    const auto answer = answers.find(answerKey(position));
    if (answer == answers.end() || !answer->is_object()) continue;
    const auto score = answer->find(kQuestionType);
    if (score == answer->end() || !score->is_number()) continue;
    const double value = score->get<double>();
    if (std::isnan(value)) continue;  // parsed JSON never holds one; a hand-made answer might
    scores[batch[position].id] = std::clamp(value, 0.0, 1.0);
  }
  return scores;
}

}  // namespace mivora::relevance_questions
