#include "core/browser/TabFocus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/browser/BrowserTab.h"

namespace mivora {
namespace {

class RecordingWindows final : public TabWindowActions {
 public:
  bool raiseWindowTitled(const std::string& browser, const std::string& title) override {
    calls.push_back("raise " + browser + " " + title);
    return raises;
  }
  bool selectPageTab(const std::string& browser, const std::string& title) override {
    calls.push_back("select " + browser + " " + title);
    return selects;
  }
  bool raises = false;
  bool selects = false;
  std::vector<std::string> calls;
};

struct FocusRig {
  FocusRig()
      : windows(std::make_shared<RecordingWindows>()),
        focus({.windows = windows, .openAddress = [this](const SupportedBrowser& browser,
                                                         const std::string& url) {
                 windows->calls.push_back("open " + std::string(browser.desktopId) + " " + url);
                 return true;
               }}) {}
  std::shared_ptr<RecordingWindows> windows;
  TabFocus focus;
};

SearchCandidate tab(const std::string& browserId, const std::string& name, const std::string& title,
                    const std::string& url) {
  return BrowserTab{browserId, name, 3, 2, title, url}.candidate(Date{});
}

TEST(TabFocusTest, raisesTheWindowShowingTheTabFirst) {
  FocusRig rig;
  rig.windows->raises = true;
  EXPECT_TRUE(rig.focus.focusTab(tab("firefox-esr", "Firefox ESR", "Report", "https://a.example/")));
  EXPECT_EQ(rig.windows->calls, (std::vector<std::string>{"raise firefox-esr Report"}));
}

TEST(TabFocusTest, thenSelectsThePageTabThenOpensTheAddress) {
  FocusRig rig;
  rig.windows->selects = true;
  EXPECT_TRUE(rig.focus.focusTab(tab("chromium", "Chromium", "Report", "https://a.example/")));
  EXPECT_EQ(rig.windows->calls,
            (std::vector<std::string>{"raise chromium Report", "select chromium Report"}));

  rig.windows->selects = false;
  rig.windows->calls.clear();
  EXPECT_TRUE(rig.focus.focusTab(tab("chromium", "Chromium", "Report", "HTTPS://a.example/")));
  EXPECT_EQ(rig.windows->calls.back(), "open chromium HTTPS://a.example/");
}

TEST(TabFocusTest, neverOpensAnAddressThatIsNoWebPage) {
  for (const std::string url : {"about:blank", "file:///etc/passwd", "javascript:alert(1)", ""}) {
    FocusRig rig;
    EXPECT_FALSE(rig.focus.focusTab(tab("chromium", "Chromium", "Page", url))) << url;
    EXPECT_TRUE(std::ranges::none_of(rig.windows->calls,
                                     [](const std::string& call) { return call.starts_with("open"); }));
  }
}

TEST(TabFocusTest, aResultThatIsNoTabOrNamesNoBrowserIsNotFocused) {
  FocusRig rig;
  EXPECT_FALSE(rig.focus.focusTab(SearchCandidate({.id = "file:///a", .title = "a"})));
  SearchCandidate::Fields unknown{.id = "tab::x::1::1", .title = "Page", .subtitle = "Netscape \u00B7 a"};
  unknown.sourceUrl = "https://a.example/";
  EXPECT_FALSE(rig.focus.focusTab(SearchCandidate(unknown)));
  EXPECT_TRUE(rig.windows->calls.empty());
}

TEST(TabFocusTest, anExactNameOrIdWinsOverAContainingName) {
  struct Row {
    std::string name, id, expected;
  };
  const std::vector<Row> rows = {
      {"Firefox ESR", "", "firefox-esr"},
      {"Firefox", "", "firefox"},
      {"", "firefox-esr", "firefox-esr"},
      {"firefox esr", "", "firefox-esr"},
      {"Brave", "", "brave-browser"},
      {"Opera GX", "", "opera"},
  };
  for (const auto& row : rows) {
    const auto* browser = TabFocus::browserNamed(row.name, row.id);
    EXPECT_EQ(browser ? std::string(browser->desktopId) : std::string(), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace mivora
