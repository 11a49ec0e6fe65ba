#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/shell/settings/SettingsPage.h"

namespace mivora {

// The request for a settings page: a caller sets the page it wants and opens the window; the
// window shows it, whether made now or already open, and clears the request, so a request is
// followed exactly once. The program has one, held by its application delegate beside the
// window. Main thread only.
class SettingsRouter {
 public:
  using ObserverId = std::uint64_t;

  std::optional<SettingsPage> requested() const { return requested_; }
  // Stores the request (also the same page again) and tells the observers when it changed.
  void request(std::optional<SettingsPage> page);
  // A page and a place on it: the place waits for `takeSection` after the page is taken.
  void request(const SettingsLocation& location);
  // The request, which is cleared; nothing when none waits.
  std::optional<SettingsPage> take();
  // The place asked for with the page last taken, which is cleared.
  std::optional<SettingsSection> takeSection();

  ObserverId observe(std::function<void()> onChange);
  void removeObserver(ObserverId id);

 private:
  void notify();

  std::optional<SettingsPage> requested_;
  std::optional<SettingsSection> section_;
  std::map<ObserverId, std::function<void()>> observers_;
  ObserverId nextObserverId_ = 1;
};

}  // namespace mivora
