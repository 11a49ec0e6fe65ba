#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/shell/settings/VizaModelInstallViewModel.h"

namespace mivora {

// What the install view of the Search page (its status row) and the first-run window's model
// page (its status card) show for one phase of the install flow: a leading symbol or spinner,
// one text in one tone, a progress bar, the controls, and a footnote.
struct LocalModelInstallRow {
  enum class Symbol { none, spinner, info, checkmark, warning };
  enum class Tone { secondary, green, orange };
  enum class Bar { none, determinate, indeterminate };
  enum class Action { download, cancel, remove, fix, checkAgain, showLog, tryAgain };

  Symbol symbol = Symbol::none;
  std::string text;
  Tone tone = Tone::secondary;
  Bar bar = Bar::none;
  double fraction = 0;  // for a determinate bar
  // In the order shown; `cancel`, `remove`, `checkAgain` and `showLog` are plain buttons.
  std::vector<Action> actions;
  std::string footnote;
  // The switch that picks the larger model, shown below the row.
  bool showsLargerModelSwitch = false;

  // The Search page's status row of the phase; an unsupported phase shows `unsupportedReason`
  // (`PlatformSupport::unsupportedReason` of the preferred configuration).
  static LocalModelInstallRow settingsRow(const VizaModelInstallViewModel::Phase& phase,
                                          std::string_view unsupportedReason);
  // The first-run window's status card of the phase, the same way.
  static LocalModelInstallRow firstRunCard(const VizaModelInstallViewModel::Phase& phase,
                                           std::string_view unsupportedReason);

  // The settings row's download line and bar value of a progress report.
  static std::string installingText(const ModelDownloadProgress& progress);
  static double progressFraction(const ModelDownloadProgress& progress);
  // The first-run card's.
  static std::string downloadText(const ModelDownloadProgress& progress);
  static double downloadFraction(const ModelDownloadProgress& progress);

  static std::string_view title(Action action);

  friend bool operator==(const LocalModelInstallRow&, const LocalModelInstallRow&) = default;
};

}  // namespace mivora
