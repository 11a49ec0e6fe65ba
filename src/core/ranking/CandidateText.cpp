#include "core/ranking/CandidateText.h"

#include "core/model/MetadataKey.h"
#include "core/ranking/RankingText.h"

namespace mivora {
namespace {

constexpr std::string_view kSubtitleSeparator = " \u00B7 ";

}  // namespace

std::string CandidateText::applicationName(const SearchCandidate& candidate) {
  if (const auto& subtitle = candidate.subtitle()) {
    return subtitle->substr(0, subtitle->find(kSubtitleSeparator));
  }
  return candidate.originApp().value_or("");
}

std::optional<std::string> CandidateText::original(Field field) const {
  switch (field) {
    case Field::title:
      return candidate_.title();
    case Field::subtitle:
      return candidate_.subtitle();
    case Field::appBundleIdentifier:
      return candidate_.appBundleIdentifier();
    case Field::originApp:
      return candidate_.originApp();
    case Field::sourceUrl:
      return candidate_.sourceUrl();
    case Field::description:
      return candidate_.metadataValue(std::string(MetadataKey::description));
    case Field::domain:
      return candidate_.metadataValue(std::string(MetadataKey::domain));
    case Field::service:
      return candidate_.metadataValue(std::string(MetadataKey::service));
    case Field::tabURL:
      return candidate_.metadataValue(std::string(MetadataKey::tabURL));
    case Field::localSearchText:
      return candidate_.metadataValue(std::string(MetadataKey::localSearchText));
  }
  return std::nullopt;
}

const std::string* CandidateText::lowercased(Field field) const {
  const auto index = static_cast<std::size_t>(field);
  if (!looked_[index]) {
    looked_[index] = true;
    if (auto text = original(field)) lowercased_[index] = RankingText::lowercased(*text);
  }
  return lowercased_[index] ? &*lowercased_[index] : nullptr;
}

}  // namespace mivora
