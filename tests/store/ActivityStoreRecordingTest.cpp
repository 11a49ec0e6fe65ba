#include <gtest/gtest.h>

#include "core/runtime/Text.h"
#include "core/store/ActivityStore.h"
#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::allSegments;
using activitytest::column;
using activitytest::frame;
using activitytest::kBase;
using activitytest::kDay;
using activitytest::span;
using storetest::at;
using storetest::freshFolder;
namespace fs = std::filesystem;

constexpr double kHour = 3600;
constexpr double kRetentionSeconds = 30 * kDay;

struct ExpectedSegment {
  int frames;
  double start;
  double end;
  std::optional<std::string> title;
};

void expectSegments(ActivityStore& store, const std::vector<ExpectedSegment>& expected,
                    const char* name) {
  const auto segments = allSegments(store);
  ASSERT_EQ(segments.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(segments[i].frames, expected[i].frames) << name << " #" << i;
    EXPECT_EQ(segments[i].start, at(kBase + expected[i].start)) << name << " #" << i;
    EXPECT_EQ(segments[i].end, at(kBase + expected[i].end)) << name << " #" << i;
    EXPECT_EQ(segments[i].title, expected[i].title) << name << " #" << i;
  }
}

TEST(ActivityStoreRecording, framesJoinTheLatestSegmentAtTheirPlaceWithinTheGap) {
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    std::vector<ActivityFrame> frames;
    std::vector<ExpectedSegment> segments;
  };
  const std::vector<Case> cases = {
      {"same place 300 s apart", {frame(0), frame(300)}, {{2, 0, 300, none}}},
      {"same place 301 s apart", {frame(0), frame(301)}, {{1, 0, 0, none}, {1, 301, 301, none}}},
      {"0.5 s before the end continues and keeps the end",
       {frame(0), frame(10), frame(9.5)},
       {{3, 0, 10, none}}},
      {"2 s before the end starts a new segment",
       {frame(0), frame(10), frame(8)},
       {{2, 0, 10, none}, {1, 8, 8, none}}},
      {"A, B, A 10 s apart",
       {frame(0, "A"), frame(10, "B"), frame(20, "A")},
       {{1, 0, 0, none}, {1, 10, 10, none}, {1, 20, 20, none}}},
      {"other host of the same project",
       {frame(0, "Browser", "", "https://a.org/", "/p"),
        frame(10, "Browser", "", "https://b.org/", "/p")},
       {{1, 0, 0, none}, {1, 10, 10, none}}},
      {"www makes no other host",
       {frame(0, "Browser", "", "https://www.a.org/x"),
        frame(10, "Browser", "", "https://A.org/y")},
       {{2, 0, 10, none}}},
      {"other project root",
       {frame(0, "Editor", "", none, "/p"), frame(10, "Editor", "", none, "/q")},
       {{1, 0, 0, none}, {1, 10, 10, none}}},
      {"new title alone continues and the first title stays",
       {frame(0, "Editor", "", none, none, none), frame(10, "Editor", "", none, none, "one"),
        frame(20, "Editor", "", none, none, "two")},
       {{3, 0, 20, "one"}}},
  };
  for (const Case& c : cases) {
    ActivityStore store(std::nullopt);
    for (const ActivityFrame& f : c.frames) store.record(f);
    expectSegments(store, c.segments, c.name);
  }
}

TEST(ActivityStoreRecording, summaryKeepsDistinctLinesOfTheFramesText) {
  const std::string full(1200, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"short, padded and empty lines", {"ab\n  hello  \n\nhello world"}, "hello\nhello world"},
      {"a contained line adds nothing",
       {"ab\n  hello  \n\nhello world", "hello"},
       "hello\nhello world"},
      {"a new line is appended",
       {"ab\n  hello  \n\nhello world", "bye"},
       "hello\nhello world\nbye"},
      {"tabs are trimmed, other breaks stay",
       {"\tline one\t", "line\r\ntwo"},
       "line one\nline\r\ntwo"},
      {"the first summary is cut to 1200 characters", {std::string(1300, 'x')}, full},
      {"a full summary takes no further lines", {full, "more"}, full},
      {"a summary short of full takes one whole line more",
       {std::string(1199, 'x'), std::string(50, 'y')},
       std::string(1199, 'x') + "\n" + std::string(50, 'y')},
  };
  for (const Case& c : cases) {
    ActivityStore store(std::nullopt);
    double offset = 0;
    for (const std::string& text : c.texts) store.record(frame(offset++, "Editor", text));
    const auto segments = allSegments(store);
    ASSERT_EQ(segments.size(), 1u) << c.name;
    EXPECT_EQ(segments[0].summary, c.summary) << c.name;
  }
}

TEST(ActivityStoreRecording, longFieldsAreCutToWholeCharacters) {
  const std::string thumb = "👍🏽";  // one character of two code points
  ActivityStore store(std::nullopt);
  ActivityFrame given = frame(0);
  given.app = "";
  for (int i = 0; i < 100; ++i) given.app += thumb;
  given.title = std::string(600, 't');
  given.text = std::string(9000, 'w');
  const ActivityFrame stored = store.record(given);

  const auto read = store.frames(std::nullopt, {}, false, {}, 1);
  ASSERT_EQ(read.size(), 1u);
  struct Case {
    const char* name;
    std::string value;
    std::string given;
    std::size_t characters;
  };
  const std::vector<Case> cases = {
      {"returned app", stored.app, given.app, 96},
      {"stored app", read[0].app, given.app, 96},
      {"segment app", allSegments(store)[0].app, given.app, 96},
      {"returned title", *stored.title, *given.title, 512},
      {"stored title", *read[0].title, *given.title, 512},
      {"returned text", stored.text, given.text, 8000},
      {"stored text", read[0].text, given.text, 8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::graphemeCount(c.value), c.characters) << c.name;
    EXPECT_TRUE(c.given.starts_with(c.value)) << c.name;
  }
  EXPECT_EQ(read[0], stored) << "the returned frame is the stored one, ids included";
}

TEST(ActivityStoreRecording, framesStoreTheirHostWithoutWwwAndTabsKeepIt) {
  const fs::path file = freshFolder() / "activity.sqlite";
  ActivityStore store(file);
  store.record(frame(0, "Browser", "", "https://WWW.Example.COM/page"));
  store.record(frame(1, "Browser", "", "not a url"));
  store.recordTabs({TabRecord{.time = at(kBase), .url = "https://WWW.Example.COM/page"},
                    TabRecord{.time = at(kBase), .url = "mailto:x@y.org"}});
  EXPECT_EQ(column(file, "SELECT host FROM frames ORDER BY id"),
            (std::vector<std::string>{"example.com", "<null>"}));
  EXPECT_EQ(column(file, "SELECT host FROM segments ORDER BY id"),
            (std::vector<std::string>{"example.com", "<null>"}));
  EXPECT_EQ(column(file, "SELECT host FROM tabs ORDER BY id"),
            (std::vector<std::string>{"www.example.com", "<null>"}));
}

TEST(ActivityStoreRecording, snapshotKeepsThreeHundredTabsWithCutTitlesButWholeText) {
  ActivityStore store(std::nullopt);
  std::vector<TabRecord> snapshot;
  for (int i = 0; i < 350; ++i) {
    snapshot.push_back(TabRecord{.time = at(kBase),
                                 .browser = "Browser",
                                 .title = "tab " + std::to_string(i),
                                 .url = "https://example.com/" + std::to_string(i)});
  }
  snapshot[0].title = std::string(590, 'a') + " tailword";
  store.recordTabs(snapshot);
  EXPECT_EQ(store.tabs({span(-1, 1)}, {}, 1000).size(), 300u);
  const auto found = store.tabs({span(-1, 1)}, {"tailword"}, 10);
  ASSERT_EQ(found.size(), 1u) << "the whole title is searchable";
  EXPECT_EQ(found[0].title, std::string(512, 'a'));
}

TEST(ActivityStoreRecording, retentionPurgeRunsOncePerHourOfRecordedTime) {
  ActivityStore store(std::nullopt);
  // Each of these becomes older than 30 days at one of the three recordings below.
  store.importLegacy({frame(-kRetentionSeconds - 10, "Old"),
                      frame(-kRetentionSeconds + 59 * 60 - 10, "Old"),
                      frame(-kRetentionSeconds + kHour - 10, "Old")});
  store.recordTabs({TabRecord{.time = at(kBase - kRetentionSeconds - 10), .url = "https://a.org"}});
  ASSERT_EQ(store.frameCount(), 3);

  store.record(frame(0, "New"));
  EXPECT_EQ(store.frameCount(), 3) << "the first recording purges the oldest frame";
  EXPECT_TRUE(store.tabs({span(-2 * kRetentionSeconds, 0)}, {}, 10).empty());
  store.record(frame(59 * 60, "New"));
  EXPECT_EQ(store.frameCount(), 4) << "59 minutes later nothing is purged";
  store.record(frame(kHour, "New"));
  EXPECT_EQ(store.frameCount(), 3) << "an hour later both other old frames go";
  for (const ActivitySegment& segment : allSegments(store)) EXPECT_EQ(segment.app, "New");
}

TEST(ActivityStoreRecording, frameStampedInTheFutureNeitherWipesHistoryNorHoldsOffPurges) {
  const auto clock = std::make_shared<ManualClock>(at(kBase));
  ActivityStore store(std::nullopt, DatabaseFile::sleepFor, clock);
  store.importLegacy({frame(-kDay, "Yesterday"), frame(-kRetentionSeconds + kHour - 10, "Old")});

  store.record(frame(365 * kDay, "Jumped"));
  EXPECT_EQ(store.frameCount(), 3) << "the purge cut-off follows the clock, not the frame";

  clock->set(at(kBase + kHour));
  store.record(frame(kHour, "Editor"));
  const auto apps = store.frames(std::nullopt, {}, false, {}, 10);
  std::vector<std::string> left;
  for (const ActivityFrame& f : apps) left.push_back(f.app);
  EXPECT_EQ(left, (std::vector<std::string>{"Jumped", "Editor", "Yesterday"}))
      << "an hour later the next purge still runs";
}

TEST(ActivityStoreRecording, importRunsOnceInTimeOrderWithoutPurging) {
  ActivityStore store(std::nullopt);
  const int imported =
      store.importLegacy({frame(20, "A", "third line"), frame(10, "A", "second line"),
                          frame(-40 * kDay, "B", "ancient line")});
  EXPECT_EQ(imported, 3);
  const auto frames = store.frames(std::nullopt, {}, false, {}, 10);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_LT(frames[2].id, frames[1].id) << "stored oldest first";
  EXPECT_LT(frames[1].id, frames[0].id);
  EXPECT_EQ(frames[0].segmentID, frames[1].segmentID);
  EXPECT_EQ(frames[2].app, "B") << "the import does not purge";
  const auto segments = allSegments(store);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].summary, "second line\nthird line");
  EXPECT_EQ(store.segments(std::nullopt, {"third"}, 10).size(), 1u) << "its text is searchable";

  EXPECT_EQ(store.importLegacy({frame(30, "A")}), 0) << "only once";
  EXPECT_EQ(store.frameCount(), 3);
}

TEST(ActivityStoreRecording, emptyImportMarksTheImportDone) {
  ActivityStore store(std::nullopt);
  EXPECT_EQ(store.importLegacy({}), 0);
  EXPECT_EQ(store.importLegacy({frame(0)}), 0);
  EXPECT_EQ(store.frameCount(), 0);
}

TEST(ActivityRecords, frameHostAndSegmentPlace) {
  struct HostCase {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> host;
  };
  const std::vector<HostCase> hosts = {
      {"no URL", std::nullopt, std::nullopt},
      {"www and capitals", "https://WWW.Site.org/", "site.org"},
      {"www inside is kept", "https://a.www.site.org/", "a.www.site.org"},
      {"nothing after www", "https://www./", std::nullopt},
      {"no host", "file:///tmp/a", std::nullopt},
  };
  for (const HostCase& c : hosts) {
    ActivityFrame f = frame(0);
    f.url = c.url;
    EXPECT_EQ(f.host(), c.host) << c.name;
  }

  struct PlaceCase {
    const char* name;
    ActivitySegment segment;
    std::string place;
  };
  const std::vector<PlaceCase> places = {
      {"project folder name first",
       {.app = "Editor", .projectRoot = "/work/mivora/", .host = "a.org", .title = "t"},
       "mivora"},
      {"then the host", {.app = "Browser", .host = "a.org", .title = "t"}, "a.org"},
      {"then the title", {.app = "Editor", .title = "notes.txt"}, "notes.txt"},
      {"then the app", {.app = "Editor"}, "Editor"},
  };
  for (const PlaceCase& c : places) EXPECT_EQ(c.segment.place(), c.place) << c.name;

  const ActivitySegment backwards{.start = at(kBase + 10), .end = at(kBase)};
  EXPECT_EQ(backwards.interval(), (DateInterval{at(kBase + 10), at(kBase + 10)}));
}

}  // namespace
}  // namespace mivora
