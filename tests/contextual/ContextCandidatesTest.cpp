#include "core/contextual/ContextCandidates.h"

#include <gtest/gtest.h>

#include "core/contextual/ContextDateText.h"
#include "core/contextual/ContextMatching.h"
#include "core/model/MetadataKey.h"
#include "core/model/Url.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using ContextualSearch::activityFrameCandidate;
using ContextualSearch::isSubstantialSegment;
using ContextualSearch::pageCandidate;
using ContextualSearch::segmentCandidate;
using ContextualSearch::tabCandidate;

const Date kSeen = dateFromSecondsSince1970(1'700'000'000);

CandidateMetadata metadata(std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
  CandidateMetadata result;
  for (const auto& [key, value] : pairs) result.emplace(std::string(key), value);
  return result;
}

ActivityFrame frame() {
  return ActivityFrame{.id = 42,
                       .time = kSeen,
                       .app = "Firefox",
                       .title = "Quarterly invoice",
                       .url = "https://www.billing.example.com/inv/7",
                       .text = "Invoice 2024 total"};
}

TEST(ContextCandidatesTest, pageFrameBecomesAWebPageSeenOnScreen) {
  const SearchCandidate page = pageCandidate(frame());
  EXPECT_EQ(page.id(), "frame::42");
  EXPECT_EQ(page.type(), SearchCandidateType::webPage);
  EXPECT_EQ(page.title(), "Quarterly invoice");
  EXPECT_EQ(page.subtitle(),
            "billing.example.com \u00b7 seen " + ContextDateText::mediumDateShortTime(kSeen));
  EXPECT_EQ(page.lastOpenedAt(), kSeen);
  EXPECT_EQ(page.localScore(), 0.85);
  EXPECT_EQ(page.originApp(), "Firefox");
  EXPECT_EQ(page.sourceUrl(), "https://www.billing.example.com/inv/7");
  EXPECT_EQ(page.path(), std::nullopt);
  EXPECT_EQ(page.windowTitle(), std::nullopt);
  EXPECT_EQ(page.createdAt(), std::nullopt);
  EXPECT_EQ(page.metadata(), metadata({{MetadataKey::visualEvidence, "true"},
                                       {MetadataKey::localSearchText, "Invoice 2024 total"},
                                       {MetadataKey::preview, "Invoice 2024 total"},
                                       {MetadataKey::contextEvidence, "seen on screen"},
                                       {MetadataKey::localContextOnly, "true"},
                                       {MetadataKey::domain, "billing.example.com"}}));
}

TEST(ContextCandidatesTest, pageFrameWithoutTitleOrUrlIsNamedAfterItsApp) {
  ActivityFrame bare = frame();
  bare.title.reset();
  bare.url.reset();
  const SearchCandidate page = pageCandidate(bare);
  EXPECT_EQ(page.title(), "Firefox");
  EXPECT_EQ(page.metadataValue(std::string(MetadataKey::domain)), "Firefox");

  ActivityFrame untitled = frame();
  untitled.title = "";
  EXPECT_EQ(pageCandidate(untitled).title(), "billing.example.com");
}

TEST(ContextCandidatesTest, tabBecomesAWebPageOpenAtTheTime) {
  const TabRecord tab{.time = kSeen, .browser = "Chromium", .title = "Docs",
                      .url = "https://docs.example.org/a"};
  const SearchCandidate page = tabCandidate(tab);
  EXPECT_EQ(page.id(), "tabsnap::https://docs.example.org/a");
  EXPECT_EQ(page.type(), SearchCandidateType::webPage);
  EXPECT_EQ(page.title(), "Docs");
  EXPECT_EQ(page.subtitle(), "Chromium tab \u00b7 docs.example.org \u00b7 open " +
                                 ContextDateText::shortTime(kSeen));
  EXPECT_EQ(page.lastOpenedAt(), kSeen);
  EXPECT_EQ(page.localScore(), 0.8);
  EXPECT_EQ(page.originApp(), "Chromium");
  EXPECT_EQ(page.sourceUrl(), "https://docs.example.org/a");
  EXPECT_EQ(page.metadata(), metadata({{MetadataKey::contextEvidence, "tab open at the time"},
                                       {MetadataKey::localContextOnly, "true"},
                                       {MetadataKey::domain, "docs.example.org"}}));
}

TEST(ContextCandidatesTest, tabWhoseUrlHasNoHostShowsTheBrowser) {
  for (const std::string url : {"not a url", "file:///tmp/a.html"}) {
    const SearchCandidate page = tabCandidate({.time = kSeen, .browser = "Firefox", .url = url});
    EXPECT_EQ(page.title(), "Firefox") << url;
    EXPECT_EQ(page.subtitle(),
              "Firefox tab \u00b7 Firefox \u00b7 open " + ContextDateText::shortTime(kSeen));
    EXPECT_EQ(page.metadataValue(std::string(MetadataKey::domain)), "Firefox") << url;
  }
}

ActivitySegment segment() {
  return ActivitySegment{.id = 9,
                         .start = kSeen - 5400s,
                         .end = kSeen,
                         .app = "Code",
                         .projectRoot = "/home/u/src/budget-tool",
                         .title = "main.cpp",
                         .frames = 540,
                         .summary = "one\n\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine"};
}

TEST(ContextCandidatesTest, segmentBecomesARecordedSessionWindow) {
  const SearchCandidate session = segmentCandidate(segment());
  EXPECT_EQ(session.id(), "activity-segment::9");
  EXPECT_EQ(session.type(), SearchCandidateType::window);
  EXPECT_EQ(session.title(), "budget-tool");
  EXPECT_EQ(session.subtitle(),
            ContextMatching::span(kSeen - 5400s, kSeen) + " \u00b7 Code");
  EXPECT_EQ(session.path(), Url::fromFilePath("/home/u/src/budget-tool"));
  EXPECT_EQ(session.lastOpenedAt(), kSeen);
  EXPECT_EQ(session.localScore(), 0.95);
  EXPECT_EQ(session.windowTitle(), "main.cpp");
  EXPECT_EQ(session.originApp(), "Code");
  EXPECT_EQ(session.sourceUrl(), std::nullopt);
  EXPECT_EQ(session.metadata(),
            metadata({{MetadataKey::activitySession, "true"},
                      {MetadataKey::sessionDuration, "5400.0"},
                      {MetadataKey::contextEvidence, "recorded session"},
                      {MetadataKey::localContextOnly, "true"},
                      {MetadataKey::preview, "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight"},
                      {MetadataKey::visualEvidence, "true"},
                      {MetadataKey::localSearchText, segment().summary},
                      {MetadataKey::projectRoot, "/home/u/src/budget-tool"}}));
}

TEST(ContextCandidatesTest, segmentWithoutSummaryOrProjectHasNoVisualEvidence) {
  ActivitySegment plain = segment();
  plain.summary.clear();
  plain.projectRoot.reset();
  plain.end = plain.start + 1500ms;
  const SearchCandidate session = segmentCandidate(plain);
  EXPECT_EQ(session.title(), "main.cpp");
  EXPECT_EQ(session.path(), std::nullopt);
  EXPECT_EQ(session.metadataValue(std::string(MetadataKey::preview)), "");
  EXPECT_EQ(session.metadataValue(std::string(MetadataKey::sessionDuration)), "1.5");
  for (const auto key : {MetadataKey::visualEvidence, MetadataKey::localSearchText,
                         MetadataKey::projectRoot}) {
    EXPECT_FALSE(session.metadata().contains(std::string(key))) << key;
  }
}

MivoraActivity shownFrame() {
  return MivoraActivity{.date = kSeen,
                        .app = "Text Editor",
                        .title = "notes.txt",
                        .resourceType = SearchCandidateType::window,
                        .resourceID = "frame::17",
                        .url = "https://example.com",
                        .text = "meeting notes"};
}

TEST(ContextCandidatesTest, recordedFrameActivityBecomesVisibleContent) {
  const auto shown = activityFrameCandidate(shownFrame());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->id(), "frame::17");
  EXPECT_EQ(shown->type(), SearchCandidateType::window);
  EXPECT_EQ(shown->title(), "notes.txt");
  EXPECT_EQ(shown->subtitle(),
            "Seen in Text Editor \u00b7 " + ContextDateText::mediumDateShortTime(kSeen));
  EXPECT_EQ(shown->lastOpenedAt(), kSeen);
  EXPECT_EQ(shown->localScore(), 0.8);
  EXPECT_EQ(shown->originApp(), "Text Editor");
  EXPECT_EQ(shown->sourceUrl(), "https://example.com");
  EXPECT_EQ(shown->metadata(), metadata({{MetadataKey::visualEvidence, "true"},
                                         {MetadataKey::localSearchText, "meeting notes"},
                                         {MetadataKey::preview, "meeting notes"},
                                         {MetadataKey::localContextOnly, "true"}}));

  MivoraActivity untitled = shownFrame();
  untitled.title = "";
  EXPECT_EQ(activityFrameCandidate(untitled)->title(), "Visible content in Text Editor");
}

TEST(ContextCandidatesTest, onlyRecordedFramesWithTextAreVisibleContent) {
  MivoraActivity otherId = shownFrame();
  otherId.resourceID = "evidence::17";
  MivoraActivity noText = shownFrame();
  noText.text = "";
  MivoraActivity file = shownFrame();
  file.resourceType = SearchCandidateType::file;
  for (const auto& activity : {otherId, noText, file}) {
    EXPECT_FALSE(activityFrameCandidate(activity));
  }
}

TEST(ContextCandidatesTest, halfSecondSegmentIsSubstantialOnlyWithTwoFrames) {
  ActivitySegment brief = segment();
  brief.end = brief.start + 500ms;
  brief.frames = 1;
  EXPECT_FALSE(isSubstantialSegment(brief));
  brief.frames = 2;
  EXPECT_TRUE(isSubstantialSegment(brief));
  brief.frames = 1;
  brief.end = brief.start + 1s;
  EXPECT_TRUE(isSubstantialSegment(brief));
}

}  // namespace
}  // namespace mivora
