#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "capture/HistoryTestSupport.h"
#include "core/model/UserSettings.h"
#include "model/TestSettings.h"
#include "platform/IcuCalendar.h"
#include "probe/CaptureScript.h"
#include "probe/Commands.h"
#include "probe/ProbeTime.h"

namespace mivora {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// `capture replay` over an in-memory history, settings in memory and a script file in a scratch
// folder; the script starts an hour ago so the evidence store's retention keeps it.
class CaptureCommand : public ::testing::Test {
 protected:
  void TearDown() override { UserSettings::setShared(nullptr); }

  json replay(const json& script, std::map<std::string, DefaultsValue> settings = {}) {
    UserSettings::setShared(settingsWith(std::move(settings)));
    const auto file = f.folder / "script.json";
    std::ofstream(file) << script.dump();
    return probe::captureCommand({"capture", "replay", file.string()}, f.history);
  }

  json editorWindow(int at, int until, const std::string& title) {
    return {{"at", at}, {"until", until}, {"app", "Text Editor"},
            {"bundleId", "org.gnome.TextEditor"}, {"title", title}, {"document", plan.string()}};
  }

  std::vector<ActivityFrame> frames() { return f.timeline->frames(std::nullopt, {}, false, {}, 100); }
  Date at(int seconds) { return start + std::chrono::seconds(seconds); }

  historytest::HistoryFixture f;
  Date start = f.now - 1h;
  std::string startText = probe::formatInstant(start, "UTC");
  std::filesystem::path plan = f.folder / "work/q3-plan.md";
};

TEST_F(CaptureCommand, replayStoresTheFramesAndActivitiesTheRecorderWould) {
  const json script = {
      {"start", startText},
      {"samples",
       {editorWindow(0, 70, "q3-plan.md — Text Editor"),
        editorWindow(70, 90, "Change password"),
        {{"at", 90}, {"until", 100}, {"app", "Firefox"}, {"bundleId", "firefox"},
         {"title", "Budget 2027 — Mozilla Firefox"}, {"tabTitle", "Budget 2027"},
         {"url", "https://example.org/budget"}},
        {{"at", 100}, {"until", 130}, {"app", "Terminal"}, {"bundleId", "org.gnome.Terminal"},
         {"title", "~/work"}}}},
      {"copies", {{{"at", 30}, {"id", "7f3a"}}, {{"at", 80}, {"id", "9c1d"}}}},
      {"opened", {{{"at", 40}, {"type", "file"}, {"title", "q3-plan.md"}, {"path", plan.string()}}}},
      {"locked", {{{"at", 110}, {"until", 130}}}}};

  const json outcome = replay(script);
  EXPECT_EQ(outcome["frames"], 4);
  EXPECT_EQ(outcome["activities"], 2);

  // Once a minute for an unchanged window, a copy's extra sample at once, nothing for the
  // sensitive window (nor its copy), nothing while locked.
  const std::vector<ActivityFrame> stored = frames();
  ASSERT_EQ(stored.size(), 4U);
  EXPECT_EQ(stored[3].time, at(0));
  EXPECT_EQ(stored[3].documentPath, plan.string());
  EXPECT_EQ(stored[2].time, at(30));
  EXPECT_EQ(stored[1].time, at(90));
  EXPECT_EQ(stored[1].title, "Budget 2027");
  EXPECT_EQ(stored[1].url, "https://example.org/budget");
  EXPECT_EQ(stored[0].time, at(100));
  EXPECT_EQ(stored[0].app, "Terminal");

  const auto events = f.stored();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].resourceID, plan.string());
  EXPECT_EQ(events[0].kind, MivoraActivity::Kind::opened);
  EXPECT_EQ(events[1].resourceID, "clip::7f3a");
  EXPECT_EQ(events[1].kind, MivoraActivity::Kind::copied);
  EXPECT_EQ(events[1].documentPath, plan.string());
}

TEST_F(CaptureCommand, onScreenTextIsRecordedOnlyWithItsSwitchOn) {
  const json script = {
      {"start", startText},
      {"samples",
       {{{"at", 0}, {"until", 20}, {"app", "Terminal"}, {"bundleId", "org.gnome.Terminal"},
         {"title", "~/work"}, {"text", {"make release", "all tests passed"}}}}}};

  replay(script);
  EXPECT_EQ(f.timeline->frames(std::nullopt, {"release"}, false, {}, 10).size(), 0U);

  replay(script, {{"context_visual_enabled", true}});
  const auto withText = f.timeline->frames(std::nullopt, {"release"}, false, {}, 10);
  ASSERT_EQ(withText.size(), 1U);
  EXPECT_EQ(withText[0].text, "make release\nall tests passed");
}

TEST_F(CaptureCommand, recordingOffWritesNothingAndEmptiesNothing) {
  f.timeline->record({.time = start, .app = "Terminal"});
  const json outcome = replay({{"start", startText}, {"samples", {editorWindow(0, 60, "notes")}}},
                              {{"context_activity_enabled", false}});
  EXPECT_EQ(outcome["frames"], 0);
  EXPECT_EQ(f.timeline->frameCount(), 1);
}

TEST_F(CaptureCommand, faultyScriptsAreUsageErrors) {
  const json cases[] = {
      json::array(),
      {{"samples", json::array()}},
      {{"start", startText}, {"samples", {{{"until", 10}}}}},
      {{"start", startText}, {"samples", {{{"at", 10}, {"until", 5}}}}},
      {{"start", startText}, {"samples", {{{"at", -5}}}}},
      {{"start", startText}, {"samples", {{{"at", 0}, {"document", "relative.md"}}}}},
      {{"start", startText}, {"copies", {{{"at", 0}}}}},
      {{"start", startText}, {"opened", {{{"at", 0}, {"type", "spaceship"}}}}},
      {{"start", "yesterday-ish"}},
  };
  for (const json& script : cases) {
    EXPECT_THROW(replay(script), probe::UsageError) << script.dump();
  }
}

}  // namespace
}  // namespace mivora
