#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/FileProvenance.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FrontmostApp.h"

namespace mivora {

// Tells where a file on disk came from, from the addresses a browser records on a download.
// Nothing is fetched or written. Keeps no state of its own; every operation may run on any
// thread at once.
//
// Linux browsers record the address in the extended attribute "user.xdg.origin.url" and the
// linking page in "user.xdg.referrer.url". No attribute names the downloading application, so
// `originApp` is only ever "Mail" (for an attachment the where-from list shows as mail).
class ProvenanceService {
 public:
  static constexpr std::string_view kOriginAttribute = "user.xdg.origin.url";
  static constexpr std::string_view kReferrerAttribute = "user.xdg.referrer.url";

  struct MailOrigin {
    bool isMail = false;
    std::optional<std::string> sender;
    friend bool operator==(const MailOrigin&, const MailOrigin&) = default;
  };

  struct Domain {
    std::string domain;        // the last two labels, or three behind a compound label
    std::string friendlyName;  // "GitHub", "Google Docs", else the capitalised key label
    friend bool operator==(const Domain&, const Domain&) = default;
  };

  // What it reads through: the files' extended attributes, and the front application (none:
  // the front application is unknown).
  struct Services {
    std::shared_ptr<const ExtendedAttributes> attributes;
    std::shared_ptr<const FrontmostApp> frontmost;
  };

  // `services.attributes` is required.
  explicit ProvenanceService(Services services);

  // The provenance of the file: each field absent when its attribute is. The where-from list
  // is the source address, then the referrer, each when present. Never fails.
  FileProvenance extractFileProvenance(const std::filesystem::path& file) const;
  // Whether a where-from list describes a mail attachment, and its sender.
  static MailOrigin mailOrigin(const std::vector<std::string>& whereFroms);
  // The domain and service name of an address; nothing when it has no host.
  std::optional<Domain> extractDomain(std::string_view url) const;
  FrontmostApp::Context getFrontmostAppContext() const;

 private:
  std::optional<std::string> attribute(const std::filesystem::path& file,
                                       std::string_view name) const;

  Services services_;
};

}  // namespace mivora
