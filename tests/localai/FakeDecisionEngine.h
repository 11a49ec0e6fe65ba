#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/localai/DecisionEngine.h"

namespace mivora::localaitest {

// Relevance as a test sets it: prepared scores for the ids asked about, a mode that may turn
// while scoring, a failure on request; records what it was asked.
class FakeDecisionEngine final : public DecisionEngine {
 public:
  DecisionEngineMode mode() const override { return currentMode; }

  RelevanceResult scoreRelevance(std::string_view query,
                                 const std::vector<CandidateFeature>& candidates,
                                 const SearchContext&, std::stop_token) override {
    ++scoreCalls;
    lastQuery = query;
    scoredIds.clear();
    for (const CandidateFeature& feature : candidates) scoredIds.push_back(feature.id);
    if (modeAfterScoring) currentMode = *modeAfterScoring;
    if (fails) return ScoringError::cancelled();
    RelevanceScores answer;
    for (const CandidateFeature& feature : candidates) {
      if (const auto found = scores.find(feature.id); found != scores.end()) {
        answer[feature.id] = found->second;
      }
    }
    return answer;
  }

  bool isModelBacked() override {
    return currentMode == DecisionEngineMode::localAI && modelBacked;
  }

  void warm(const std::vector<CandidateFeature>& candidates, std::size_t chunkSize,
            std::stop_token) override {
    ++warmCalls;
    warmChunkSize = chunkSize;
    warmedIds.clear();
    for (const CandidateFeature& feature : candidates) warmedIds.push_back(feature.id);
  }

  void shutdown() override {}

  DecisionEngineMode currentMode = DecisionEngineMode::localAI;
  std::optional<DecisionEngineMode> modeAfterScoring;
  std::unordered_map<std::string, double> scores;
  bool fails = false;
  bool modelBacked = true;

  int scoreCalls = 0;
  std::string lastQuery;
  std::vector<std::string> scoredIds;
  int warmCalls = 0;
  std::size_t warmChunkSize = 0;
  std::vector<std::string> warmedIds;
};

}  // namespace mivora::localaitest
