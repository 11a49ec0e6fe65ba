#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/CapturePrivacyLexicon.h"
#include "platform/SessionState.h"

namespace mivora {

class ScreenCapture;
class UserSettings;

// The gate's answer: capture may go on, or it is paused for a short reason the user may see
// ("Paused · " and the reason).
class CaptureGateResult {
 public:
  static CaptureGateResult allowed() { return CaptureGateResult(""); }
  static CaptureGateResult paused(std::string reason) { return CaptureGateResult(std::move(reason)); }

  bool isAllowed() const { return reason_.empty(); }
  // Empty when allowed.
  const std::string& reason() const { return reason_; }

  friend bool operator==(const CaptureGateResult&, const CaptureGateResult&) = default;

 private:
  explicit CaptureGateResult(std::string reason) : reason_(std::move(reason)) {}
  std::string reason_;
};

// Decides, before anything is recorded, whether activity capture may look at the screen, at
// the front application and at the window about to be captured. A sampler asks
// `evaluateContext`, then `evaluateApp` once it knows the application, then `evaluateTitle`
// once it knows the window, and stops at the first paused answer. Nothing is remembered: each
// answer comes from the session's state now, the privacy word table and the user's exclusion
// lists (read anew at every call, so an edit counts at the next one).
class CapturePrivacyGate {
 public:
  static constexpr std::string_view kScreenLocked = "screen locked";
  static constexpr std::string_view kLowPowerMode = "power saver on";
  static constexpr std::string_view kScreenSharing = "screen sharing";
  static constexpr std::string_view kSecureInput = "secure input";
  static constexpr std::string_view kExcludedApplication = "excluded application";
  static constexpr std::string_view kSensitiveWindow = "private or sensitive window";
  static constexpr std::string_view kExcludedSite = "excluded site";

  // A window on the screen as the screen-sharing test sees it.
  struct ScreenWindow {
    std::string owner;  // its application's name
    std::string title;
  };
  // The windows on the screen now, front first.
  using ScreenWindows = std::function<std::vector<ScreenWindow>()>;

  // Every member is needed. The lexicon outlives the gate.
  struct Services {
    std::shared_ptr<SessionState> session;
    std::shared_ptr<UserSettings> settings;
    ScreenWindows screenWindows;
    const CapturePrivacyLexicon* lexicon = nullptr;
  };

  explicit CapturePrivacyGate(Services services);

  // The windows the screen capture service sees on the screen, front first: every window,
  // not only those of applications a desktop entry describes, since a sharing indicator is
  // often a bare window.
  static ScreenWindows onScreenWindows(std::shared_ptr<ScreenCapture> screen);

  // Any thread. Whether anything may be captured now: locked, then power saving, then screen
  // sharing, then secure input; the first that holds is the answer.
  CaptureGateResult evaluateContext() const;
  // Any thread. Whether the application (its desktop-file id; empty when it has none) may be
  // captured.
  CaptureGateResult evaluateApp(std::string_view bundleId) const;
  // Any thread. Whether a window with this title may be captured. Sites are matched against
  // the title only: the gate never sees an address.
  CaptureGateResult evaluateTitle(std::string_view title) const;

  // Whether a window on the screen shows that the screen is being shared.
  bool screenSharingIsDetectable() const;

  // The privacy word table the gate reads.
  const CapturePrivacyLexicon& lexicon() const { return *services_.lexicon; }

 private:
  Services services_;
};

}  // namespace mivora
