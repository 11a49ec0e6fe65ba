#pragma once

#include <QWidget>

#include <functional>

#include "core/shell/settings/LocalModelInstallRow.h"

namespace mivora {

// Draws one install row: the symbol or spinner and the text, the controls that sit on its
// line (Download, Cancel, Remove) at its end, the progress bar, the controls below it, and
// the footnote. The Search page draws the bordered buttons as the toolkit's buttons; the
// first-run window draws them as primary pills and "Cancel" as accent-coloured text.
class LocalModelInstallRowView : public QWidget {
 public:
  enum class Style { settings, firstRun };

  LocalModelInstallRowView(const LocalModelInstallRow& row, Style style,
                           std::function<void(LocalModelInstallRow::Action)> perform,
                           QWidget* parent = nullptr);

 private:
  QWidget* control(LocalModelInstallRow::Action action);
  QWidget* statusLine(const LocalModelInstallRow& row);

  Style style_;
  std::function<void(LocalModelInstallRow::Action)> perform_;
};

}  // namespace mivora
