#pragma once

#include <memory>

namespace mivora {

class FloatingPanel;
class LauncherViewModel;

// Keeps the panel's size on the view model's layout: applies the current size at once and
// animates every later change. Destroying the binding stops it.
class PanelSizeBinding {
 public:
  PanelSizeBinding(FloatingPanel& panel, LauncherViewModel& viewModel);
  ~PanelSizeBinding();
  PanelSizeBinding(const PanelSizeBinding&) = delete;
  PanelSizeBinding& operator=(const PanelSizeBinding&) = delete;

 private:
  LauncherViewModel& viewModel_;
};

std::unique_ptr<PanelSizeBinding> bindPanelSize(FloatingPanel& panel, LauncherViewModel& viewModel);

}  // namespace mivora
