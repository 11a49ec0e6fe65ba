#pragma once

#include <optional>
#include <string>

namespace mivora {

// Where a downloaded file came from.
struct FileProvenance {
  std::optional<std::string> sourceUrl;     // the address it was downloaded from
  std::optional<std::string> referrerUrl;   // the page that linked to the download
  std::optional<std::string> originApp;     // the downloading application; "Mail" for mail
  std::optional<std::string> domain;        // of the source (else of the referrer); none for mail
  std::optional<std::string> friendlyName;  // the service name of that domain ("GitHub")
  std::optional<std::string> sender;        // the mail sender, for a saved mail attachment

  friend bool operator==(const FileProvenance&, const FileProvenance&) = default;
};

}  // namespace mivora
