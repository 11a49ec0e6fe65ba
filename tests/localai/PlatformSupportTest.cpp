#include "core/localai/PlatformSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mivora {
namespace {

TEST(PlatformSupport, needsA64BitProcessorAListedModelAndNoSwitch) {
  struct Case {
    std::string_view machine;
    bool listed, forcedOff, supported;
  };
  for (const Case& c : {Case{"x86_64", true, false, true}, Case{"aarch64", true, false, true},
                        Case{"x86_64", false, false, false}, Case{"aarch64", true, true, false},
                        Case{"i686", true, false, false}, Case{"armv7l", true, false, false},
                        Case{"", true, false, false}}) {
    EXPECT_EQ(PlatformSupport::isSupported(c.machine, c.listed, c.forcedOff), c.supported)
        << c.machine << " listed " << c.listed << " forced off " << c.forcedOff;
  }
}

// The texts name the first rule that fails: the switch, the processor, then the model.
TEST(PlatformSupport, theReasonIsTheFirstRuleThatFails) {
  EXPECT_EQ(PlatformSupport::unsupportedReason("x86_64", false, false), PlatformSupport::kNoModel);
  EXPECT_EQ(PlatformSupport::unsupportedReason("i686", false, false),
            PlatformSupport::kUnsupportedMachine);
  EXPECT_EQ(PlatformSupport::unsupportedReason("aarch64", true, true),
            PlatformSupport::kSwitchedOff);
  EXPECT_EQ(PlatformSupport::unsupportedReason("aarch64", true, false), "");
}

TEST(PlatformSupport, theEnvironmentSwitchForcesUnsupported) {
  const std::string name(PlatformSupport::kForceUnsupportedVariable);
  for (const auto& [value, forced] : {std::pair{"1", true}, {"yes", true}, {"0", false},
                                      {"", false}}) {
    setenv(name.c_str(), value, 1);
    EXPECT_EQ(PlatformSupport::isForcedOff(), forced) << value;
  }
  unsetenv(name.c_str());
  EXPECT_FALSE(PlatformSupport::isForcedOff());
}

TEST(PlatformSupport, thisMachineIsNamed) {
  EXPECT_FALSE(PlatformSupport::machine().empty());
}

}  // namespace
}  // namespace mivora
