#include "core/shell/settings/PrivacyPageModel.h"

#include <array>
#include <exception>
#include <utility>

#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/EvidenceSource.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/FailureReport.h"
#include "core/store/ActivityStore.h"

namespace mivora {
namespace {

constexpr std::array<PrivacyPageModel::PermissionText, enumCount<SystemPermission>()>
    kPermissionTexts = {{
        {"Files in your home folder",
         "Held while Orvanta can list your home folder: Desktop, Documents, Downloads and "
         "browser history are searched.",
         "folder.fill"},
        {"Open windows",
         "Held in an X11 session, or while the desktop's accessibility bus is on: find and "
         "switch to any open window.",
         "macwindow.on.rectangle"},
        {"Browser tabs",
         "Held while a supported browser runs and its profile folder, where it keeps its "
         "open tabs, can be read.",
         "safari.fill"},
        {"Calendar",
         "Held while a calendar file can be read, in the usual places or a folder added in "
         "Search.",
         "calendar"},
        {"Visible content",
         "Held in an X11 session, which lets Orvanta read the window in front when that's "
         "turned on in Search.",
         "eye.fill"},
    }};

constexpr std::array kClearRows = {
    PrivacyPageModel::ClearRow::searchHistory, PrivacyPageModel::ClearRow::activityContext,
    PrivacyPageModel::ClearRow::visibleContent, PrivacyPageModel::ClearRow::clipboard};

constexpr std::array<PrivacyPageModel::ClearRowText, kClearRows.size()> kClearRowTexts = {{
    {"Clear Search History & Learned Choices", "trash", false,
     "Search history and learned choices cleared.",
     "Couldn't clear search history and learned choices."},
    {"Clear Activity Context", "trash", false, "Activity context cleared.",
     "Couldn't clear all activity context; what could be deleted is gone."},
    {"Clear Visible Content", "eye.slash", false, "Remembered visible content cleared.",
     "Couldn't clear all remembered visible content; what could be deleted is gone."},
    {"Clear Clipboard History", "trash", true, "Clipboard history cleared.",
     "Couldn't clear clipboard history."},
}};

// An evidence deletion reports its failure by throwing.
bool clearEvidence(EvidenceIndex& evidence, std::optional<EvidenceSource> source) {
  try {
    evidence.clear(source);
    return true;
  } catch (const std::exception& error) {
    FailureReport::shared().note("privacy settings",
                                 "clearing the evidence threw " + failureCause(error));
    return false;
  }
}

bool runSteps(PrivacyPageModel::ClearRow row, const PrivacyPageModel::Stores& stores) {
  using ClearRow = PrivacyPageModel::ClearRow;
  switch (row) {
    case ClearRow::searchHistory:
      return stores.records->clearSearchHistory();
    case ClearRow::activityContext:
      return stores.history->clearEachPart();
    case ClearRow::visibleContent: {
      // Both steps run whatever became of the first.
      const bool evidence = clearEvidence(*stores.evidence, EvidenceSource::visualMivora);
      const bool screenText = stores.timeline->forgetScreenText();
      return evidence && screenText;
    }
    case ClearRow::clipboard:
      return stores.records->clearClipboardHistory();
  }
  return false;
}

}  // namespace

PrivacyPageModel::Stores PrivacyPageModel::Stores::of(std::shared_ptr<MivoraDataStore> records,
                                                      std::shared_ptr<ActivityHistory> history) {
  return {.records = std::move(records),
          .history = history,
          .evidence = history->evidenceIndex(),
          .timeline = history->timeline()};
}

PrivacyPageModel::PermissionStates PrivacyPageModel::currentState() {
  PermissionStates states;
  for (const auto permission : allCases<SystemPermission>()) {
    states[permission] = mivora::isGranted(permission);
  }
  return states;
}

PrivacyPageModel::PermissionText PrivacyPageModel::text(SystemPermission permission) {
  return kPermissionTexts[static_cast<std::size_t>(permission)];
}

std::span<const PrivacyPageModel::ClearRow> PrivacyPageModel::clearRows() { return kClearRows; }

PrivacyPageModel::ClearRowText PrivacyPageModel::text(ClearRow row) {
  return kClearRowTexts[static_cast<std::size_t>(row)];
}

std::string PrivacyPageModel::clear(ClearRow row, const Stores& stores) {
  const ClearRowText texts = text(row);
  return std::string(runSteps(row, stores) ? texts.done : texts.failed);
}

bool PrivacyPageModel::isGranted(SystemPermission permission) const {
  const auto entry = granted_.find(permission);
  return entry != granted_.end() && entry->second;
}

bool PrivacyPageModel::refresh() {
  PermissionStates now = currentState();
  if (now == granted_) return false;
  granted_ = std::move(now);
  return true;
}

void PrivacyPageModel::request(SystemPermission permission) {
  mivora::request(permission);
  refresh();
}

}  // namespace mivora
