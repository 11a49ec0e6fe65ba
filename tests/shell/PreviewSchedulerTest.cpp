#include "core/shell/PreviewScheduler.h"

#include <gtest/gtest.h>

#include "core/runtime/ManualMainLoop.h"
#include "core/runtime/WorkStop.h"
#include "shell/QueuedRunner.h"
#include "shell/ShellTestCandidates.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using shelltest::candidate;
using shelltest::file;

// A one-row picture whose pixels spell the path of the file it was made of.
ThumbnailImage pictureNaming(const std::string& path) {
  return ThumbnailImage{std::vector<std::uint32_t>(path.begin(), path.end()),
                        static_cast<int>(path.size()), 1};
}

class PreviewSchedulerTest : public ::testing::Test {
 protected:
  PreviewScheduler::Environment environment() {
    PreviewScheduler::Environment env;
    env.mainLoop = &loop;
    env.runInBackground = inlineRunner();
    env.extractedText = [](const std::string&) { return std::optional<std::string>("indexed"); };
    env.buildContent = [this](const SearchCandidate& c, const std::vector<std::string>& terms,
                              const IndexPolicy&, const std::optional<std::string>&) {
      ++contentsBuilt;
      PreviewContent content;
      content.title = c.id();
      content.terms = terms;
      content.contentsHidden = hidden;
      return content;
    };
    env.thumbnail = [this](const Url& url, double side) {
      thumbnailSides.push_back(side);
      return std::optional<ThumbnailImage>(pictureNaming(url.filePath()));
    };
    env.policy = [] { return IndexPolicy::defaultPolicy(); };
    env.recordsActivity = [this] { return recording; };
    env.recordViewed = [this](const SearchCandidate& c) { viewed.push_back(c.id()); };
    return env;
  }

  PreviewScheduler makeScheduler() {
    return PreviewScheduler(environment(), {[this](std::optional<PreviewContent> content) {
                                              contents.push_back(content);
                                            },
                                            [this](std::optional<ThumbnailImage> image) {
                                              thumbnails.push_back(image);
                                            }});
  }

  ManualMainLoop loop;
  bool recording = true;
  bool hidden = false;
  int contentsBuilt = 0;
  std::vector<std::optional<PreviewContent>> contents;
  std::vector<std::optional<ThumbnailImage>> thumbnails;
  std::vector<double> thumbnailSides;
  std::vector<std::string> viewed;
};

TEST_F(PreviewSchedulerTest, tenQuickSelectionsYieldOnePreviewOfTheLastAfter70Ms) {
  PreviewScheduler scheduler = makeScheduler();
  for (int row = 0; row < 10; ++row) {
    scheduler.schedule(true, file("/home/ana/row" + std::to_string(row) + ".txt"), {"row"});
    loop.advance(10ms);
  }
  loop.advance(59ms);  // 69 ms after the last selection
  EXPECT_EQ(contentsBuilt, 0);

  loop.advance(1ms);
  loop.runPending();
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0]->title, "/home/ana/row9.txt");
  EXPECT_EQ(contents[0]->terms, std::vector<std::string>{"row"});
  EXPECT_EQ(contentsBuilt, 1);
  EXPECT_EQ(viewed, std::vector<std::string>{"/home/ana/row9.txt"});
  ASSERT_EQ(thumbnails.size(), 2u);  // cleared beside the new content, then the picture
  EXPECT_FALSE(thumbnails[0]);
  EXPECT_EQ(thumbnails[1], pictureNaming("/home/ana/row9.txt"));
  EXPECT_EQ(thumbnailSides, std::vector<double>{PreviewScheduler::kThumbnailSidePoints});

  loop.advance(1s);  // nothing of the nine earlier selections comes later
  EXPECT_EQ(contentsBuilt, 1);
  EXPECT_EQ(contents.size(), 1u);
  EXPECT_EQ(viewed.size(), 1u);
}

TEST_F(PreviewSchedulerTest, withThePaneOffNothingIsBuiltOrCleared) {
  PreviewScheduler scheduler = makeScheduler();
  scheduler.schedule(false, file("/home/ana/a.txt"), {});
  scheduler.schedule(false, std::nullopt, {});
  loop.advance(1s);
  EXPECT_EQ(contentsBuilt, 0);
  EXPECT_TRUE(contents.empty());
  EXPECT_TRUE(thumbnails.empty());
}

TEST_F(PreviewSchedulerTest, nothingSelectedClearsAtOnceAndDropsThePendingPreview) {
  PreviewScheduler scheduler = makeScheduler();
  scheduler.schedule(true, file("/home/ana/a.txt"), {});
  scheduler.schedule(true, std::nullopt, {});
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_FALSE(contents[0]);
  ASSERT_EQ(thumbnails.size(), 1u);
  EXPECT_FALSE(thumbnails[0]);
  loop.advance(1s);
  EXPECT_EQ(contentsBuilt, 0);
}

TEST_F(PreviewSchedulerTest, cancellingKeepsTheShownPreview) {
  PreviewScheduler scheduler = makeScheduler();
  scheduler.schedule(true, file("/home/ana/a.txt"), {});
  scheduler.cancel();
  loop.advance(1s);
  EXPECT_TRUE(contents.empty());
}

TEST_F(PreviewSchedulerTest, onlyVisibleFilesGetThumbnailsAndOnlyFilesAreRecorded) {
  struct Row {
    std::string name;
    SearchCandidate selected;
    bool recording;
    bool hidden;
    bool thumbnail;
    bool recorded;
  };
  const std::vector<Row> rows = {
      {"file", file("/home/ana/a.png"), true, false, true, true},
      {"fileWithRecordingOff", file("/home/ana/a.png"), false, false, true, false},
      {"fileWithHiddenContents", file("/home/ana/keys.txt"), true, true, false, true},
      {"application", candidate("app::org.gnome.Evince", SearchCandidateType::application),
       true, false, false, false},
      {"webPage", candidate("https://example.org", SearchCandidateType::webPage), true, false,
       false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    contents.clear();
    thumbnails.clear();
    viewed.clear();
    recording = row.recording;
    hidden = row.hidden;
    PreviewScheduler scheduler = makeScheduler();
    scheduler.schedule(true, row.selected, {});
    loop.advance(70ms);
    loop.runPending();
    ASSERT_EQ(contents.size(), 1u);
    bool gotPicture = thumbnails.size() == 2 && thumbnails[1].has_value();
    EXPECT_EQ(gotPicture, row.thumbnail);
    EXPECT_EQ(!viewed.empty(), row.recorded);
  }
}

TEST_F(PreviewSchedulerTest, aNewerSelectionDropsTheThumbnailInFlight) {
  shelltest::QueuedRunner background;
  PreviewScheduler::Environment env = environment();
  env.runInBackground = background.runner();
  PreviewScheduler scheduler(env, {[this](std::optional<PreviewContent> content) {
                                     contents.push_back(content);
                                   },
                                   [this](std::optional<ThumbnailImage> image) {
                                     thumbnails.push_back(image);
                                   }});
  scheduler.schedule(true, file("/home/ana/a.png"), {});
  loop.advance(70ms);
  background.runAll();
  loop.runPending();  // a's content is shown; its thumbnail is being made
  ASSERT_EQ(contents.size(), 1u);
  scheduler.schedule(true, file("/home/ana/b.png"), {});
  background.runAll();
  loop.runPending();
  for (const auto& image : thumbnails) EXPECT_FALSE(image);

  loop.advance(70ms);
  background.runAll();
  loop.runPending();
  background.runAll();
  loop.runPending();
  EXPECT_EQ(contents.back()->title, "/home/ana/b.png");
  ASSERT_TRUE(thumbnails.back());
  EXPECT_EQ(thumbnails.back(), pictureNaming("/home/ana/b.png"));
}

// A thumbnail whose row was left before its turn came is not made at all; one being made is
// told to stop (its drawing in a document reader is ended).
TEST_F(PreviewSchedulerTest, aThumbnailNoLongerWantedIsStoppedBeforeAndWhileItIsMade) {
  shelltest::QueuedRunner background;
  PreviewScheduler::Environment env = environment();
  env.runInBackground = background.runner();
  std::vector<std::shared_ptr<WorkStop>> stops;
  std::function<void()> whileMaking;
  env.thumbnail = [&](const Url& url, double side) {
    thumbnailSides.push_back(side);
    stops.push_back(WorkStop::current());
    if (whileMaking) std::exchange(whileMaking, nullptr)();
    return std::optional<ThumbnailImage>(pictureNaming(url.filePath()));
  };
  PreviewScheduler scheduler(env, {[this](std::optional<PreviewContent> content) {
                                     contents.push_back(content);
                                   },
                                   [this](std::optional<ThumbnailImage> image) {
                                     thumbnails.push_back(image);
                                   }});
  const auto showContent = [&](const char* path) {
    scheduler.schedule(true, file(path), {});
    loop.advance(70ms);
    background.runAll();
    loop.runPending();  // the content is shown; its thumbnail waits for its turn
  };
  showContent("/home/ana/a.png");
  scheduler.schedule(true, file("/home/ana/b.png"), {});
  background.runAll();
  EXPECT_TRUE(thumbnailSides.empty()) << "the thumbnail of a row left was made";

  showContent("/home/ana/c.png");
  whileMaking = [&] { scheduler.schedule(true, file("/home/ana/d.png"), {}); };
  background.runAll();
  ASSERT_EQ(stops.size(), 1u);
  ASSERT_TRUE(stops[0]);
  EXPECT_TRUE(stops[0]->stopped());
  loop.runPending();
  for (const auto& image : thumbnails) EXPECT_FALSE(image);
}

}  // namespace
}  // namespace mivora
