#include "platform/fake/FakePermissionBackend.h"

#include <utility>

namespace mivora {
namespace {

template <typename T>
void include(std::set<T>& members, const T& member, bool included) {
  if (included) {
    members.insert(member);
  } else {
    members.erase(member);
  }
}

}  // namespace

void FakePermissionBackend::setGranted(Grant grant, bool granted) {
  std::lock_guard lock(mutex_);
  include(granted_, grant, granted);
}

void FakePermissionBackend::setGrantedOnRequest(Grant grant, bool granted) {
  std::lock_guard lock(mutex_);
  include(grantedOnRequest_, grant, granted);
}

void FakePermissionBackend::setRunningBrowsers(std::vector<std::string> browserIds) {
  std::lock_guard lock(mutex_);
  runningBrowsers_ = std::move(browserIds);
}

void FakePermissionBackend::setAutomationPermitted(const std::string& browserId, bool permitted) {
  std::lock_guard lock(mutex_);
  include(automationPermitted_, browserId, permitted);
}

std::vector<PermissionBackend::Grant> FakePermissionBackend::requestedGrants() const {
  std::lock_guard lock(mutex_);
  return requestedGrants_;
}

std::vector<FakePermissionBackend::AutomationQuery> FakePermissionBackend::automationQueries()
    const {
  std::lock_guard lock(mutex_);
  return automationQueries_;
}

std::vector<std::string> FakePermissionBackend::openedPanes() const {
  std::lock_guard lock(mutex_);
  return openedPanes_;
}

bool FakePermissionBackend::isGranted(Grant grant) const {
  std::lock_guard lock(mutex_);
  return granted_.contains(grant);
}

bool FakePermissionBackend::requestGrant(Grant grant) {
  std::lock_guard lock(mutex_);
  requestedGrants_.push_back(grant);
  if (grantedOnRequest_.contains(grant)) granted_.insert(grant);
  return granted_.contains(grant);
}

std::vector<std::string> FakePermissionBackend::runningBrowsers() const {
  std::lock_guard lock(mutex_);
  return runningBrowsers_;
}

bool FakePermissionBackend::mayAutomate(const std::string& browserId, bool mayAskUser) {
  std::lock_guard lock(mutex_);
  automationQueries_.push_back({browserId, mayAskUser});
  return automationPermitted_.contains(browserId);
}

void FakePermissionBackend::openSettingsPane(std::string_view anchor) {
  std::lock_guard lock(mutex_);
  openedPanes_.emplace_back(anchor);
}

}  // namespace mivora
