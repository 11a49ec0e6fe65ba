#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/PermissionBackend.h"

namespace mivora {

// An in-memory permission backend. Every grant starts withheld; a request grants what was
// marked as granted on request, and every call that reaches the "system" is recorded.
class FakePermissionBackend final : public PermissionBackend {
 public:
  struct AutomationQuery {
    std::string browserId;
    bool mayAskUser = false;
    friend bool operator==(const AutomationQuery&, const AutomationQuery&) = default;
  };

  void setGranted(Grant grant, bool granted);
  // What the system's prompt for the grant ends in: the user allows it or not.
  void setGrantedOnRequest(Grant grant, bool granted);
  void setRunningBrowsers(std::vector<std::string> browserIds);
  void setAutomationPermitted(const std::string& browserId, bool permitted);

  std::vector<Grant> requestedGrants() const;
  std::vector<AutomationQuery> automationQueries() const;
  std::vector<std::string> openedPanes() const;

  bool isGranted(Grant grant) const override;
  bool requestGrant(Grant grant) override;
  std::vector<std::string> runningBrowsers() const override;
  bool mayAutomate(const std::string& browserId, bool mayAskUser) override;
  void openSettingsPane(std::string_view anchor) override;

 private:
  mutable std::mutex mutex_;
  std::set<Grant> granted_;                         // guarded by mutex_
  std::set<Grant> grantedOnRequest_;                // guarded by mutex_
  std::vector<std::string> runningBrowsers_;        // guarded by mutex_
  std::set<std::string> automationPermitted_;       // guarded by mutex_
  std::vector<Grant> requestedGrants_;              // guarded by mutex_
  std::vector<AutomationQuery> automationQueries_;  // guarded by mutex_
  std::vector<std::string> openedPanes_;            // guarded by mutex_
};

}  // namespace mivora
