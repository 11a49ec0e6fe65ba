#pragma once

#include <QDialog>

#include <functional>

namespace mivora {

// Stands in for the first-run window until it is built: a welcome and a Finish button, which
// marks the setup complete and hands over to the launcher.
class OnboardingPlaceholderWindow : public QDialog {
 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 520;

  explicit OnboardingPlaceholderWindow(std::function<void()> onFinish, QWidget* parent = nullptr);
};

}  // namespace mivora
