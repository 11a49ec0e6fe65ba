#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// How an evidence record may be used. Every record made here is `localContextOnly`; the class
// is kept and returned unchanged, and nothing filters by it.
enum class EvidencePrivacyClass { standard, sensitive, localContextOnly };

template <>
struct EnumNames<EvidencePrivacyClass> {
  static constexpr std::array<std::string_view, 3> names = {"standard", "sensitive",
                                                            "localContextOnly"};
};

}  // namespace mivora
