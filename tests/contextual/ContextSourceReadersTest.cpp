#include "core/contextual/ContextSourceReaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::frame;
using activitytest::kBase;
using activitytest::span;

IndexPolicy excluding(std::vector<std::string> folders) {
  return IndexPolicy(folders, {}, IndexPolicy::defaultSensitivePatterns());
}

class ContextSourceReadersTest : public ::testing::Test {
 protected:
  // Readers over this test's timeline under `policy_`.
  ContextSourceReaders readers() {
    ContextSourceReaders readers;
    readers.bindTimeline([this] { return store_; }, [this] { return policy_; });
    return readers;
  }

  std::shared_ptr<ActivityStore> store_ = std::make_shared<ActivityStore>(std::nullopt);
  IndexPolicy policy_ = excluding({});
};

TEST_F(ContextSourceReadersTest, timelineReadersKeepTheirLimitsAndDropFramesWithoutAUrl) {
  // 600 frames, each a segment of its own (the app alternates); three of the newest 200 have
  // no URL.
  for (int i = 0; i < 600; ++i) {
    const bool withoutUrl = i == 599 || i == 550 || i == 450;
    store_->record(frame(i * 10.0, i % 2 ? "Firefox" : "Chromium", "alpha invoice",
                         withoutUrl ? std::nullopt
                                    : std::optional("https://example.com/" + std::to_string(i))));
  }
  std::vector<TabRecord> tabs;
  for (int i = 0; i < 300; ++i) {
    tabs.push_back({.time = storetest::at(kBase + 100), .browser = "Firefox",
                    .title = "alpha " + std::to_string(i),
                    .url = "https://example.com/tab/" + std::to_string(i)});
  }
  store_->recordTabs(tabs);
  const ContextSourceReaders timeline = readers();
  const DateInterval all = span(0, 6000);

  EXPECT_EQ(timeline.segments({"alpha"}, std::nullopt).size(), 200u);
  EXPECT_EQ(timeline.tabs({all}, {"alpha"}).size(), 200u);
  const auto pages = timeline.pageFrames(all, {"alpha"});
  EXPECT_EQ(pages.size(), 197u);
  EXPECT_TRUE(std::ranges::all_of(pages, [](const auto& page) { return page.url.has_value(); }));
  EXPECT_EQ(timeline.pageFramesMatchingAny(all, {"nothing", "invoice"}).size(), 497u);
  EXPECT_EQ(timeline.pageFrames(all, {"nothing", "invoice"}).size(), 0u);
}

TEST_F(ContextSourceReadersTest, whatAFolderExcludedLaterHoldsIsNoLongerRead) {
  store_->record(frame(0, "Code", "budget", "https://a.example/1", "/home/u/secret"));
  store_->record(frame(10, "Firefox", "budget", "https://a.example/2", "/home/u/open"));
  ActivityFrame document = frame(20, "Writer", "budget", "https://a.example/3");
  document.documentPath = "/home/u/secret/plan.odt";
  store_->record(document);
  policy_ = excluding({"/home/u/secret"});
  const ContextSourceReaders timeline = readers();

  // The Writer's segment keeps no document path, but its frame showed the excluded document.
  const auto segments = timeline.segments({"budget"}, std::nullopt);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].projectRoot, "/home/u/open");
  for (const auto& read : {timeline.pageFrames, timeline.pageFramesMatchingAny}) {
    const auto frames = read(span(0, 100), {"budget"});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].projectRoot, "/home/u/open");
  }
}

TEST(ContextSourceReadersAllowedTest, excludedProjectOrDocumentOrHiddenNameIsNotAllowed) {
  const IndexPolicy policy = excluding({"/home/u/secret"});
  const auto withPlace = [](std::optional<std::string> root, std::optional<std::string> doc) {
    ActivityFrame frame;
    frame.projectRoot = std::move(root);
    frame.documentPath = std::move(doc);
    return frame;
  };
  EXPECT_TRUE(ContextSourceReaders::allowed(withPlace(std::nullopt, std::nullopt), policy));
  EXPECT_TRUE(ContextSourceReaders::allowed(withPlace("/home/u/open", "/home/u/open/a"), policy));
  EXPECT_FALSE(ContextSourceReaders::allowed(withPlace("/home/u/secret", std::nullopt), policy));
  EXPECT_FALSE(ContextSourceReaders::allowed(withPlace("/home/u/x/../secret/y", std::nullopt),
                                             policy));
  EXPECT_FALSE(ContextSourceReaders::allowed(withPlace(std::nullopt, "/home/u/secret/a.txt"),
                                             policy));
  EXPECT_FALSE(ContextSourceReaders::allowed(withPlace(std::nullopt, "/home/u/id_rsa"), policy));
  EXPECT_FALSE(ContextSourceReaders::allowed(
      ActivitySegment{.projectRoot = "/home/u/secret/app"}, policy));
  EXPECT_TRUE(ContextSourceReaders::allowed(ActivitySegment{.app = "Code"}, policy));
}

TEST(ContextSourceReadersDefaultTest, unboundReadersAnswerNothing) {
  const ContextSourceReaders readers;
  const DateInterval range{Date{}, Date{}};
  EXPECT_EQ(readers.meetings(range, {}), CalendarContextResult{});
  EXPECT_TRUE(readers.activity({"a"}, range, IndexPolicy::defaultPolicy(), Date{}, {}).empty());
  EXPECT_TRUE(readers.files(SearchIntent(SearchIntent::Arguments{}), {}).empty());
  EXPECT_TRUE(readers.visits(range, {"a"}, IndexPolicy::defaultPolicy(), std::nullopt, {})
                  .visits.empty());
  EXPECT_TRUE(readers.segments({"a"}, range).empty());
  EXPECT_TRUE(readers.tabs({range}, {"a"}).empty());
  EXPECT_TRUE(readers.pageFrames(range, {"a"}).empty());
  EXPECT_TRUE(readers.pageFramesMatchingAny(range, {"a"}).empty());
}

}  // namespace
}  // namespace mivora
