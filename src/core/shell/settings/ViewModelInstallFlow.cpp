#include "core/shell/settings/LocalModelInstallFlow.h"

// The program's install flow behind the interface the views use.
namespace mivora {
namespace {

class ViewModelFlow final : public LocalModelInstallFlow {
 public:
  explicit ViewModelFlow(std::shared_ptr<VizaModelInstallViewModel> viewModel)
      : viewModel_(std::move(viewModel)) {}

  const Phase& phase() const override { return viewModel_->phase(); }
  void setOnChange(std::function<void()> onChange) override {
    viewModel_->setOnChange(std::move(onChange));
  }
  void refresh(const VizaModelConfiguration& config) override { viewModel_->refresh(config); }
  void run(const VizaModelConfiguration& config, bool reinstallRuntime) override {
    viewModel_->run(config, reinstallRuntime);
  }
  void cancelInstall() override { viewModel_->cancelInstall(); }

 private:
  std::shared_ptr<VizaModelInstallViewModel> viewModel_;
};

}  // namespace

std::shared_ptr<LocalModelInstallFlow> LocalModelInstallFlow::over(
    std::shared_ptr<VizaModelInstallViewModel> viewModel) {
  return std::make_shared<ViewModelFlow>(std::move(viewModel));
}

}  // namespace mivora
