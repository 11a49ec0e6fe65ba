#include "core/localai/PlatformSupport.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <string>

#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaModelInstaller.h"

namespace mivora {

namespace {

bool manifestLists(const VizaModelConfiguration& config, const VizaModelInstaller& installer) {
  const auto manifest = installer.loadManifest();
  return manifest && manifest.value().entry(config) != nullptr;
}

}  // namespace

bool PlatformSupport::isSupported(const VizaModelConfiguration& config,
                                  const VizaModelInstaller& installer) {
  if (isForcedOff()) return false;
  return isSupported(machine(), manifestLists(config, installer), false);
}

std::string_view PlatformSupport::unsupportedReason(std::string_view machine,
                                                    bool manifestListsModel, bool forcedOff) {
  if (forcedOff) return kSwitchedOff;
  if (!isSupportedMachine(machine)) return kUnsupportedMachine;
  if (!manifestListsModel) return kNoModel;
  return {};
}

std::string_view PlatformSupport::unsupportedReason(const VizaModelConfiguration& config) {
  if (isForcedOff()) return kSwitchedOff;
  const VizaModelInstaller installer(VizaModelInstaller::chosenManifest(), /*install=*/{});
  return unsupportedReason(machine(), manifestLists(config, installer), false);
}

bool PlatformSupport::isSupported(std::string_view machine, bool manifestListsModel,
                                  bool forcedOff) {
  return !forcedOff && manifestListsModel && isSupportedMachine(machine);
}

bool PlatformSupport::isSupportedMachine(std::string_view machine) {
  return machine == "x86_64" || machine == "aarch64";
}

std::string PlatformSupport::machine() {
  utsname name{};
  if (uname(&name) != 0) return {};
  return name.machine;
}

bool PlatformSupport::isForcedOff() {
  const char* value = std::getenv(std::string(kForceUnsupportedVariable).c_str());
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace mivora
