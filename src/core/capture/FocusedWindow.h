#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Withheld only because the window has not been in front long enough to be read: it may be
    // read after this long.
    std::optional<std::chrono::milliseconds> readableIn;
    friend bool operator==(const Info&, const Info&) = default;
  };

  // Any thread; blocks while the process's files are read. The window is withheld when its
  // title names a hidden file, or its process has open a file the policy withholds (apart from
  // its own files in hidden and standard settings folders), or a file its title names may be a
  // withheld one. The document is a file named in the title: one the process has open when
  // there is such, else one the desktop remembers; the most recently used of them.
  static Info read(const FrontmostApp::FrontWindow& window, const IndexPolicy& policy,
                   const WindowDocuments& documents);

 private:
  using Candidates = std::vector<WindowDocuments::Candidate>;

  static std::optional<std::string> titleOf(const std::string& title, const IndexPolicy& policy);
  static bool opensWithheldFile(const Candidates& candidates, const IndexPolicy& policy);
  // Whether the title holds the file name as a whole, not inside a longer name.
  static bool names(std::string_view title, std::string_view name);
  static Candidates namedIn(const std::string& title, const Candidates& candidates);
  static bool withholds(const std::string& path, const IndexPolicy& policy);
};

}  // namespace mivora
