#include <gtest/gtest.h>

#include <memory>

#include "core/localai/PlatformSupport.h"
#include "core/localai/VizaModelConfiguration.h"
#include "core/localai/VizaWorkerLog.h"
#include "core/shell/settings/LocalModelInstallRow.h"
#include "core/shell/settings/LocalModelInstallSectionModel.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeFileRevealer.h"
#include "shell/settings/FakeInstallFlow.h"

namespace mivora {
namespace {

using Row = LocalModelInstallRow;
using Phase = LocalModelInstallFlow::Phase;
using Kind = Phase::Kind;
using Action = Row::Action;

// The Search page's row of the phase; an unsupported phase tells why Local AI cannot run with
// this build's default settings.
Row settingsRow(const Phase& phase) {
  return Row::settingsRow(
      phase, PlatformSupport::unsupportedReason(VizaModelConfiguration::preferred(*settingsWith())));
}
constexpr std::int64_t kMiB = 1024 * 1024;

TEST(LocalModelInstallRow, theDownloadRowNamesTheFileAndFillsOneNthPerFile) {
  const auto second = ModelDownloadProgress::downloading("model.safetensors", 2, 4, 40 * kMiB,
                                                         160 * kMiB);
  EXPECT_EQ(Row::installingText(second), "Downloading model.safetensors (2/4) \u2014 160 MB");
  EXPECT_DOUBLE_EQ(Row::progressFraction(second), 0.3125);
  const auto last = ModelDownloadProgress::downloading("vocab.txt", 4, 4, 100, 100);
  EXPECT_DOUBLE_EQ(Row::progressFraction(last), 0.95);
  EXPECT_DOUBLE_EQ(Row::progressFraction(ModelDownloadProgress::verifying("vocab.txt")), 0.9);
  EXPECT_EQ(Row::installingText(ModelDownloadProgress::verifying("vocab.txt")),
            "Verifying vocab.txt\u2026");
  EXPECT_DOUBLE_EQ(Row::progressFraction(ModelDownloadProgress::installed()), 1.0);
  EXPECT_DOUBLE_EQ(Row::progressFraction(ModelDownloadProgress::starting()), 0.0);
  // The first-run window words it its own way and shows verifying nearly full.
  EXPECT_EQ(Row::downloadText(second), "Downloading model files (2 of 4)\u2026");
  EXPECT_DOUBLE_EQ(Row::downloadFraction(ModelDownloadProgress::verifying("vocab.txt")), 0.97);
}

TEST(LocalModelInstallRow, eachPhaseHasItsSettingsRowAndButtons) {
  struct Case {
    Phase phase;
    std::string text;
    Row::Symbol symbol;
    Row::Bar bar;
    std::vector<Action> actions;
    bool largerModelSwitch;
  };
  const auto download = ModelDownloadProgress::downloading("model.safetensors", 2, 4, 40 * kMiB,
                                                           160 * kMiB);
  const Case cases[] = {
      {Phase::of(Kind::checking), "Checking\u2026", Row::Symbol::spinner, Row::Bar::none, {}, false},
      {Phase::of(Kind::unsupported),
       // The reason of this build: its bundled manifest lists no model.
       "No model is available for Local AI in this build. Search works without it.",
       Row::Symbol::info, Row::Bar::none, {}, false},
      {Phase::of(Kind::notInstalled), "Not downloaded yet", Row::Symbol::none, Row::Bar::none,
       {Action::download}, true},
      {Phase::of(Kind::testing), "Checking that Local AI runs\u2026", Row::Symbol::spinner,
       Row::Bar::none, {}, false},
      {Phase::bootstrappingPython(PythonEnvironmentProgress::downloadingRuntime),
       "Setting up Local AI \u2014 downloading runtime", Row::Symbol::none,
       Row::Bar::indeterminate, {}, false},
      {Phase::installing(download), "Downloading model.safetensors (2/4) \u2014 160 MB",
       Row::Symbol::none, Row::Bar::determinate, {Action::cancel}, false},
      {Phase::working("88 MB"), "Local AI is working (88 MB)", Row::Symbol::checkmark,
       Row::Bar::none, {Action::remove}, false},
      {Phase::notWorking("Its model files are damaged."),
       "Local AI isn't working. Its model files are damaged.", Row::Symbol::warning,
       Row::Bar::none, {Action::fix, Action::checkAgain, Action::showLog}, false},
      {Phase::failed("Couldn't read the model manifest bundled with the app."),
       "Couldn't read the model manifest bundled with the app.", Row::Symbol::warning,
       Row::Bar::none, {Action::tryAgain}, false},
  };
  for (const auto& c : cases) {
    const Row row = settingsRow(c.phase);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.symbol, c.symbol);
    EXPECT_EQ(row.bar, c.bar);
    EXPECT_EQ(row.actions, c.actions);
    EXPECT_EQ(row.showsLargerModelSwitch, c.largerModelSwitch);
  }
  EXPECT_DOUBLE_EQ(settingsRow(Phase::installing(download)).fraction, 0.3125);
  EXPECT_EQ(settingsRow(Phase::notWorking("x")).footnote,
            "Fix downloads its components again. Until then, search uses built-in ranking.");
  EXPECT_EQ(settingsRow(Phase::working("1 MB")).tone, Row::Tone::green);
  EXPECT_EQ(settingsRow(Phase::failed("x")).tone, Row::Tone::orange);
}

TEST(LocalModelInstallSectionModel, buttonsDriveTheFlowRevealTheLogAndRemoveTheModel) {
  auto settings = settingsWith();
  auto flow = std::make_shared<FakeInstallFlow>();
  auto revealer = std::make_shared<FakeFileRevealer>();
  std::vector<std::string> removed;
  int healthRefreshes = 0;
  LocalModelInstallSectionModel model({
      .settings = settings,
      .install = flow,
      .removeModel = [&](const VizaModelConfiguration& config) { removed.push_back(config.identifier); },
      .refreshHealth = [&] { ++healthRefreshes; },
      .workerLog = "/tmp/viza/logs/viza-worker.log",
      .revealer = revealer});
  int changes = 0;
  model.setOnChange([&] { ++changes; });
  model.appeared();
  EXPECT_EQ(model.row().text, "Not downloaded yet");
  EXPECT_EQ(changes, 1);

  model.setPrefersStandardModel(true);  // checked at once, nothing downloaded
  EXPECT_EQ(flow->refreshed.back(), VizaModelConfiguration::standard().identifier);
  EXPECT_TRUE(flow->runs.empty());
  model.perform(Action::download);
  ASSERT_EQ(flow->runs.size(), 1u);
  EXPECT_EQ(flow->runs[0].identifier, VizaModelConfiguration::standard().identifier);
  EXPECT_FALSE(flow->runs[0].reinstallRuntime);

  flow->report(Phase::notWorking("The model didn't start."));
  model.perform(Action::showLog);
  EXPECT_EQ(revealer->revealed(), std::vector<std::filesystem::path>{"/tmp/viza/logs/viza-worker.log"});
  model.perform(Action::fix);
  EXPECT_TRUE(flow->runs.back().reinstallRuntime);

  flow->report(Phase::working("88 MB"));
  model.perform(Action::remove);
  EXPECT_EQ(removed, std::vector<std::string>{VizaModelConfiguration::standard().identifier});
  EXPECT_EQ(model.row().text, "Not downloaded yet");
  EXPECT_EQ(healthRefreshes, 1);
}

}  // namespace
}  // namespace mivora
