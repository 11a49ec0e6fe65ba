#include "core/capture/CaptureWindowReader.h"

#include <algorithm>

namespace mivora {

std::chrono::milliseconds CaptureWindowReader::timeToSettle(const FrontmostApp::FrontWindow& window,
                                                             Date now) const {
  std::lock_guard lock(mutex_);
  if (!front_ || front_->processId != window.processId || front_->windowId != window.windowId ||
      front_->title != window.title || now < front_->since) {
    front_ = Seen{window.processId, window.windowId, window.title, now};
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(kSettleTime - (now - front_->since));
  return std::max(left, std::chrono::milliseconds(0));
}

FocusedWindow::Info CaptureWindowReader::read(const FrontmostApp::FrontWindow& window,
                                              const IndexPolicy& policy,
                                              const WindowDocuments& documents, Date now) const {
  // What the window shows is not known yet: nothing of it may be kept for now.
  const std::chrono::milliseconds left = timeToSettle(window, now);
  if (left > std::chrono::milliseconds(0)) return {.withheld = true, .readableIn = left};
  return FocusedWindow::read(window, policy, documents);
}

}  // namespace mivora
