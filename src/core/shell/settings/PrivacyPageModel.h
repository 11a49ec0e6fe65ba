#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/model/SystemPermission.h"

namespace mivora {

class ActivityHistory;
class ActivityStore;
class EvidenceIndex;
class MivoraDataStore;

// The Privacy & Permissions page without its widgets: which permissions are held, what each
// row says about the test Linux makes, and the four rows that delete stored data.
class PrivacyPageModel {
 public:
  using PermissionStates = std::map<SystemPermission, bool>;

  // What a permission row shows: the texts describe what is tested on this system.
  struct PermissionText {
    std::string_view title;
    std::string_view detail;
    std::string_view icon;  // a symbol name, as the launcher's icons take it
  };

  enum class ClearRow { searchHistory, activityContext, visibleContent, clipboard };

  // The row that exports the search history, as the tray's command is named.
  static constexpr std::string_view kExportSearchHistoryTitle =
      "Export Search History for Evaluation\u2026";

  struct ClearRowText {
    std::string_view title;
    std::string_view icon;
    bool destructiveTint;
    std::string_view done;    // the notice when every step succeeded
    std::string_view failed;  // the notice when any step failed
  };

  // The stores the clear rows delete from.
  struct Stores {
    std::shared_ptr<MivoraDataStore> records;
    std::shared_ptr<ActivityHistory> history;
    std::shared_ptr<EvidenceIndex> evidence;
    std::shared_ptr<ActivityStore> timeline;

    // The activity history's own evidence index and timeline beside `records`.
    static Stores of(std::shared_ptr<MivoraDataStore> records,
                     std::shared_ptr<ActivityHistory> history);
  };

  // Every permission's state, tested now without asking anyone. Main thread, cheap enough
  // for a timer of one second.
  static PermissionStates currentState();
  static PermissionText text(SystemPermission permission);
  static std::span<const ClearRow> clearRows();
  static ClearRowText text(ClearRow row);

  // Blocking; any thread but the main one. Runs every step of the row, also after a step
  // failed, and answers the notice to show.
  static std::string clear(ClearRow row, const Stores& stores);

  explicit PrivacyPageModel(PermissionStates initial) : granted_(std::move(initial)) {}

  const PermissionStates& granted() const { return granted_; }
  bool isGranted(SystemPermission permission) const;
  // Tests every permission again; true when any answer changed.
  bool refresh();
  // Main thread. Asks for the permission the system's way, then tests again.
  void request(SystemPermission permission);

  const std::string& notice() const { return notice_; }
  void setNotice(std::string notice) { notice_ = std::move(notice); }

 private:
  PermissionStates granted_;
  std::string notice_;
};

}  // namespace mivora
