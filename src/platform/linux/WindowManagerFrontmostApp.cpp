#include "platform/linux/WindowManagerFrontmostApp.h"

#include <unistd.h>

#include "core/runtime/BuildInfo.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

FrontmostApp::Context contextOf(const RunningApplication& application) {
  return {.appName = application.name, .bundleId = application.id};
}

}  // namespace

bool WindowManagerFrontmostApp::isLauncher(const RunningApplication& application) {
  return text::lowercased(application.id) == build::kDesktopId;
}

std::optional<RunningApplication> WindowManagerFrontmostApp::focused() const {
  const auto windows = windows_ ? windows_ : WindowManager::shared();
  return windows->frontmostApplication();
}

FrontmostApp::Context WindowManagerFrontmostApp::current() const {
  const auto application = focused();
  if (!application) return {};
  if (!isLauncher(*application)) return contextOf(*application);
  std::lock_guard lock(mutex_);
  return beforeLauncher_;
}

std::optional<FrontmostApp::FrontWindow> WindowManagerFrontmostApp::frontWindow() const {
  const auto windows = windows_ ? windows_ : WindowManager::shared();
  auto active = windows->activeWindow();
  if (!active) return std::nullopt;
  const bool ours = isLauncher(active->application) || active->processId == getpid();
  return FrontWindow{.application = contextOf(active->application),
                     .processId = active->processId,
                     .windowId = active->id,
                     .title = std::move(active->title),
                     .isLauncher = ours};
}

void WindowManagerFrontmostApp::rememberBeforeLauncherShows() {
  const auto application = focused();
  // A launcher window in front (the settings, the large preview) keeps the earlier answer.
  if (application && isLauncher(*application)) return;
  std::lock_guard lock(mutex_);
  beforeLauncher_ = application ? contextOf(*application) : Context{};
}

}  // namespace mivora
