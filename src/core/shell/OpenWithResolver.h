#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidate.h"
#include "core/model/Url.h"
#include "core/shell/ApplicationSource.h"

namespace mivora {

// Turns the application named in a request ("open the report in Preview") into that
// application's bundle location, and writes it onto file results so that their primary action
// opens them with it.
class OpenWithResolver {
 public:
  // A name must fit an application better than this to be chosen (the value itself is not
  // enough).
  static constexpr double kMinimumScore = 0.3;
  // Written beside `MetadataKey::openWithAppPath`: the application's `applicationName`.
  static constexpr std::string_view kAppNameKey = "openWithAppName";

  // How well a name fits an application's title, 0...1.
  using Score = std::function<double(std::string_view title, std::string_view name)>;

  // Scores with the fuzzy matcher unless given another `score`.
  explicit OpenWithResolver(std::shared_ptr<const ApplicationSource> applications,
                            Score score = {});

  // Any thread; blocks on the application source. The best-fitting application's location,
  // the first listed winning a tie; nothing when none fits well enough.
  std::optional<Url> resolve(std::string_view name) const;

  // The same rows in the same order, every file result carrying the application; other
  // results untouched. No application: the list unchanged. Reads the application's desktop
  // entry once.
  static std::vector<SearchCandidate> stamp(std::vector<SearchCandidate> candidates,
                                            const std::optional<Url>& appUrl);

  // The name "Open in …" shows for the application at `appPath`: its desktop entry's Name=,
  // else the file name without its extension. Any thread; reads the entry.
  static std::string applicationName(std::string_view appPath);

 private:
  std::shared_ptr<const ApplicationSource> applications_;
  Score score_;
};

}  // namespace mivora
