#pragma once

#include <string>

#include "core/model/MivoraCapability.h"

namespace mivora {

// The part every built source shares: its id and display name, the constants `Source::kId` and
// `Source::kDisplayName` of the source itself.
//   class ClipboardCapability final : public NamedCapability<ClipboardCapability> { … };
template <typename Source>
class NamedCapability : public MivoraCapability {
 public:
  const std::string& id() const final {
    static const std::string text = Source::kId;
    return text;
  }
  const std::string& displayName() const final {
    static const std::string text = Source::kDisplayName;
    return text;
  }
};

}  // namespace mivora
