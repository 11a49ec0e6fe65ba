#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/capture/CapturePrivacyGate.h"
#include "core/model/CharactersCut.h"
#include "core/model/ClipboardEntry.h"
#include "core/model/MetadataKey.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/MivoraResources.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/runtime/Text.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "core/sources/ClipboardCapability.h"
#include "model/TestSettings.h"
#include "platform/fake/FakeFrontmostApp.h"
#include "platform/fake/FakeSessionState.h"
#include "platform/fake/FakeWindowDocuments.h"
#include "platform/linux/InMemoryPasteboard.h"
#include "ranking/LexicalRankingSupport.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

constexpr auto kStart = Date(std::chrono::seconds(1'800'000'000));

class RecordingSampleRequester final : public ClipboardSampleRequester {
 public:
  void sample(const std::string& clipboardId,
              const std::optional<std::string>& expectedAppName) override {
    requests.emplace_back(clipboardId, expectedAppName);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> requests;
};

// The in-memory pasteboard, telling how much of it was read, and how much of that while no
// intake ran (on the main thread).
class WatchedPasteboard final : public Pasteboard {
 public:
  struct Reads {
    int typeLists = 0;
    std::size_t textBytes = 0;
    int outsideIntakes = 0;
  };

  explicit WatchedPasteboard(std::function<bool()> intakeRuns)
      : intakeRuns_(std::move(intakeRuns)) {}

  void write(const Contents& contents) override { inner_.write(contents); }
  Contents read() const override {
    note();
    return inner_.read();
  }
  std::int64_t changeCount() const override { return inner_.changeCount(); }
  std::vector<std::string> types() const override {
    note();
    return inner_.types();
  }
  std::shared_ptr<PasteboardReader> reader() const override {
    return std::make_shared<Reader>(inner_.reader(), *this);
  }

  const Reads& reads() const { return reads_; }
  // The next reading of the text fails as a copy too large for the memory left would.
  void failNextText() { failNextText_ = true; }

 private:
  class Reader final : public PasteboardReader {
   public:
    Reader(std::shared_ptr<PasteboardReader> inner, const WatchedPasteboard& pasteboard)
        : inner_(std::move(inner)), pasteboard_(pasteboard) {}
    std::vector<std::string> types(std::stop_token stop) override {
      pasteboard_.note();
      ++pasteboard_.reads_.typeLists;
      return inner_->types(stop);
    }
    // As the desktop's reader does, a read whose stop was requested ends with nothing.
    std::optional<std::string> plainText(std::stop_token stop) override {
      pasteboard_.note();
      if (std::exchange(pasteboard_.failNextText_, false)) throw std::bad_alloc();
      if (stop.stop_requested()) return std::nullopt;
      auto text = inner_->plainText(stop);
      if (text) pasteboard_.reads_.textBytes += text->size();
      return text;
    }

   private:
    const std::shared_ptr<PasteboardReader> inner_;
    const WatchedPasteboard& pasteboard_;
  };

  void note() const {
    if (!intakeRuns_()) ++reads_.outsideIntakes;
  }

  std::function<bool()> intakeRuns_;
  InMemoryPasteboard inner_;
  mutable Reads reads_;
  mutable bool failNextText_ = false;
};

class ClipboardCandidateProviderTest : public ::testing::Test {
 protected:
  // The data store stamps each copy with the process-wide clock.
  void SetUp() override {
    Clock::setShared(clock_);
    frontmost_->set({.appName = "Text Editor", .bundleId = "org.example.TextEditor.desktop"});
  }
  void TearDown() override {
    Clock::setShared(nullptr);
  }

  // Runs an intake at once, inside the poll that handed it over, unless the test holds them.
  void runInBackground(std::function<void()> intake) {
    if (holdIntakes_) {
      heldIntakes_.push_back(std::move(intake));
    } else {
      runIntake(intake);
    }
  }
  void runIntake(const std::function<void()>& intake) {
    intakeRuns_ = true;
    intake();
    intakeRuns_ = false;
  }
  // Runs the intakes held so far, then what they handed back to the main loop.
  void runHeldIntakes() {
    std::vector<std::function<void()>> intakes;
    intakes.swap(heldIntakes_);
    for (const auto& intake : intakes) runIntake(intake);
    loop_.runPending();
  }

  // One copy, then one poll.
  void copy(const Pasteboard::Contents& contents) {
    pasteboard_->write(contents);
    loop_.advance(ClipboardCandidateProvider::kPollInterval);
  }
  void copyText(const std::string& text) { copy(Pasteboard::textContents(text)); }

  std::vector<std::string> storedContents() {
    std::vector<std::string> contents;
    for (const auto& entry : store_->fetchRecentClipboard(1000)) {
      contents.push_back(entry.content);
    }
    return contents;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStart);
  ManualMainLoop loop_{clock_.get()};
  bool intakeRuns_ = false;
  std::shared_ptr<WatchedPasteboard> pasteboard_ =
      std::make_shared<WatchedPasteboard>([this] { return intakeRuns_; });
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  std::shared_ptr<FakeFrontmostApp> frontmost_ = std::make_shared<FakeFrontmostApp>();
  std::shared_ptr<FakeWindowDocuments> documents_ = std::make_shared<FakeWindowDocuments>();
  // The shipped privacy word table, as the program's gate reads it.
  CapturePrivacyLexicon lexicon_ = CapturePrivacyLexicon::load(MivoraResources::bundle());
  CapturePrivacyGate gate_{{.session = std::make_shared<FakeSessionState>(),
                            .settings = settings_,
                            .screenWindows = [] { return std::vector<CapturePrivacyGate::ScreenWindow>{}; },
                            .lexicon = &lexicon_}};
  std::shared_ptr<RecordingSampleRequester> sampler_ =
      std::make_shared<RecordingSampleRequester>();
  std::shared_ptr<MivoraDataStore> store_ =
      std::make_shared<MivoraDataStore>(/*inMemory=*/true, clock_);
  std::shared_ptr<ClipboardCandidateProvider> provider_ =
      std::make_shared<ClipboardCandidateProvider>(
          ClipboardCandidateProvider::Services{
              .settings = settings_,
              .store = store_,
              .clock = clock_,
              .pasteboard = [this]() -> std::shared_ptr<Pasteboard> { return pasteboard_; },
              .frontmost = frontmost_,
              .gate = [this]() -> const CapturePrivacyGate& { return gate_; },
              .documents = documents_,
              .runInBackground =
                  [this](std::function<void()> intake) { runInBackground(std::move(intake)); }},
          sampler_);
  bool holdIntakes_ = false;
  std::vector<std::function<void()>> heldIntakes_;
};

TEST_F(ClipboardCandidateProviderTest, keepsCopiesMadeAfterStartNotTheTextAlreadyThere) {
  pasteboard_->setText("there before");
  provider_->startObserving(loop_);
  provider_->startObserving(loop_);  // no second timer
  EXPECT_EQ(loop_.advance(ClipboardCandidateProvider::kPollInterval), 1);
  EXPECT_TRUE(provider_->fetchCandidates().empty());

  copyText("  copied after\n");

  const auto candidates = provider_->fetchCandidates();
  ASSERT_EQ(candidates.size(), 1u);
  const auto& copied = candidates[0];
  const auto entry = store_->fetchRecentClipboard(1).at(0);
  EXPECT_EQ(copied.id(), "clip::" + entry.id);
  EXPECT_EQ(copied.type(), SearchCandidateType::clipboard);
  EXPECT_EQ(copied.title(), "copied after");
  EXPECT_EQ(copied.clipboardContent(), "copied after");
  EXPECT_EQ(copied.originApp(), "Text Editor");
  EXPECT_EQ(copied.sourceUrl(), std::nullopt);
  EXPECT_EQ(copied.path(), std::nullopt);
  EXPECT_EQ(copied.localScore(), 0);
  EXPECT_TRUE(copied.metadata().empty());
  EXPECT_EQ(copied.createdAt(), entry.timestamp);
  EXPECT_EQ(copied.lastOpenedAt(), entry.timestamp);
  ASSERT_TRUE(copied.subtitle());
  EXPECT_TRUE(copied.subtitle()->starts_with("Copied ")) << *copied.subtitle();
  EXPECT_TRUE(copied.subtitle()->ends_with(" from Text Editor · 12 chars")) << *copied.subtitle();
  EXPECT_EQ(sampler_->requests,
            (decltype(sampler_->requests){{"clip::" + entry.id, "Text Editor"}}));
}

TEST_F(ClipboardCandidateProviderTest, aShorterPollLooksThatOften) {
  provider_->startObserving(loop_, 50ms);
  pasteboard_->setText("copied quickly");
  loop_.advance(49ms);
  EXPECT_TRUE(storedContents().empty());
  loop_.advance(1ms);
  EXPECT_EQ(storedContents(), std::vector<std::string>{"copied quickly"});
}

TEST(ClipboardPollInterval, theVariableOnlyShortensItToWholeMilliseconds) {
  struct Row {
    const char* value;
    std::chrono::milliseconds interval;
  };
  const auto standard = ClipboardCandidateProvider::kPollInterval;
  for (const Row& row : {Row{nullptr, standard}, Row{"50", 50ms}, Row{"1", 1ms},
                         Row{"800", standard}, Row{"801", standard}, Row{"0", standard},
                         Row{"-5", standard}, Row{"", standard}, Row{"50ms", standard}}) {
    EXPECT_EQ(ClipboardCandidateProvider::pollIntervalFrom(row.value), row.interval)
        << (row.value != nullptr ? row.value : "not set");
  }
}

TEST_F(ClipboardCandidateProviderTest, eachConcealedTypeKeepsTheCopyOut) {
  provider_->startObserving(loop_);
  for (const char* type :
       {"org.nspasteboard.ConcealedType", "org.nspasteboard.AutoGeneratedType",
        "org.nspasteboard.TransientType", "com.agilebits.onepassword",
        "com.typeit4me.clipping",
        "PasteboardTypeAutomatic", "hidden", "x-kde-passwordManagerHint"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(ClipboardCandidateProvider::isConcealed({"text/plain", type}));
    copy({{"text/plain", "hunter2"}, {type, "secret"}});
    EXPECT_TRUE(storedContents().empty());
  }
  EXPECT_FALSE(ClipboardCandidateProvider::isConcealed({}));
  EXPECT_FALSE(ClipboardCandidateProvider::isConcealed({"text/plain", "text/html"}));
  EXPECT_TRUE(sampler_->requests.empty());
}

TEST_F(ClipboardCandidateProviderTest, aCopiedCredentialIsNotRecorded) {
  provider_->startObserving(loop_);
  struct Row {
    const char* copied;
    bool recorded;
  };
  const Row rows[] = {
      {"ghp_0123456789abcdefghijklmnopqrstuvwxyzAB", false},
      {"AKIAIOSFODNN7EXAMPLE", false},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n-----END OPENSSH PRIVATE KEY-----",
       false},
      {"DB_PASSWORD=hunter2", false},
      {"export GITHUB_TOKEN=abc123", false},
      {"mysql -uroot -phunter2 shop", false},
      {"https://ann:hunter2@example.org/", false},
      {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig", false},
      {"aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCY", false},
      {"export MAILGUN_KEY=5e0b7c41d29a8f36b1c4e07d95a2f813", false},
      {"ssh db1 \"mysql -uroot -pXq81Lm shop\"", false},
      {"glpat-Xy7zQ2wLm9Kp4RtV8sNb", false},
      {"xoxb-2048173645-5120938471620-Qm4rT8vWx2Yz6Ab0Cd3Ef5Gh", false},
      {"sk-proj-Qm4rT8vWx2Yz6Ab0Cd3Ef5GhJk7Lm9Np1Rs_Tu-Vw", false},
      {"https://hooks.slack.com/services/T0A1B2C3D/B4E5F6G7H/abcdEFGHijklMNOPqrstUVWX", false},
      {"eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkFubiJ9"
       ".SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
       false},
      {"Forgot your password?", true},
      {"https://example.org/docs?page=2", true},
      {"3f2c1a9b8e7d6c5b4a3928170f6e5d4c3b2a1908", true},
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"pip install sk-learn", true},
      {"https://x.org/a;v=2/b?q=1", true},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    copyText(row.copied);
    if (row.recorded) expected.insert(expected.begin(), row.copied);
    EXPECT_EQ(storedContents(), expected) << row.copied;
  }
  EXPECT_EQ(sampler_->requests.size(), expected.size());
}

// Whatever capture keeps out of the activity history shows in the window: a copy made there
// is kept out of the clipboard history too.
TEST_F(ClipboardCandidateProviderTest, aCopyMadeInAWindowCaptureWithholdsIsNotRecorded) {
  constexpr std::int64_t kPid = 4242;
  settings_->setIndexExcludedFolders({"/home/u/Private"});
  settings_->setVisualMivoraExcludedBundleIDs({"org.example.Diary.desktop"});
  documents_->set(kPid, {{"/home/u/Private/ledger.ods", kStart},
                         {"/home/u/p/server.pem", kStart},
                         {"/home/u/p/notes.md", kStart}});
  provider_->startObserving(loop_);
  struct Row {
    const char* title;
    const char* bundleId;
    bool recorded;
  };
  const Row rows[] = {
      {"ledger.ods — Spreadsheet", "org.example.Spreadsheet.desktop", false},  // excluded folder
      {"server.pem — Text Editor", "org.example.TextEditor.desktop", false},   // a key's name
      {"Change password — Settings", "org.example.Settings.desktop", false},   // the word table
      {"Passwords", "org.keepassxc.KeePassXC.desktop", false},                 // the word table
      {"Today", "org.example.Diary.desktop", false},                           // the user's list
      {"notes.md — Text Editor", "org.example.TextEditor.desktop", true},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    frontmost_->setFrontWindow(FrontmostApp::FrontWindow{
        .application = {.appName = "App", .bundleId = row.bundleId},
        .processId = kPid,
        .title = row.title});
    const std::string copied = "copied marker " + std::to_string(expected.size() + 10 * (&row - rows));
    copyText(copied);
    if (row.recorded) expected.insert(expected.begin(), copied);
    EXPECT_EQ(storedContents(), expected) << row.title;
  }
  EXPECT_EQ(sampler_->requests.size(), expected.size());
}

TEST_F(ClipboardCandidateProviderTest, theSameTextTwiceIsOneEntryWithTheNewerTime) {
  provider_->startObserving(loop_);
  copyText("same text");
  const Date first = store_->fetchRecentClipboard(1).at(0).timestamp;
  copyText("other text");
  copyText("same text\n");

  const auto entries = store_->fetchRecentClipboard(10);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].content, "same text");
  EXPECT_GT(entries[0].timestamp, first);
  ASSERT_EQ(sampler_->requests.size(), 3u);
  EXPECT_EQ(sampler_->requests[2].first, sampler_->requests[0].first);
}

TEST_F(ClipboardCandidateProviderTest, titleIsTheFirstNonBlankLineCutAfterSixtyCharacters) {
  const std::string sixty(60, 'a');
  const struct {
    std::string copied;
    std::string title;
  } cases[] = {
      {sixty + "\nsecond line", sixty},
      {sixty + "b", sixty + "…"},
      {std::string(59, 'a') + "é" + "ü", std::string(59, 'a') + "é…"},
      {" \t\n\r\n  \u00a0\n\tfirst words\t \nmore", "first words"},
      {"one\u2028two", "one"},
  };
  provider_->startObserving(loop_);
  for (const auto& [copied, title] : cases) {
    SCOPED_TRACE(copied);
    copyText(copied);
    EXPECT_EQ(provider_->fetchCandidates().at(0).title(), title);
  }
}

TEST_F(ClipboardCandidateProviderTest, aCopyWithoutFrontApplicationSaysNoOrigin) {
  frontmost_->set({});
  provider_->startObserving(loop_);
  copyText("text");
  const auto subtitle = provider_->fetchCandidates().at(0).subtitle().value();
  EXPECT_TRUE(subtitle.ends_with(" · 4 chars")) << subtitle;
  EXPECT_EQ(subtitle.find(" from "), std::string::npos) << subtitle;
}

TEST_F(ClipboardCandidateProviderTest, offersTheHundredNewestNewestFirst) {
  provider_->startObserving(loop_);
  for (int i = 0; i <= 100; ++i) copyText("copy " + std::to_string(i));

  const auto candidates = provider_->fetchCandidates();
  ASSERT_EQ(candidates.size(), 100u);
  EXPECT_EQ(candidates.front().title(), "copy 100");
  EXPECT_EQ(candidates.back().title(), "copy 1");
  EXPECT_EQ(storedContents().size(), 100u);
}

TEST_F(ClipboardCandidateProviderTest, switchedOffNothingIsKeptOrOffered) {
  provider_->startObserving(loop_);
  copyText("kept before");
  settings_->setClipboardEnabled(false);
  copyText("copied while off");

  EXPECT_TRUE(provider_->fetchCandidates().empty());
  EXPECT_EQ(storedContents(), std::vector<std::string>{"kept before"});

  // The change made while off is looked at by the first poll after switching on.
  settings_->setClipboardEnabled(true);
  loop_.advance(ClipboardCandidateProvider::kPollInterval);
  EXPECT_EQ(storedContents(), (std::vector<std::string>{"copied while off", "kept before"}));
}

TEST_F(ClipboardCandidateProviderTest, copiesWithoutTextOrOnlyBlankTextLeaveNoTrace) {
  const Pasteboard::Contents cases[] = {
      {{"image/png", std::string("\x89PNG\r\n\x1a\n", 8)}},
      Pasteboard::fileContents({"/data/report.pdf"}),
      Pasteboard::textContents(" \n\t \r\n\u3000"),
      Pasteboard::textContents(""),
  };
  provider_->startObserving(loop_);
  for (const auto& contents : cases) {
    copy(contents);
    EXPECT_TRUE(storedContents().empty());
  }
  EXPECT_TRUE(sampler_->requests.empty());
}

TEST_F(ClipboardCandidateProviderTest, theCapabilityOffersTheCopiesWhateverTheQuery) {
  const ClipboardCapability capability([this] { return provider_; }, settings_);
  EXPECT_EQ(capability.id(), "clipboard");
  EXPECT_EQ(capability.displayName(), "Clipboard History");
  provider_->startObserving(loop_);
  copyText("first");
  copyText("second");
  const SearchIntent intent({.keywords = {"unrelated"}, .rawQuery = "unrelated"});

  const auto candidates = capability.fetchCandidates("unrelated", intent, {}, {}, {});
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].title(), "second");
  settings_->setClipboardEnabled(false);
  EXPECT_TRUE(capability.fetchCandidates("second", intent, {}, {}, {}).empty());
}

TEST_F(ClipboardCandidateProviderTest, aPeriodKeepsOnlyTheCopiesMadeInIt) {
  const ClipboardCapability capability([this] { return provider_; }, settings_);
  provider_->startObserving(loop_);
  copyText("copied the day before");
  clock_->advance(24h);
  copyText("copied minutes ago");
  const Date now = clock_->now();
  const SearchIntent yesterday(
      {.timeRange = DateInterval{now - 30h, now - 6h}, .rawQuery = "what I copied yesterday"});
  const SearchIntent lastWeek(
      {.timeRange = DateInterval{now - 200h, now - 100h}, .rawQuery = "copied last week"});

  const auto ofYesterday = capability.fetchCandidates("", yesterday, {}, {}, {});
  ASSERT_EQ(ofYesterday.size(), 1u);
  EXPECT_EQ(ofYesterday[0].title(), "copied the day before");
  EXPECT_TRUE(capability.fetchCandidates("", lastWeek, {}, {}, {}).empty());
}

TEST_F(ClipboardCandidateProviderTest, eachCopyIsFoundByTheKindOfTextItHolds) {
  provider_->startObserving(loop_);
  for (const char* text : {"https://weather.example.org/forecast", "maria.lopez@example.com",
                           "+49 30 1234 5678", "221B Baker Street, London NW1 6XE",
                           "/usr/share/fonts/truetype", "1874.25",
                           "git log --oneline --since=yesterday", "water the plants"}) {
    copyText(text);
  }
  const std::vector<SearchCandidate> copies = provider_->fetchCandidates();
  const SearchContext context = lexicalranking::contextAt(clock_->now());
  const auto firstFor = [&](std::vector<std::string> keywords) -> std::string {
    const SearchIntent intent({.keywords = keywords, .rawQuery = text::joined(keywords, " ")});
    const auto ranked = lexicalranking::lexicalRanker().rank(copies, intent, context, false);
    return ranked.empty() ? "" : ranked.front().title();
  };
  EXPECT_EQ(firstFor({"url"}), "https://weather.example.org/forecast");
  EXPECT_EQ(firstFor({"link"}), "https://weather.example.org/forecast");
  EXPECT_EQ(firstFor({"email", "address"}), "maria.lopez@example.com");
  EXPECT_EQ(firstFor({"phone", "number"}), "+49 30 1234 5678");
  EXPECT_EQ(firstFor({"street", "address"}), "221B Baker Street, London NW1 6XE");
  EXPECT_EQ(firstFor({"path"}), "/usr/share/fonts/truetype");
  EXPECT_EQ(firstFor({"folder"}), "/usr/share/fonts/truetype");
  EXPECT_EQ(firstFor({"number"}), "1874.25");
  EXPECT_EQ(firstFor({"command"}), "git log --oneline --since=yesterday");
  EXPECT_EQ(firstFor({"code"}), "git log --oneline --since=yesterday");
  EXPECT_EQ(firstFor({"plants"}), "water the plants");
}

// Several megabytes of log lines, opened by a title line; the words of `deepLine` come only
// past the first megabyte.
std::string largeLog(const std::string& deepLine) {
  std::string log = "Nightly build log of the staging cluster\n";
  std::string line;
  for (int number = 0; log.size() < 5'400'000; ++number) {
    line = "2026-12-15 04:12:07 INFO worker " + std::to_string(number % 17) +
           " served request " + std::to_string(number) + " in 12 ms\n";
    log += line;
    if (number == 20'000) log += deepLine + "\n";
  }
  return log + "finished";
}

// A request reads of a large copy no more than its opening, whatever the copy holds: the
// candidate, its metadata and what ranking matches stay small, the copy stays whole in the
// history, and a word found only deep inside it finds nothing.
TEST_F(ClipboardCandidateProviderTest, aRequestReadsOnlyTheOpeningOfALargeCopy) {
  constexpr std::size_t kAtMostBytes = 64 * 1024;
  const std::string log = largeLog("checksum mismatch in zanzibarite shard");
  provider_->startObserving(loop_);
  copyText(log);
  copyText("copied lorem ipsum");
  ASSERT_EQ(storedContents(), (std::vector<std::string>{"copied lorem ipsum", log}));

  const ClipboardCapability capability([this] { return provider_; }, settings_);
  const SearchIntent lorem({.keywords = {"lorem"}, .rawQuery = "lorem"});
  const auto copies = capability.fetchCandidates("lorem", lorem, {}, {}, {});
  ASSERT_EQ(copies.size(), 2u);
  const SearchCandidate& large = copies[1];
  EXPECT_EQ(large.title(), "Nightly build log of the staging cluster");
  ASSERT_TRUE(large.clipboardContent());
  EXPECT_LE(large.clipboardContent()->size(), kAtMostBytes);
  EXPECT_TRUE(log.starts_with(*large.clipboardContent()));
  for (const auto& [key, value] : large.metadata()) EXPECT_LE(value.size(), kAtMostBytes) << key;
  EXPECT_TRUE(large.subtitle()->ends_with(" · " + std::to_string(log.size()) + " chars"))
      << *large.subtitle();

  const SearchContext context = lexicalranking::contextAt(clock_->now());
  const auto rankedFor = [&](std::vector<std::string> keywords) {
    const SearchIntent intent({.keywords = keywords, .rawQuery = text::joined(keywords, " ")});
    std::vector<std::string> titles;
    for (const auto& ranked : lexicalranking::lexicalRanker().rank(copies, intent, context, false)) {
      titles.push_back(ranked.title());
    }
    return titles;
  };
  EXPECT_EQ(rankedFor({"staging", "cluster"}),
            std::vector<std::string>{"Nightly build log of the staging cluster"});
  EXPECT_EQ(rankedFor({"lorem", "ipsum"}), std::vector<std::string>{"copied lorem ipsum"});
  // Past the opening, by design: the words there are not searched.
  EXPECT_EQ(rankedFor({"zanzibarite"}), std::vector<std::string>{});
}

// Log lines of about `bytes` bytes, opened by a line of their own.
std::string logOpenedBy(const std::string& opening, std::size_t bytes) {
  std::string log = opening + "\n";
  for (int number = 0; log.size() < bytes; ++number) {
    log += "2026-12-15 04:12:07 INFO worker " + std::to_string(number % 17) + " served request " +
           std::to_string(number) + " in 12 ms\n";
  }
  return log;
}

// Every search matches the request against each copy's opening: each opening is made ready for
// matching by the first search after it was copied, and later searches only compare.
TEST_F(ClipboardCandidateProviderTest, aSearchPreparesOnlyTheCopiesNoEarlierSearchPrepared) {
  constexpr std::size_t kCopies = 12;
  constexpr std::size_t kOpeningBytes = ClipboardEntry::kOpeningCharacters;  // plain ASCII
  provider_->startObserving(loop_);
  for (std::size_t i = 0; i < kCopies; ++i) {
    copyText(logOpenedBy("Deploy log " + std::to_string(i), 2 * kOpeningBytes));
  }
  const SearchContext context = lexicalranking::contextAt(clock_->now());
  const SearchIntent intent({.keywords = {"served", "request"}, .rawQuery = "served request"});
  // The bytes one search cuts into characters: the request, the titles and what it prepares.
  const auto bytesCutBySearch = [&] {
    const std::uint64_t before = bytesCutIntoCharacters();
    const auto ranked = lexicalranking::lexicalRanker().rank(provider_->fetchCandidates(),
                                                             intent, context, false);
    EXPECT_FALSE(ranked.empty());
    return bytesCutIntoCharacters() - before;
  };
  const std::uint64_t first = bytesCutBySearch();
  EXPECT_GE(first, kCopies * kOpeningBytes);
  const std::uint64_t second = bytesCutBySearch();
  EXPECT_LT(second, kOpeningBytes) << first << " bytes cut by the first search";
  copyText(logOpenedBy("Build log", 2 * kOpeningBytes));
  const std::uint64_t afterACopy = bytesCutBySearch();
  // The new copy alone: what the first search cut for each copy, not for all of them.
  EXPECT_GE(afterACopy, kOpeningBytes);
  EXPECT_LT(afterACopy, 2 * first / kCopies) << first << " bytes cut by the first search";
}

// The candidate as ranking would get it without its copy made ready beforehand.
SearchCandidate withTextOnly(const SearchCandidate& candidate) {
  return SearchCandidate({.id = candidate.id(),
                          .type = candidate.type(),
                          .title = candidate.title(),
                          .subtitle = candidate.subtitle(),
                          .createdAt = candidate.createdAt(),
                          .modifiedAt = candidate.modifiedAt(),
                          .lastOpenedAt = candidate.lastOpenedAt(),
                          .localScore = candidate.localScore(),
                          .metadata = candidate.metadata(),
                          .clipboardContent = candidate.clipboardContent(),
                          .originApp = candidate.originApp(),
                          .sourceUrl = candidate.sourceUrl()});
}

TEST_F(ClipboardCandidateProviderTest, copiesMadeReadyForMatchingRankExactlyAsTheirText) {
  provider_->startObserving(loop_);
  for (const std::string& text :
       {logOpenedBy("Nightly build log of the staging cluster", 40'000),
        std::string("copied lorem ipsum dolor"), std::string("Überweisung an Müller, März"),
        std::string("отчёт за квартал\r\nитоги"),
        std::string("c++ notes: move semantics"),
        std::string("https://example.org/api/v1/item/7?page=3"),
        std::string("first line\r\n\r\n  second line with café crème")}) {
    copyText(text);
  }
  const std::vector<SearchCandidate> copies = provider_->fetchCandidates();
  std::vector<SearchCandidate> textOnly;
  for (const SearchCandidate& copy : copies) {
    ASSERT_TRUE(copy.matchedClipboardContent()) << copy.title();
    textOnly.push_back(withTextOnly(copy));
  }
  const SearchContext context = lexicalranking::contextAt(clock_->now());
  const auto ranked = [&](const std::vector<SearchCandidate>& candidates,
                          const std::vector<std::string>& keywords) {
    const SearchIntent intent({.keywords = keywords, .rawQuery = text::joined(keywords, " ")});
    std::vector<std::tuple<std::string, double, std::optional<std::string>>> rows;
    for (const auto& row : lexicalranking::lexicalRanker().rank(candidates, intent, context,
                                                                false)) {
      rows.emplace_back(row.id(), row.localScore(),
                        row.metadataValue(std::string(MetadataKey::why)));
    }
    return rows;
  };
  for (const std::vector<std::string>& keywords : std::vector<std::vector<std::string>>{
           {"lorem"}, {"lorme", "ipsm"}, {"served", "request"}, {"staging"}, {"worker", "7"},
           {"müller"}, {"отчет"}, {"квартал"}, {"c++"}, {"example.org"},
           {"cafe", "creme"}, {"second", "line"}, {"dolor", "sit"}, {"zzqx"}}) {
    const auto prepared = ranked(copies, keywords);
    EXPECT_EQ(prepared, ranked(textOnly, keywords)) << testing::PrintToString(keywords);
  }
}

TEST_F(ClipboardCandidateProviderTest, invalidUtf8IsKeptWithReplacementCharacters) {
  provider_->startObserving(loop_);
  copyText("caf\xC3 au \xFFlait");
  EXPECT_EQ(storedContents(), std::vector<std::string>{"caf\uFFFD au \uFFFDlait"});
}

// The poll only notices the change: the copy is read, checked and kept by the intake, and the
// activity sample asked for once it has ended.
TEST_F(ClipboardCandidateProviderTest, theCopyIsTakenInByTheIntakeNotByThePoll) {
  holdIntakes_ = true;
  provider_->startObserving(loop_);
  const std::string log = largeLog("deep inside");
  copyText(log);

  EXPECT_EQ(heldIntakes_.size(), 1u);
  EXPECT_EQ(pasteboard_->reads().typeLists, 0);
  EXPECT_EQ(pasteboard_->reads().textBytes, 0u);
  EXPECT_TRUE(storedContents().empty());
  EXPECT_TRUE(sampler_->requests.empty());

  runHeldIntakes();
  EXPECT_EQ(pasteboard_->reads().typeLists, 1);
  EXPECT_EQ(pasteboard_->reads().textBytes, log.size());
  EXPECT_EQ(pasteboard_->reads().outsideIntakes, 0);
  EXPECT_EQ(storedContents(), std::vector<std::string>{log});
  ASSERT_EQ(sampler_->requests.size(), 1u);
  EXPECT_EQ(sampler_->requests[0].first, "clip::" + store_->fetchRecentClipboard(1).at(0).id);
}

// One intake runs at a time, and a newer copy wins: a change made while an intake runs stops
// it (its copy is not kept, as an owner still sending it would otherwise hold back every later
// copy) and is taken in once that intake has ended. Several changes meanwhile are one: the
// pasteboard holds only the newest of them.
TEST_F(ClipboardCandidateProviderTest, aNewerCopyStopsTheIntakeStillRunning) {
  holdIntakes_ = true;
  provider_->startObserving(loop_);
  copyText("first copy");
  copyText("second copy");
  copyText("third copy");
  EXPECT_EQ(heldIntakes_.size(), 1u);

  runHeldIntakes();
  EXPECT_TRUE(storedContents().empty());
  EXPECT_EQ(heldIntakes_.size(), 1u);  // handed over as the first one ended
  runHeldIntakes();
  EXPECT_EQ(storedContents(), std::vector<std::string>{"third copy"});
  EXPECT_EQ(pasteboard_->reads().typeLists, 2);
  EXPECT_EQ(sampler_->requests.size(), 1u);

  // Settled: no change, no intake, however many polls.
  loop_.advance(10 * ClipboardCandidateProvider::kPollInterval);
  EXPECT_TRUE(heldIntakes_.empty());
}

// A copy whose intake ran undisturbed is kept, and the next one after it.
TEST_F(ClipboardCandidateProviderTest, copiesOneAfterTheOtherAreAllKept) {
  holdIntakes_ = true;
  provider_->startObserving(loop_);
  copyText("first copy");
  runHeldIntakes();
  copyText("second copy");
  runHeldIntakes();
  EXPECT_EQ(storedContents(), (std::vector<std::string>{"second copy", "first copy"}));
}

// An intake that fails (the memory runs out as the copy comes in) is said in the failure log,
// and the copies after it are taken in.
TEST_F(ClipboardCandidateProviderTest, aFailedIntakeLeavesLaterCopiesTakenIn) {
  const testenv::FailureLines failures;
  provider_->startObserving(loop_);
  pasteboard_->failNextText();
  copyText("the copy that failed");
  copyText("a later copy");
  EXPECT_EQ(storedContents(), std::vector<std::string>{"a later copy"});
  EXPECT_THAT(failures.lines(),
              ::testing::Contains(::testing::StartsWith(
                  "clipboard history: a copy could not be taken in: ")));
}

// A change refused by its intake (concealed, no text, blank, a secret) is settled like a kept
// one and never read again; a concealed copy's text is not read at all.
TEST_F(ClipboardCandidateProviderTest, aRefusedChangeIsSettledAndNotReadAgain) {
  holdIntakes_ = true;
  provider_->startObserving(loop_);
  copy({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
  runHeldIntakes();
  EXPECT_EQ(pasteboard_->reads().textBytes, 0u);
  for (const char* refused : {" \n\t ", "DB_PASSWORD=hunter2"}) {
    copyText(refused);
    runHeldIntakes();
  }
  loop_.advance(10 * ClipboardCandidateProvider::kPollInterval);
  EXPECT_TRUE(heldIntakes_.empty());
  EXPECT_TRUE(storedContents().empty());
  EXPECT_EQ(pasteboard_->reads().typeLists, 3);
  EXPECT_TRUE(sampler_->requests.empty());
}

// The window and application a copy came from are the ones in front when it was noticed, not
// when its intake ran.
TEST_F(ClipboardCandidateProviderTest, theWindowInFrontAtTheCopyDecides) {
  settings_->setVisualMivoraExcludedBundleIDs({"org.example.Diary.desktop"});
  const FrontmostApp::FrontWindow diary{
      .application = {.appName = "Diary", .bundleId = "org.example.Diary.desktop"},
      .processId = 7,
      .title = "Today"};
  const FrontmostApp::FrontWindow editor{
      .application = {.appName = "Text Editor", .bundleId = "org.example.TextEditor.desktop"},
      .processId = 8,
      .title = "notes.md — Text Editor"};
  holdIntakes_ = true;
  provider_->startObserving(loop_);

  frontmost_->setFrontWindow(diary);
  copyText("copied in the diary");
  EXPECT_TRUE(heldIntakes_.empty());  // nothing to read
  frontmost_->setFrontWindow(editor);
  loop_.advance(ClipboardCandidateProvider::kPollInterval);
  EXPECT_TRUE(heldIntakes_.empty());  // settled

  copyText("copied in the editor");
  frontmost_->setFrontWindow(diary);
  frontmost_->set({.appName = "Diary", .bundleId = "org.example.Diary.desktop"});
  runHeldIntakes();
  EXPECT_EQ(storedContents(), std::vector<std::string>{"copied in the editor"});
  EXPECT_EQ(store_->fetchRecentClipboard(1).at(0).originApp, "Text Editor");
  ASSERT_EQ(sampler_->requests.size(), 1u);
  EXPECT_EQ(sampler_->requests[0].second, "Text Editor");
}

TEST_F(ClipboardCandidateProviderTest, withActivityRecordingOffNoSampleIsAsked) {
  settings_->setActivityContextEnabled(false);
  provider_->startObserving(loop_);
  copyText("kept");
  EXPECT_EQ(storedContents(), std::vector<std::string>{"kept"});
  EXPECT_TRUE(sampler_->requests.empty());
}

}  // namespace
}  // namespace mivora
