#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "core/shell/settings/PrivacyPageModel.h"

class QTimer;

namespace mivora {

class SettingsForm;
struct SettingsPageContext;

// The Privacy & Permissions page: each permission with what Linux tests for it, what stays on
// this computer, and the rows that delete stored data, each leaving its notice. The
// permissions are tested again every second while the page is shown.
class PrivacyPage : public QWidget {
 public:
  explicit PrivacyPage(const SettingsPageContext& context, QWidget* parent = nullptr);
  // `exportSearchHistory` is the row that exports the search history; empty: no such row.
  PrivacyPage(PrivacyPageModel::PermissionStates initial, PrivacyPageModel::Stores stores,
              QWidget* parent = nullptr, std::function<void()> exportSearchHistory = {});
  ~PrivacyPage() override;

  const PrivacyPageModel& model() const { return model_; }
  // Runs a clear row and waits for its notice (tests and screenshots).
  void clearNow(PrivacyPageModel::ClearRow row);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void permissionRow(SystemPermission permission);
  void startClear(PrivacyPageModel::ClearRow row);

  PrivacyPageModel model_;
  PrivacyPageModel::Stores stores_;
  std::function<void()> exportSearchHistory_;
  std::unique_ptr<SettingsForm> form_;
  QTimer* poll_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
