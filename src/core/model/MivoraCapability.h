#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"

namespace mivora {

// Named plan values handed to every capability ("target", "anchor", "app", "activity",
// "sources"); a slot without a value is left out.
using CapabilitySlots = std::map<std::string, std::string>;

// A source of results that a plan can name. Implementations are immutable after creation and
// may be called from several threads at once.
class MivoraCapability {
 public:
  virtual ~MivoraCapability() = default;

  // Lower snake case, unique among registered capabilities.
  virtual const std::string& id() const = 0;
  virtual const std::string& displayName() const = 0;

  // Called on a pool worker. Never fails: a source that cannot answer returns an empty list.
  // When `stop` is requested the source may return early with what it has.
  virtual std::vector<SearchCandidate> fetchCandidates(std::string_view query,
                                                       const SearchIntent& intent,
                                                       const CapabilitySlots& slots,
                                                       const SearchContext& context,
                                                       std::stop_token stop) const = 0;
};

}  // namespace mivora
