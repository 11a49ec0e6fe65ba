#include "core/capture/CapturePrivacyLexicon.h"

#include <nlohmann/json.hpp>

#include "core/runtime/Text.h"
#include "platform/SafeFileReader.h"

namespace mivora {
namespace {

using nlohmann::json;

// A word list, not a document: anything larger is not the table.
constexpr std::size_t kMaxLexiconBytes = 1024 * 1024;

std::optional<std::vector<std::string>> lowercasedList(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> entries;
  entries.reserve(found->size());
  for (const json& item : *found) {
    if (!item.is_string()) return std::nullopt;
    entries.push_back(text::lowercased(item.get<std::string>()));
  }
  return entries;
}

}  // namespace

CapturePrivacyLexicon CapturePrivacyLexicon::builtIn() {
  return {.prohibitedBundleFragments = {"1password", "keychain"},
          .prohibitedTitleFragments = {"incognito", "private", "password"},
          .screenSharingOwners = {"screen sharing"},
          .screenSharingTitleFragments = {"sharing your screen"}};
}

std::optional<CapturePrivacyLexicon> CapturePrivacyLexicon::fromJson(std::string_view text) {
  const json document = json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  auto bundles = lowercasedList(document, "prohibitedBundleFragments");
  auto titles = lowercasedList(document, "prohibitedTitleFragments");
  auto owners = lowercasedList(document, "screenSharingOwners");
  auto sharingTitles = lowercasedList(document, "screenSharingTitleFragments");
  if (!bundles || !titles || !owners || !sharingTitles) return std::nullopt;
  return CapturePrivacyLexicon{.prohibitedBundleFragments = std::move(*bundles),
                               .prohibitedTitleFragments = std::move(*titles),
                               .screenSharingOwners = std::move(*owners),
                               .screenSharingTitleFragments = std::move(*sharingTitles)};
}

CapturePrivacyLexicon CapturePrivacyLexicon::load(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("privacy", "json", "lexicon");
  if (!location) return builtIn();
  const auto contents = readWholeRegularFile(*location, kMaxLexiconBytes);
  if (!contents) return builtIn();
  return fromJson(*contents).value_or(builtIn());
}

}  // namespace mivora
