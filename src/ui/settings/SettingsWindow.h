#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/shell/settings/SettingsWindowState.h"
#include "ui/settings/SettingsPageContext.h"

class QListWidget;
class QStackedWidget;

namespace mivora {

class SettingsSidebarRow;

// The settings window: a sidebar of the pages on the left and the selected page on the right,
// fixed at 740 by 560. The page's widget is made anew whenever another page is selected; the
// badge of Privacy & Permissions counts the missing essential permissions, counted again
// every 2 seconds. Closing only hides the window.
class SettingsWindow : public QWidget {
 public:
  static constexpr int kWidth = 740;
  static constexpr int kHeight = 560;
  static constexpr int kSidebarWidth = 200;

  SettingsWindow(SettingsPageContext context, SettingsRouter& router,
                 std::function<int()> missingEssentialCount = {}, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  SettingsWindowState& state() { return state_; }
  // The widget of the page shown.
  QWidget* currentPage() const { return page_; }
  // The badge text of a sidebar row; empty without a badge.
  QString badgeText(SettingsPage page) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildSidebar();
  void showState();
  void replacePage();

  SettingsPageContext context_;
  SettingsWindowState state_;
  QListWidget* sidebar_ = nullptr;
  std::vector<SettingsSidebarRow*> rows_;
  QStackedWidget* pageArea_ = nullptr;
  QWidget* page_ = nullptr;
  std::optional<SettingsPage> pageShown_;
  QTimer badgeTimer_;
};

}  // namespace mivora
