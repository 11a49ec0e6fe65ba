#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/model/CapabilityRequest.h"
#include "core/model/MivoraCapability.h"

namespace mivora {

// A source's id or display name, written where its class names its base.
template <std::size_t Size>
struct CapabilityName {
  // Implicit, so that a string literal names the source.
  constexpr CapabilityName(const char (&text)[Size]) { std::copy_n(text, Size, characters); }
  char characters[Size];
};

// The part every built source shares: its id and display name, given as the base's arguments,
// and the request handed over as one `CapabilityRequest`:
//   class ClipboardCapability final : public NamedCapability<"clipboard", "Clipboard History"> {
//     std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;
//   };
template <CapabilityName Id, CapabilityName DisplayName>
class NamedCapability : public MivoraCapability {
 public:
  static constexpr const char* kId = Id.characters;
  static constexpr const char* kDisplayName = DisplayName.characters;

  const std::string& id() const final {
    static const std::string text = kId;
    return text;
  }
  const std::string& displayName() const final {
    static const std::string text = kDisplayName;
    return text;
  }

  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& planSlots,
                                               const SearchContext& context,
                                               std::stop_token stop) const final {
    return answer({query, intent, planSlots, context, std::move(stop)});
  }

  // The source's candidates for one request, under the rules of `fetchCandidates`.
  virtual std::vector<SearchCandidate> answer(const CapabilityRequest& request) const = 0;
};

}  // namespace mivora
