#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "NamedRows.h"
#include "core/model/CloudDisclosure.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Text.h"
#include "model/LinkedFolder.h"
#include "model/TestSettings.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using CloudDisclosure::Options;

Options optionsWithHome(std::string homePath, IndexPolicy policy = IndexPolicy::defaultPolicy()) {
  return Options{.policy = std::move(policy), .homePath = std::move(homePath)};
}

std::string days(double ageDays) { return std::to_string(static_cast<int>(ageDays)) + " days"; }

// --- scrub ---

struct ScrubRow {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string scrubbed;
};

class Scrub : public testing::TestWithParam<ScrubRow> {};

TEST_P(Scrub, redactsAddressesTokensAndNumbersThenCuts) {
  EXPECT_EQ(CloudDisclosure::scrub(GetParam().text, GetParam().limit), GetParam().scrubbed);
}

INSTANTIATE_TEST_SUITE_P(
    CloudDisclosure, Scrub,
    testing::Values(
        ScrubRow{"MixedToken", "key ab12cd34ef56gh78ij90kl34 end", 200, "key [redacted] end"},
        ScrubRow{"LettersOnlyTokenStays", "abcdefghijklmnopqrstuvwx", 200,
                 "abcdefghijklmnopqrstuvwx"},
        ScrubRow{"DigitsOnlyTokenIsANumber", "123456789012345678901234", 200, "[number]"},
        ScrubRow{"EveryMixedTokenOfSeveral",
                 "A1bcdefghijklmnopqrst and aaaaaaaaaaaaaaaaaaaaaaaa and Z9yxwvutsrqponmlkjihg",
                 200, "[redacted] and aaaaaaaaaaaaaaaaaaaaaaaa and [redacted]"},
        ScrubRow{"Email", "write to Ann.Lee+x@Example.COM today", 200, "write to [email] today"},
        ScrubRow{"EmailInsideALongerToken", "token=abc123def456ghi789jkl@mail.example.com", 200,
                 "token=[email]"},
        ScrubRow{"PhoneWithSpaces", "call 555 123 4567 now", 200, "call [number] now"},
        ScrubRow{"PhoneWithHyphens", "+1-555-123-4567", 200, "+[number]"},
        ScrubRow{"EightDigitsStay", "code 12345678", 200, "code 12345678"},
        ScrubRow{"NineDigitsAreANumber", "code 123456789", 200, "code [number]"},
        ScrubRow{"AtTheLimit", std::string(60, 'a'), 60, std::string(60, 'a')},
        ScrubRow{"OverTheLimit", std::string(61, 'a'), 60, std::string(60, 'a') + "…"},
        ScrubRow{"LimitCountsCharacters", "éééé", 3, "ééé…"}),
    rowName);

// --- location ---

struct LocationRow {
  const char* name;
  const char* home;
  std::string path;
  std::size_t keep;
  std::string location;
};

class Location : public testing::TestWithParam<LocationRow> {};

TEST_P(Location, collapsesHomeFoldersAndKeepsTheLastFolders) {
  const LocationRow& row = GetParam();
  EXPECT_EQ(CloudDisclosure::location(row.path, optionsWithHome(row.home), row.keep), row.location);
}

INSTANTIATE_TEST_SUITE_P(
    CloudDisclosure, Location,
    testing::Values(
        LocationRow{"OwnHomeDeepPath", "/Users/a", "/Users/a/Documents/Work/Projects/A/file.txt", 4,
                    "~/…/Work/Projects/A/file.txt"},
        LocationRow{"OtherUsersHome", "/Users/a", "/Users/b/notes.txt", 4, "~/notes.txt"},
        LocationRow{"HomeSharingAPrefix", "/Users/a", "/Users/ab/notes.txt", 4, "~/notes.txt"},
        LocationRow{"LinuxHome", "/home/me", "/home/me/src/app/main.cpp", 4, "~/src/app/main.cpp"},
        LocationRow{"LinuxOtherUser", "/home/me", "/home/other/notes.txt", 4, "~/notes.txt"},
        LocationRow{"LinuxHomeSharingAPrefix", "/home/me", "/home/meg/notes.txt", 4, "~/notes.txt"},
        LocationRow{"HomeNameLaterInAPath", "/home/me", "/home/me/site/home/index.html", 4,
                    "~/site/home/index.html"},
        LocationRow{"HomeInsideAnotherFolder", "/home/me", "/data/home/me/x", 4, "/data/home/me/x"},
        LocationRow{"HomeItself", "/home/me/", "/home/me", 4, "~"},
        LocationRow{"OtherPathsKeepTheirRoot", "/home/me", "/etc/a/b/c/d/e", 2, "/…/d/e"},
        LocationRow{"RelativeStaysRelative", "/home/me", "a/b", 4, "a/b"},
        LocationRow{"RepeatedSeparatorsDropped", "/home/me", "/srv//x/", 4, "/srv/x"},
        LocationRow{"NoHomeGiven", "", "/home/me/x", 4, "~/x"},
        LocationRow{"BareTextUnchanged", "/home/me", "Downloads", 4, "Downloads"},
        LocationRow{"LongBareTextCut", "/home/me", std::string(121, 'n'), 4,
                    std::string(120, 'n') + "…"},
        LocationRow{"LongPathCut", "/home/me", "/" + std::string(200, 'p') + "/x", 4,
                    "/" + std::string(159, 'p') + "…"}),
    rowName);

// --- host ---

struct HostRow {
  const char* name;
  std::optional<std::string> address;
  std::optional<std::string> host;
};

class Host : public testing::TestWithParam<HostRow> {};

TEST_P(Host, isTakenFromAddressesWithOrWithoutScheme) {
  EXPECT_EQ(CloudDisclosure::host(GetParam().address), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    CloudDisclosure, Host,
    testing::Values(HostRow{"Missing", std::nullopt, std::nullopt},
                    HostRow{"Empty", "", std::nullopt},
                    HostRow{"WithScheme", "https://docs.example.org/a?b", "docs.example.org"},
                    HostRow{"WithoutScheme", "example.com/path", "example.com"},
                    HostRow{"UserAndPortDropped", "http://ann@example.com:8080/", "example.com"},
                    HostRow{"FileAddressHasNoHost", "file:///tmp/x", std::nullopt},
                    HostRow{"TextWithSpaces", "not an address", std::nullopt}),
    rowName);

// --- isAllowed ---

TEST(CloudDisclosure, aWebPageIsNeverAllowed) {
  Options permissive = optionsWithHome("/home/me", IndexPolicy({}, {}, {}));
  const SearchCandidate page({.id = "w", .type = SearchCandidateType::webPage, .title = "News"});
  EXPECT_FALSE(CloudDisclosure::isAllowed(page, permissive));
}

struct AllowRow {
  const char* name;
  SearchCandidateType type;
  std::string title;
  std::optional<std::string> path;  // under the home folder
  bool neverSendClipboard;
  bool neverSendWindowTitles;
  bool allowed;
  bool localContextOnly = false;
};

class Allowed : public testing::TestWithParam<AllowRow> {};

TEST_P(Allowed, followsTheSwitchesAndTheIndexPolicy) {
  const AllowRow& row = GetParam();
  const std::string home = paths::home().string();
  Options options{.neverSendClipboard = row.neverSendClipboard,
                  .neverSendWindowTitles = row.neverSendWindowTitles,
                  .policy = IndexPolicy({"~/Private"}, {}, IndexPolicy::defaultSensitivePatterns()),
                  .homePath = home};
  SearchCandidate::Fields fields{.id = "c", .type = row.type, .title = row.title};
  if (row.path) fields.path = Url::fromFilePath(home + *row.path);
  if (row.localContextOnly) fields.metadata["localContextOnly"] = "true";
  EXPECT_EQ(CloudDisclosure::isAllowed(SearchCandidate(fields), options), row.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    CloudDisclosure, Allowed,
    testing::Values(
        AllowRow{"WindowAllowed", SearchCandidateType::window, "Inbox", {}, false, false, true},
        AllowRow{
            "WindowTitlesNeverSent", SearchCandidateType::window, "Inbox", {}, false, true, false},
        AllowRow{
            "ClipboardAllowed", SearchCandidateType::clipboard, "Copied", {}, false, false, true},
        AllowRow{
            "ClipboardNeverSent", SearchCandidateType::clipboard, "Copied", {}, true, false, false},
        AllowRow{"Application", SearchCandidateType::application, "Editor", {}, true, true, true},
        AllowRow{"LocalContextOnly",
                 SearchCandidateType::application,
                 "Editor",
                 {},
                 false,
                 false,
                 false,
                 true},
        AllowRow{
            "FileWithoutAddress", SearchCandidateType::file, "report.pdf", {}, true, true, true},
        AllowRow{"FileWithoutAddressSensitiveTitle",
                 SearchCandidateType::file,
                 "server.pem",
                 {},
                 true,
                 true,
                 false},
        AllowRow{"File", SearchCandidateType::file, "report.pdf", "/Documents/report.pdf", true,
                 true, true},
        AllowRow{"FileInExcludedFolder", SearchCandidateType::file, "report.pdf",
                 "/Private/report.pdf", true, true, false},
        AllowRow{"FileInExcludedFolderBySpelling", SearchCandidateType::file, "report.pdf",
                 "/Documents/..//Private/report.pdf", true, true, false},
        AllowRow{"FileWithSensitiveName", SearchCandidateType::file, "notes", "/Documents/.env",
                 true, true, false}),
    rowName);

TEST(CloudDisclosure, aFileIsRefusedWhenOnlyItsResolvedPathIsExcluded) {
  const LinkedFolder linked;
  const std::string file = linked.link() + "/report.pdf";
  std::ofstream(file).put('x');
  const Options options =
      optionsWithHome(paths::home().string(), IndexPolicy({linked.target()}, {}, {}));
  const SearchCandidate candidate({.id = file,
                                   .type = SearchCandidateType::file,
                                   .title = "report.pdf",
                                   .path = Url::fromFilePath(file)});
  EXPECT_FALSE(CloudDisclosure::isAllowed(candidate, options));
}

// --- describe ---

const Date kNow = dateFromSecondsSince1970(1'700'000'000);

SearchCandidate downloadedFile() {
  return SearchCandidate({.id = "/home/me/Downloads/a/b/c/d/invoice.pdf",
                          .type = SearchCandidateType::file,
                          .title = "invoice.pdf",
                          .subtitle = "/home/me/Downloads/a/b/c/d/invoice.pdf",
                          .path = Url::fromFilePath("/home/me/Downloads/a/b/c/d/invoice.pdf"),
                          .createdAt = kNow - 72h,
                          .modifiedAt = kNow - 48h,
                          .metadata = {{"description", "Paid by ann@example.com"}},
                          .originApp = "Browser",
                          .sourceUrl = "https://shop.example.com/orders/1"});
}

TEST(CloudDisclosure, describesAFileWithItsRedactedFacts) {
  const auto facts =
      CloudDisclosure::describe(downloadedFile(), kNow, optionsWithHome("/home/me"), days);
  EXPECT_EQ(facts, (CloudDisclosure::Description{{"type", "file"},
                                                 {"name", "invoice.pdf"},
                                                 {"path", "~/…/b/c/d/invoice.pdf"},
                                                 {"downloaded_by", "Browser"},
                                                 {"source_site", "shop.example.com"},
                                                 {"description", "Paid by [email]"},
                                                 {"modified", "2 days"}}));
}

TEST(CloudDisclosure, namesOnlyKeepsTypeNameAndAge) {
  Options options = optionsWithHome("/home/me");
  options.namesOnly = true;
  const auto facts = CloudDisclosure::describe(downloadedFile(), kNow, options, days);
  EXPECT_EQ(facts, (CloudDisclosure::Description{
                       {"type", "file"}, {"name", "invoice.pdf"}, {"modified", "2 days"}}));
}

TEST(CloudDisclosure, aFutureDateIsAgeZeroAndTheCreationDateStandsIn) {
  const SearchCandidate future({.id = "a",
                                .type = SearchCandidateType::application,
                                .title = "Editor",
                                .createdAt = kNow + 24h});
  double seenAge = -1;
  CloudDisclosure::describe(future, kNow, optionsWithHome("/home/me"), [&seenAge](double age) {
    seenAge = age;
    return std::string("now");
  });
  EXPECT_EQ(seenAge, 0);
}

TEST(CloudDisclosure, contextComesFromTheFolderElseTheSubtitleButNeverForClipboard) {
  const Options options = optionsWithHome("/home/me");
  const SearchCandidate app({.id = "a",
                             .type = SearchCandidateType::application,
                             .title = "Editor",
                             .subtitle = "ignored",
                             .metadata = {{"folder", "/home/me/Apps/Editor"}}});
  const SearchCandidate window({.id = "w",
                                .type = SearchCandidateType::window,
                                .title = "Call 555 123 4567 " + std::string(60, 'x'),
                                .subtitle = "Mail"});
  const SearchCandidate clip({.id = "c",
                              .type = SearchCandidateType::clipboard,
                              .title = "Copied",
                              .subtitle = "/home/me/secret.txt"});
  const SearchCandidate fileWithoutSubtitle({.id = "f",
                                             .type = SearchCandidateType::file,
                                             .title = "a",
                                             .subtitle = "",
                                             .metadata = {{"folder", "Reports"}}});

  EXPECT_EQ(CloudDisclosure::describe(app, kNow, options, days).at("context"), "~/Apps/Editor");
  const auto windowFacts = CloudDisclosure::describe(window, kNow, options, days);
  EXPECT_EQ(windowFacts.at("context"), "Mail");
  EXPECT_EQ(windowFacts.at("name"), "Call [number] " + std::string(46, 'x') + "…");
  EXPECT_FALSE(CloudDisclosure::describe(clip, kNow, options, days).contains("context"));
  const auto fileFacts = CloudDisclosure::describe(fileWithoutSubtitle, kNow, options, days);
  EXPECT_FALSE(fileFacts.contains("path"));
  EXPECT_EQ(fileFacts.at("context"), "Reports");
}

TEST(CloudDisclosure, otherTitlesAreCutWithoutEllipsis) {
  const SearchCandidate app({.id = "a",
                             .type = SearchCandidateType::application,
                             .title = std::string(130, 't') + " 555 123 4567"});
  EXPECT_EQ(CloudDisclosure::describe(app, kNow, optionsWithHome(""), days).at("name"),
            std::string(120, 't'));
}

TEST(CloudDisclosure, optionsFromFreshSettings) {
  const Options options = Options::fromSettings(*settingsWith());
  EXPECT_FALSE(options.namesOnly);
  EXPECT_TRUE(options.neverSendClipboard);
  EXPECT_FALSE(options.neverSendWindowTitles);
  EXPECT_EQ(options.policy, IndexPolicy::defaultPolicy());
  EXPECT_EQ(options.homePath, paths::home().string());
}

// --- The last-request record ---

class LastRequest : public testing::Test {
 protected:
  void SetUp() override { CloudDisclosure::clearLastRequest(); }
  void TearDown() override { CloudDisclosure::clearLastRequest(); }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kNow);
};

TEST_F(LastRequest, recordsTheTextAndSummary) {
  const nlohmann::json state = {
      {"query", "invoices"},
      {"frontmost_app", "Mail"},
      {"extra", 1},
      {"candidates",
       {{{"type", "file"}, {"name", "a.pdf"}, {"path", "~/a.pdf"}, {"modified", "Date: 2 days"}},
        {{"name", 7}, {"context", "Mail"}}}},
  };
  CloudDisclosure::recordLastRequest(state, clock_->now());
  const auto request = CloudDisclosure::lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->date, kNow);
  EXPECT_EQ(request->text, nlohmann::json::parse(request->text).dump(2)) << "pretty-printed";
  EXPECT_LT(request->text.find("\"candidates\""), request->text.find("\"query\"")) << "sorted keys";

  using Item = CloudDisclosure::RequestSummary::Item;
  EXPECT_EQ(
      CloudDisclosure::lastSummary(),
      (CloudDisclosure::RequestSummary{
          .date = kNow,
          .query = "invoices",
          .items = {Item{.kind = "file", .name = "a.pdf", .place = "~/a.pdf", .age = "2 days"},
                    Item{.kind = "item", .name = "", .place = "Mail"}},
          .frontmostApp = "Mail"}));
}

TEST_F(LastRequest, malformedPartsCountAsMissing) {
  CloudDisclosure::recordLastRequest(
      {{"query", 3}, {"candidates", {{{"type", "file"}}, "not a map"}}}, clock_->now());
  EXPECT_EQ(CloudDisclosure::lastSummary(), (CloudDisclosure::RequestSummary{.date = kNow}));
}

TEST_F(LastRequest, anUnserialisableRequestKeepsThePreviousRecord) {
  CloudDisclosure::recordLastRequest({{"query", "first"}}, clock_->now());
  clock_->advance(1h);
  CloudDisclosure::recordLastRequest({{"query", std::string("bad \xff text")}}, clock_->now());
  ASSERT_TRUE(CloudDisclosure::lastSummary());
  EXPECT_EQ(CloudDisclosure::lastSummary()->query, "first");
  EXPECT_EQ(CloudDisclosure::lastRequest()->date, kNow);
}

TEST_F(LastRequest, clearingEmptiesTheRecord) {
  CloudDisclosure::recordLastRequest({{"query", "x"}}, clock_->now());
  CloudDisclosure::clearLastRequest();
  EXPECT_FALSE(CloudDisclosure::lastRequest());
  EXPECT_FALSE(CloudDisclosure::lastSummary());
}

}  // namespace
}  // namespace mivora
