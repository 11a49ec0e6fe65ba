#include "core/localai/VizaWorkerProtocol.h"

#include "core/runtime/Uuid.h"

namespace mivora {

VizaWorkerResult<nlohmann::json> VizaWorkerProtocol::predict(const nlohmann::json& state,
                                                             const nlohmann::json& questions) {
  return predict(state, questions, randomUuid());
}

void VizaWorkerProtocol::warm(const std::vector<nlohmann::json>& /*candidates*/) {}

}  // namespace mivora
