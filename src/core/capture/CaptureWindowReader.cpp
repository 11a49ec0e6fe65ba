#include "core/capture/CaptureWindowReader.h"

namespace mivora {

bool CaptureWindowReader::hasSettled(const FrontmostApp::FrontWindow& window, Date now) const {
  std::lock_guard lock(mutex_);
  if (!front_ || front_->processId != window.processId || front_->windowId != window.windowId ||
      front_->title != window.title || now < front_->since) {
    front_ = Seen{window.processId, window.windowId, window.title, now};
  }
  return now - front_->since >= kSettleTime;
}

FocusedWindow::Info CaptureWindowReader::read(const FrontmostApp::FrontWindow& window,
                                              const IndexPolicy& policy,
                                              const WindowDocuments& documents, Date now) const {
  // What the window shows is not known yet: nothing of it may be kept for now.
  if (!hasSettled(window, now)) return FocusedWindow::Info{.withheld = true};
  return FocusedWindow::read(window, policy, documents);
}

}  // namespace mivora
