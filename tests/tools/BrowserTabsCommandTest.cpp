#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "browser/HistoryDatabases.h"
#include "browser/SessionFiles.h"
#include "platform/Paths.h"
#include "probe/Probe.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  int status;
  nlohmann::json json;
};

ProbeRun runProbe(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = probe::run(arguments, out, err);
  return {status, status == 0 ? nlohmann::json::parse(out.str()) : nlohmann::json()};
}

// A Chromium profile in the test's configuration folder with one window of two tabs.
class BrowserTabsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto profile = root_ / "Default";
    testenv::writeHistory(profile / "History", testenv::HistoryWriter::Kind::chromium,
                          {{"http://127.0.0.1:8765/a.html", "Local page",
                            std::chrono::system_clock::now()}});
    testenv::SnssWriter log;
    log.tabInWindow(4, 1).tabIndex(1, 0).navigation(1, 0, "http://127.0.0.1:8765/a.html", u"");
    log.tabInWindow(4, 2).tabIndex(2, 1).navigation(2, 0, "https://example.org/", u"Example");
    testenv::writeBytes(profile / "Sessions/Session_1", log.bytes());
  }
  void TearDown() override { fs::remove_all(root_); }

  const fs::path root_ = paths::xdgConfigHome() / "chromium";
};

TEST_F(BrowserTabsCommand, listsTheTabsOfTheBrowsersNamedAsRunning) {
  const auto run = runProbe({"tabs", "--running", "chromium,firefox:1"});
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.json["tabs"].size(), 2u);
  const auto& first = run.json["tabs"][0];
  EXPECT_EQ(first["id"], "tab::chromium::4::1");
  EXPECT_EQ(first["title"], "Local page");
  EXPECT_EQ(first["subtitle"], "Chromium \u00B7 127.0.0.1:8765/a.html");
  EXPECT_EQ(runProbe({"tabs", "--running", "chromium", "--browser", "firefox"}).json["tabs"].size(),
            0u);
}

TEST_F(BrowserTabsCommand, anUnknownTabIsNotFoundAndBadRunningListsAreUsageErrors) {
  const auto run = runProbe({"focus-tab", "tab::chromium::9::9", "--running", "chromium"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.json["found"], false);
  EXPECT_EQ(runProbe({"tabs", "--running", "netscape"}).status, 2);
  EXPECT_EQ(runProbe({"tabs", "--running", "chromium:abc"}).status, 2);
  EXPECT_EQ(runProbe({"focus-tab"}).status, 2);
}

}  // namespace
}  // namespace mivora
