#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/localai/ModelReadyResult.h"
#include "core/localai/RelevanceScores.h"
#include "core/localai/VizaModelError.h"
#include "core/localai/VizaWorkerError.h"

namespace mivora {

// Why local-model scoring gave no scores: a newer request overtook it or its caller cancelled
// it; the model could not be made ready (the runtime manager's error, unchanged: the
// installer's or the worker's); or the "predict" exchange failed (the worker's error).
class ScoringError {
 public:
  static ScoringError cancelled() { return ScoringError(Cancelled{}); }
  // Only for a result that is not ok.
  static ScoringError notReady(const ModelReadyResult& result) {
    if (const auto* model = result.modelError()) return ScoringError(*model);
    return ScoringError(*result.workerError());
  }
  static ScoringError workerFailed(VizaWorkerError error) { return ScoringError(std::move(error)); }

  bool isCancellation() const { return std::holds_alternative<Cancelled>(reason_); }
  const VizaModelError* modelError() const { return std::get_if<VizaModelError>(&reason_); }
  const VizaWorkerError* workerError() const { return std::get_if<VizaWorkerError>(&reason_); }
  // For logs and the probe.
  std::string description() const {
    if (const auto* model = modelError()) return model->description();
    if (const auto* worker = workerError()) return worker->description;
    return "The local-model request was overtaken or cancelled.";
  }

 private:
  struct Cancelled {};
  using Reason = std::variant<Cancelled, VizaModelError, VizaWorkerError>;
  explicit ScoringError(Reason reason) : reason_(std::move(reason)) {}

  Reason reason_;
};

// Relevance scores, or why there are none.
class RelevanceResult {
 public:
  RelevanceResult(RelevanceScores scores) : outcome_(std::move(scores)) {}  // NOLINT: implicit
  RelevanceResult(ScoringError error) : outcome_(std::move(error)) {}       // NOLINT: implicit

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  const RelevanceScores& value() const& { return std::get<0>(outcome_); }
  RelevanceScores&& value() && { return std::get<0>(std::move(outcome_)); }
  // Only when not ok().
  const ScoringError& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<RelevanceScores, ScoringError> outcome_;
};

}  // namespace mivora
