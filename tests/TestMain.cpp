#include <gtest/gtest.h>

#include "FixedTimeZone.h"
#include "IsolatedHome.h"
#include "core/runtime/Fatal.h"
#include "core/sources/SourceResultKinds.h"

int main(int argc, char** argv) {
  auto* home = new mivora::testenv::IsolatedHome(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  mivora::setFatalHandler(nullptr);  // fatal failures throw FatalError in tests
  mivora::registerResultKinds();
  ::testing::AddGlobalTestEnvironment(home);
  ::testing::AddGlobalTestEnvironment(new mivora::testenv::FixedTimeZone);
  return RUN_ALL_TESTS();
}
