#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/ProgramRun.h"
#include "files/PdfFixture.h"
#include "platform/FileContents.h"
#include "platform/XvfbServer.h"
#include "store/ScratchFolder.h"

// The built program over a home folder as a Linux desktop leaves it: a localised Downloads
// folder named in user-dirs.dirs, screenshots where GNOME saves them, photos, Debian's own
// documents, a PDF made by a documentation tool, projects, secrets and installers. Each query
// is answered the way a user of that desktop expects.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace evaltest;

constexpr const char* kDownloads = "Téléchargements";

// GNOME's name of a screenshot taken at `when`: "Screenshot from 2026-12-12 16-40-05.png".
std::string screenshotName(std::time_t when, const char* prefix = "Screenshot from ") {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  return std::string(prefix) + stamp + ".png";
}

// A picture of the words in black on white, drawn by ImageMagick as a screen would show them.
void drawPicture(const fs::path& file, const std::string& words, std::time_t modified) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platformtest::runProgram({"convert", "-size", "900x160", "xc:white", "-font", "DejaVu-Sans",
                       "-pointsize", "48", "-fill", "black", "-annotate", "+20+100", words,
                       file.string()}))
      << file;
  setModified(file, modified);
}

// A zip archive with these members in order, stored without compression (an OpenDocument
// file wants its "mimetype" member first and stored).
void writeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& parts,
              std::time_t modified) {
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << file;
  for (const auto& [name, contents] : parts) {
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0) << file;
  setModified(file, modified);
}

void writeOpenDocumentText(const fs::path& file, const std::string& paragraph,
                           std::time_t modified) {
  writeZip(file,
           {{"mimetype", "application/vnd.oasis.opendocument.text"},
            {"content.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
             "<office:text><text:p>" +
                 paragraph + "</text:p></office:text></office:body></office:document-content>"}},
           modified);
}

// A Debian package of one empty program, as dpkg-deb builds it.
void buildDebianPackage(const fs::path& file, std::time_t modified) {
  const fs::path root = file.parent_path() / ".package-root";
  fs::create_directories(root / "DEBIAN");
  std::ofstream(root / "DEBIAN/control") << "Package: sketchpad\nVersion: 1.0\n"
                                            "Architecture: all\nMaintainer: Ana <ana@example.org>\n"
                                            "Description: a drawing program\n";
  ASSERT_TRUE(platformtest::runProgram({"dpkg-deb", "--root-owner-group", "--build", root.string(),
                       file.string()}));
  fs::remove_all(root);
  setModified(file, modified);
}

// Noon on the 15th of last month in local time.
std::time_t middleOfLastMonth() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mon -= 1;
  day.tm_mday = 15;
  day.tm_hour = 12;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

std::time_t march2025() {
  std::tm day{};
  day.tm_year = 125;
  day.tm_mon = 2;
  day.tm_mday = 14;
  day.tm_hour = 10;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

// Paths of the home folder the queries below expect, relative to it.
struct Expected {
  std::string newestScreenshot;
  std::string photoOfLastMonth;
};

Expected makeHome(const fs::path& home) {
  for (const char* hidden : {".local/share", ".config", ".cache", ".local/state"}) {
    fs::create_directories(home / hidden);
  }
  std::ofstream(home / ".config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/"
      << kDownloads
      << "\"\n"
         "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
         "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  Expected expected;

  // Screenshots as GNOME saves them, one under a German desktop's name.
  const std::time_t newest = earlierToday(2min);
  expected.newestScreenshot = "Pictures/Screenshots/" + screenshotName(newest);
  drawPicture(home / expected.newestScreenshot, "Quarterly revenue dashboard", newest);
  drawPicture(home / "Pictures/Screenshots" / screenshotName(secondsAgo(50h)),
              "Build pipeline failed", secondsAgo(50h));
  drawPicture(home / "Pictures/Screenshots" /
                  screenshotName(secondsAgo(30h), "Bildschirmfoto vom "),
              "Meeting notes agenda", secondsAgo(30h));
  drawPicture(home / "Pictures/Screenshots" / screenshotName(secondsAgo(900h)),
              "Old terminal output", secondsAgo(900h));

  // Photos and a ticket among the pictures.
  expected.photoOfLastMonth = "Pictures/2026/IMG_0415.jpg";
  write(home / expected.photoOfLastMonth, kPng, middleOfLastMonth());
  write(home / "Pictures/2026/IMG_0990.jpg", kPng, earlierToday(1h));
  drawPicture(home / "Pictures/boarding-pass.png", "Gate 12 seat 14A", secondsAgo(300h));
  write(home / "Music/Album/01 - Overture.mp3", "ID3", secondsAgo(2000h));

  // Documents: Debian's own texts, a PDF made by a documentation tool, a broken PDF, letters.
  for (const char* package : {"apt", "bash", "dpkg", "coreutils"}) {
    const auto text = fileContents(fs::path("/usr/share/doc") / package / "copyright");
    if (text) write(home / "Documents/debian" / (std::string(package) + "-copyright.txt"), *text,
                    secondsAgo(400h));
  }
  const auto toolMadePdf = fileContents("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf");
  write(home / "Documents/report.pdf", toolMadePdf.value_or(pdffixture::document({"report"})),
        secondsAgo(120h));
  write(home / "Documents/quarterly-report-corrupt.pdf", "%PDF-1.4\n% damaged in transfer\n",
        secondsAgo(20h));
  const auto letter = fileContents(fs::path(MIVORA_TEST_FIXTURES) / "store/extraction/kickoff.docx");
  write(home / "Documents/letter.docx", letter.value_or(""), secondsAgo(90h));
  writeOpenDocumentText(home / "Documents/minutes.odt", "Minutes of the garden committee",
                        secondsAgo(95h));
  write(home / "Documents/word-list.txt", "apple banana cherry", secondsAgo(10h));
  write(home / "Documents/passwords.txt", "bank TRIALSECRET hunter2\n", secondsAgo(200h));

  // Invoices: one from a week ago; one from March 2025 changed only in its permissions today;
  // one from March 2025 copied today with its dates kept.
  write(home / "Documents/Invoices/invoice-2026-week.pdf",
        pdffixture::document({"Invoice 7731 total due 80 EUR"}), noonDaysAgo(7));
  write(home / "Documents/Invoices/invoice-2025-03.pdf",
        pdffixture::document({"Invoice 2025 March total due 410 EUR"}), march2025());
  fs::permissions(home / "Documents/Invoices/invoice-2025-03.pdf", fs::perms::owner_read,
                  fs::perm_options::remove);
  fs::permissions(home / "Documents/Invoices/invoice-2025-03.pdf", fs::perms::owner_read,
                  fs::perm_options::add);
  fs::create_directories(home / "Documents/Archive");
  EXPECT_TRUE(platformtest::runProgram({"cp", "-a", (home / "Documents/Invoices/invoice-2025-03.pdf").string(),
                       (home / "Documents/Archive/invoice-copy.pdf").string()}));

  // Projects.
  write(home / "Projects/rust-game/Cargo.toml", "[package]\nname = \"rust-game\"\n",
        secondsAgo(48h));
  write(home / "Projects/rust-game/src/main.rs", "fn main() { println!(\"hi\"); }\n",
        secondsAgo(48h));
  write(home / "Projects/webshop/package.json", "{\"name\": \"webshop\"}\n", secondsAgo(60h));
  write(home / "Projects/webshop/src/cart.js",
        "export function calculateCartTotal(items) {\n"
        "  return items.reduce((sum, item) => sum + item.price * item.count, 0);\n}\n",
        secondsAgo(60h));
  write(home / "Projects/webshop/src/checkout.js",
        "import { calculateCartTotal } from './cart.js';\n"
        "export function checkout(cart) {\n  const total = calculateCartTotal(cart.items);\n"
        "  return { total };\n}\n",
        secondsAgo(20h));

  // Downloads: a report, an archive whose server kept a 2025 date, old installers.
  const fs::path downloads = home / kDownloads;
  write(downloads / "report-2026.pdf", pdffixture::document({"Annual report of the club"}),
        secondsAgo(30h));
  write(downloads / "photo-export.zip", "PK\x05\x06" + std::string(18, '\0'), march2025());
  buildDebianPackage(downloads / "sketchpad_1.0_all.deb", secondsAgo(24h * 60));
  write(downloads / "Editor-2.3-x86_64.AppImage", "\x7f" "ELF", secondsAgo(24h * 90));

  // Written last: the most recently changed file.
  write(home / "Documents/todo.txt", "water the plants", std::time(nullptr));
  return expected;
}

// What a query's shown results must hold.
struct Case {
  std::string id;
  std::string query;
  enum class Check { firstIs, contains, lacks, empty } check;
  std::vector<std::string> paths;  // relative to the home folder; "@screenshot" and "@photo"
                                   // stand for the expected paths made with the home
};

using Check = Case::Check;

// Every query, asked in one run of the program over the home.
const std::vector<Case> kCases = {
    {"shot", "latest screenshot", Check::firstIs, {"@screenshot"}},
    {"week-shots", "screenshots from this week", Check::contains, {"@screenshot"}},
    {"photos", "photos from last month", Check::contains, {"@photo"}},
    {"photos-not-this-month", "photos from last month", Check::lacks,
     {"Pictures/2026/IMG_0990.jpg"}},
    {"nothing", "qqqzzzvvv", Check::empty, {}},
    {"two-nothings", "xylophone quartz", Check::empty, {}},
    {"symbols", "%%%", Check::empty, {}},
    {"pass", "pass", Check::contains, {"Pictures/boarding-pass.png", "Documents/passwords.txt"}},
    {"secret", "TRIALSECRET", Check::empty, {}},
    {"passwords", "passwords", Check::contains, {"Documents/passwords.txt"}},
    {"invoice-week",
     "invoice pdf from last week",
     Check::lacks,
     {"Documents/Invoices/invoice-2025-03.pdf", "Documents/Archive/invoice-copy.pdf"}},
    {"invoice-week-found", "invoice pdf from last week", Check::firstIs,
     {"Documents/Invoices/invoice-2026-week.pdf"}},
    {"downloaded", "downloaded today", Check::contains,
     {std::string(kDownloads) + "/photo-export.zip"}},
    {"exact", "reveal report.pdf", Check::firstIs, {"Documents/report.pdf"}},
    {"reveal", "reveal the report in downloads", Check::firstIs,
     {std::string(kDownloads) + "/report-2026.pdf"}},
    {"rust", "my rust project", Check::firstIs, {"Projects/rust-game"}},
    {"word", "word documents", Check::contains, {"Documents/letter.docx", "Documents/minutes.odt"}},
    {"word-only", "word documents", Check::lacks,
     {"Documents/todo.txt", "Documents/word-list.txt", "Documents/report.pdf"}},
    {"docx", "docx", Check::firstIs, {"Documents/letter.docx"}},
    {"defined", "where is calculateCartTotal defined", Check::firstIs,
     {"Projects/webshop/src/cart.js"}},
    {"recent", "recent files", Check::firstIs, {"Documents/todo.txt"}},
    {"installers", "clean up downloads", Check::contains,
     {std::string(kDownloads) + "/sketchpad_1.0_all.deb",
      std::string(kDownloads) + "/Editor-2.3-x86_64.AppImage"}},
};

// The shown paths of every report row by query id, relative to the row's home folder.
std::map<std::string, std::vector<std::string>> shownPaths(const Json& report,
                                                           const fs::path& home) {
  std::map<std::string, std::vector<std::string>> shown;
  if (!report.is_array()) return shown;
  for (const Json& row : report) {
    std::vector<std::string>& paths = shown[row.value("id", "")];
    for (const Json& result : row.value("results", Json::array())) {
      const fs::path path = result.value("path", "");
      paths.push_back(path.lexically_relative(home).string());
    }
  }
  return shown;
}

// Checks one query's shown paths; `row` is printed on a failure.
void check(const Case& query, const std::vector<std::string>& paths, const Expected& expected,
           const std::string& row) {
  SCOPED_TRACE(query.query + "\n" + row);
  const auto resolved = [&expected](const std::string& path) {
    if (path == "@screenshot") return expected.newestScreenshot;
    if (path == "@photo") return expected.photoOfLastMonth;
    return path;
  };
  const auto shows = [&paths](const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  switch (query.check) {
    case Check::empty:
      EXPECT_TRUE(paths.empty());
      break;
    case Check::firstIs:
      ASSERT_FALSE(paths.empty());
      EXPECT_EQ(paths.front(), resolved(query.paths.front()));
      break;
    case Check::contains:
      for (const std::string& path : query.paths) EXPECT_TRUE(shows(resolved(path))) << path;
      break;
    case Check::lacks:
      for (const std::string& path : query.paths) EXPECT_FALSE(shows(resolved(path))) << path;
      break;
  }
}

std::string rowText(const Json& report, const std::string& id) {
  if (!report.is_array()) return "(no report)";
  for (const Json& row : report) {
    if (row.value("id", "") == id) return row.dump(1);
  }
  return "(no row)";
}

TEST(LiveEvalLinuxHomeTest, answersEachQueryAsTheUserExpects) {
  const storetest::ScratchFolder folder;
  ProgramRun run(folder / "home");
  const Expected expected = makeHome(run.home());
  std::ofstream queries(run.path("queries.jsonl"));
  for (const Case& query : kCases) {
    queries << Json{{"id", query.id}, {"q", query.query}}.dump() << "\n";
  }
  queries.close();
  run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
  ASSERT_EQ(run.wait(), 0) << run.output("stderr");
  const auto text = fileContents(run.path("report.json"));
  const Json report = text ? Json::parse(*text, nullptr, /*allow_exceptions=*/false) : Json();
  const auto shown = shownPaths(report, run.home());
  for (const Case& query : kCases) {
    const auto paths = shown.find(query.id);
    if (paths == shown.end()) {
      ADD_FAILURE() << "no report row for " << query.id;
      continue;
    }
    check(query, paths->second, expected, rowText(report, query.id));
  }
}

}  // namespace
}  // namespace mivora
