#pragma once

#include <functional>
#include <memory>

#include "core/shell/settings/VizaModelInstallViewModel.h"

namespace mivora {

// The operations of the install flow that the install view and the first-run window use,
// so each can be shown a flow in any phase. `over` binds the program's view model.
class LocalModelInstallFlow {
 public:
  using Phase = VizaModelInstallViewModel::Phase;

  virtual ~LocalModelInstallFlow() = default;
  virtual const Phase& phase() const = 0;
  // Told after every change of the phase.
  virtual void setOnChange(std::function<void()> onChange) = 0;
  virtual void refresh(const VizaModelConfiguration& config) = 0;
  virtual void run(const VizaModelConfiguration& config, bool reinstallRuntime) = 0;
  virtual void cancelInstall() = 0;

  // A flow that stays `unsupported` and does nothing: where no installer is connected.
  static std::shared_ptr<LocalModelInstallFlow> unsupported();
  static std::shared_ptr<LocalModelInstallFlow> over(
      std::shared_ptr<VizaModelInstallViewModel> viewModel);
};

}  // namespace mivora
