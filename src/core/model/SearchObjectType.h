#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// What the user looks for.
enum class SearchObjectType { file, folder, project, screenshot, browserPage, clipboard, workSession, any };

template <>
struct EnumNames<SearchObjectType> {
  static constexpr std::array<std::string_view, 8> names = {
      "file", "folder", "project", "screenshot", "browserPage", "clipboard", "workSession", "any"};
};

}  // namespace mivora
