#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "NamedRows.h"
#include "diagnostics/ProgramRun.h"
#include "platform/FileContents.h"
#include "platform/XvfbServer.h"
#include "store/ScratchFolder.h"

// The built program on a fresh home as a new user has it: a bash history that bash wrote, a
// browser (its desktop entry written by hand, or Firefox ESR's or Chromium's as Debian installs
// them, beside Debian's Vim), one project folder of code in several languages and PDFs that
// ghostscript made. Each request is asked as the user typed it; its first rows are checked.

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

struct Row {
  std::string type;
  std::string title;
  std::string openWithAppName;
};

std::map<std::string, std::vector<Row>> rowsByQuery(const Json& report) {
  std::map<std::string, std::vector<Row>> rows;
  if (!report.is_array()) return rows;
  for (const Json& answer : report) {
    auto& list = rows[answer.value("query", "")];
    for (const Json& result : answer.value("results", Json::array())) {
      list.push_back({result.value("type", ""), result.value("title", ""),
                      result.value("openWithAppName", "")});
    }
  }
  return rows;
}

// The browser as the user has it: a desktop entry written by hand (no category says it is a
// browser), or Firefox ESR's or Chromium's (with Vim's beside it) as Debian installs them.
enum class Browser { handWritten, debianFirefoxEsr, debianChromium };

void installDesktopEntry(const fs::path& applications, const char* name) {
  fs::copy_file(fs::path(MIVORA_TEST_FIXTURES) / "applications" / name, applications / name);
}

void installBrowser(const fs::path& home, Browser browser) {
  const fs::path applications = home / ".local/share/applications";
  fs::create_directories(applications);
  if (browser == Browser::handWritten) {
    std::ofstream(applications / "firefox.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\nIcon=firefox\n";
    return;
  }
  if (browser == Browser::debianFirefoxEsr) {
    installDesktopEntry(applications, "firefox-esr.desktop");
    return;
  }
  installDesktopEntry(applications, "chromium.desktop");
  installDesktopEntry(applications, "vim.desktop");
}

// The project's code: Python, C++, JavaScript, Rust and shell, with symbols written with "_".
void writeCode(const fs::path& project) {
  fs::create_directories(project / "src");
  std::ofstream(project / "src/sales_report.py")
      << "import csv\n\n\ndef load_monthly_sales(path):\n    with open(path) as handle:\n"
         "        return list(csv.DictReader(handle))\n\n\ndef total_revenue(rows):\n"
         "    return sum(float(row[\"amount\"]) for row in rows)\n";
  std::ofstream(project / "src/cart.cpp")
      << "#include <vector>\n\nstruct Item { double price; int quantity; };\n\n"
         "double cart_total(const std::vector<Item>& items) {\n  double total = 0;\n"
         "  for (const Item& item : items) total += item.price * item.quantity;\n"
         "  return total;\n}\n";
  std::ofstream(project / "src/checkout.js")
      << "function applyDiscount(total, code) {\n  return code === \"SPRING\" ? total * 0.9 : "
         "total;\n}\nmodule.exports = { applyDiscount };\n";
  std::ofstream(project / "src/invoice.rs")
      << "pub fn parse_invoice_number(text: &str) -> Option<u32> {\n"
         "    text.trim().strip_prefix(\"INV-\")?.parse().ok()\n}\n";
  std::ofstream(project / "deploy.sh") << "#!/bin/sh\nrsync -av build/ server:/srv/shop/\n";
}

// A one-page PDF that ghostscript makes from a line of text.
void writePdf(const fs::path& pdf, const std::string& line) {
  fs::create_directories(pdf.parent_path());
  const fs::path source = fs::path(pdf).replace_extension(".ps");
  std::ofstream(source) << "%!PS\n/Helvetica findfont 14 scalefont setfont\n72 700 moveto ("
                        << line << ") show\nshowpage\n";
  ASSERT_TRUE(platformtest::runProgram({"ps2pdf", source.string(), pdf.string()})) << pdf;
  fs::remove(source);
}

void makeHome(const fs::path& home, Browser browser) {
  installBrowser(home, browser);
  fs::create_directories(home / "Projects/shop/.git");
  std::ofstream(home / "Projects/shop/.git/config") << "[core]\n\tbare = false\n";
  std::ofstream(home / "Projects/shop/README.md") << "# Shop\n\nThe storefront.\n";
  if (browser == Browser::debianChromium) {
    writeCode(home / "Projects/shop");
    writePdf(home / "Documents/invoice-2026-03.pdf", "Invoice 2026-03 total due 80 EUR");
    writePdf(home / "Documents/lease-agreement.pdf", "Lease agreement for the flat");
    writePdf(home / "Documents/tax-return-2025.pdf", "Tax return 2025");
    writePdf(home / "Documents/call-notes.pdf", "Call notes with Tom about the budget");
  }
  const auto history = fileContents(fs::path(MIVORA_TEST_FIXTURES) / "shell/bash_history");
  std::ofstream(home / ".bash_history") << history.value_or("");
}

// The home's PDFs: a request that names none of them lists none.
const std::vector<std::string> kPdfs = {"invoice-2026-03.pdf", "lease-agreement.pdf",
                                        "tax-return-2025.pdf", "call-notes.pdf"};

struct Case {
  const char* name;
  const char* query;
  Row first;  // an empty type: "No results", no row at all
  Browser browser = Browser::handWritten;
  std::vector<std::string> absent = {};  // titles no row has
};

const Row kNoResults{};
constexpr const char* kAnyTitle = "";  // the row's title is not checked

// One run of the program over a home with one of the browsers, answering that home's queries.
struct HomeRun {
  std::unique_ptr<ProgramRun> run;
  std::optional<int> status;
  std::string report;
  std::map<std::string, std::vector<Row>> rows;
};

class LiveEvalFreshHomeTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<storetest::ScratchFolder>();
    for (const Browser browser :
         {Browser::handWritten, Browser::debianFirefoxEsr, Browser::debianChromium}) {
      runs_[browser] = answered(browser);
    }
  }

  static HomeRun answered(Browser browser) {
    HomeRun home;
    home.run = std::make_unique<ProgramRun>(*folder_ / ("run" + std::to_string(static_cast<int>(browser))));
    makeHome(home.run->home(), browser);
    {
      std::ofstream lines(home.run->path("queries.jsonl"));
      for (const Case& row : cases()) {
        if (row.browser == browser) lines << Json{{"id", row.name}, {"q", row.query}}.dump() << "\n";
      }
    }
    home.run->start({"--live-eval", home.run->path("queries.jsonl").string(),
                     home.run->path("report.json").string()});
    home.status = home.run->wait();
    home.report = fileContents(home.run->path("report.json")).value_or("");
    home.rows = rowsByQuery(Json::parse(home.report, nullptr, /*allow_exceptions=*/false));
    return home;
  }

  static void TearDownTestSuite() {
    runs_.clear();
    folder_.reset();
  }

 public:
  static std::vector<Case> cases() {
    return {
        // A command whose name holds "_" is found as a command without one is.
        {"ACommandNamedWithAnUnderscore", "mysql_upgrade command",
         {"terminalCommand", "mysql_upgrade --force", ""}},
        {"ACommandNamedWithoutOne", "rsync command",
         {"terminalCommand", "rsync -av ~/Music/ /media/backup/music/", ""}},
        // A lone word that begins a command of the history reaches that command, not only code.
        {"TheCommandsNameAlone", "mysql_upgrade", {"terminalCommand", "mysql_upgrade --force", ""}},
        // The application named after "in" opens the thing: a web search for it in the browser,
        // no unrelated project folder.
        {"OpenATopicInTheBrowser", "open c++ reference in firefox",
         {"webPage", "c++ reference in Firefox", "Firefox"}},
        // The same with Firefox ESR as Debian installs it: a web search for the whole topic in
        // a new tab of it, "c++" with its signs.
        {"OpenATopicInFirefoxEsr", "open c++ reference in firefox",
         {"webPage", "Open C++ Reference in Firefox ESR", "Firefox ESR"}, Browser::debianFirefoxEsr},
        // Words found nowhere find nothing, whatever kind or route they are planned as: an
        // identifier taken for a code symbol, a method name, a name beside a kind.
        {"ASymbolFoundNowhere", "frobnicate_widgets", kNoResults, Browser::debianChromium},
        {"ASecondSymbolFoundNowhere", "crumb_sales", kNoResults, Browser::debianChromium},
        {"AMethodNameFoundNowhere", "reticulateSplines", kNoResults, Browser::debianChromium},
        {"ANameFoundNowhereBesideAKind", "zorblat pdf", kNoResults, Browser::debianChromium},
        // A symbol written with "_" that the code defines is found where it is defined.
        {"ASymbolThatIsDefined", "total_revenue", {"file", "total_revenue()", ""},
         Browser::debianChromium},
        // A browser opens what no file holds as a web search, offering no unrelated file.
        {"OpenAFileNameFoundNowhereInTheBrowser", "open zorblat.pdf with chromium",
         {"webPage", "zorblat.pdf in Chromium", "Chromium"}, Browser::debianChromium, kPdfs},
        {"OpenATopicInChromium", "open tom & jerry with Chromium",
         {"webPage", kAnyTitle, "Chromium"}, Browser::debianChromium, kPdfs},
        // A file that holds the target is still offered in the browser.
        {"OpenAMatchingFileInTheBrowser", "open invoice-2026-03.pdf with chromium",
         {"file", "invoice-2026-03.pdf", "Chromium"}, Browser::debianChromium,
         {"lease-agreement.pdf", "tax-return-2025.pdf", "call-notes.pdf"}},
        // An editor is offered the files the search found for a target no name holds, and no
        // file when the search found none.
        {"OpenAMisspeltFileNameInAnEditor", "open invoce.pdf with vim",
         {"file", "invoice-2026-03.pdf", "Vim"}, Browser::debianChromium},
        {"OpenAFileNameFoundNowhereInAnEditor", "open zorblat.pdf with vim", kNoResults,
         Browser::debianChromium},
    };
  }

  static inline std::unique_ptr<storetest::ScratchFolder> folder_;
  static inline std::map<Browser, HomeRun> runs_;
};

TEST_P(LiveEvalFreshHomeTest, theFirstRowIsWhatTheUserAskedFor) {
  const Case& row = GetParam();
  HomeRun& home = runs_[row.browser];
  ASSERT_EQ(home.status, 0) << home.run->output("stderr");
  SCOPED_TRACE(home.report);
  const std::vector<Row>& rows = home.rows[row.query];
  if (row.first.type.empty()) {
    EXPECT_TRUE(rows.empty()) << rows.size() << " rows, the first " << rows.front().title;
    return;
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().type, row.first.type);
  if (!row.first.title.empty()) {
    EXPECT_EQ(rows.front().title, row.first.title);
  }
  EXPECT_EQ(rows.front().openWithAppName, row.first.openWithAppName);
  for (const Row& shown : rows) {
    EXPECT_FALSE(std::ranges::count(row.absent, shown.title)) << shown.title;
  }
}

INSTANTIATE_TEST_SUITE_P(LiveEvalFreshHome, LiveEvalFreshHomeTest,
                         testing::ValuesIn(LiveEvalFreshHomeTest::cases()), rowName);

}  // namespace
}  // namespace mivora
