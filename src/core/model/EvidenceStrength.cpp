#include "core/model/EvidenceStrength.h"

namespace mivora {

std::string_view toString(EvidenceStrength strength) {
  switch (strength) {
    case EvidenceStrength::inferredTimestamp: return "inferredTimestamp";
    case EvidenceStrength::fileSystemEvent: return "fileSystemEvent";
    case EvidenceStrength::browserVisit: return "browserVisit";
    case EvidenceStrength::clipboardCapture: return "clipboardCapture";
    case EvidenceStrength::foregroundDocument: return "foregroundDocument";
    case EvidenceStrength::visualObservation: return "visualObservation";
    case EvidenceStrength::previewed: return "previewed";
    case EvidenceStrength::explicitMivoraOpen: return "explicitMivoraOpen";
  }
  return {};
}

}  // namespace mivora
