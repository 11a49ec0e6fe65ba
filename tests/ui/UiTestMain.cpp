#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "FixedTimeZone.h"
#include "IsolatedHome.h"
#include "core/runtime/Fatal.h"
#include "core/sources/SourceResultKinds.h"

// The views need a QApplication; they run on Qt's offscreen platform unless told otherwise.
int main(int argc, char** argv) {
  auto* home = new mivora::testenv::IsolatedHome(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  mivora::setFatalHandler(nullptr);  // fatal failures throw FatalError in tests
  mivora::registerResultKinds();
  ::testing::AddGlobalTestEnvironment(home);
  ::testing::AddGlobalTestEnvironment(new mivora::testenv::FixedTimeZone);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
