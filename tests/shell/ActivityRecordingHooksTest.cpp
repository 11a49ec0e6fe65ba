#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/context/LiveServices.h"
#include "capture/HistoryTestSupport.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/ActionDispatcher.h"
#include "core/shell/OpenedResultRecorder.h"
#include "core/shell/PreviewScheduler.h"
#include "files/PreviewTestSupport.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeApplicationLauncher.h"
#include "shell/ShellTestCandidates.h"

// The launcher's own dispatcher and preview scheduler write what the user opened and previewed
// into the activity history, as evidence records.
namespace mivora {
namespace {

using namespace std::chrono_literals;
using historytest::HistoryFixture;

class ActivityRecordingHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    UserSettings::setShared(settings);
  }
  void TearDown() override { UserSettings::setShared(nullptr); }

  void openWithReturn(const SearchCandidate& chosen) {
    ActionDispatcher::Services services = LiveServices::actionDispatcher(loop);
    services.store =
        std::make_shared<MivoraDataStore>(/*inMemory=*/true, std::make_shared<SystemClock>());
    services.settings = settings;
    services.launcher = launcher;
    services.activity = OpenedResultRecorder::into(f.history, settings);
    services.recordsWriter = inlineRunner();
    ActionDispatcher(std::move(services)).execute(chosen, SearchAction::open, "notes");
    loop.runPending();
  }

  void preview(const SearchCandidate& selected) {
    const ShellServices shell{.settings = settings,
                              .clock = std::make_shared<SystemClock>(),
                              .activityHistory = [this] { return f.history; },
                              .preview = filestest::realPreviewServices()};
    PreviewScheduler::Environment environment = PreviewScheduler::live(loop, shell);
    environment.runInBackground = inlineRunner();
    environment.extractedText = [](const std::string&) { return std::nullopt; };
    environment.thumbnail = [](const Url&, double) { return std::nullopt; };
    PreviewScheduler scheduler(std::move(environment), {});
    scheduler.schedule(true, selected, {});
    loop.advance(PreviewScheduler::kQuietPeriod);
    loop.runPending();
  }

  std::vector<MivoraEvidenceEvent> rows() {
    return f.evidence->query(EvidenceQuery::normalized({}), IndexPolicy::defaultPolicy(),
                             std::chrono::system_clock::now() + 1min);
  }

  HistoryFixture f;
  ManualMainLoop loop;
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::shared_ptr<FakeApplicationLauncher> launcher = std::make_shared<FakeApplicationLauncher>();
};

TEST_F(ActivityRecordingHooks, returnOnAFileRecordsOneOpenedRow) {
  const std::string path = f.folder.write("Documents/notes.md", "# Notes\n").string();
  openWithReturn(shelltest::file(path));
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].kind, MivoraActivity::Kind::opened);
  EXPECT_EQ(stored[0].source, EvidenceSource::mivoraAction);
  EXPECT_EQ(weight(stored[0].strength), 100);
  EXPECT_EQ(stored[0].documentPath, path);
}

TEST_F(ActivityRecordingHooks, aPreviewRecordsOneViewedRow) {
  const std::string path = f.folder.write("Documents/notes.md", "# Notes\n").string();
  preview(shelltest::file(path));
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].kind, MivoraActivity::Kind::viewed);
  EXPECT_EQ(stored[0].source, EvidenceSource::preview);
  EXPECT_EQ(weight(stored[0].strength), 90);
  EXPECT_EQ(stored[0].documentPath, path);
}

TEST_F(ActivityRecordingHooks, nothingIsRecordedWithRecordingOffOrForAPrivateKey) {
  const std::string key = f.folder.write(".ssh/id_rsa", "-----BEGIN-----\n").string();
  openWithReturn(shelltest::file(key));
  preview(shelltest::file(key));
  EXPECT_TRUE(rows().empty());

  settings = settingsWith({{"context_activity_enabled", false}});
  UserSettings::setShared(settings);
  const std::string notes = f.folder.write("Documents/notes.md", "# Notes\n").string();
  openWithReturn(shelltest::file(notes));
  preview(shelltest::file(notes));
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace mivora
