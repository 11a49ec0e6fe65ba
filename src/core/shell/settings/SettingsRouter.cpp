#include "core/shell/settings/SettingsRouter.h"

#include <utility>
#include <vector>

namespace mivora {

void SettingsRouter::request(std::optional<SettingsPage> page) {
  // A request for the page already waiting is a change all the same: each is followed.
  requested_ = page;
  section_.reset();
  notify();
}

void SettingsRouter::request(const SettingsLocation& location) {
  requested_ = location.page;
  section_ = location.section;
  notify();
}

std::optional<SettingsSection> SettingsRouter::takeSection() {
  return std::exchange(section_, std::nullopt);
}

std::optional<SettingsPage> SettingsRouter::take() {
  const auto page = requested_;
  if (page) {
    requested_.reset();
    notify();
  }
  return page;
}

SettingsRouter::ObserverId SettingsRouter::observe(std::function<void()> onChange) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(onChange));
  return id;
}

void SettingsRouter::removeObserver(ObserverId id) { observers_.erase(id); }

void SettingsRouter::notify() {
  std::vector<std::function<void()>> listeners;
  for (const auto& [id, listener] : observers_) listeners.push_back(listener);
  for (const auto& listener : listeners) listener();
}

}  // namespace mivora
