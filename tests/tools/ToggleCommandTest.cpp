#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fake/FakeProcessRunner.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

class ToggleCommand : public ::testing::Test {
 protected:
  void SetUp() override { ProcessRunner::setShared(runner_); }
  void TearDown() override { ProcessRunner::setShared(nullptr); }

  std::shared_ptr<FakeProcessRunner> runner_ = std::make_shared<FakeProcessRunner>();
};

TEST_F(ToggleCommand, carriesOutTheToggleAndPrintsItsStatus) {
  runner_->script({"loginctl", "lock-session"}, FakeProcessRunner::exited(0));
  const nlohmann::json json = probe::toggleCommand({"toggle", "lockScreen"});
  EXPECT_EQ(json, (nlohmann::json{{"toggle", "lockScreen"}, {"status", "Locking screen"}}));
  EXPECT_EQ(runner_->calls().size(), 1u);
}

TEST_F(ToggleCommand, aToolThatFailsPrintsTheFailureText) {
  runner_->script({"systemctl", "suspend"}, FakeProcessRunner::exited(1));
  const nlohmann::json json = probe::toggleCommand({"toggle", "sleep"});
  EXPECT_EQ(json["status"], "Couldn’t put the computer to sleep: systemctl exited with status 1");
}

TEST_F(ToggleCommand, anUnknownNameIsAUsageErrorListingTheNames) {
  for (const probe::Arguments& arguments :
       {probe::Arguments{"toggle"}, probe::Arguments{"toggle", "darkMode"},
        probe::Arguments{"toggle", "sleep", "now"}}) {
    try {
      probe::toggleCommand(arguments);
      ADD_FAILURE() << "no usage error for " << arguments.size() << " arguments";
    } catch (const probe::UsageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("toggleDarkMode, wifiOn, wifiOff"), std::string::npos) << message;
      EXPECT_NE(message.find("allowCalendarAccess"), std::string::npos) << message;
    }
  }
  EXPECT_TRUE(runner_->calls().empty());
}

}  // namespace
}  // namespace mivora
