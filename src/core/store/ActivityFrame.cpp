#include "core/store/ActivityFrame.h"

#include <string_view>

#include "core/model/UrlHost.h"

namespace mivora {
namespace {

constexpr std::string_view kWebPrefix = "www.";

}  // namespace

std::optional<std::string> ActivityFrame::host() const {
  if (!url) return std::nullopt;
  std::optional<std::string> host = urlHost(*url);
  if (host && host->starts_with(kWebPrefix)) host->erase(0, kWebPrefix.size());
  if (host && host->empty()) return std::nullopt;
  return host;
}

}  // namespace mivora
