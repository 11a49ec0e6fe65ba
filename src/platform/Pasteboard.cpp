#include "platform/Pasteboard.h"

#include "platform/FileUri.h"

namespace mivora {

void Pasteboard::setText(std::string_view text) { write(textContents(text)); }

void Pasteboard::setFiles(const std::vector<std::filesystem::path>& files) {
  write(fileContents(files));
}

std::optional<std::string> Pasteboard::text() const { return reader()->plainText({}); }

Pasteboard::Contents Pasteboard::textContents(std::string_view text) {
  return {{kTextType, std::string(text)}};
}

Pasteboard::Contents Pasteboard::fileContents(const std::vector<std::filesystem::path>& files) {
  std::string uriList;     // RFC 2483: every line ends in CR LF
  std::string copiedList;  // "copy", then the URIs, one a line, no line end after the last
  for (const auto& file : files) {
    const auto uri = fileUri(file);
    if (!uri) continue;
    uriList += *uri + "\r\n";
    copiedList += "\n" + *uri;
  }
  if (uriList.empty()) return {};
  return {{kUriListType, uriList}, {kCopiedFilesType, "copy" + copiedList}};
}

}  // namespace mivora
