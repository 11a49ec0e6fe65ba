#include "core/store/ProvenanceService.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <array>

#include "core/model/UrlHost.h"
#include "core/model/mail/MailText.h"
#include "core/runtime/IcuText.h"
#include "platform/ExtendedAttributes.h"

namespace mivora {
namespace {

constexpr std::array<std::string_view, 3> kMailPrefixes = {"message:", "mail:", "x-apple-mail"};
constexpr std::string_view kMailApp = "Mail";
constexpr std::string_view kWwwLabel = "www.";

// Second-level labels under which the registrable name is one label further left ("co.uk").
constexpr std::array<std::string_view, 6> kCompoundLabels = {"co",  "com", "org",
                                                             "gov", "edu", "net"};

struct FriendlyName {
  std::string_view key;  // the name in lower case
  std::string_view name;
};
constexpr std::array<FriendlyName, 19> kFriendlyNames = {{{"github", "GitHub"},
                                                          {"gitlab", "GitLab"},
                                                          {"stripe", "Stripe"},
                                                          {"slack", "Slack"},
                                                          {"notion", "Notion"},
                                                          {"figma", "Figma"},
                                                          {"google", "Google"},
                                                          {"youtube", "YouTube"},
                                                          {"amazon", "Amazon"},
                                                          {"aws", "AWS"},
                                                          {"apple", "Apple"},
                                                          {"linear", "Linear"},
                                                          {"jira", "Jira"},
                                                          {"atlassian", "Atlassian"},
                                                          {"dropbox", "Dropbox"},
                                                          {"zoom", "Zoom"},
                                                          {"metabase", "Metabase"},
                                                          {"openai", "OpenAI"},
                                                          {"typesafe", "TypeSafe"}}};

struct ServiceHost {
  std::string_view fragment;
  std::string_view name;
};
// Google's own services share its domain; their host label tells them apart.
constexpr std::array<ServiceHost, 3> kGoogleServices = {
    {{"docs.google", "Google Docs"}, {"drive.google", "Google Drive"}, {"mail.google", "Gmail"}}};

std::string_view trimmedBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    if (dot > start) pieces.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  return pieces;
}

// The first letter upper case and the rest lower case, as a one-word title.
std::string capitalised(std::string_view word) {
  icu::UnicodeString text = text::toUnicode(word);
  if (text.isEmpty()) return {};
  const UChar32 first = text.char32At(0);
  icu::UnicodeString rest = text.tempSubString(U16_LENGTH(first));
  rest.toLower(icu::Locale::getRoot());
  icu::UnicodeString result(static_cast<UChar32>(u_totitle(first)));
  result.append(rest);
  return text::toUtf8(result);
}

std::string friendlyName(std::string_view key) {
  for (const FriendlyName& entry : kFriendlyNames) {
    if (entry.key == key) return std::string(entry.name);
  }
  return capitalised(key);
}

}  // namespace

ProvenanceService::ProvenanceService(Services services) : services_(std::move(services)) {}

std::optional<std::string> ProvenanceService::attribute(const std::filesystem::path& file,
                                                        std::string_view name) const {
  std::optional<std::string> value = services_.attributes->value(file, name);
  if (!value) return std::nullopt;
  const std::string_view trimmed = trimmedBlanks(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

ProvenanceService::MailOrigin ProvenanceService::mailOrigin(
    const std::vector<std::string>& whereFroms) {
  MailOrigin origin;
  for (const std::string& raw : whereFroms) {
    const std::string_view entry = trimmedBlanks(raw);
    bool marksMail = false;
    for (std::string_view prefix : kMailPrefixes)
      marksMail = marksMail || entry.starts_with(prefix);
    if (marksMail) {
      origin.isMail = true;
      continue;
    }
    if (entry.find("://") != std::string_view::npos) continue;
    const std::vector<MailPerson> people = MailText::parseAddresses(entry);
    if (people.empty()) continue;
    origin.isMail = true;
    origin.sender = people.front().display();
  }
  return origin;
}

std::optional<ProvenanceService::Domain> ProvenanceService::extractDomain(
    std::string_view url) const {
  const std::optional<std::string> parsedHost = urlHost(url);
  if (!parsedHost || parsedHost->empty()) return std::nullopt;
  std::string_view host = *parsedHost;  // already lower case
  if (host.starts_with(kWwwLabel)) host.remove_prefix(kWwwLabel.size());
  const std::vector<std::string_view> parts = labels(host);
  Domain result;
  std::string key;
  if (parts.size() < 2) {
    result.domain = std::string(host);
    key = result.domain;
  } else {
    const std::string_view suffix = parts[parts.size() - 1];
    const std::string_view second = parts[parts.size() - 2];
    const bool compound =
        parts.size() > 2 && std::ranges::find(kCompoundLabels, second) != kCompoundLabels.end();
    if (compound) {
      const std::string_view third = parts[parts.size() - 3];
      result.domain = std::string(third) + "." + std::string(second) + "." + std::string(suffix);
      key = third;
    } else {
      result.domain = std::string(second) + "." + std::string(suffix);
      key = second;
    }
  }
  result.friendlyName = friendlyName(key);
  for (const ServiceHost& service : kGoogleServices) {
    if (parsedHost->find(service.fragment) != std::string::npos) {
      result.friendlyName = std::string(service.name);
      break;
    }
  }
  return result;
}

FileProvenance ProvenanceService::extractFileProvenance(const std::filesystem::path& file) const {
  FileProvenance provenance;
  provenance.sourceUrl = attribute(file, kOriginAttribute);
  provenance.referrerUrl = attribute(file, kReferrerAttribute);
  std::vector<std::string> whereFroms;
  if (provenance.sourceUrl) whereFroms.push_back(*provenance.sourceUrl);
  if (provenance.referrerUrl) whereFroms.push_back(*provenance.referrerUrl);
  const MailOrigin mail = mailOrigin(whereFroms);
  if (!mail.isMail) {
    std::optional<Domain> domain;
    if (provenance.sourceUrl) domain = extractDomain(*provenance.sourceUrl);
    if (!domain && provenance.referrerUrl) domain = extractDomain(*provenance.referrerUrl);
    if (domain) {
      provenance.domain = std::move(domain->domain);
      provenance.friendlyName = std::move(domain->friendlyName);
    }
  }
  // No Linux attribute names the downloading application; only mail is known.
  if (mail.isMail) provenance.originApp = std::string(kMailApp);
  provenance.sender = mail.sender;
  return provenance;
}

FrontmostApp::Context ProvenanceService::getFrontmostAppContext() const {
  if (!services_.frontmost) return {};
  return services_.frontmost->current();
}

}  // namespace mivora
