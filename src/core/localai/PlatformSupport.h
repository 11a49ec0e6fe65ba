#pragma once

#include <string>
#include <string_view>

namespace mivora {

struct VizaModelConfiguration;

// Whether Local AI can run on this computer: a 64-bit x86 or ARM processor, and a model
// manifest that lists the chosen preset (the manifest shipped without entries lists none, so
// Local AI then counts as unsupported: the first run skips the model page and search keeps
// its built-in ranking instead of failing a download). The environment switch
// `MIVORA_LOCAL_AI_UNSUPPORTED=1` forces unsupported, for tests.
class PlatformSupport {
 public:
  // For the configuration, from this machine, the installer's manifest and the switch.
  static bool isSupported(const VizaModelConfiguration& config);
  // The rule behind it. `machine` as uname(2) names the processor.
  static bool isSupported(std::string_view machine, bool manifestListsModel, bool forcedOff);

  static bool isSupportedMachine(std::string_view machine);
  // uname(2)'s machine of this computer ("x86_64", "aarch64"); empty when unknown.
  static std::string machine();
  // The switch is set to a non-empty value other than "0".
  static bool isForcedOff();

  static constexpr std::string_view kForceUnsupportedVariable = "MIVORA_LOCAL_AI_UNSUPPORTED";
  // What Local AI needs, for the texts that say why it can't run here.
  static constexpr std::string_view kRequirement =
      "Local AI needs a 64-bit Intel, AMD or ARM processor and a model listed for this version "
      "of Orvanta.";
};

}  // namespace mivora
