#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/capture/FocusedWindow.h"
#include "core/runtime/Date.h"

namespace mivora {

// How both recorders read the window in front: `FocusedWindow` over the platform's documents,
// after a wait. A window comes to the front before its application has opened or registered
// the document it shows (the recently-used list is written a moment after the window appears),
// so a window is withheld until it has stayed in front, with the same title, for
// `kSettleTime`, and the withheld result says how long that still is; the reads after that
// decide. A window is read only once its title has stopped changing.
class CaptureWindowReader {
 public:
  static constexpr std::chrono::milliseconds kSettleTime{2000};

  // Any thread; blocks while the process's files are read. The first read of a window notes
  // `now` as the time it was seen in front.
  FocusedWindow::Info read(const FrontmostApp::FrontWindow& window, const IndexPolicy& policy,
                           const WindowDocuments& documents, Date now) const;

 private:
  struct Seen {
    std::int64_t processId = 0;
    std::uint32_t windowId = 0;
    std::string title;
    Date since;
  };

  // How much longer the window has to stay in front before it may be read; zero once it has.
  std::chrono::milliseconds timeToSettle(const FrontmostApp::FrontWindow& window, Date now) const;

  mutable std::mutex mutex_;
  mutable std::optional<Seen> front_;  // guarded by mutex_; the window last read
};

}  // namespace mivora
