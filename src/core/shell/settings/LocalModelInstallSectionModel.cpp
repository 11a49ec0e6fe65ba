#include "core/shell/settings/LocalModelInstallSectionModel.h"

#include "core/model/UserSettings.h"
#include "core/shell/settings/LocalModelInstallFlow.h"
#include "core/localai/PlatformSupport.h"
#include "platform/FileRevealer.h"

namespace mivora {

LocalModelInstallSectionModel::LocalModelInstallSectionModel(Services services)
    : services_(std::move(services)) {
  services_.install->setOnChange([this] {
    if (onChange_) onChange_();
  });
}

LocalModelInstallSectionModel::~LocalModelInstallSectionModel() {
  services_.install->setOnChange({});
}

VizaModelConfiguration LocalModelInstallSectionModel::configuration() const {
  return VizaModelConfiguration::preferred(*services_.settings);
}

void LocalModelInstallSectionModel::appeared() { services_.install->refresh(configuration()); }

LocalModelInstallRow LocalModelInstallSectionModel::row() const {
  return LocalModelInstallRow::settingsRow(services_.install->phase(),
                                           PlatformSupport::unsupportedReason(configuration()));
}

bool LocalModelInstallSectionModel::prefersStandardModel() const {
  return services_.settings->vizaPreferredModelIsStandard();
}

void LocalModelInstallSectionModel::setPrefersStandardModel(bool standard) {
  if (standard == prefersStandardModel()) return;
  services_.settings->setVizaPreferredModelIsStandard(standard);
  services_.install->refresh(configuration());
}

void LocalModelInstallSectionModel::perform(LocalModelInstallRow::Action action) {
  using Action = LocalModelInstallRow::Action;
  switch (action) {
    case Action::download:
    case Action::tryAgain: return services_.install->run(configuration(), false);
    // The runtime is unloaded, its environment rebuilt and the model fetched again.
    case Action::fix: return services_.install->run(configuration(), true);
    case Action::checkAgain: return services_.install->refresh(configuration());
    case Action::cancel: return services_.install->cancelInstall();
    case Action::remove: return remove();
    case Action::showLog:
      // Selected in its folder where the file manager can, else the folder opens.
      if (services_.revealer) services_.revealer->reveal(services_.workerLog);
      return;
  }
}

// The model files go; the runtime stays loaded and the Python environment installed.
void LocalModelInstallSectionModel::remove() {
  const auto config = configuration();
  if (services_.removeModel) services_.removeModel(config);
  services_.install->refresh(config);
  if (services_.refreshHealth) services_.refreshHealth();
}

}  // namespace mivora
