#include "core/localai/VizaWorkerError.h"

#include <system_error>

namespace mivora {

std::string_view describe(VizaWorkerErrorCode code) {
  switch (code) {
    case VizaWorkerErrorCode::pipesUnavailable:
      return "Worker pipes unavailable";
    case VizaWorkerErrorCode::emptyResponse:
      return "Empty response from worker";
    case VizaWorkerErrorCode::malformedJson:
      return "Malformed JSON from worker";
    case VizaWorkerErrorCode::runtimeNotInstalled:
      return "Local AI runtime is not installed";
  }
  return {};
}

VizaWorkerError VizaWorkerError::worker(VizaWorkerErrorCode code) {
  return {.domain = std::string(kDomain),
          .code = static_cast<int>(code),
          .description = std::string(describe(code))};
}

VizaWorkerError VizaWorkerError::launchFailed(int errorNumber) {
  return {.domain = std::string(kPosixDomain),
          .code = errorNumber,
          .description = std::generic_category().message(errorNumber)};
}

VizaWorkerError VizaWorkerError::json(int id, std::string message) {
  return {.domain = std::string(kJsonDomain), .code = id, .description = std::move(message)};
}

VizaWorkerError VizaWorkerError::modelNotReloaded(bool gaveUp) {
  return {.domain = std::string(kRuntimeDomain),
          .code = gaveUp ? 2 : 1,
          .description = gaveUp ? "The worker ended three times in a row; its model is not loaded "
                                  "again"
                                : "The worker ended; its model is loaded again at most once a "
                                  "minute"};
}

bool VizaWorkerError::is(VizaWorkerErrorCode expected) const {
  return domain == kDomain && code == static_cast<int>(expected);
}

bool VizaWorkerError::isReloadNotYetDue() const { return domain == kRuntimeDomain && code == 1; }

}  // namespace mivora
