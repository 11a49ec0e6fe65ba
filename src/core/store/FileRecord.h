#pragma once

#include <optional>
#include <string>

#include "core/model/Url.h"
#include "core/runtime/Date.h"

namespace mivora {

// One indexed file or folder as the file index stores it: its place, dates, project and
// where it came from.
struct FileRecord {
  std::string path;  // absolute
  std::string name;  // last path component
  bool isDirectory = false;
  std::optional<Date> modified;  // content modification
  std::optional<Date> created;  // birth
  std::optional<Date> added;    // added to its folder; on Linux the birth time (FileValues)
  std::string projectRoot;    // the project folder containing it (or that it is); empty when none
  std::optional<std::string> originApp;
  std::optional<std::string> sourceURL;
  std::optional<std::string> domain;
  std::optional<std::string> sender;
  std::optional<std::string> service;
  std::optional<std::string> projectDescription;

  Url url() const { return Url::fromFilePath(path); }
  // The name of the folder that contains the entry.
  std::string folder() const;
  // The path extension, lower-cased; empty when there is none.
  std::string fileExtension() const;

  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

}  // namespace mivora
