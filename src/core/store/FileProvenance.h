#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// Where a downloaded file came from.
struct FileProvenance {
  std::optional<std::string> sourceUrl;     // the address it was downloaded from
  std::optional<std::string> referrerUrl;   // the page that linked to the download
  std::optional<std::string> originApp;     // the downloading application; "Mail" for mail
  std::optional<std::string> domain;        // of the source (else of the referrer); none for mail
  std::optional<std::string> friendlyName;  // the service name of that domain ("GitHub")
  std::optional<std::string> sender;        // the mail sender, for a saved mail attachment

  // The keyed form: a JSON object with the keys "sourceUrl", "referrerUrl", "originApp",
  // "domain", "friendlyName", "sender" in this order, each only when it has a value.
  std::string toJson() const;
  // Reads the keyed form; unknown keys are ignored and missing ones give no value. Nothing
  // when the text is not a JSON object or a known key holds something other than text.
  static std::optional<FileProvenance> fromJson(std::string_view json);

  friend bool operator==(const FileProvenance&, const FileProvenance&) = default;
};

}  // namespace mivora
