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

CaptureGateResult paused(std::string_view reason) {
  return CaptureGateResult::paused(std::string(reason));
}

}  // namespace

CapturePrivacyGate::CapturePrivacyGate(Services services) : services_(std::move(services)) {}

CapturePrivacyGate::ScreenWindows CapturePrivacyGate::onScreenWindows(
    std::shared_ptr<ScreenCapture> screen) {
  return [screen = std::move(screen)] {
    std::vector<ScreenWindow> windows;
    for (const OnScreenWindow& window : screen->onScreenWindows()) {
      windows.push_back({.owner = window.owner, .title = window.title});
    }
    return windows;
  };
}

CaptureGateResult CapturePrivacyGate::evaluateContext() const {
  if (services_.session->isLocked()) return paused(kScreenLocked);
  if (services_.session->isLowPowerMode()) return paused(kLowPowerMode);
  if (screenSharingIsDetectable()) return paused(kScreenSharing);
  if (services_.session->isSecureInputOn()) return paused(kSecureInput);
  return CaptureGateResult::allowed();
}

bool CapturePrivacyGate::screenSharingIsDetectable() const {
  const CapturePrivacyLexicon& words = *services_.lexicon;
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
  if (containsAny(lowered, services_.lexicon->prohibitedBundleFragments)) return paused(kExcludedApplication);
  for (const std::string& excluded : services_.settings->visualMivoraExcludedBundleIDs()) {
    if (text::lowercased(excluded) == lowered) return paused(kExcludedApplication);
  }
  return CaptureGateResult::allowed();
}

CaptureGateResult CapturePrivacyGate::evaluateTitle(std::string_view title) const {
  const std::string lowered = text::lowercased(title);
  if (containsAny(lowered, services_.lexicon->prohibitedTitleFragments)) return paused(kSensitiveWindow);
  for (const std::string& site : services_.settings->visualMivoraExcludedSites()) {
    if (site.empty()) continue;
    if (lowered.find(text::lowercased(site)) != std::string::npos) return paused(kExcludedSite);
  }
  return CaptureGateResult::allowed();
}

}  // namespace mivora
