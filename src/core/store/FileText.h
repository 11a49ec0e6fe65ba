#pragma once

#include <string>

namespace mivora {

// The searchable text of one index entry, one text per full-text column.
struct FileText {
  std::string name;     // the file name and the words of its identifier parts
  std::string path;     // the words of the containing folder's path
  std::string content;  // the extracted content, lower-cased; empty when none may be read
  std::string meta;     // provenance and project words

  friend bool operator==(const FileText&, const FileText&) = default;
};

}  // namespace mivora
