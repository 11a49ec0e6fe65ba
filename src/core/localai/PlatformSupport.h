#pragma once

#include <string>
#include <string_view>

namespace mivora {

class VizaModelInstaller;
struct VizaModelConfiguration;

// Whether Local AI can run on this computer: a 64-bit x86 or ARM processor, and a model
// manifest that lists the chosen preset (the manifest shipped without entries lists none, so
// Local AI then counts as unsupported: the first run skips the model page and search keeps
// its built-in ranking instead of failing a download). The environment switch
// `MIVORA_LOCAL_AI_UNSUPPORTED=1` forces unsupported, for tests.
class PlatformSupport {
 public:
  // For the configuration, from this machine, the installer's manifest and the switch.
  static bool isSupported(const VizaModelConfiguration& config,
                          const VizaModelInstaller& installer);
  // The rule behind it. `machine` as uname(2) names the processor.
  static bool isSupported(std::string_view machine, bool manifestListsModel, bool forcedOff);

  static bool isSupportedMachine(std::string_view machine);
  // uname(2)'s machine of this computer ("x86_64", "aarch64"); empty when unknown.
  static std::string machine();
  // The switch is set to a non-empty value other than "0".
  static bool isForcedOff();

  static constexpr std::string_view kForceUnsupportedVariable = "MIVORA_LOCAL_AI_UNSUPPORTED";

  // Why Local AI can't run here, for the texts that say so: the first rule that fails.
  static constexpr std::string_view kNoModel = "No model is available for Local AI in this build.";
  static constexpr std::string_view kUnsupportedMachine =
      "Local AI needs a 64-bit Intel, AMD or ARM processor.";
  static constexpr std::string_view kSwitchedOff = "Local AI is switched off for this run.";
  static std::string_view unsupportedReason(std::string_view machine, bool manifestListsModel,
                                            bool forcedOff);
  // For the given configuration, from this machine, the manifest the program's installer reads
  // (`VizaModelInstaller::chosenManifest`, else the bundle's) and the switch.
  static std::string_view unsupportedReason(const VizaModelConfiguration& config);
};

}  // namespace mivora
