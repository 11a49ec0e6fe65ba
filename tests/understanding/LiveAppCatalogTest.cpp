#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/runtime/Clock.h"
#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "platform/fake/FakeInstalledApplications.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

AppEntry app(const std::string& name) {
  return AppEntry::make(name, std::nullopt, "/apps/" + name + ".desktop", false);
}

// A catalog whose discoveries, background thread and clock the test drives: each discovery
// hands out the next of `found` (the last one repeats), background tasks wait in `background`
// until the test runs them.
class LiveCatalog : public ::testing::Test {
 protected:
  LiveAppCatalog makeCatalog() {
    return LiveAppCatalog({
        .discover =
            [this] {
              const std::size_t index = std::min(discoveries, found.size() - 1);
              ++discoveries;
              if (failing) throw std::runtime_error("discovery failed");
              return found[index];
            },
        .runInBackground =
            [this](std::function<void()> task) { background.push_back(std::move(task)); },
        .now = [this] { return clock.now(); },
    });
  }

  void runBackground() {
    auto tasks = std::move(background);
    background.clear();
    for (auto& task : tasks) task();
  }

  std::vector<std::vector<AppEntry>> found{{app("Alpha")}};
  std::size_t discoveries = 0;
  bool failing = false;
  std::vector<std::function<void()>> background;
  ManualClock clock{Date{} + 1'000'000s};
};

TEST_F(LiveCatalog, firstCallDiscoversOnTheCallingThread) {
  const auto catalog = makeCatalog();
  EXPECT_EQ(catalog.apps(), found[0]);
  EXPECT_EQ(discoveries, 1u);
  EXPECT_THAT(background, IsEmpty());
}

TEST_F(LiveCatalog, freshListComesFromTheCache) {
  const auto catalog = makeCatalog();
  catalog.apps();
  clock.advance(LiveAppCatalog::kMaxAge);
  EXPECT_EQ(catalog.apps(), found[0]);
  EXPECT_EQ(discoveries, 1u);
  EXPECT_THAT(background, IsEmpty());
}

TEST_F(LiveCatalog, staleListIsReturnedWhileOneRefreshRuns) {
  found = {{app("Alpha")}, {app("Alpha"), app("Beta")}};
  const auto catalog = makeCatalog();
  catalog.apps();
  clock.advance(601s);

  EXPECT_EQ(catalog.apps(), found[0]);
  EXPECT_EQ(background.size(), 1u);
  EXPECT_EQ(catalog.apps(), found[0]);
  EXPECT_EQ(background.size(), 1u) << "a second call during the refresh starts nothing";

  runBackground();
  EXPECT_EQ(catalog.apps(), found[1]);
  EXPECT_EQ(discoveries, 2u);
}

TEST_F(LiveCatalog, discoveryThatFindsNothingIsNotRepeatedOnEveryCall) {
  found = {{}, {app("Alpha")}};
  const auto catalog = makeCatalog();
  EXPECT_THAT(catalog.apps(), IsEmpty());
  EXPECT_THAT(catalog.apps(), IsEmpty());
  EXPECT_EQ(discoveries, 1u);
  EXPECT_THAT(background, IsEmpty());

  clock.advance(601s);
  EXPECT_THAT(catalog.apps(), IsEmpty());
  runBackground();
  EXPECT_EQ(catalog.apps(), found[1]);
}

TEST_F(LiveCatalog, failedRefreshKeepsTheListAndLetsTheNextOneStart) {
  const auto catalog = makeCatalog();
  catalog.apps();
  clock.advance(601s);
  failing = true;
  catalog.refreshInBackground();
  runBackground();

  EXPECT_EQ(catalog.apps(), found[0]);
  EXPECT_EQ(background.size(), 1u) << "the failed refresh no longer counts as running";
}

InstalledApplication application(const std::string& id, const std::string& name,
                                 const std::string& path) {
  return InstalledApplication{.id = id, .path = path, .name = name};
}

TEST(AppDiscovery, oneEntryPerFileAndRunningOnesAfterInstalledOnes) {
  const std::vector installed{application("org.acme.Alpha", "Alpha", "/share/apps/alpha.desktop"),
                              application("org.acme.Beta", "Beta", "/share/apps/beta.desktop")};
  const std::vector running{application("org.acme.Gamma", "Gamma", "/opt/gamma/gamma.desktop"),
                            application("org.acme.Alpha", "Alpha", 
                                        "/share/x/../apps/alpha.desktop")};
  EXPECT_THAT(LiveAppCatalog::entriesFrom(installed, running),
              ElementsAre(Field(&AppEntry::name, "Alpha"), Field(&AppEntry::name, "Beta"),
                          Field(&AppEntry::name, "Gamma")));
}

TEST(AppDiscovery, entryCarriesIdentifierPathBrowserFlagAndLocalisedName) {
  CommonWords::setShared(CommonWords::fromText("surfer\n"));
  const InstalledApplication surfer{.id = "org.acme.WebSurfer",
                                    .path = "/share/applications/org.acme.WebSurfer.desktop",
                                    .name = "Web Surfer",
                                    .localizedName = "Netzsurfer",
                                    .isBrowser = true};
  const FakeInstalledApplications platform(std::vector{surfer});

  EXPECT_THAT(LiveAppCatalog::discover(platform),
              ElementsAre(AppEntry::make("Web Surfer", "org.acme.WebSurfer", surfer.path.string(),
                                         /*isBrowser=*/true, {"Netzsurfer"})));

  CommonWords::setShared(std::nullopt);
}

}  // namespace
}  // namespace mivora
