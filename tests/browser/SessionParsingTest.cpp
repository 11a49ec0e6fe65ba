#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "browser/SessionFiles.h"
#include "core/browser/ChromiumSession.h"
#include "core/browser/FirefoxSession.h"
#include "files/FileOperationsTestSupport.h"

namespace mivora {
namespace {

using testenv::SnssWriter;

// Two windows; tab 11 moved behind tab 12, tab 13 went back one page, tab 14 and window 3 were
// closed, and window 2 is in front.
SnssWriter chromiumLog() {
  SnssWriter log;
  log.tabInWindow(1, 11).tabIndex(11, 0).navigation(11, 0, "http://127.0.0.1:8765/a.html", u"");
  log.tabInWindow(1, 12).tabIndex(12, 1).navigation(12, 0, "https://example.org/", u"Caf\u00e9 \U0001F600");
  log.tabIndex(11, 2).tabIndex(12, 0);
  log.tabInWindow(2, 13).tabIndex(13, 0).navigation(13, 0, "https://one.example/", u"One");
  log.navigation(13, 1, "https://two.example/", u"Two").selectedNavigation(13, 0);
  log.tabInWindow(2, 14).tabIndex(14, 1).navigation(14, 0, "https://gone.example/", u"Gone");
  log.tabClosed(14);
  log.tabInWindow(3, 15).navigation(15, 0, "https://closed.example/", u"Closed").windowClosed(3);
  log.selectedTab(1, 1).pair(20, 2, 0);
  log.command(9, std::string(8, '\0'));  // a window type: passed over
  return log;
}

TEST(ChromiumSessionTest, replaysWindowsTabsPagesSelectionsAndClosings) {
  const auto session = parseChromiumSession(chromiumLog().bytes());
  ASSERT_TRUE(session);
  const BrowserSession expected{
      .windows = {{.id = 1,
                   .tabs = {{1, "https://example.org/", "Caf\u00e9 \U0001F600"},
                            {2, "http://127.0.0.1:8765/a.html", ""}},
                   .selectedTab = 2},
                  {.id = 2, .tabs = {{1, "https://one.example/", "One"}}}},
      .frontWindow = 2};
  EXPECT_EQ(*session, expected);
}

TEST(FirefoxSessionTest, readsTheShownEntryOfEveryTabAndTheSelections) {
  const std::string json = R"({"selectedWindow": 2, "windows": [
      {"tabs": [{"entries": [{"url": "https://a.example/", "title": "A"},
                             {"url": "https://b.example/", "title": "B"}], "index": 1},
                {"entries": []},
                {"entries": [{"url": "https://c.example/", "title": "C"}]}], "selected": 3},
      {"tabs": [{"entries": [{"url": "https://d.example/", "title": "D"}], "index": 1}]},
      {"isPrivate": true, "tabs": [{"entries": [{"url": "https://p.example/"}], "index": 1}]}],
      "_closedWindows": []})";
  const auto session = parseFirefoxSession(testenv::mozLz4(json));
  ASSERT_TRUE(session);
  const BrowserSession expected{
      .windows = {{.id = 1,
                   .tabs = {{1, "https://a.example/", "A"}, {3, "https://c.example/", "C"}},
                   .selectedTab = 3},
                  {.id = 2, .tabs = {{1, "https://d.example/", "D"}}}},
      .frontWindow = 2};
  EXPECT_EQ(*session, expected);
}

// Session files written by Chromium and Firefox ESR, each with one window of two pages whose
// first tab is in front.
class RealSessionFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(RealSessionFiles, giveTheWindowItsTwoPagesAndTheTabInFront) {
  const bool firefox = GetParam() != "Session";
  const auto bytes =
      filestest::contentsOf(std::filesystem::path(MIVORA_TEST_FIXTURES) / "browser" / GetParam());
  const auto session = firefox ? parseFirefoxSession(bytes) : parseChromiumSession(bytes);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->windows.size(), 1u);
  const SessionWindow& window = session->windows.front();
  const std::string page = "http://127.0.0.1:8765/";
  ASSERT_EQ(window.tabs.size(), 2u);
  EXPECT_EQ(window.tabs[0].url, page + (firefox ? "c.html" : "a.html"));
  EXPECT_EQ(window.tabs[1].url, page + (firefox ? "d.html" : "b.html"));
  EXPECT_EQ(window.tabs[1].index, 2);
  EXPECT_EQ(window.selectedTab, 1);
  EXPECT_EQ(session->frontWindow, window.id);
  if (firefox) {
    EXPECT_EQ(window.tabs[1].title, "Budget Review");
  }
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealSessionFiles,
                         ::testing::Values("Session", "recovery.jsonlz4"));

// --- damaged files: the file or the tab is skipped, nothing is read past the end ---

struct DamageRow {
  std::string name;
  std::string bytes;
  bool parses;            // a session comes back (possibly with fewer tabs)
  std::size_t tabs = 0;   // tabs it still holds
};

std::size_t tabCount(const BrowserSession& session) {
  std::size_t count = 0;
  for (const auto& window : session.windows) count += window.tabs.size();
  return count;
}

std::string withDeclaredSize(std::string bytes, std::uint32_t size) {
  std::memcpy(bytes.data() + 8, &size, sizeof size);
  return bytes;
}

std::string pickleLengthPastTheEnd() {
  SnssWriter log;
  log.tabInWindow(1, 1).navigation(1, 0, "https://kept.example/", u"Kept");
  std::string bad;
  testenv::appendRaw(bad, std::uint32_t{12});
  testenv::appendRaw(bad, std::int32_t{2});
  testenv::appendRaw(bad, std::int32_t{0});
  testenv::appendRaw(bad, std::int32_t{1'000'000});  // a url longer than the pickle
  log.tabInWindow(1, 2).command(6, bad);
  return log.bytes();
}

class ChromiumSessionDamage : public ::testing::TestWithParam<DamageRow> {};

TEST_P(ChromiumSessionDamage, skipsWhatDoesNotAddUp) {
  const auto& row = GetParam();
  // A copy of exactly the bytes, so a read past the end is caught by the sanitizers.
  const std::vector<char> exact(row.bytes.begin(), row.bytes.end());
  const auto session = parseChromiumSession(std::string_view(exact.data(), exact.size()));
  ASSERT_EQ(session.has_value(), row.parses);
  if (session) {
    EXPECT_EQ(tabCount(*session), row.tabs);
  }
}

const std::string kLog = chromiumLog().bytes();

INSTANTIATE_TEST_SUITE_P(
    Rows, ChromiumSessionDamage,
    ::testing::Values(
        DamageRow{"Whole", kLog, true, 3},
        DamageRow{"CutInTheLastCommand", kLog.substr(0, kLog.size() - 3), true, 3},
        DamageRow{"CutInsideANavigation", kLog.substr(0, 60), true, 0},
        DamageRow{"HeaderOnly", kLog.substr(0, 8), true, 0},
        DamageRow{"CutHeader", kLog.substr(0, 6), false},
        DamageRow{"WrongMagic", "SNSX" + kLog.substr(4), false},
        DamageRow{"EncryptedVersion", SnssWriter(2).tabInWindow(1, 1).bytes(), false},
        DamageRow{"OtherVersion", SnssWriter(9).tabInWindow(1, 1).bytes(), false},
        DamageRow{"SizePastTheEnd", SnssWriter().command(6, "").bytes() + "\xff\xff\x06", true, 0},
        DamageRow{"ZeroSize", SnssWriter().bytes() + std::string("\0\0\0\0", 4), true, 0},
        DamageRow{"PickleLengthPastTheEnd", pickleLengthPastTheEnd(), true, 1},
        DamageRow{"ShortFixedCommand", SnssWriter().command(0, "\x01").bytes(), true, 0}),
    rowName);

const std::string kSessionJson =
    R"({"windows": [{"tabs": [{"entries": [{"url": "https://a.example/"}], "index": 1},
                             {"entries": [{"url": "https://b.example/"}], "index": 7}]}]})";
const std::string kFirefoxFile = testenv::mozLz4(kSessionJson);

std::string corruptBlock() {
  std::string bytes = kFirefoxFile;
  for (std::size_t i = 12; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(0xF0);
  return bytes;
}

class FirefoxSessionDamage : public ::testing::TestWithParam<DamageRow> {};

TEST_P(FirefoxSessionDamage, skipsWhatDoesNotAddUp) {
  const auto& row = GetParam();
  const std::vector<char> exact(row.bytes.begin(), row.bytes.end());
  const auto session = parseFirefoxSession(std::string_view(exact.data(), exact.size()));
  ASSERT_EQ(session.has_value(), row.parses);
  if (session) {
    EXPECT_EQ(tabCount(*session), row.tabs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FirefoxSessionDamage,
    ::testing::Values(
        DamageRow{"Whole", kFirefoxFile, true, 1},  // the second tab's index is past its entries
        DamageRow{"Truncated", kFirefoxFile.substr(0, kFirefoxFile.size() - 5), false},
        DamageRow{"HeaderOnly", kFirefoxFile.substr(0, 12), false},
        DamageRow{"WrongMagic", "mozLz41" + kFirefoxFile.substr(7), false},
        DamageRow{"Declared4GB", withDeclaredSize(kFirefoxFile, 0xFFFFFFFFu), false},
        DamageRow{"DeclaredTooSmall", withDeclaredSize(kFirefoxFile, 10), false},
        DamageRow{"CorruptBlock", corruptBlock(), false},
        DamageRow{"BadJson", testenv::mozLz4("{\"windows\": [{\"tabs\": "), false},
        DamageRow{"NotAnObject", testenv::mozLz4("[1, 2]"), false},
        DamageRow{"WrongTypes",
                  testenv::mozLz4(R"({"windows": [{"tabs": [{"entries": 5}, {"entries": [{"url": 3}]},
                                  {"entries": [{"url": "https://ok.example/"}], "index": 1e30}]}]})"),
                  true, 0}),
    rowName);

}  // namespace
}  // namespace mivora
