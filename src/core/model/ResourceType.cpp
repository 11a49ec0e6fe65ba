#include "core/model/ResourceType.h"

namespace mivora {

SearchCandidateType ResourceType::candidateType() const {
  switch (kind) {
    case Kind::file: return SearchCandidateType::file;
    case Kind::application: return SearchCandidateType::application;
    case Kind::window: return SearchCandidateType::window;
    case Kind::clipboard: return SearchCandidateType::clipboard;
  }
  return SearchCandidateType::file;
}

}  // namespace mivora
