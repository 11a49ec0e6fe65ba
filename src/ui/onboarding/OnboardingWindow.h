#pragma once

#include <QWidget>

#include <memory>

#include "core/shell/settings/OnboardingModel.h"

class QTimer;
class QVBoxLayout;

namespace mivora {

// The first-run window: progress dots, the page of the current step (welcome, Local AI
// download, permissions, closing), a divider and the footer with "Back", the two plain texts
// and the primary pill. 600 by 520, titled "Set Up Orvanta". While it exists the permissions
// are tested every second; a newly held one brings it to the front. It never closes itself.
class OnboardingWindow : public QWidget {
 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 520;

  // `services.raiseWindow` is filled in by the window.
  OnboardingWindow(OnboardingStep start, OnboardingModel::Services services,
                   QWidget* parent = nullptr);
  ~OnboardingWindow() override;

  OnboardingModel& model() const { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render();
  QWidget* page();
  QWidget* welcomePage();
  QWidget* modelPage();
  QWidget* permissionsPage();
  QWidget* readyPage();
  QWidget* pressHotkeyLine(QWidget* page, const QColor& secondary);
  QWidget* header(std::string_view symbol, const QString& title, const QString& subtitle);
  QWidget* footer();
  void bringToFront();

  std::unique_ptr<OnboardingModel> model_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  QTimer* poll_ = nullptr;
  bool appeared_ = false;
};

}  // namespace mivora
