#pragma once

#include <QWidget>

#include <functional>

namespace mivora {

// Stands in for the settings window until it is built: lists every setting with its default
// and the file the settings are kept in.
class SettingsPlaceholderWindow : public QWidget {
 public:
  static constexpr int kWidth = 740;
  static constexpr int kHeight = 560;

  explicit SettingsPlaceholderWindow(QWidget* parent = nullptr);
};

}  // namespace mivora
