#include "core/browser/BrowserTab.h"

#include "core/browser/WebAddress.h"
#include "core/model/MetadataKey.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

std::string hostOf(std::string_view url) {
  const auto address = WebAddress::parse(url);
  return address ? address->host : std::string();
}

}  // namespace

std::string BrowserTab::id() const {
  return "tab::" + browserId + "::" + std::to_string(windowId) + "::" + std::to_string(tabIndex);
}

std::string BrowserTab::cleanDisplayURL(std::string_view url) {
  const auto address = WebAddress::parse(url);
  if (!address) return std::string(url);
  std::string shown = address->host;
  if (!address->port.empty()) shown += ":" + address->port;
  if (address->path != "/") shown += address->path;
  return shown;
}

SearchCandidate BrowserTab::candidate(Date now) const {
  const std::string trimmedTitle = text::trimmedWhitespace(title);
  const std::string shownTitle = trimmedTitle.empty() ? url : title;
  const std::string address = cleanDisplayURL(url);

  SearchCandidate::Fields fields;
  fields.id = id();
  fields.type = SearchCandidateType::window;
  fields.title = shownTitle;
  fields.subtitle = browserName + " · " + (address.empty() ? std::string("Tab") : address);
  fields.appBundleIdentifier = browserId;
  fields.lastOpenedAt = now;
  fields.windowTitle = shownTitle + " " + url;
  fields.sourceUrl = url;
  fields.metadata = {
      {std::string(MetadataKey::browserTab), "true"},
      {std::string(MetadataKey::browserBundleId), browserId},
      {std::string(MetadataKey::browserName), browserName},
      {std::string(MetadataKey::windowId), std::to_string(windowId)},
      {std::string(MetadataKey::tabIndex), std::to_string(tabIndex)},
      {std::string(MetadataKey::tabURL), url},
      {std::string(MetadataKey::localSearchText), title + " " + url + " " + browserName},
  };
  if (auto host = hostOf(url); !host.empty()) {
    fields.metadata.emplace(std::string(MetadataKey::domain), std::move(host));
  }
  return SearchCandidate(std::move(fields));
}

}  // namespace mivora
