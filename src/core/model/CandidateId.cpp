#include "core/model/CandidateId.h"

namespace mivora::CandidateId {

std::string make(std::string_view prefix, std::initializer_list<std::string_view> parts) {
  std::string id(prefix);
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) id += "::";
    id += part;
    first = false;
  }
  return id;
}

}  // namespace mivora::CandidateId
