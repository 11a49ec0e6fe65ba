#include "core/application/AuxiliaryWindowPolicy.h"

#include <gtest/gtest.h>

namespace mivora {
namespace {

constexpr int kSettings = 1;
constexpr int kFirstRun = 2;

TEST(AuxiliaryWindowPolicyTest, staysRegularWhileAnotherAuxiliaryWindowIsVisible) {
  AuxiliaryWindowPolicy policy;
  EXPECT_FALSE(policy.isRegular());
  policy.windowShown();
  policy.windowShown();
  policy.windowClosing(kSettings, {{kSettings, true, true}, {kFirstRun, true, false}});
  EXPECT_TRUE(policy.isRegular());
  policy.windowClosing(kFirstRun, {{kSettings, false, false}, {kFirstRun, true, true}});
  EXPECT_FALSE(policy.isRegular());
}

TEST(AuxiliaryWindowPolicyTest, bringsBackTheFirstVisibleWindowUnlessItIsKey) {
  AuxiliaryWindowPolicy policy;
  const std::vector<AuxiliaryWindowPolicy::Window> bothVisible = {{kFirstRun, true, false},
                                                                  {kSettings, true, false}};
  EXPECT_FALSE(policy.windowToBringBack(bothVisible));  // not regular yet
  policy.windowShown();
  EXPECT_EQ(policy.windowToBringBack(bothVisible), kFirstRun);
  EXPECT_EQ(policy.windowToBringBack({{kFirstRun, false, false}, {kSettings, true, false}}),
            kSettings);
  EXPECT_FALSE(policy.windowToBringBack({{kFirstRun, true, true}, {kSettings, true, false}}));
}

}  // namespace
}  // namespace mivora
