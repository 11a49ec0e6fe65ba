#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/localai/VizaModelError.h"
#include "core/localai/VizaWorkerError.h"

namespace mivora {

// How making the model ready ended: ready, or the first failure as its source gave it, the
// installer's (files missing) or the worker's (no runtime, a start or exchange that failed).
class ModelReadyResult {
 public:
  ModelReadyResult() = default;
  ModelReadyResult(VizaModelError error) : outcome_(std::move(error)) {}   // NOLINT: implicit
  ModelReadyResult(VizaWorkerError error) : outcome_(std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return std::holds_alternative<std::monostate>(outcome_); }
  explicit operator bool() const { return ok(); }
  // The installer's error, when it was that.
  const VizaModelError* modelError() const { return std::get_if<VizaModelError>(&outcome_); }
  // The worker's error, when it was that.
  const VizaWorkerError* workerError() const { return std::get_if<VizaWorkerError>(&outcome_); }
  // The failure for logs and the probe; "" when ready.
  std::string description() const {
    if (const auto* model = modelError()) return model->description();
    if (const auto* worker = workerError()) return worker->description;
    return {};
  }

 private:
  std::variant<std::monostate, VizaModelError, VizaWorkerError> outcome_;
};

}  // namespace mivora
