#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/CapturePrivacyLexicon.h"
#include "platform/SessionState.h"

namespace mivora {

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

  struct Services {
    std::shared_ptr<SessionState> session;    // the shared session state when absent
    std::shared_ptr<UserSettings> settings;   // the shared settings when absent
    ScreenWindows screenWindows;              // the screen's windows when absent
    const CapturePrivacyLexicon* lexicon = nullptr;  // the shared table when absent
  };

  CapturePrivacyGate() : CapturePrivacyGate(Services{}) {}
  explicit CapturePrivacyGate(Services services);

  // The program's gate, made at the first use. The session's state is read when the gate is
  // made, so a gate made while the screen is locked starts paused.
  static CapturePrivacyGate& shared();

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

 private:
  const CapturePrivacyLexicon& lexicon() const;
  std::shared_ptr<UserSettings> settings() const;

  Services services_;
};

}  // namespace mivora
