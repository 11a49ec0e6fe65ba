#include "core/capture/CapturePrivacyGate.h"

#include <algorithm>

#include "core/model/UserSettings.h"
#include "core/runtime/Text.h"
#include "platform/ScreenCapture.h"

namespace mivora {
namespace {

bool containsAny(std::string_view text, const std::vector<std::string>& fragments) {
  return std::ranges::any_of(fragments, [&](const std::string& fragment) {
    return text.find(fragment) != std::string_view::npos;
  });
}

// Every window on the screen, front first (`_NET_CLIENT_LIST_STACKING`), not only those of
// applications a desktop entry describes: a sharing indicator is often a bare window.
std::vector<CapturePrivacyGate::ScreenWindow> onScreenWindows() {
  std::vector<CapturePrivacyGate::ScreenWindow> windows;
  for (const OnScreenWindow& window : ScreenCapture::shared()->onScreenWindows()) {
    windows.push_back({.owner = window.owner, .title = window.title});
  }
  return windows;
}

CaptureGateResult paused(std::string_view reason) {
  return CaptureGateResult::paused(std::string(reason));
}

}  // namespace

CapturePrivacyGate::CapturePrivacyGate(Services services) : services_(std::move(services)) {
  // The session's state is the platform service's, read when that service is made: made
  // here, a gate made while the screen is locked starts paused.
  if (!services_.session) services_.session = SessionState::shared();
  if (!services_.screenWindows) services_.screenWindows = onScreenWindows;
}

CapturePrivacyGate& CapturePrivacyGate::shared() {
  static CapturePrivacyGate gate;
  return gate;
}

const CapturePrivacyLexicon& CapturePrivacyGate::lexicon() const {
  return services_.lexicon ? *services_.lexicon : CapturePrivacyLexicon::shared();
}

std::shared_ptr<UserSettings> CapturePrivacyGate::settings() const {
  return services_.settings ? services_.settings : UserSettings::shared();
}

CaptureGateResult CapturePrivacyGate::evaluateContext() const {
  if (services_.session->isLocked()) return paused(kScreenLocked);
  if (services_.session->isLowPowerMode()) return paused(kLowPowerMode);
  if (screenSharingIsDetectable()) return paused(kScreenSharing);
  if (services_.session->isSecureInputOn()) return paused(kSecureInput);
  return CaptureGateResult::allowed();
}

bool CapturePrivacyGate::screenSharingIsDetectable() const {
  const CapturePrivacyLexicon& words = lexicon();
  for (const ScreenWindow& window : services_.screenWindows()) {
    const std::string owner = text::lowercased(window.owner);
    if (std::ranges::find(words.screenSharingOwners, owner) != words.screenSharingOwners.end()) {
      return true;
    }
    if (containsAny(text::lowercased(window.title), words.screenSharingTitleFragments)) return true;
  }
  return false;
}

CaptureGateResult CapturePrivacyGate::evaluateApp(std::string_view bundleId) const {
  const std::string lowered = text::lowercased(bundleId);
  if (containsAny(lowered, lexicon().prohibitedBundleFragments)) return paused(kExcludedApplication);
  for (const std::string& excluded : settings()->visualMivoraExcludedBundleIDs()) {
    if (text::lowercased(excluded) == lowered) return paused(kExcludedApplication);
  }
  return CaptureGateResult::allowed();
}

CaptureGateResult CapturePrivacyGate::evaluateTitle(std::string_view title) const {
  const std::string lowered = text::lowercased(title);
  if (containsAny(lowered, lexicon().prohibitedTitleFragments)) return paused(kSensitiveWindow);
  for (const std::string& site : settings()->visualMivoraExcludedSites()) {
    if (site.empty()) continue;
    if (lowered.find(text::lowercased(site)) != std::string::npos) return paused(kExcludedSite);
  }
  return CaptureGateResult::allowed();
}

}  // namespace mivora
