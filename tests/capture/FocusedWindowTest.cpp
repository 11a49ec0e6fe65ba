#include <gtest/gtest.h>

#include <fstream>

#include "core/capture/FocusedWindow.h"
#include "core/store/ProjectRoots.h"
#include "platform/fake/FakeWindowDocuments.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using std::chrono::hours;

constexpr std::int64_t kEditor = 4242;

class FocusedWindowTest : public ::testing::Test {
 protected:
  FocusedWindowTest() {
    std::filesystem::create_directories(folder_ / "p/.git");
    ProjectRoots::forgetCachedRoots();
  }

  FocusedWindow::Info read(std::string title, const IndexPolicy& policy = IndexPolicy::defaultPolicy()) {
    return FocusedWindow::read({.processId = kEditor, .title = std::move(title)}, policy, documents_);
  }
  std::string path(const char* relative) const { return (folder_ / relative).string(); }

  storetest::ScratchFolder folder_;
  FakeWindowDocuments documents_;
  Date now_ = std::chrono::system_clock::now();
};

TEST_F(FocusedWindowTest, theDocumentIsTheNewestCandidateNamedInTheTitle) {
  documents_.set(kEditor, {{path("p/notes.md"), now_ - hours(2)},
                           {path("old/notes.md"), now_ - hours(5)},
                           {path("p/other.md"), now_}});
  const auto info = read("notes.md — Text Editor");
  EXPECT_EQ(info, (FocusedWindow::Info{.title = "notes.md — Text Editor",
                                       .documentPath = path("p/notes.md"),
                                       .projectRoot = path("p")}));
  EXPECT_EQ(read("Untitled — Text Editor").documentPath, std::nullopt);
}

TEST_F(FocusedWindowTest, policyWithholdsTitlesAndDocuments) {
  documents_.set(kEditor, {{path("p/.env"), now_}, {path("secret/plan.md"), now_},
                           {path("keys/id_rsa_work"), now_}});
  const IndexPolicy policy({path("secret")}, {}, IndexPolicy::defaultSensitivePatterns());
  struct Case {
    const char* title;
    std::optional<std::string> expectedTitle;
    std::optional<std::string> expectedDocument;
    bool expectedWithheld;  // a picture of the window would show what the policy kept back
  };
  const Case cases[] = {
      {".env", std::nullopt, std::nullopt, true},
      {"plan.md — Editor", std::nullopt, std::nullopt, true},
      {"id_rsa_work — Viewer", std::nullopt, std::nullopt, true},
      {"", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto info = read(c.title, policy);
    EXPECT_EQ(info.title, c.expectedTitle) << c.title;
    EXPECT_EQ(info.documentPath, c.expectedDocument) << c.title;
    EXPECT_EQ(info.projectRoot, std::nullopt) << c.title;
    EXPECT_EQ(info.withheld, c.expectedWithheld) << c.title;
  }
}

TEST_F(FocusedWindowTest, aTitleNamingASensitiveFileWithholdsTheWindowBeforeItsDocumentIsKnown) {
  const auto info = read("server.pem — Certificate Viewer");
  EXPECT_EQ(info, FocusedWindow::Info{.withheld = true});
}

TEST_F(FocusedWindowTest, aFileTheProcessHasOpenDecidesWhatTheWindowShows) {
  using Source = WindowDocuments::Source;
  const IndexPolicy policy({path("Private"), path("home/.config")}, {},
                           IndexPolicy::defaultSensitivePatterns());
  struct Case {
    const char* name;
    std::vector<WindowDocuments::Candidate> candidates;
    const char* title;
    FocusedWindow::Info expected;
  };
  const Case cases[] = {
      {"a title without the file's name, the file open in an excluded folder",
       {{path("Private/review.pdf"), now_ - hours(3), Source::open}},
       "Quarterly Review - Document Viewer",
       {.withheld = true}},
      {"a file named like a key open",
       {{path("p/server.key"), now_ - hours(3), Source::open}},
       "Connections",
       {.withheld = true}},
      {"the same name used more recently elsewhere, the excluded one open",
       {{path("Documents/plan.txt"), now_, Source::remembered},
        {path("Private/plan.txt"), now_ - hours(3), Source::open}},
       "plan.txt — Editor",
       {.withheld = true}},
      {"the same name in an excluded folder, neither open: which one is shown is not known",
       {{path("Documents/plan.txt"), now_, Source::remembered},
        {path("Private/plan.txt"), now_ - hours(3), Source::remembered}},
       "plan.txt — Editor",
       {.withheld = true}},
      {"the open one of two same-named files is the document",
       {{path("Private/plan.txt"), now_, Source::remembered},
        {path("p/plan.txt"), now_ - hours(3), Source::open}},
       "plan.txt — Editor",
       {.title = "plan.txt — Editor", .documentPath = path("p/plan.txt"), .projectRoot = path("p")}},
      {"the program's own settings file in an excluded settings folder",
       {{path("home/.config/mail/state.db"), now_, Source::programState}},
       "Inbox — Mail",
       {.title = "Inbox — Mail"}},
      {"an excluded file whose name is only the end of the one in the title",
       {{path("Private/a.md"), now_, Source::remembered},
        {path("p/data.md"), now_ - hours(3), Source::remembered}},
       "data.md — Editor",
       {.title = "data.md — Editor", .documentPath = path("p/data.md"), .projectRoot = path("p")}},
      {"an excluded file only remembered, its name not in the title",
       {{path("Private/review.pdf"), now_, Source::remembered}},
       "Quarterly Review - Document Viewer",
       {.title = "Quarterly Review - Document Viewer"}},
  };
  for (const Case& c : cases) {
    documents_.set(kEditor, c.candidates);
    EXPECT_EQ(read(c.title, policy), c.expected) << c.name;
  }
}

TEST_F(FocusedWindowTest, longTitlesAreCutTo256Characters) {
  const std::string title(300, 'a');
  EXPECT_EQ(read(title).title, std::string(256, 'a'));
  EXPECT_EQ(read(std::string(10'000, 'b')).title->size(), 256u);
}

TEST_F(FocusedWindowTest, nothingKnownGivesNothing) {
  EXPECT_EQ(FocusedWindow::read({}, IndexPolicy::defaultPolicy(), documents_), FocusedWindow::Info{});
}

}  // namespace
}  // namespace mivora
