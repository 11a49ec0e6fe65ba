#include "core/model/ResultKinds.h"

#include <array>
#include <optional>
#include <string>

#include "core/runtime/Fatal.h"

namespace mivora {
namespace {

using Table = std::array<std::optional<ResultKind>, enumCount<SearchCandidateType>()>;

Table& table() {
  static Table kinds;
  return kinds;
}

}  // namespace

void ResultKinds::add(ResultKind kind) {
  const auto slot = static_cast<std::size_t>(kind.type);
  table()[slot] = std::move(kind);
}

bool ResultKinds::has(SearchCandidateType type) {
  return table()[static_cast<std::size_t>(type)].has_value();
}

const ResultKind& ResultKinds::of(SearchCandidateType type) {
  const std::optional<ResultKind>& kind = table()[static_cast<std::size_t>(type)];
  if (!kind) fatal("no description of the result kind " + std::string(toString(type)));
  return *kind;
}

}  // namespace mivora
