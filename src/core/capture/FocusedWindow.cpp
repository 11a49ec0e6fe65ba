#include "core/capture/FocusedWindow.h"

#include <algorithm>
#include <filesystem>

#include "core/runtime/Text.h"
#include "core/store/ProjectRoots.h"

namespace mivora {

std::optional<std::string> FocusedWindow::titleOf(const std::string& title,
                                                  const IndexPolicy& policy) {
  // A window titled like a sensitive file (".env") shows that file.
  if (title.empty() || policy.hidesContent(title)) return std::nullopt;
  return text::graphemePrefix(title, kMaxTitleCharacters);
}

std::optional<std::string> FocusedWindow::documentOf(
    const std::string& title, std::vector<WindowDocuments::Candidate> candidates) {
  std::optional<WindowDocuments::Candidate> newest;
  for (WindowDocuments::Candidate& candidate : candidates) {
    const std::string name = std::filesystem::path(candidate.path).filename().string();
    if (name.empty() || title.find(name) == std::string::npos) continue;
    if (!newest || candidate.lastUsed > newest->lastUsed) newest = std::move(candidate);
  }
  if (!newest) return std::nullopt;
  return newest->path;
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
  // The raw title names the document even when it is itself withheld.
  const auto document = documentOf(window.title, documents.candidates(window.processId));
  if (!document) return info;
  if (withholds(*document, policy)) {
    // The title names the withheld document, and the window shows its contents.
    return Info{.withheld = true};
  }
  info.documentPath = document;
  info.projectRoot = ProjectRoots::cachedRootPath(*document);
  return info;
}

}  // namespace mivora
