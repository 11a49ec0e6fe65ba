#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// What to do with a hit.
enum class SearchAction {
  search,
  open,
  resume,
  reveal,
  findRelated,
  showInFinder,
  switchFocus,
  copyToClipboard,
  openSourceUrl,
  purgeDownloads,
};

template <>
struct EnumNames<SearchAction> {
  static constexpr std::array<std::string_view, 10> names = {
      "search",       "open",        "resume",          "reveal",        "findRelated",
      "showInFinder", "switchFocus", "copyToClipboard", "openSourceUrl", "purgeDownloads"};
};

}  // namespace mivora
