#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/NamedCapability.h"
#include "core/sources/WindowCandidateProvider.h"
#include "core/store/ActivityFrame.h"
#include "core/store/ActivityStore.h"

namespace mivora {

class UserSettings;

// The open windows and tabs as one of the registry's sources, followed, while on-screen text
// capture and activity recording are on, by moments of the activity timeline of the last 30
// days whose application, title, address or recognised text hold the query's words ("frame::"
// rows), so that a window seen earlier is found by what it showed. Nothing while the windows
// switch is off. Immutable; any number of calls may run at once.
class WindowSearchCapability final : public NamedCapability<"window_search", "Open Windows"> {
 public:
  static constexpr std::string_view kFrameIdPrefix = "frame::";
  static constexpr std::string_view kUntitledPrefix = "Visible content in ";
  static constexpr std::chrono::seconds kEvidenceWindow{2'592'000};  // 30 days
  static constexpr int kEvidenceLimit = 40;
  static constexpr int kRelaxedLimit = 400;
  static constexpr double kEvidenceScore = 0.6;

  struct Services {
    std::function<std::shared_ptr<WindowCandidateProvider>()> provider;
    std::function<std::shared_ptr<ActivityStore>()> timeline;
    // "Seen in …"'s date and time in the user's locale.
    std::function<std::string(Date)> formatSeenAt;
    // The windows switch and the on-screen text switches.
    std::shared_ptr<UserSettings> settings;
  };

  // "Seen in …"'s date and time in the user's locale (medium date, short time).
  static std::string seenAtInUserLocale(Date date);

  explicit WindowSearchCapability(Services services);

  // The live windows and tabs; then, unless the action is to switch to a window, the visual
  // evidence for the intent's keywords up to the context's reference date. Plain find and open
  // requests reach here with the action "open", so they are answered from both halves.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  std::vector<SearchCandidate> visualEvidenceCandidates(const SearchIntent& intent,
                                                        Date now) const;
  // Frames that hold every term; with more than two terms and none found, those that hold at
  // least two thirds of them (a term matches a word that begins with it).
  std::vector<ActivityFrame> matchingFrames(ActivityStore& timeline,
                                            const std::vector<std::string>& terms,
                                            const DateInterval& range) const;
  SearchCandidate evidenceCandidate(const ActivityFrame& frame) const;

  Services services_;
};

}  // namespace mivora
