#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace mivora {

// A real folder outside the home folder, reached through a symbolic link inside it, so a
// path has two forms: the link's and its resolved target's. Both are removed at the end.
class LinkedFolder {
 public:
  LinkedFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mivora-linked-XXXXXX").string();
    target_ = std::filesystem::canonical(mkdtemp(pattern.data()));
    link_ = paths::home() / ("link-to-" + target_.filename().string());
    std::filesystem::create_directory_symlink(target_, link_);
  }
  ~LinkedFolder() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    std::filesystem::remove_all(target_, ignored);
  }
  LinkedFolder(const LinkedFolder&) = delete;
  LinkedFolder& operator=(const LinkedFolder&) = delete;

  // The link inside the home folder, as an absolute path.
  std::string link() const { return link_.string(); }
  // The same link written from "~".
  std::string linkFromTilde() const { return "~/" + link_.filename().string(); }
  // The folder the link resolves to.
  std::string target() const { return target_.string(); }

 private:
  std::filesystem::path target_;
  std::filesystem::path link_;
};

}  // namespace mivora
