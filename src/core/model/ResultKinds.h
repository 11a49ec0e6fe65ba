#pragma once

#include "core/model/ResultKind.h"
#include "core/model/SearchCandidateType.h"

namespace mivora {

// The descriptors of the result kinds, one per `SearchCandidateType`, put here by the sources
// that bring them (`registerResultKinds()` in the sources layer) before anything asks. A
// process-wide table of constant descriptions: filled once at start, then only read, from any
// thread.
class ResultKinds {
 public:
  ResultKinds() = delete;

  // Describes `kind.type`; a later description of the same kind replaces the earlier one.
  // Only at start, before any thread reads the table.
  static void add(ResultKind kind);
  // The kind's description. A kind nobody described is a programming fault (fatal).
  static const ResultKind& of(SearchCandidateType type);
  static bool has(SearchCandidateType type);
};

}  // namespace mivora
