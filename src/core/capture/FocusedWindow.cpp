#include "core/capture/FocusedWindow.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/model/HiddenFileTitle.h"
#include "core/runtime/Text.h"
#include "core/store/ProjectRoots.h"

namespace mivora {

std::optional<std::string> FocusedWindow::titleOf(const std::string& title,
                                                  const IndexPolicy& policy) {
  // A window titled like a sensitive file (".env", "server.pem — Viewer") shows that file.
  if (title.empty() || titleNamesHiddenFile(policy, title)) return std::nullopt;
  return text::graphemePrefix(title, kMaxTitleCharacters);
}

bool FocusedWindow::opensWithheldFile(const Candidates& candidates, const IndexPolicy& policy) {
  return std::ranges::any_of(candidates, [&policy](const WindowDocuments::Candidate& candidate) {
    return candidate.source == WindowDocuments::Source::open && withholds(candidate.path, policy);
  });
}

namespace {

// Whether the byte may be part of a file name next to the one looked for ("data.md" is not
// "a.md").
bool continuesName(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return std::isalnum(code) != 0 || byte == '.' || byte == '_' || byte == '-';
}

}  // namespace

bool FocusedWindow::names(std::string_view title, std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = title.find(name); at != std::string_view::npos;
       at = title.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !continuesName(title[at - 1])) &&
        (end == title.size() || !continuesName(title[end]))) {
      return true;
    }
  }
  return false;
}

FocusedWindow::Candidates FocusedWindow::namedIn(const std::string& title,
                                                 const Candidates& candidates) {
  Candidates open;
  Candidates remembered;
  for (const WindowDocuments::Candidate& candidate : candidates) {
    const std::string name = std::filesystem::path(candidate.path).filename().string();
    if (!names(title, name)) continue;
    (candidate.source == WindowDocuments::Source::remembered ? remembered : open).push_back(candidate);
  }
  // A file of that name the process has open is the one it shows.
  return open.empty() ? remembered : open;
}

bool FocusedWindow::withholds(const std::string& path, const IndexPolicy& policy) {
  if (std::ranges::any_of(IndexPolicy::pathForms(path),
                          [&](const std::string& form) { return policy.isExcluded(form); })) {
    return true;
  }
  return policy.hidesContent(std::filesystem::path(path).filename().string());
}

FocusedWindow::Info FocusedWindow::read(const FrontmostApp::FrontWindow& window,
                                        const IndexPolicy& policy,
                                        const WindowDocuments& documents) {
  Info info{.title = titleOf(window.title, policy)};
  info.withheld = !window.title.empty() && !info.title;
  const Candidates candidates = documents.candidates(window.processId);
  // The process may show any file it has open, whatever its title says.
  if (opensWithheldFile(candidates, policy)) return Info{.withheld = true};
  // The raw title names the document even when it is itself withheld.
  const Candidates named = namedIn(window.title, candidates);
  if (named.empty()) return info;
  // Which of same-named files the window shows is not known: a withheld one may be it. The
  // title names the withheld document, and the window shows its contents.
  if (std::ranges::any_of(named, [&policy](const auto& file) { return withholds(file.path, policy); }))
    return Info{.withheld = true};
  const auto& newest = *std::ranges::max_element(named, {}, &WindowDocuments::Candidate::lastUsed);
  info.documentPath = newest.path;
  info.projectRoot = ProjectRoots::cachedRootPath(newest.path);
  return info;
}

}  // namespace mivora
