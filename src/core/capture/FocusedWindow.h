#pragma once

#include <optional>
#include <string>

#include "core/model/IndexPolicy.h"
#include "platform/FrontmostApp.h"
#include "platform/WindowDocuments.h"

namespace mivora {

// What activity capture may keep of the window in front: its title and the document it shows,
// after the index policy's exclusions and sensitive names, and the project folder holding
// that document.
class FocusedWindow {
 public:
  static constexpr std::size_t kMaxTitleCharacters = 256;

  struct Info {
    std::optional<std::string> title;         // at most 256 characters
    std::optional<std::string> documentPath;
    std::optional<std::string> projectRoot;
    // The policy kept back the title or the document: the window shows what it withholds, so
    // nothing of it may be recorded (a withheld document takes its title along).
    bool withheld = false;
    friend bool operator==(const Info&, const Info&) = default;
  };

  // Any thread; blocks while the process's files are read. The document is the most recently
  // used candidate whose file name the title holds (a window names its document there).
  static Info read(const FrontmostApp::FrontWindow& window, const IndexPolicy& policy,
                   const WindowDocuments& documents);

 private:
  static std::optional<std::string> titleOf(const std::string& title, const IndexPolicy& policy);
  static std::optional<std::string> documentOf(const std::string& title,
                                               std::vector<WindowDocuments::Candidate> candidates);
  static bool withholds(const std::string& path, const IndexPolicy& policy);
};

}  // namespace mivora
