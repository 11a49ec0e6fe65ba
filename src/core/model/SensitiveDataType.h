#pragma once

#include "core/model/EnumText.h"

namespace mivora {

// The kinds of user data the system classes as sensitive.
enum class SensitiveDataType {
  fileContents,
  filenames,
  screenshots,
  ocrResults,
  clipboardContents,
  browserHistory,
  notes,
  projectInformation,
  terminalHistory,
  applicationActivity,
  paths,
  documentText,
  embeddings,
  searchHistory,
};

template <>
struct EnumNames<SensitiveDataType> {
  static constexpr std::array<std::string_view, 14> names = {
      "fileContents",   "filenames",          "screenshots",     "ocrResults",
      "clipboardContents", "browserHistory",  "notes",           "projectInformation",
      "terminalHistory", "applicationActivity", "paths",          "documentText",
      "embeddings",     "searchHistory"};
};

}  // namespace mivora
