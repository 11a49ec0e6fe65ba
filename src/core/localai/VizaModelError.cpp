#include "core/localai/VizaModelError.h"

namespace mivora {

VizaModelError VizaModelError::notInstalled(VizaModelConfiguration config) {
  return {.kind = Kind::notInstalled, .config = std::move(config)};
}

VizaModelError VizaModelError::checksumMismatch(std::string file) {
  return {.kind = Kind::checksumMismatch, .file = std::move(file)};
}

VizaModelError VizaModelError::manifestUnavailable() { return {.kind = Kind::manifestUnavailable}; }

VizaModelError VizaModelError::manifestUnreadable(std::string detail) {
  return {.kind = Kind::manifestUnreadable, .detail = std::move(detail)};
}

VizaModelError VizaModelError::manifestMalformed(std::string detail) {
  return {.kind = Kind::manifestMalformed, .detail = std::move(detail)};
}

std::string VizaModelError::description() const {
  switch (kind) {
    case Kind::notInstalled:
      return "model not installed: " + (config ? config->identifier : std::string());
    case Kind::checksumMismatch: return "checksum mismatch: " + file;
    case Kind::manifestUnavailable: return "model manifest unavailable";
    case Kind::manifestUnreadable: return "model manifest unreadable: " + detail;
    case Kind::manifestMalformed: return "model manifest malformed: " + detail;
  }
  return "model error";
}

}  // namespace mivora
