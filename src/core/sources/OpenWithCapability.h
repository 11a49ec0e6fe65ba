#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/NamedCapability.h"

namespace mivora {

// Answers "open X with Y": resolves the application Y among the known applications, then finds
// X among that browser's open tabs, else among the user's files, else (a browser only) as a web
// address or a web search. Every row but a tab names the application through "openWithAppPath"
// (its desktop entry) and "openWithAppName", so the launcher opens it with that application.
// Immutable; any number of calls may run at once.
class OpenWithCapability final : public NamedCapability<"open_with", "Open With App"> {
 public:
  // Matching tabs are raised to this score, matching files to the second.
  static constexpr double kTabScore = 0.98;
  static constexpr double kFileScore = 0.95;
  // At most this many matching files; when none matches, this many of the provider's own for
  // an application that is not a browser (a browser opens the target on the web instead).
  static constexpr std::size_t kMatchingFileLimit = 20;
  static constexpr std::size_t kUnmatchedFileLimit = 10;

  struct Services {
    // Every known application, running ones first.
    std::function<std::vector<SearchCandidate>(const SearchIntent&)> applications;
    // The open tabs of the browsers matching the text; none while the tabs switch is off.
    std::function<std::vector<SearchCandidate>(const std::string& browser)> tabs;
    // File and folder candidates for the intent, best first.
    std::function<std::vector<SearchCandidate>(const SearchIntent&, std::stop_token)> files;
  };

  // The program passes its application provider, tab service and file provider.
  explicit OpenWithCapability(Services services);

  // Reads the slots "app" (else the intent's open-with hint) and "target" (else the keywords);
  // nothing without an application text or when it names no application with a desktop entry.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

  // The application the text names: the first whose title equals it, trimmed, letter case
  // ignored; else the first whose title, desktop-file id or desktop-file name contains it.
  static std::optional<SearchCandidate> resolveApplication(
      const std::string& text, const std::vector<SearchCandidate>& applications);

  // Whether the application is a supported browser, by name or desktop-file id.
  static bool isBrowser(const SearchCandidate& application);

  // The address a browser opens for the target: an http(s) address as written, a host-like
  // text after "https://", anything else as a web search.
  static std::string webAddress(const std::string& target);

 private:
  std::vector<SearchCandidate> matchingTabs(const SearchCandidate& application,
                                            const std::string& target) const;
  std::vector<SearchCandidate> matchingFiles(const std::string& target, bool browser,
                                             std::stop_token stop) const;

  Services services_;
};

}  // namespace mivora
